#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vg {

// What a replay file holds and which checks it fails, for people debugging replays: the
// header, the world record and whether its rules are here, the container checks (length,
// footer, digest, one bounded Zstandard frame), the data stream's decisions, streams and events
// with the size of each block. The body is shown even when the digest fails, so a damaged file
// can be looked into; the game itself never reads such a body.
class ReplayExamination {
public:
    struct Report {
        std::string text;                 // one fact a line
        std::vector<std::string> failed;  // the checks the file fails; empty when it loads
    };
    static Report Inspect(const std::vector<uint8_t>& file);
};

}  // namespace vg
