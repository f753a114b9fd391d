#include "engine/io/MappedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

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

}  // namespace engine
