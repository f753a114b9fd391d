#pragma once

#include <cstdint>

namespace vg {

// The seasons' calendar. For now only what the season presents read; the calendar, its start and
// end actions and the theme rotation come with the seasons work.
class SeasonsBase {
public:
    // The identifier of the first active season with presents; 0 when none.
    static int64_t getPresentsSeasonIdentifier() { return presentsSeasonIdentifier; }

    static inline int64_t presentsSeasonIdentifier = 0;
};

}  // namespace vg
