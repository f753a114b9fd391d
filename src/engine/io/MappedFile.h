#pragma once

#include <cstddef>
#include <cstdint>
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

}  // namespace engine
