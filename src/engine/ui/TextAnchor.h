#pragma once

namespace engine::ui {

// Where content sits in its box: rows from the top, columns from the left.
enum class TextAnchor {
    UpperLeft = 0, UpperCenter = 1, UpperRight = 2,
    MiddleLeft = 3, MiddleCenter = 4, MiddleRight = 5,
    LowerLeft = 6, LowerCenter = 7, LowerRight = 8,
};

}  // namespace engine::ui
