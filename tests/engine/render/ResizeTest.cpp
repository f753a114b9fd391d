// The frame, the cameras' viewports and the UI scale follow every change of the screen size (a
// window resized or toggled to fullscreen and back).
#include "RenderFixture.h"

#include "engine/input/Input.h"
#include "engine/input/Screen.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasScaler.h"

namespace engine::render::testing {
namespace {

TEST_F(OffscreenTest, TheViewportAndTheUiScaleFollowEverySizeChange) {
    Camera& camera = AddCamera({0, 0, -5}, ClearFlags::Color, Color(1, 0, 0, 1));
    SceneObject& ui = world->Create("Canvas");
    auto& canvas = ui.AddComponent<ui::Canvas>();
    auto& scaler = ui.AddComponent<ui::CanvasScaler>();
    scaler.uiScaleMode = ui::CanvasScaler::ScaleMode::ScaleWithScreenSize;
    scaler.referenceResolution = {1280, 720};
    scaler.matchWidthOrHeight = 1;  // by height
    Input::Sync();                  // the input frame keeps the screen size in step with the frame

    struct Size {
        int width, height;
    } sizes[] = {{1280, 720}, {800, 450}, {1280, 720}, {400, 900}, {1920, 1080}};
    for (auto [w, h] : sizes) {
        rs->SetScreenSize(w, h);
        world->Step();
        Image frame = Frame();
        ASSERT_EQ(frame.Width(), w);
        ASSERT_EQ(frame.Height(), h);
        // The whole frame is drawn, not a corner of a frame of another size.
        for (auto [x, y] : {std::pair{0, 0}, std::pair{w - 1, 0}, std::pair{0, h - 1}, std::pair{w - 1, h - 1}})
            EXPECT_EQ(frame.GetPixel(x, y), Color(1, 0, 0, 1)) << w << "x" << h << " at " << x << "," << y;
        EXPECT_EQ(Screen::Width(), w);
        EXPECT_EQ(Screen::Height(), h);
        EXPECT_EQ(camera.PixelRect(), glm::vec4(0, 0, w, h)) << w << "x" << h;
        EXPECT_FLOAT_EQ(canvas.ScaleFactor(), static_cast<float>(h) / 720.0f) << w << "x" << h;
    }
}

}  // namespace
}  // namespace engine::render::testing
