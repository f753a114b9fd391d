// Runs the real `vornygruvel` binary (VG_PLAYER) as a player would, one process per
// measurement, and reads what it prints and the frame times it writes.
#pragma once

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace bench {
struct Played {
    std::string output;
    double wallSeconds = 0;
    int status = -1;
    // Each line of the output with the seconds from the launch to its arrival (the player
    // flushes its start-up lines as it prints them).
    std::vector<std::pair<double, std::string>> lines;
};

// `preload`: a library the player runs with (LD_PRELOAD), such as the allocation counter.
inline Played Play(const std::string& arguments, const std::string& preload = "") {
    Played p;
    const std::string command =
        "exec " + (preload.empty() ? std::string() : "env LD_PRELOAD=" + preload + " ") + std::string(VG_PLAYER) + " " + arguments + " 2>&1";
    auto start = std::chrono::steady_clock::now();
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return p;
    char buffer[4096];
    while (fgets(buffer, sizeof buffer, pipe)) {
        p.output += buffer;
        p.lines.emplace_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), buffer);
    }
    int status = pclose(pipe);
    p.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    p.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return p;
}

// The player's frame log: one frame's milliseconds a line, each frame's marks after it as
// "# <what>" lines. With the allocation counter preloaded (`Play`'s `preload`), each
// frame's line also gives its allocations: the frame thread's, then every thread's.
struct FrameLog {
    std::vector<double> ms;
    std::vector<double> allocations;     // the frame thread's, a frame (empty without the counter)
    std::vector<double> allAllocations;  // every thread's, a frame
    std::vector<std::pair<size_t, std::string>> marks;  // (index in ms, what)

    // The indices of the frames from the one marked `first` to the one marked `last`, both
    // included ([from, to)); an empty range when either mark is missing.
    std::pair<size_t, size_t> RangeBetween(const std::string& first, const std::string& last) const {
        size_t from = ms.size();
        for (const auto& [index, what] : marks) {
            if (what == first && from == ms.size()) from = index;
            if (what == last && from != ms.size() && index >= from) return {from, index + 1};
        }
        return {0, 0};
    }
    std::vector<double> Between(const std::string& first, const std::string& last) const {
        auto [from, to] = RangeBetween(first, last);
        return {ms.begin() + static_cast<std::ptrdiff_t>(from), ms.begin() + static_cast<std::ptrdiff_t>(to)};
    }
};

inline FrameLog ReadFrameLog(const std::string& file) {
    FrameLog log;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("# ", 0) == 0) {
            if (!log.ms.empty()) log.marks.emplace_back(log.ms.size() - 1, line.substr(2));
        } else if (!line.empty()) {
            char* end = nullptr;
            log.ms.push_back(std::strtod(line.c_str(), &end));
            if (*end == ' ') {
                log.allocations.push_back(std::strtod(end, &end));
                log.allAllocations.push_back(std::strtod(end, &end));
            }
        }
    }
    if (log.allocations.size() != log.ms.size()) {
        log.allocations.clear();
        log.allAllocations.clear();
    }
    return log;
}

inline std::vector<double> ReadFrameTimes(const std::string& file) { return ReadFrameLog(file).ms; }

inline double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5))];
}

// Seconds from the launch to the first line that starts with `prefix`; -1 when none came.
inline double ArrivalOf(const Played& p, const std::string& prefix) {
    for (const auto& [seconds, line] : p.lines)
        if (line.rfind(prefix, 0) == 0) return seconds;
    return -1;
}

inline double Number(const std::string& text, const std::string& pattern) {
    std::smatch m;
    return std::regex_search(text, m, std::regex(pattern)) ? std::stod(m[1]) : -1;
}

}  // namespace bench
