/*
 * Moves bytes between callers and three kinds of backing: borrowed memory, an owned growable
 * buffer and a POSIX descriptor. The shared helpers come first and use only the virtual Read and
 * Write, so they work on any backing and start at its current position. Both memory streams track
 * position and length themselves, while the file stream leaves them to the kernel and asks each
 * time. Closing sets a flag or turns the descriptor to -1, after which reads and seeks return -1.
 */
#include "engine/io/Stream.h"
#include "engine/io/Files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace engine {

// Real bytes are 0 to 255, so -1 cannot be mistaken for one; a read error gives it too.
int Stream::ReadByte() {
    uint8_t b;
    return Read(&b, 1) == 1 ? b : -1;
}

// Read may return fewer bytes than asked, hence the loop. On failure the bytes already read stay
// in the buffer and the position stays advanced.
bool Stream::ReadExactly(void* buffer, int64_t count) {
    auto p = static_cast<uint8_t*>(buffer);
    while (count > 0) {
        int64_t n = Read(p, count);
        if (n <= 0) return false;
        p += n;
        count -= n;
    }
    return true;
}

// An error stops the loop just as the end does, so the result may be only the part read before it.
std::vector<uint8_t> Stream::ReadToEnd() {
    std::vector<uint8_t> out;
    uint8_t chunk[16384];
    while (true) {
        int64_t n = Read(chunk, sizeof chunk);
        if (n <= 0) break;
        out.insert(out.end(), chunk, chunk + n);
    }
    return out;
}

// Starts at both current positions. After a failure the destination keeps the chunks already
// written.
bool Stream::CopyTo(Stream& destination) {
    uint8_t chunk[16384];
    while (true) {
        int64_t n = Read(chunk, sizeof chunk);
        if (n < 0) return false;
        if (n == 0) return true;
        if (!destination.Write(chunk, n)) return false;
    }
}

int64_t SpanStream::Read(void* out, int64_t count) {
    if (closed || count < 0) return -1;
    int64_t n = std::min(count, length - position);
    if (n <= 0) return 0;
    std::memcpy(out, data + position, static_cast<size_t>(n));
    position += n;
    return n;
}

int64_t SpanStream::Seek(int64_t offset, SeekOrigin origin) {
    if (closed) return -1;
    const int64_t base = origin == SeekOrigin::Begin ? 0 : origin == SeekOrigin::Current ? position : length;
    const int64_t to = base + offset;
    // Landing exactly on the end is allowed, but not beyond it: this keeps length - position from
    // going negative.
    if (to < 0 || to > length) return -1;
    position = to;
    return position;
}

bool SpanStream::Close() {
    closed = true;
    return true;
}

const uint8_t* SpanStream::Take(size_t count) {
    // Seek keeps the remainder at zero or more; a negative one would turn into a huge unsigned
    // number and pass this test.
    if (closed || static_cast<uint64_t>(length - position) < count) return nullptr;
    const uint8_t* at = data + position;
    position += static_cast<int64_t>(count);
    return at;
}

// The length comes from the member, which is declared and so initialised first; the parameter is
// already moved from by then.
MemoryStream::MemoryStream(std::vector<uint8_t> bytes, bool writable_)
    : buffer(std::move(bytes)), length(static_cast<int64_t>(buffer.size())), writable(writable_) {}

int64_t MemoryStream::Read(void* out, int64_t count) {
    if (closed || count < 0) return -1;
    int64_t n = std::min(count, length - position);
    // Negative when Seek has gone past the length; that reads as the end.
    if (n <= 0) return 0;
    std::memcpy(out, buffer.data() + position, static_cast<size_t>(n));
    position += n;
    return n;
}

bool MemoryStream::Write(const void* data, int64_t count) {
    if (!CanWrite() || count < 0) return false;
    int64_t end = position + count;
    if (end > static_cast<int64_t>(buffer.size())) {
        // Doubling keeps repeated small writes cheap: at 256 bytes, an end of 300 grows the buffer
        // to 512. A first write of 10 bytes gets 256.
        size_t capacity = std::max<size_t>(static_cast<size_t>(end), buffer.size() * 2);
        buffer.resize(std::max<size_t>(capacity, 256));
    }
    // A seek past the length leaves a gap that may hold bytes from before a shrink. With length 4
    // and position 10, bytes 4 to 9 are zeroed.
    if (position > length) std::fill(buffer.begin() + length, buffer.begin() + position, 0);
    if (count > 0) std::memcpy(buffer.data() + position, data, static_cast<size_t>(count));
    position = end;
    length = std::max(length, end);
    return true;
}

