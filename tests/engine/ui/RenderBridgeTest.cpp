// Canvases drawn by the real renderer (EGL offscreen): colours, textures from the renderer's own
// sprites, glyphs from the atlas and mask clipping. Skipped where no EGL OpenGL exists.
#include <gtest/gtest.h>

#include <functional>

#include "engine/render/Camera.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Texture.h"
#include "engine/ui/GlyphAtlas.h"
#include "engine/ui/Image.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/RectMask.h"
#include "engine/ui/RenderBridge.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiTestKit.h"

using namespace engine;
using namespace engine::ui;

namespace {

int Bright(const render::Image& img, const Rect& box) {  // box in screen pixels, origin bottom left
    int n = 0;
    for (int y = static_cast<int>(box.y); y < static_cast<int>(box.y + box.height); ++y)
        for (int x = static_cast<int>(box.x); x < static_cast<int>(box.x + box.width); ++x) {
            Color c = img.GetPixel(x, img.Height() - 1 - y);
            if (c.r > 0.5f && c.g > 0.5f && c.b > 0.5f) ++n;
        }
    return n;
}

// The real renderer drawing offscreen at the given size, with a camera that clears to
// `background`; null (and why in `error`) where no EGL OpenGL exists.
render::RenderSystem* Offscreen(engine::testing::World& world, int width, int height, Color background, std::string& error) {
    render::RenderOptions o;
    o.backend = render::Backend::Offscreen;
    o.width = width;
    o.height = height;
    o.fallBackToNull = false;
    render::RenderSystem* rs = render::Install(o, &error);
    if (!rs) return nullptr;
    auto& camera = world.Create("Camera").AddComponent<render::Camera>();
    camera.clearFlags = render::ClearFlags::Color;
    camera.backgroundColor = background;
    return rs;
}

TEST(RenderBridgeTest, CanvasesAppearInTheRenderedFrame) {
    engine::testing::World world;
    std::string error;
    render::RenderSystem* rs = Offscreen(world, 320, 180, Color::Black(), error);
    if (!rs) GTEST_SKIP() << "no EGL offscreen OpenGL here: " << error;
    UiTestKit kit(world, {320, 180});

    SceneObject& canvas = kit.CreateCanvas("Canvas");
    Image& red = kit.CreateImage("Red", canvas, {-120, 0}, {40, 40});
    red.SetColor({1, 0, 0, 1});
    auto green = std::make_shared<render::Texture2D>(render::Image(4, 4, Color(0, 1, 0, 1)));
    Image& sprite = kit.CreateImage("Green", canvas, {-60, 0}, {40, 40});
    sprite.SetSprite(ToUiSprite(*render::Sprite::Create(green, {0, 0, 4, 4}, {0.5f, 0.5f})));
    Text& text = kit.CreateText("Hello", canvas, "Hello", {120, 40}, 28);
    dynamic_cast<RectTransform&>(text.Owner().GetTransform()).SetAnchoredPosition({60, 0});
    SceneObject& mask = kit.CreateElement("Mask", canvas, {0, 60}, {20, 20});
    mask.AddComponent<RectMask>();
    kit.CreateImage("Wide", mask, {0, 0}, {200, 10});  // white, clipped to 20 px

    world.Step(2);
    render::Image frame;
    ASSERT_TRUE(rs->ReadPixels(nullptr, frame));
    ASSERT_EQ(frame.Width(), 320);
    Color r = frame.GetPixel(40, 89), g = frame.GetPixel(100, 89);
    EXPECT_GT(r.r, 0.9f);
    EXPECT_LT(r.g, 0.1f);
    EXPECT_GT(g.g, 0.9f);
    EXPECT_LT(g.r, 0.1f);
    EXPECT_GT(Bright(frame, {160, 70, 120, 40}), 80);        // the glyphs
    EXPECT_GT(Bright(frame, {150, 145, 20, 10}), 100);       // inside the mask
    EXPECT_EQ(Bright(frame, {100, 145, 40, 10}), 0);         // clipped off
    EXPECT_GE(rs->Stats().canvasLayers, 1);
}

// Glyphs that arrive after the atlas went up are uploaded as the rows they fill, not as a new
// page: a text drawn that way looks exactly as it does when its glyphs come with a whole page.
TEST(RenderBridgeTest, GlyphsAddedLaterLookAsInAWholeUpload) {
    const std::string late = "Quixotic jumps 42";
    auto draw = [&](bool first, int& bright) {
        engine::testing::World world;
        std::string error;
        render::RenderSystem* rs = Offscreen(world, 320, 180, Color::Black(), error);
        if (!rs) return false;
        UiTestKit kit(world, {320, 180});
        SceneObject& canvas = kit.CreateCanvas("Canvas");
        if (first) {
            kit.CreateText("Early", canvas, "Hello", {120, 40}, 28);
            world.Step(2);  // the page goes up with the early glyphs only
            GlyphAtlas::Shared().Clear();  // the late glyphs are new to the page, whatever ran before
            world.Step(1);
        }
        Text& text = kit.CreateText("Late", canvas, late, {300, 40}, 24);
        dynamic_cast<RectTransform&>(text.Owner().GetTransform()).SetAnchoredPosition({0, -50});
        world.Step(2);
        render::Image frame;
        if (!rs->ReadPixels(nullptr, frame)) return false;
        bright = Bright(frame, {10, 20, 300, 40});
        return true;
    };
    int rows = 0, whole = 0;
    if (!draw(true, rows)) GTEST_SKIP() << "no EGL offscreen OpenGL here";
    ASSERT_TRUE(draw(false, whole));
    EXPECT_GT(whole, 100) << "the late text shows";
    EXPECT_EQ(rows, whole) << "the rows uploaded alone hold the same glyphs";
}

// Frames in which a canvas did not change draw it from the batches it already has: the picture
// stays the same frame after frame, and a change to one canvas shows at once while the other
// canvas still draws as before.
TEST(RenderBridgeTest, UnchangedCanvasesKeepTheirPictureAndAChangeShowsAtOnce) {
    engine::testing::World world;
    std::string error;
    render::RenderSystem* rs = Offscreen(world, 320, 180, Color::Black(), error);
    if (!rs) GTEST_SKIP() << "no EGL offscreen OpenGL here: " << error;
    UiTestKit kit(world, {320, 180});
    SceneObject& still = kit.CreateCanvas("Still", 1);
    kit.CreateImage("White", still, {-120, 0}, {40, 40});
    kit.CreateText("Label", still, "Hello", {120, 40}, 28);
    SceneObject& busy = kit.CreateCanvas("Busy", 2);
    Image& box = kit.CreateImage("Box", busy, {60, 0}, {40, 40});
    box.SetColor({1, 0, 0, 1});
    world.Step(2);
    render::Image first, second, changed;
    ASSERT_TRUE(rs->ReadPixels(nullptr, first));
    world.Step();
    ASSERT_TRUE(rs->ReadPixels(nullptr, second));
    EXPECT_TRUE(first.Pixels() == second.Pixels()) << "nothing changed, nothing looks different";
    box.SetColor({0, 0, 1, 1});
    world.Step();
    ASSERT_TRUE(rs->ReadPixels(nullptr, changed));
    Color now = changed.GetPixel(220, 89);
    EXPECT_GT(now.b, 0.9f);
    EXPECT_LT(now.r, 0.1f);
    // The still canvas's part of the frame is as it was.
    int same = 0, total = 0;
    for (int y = 0; y < 180; ++y)
        for (int x = 0; x < 180; ++x, ++total) same += first.GetPixel(x, y) == changed.GetPixel(x, y);
    EXPECT_EQ(same, total);
    EXPECT_GT(Bright(changed, {20, 70, 40, 40}), 1000);  // the white square
}

// A small screen of every kind of thing a canvas draws: a box, a label, two boxes one over the
// other, a row laid out by its group and a box seen through a mask.
struct WriterScene {
    Image* box = nullptr;
    Text* label = nullptr;
    Image* under = nullptr;
    SceneObject* row = nullptr;
    SceneObject* mask = nullptr;
};

WriterScene BuildWriterScene(UiTestKit& kit) {
    WriterScene s;
    SceneObject& canvas = kit.CreateCanvas("Canvas");
    s.box = &kit.CreateImage("Box", canvas, {-120, 40}, {30, 30});
    s.box->SetColor({1, 0, 0, 1});
    s.label = &kit.CreateText("Label", canvas, "Hi", {80, 40}, 24);
    dynamic_cast<RectTransform&>(s.label->Owner().GetTransform()).SetAnchoredPosition({-40, 40});
    s.under = &kit.CreateImage("Under", canvas, {40, 40}, {30, 30});
    kit.CreateImage("Over", canvas, {45, 45}, {30, 30}).SetColor({0, 0, 1, 1});
    s.row = &kit.CreateElement("Row", canvas, {-40, -40}, {160, 30});
    auto& group = s.row->AddComponent<HorizontalLayoutGroup>();
    group.childControlWidth = group.childForceExpandWidth = false;
    kit.CreateImage("First", *s.row, {0, 0}, {20, 30}).SetColor({0, 1, 0, 1});
    kit.CreateImage("Second", *s.row, {0, 0}, {20, 30}).SetColor({1, 1, 0, 1});
    s.mask = &kit.CreateElement("Mask", canvas, {110, -40}, {20, 20});
    s.mask->AddComponent<RectMask>();
    kit.CreateImage("Seen", *s.mask, {0, 0}, {60, 10});
    return s;
}

// One change to the screen, by one kind of writer.
struct Writer {
    const char* name;
    std::function<void(WriterScene&)> change;
};

const std::vector<Writer>& Writers() {
    static const std::vector<Writer> writers = {
        {"text", [](WriterScene& s) { s.label->SetText("Ho"); }},
        {"colour", [](WriterScene& s) { s.box->SetColor({0, 1, 1, 1}); }},
        {"active", [](WriterScene& s) { s.label->Owner().SetActive(false); }},
        {"enabled", [](WriterScene& s) { s.box->SetEnabled(false); }},
        {"rect", [](WriterScene& s) {
             dynamic_cast<RectTransform&>(s.box->Owner().GetTransform()).SetAnchoredPosition({-120, 0});
         }},
        {"sibling order", [](WriterScene& s) { s.under->Owner().SetSiblingIndex(3); }},
        {"fade", [](WriterScene& s) { s.box->CrossFadeColor({0, 0, 0, 1}, 0.05f, true, true); }},
        {"layout group", [](WriterScene& s) {
             auto* group = s.row->GetComponent<HorizontalLayoutGroup>();
             group->spacing = 30;
             group->SetDirty();
         }},
        {"mask", [](WriterScene& s) {
             dynamic_cast<RectTransform&>(s.mask->GetTransform()).SetSizeDelta({60, 20});
         }},
    };
    return writers;
}

// The screen after `writer` changed it, as the real renderer draws it: the change made after
// frames in which nothing changed (drawn every frame, or, `picturesOnly`, drawn only for the
// picture, as a headless session between its pictures), or made before the first frame
// (`fromTheStart`, the picture the others must equal). False where no EGL OpenGL exists.
bool DrawAfterWriter(const Writer& writer, bool picturesOnly, bool fromTheStart, render::Image& before,
                     render::Image& after) {
    engine::testing::World world;
    std::string error;
    render::RenderSystem* rs = Offscreen(world, 320, 180, Color::Black(), error);
    if (!rs) return false;
    UiTestKit kit(world, {320, 180});
    WriterScene scene = BuildWriterScene(kit);
    if (fromTheStart) writer.change(scene);
    world.Step(2);
    if (!rs->ReadPixels(nullptr, before)) return false;
    if (picturesOnly) rs->drawsCamerasEachFrame = false;
    world.Step(3);  // nothing changes
    if (!fromTheStart) writer.change(scene);
    world.Step(12);  // the fade is over after 3
    return picturesOnly ? rs->CaptureScreen(after) : rs->ReadPixels(nullptr, after);
}

// A change made after frames without any shows in the next picture, whoever made it: each writer's
// picture is the one a screen built with the change from the start draws, whether the frames
// between were drawn or not.
TEST(RenderBridgeTest, EveryKindOfChangeAfterQuietFramesShowsInTheNextPicture) {
    for (const Writer& writer : Writers()) {
        render::Image reference, untouched, before, after;
        if (!DrawAfterWriter(writer, false, true, untouched, reference)) GTEST_SKIP() << "no EGL offscreen OpenGL here";
        for (bool picturesOnly : {false, true}) {
            SCOPED_TRACE(std::string(writer.name) + (picturesOnly ? ", drawn only for the picture" : ", drawn every frame"));
            ASSERT_TRUE(DrawAfterWriter(writer, picturesOnly, false, before, after));
            EXPECT_FALSE(before.Pixels() == after.Pixels()) << "the change shows";
            EXPECT_TRUE(after.Pixels() == reference.Pixels()) << "as if it had been there from the start";
        }
    }
}

// A one-channel texture (the glyph atlas's format) samples as white with that alpha: tinted,
// stretched with bilinear filtering and blended over a colour, it draws exactly as the same
// coverage kept as colour does, both when uploaded whole and after a few rows were changed.
TEST(RenderBridgeTest, OneChannelTexturesDrawAsWhiteWithThatAlpha) {
    constexpr int kEdge = 16;
    auto coverage = [](int x, int y, bool later) {
        int v = (x * 37 + y * 11) % 256;
        if (later && y >= 5 && y <= 8) v = 255 - (x * 53 + y * 7) % 256;
        return static_cast<uint8_t>(x == 0 || y == kEdge - 1 ? 0 : v);
    };
    auto draw = [&](bool alpha8, std::vector<render::Image>& frames) {
        engine::testing::World world;
        std::string error;
        render::RenderSystem* rs = Offscreen(world, 160, 90, Color(0.1f, 0.2f, 0.6f, 1), error);
        if (!rs) return false;
        UiTestKit kit(world, {160, 90});
        std::shared_ptr<render::Texture2D> texture;
        auto fill = [&](bool later) {
            for (int y = 0; y < kEdge; ++y)
                for (int x = 0; x < kEdge; ++x) {
                    uint8_t a = coverage(x, y, later);
                    if (alpha8)
                        texture->MutableAlpha()[static_cast<size_t>(y) * kEdge + static_cast<size_t>(x)] = a;
                    else
                        texture->MutablePixels().SetPixel(x, y, Color(1, 1, 1, a / 255.0f));
                }
        };
        texture = alpha8 ? render::Texture2D::Alpha8(kEdge, kEdge)
                         : std::make_shared<render::Texture2D>(render::Image(kEdge, kEdge));
        fill(false);
        SceneObject& canvas = kit.CreateCanvas("Canvas");
        Image& image = kit.CreateImage("Coverage", canvas, {0, 0}, {140, 80});
        image.SetSprite(ToUiSprite(*render::Sprite::Create(texture, {0, 0, kEdge, kEdge}, {0.5f, 0.5f})));
        image.SetColor({1, 0.6f, 0.2f, 0.9f});
        world.Step(2);
        frames.emplace_back();
        if (!rs->ReadPixels(nullptr, frames.back())) return false;
        fill(true);
        texture->ApplyRows(5, 8);
        world.Step(1);
        frames.emplace_back();
        return rs->ReadPixels(nullptr, frames.back());
    };
    std::vector<render::Image> colour, alpha;
    if (!draw(false, colour)) GTEST_SKIP() << "no EGL offscreen OpenGL here";
    ASSERT_TRUE(draw(true, alpha));
    ASSERT_EQ(colour.size(), 2u);
    ASSERT_EQ(alpha.size(), 2u);
    EXPECT_FALSE(colour[0].Pixels() == colour[1].Pixels()) << "the changed rows show";
    EXPECT_TRUE(colour[0].Pixels() == alpha[0].Pixels()) << "uploaded whole";
    EXPECT_TRUE(colour[1].Pixels() == alpha[1].Pixels()) << "after a few rows went up";
}

}  // namespace
