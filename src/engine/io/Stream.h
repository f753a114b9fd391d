#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

enum class SeekOrigin { Begin, Current, End };

// A byte stream. Failures are results (false, -1), never exceptions.
class Stream {
public:
    virtual ~Stream() = default;

    // Reads up to `count` bytes; returns how many (0 at the end), or -1 on an error.
    virtual int64_t Read(void* buffer, int64_t count) = 0;
    virtual bool Write(const void* data, int64_t count) = 0;
    // Returns the new position, or -1 (and the position is unchanged).
    virtual int64_t Seek(int64_t offset, SeekOrigin origin) = 0;
    virtual int64_t Position() const = 0;
    virtual int64_t Length() const = 0;
    virtual bool SetLength(int64_t length) = 0;
    virtual bool Flush() { return true; }
    virtual bool CanRead() const = 0;
    virtual bool CanWrite() const = 0;
    virtual bool CanSeek() const = 0;
    // Closing twice is harmless; a closed stream reads, writes and seeks nothing.
    virtual bool Close() { return true; }

    bool SetPosition(int64_t position) { return Seek(position, SeekOrigin::Begin) == position; }
    int ReadByte();  // -1 at the end
    bool WriteByte(uint8_t value) { return Write(&value, 1); }
    bool Write(const std::vector<uint8_t>& bytes) { return Write(bytes.data(), static_cast<int64_t>(bytes.size())); }
    // Reads exactly `count` bytes, or fails.
    bool ReadExactly(void* buffer, int64_t count);
    std::vector<uint8_t> ReadToEnd();
    bool CopyTo(Stream& destination);
};

// A growable in-memory stream. Its length (the bytes written) is distinct from the buffer's
// capacity; Buffer() shows the whole buffer, ToVector() the first Length() bytes.
class MemoryStream : public Stream {
public:
    MemoryStream() = default;
    explicit MemoryStream(std::vector<uint8_t> bytes, bool writable = true);

    using Stream::Write;
    int64_t Read(void* buffer, int64_t count) override;
    bool Write(const void* data, int64_t count) override;
    int64_t Seek(int64_t offset, SeekOrigin origin) override;
    int64_t Position() const override { return position; }
    int64_t Length() const override { return length; }
    bool SetLength(int64_t newLength) override;
    bool CanRead() const override { return !closed; }
    bool CanWrite() const override { return !closed && writable; }
    bool CanSeek() const override { return !closed; }
    bool Close() override;

    const std::vector<uint8_t>& Buffer() const { return buffer; }
    int64_t Capacity() const { return static_cast<int64_t>(buffer.size()); }
    std::vector<uint8_t> ToVector() const;

private:
    std::vector<uint8_t> buffer;
    int64_t length = 0;
    int64_t position = 0;
    bool writable = true;
    bool closed = false;
};

// A read-only stream over bytes it does not own (a mapped file); they must outlive it. Take()
// hands out the next bytes where they lie, for readers that copy them straight to their arrays.
class SpanStream : public Stream {
public:
    SpanStream(const uint8_t* data, size_t size) : data(data), length(static_cast<int64_t>(size)) {}

    using Stream::Write;
    int64_t Read(void* buffer, int64_t count) override;
    bool Write(const void*, int64_t) override { return false; }
    int64_t Seek(int64_t offset, SeekOrigin origin) override;
    int64_t Position() const override { return position; }
    int64_t Length() const override { return length; }
    bool SetLength(int64_t) override { return false; }
    bool CanRead() const override { return !closed; }
    bool CanWrite() const override { return false; }
    bool CanSeek() const override { return !closed; }
    bool Close() override;

    // The next `count` bytes, the position moved past them; null (and the position unchanged)
    // when fewer remain or the stream is closed.
    const uint8_t* Take(size_t count);

private:
    const uint8_t* data;
    int64_t length;
    int64_t position = 0;
    bool closed = false;
};

enum class FileMode {
    OpenRead,               // an existing file, read only, others may read and write it too
    OpenReadWrite,          // an existing file, read and write
    CreateTruncate,         // created or emptied, read and write
    OpenOrCreateExclusive,  // created when missing, kept otherwise, read and write, locked
                            // against other exclusive opens (fails while another holds it)
    Append,                 // created when missing, writes go to the end
};

// A file on disk (POSIX descriptor, closed with the stream).
class FileStream : public Stream {
public:
    // Nothing when the file cannot be opened in that mode.
    static std::unique_ptr<FileStream> Open(const std::string& path, FileMode mode);
    ~FileStream() override;
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    using Stream::Write;
    int64_t Read(void* buffer, int64_t count) override;
    bool Write(const void* data, int64_t count) override;
    int64_t Seek(int64_t offset, SeekOrigin origin) override;
    int64_t Position() const override;
    int64_t Length() const override;
    bool SetLength(int64_t length) override;
    bool Flush() override;  // to the disk (fsync)
    bool CanRead() const override { return fd >= 0 && readable; }
    bool CanWrite() const override { return fd >= 0 && writable; }
    bool CanSeek() const override { return fd >= 0; }
    bool Close() override;

    const std::string& Path() const { return path; }

private:
    FileStream(int fd, std::string path, bool readable, bool writable, bool append);

    int fd = -1;
    std::string path;
    bool readable = false, writable = false, append = false;
};

}  // namespace engine
