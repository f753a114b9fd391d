#pragma once

namespace vg {

// The daily-login calendar screen. For now only the entry point the rewards call; it does nothing
// until the screen exists.
class DailyLoginScreen {
public:
    static void ToggleScreen(bool) {}
};

}  // namespace vg
