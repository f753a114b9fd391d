#include "engine/io/MappedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <utility>

namespace engine {

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
    if (this != &other) {
        Close();
        data = std::exchange(other.data, nullptr);
        size = std::exchange(other.size, 0);
        open = std::exchange(other.open, false);
    }
    return *this;
}

bool MappedFile::Open(const std::string& path) {
    Close();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    if (st.st_size > 0) {
        // Populated at once: the reader walks every page, and one call maps them cheaper than a
        // fault each.
        void* p = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        if (p == MAP_FAILED) {
            ::close(fd);
            return false;
        }
        data = static_cast<const uint8_t*>(p);
        size = size_t(st.st_size);
    }
    ::close(fd);  // the mapping keeps the file
    open = true;
    return true;
}

void MappedFile::Close() {
    if (data) ::munmap(const_cast<uint8_t*>(data), size);
    data = nullptr;
    size = 0;
    open = false;
}

ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&& other) noexcept {
    if (this != &other) {
        Close();
        fd = std::exchange(other.fd, -1);
        size = std::exchange(other.size, 0);
    }
    return *this;
}

bool ReadOnlyFile::Open(const std::string& path) {
    Close();
    // Without touching the access time where the file is ours (the flag is refused otherwise).
    int f = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOATIME);
    if (f < 0 && errno == EPERM) f = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (f < 0) return false;
    struct stat st {};
    if (::fstat(f, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(f);
        return false;
    }
    fd = f;
    size = int64_t(st.st_size);
    return true;
}

void ReadOnlyFile::Close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
    size = 0;
}

int64_t ReadOnlyFile::ReadAt(int64_t offset, std::span<const ReadPiece> pieces) const {
    if (fd < 0 || offset < 0) return -1;
    // One call for all the pieces as a rule; a read cut short (a signal, the file's end) goes on
    // from where it stopped.
    constexpr size_t kMaxPieces = IOV_MAX < 64 ? IOV_MAX : 64;
    iovec list[kMaxPieces];
    int64_t total = 0;
    size_t next = 0, into = 0;  // the first piece not filled, and the bytes of it that are
    while (next < pieces.size()) {
        size_t n = 0;
        for (size_t i = next; i < pieces.size() && n < kMaxPieces; ++i) {
            const size_t skip = i == next ? into : 0;
            if (pieces[i].size == skip) continue;
            list[n++] = {static_cast<uint8_t*>(pieces[i].data) + skip, pieces[i].size - skip};
        }
        if (n == 0) break;
        const ssize_t got = ::preadv(fd, list, int(n), off_t(offset + total));
        if (got < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (got == 0) break;  // the end of the file
        total += got;
        size_t left = size_t(got);
        while (next < pieces.size() && left >= pieces[next].size - into) {
            left -= pieces[next].size - into;
            ++next;
            into = 0;
        }
        into += left;
    }
    return total;
}

}  // namespace engine
