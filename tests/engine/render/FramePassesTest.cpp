// What a frame's passes cost and leave behind: the stats' pass times, the shader programs that
// link at their first draw, a multisampled screen resolved once a frame.
#include "RenderFixture.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/SlowCalls.h"
#include "engine/render/Device.h"
#include "engine/render/Light.h"
#include "engine/render/Texture.h"
#include "engine/scene/Layers.h"

namespace engine::render::testing {

namespace {

float Pass(const RenderSystem& rs, RenderPass pass) { return rs.Stats().PassMs(pass); }

}  // namespace

TEST_F(OffscreenTest, EachPassOfAFrameHasItsTimeAndPassesThatDidNotRunHaveNone) {
    rs->finishPasses = true;
    // No camera: only the canvases and the present run.
    CanvasLayer layer = rs->AddCanvasLayer(0, [](UiPainter& p) { p.DrawQuad({0, 0, 8, 8}, Color::White()); });
    Frame();
    for (RenderPass pass : {RenderPass::Shadow, RenderPass::Opaque, RenderPass::Sky, RenderPass::Transparent})
        EXPECT_EQ(Pass(*rs, pass), 0.0f) << RenderPassName(pass);
    EXPECT_GT(Pass(*rs, RenderPass::UI), 0.0f);
    EXPECT_GT(Pass(*rs, RenderPass::Post), 0.0f);

    // A camera with a sun, a sky, an opaque and a transparent box: every pass runs.
    AddCamera({0, 0, -5}, ClearFlags::Sky);
    ActiveScene().render.skyMaterial = "RenderTests/Sky";
    SceneObject& sun = world->Create("Sun");
    sun.GetTransform().SetLocalEulerAngles({45, 0, 0});
    sun.AddComponent<Light>().intensity = 1;
    AddMesh(R"({ "parts": [ { "type": "box" } ] })", std::make_shared<Material>("Lit/VertexColor"));
    AddMesh(R"({ "parts": [ { "type": "box" } ] })", std::make_shared<Material>("Lit/Transparent"), {0, 0, -2});
    Frame();
    EXPECT_GT(rs->Stats().shadowCasters, 0);
    for (int i = 0; i < kRenderPassCount; ++i)
        EXPECT_GT(rs->Stats().passMs[i], 0.0f) << RenderPassName(static_cast<RenderPass>(i));
}

// A headless session between its pictures: the frame step paints the canvases (their callbacks
// run) but draws nothing, and a picture draws the whole frame, canvases and cameras.
TEST_F(OffscreenTest, AFrameWithoutCamerasDrawsNoCanvasAndAPictureDrawsThemAll) {
    rs->drawsCamerasEachFrame = false;
    AddCamera();
    AddMesh(R"({ "parts": [ { "type": "box" } ] })", Unlit(Color(1, 0, 0)));
    int painted = 0;
    CanvasLayer layer = rs->AddCanvasLayer(0, [&painted](UiPainter& p) {
        ++painted;
        p.DrawQuad({0, 0, 8, 8}, Color(0, 0, 1));
    });
    Image frame = Frame();
    EXPECT_EQ(painted, 1);
    EXPECT_EQ(rs->Stats().drawCalls, 0);
    EXPECT_FALSE(Near(frame.GetPixel(kSize / 2, kSize / 2), Color(1, 0, 0))) << "the camera drew";
    Image picture;
    ASSERT_TRUE(rs->CaptureScreen(picture));
    EXPECT_EQ(painted, 2);
    EXPECT_EQ(rs->Stats().drawCalls, 2);
    EXPECT_TRUE(Near(picture.GetPixel(kSize / 2, kSize / 2), Color(1, 0, 0)));
    EXPECT_TRUE(Near(picture.GetPixel(2, 2), Color(0, 0, 1)) || Near(picture.GetPixel(2, kSize - 3), Color(0, 0, 1)));
}

TEST_F(OffscreenTest, EveryShaderProgramLinks) {
    // Drawn first with one program (the others link later, or when asked).
    AddCamera();
    AddMesh(R"({ "parts": [ { "type": "box" } ] })", Unlit(Color(1, 0, 0)));
    EXPECT_TRUE(Near(Frame().GetPixel(kSize / 2, kSize / 2), Color(1, 0, 0)));
    std::string error;
    EXPECT_TRUE(rs->GetDevice().LinkShaders(error)) << error;
    EXPECT_EQ(error, "");
    // The frame after linking them all still draws as before.
    EXPECT_TRUE(Near(Frame().GetPixel(kSize / 2, kSize / 2), Color(1, 0, 0)));
}

// The first frame links only the programs it draws with, so it goes out without waiting for the
// compiler; the second links those of the quality in use, and no others: each costs the driver's
// memory. Another shadow filter's programs link only when asked for or drawn with.
TEST_F(OffscreenTest, OnlyTheShadowFilterInUseHasItsProgramsLinkedAhead) {
    ASSERT_EQ(rs->quality.shadows, ShadowMode::HardAndSoft);
    AddCamera();
    AddMesh(R"({ "parts": [ { "type": "box" } ] })", Unlit(Color(1, 0, 0)));
    EXPECT_TRUE(Near(Frame().GetPixel(kSize / 2, kSize / 2), Color(1, 0, 0)));
    Device& device = rs->GetDevice();
    EXPECT_EQ(device.LinkedPrograms(), 1u) << "the first frame drew with one program";
    EXPECT_TRUE(Near(Frame().GetPixel(kSize / 2, kSize / 2), Color(1, 0, 0)));
    std::string error;
    const size_t afterFirstFrame = device.LinkedPrograms();
    EXPECT_GT(afterFirstFrame, 1u);
    ASSERT_TRUE(device.LinkShadersFor(true, true, error)) << error;
    EXPECT_EQ(device.LinkedPrograms(), afterFirstFrame) << "the soft filter's programs linked after the first frame";
    ASSERT_TRUE(device.LinkShadersFor(false, false, error)) << error;
    EXPECT_EQ(device.LinkedPrograms(), afterFirstFrame) << "and those without taps";

    // A lit, shadowed box under the hard filter: its program links at that draw.
    rs->quality.shadows = ShadowMode::Hard;
    SceneObject& sun = world->Create("Sun");
    sun.GetTransform().SetLocalEulerAngles({45, 0, 0});
    sun.AddComponent<Light>().intensity = 1;
    AddMesh(R"({ "parts": [ { "type": "box" } ] })", std::make_shared<Material>("Lit/VertexColor"), {0, 0, 3});
    Frame();
    const size_t withHard = device.LinkedPrograms();
    EXPECT_GT(withHard, afterFirstFrame);
    ASSERT_TRUE(device.LinkShaders(error)) << error;
    EXPECT_GT(device.LinkedPrograms(), withHard) << "the other lit shaders' hard variants wait until asked for";
}

// Frames presented faster than the driver draws them wait for the frame before: a session never
// has more than one frame queued (each queued frame holds the software driver's binned commands,
// and a deeper queue made the frames' times uneven), and the last frame presented is the one read
// back.
TEST_F(OffscreenTest, PresentedFramesWaitForTheFrameBefore) {
    AddCamera();
    for (int i = 0; i < 24; ++i) AddMesh(R"({ "parts": [ { "type": "box" } ] })", Unlit(Color(0, 0, 1)), {0, 0, float(i) * 0.01f});
    Device& device = rs->GetDevice();
    for (int i = 0; i < 40; ++i) {
        world->Step();
        EXPECT_LE(device.FramesInFlight(), 1) << "frame " << i;
    }
    EXPECT_GE(device.FramesInFlight(), 1);
    EXPECT_TRUE(Near(Frame().GetPixel(kSize / 2, kSize / 2), Color(0, 0, 1)));
}

// The painter draws every quad through one mesh, changed before each draw, and a queued frame
// may still be drawing from it: each draw keeps the contents it was given, in this frame and
// across the frames queued behind it.
TEST_F(OffscreenTest, AMeshChangedBetweenDrawsAndFramesDrawsEachContentsItWasGiven) {
    int frame = 0;
    const Color colors[] = {Color(1, 0, 0), Color(0, 1, 0), Color(0, 0, 1), Color(1, 1, 0)};
    CanvasLayer layer = rs->AddCanvasLayer(0, [&](UiPainter& p) {
        for (int q = 0; q < 4; ++q) {
            const float half = kSize / 2.0f;
            p.DrawQuad({(q % 2) * half, (q / 2) * half, half, half}, colors[(q + frame) % 4]);
        }
    });
    for (frame = 0; frame < 9; ++frame) world->Step();
    Image last;
    --frame;  // the picture read back is of the last frame stepped
    ASSERT_TRUE(rs->ReadPixels(nullptr, last));
    for (int q = 0; q < 4; ++q) {
        // The canvas's y runs up from the bottom, the picture's rows down from the top.
        const int x = (q % 2) * (kSize / 2) + kSize / 4, y = kSize - 1 - ((q / 2) * (kSize / 2) + kSize / 4);
        const Color want = colors[(q + frame) % 4];
        EXPECT_TRUE(Near(last.GetPixel(x, y), want))
            << "quad " << q << " at " << x << "," << y << " is " << last.GetPixel(x, y).ToHex();
    }
}

// A texture changed a few rows at a time (the glyph atlas) shows its latest rows in every frame
// read back, with frames between that are only presented: a change made while such a frame may
// still be drawn goes up into a second copy, which must catch up with every row changed since it
// was last drawn.
TEST_F(OffscreenTest, ATextureChangedByRowsFrameAfterFrameShowsItsLatestRowsInEveryFrame) {
    constexpr int kRows = 4;
    auto atlas = Texture2D::Alpha8(4, kRows);
    atlas->filter = FilterMode::Point;
    std::vector<uint8_t>& alpha = atlas->MutableAlpha();
    const auto setRow = [&](int row, uint8_t value) { std::fill_n(alpha.begin() + row * 4, 4, value); };
    for (int r = 0; r < kRows; ++r) setRow(r, static_cast<uint8_t>(40 + 50 * r));
    atlas->Apply();
    CanvasLayer layer = rs->AddCanvasLayer(0, [&](UiPainter& p) { p.DrawQuad({0, 0, kSize, kSize}, Color::White(), atlas); });
    // Each frame's changes (rows set to a value; none: the frame changes nothing), and whether the
    // frame is read back or only presented.
    struct Step {
        std::vector<std::pair<int, uint8_t>> rows;
        bool read;
    };
    const std::vector<Step> frames = {
        {{}, true},          {{{0, 255}}, true},  {{{3, 0}}, false}, {{}, true},
        {{{1, 100}, {2, 30}}, false}, {{{0, 10}}, false}, {{}, true},  {{{3, 200}}, false},
        {{{2, 120}}, true},  {{}, true},          {{{1, 7}}, false},  {{{1, 222}}, true},
    };
    int flipped = -1;  // whether the texture's top row shows at the picture's bottom, from the first frame
    for (size_t f = 0; f < frames.size(); ++f) {
        int first = kRows, last = -1;
        for (auto [row, value] : frames[f].rows) {
            setRow(row, value);
            first = std::min(first, row);
            last = std::max(last, row);
        }
        if (last >= 0) atlas->ApplyRows(first, last);
        if (!frames[f].read) {
            world->Step();
            continue;
        }
        const Image shown = Frame();
        const auto band = [&](int row, bool flip) {
            const int y = (flip ? kRows - 1 - row : row) * (kSize / kRows) + kSize / (2 * kRows);
            return shown.GetPixel(kSize / 2, y);
        };
        const auto grey = [&](int row) {
            const float v = alpha[static_cast<size_t>(row) * 4] / 255.0f;
            return Color(v, v, v);
        };
        if (flipped < 0) flipped = Near(band(0, true), grey(0)) ? 1 : 0;
        for (int r = 0; r < kRows; ++r)
            EXPECT_TRUE(Near(band(r, flipped == 1), grey(r))) << "frame " << f << " row " << r << " shows " << band(r, flipped == 1).ToHex();
    }
}

// Once the frames that drew a texture are drawn (here: read back), rows changed after them go up
// in place: the texture keeps one copy on the card, however often it changes.
TEST_F(OffscreenTest, ATextureChangedByRowsAfterItsFramesAreDrawnKeepsOneCopy) {
    constexpr int kWidth = 64, kRows = 64;
    auto atlas = Texture2D::Alpha8(kWidth, kRows);
    atlas->filter = FilterMode::Point;
    std::vector<uint8_t>& alpha = atlas->MutableAlpha();
    std::fill(alpha.begin(), alpha.end(), uint8_t{0});
    atlas->Apply();
    CanvasLayer layer = rs->AddCanvasLayer(0, [&](UiPainter& p) { p.DrawQuad({0, 0, kSize, kSize}, Color::White(), atlas); });
    Frame();
    const size_t held = rs->GetDevice().Held().textureBytes;
    for (int change = 0; change < 6; ++change) {
        const int row = (change * 11) % kRows;
        std::fill_n(alpha.begin() + row * kWidth, kWidth, static_cast<uint8_t>(255 - change));
        atlas->ApplyRows(row, row);
        const Image shown = Frame();
        EXPECT_EQ(rs->GetDevice().Held().textureBytes, held)
            << "change " << change << ": a second copy of " << kWidth * kRows << " bytes was made";
        // The changed row shows (the picture's rows run down from the top; the texture's rows may
        // show either way up, so both are looked at).
        const int band = kSize / kRows;
        const Color want(static_cast<float>(255 - change) / 255.0f, static_cast<float>(255 - change) / 255.0f,
                         static_cast<float>(255 - change) / 255.0f);
        const bool top = Near(shown.GetPixel(kSize / 2, row * band + band / 2), want);
        const bool bottom = Near(shown.GetPixel(kSize / 2, (kRows - 1 - row) * band + band / 2), want);
        EXPECT_TRUE(top || bottom) << "change " << change << " row " << row;
    }
}

// With the slow-call log on, a slow frame's passes over the threshold are logged by name; off, a
// frame logs nothing.
TEST_F(OffscreenTest, TheSlowCallLogNamesTheSlowPassesOfAFrame) {
    std::vector<std::string> lines;
    SetLogSink([&lines](LogLevel, std::string_view m) {
        if (m.starts_with("slow: ")) lines.emplace_back(m);
    });
    CanvasLayer layer = rs->AddCanvasLayer(0, [](UiPainter& p) {
        std::this_thread::sleep_for(std::chrono::milliseconds(3));  // always over the 1 ms threshold
        p.DrawQuad({0, 0, 8, 8}, Color::White());
    });
    Frame();
    EXPECT_TRUE(lines.empty()) << ::testing::PrintToString(lines);
    SlowCalls::thresholdMs = 1;
    Frame();
    SlowCalls::thresholdMs = 0;
    SetLogSink({});
    bool uiLogged = false;
    for (const auto& l : lines) uiLogged = uiLogged || (l.find(" render pass ui ") != std::string::npos && l.ends_with(" ms"));
    EXPECT_TRUE(uiLogged) << ::testing::PrintToString(lines);
}

// A mesh put away gives back its arrays and its drawn copy; refilled, it draws as before.
TEST_F(OffscreenTest, AMeshPutAwayHoldsNoMemoryAndDrawsAgainWhenRefilled) {
    AddCamera();
    AddMesh(R"({ "parts": [ { "type": "box" } ] })", Unlit(Color(1, 0, 0)));
    Mesh& mesh = *meshes.back();
    const auto copyArrays = [](const Mesh& from, Mesh& to) {
        to.vertices = from.vertices;
        to.normals = from.normals;
        to.colors = from.colors;
        to.colors32 = from.colors32;
        to.uv = from.uv;
        to.colors2 = from.colors2;
        to.subMeshes = from.subMeshes;
        to.RecalculateBounds();
    };
    Mesh original(mesh.name);
    copyArrays(mesh, original);
    const Image before = Frame();
    EXPECT_TRUE(Near(before.GetPixel(kSize / 2, kSize / 2), Color(1, 0, 0)));
    ASSERT_TRUE(mesh.gpu.object) << "drawn, the mesh has its copy in the back end";

    mesh.ReleaseStorage();
    EXPECT_EQ(mesh.name, original.name);
    EXPECT_EQ(mesh.VertexCount(), 0u);
    EXPECT_EQ(mesh.vertices.capacity() + mesh.normals.capacity() + mesh.colors.capacity() + mesh.colors32.capacity() +
                  mesh.colors2.capacity(),
              0u);
    for (const auto& uv : mesh.uv) EXPECT_EQ(uv.capacity(), 0u);
    EXPECT_EQ(mesh.subMeshes.capacity(), 0u);
    EXPECT_FALSE(mesh.gpu.object);
    EXPECT_TRUE(Near(Frame().GetPixel(kSize / 2, kSize / 2), Color::Black())) << "an empty mesh draws nothing";

    copyArrays(original, mesh);
    mesh.MarkChanged();
    const Image after = Frame();
    ASSERT_TRUE(mesh.gpu.object);
    ASSERT_EQ(after.Width(), before.Width());
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) ASSERT_EQ(after.GetPixel(x, y).ToHex(), before.GetPixel(x, y).ToHex()) << x << "," << y;
}

