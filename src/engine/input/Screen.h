#pragma once

#include <string>
#include <vector>

#include "engine/event/Event.h"
#include "engine/scene/RectTransform.h"

namespace engine {

// The values the game's data uses: portrait 1, upside down 2, landscape left 3, right 4, auto 5.
enum class ScreenOrientation { Unknown = 0, Portrait = 1, PortraitUpsideDown = 2, LandscapeLeft = 3,
                               LandscapeRight = 4, AutoRotation = 5 };

// The screen (window) the game draws to, in pixels. The window back end sets the size and dpi;
// tests and the command line can set everything to simulate a notched phone or a portrait window.
class Screen {
public:
    static int Width();
    static int Height();
    static float Dpi();  // 0 when unknown
    // The part of the screen clear of notches and rounded corners, origin bottom left; the whole
    // screen unless set.
    static Rect SafeArea();
    static ScreenOrientation Orientation();
    static bool TvMode();

    static void SetSize(int width, int height);
    static void SetDpi(float dpi);
    static void SetSafeArea(const Rect& area);  // an empty rectangle: the whole screen again
    static void SetOrientation(ScreenOrientation orientation);
    static void SetTvMode(bool value);
    static void Reset();  // 1280x720, dpi 96, whole safe area, landscape left, no TV mode

    // Applies "--screen WxH", "--dpi N", "--safe-area x,y,w,h", "--orientation portrait|landscape|
    // landscape-right|upside-down", "--tv" from a command line; other arguments are left alone.
    // False and a reason for a malformed value.
    static bool ApplyArguments(const std::vector<std::string>& args, std::string& error);

    // Raised after a size or orientation change (the safe area is recomputed by then).
    static inline Event<> onChanged;
};

}  // namespace engine