int64_t MemoryStream::Seek(int64_t offset, SeekOrigin origin) {
    if (closed) return -1;
    int64_t base = origin == SeekOrigin::Begin ? 0 : (origin == SeekOrigin::Current ? position : length);
    int64_t target = base + offset;
    if (target < 0) return -1;
    position = target;
    return position;
}

bool MemoryStream::SetLength(int64_t newLength) {
    if (!CanWrite() || newLength < 0) return false;
    if (newLength > static_cast<int64_t>(buffer.size())) buffer.resize(static_cast<size_t>(newLength));
    // Shrinking leaves old bytes in the buffer, so growing again has to clear them.
    if (newLength > length) std::fill(buffer.begin() + length, buffer.begin() + newLength, 0);
    length = newLength;
    position = std::min(position, length);
    return true;
}

bool MemoryStream::Close() {
    closed = true;
    return true;
}

std::vector<uint8_t> MemoryStream::ToVector() const {
    return std::vector<uint8_t>(buffer.begin(), buffer.begin() + length);
}

std::unique_ptr<FileStream> FileStream::Open(const std::string& path, FileMode mode) {
    int flags = O_CLOEXEC;
    bool readable = true, writable = true, append = false;
    switch (mode) {
        case FileMode::OpenRead: flags |= O_RDONLY; writable = false; break;
        case FileMode::OpenReadWrite: flags |= O_RDWR; break;
        case FileMode::CreateTruncate: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
        case FileMode::OpenOrCreateExclusive: flags |= O_RDWR | O_CREAT; break;
        case FileMode::Append: flags |= O_WRONLY | O_CREAT | O_APPEND; readable = false; append = true; break;
    }
    // Tested before the open, because O_TRUNC would already have emptied the file.
    if (writable && Files::IsReadOnly(path)) return nullptr;
    int fd = ::open(path.c_str(), flags, 0644);
    if (fd < 0) return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    // LOCK_NB fails at once instead of waiting. The lock is advisory, so opens in the other modes
    // ignore it.
    if (mode == FileMode::OpenOrCreateExclusive && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return nullptr;
    }
    // The constructor is private, so make_unique could not call it.
    return std::unique_ptr<FileStream>(new FileStream(fd, path, readable, writable, append));
}

FileStream::FileStream(int fd_, std::string path_, bool readable_, bool writable_, bool append_)
    : fd(fd_), path(std::move(path_)), readable(readable_), writable(writable_), append(append_) {}

FileStream::~FileStream() { Close(); }

int64_t FileStream::Read(void* buffer, int64_t count) {
    if (!CanRead() || count < 0) return -1;
    while (true) {
        ssize_t n = ::read(fd, buffer, static_cast<size_t>(count));
        if (n < 0 && errno == EINTR) continue;
        return n;
    }
}

bool FileStream::Write(const void* data, int64_t count) {
    if (!CanWrite() || count < 0) return false;
    auto p = static_cast<const uint8_t*>(data);
    size_t left = static_cast<size_t>(count);
    // write may accept only part of the data; the rest is retried from where it stopped.
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

int64_t FileStream::Seek(int64_t offset, SeekOrigin origin) {
    if (fd < 0) return -1;
    int whence = origin == SeekOrigin::Begin ? SEEK_SET : (origin == SeekOrigin::Current ? SEEK_CUR : SEEK_END);
    off_t r = ::lseek(fd, static_cast<off_t>(offset), whence);
    return r < 0 ? -1 : static_cast<int64_t>(r);
}

int64_t FileStream::Position() const {
    if (fd < 0) return -1;
    return static_cast<int64_t>(::lseek(fd, 0, SEEK_CUR));
}

int64_t FileStream::Length() const {
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
}

bool FileStream::SetLength(int64_t length) {
    if (!CanWrite() || length < 0) return false;
    if (::ftruncate(fd, static_cast<off_t>(length)) != 0) return false;
    // ftruncate leaves the offset alone, and a later write from beyond the new end would leave a
    // hole of zeros.
    if (Position() > length) Seek(length, SeekOrigin::Begin);
    return true;
}

bool FileStream::Flush() { return fd >= 0 && (!writable || ::fsync(fd) == 0); }

bool FileStream::Close() {
    if (fd < 0) return true;
    int r = ::close(fd);  // also releases the lock
    // Cleared even if close failed, so that a second Close or the destructor cannot close a number
    // since reused for another file.
    fd = -1;
    return r == 0;
}

}  // namespace engine
