// Runs the real `vornygruvel` binary (VG_PLAYER) as a player would, one process per
// measurement, and reads what it prints and the frame times it writes.
#pragma once

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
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

inline Played Play(const std::string& arguments) {
    Played p;
    const std::string command = "exec " + std::string(VG_PLAYER) + " " + arguments + " 2>&1";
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

inline std::vector<double> ReadFrameTimes(const std::string& file) {
    std::vector<double> out;
    std::ifstream in(file);
    double ms = 0;
    while (in >> ms) out.push_back(ms);
    return out;
}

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
