/*
 * Holds the simulated or real screen's properties in one process-wide state and lets a command
 * line override them. The getters read that state directly, and the setters clean up their input
 * before storing it. Changes of size, safe area or orientation then raise onChanged, after the new
 * values are in place, so a listener can query the screen at once. ApplyArguments goes through the
 * same setters, so each option has the same effect as a call from code.
 */
#include "engine/input/Screen.h"

#include <charconv>
#include <cstdio>

namespace engine {

namespace {
struct ScreenState {
    int width = 1280, height = 720;
    float dpi = 96;
    Rect safeArea{};
    bool safeSet = false;
    ScreenOrientation orientation = ScreenOrientation::LandscapeLeft;
    bool tv = false;
};
// Built on first use, so code that runs during static initialisation elsewhere can already call
// the setters.
ScreenState& S() {
    static ScreenState s;
    return s;
}

// Splits at sep and requires each piece to be a complete number: "800x600" with 'x' gives 800 and
// 600. On failure out may hold the pieces read so far.
bool ParseFloats(const std::string& text, char sep, std::vector<float>& out) {
    out.clear();
    size_t start = 0;
    // The <= lets an empty last piece be looked at, so "800x" and an empty text fail instead of
    // passing with a number missing.
    while (start <= text.size()) {
        size_t end = text.find(sep, start);
        if (end == std::string::npos) end = text.size();
        float v = 0;
        auto [p, ec] = std::from_chars(text.data() + start, text.data() + end, v);
        if (ec != std::errc() || p != text.data() + end) return false;
        out.push_back(v);
        start = end + 1;
    }
    return true;
}
}  // namespace

int Screen::Width() { return S().width; }
int Screen::Height() { return S().height; }
float Screen::Dpi() { return S().dpi; }
Rect Screen::SafeArea() {
    // A set area is returned as stored, in pixels, and doesn't scale with later size changes. The
    // fallback is worked out on each call and so follows the current size.
    if (S().safeSet) return S().safeArea;
    return {0, 0, static_cast<float>(S().width), static_cast<float>(S().height)};
}
ScreenOrientation Screen::Orientation() { return S().orientation; }
bool Screen::TvMode() { return S().tv; }

void Screen::SetSize(int width, int height) {
    // Window systems can report the same size repeatedly, and listeners aren't woken for that.
    if (width == S().width && height == S().height) return;
    // At least 1 pixel each way, so code dividing by the width or height never meets a zero.
    S().width = std::max(1, width);
    S().height = std::max(1, height);
    onChanged.Raise();
}
// Negative values become 0, which means unknown. No event is raised for dpi.
void Screen::SetDpi(float dpi) { S().dpi = std::max(0.0f, dpi); }
void Screen::SetSafeArea(const Rect& area) {
    // A rectangle without area switches back to the whole screen. The event is raised even if the
    // area is the same as before.
    S().safeSet = area.width > 0 && area.height > 0;
    S().safeArea = area;
    onChanged.Raise();
}
void Screen::SetOrientation(ScreenOrientation orientation) {
    if (S().orientation == orientation) return;
    S().orientation = orientation;
    onChanged.Raise();
}
void Screen::SetTvMode(bool value) { S().tv = value; }
// Listeners stay subscribed and aren't told, since onChanged lives outside the state and isn't
// raised.
void Screen::Reset() { S() = ScreenState{}; }

// Options take effect as they are met, so those before a malformed one remain applied when this
// returns false. error is written on failure only.
bool Screen::ApplyArguments(const std::vector<std::string>& args, std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument and moves i past it, so the value isn't examined as an option
        // itself. It is taken whatever it looks like: "--screen --tv" is reported as a bad size.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string v;
        std::vector<float> n;
        if (a == "--screen") {
            if (!value(v)) return false;
            if (!ParseFloats(v, 'x', n) || n.size() != 2 || n[0] < 1 || n[1] < 1) {
                error = "--screen wants WIDTHxHEIGHT, not \"" + v + "\"";
                return false;
            }
            // Fractions are cut off, so "800.5x600" sets 800 by 600.
            SetSize(static_cast<int>(n[0]), static_cast<int>(n[1]));
        } else if (a == "--dpi") {
            if (!value(v)) return false;
            if (!ParseFloats(v, ',', n) || n.size() != 1 || n[0] < 0) {
                error = "--dpi wants a number, not \"" + v + "\"";
                return false;
            }
            SetDpi(n[0]);
        } else if (a == "--safe-area") {
            if (!value(v)) return false;
            // An empty rectangle is refused here because SetSafeArea would take it as a request to
            // clear the area.
            if (!ParseFloats(v, ',', n) || n.size() != 4 || n[2] <= 0 || n[3] <= 0) {
                error = "--safe-area wants x,y,width,height, not \"" + v + "\"";
                return false;
            }
            SetSafeArea({n[0], n[1], n[2], n[3]});
        } else if (a == "--orientation") {
            if (!value(v)) return false;
            if (v == "portrait") SetOrientation(ScreenOrientation::Portrait);
            else if (v == "upside-down") SetOrientation(ScreenOrientation::PortraitUpsideDown);
            else if (v == "landscape") SetOrientation(ScreenOrientation::LandscapeLeft);
            else if (v == "landscape-right") SetOrientation(ScreenOrientation::LandscapeRight);
            else {
                error = "unknown orientation \"" + v + "\"";
                return false;
            }
        } else if (a == "--tv") {
            SetTvMode(true);
        }
    }
    return true;
}

}  // namespace engine
