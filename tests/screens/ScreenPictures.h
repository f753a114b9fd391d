#pragma once

// The screen shapes the HUD picture tests draw at, and the folder the pictures go to. Pictures are
// drawn only when VG_HUD_PICTURES names a folder; otherwise those tests skip.
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/input/Screen.h"

namespace screentest {

struct PictureShape {
    const char* name;
    int w, h;
    engine::Rect safe;  // empty: the whole screen is safe
    engine::ScreenOrientation o;
};

// 1280x720 landscape, and 720x1280 portrait with a notch at the top and a bar at the bottom.
inline const PictureShape kPictureShapes[] = {
    {"landscape", 1280, 720, {0, 0, 0, 0}, engine::ScreenOrientation::LandscapeLeft},
    {"portrait", 720, 1280, {0, 60, 720, 1150}, engine::ScreenOrientation::Portrait}};

inline const char* PicturesFolder() { return std::getenv("VG_HUD_PICTURES"); }

// Gives the screen the shape's size, safe area and orientation.
inline void ApplyShape(const PictureShape& shape) {
    engine::Screen::SetSize(shape.w, shape.h);
    engine::Screen::SetSafeArea(shape.safe);
    engine::Screen::SetOrientation(shape.o);
}

inline std::string PicturePath(const char* folder, std::string_view name, const PictureShape& shape) {
    return std::string(folder) + "/" + std::string(name) + "-" + shape.name + ".png";
}

}  // namespace screentest
