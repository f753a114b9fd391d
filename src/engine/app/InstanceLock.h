#pragma once

#include <string>

namespace engine {

// One player per data folder: an advisory lock (flock) on "player.lock" in the folder, held for
// the life of this object. A second player on the same folder cannot take it and is told who holds
// it (the first player's process id, written into the file). A folder that cannot be written
// (the player then runs without saving) is locked through an existing lock file when there is
// one, and not at all otherwise: nothing of ours can race there.
class InstanceLock {
public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // False, with the reason in `error`, when another process holds the folder.
    bool Acquire(const std::string& folder, std::string& error);
    void Release();
    bool Held() const { return fd >= 0; }

    static constexpr const char* kFileName = "player.lock";

private:
    int fd = -1;
};

}  // namespace engine
