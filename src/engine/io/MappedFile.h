#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace engine {

// A whole file mapped read-only: its bytes are read where the page cache holds them, with no
// buffer filled first (a warm baked-mesh cache is megabytes). Nothing may shorten the file while
// it is open; our cache files are written only by this process, after the map is closed.
class MappedFile {
public:
    MappedFile() = default;
    ~MappedFile() { Close(); }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    MappedFile(MappedFile&& other) noexcept { *this = std::move(other); }
    MappedFile& operator=(MappedFile&& other) noexcept;

    // False when the file is missing, is not a regular file or cannot be mapped. An empty file
    // opens with no bytes.
    bool Open(const std::string& path);
    void Close();

    bool IsOpen() const { return open; }
    const uint8_t* Data() const { return data; }
    size_t Size() const { return size; }

private:
    const uint8_t* data = nullptr;
    size_t size = 0;
    bool open = false;
};

// One stretch of the caller's memory that a read fills.
struct ReadPiece {
    void* data = nullptr;
    size_t size = 0;
};

// A whole file open read-only and read at any offset straight into the caller's memory: one copy
// out of the page cache, with no mapping to set up and tear down (a mapping costs a page-table
// entry a page, more than the copy of a warm baked-mesh cache). Nothing may shorten the file
// while it is read; our cache files are written only by this process, after the reader closed.
class ReadOnlyFile {
public:
    ReadOnlyFile() = default;
    ~ReadOnlyFile() { Close(); }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    ReadOnlyFile(ReadOnlyFile&& other) noexcept { *this = std::move(other); }
    ReadOnlyFile& operator=(ReadOnlyFile&& other) noexcept;

    // False when the file is missing or is not a regular file.
    bool Open(const std::string& path);
    void Close();

    bool IsOpen() const { return fd >= 0; }
    // The length when opened.
    int64_t Size() const { return size; }
    // Fills the pieces in order with the bytes from `offset` on. Returns the bytes read: fewer than
    // the pieces hold only where the file ends; -1 when the file cannot be read.
    int64_t ReadAt(int64_t offset, std::span<const ReadPiece> pieces) const;

private:
    int fd = -1;
    int64_t size = 0;
};

}  // namespace engine
