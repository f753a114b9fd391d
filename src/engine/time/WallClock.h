#pragma once

#include "engine/time/DateTime.h"

#include <functional>

namespace engine {

// The wall clock: today's date and time. Tests replace it to move the date; any thread may read it.
class WallClock {
public:
    static DateTime UtcNow();  // kind Utc
    static DateTime Now();     // kind Local, through the system time zone

    static void SetOverride(std::function<DateTime()> utcNow);  // the function returns UTC
    static void ClearOverride();
};

}  // namespace engine
