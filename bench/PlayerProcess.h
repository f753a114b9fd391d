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
#include <vector>

namespace bench {
struct Played {
    std::string output;
    double wallSeconds = 0;
    int status = -1;
};

inline Played Play(const std::string& arguments) {
    Played p;
    const std::string command = std::string(VG_PLAYER) + " " + arguments + " 2>&1";
    auto start = std::chrono::steady_clock::now();
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return p;
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) p.output.append(buffer, n);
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

inline double Number(const std::string& text, const std::string& pattern) {
    std::smatch m;
    return std::regex_search(text, m, std::regex(pattern)) ? std::stod(m[1]) : -1;
}

}  // namespace bench
