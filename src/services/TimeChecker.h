#pragma once

#include "engine/time/DateTime.h"

namespace vg {

// The trusted network clock's difference from the device clock, which timed rewards add to the
// device's UTC time so that setting the device clock forward gains nothing. For now only the
// difference itself; the hourly check against a web site's date header and its "time.dat" file
// come with the network-time work.
class TimeChecker {
public:
    // Network time minus device time; zero until a check has measured it.
    static engine::TimeSpan GetDifference() { return cachedDifference; }

    static inline engine::TimeSpan cachedDifference{};
    // The hourly check on the app root. Open seam: nothing is checked yet.
    static void Create() {}
};

}  // namespace vg