// The player starts the offscreen driver on a thread of its own while the engine starts; the
// device made after it (asked for twice) starts and draws as one made without it.
TEST(OffscreenDriver, APreparedDriverGivesADeviceThatDraws) {
    PrepareOffscreenDriver();
    PrepareOffscreenDriver();
    std::string error;
    std::unique_ptr<Device> device = CreateOffscreenDevice(4, 4, error);
    ASSERT_TRUE(device) << error;
    device->BeginTarget(nullptr);
    device->SetViewport(0, 0, 4, 4);
    device->Clear(true, true, Color(0, 1, 0));
    device->EndTarget(nullptr);
    Image picture;
    ASSERT_TRUE(device->ReadPixels(nullptr, picture));
    EXPECT_TRUE(Near(picture.GetPixel(2, 2), Color(0, 1, 0)));
}

TEST_F(OffscreenTest, AMultisampledScreenKeepsEveryCameraAndTheCanvasesOverThem) {
    // A base camera (blue), an overlay that clears depth only (a green box) and a canvas quad
    // in the bottom left corner: the screen resolves once, after all of them.
    Camera& back = AddCamera({0, 0, -5}, ClearFlags::Color, Color(0, 0, 1));
    Camera& front = AddCamera({0, 0, -5}, ClearFlags::Depth);
    back.depth = 0;
    front.depth = 1;
    const int ui = Layers::NameToLayer("UI");
    ASSERT_GE(ui, 0);
    back.cullingMask.bits = ~(1u << ui);
    front.cullingMask.bits = 1u << ui;
    AddMesh(R"({ "parts": [ { "type": "box", "size": [1, 1, 1] } ] })", Unlit(Color(0, 1, 0)), {0, 0, 2}).SetLayer(ui);
    CanvasLayer layer = rs->AddCanvasLayer(0, [](UiPainter& p) { p.DrawQuad({0, 0, 10, 10}, Color(1, 0, 0)); });
    for (int samples : {1, 4}) {
        rs->quality.msaaSamples = samples;
        Image img = Frame();
        EXPECT_TRUE(Near(img.GetPixel(kSize / 2, kSize / 2), Color(0, 1, 0))) << samples;
        EXPECT_TRUE(Near(img.GetPixel(kSize - 3, 2), Color(0, 0, 1))) << samples;
        EXPECT_TRUE(Near(img.GetPixel(3, kSize - 4), Color(1, 0, 0))) << samples;  // bottom left: y down in the image
    }
}

}  // namespace engine::render::testing
