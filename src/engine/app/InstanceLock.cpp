/*
 * Guards a folder with an exclusive flock that lasts as long as the locked file's descriptor stays
 * open. Acquire also returns true when the file opens neither for writing nor for reading, so
 * success does not imply Held().
 */
#include "engine/app/InstanceLock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "engine/io/Files.h"

namespace engine {

InstanceLock::~InstanceLock() { Release(); }

void InstanceLock::Release() {
    if (fd < 0) return;
    ::close(fd);  // closing the only descriptor drops the lock
    fd = -1;
}

bool InstanceLock::Acquire(const std::string& folder, std::string& error) {
    // A flock belongs to one open of the file, so a lock still held here would refuse the new open
    // below.
    Release();
    std::string path = folder + "/" + kFileName;
    bool writable = !Files::IsReadOnly(path);
    // O_CLOEXEC keeps a program started by exec from inheriting the descriptor, and the lock with
    // it.
    int handle = writable ? ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644) : -1;
    if (handle < 0) {
        writable = false;
        handle = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    }
    if (handle < 0) return true;  // a read-only folder without a lock file: nothing to guard
    if (::flock(handle, LOCK_EX | LOCK_NB) != 0) {
        // Saved first, since pread and close may overwrite errno.
        int reason = errno;
        std::string holder;
        char buffer[32] = {};
        ssize_t n = ::pread(handle, buffer, sizeof buffer - 1, 0);
        if (n > 0) {
            for (ssize_t i = 0; i < n && buffer[i] >= '0' && buffer[i] <= '9'; ++i) holder.push_back(buffer[i]);
        }
        ::close(handle);
        if (reason == EWOULDBLOCK) {
            error = "another player is already running on the data folder " + folder +
                    (holder.empty() ? "" : " (process " + holder + ")") + "; close it first";
        } else {
            error = "cannot lock " + path + ": " + std::strerror(reason);
        }
        return false;
    }
    if (writable) {
        std::string pid = std::to_string(::getpid()) + "\n";
        // Emptied only under the lock, so a refused process leaves the holder's id readable.
        if (::ftruncate(handle, 0) == 0) {
            [[maybe_unused]] ssize_t written = ::pwrite(handle, pid.data(), pid.size(), 0);
        }
    }
    fd = handle;
    return true;
}

}  // namespace engine
