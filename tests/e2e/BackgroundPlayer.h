// The player binary started in the background by an end-to-end test: its output read as it
// comes, then a signal sent or its own end waited for.
#pragma once

#include <csignal>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace e2e {

class BackgroundPlayer {
public:
    explicit BackgroundPlayer(std::vector<std::string> args) {
        int out[2];
        if (pipe(out) != 0) return;
        child = fork();
        if (child == 0) {
            dup2(out[1], 1);
            dup2(out[1], 2);
            close(out[0]);
            std::string binary = std::string(VG_BINARY_DIR) + "/vornygruvel";
            std::vector<char*> argv{binary.data()};
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(binary.c_str(), argv.data());
            _exit(127);
        }
        close(out[1]);
        fd = out[0];
    }
    BackgroundPlayer(const BackgroundPlayer&) = delete;
    BackgroundPlayer& operator=(const BackgroundPlayer&) = delete;
    ~BackgroundPlayer() {
        if (child > 0) Stop(SIGKILL);
    }
    // Reads until `text` has come `times` times; false when the player ended first.
    bool WaitFor(const std::string& text, int times = 1) {
        auto count = [&] {
            int found = 0;
            for (size_t at = output.find(text); at != std::string::npos; at = output.find(text, at + 1)) ++found;
            return found;
        };
        char buffer[4096];
        ssize_t n;
        while (count() < times) {
            if ((n = read(fd, buffer, sizeof buffer)) <= 0) return false;
            output.append(buffer, static_cast<size_t>(n));
        }
        return true;
    }
    // Sends the signal (none for 0: the player ends by itself) and waits for the end: the exit
    // status, or -1 when the signal killed it.
    int Stop(int signal) {
        if (signal) kill(child, signal);
        char buffer[4096];
        ssize_t n;
        while ((n = read(fd, buffer, sizeof buffer)) > 0) output.append(buffer, static_cast<size_t>(n));
        close(fd);
        int status = 0;
        waitpid(child, &status, 0);
        child = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    pid_t Pid() const { return child; }
    // Everything printed so far, after a newline of its own: each line, the first too, follows one.
    std::string output = "\n";

private:
    pid_t child = -1;
    int fd = -1;
};

}  // namespace e2e
