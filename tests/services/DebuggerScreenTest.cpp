/*
 * Drives the debugger screen as a user would, tapping the buttons of the real prefab and reading
 * back its text, the overlay switches and the platform calls. The fixture installs a scripted
 * platform, then the app root, and then the screen, which needs both. The product id provider and
 * the overlay switches are static, so tear-down puts them back. The last test does without the
 * screen and checks the debug text canvas and the debug graph in a bare world.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../core/CoreFixtures.h"
#include "core/Global.h"
#include "core/QualityManager.h"
#include "engine/scene/SceneObject.h"
#include "engine/testing/TestWorld.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/UiTestKit.h"
#include "platform/Settings.h"
#include "screens/menu/LoadingDebugger.h"
#include "services/CloudSettings.h"
#include "services/DebuggerScreen.h"
#include "store/AdsDebugger.h"

using engine::ui::UiTestKit;
using vg::DebuggerScreen;

namespace {

struct Debugger : ::testing::Test {
    // Declared first, so it is built before the world and destroyed after it.
    vgtest::FreshProcess fresh;
    engine::testing::World world;
    vgtest::ScriptedPlatform* root = nullptr;
    std::unique_ptr<UiTestKit> ui;
    engine::SceneObject* screen = nullptr;

    void SetUp() override {
        auto scripted = std::make_unique<vgtest::ScriptedPlatform>();
        // Install takes ownership below; this plain pointer is kept so that tests can read the
        // recorded calls.
        root = scripted.get();
        vg::RootPlatform::Install(std::move(scripted));
        engine::SceneObject::Create("Global")->AddComponent<vg::Global>();
        ui = std::make_unique<UiTestKit>(world);
        screen = &world.Instantiate("res:Gruvel/UI/DebuggerScreen");
        world.Step(2);
    }
    void TearDown() override {
        // Provider and overlays outlive the world, and the first test relies on starting without a
        // provider.
        DebuggerScreen::GetIAPids = nullptr;
        vg::AdsDebugger::DeActivate();
        vg::LoadingDebugger::DeActivate();
        vg::QualityDebugger::DeActivate();
    }
    DebuggerScreen& Screen() { return engine::Get<DebuggerScreen>(*screen); }
    engine::SceneObject& Find(const char* path) { return UiTestKit::Find(*screen, path); }
};

}  // namespace

TEST_F(Debugger, ProductButtonListsPricesOrMissingAndDoesNothingWithoutIds) {
    Screen().pressAdMediation();  // empties the text
    ui->Tap(Find("Buttons/IAP"));
    EXPECT_EQ(Screen().Text(), "");  // no provider
    DebuggerScreen::GetIAPids = [] { return std::vector<std::string>{"pack.coins", "car.special"}; };
    ui->Tap(Find("Buttons/IAP"));
    // The store answers nothing for these: every id is missing.
    EXPECT_EQ(Screen().Text(), "pack.coins >>> MISSING \ncar.special >>> MISSING \n");
}

TEST_F(Debugger, TogglesSwitchTheOverlaysAndEmptyTheText) {
    struct Case {
        const char* path;
        // A plain function pointer is enough, since the lambdas capture nothing and read static
        // state.
        bool (*active)();
    } cases[] = {
        {"Buttons/LoadingTimes", [] { return vg::LoadingDebugger::DebugMode(); }},
        {"Buttons/AdDebugger", [] { return vg::AdsDebugger::Active(); }},
        {"Buttons/FrameRate", [] { return vg::QualityDebugger::debugMode; }},
    };
    for (const auto& c : cases) {
        // One id is enough to fill the text. Without it the check for an empty text after the tap
        // would prove nothing.
        DebuggerScreen::GetIAPids = [] { return std::vector<std::string>{"x"}; };
        Screen().pressIAP();
        ASSERT_FALSE(Screen().Text().empty());
        ui->Tap(Find(c.path));
        EXPECT_TRUE(c.active()) << c.path;
        EXPECT_EQ(Screen().Text(), "") << c.path;
        // Filled again, because switching off must empty the text just as switching on does.
        Screen().pressIAP();
        ui->Tap(Find(c.path));
        EXPECT_FALSE(c.active()) << c.path;
        EXPECT_EQ(Screen().Text(), "") << c.path;
    }
    ASSERT_NE(vg::QualityManager::instance, nullptr);
    // The manager is present after the frame-rate overlay was used, but it does not process the
    // frame rate, so watching the number leaves the quality level alone.
    EXPECT_FALSE(vg::QualityManager::instance->processFramerate);
}

TEST_F(Debugger, BackHidesTheScreenAndTheIdButtonMailsTheInstallationId) {
    // The space and the plus sign are there to show the escaping: they must arrive as %20 and %2B.
    vg::CloudSettings::InstanceId = "inst-42 a+b";
    ui->Tap(Find("Buttons/InstallId"));
    std::vector<std::string> opened;
    for (const auto& call : root->calls)
        if (call.rfind("open ", 0) == 0) opened.push_back(call);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "open mailto:" + platform::Settings::String("/socialMedia/supportEmail") +
                             "?subject=Installation%20id&body=Installation%20id%20%3A%20inst-42%20a%2Bb");
    ui->Tap(Find("Buttons/Home"));
    EXPECT_FALSE(screen->ActiveSelf());
    // A space becomes %20 and not "+", which a mail program would show as a plus sign.
    EXPECT_EQ(DebuggerScreen::MyEscapeURL("a b+c"), "a%20b%2Bc");
}

TEST_F(Debugger, ThePictureShowsTheButtonsAndTheList) {
    DebuggerScreen::GetIAPids = [] { return std::vector<std::string>{"pack.coins", "car.special", "costume.pirate"}; };
    Screen().pressIAP();
    world.Step();
    auto pixels = ui->RenderPixels();
    // Four bytes for each pixel of a 1280 by 720 picture; the index arithmetic below depends on
    // this size.
    ASSERT_EQ(pixels.size(), 1280u * 720u * 4u);
    // The blue buttons stand on the left, the dark list on the right.
    auto at = [&](int x, int yFromTop) {
        // The rows are stored from the bottom up. A point 174 pixels from the top lies in row 719
        // - 174 = 545, so for x = 40 its first byte is (545 * 1280 + 40) * 4 = 2790560.
        const uint8_t* p = &pixels[((719 - yFromTop) * 1280 + x) * 4];
        return glm::ivec3(p[0], p[1], p[2]);
    };
    auto button = at(40, 80 + 66 + 28);  // the left end of the second button, clear of its label
    // Compares blue with red instead of asking for an exact colour, so a small change of shade
    // does not break the test.
    EXPECT_GT(button.z, button.x + 60) << "a blue button";
    auto list = at(900, 600);
    EXPECT_LT(list.x + list.y + list.z, 60) << "the dark list";
    // The picture is written only when the variable names a folder; the checks above run either
    // way.
    if (const char* out = std::getenv("VG_PICTURES")) ui->RenderToPng(std::string(out) + "/debugger.png");
}

TEST(DebugComponents, CanvasShowsTheFramesLinesAndTheGraphPublishesOnce) {
    engine::testing::World world;
    UiTestKit ui(world);
    auto& canvas = ui.CreateCanvas("Debug");
    ui.CreateText("One", canvas, "", {400, 40});
    ui.CreateText("Two", canvas, "", {400, 40});
    auto& debug = canvas.AddComponent<vg::DebugCanvas>();
    // Keeps line2 from frame to frame, while line1 is emptied after it has been shown and must be
    // written again each frame.
    debug.clear2OnUpdate = false;
    // Stands for game code that writes its debug line on each update. It is added after the
    // DebugCanvas, yet its text must show in the same frame.
    struct Probe : engine::Component {
        static void Describe(engine::Fields<Probe>&) {}
        bool write = true;
        void Update() override {
            if (write) vg::DebugCanvas::line1 = "speed 25";
        }
    };
    auto& probe = canvas.AddComponent<Probe>();
    vg::DebugCanvas::line2 = "kept";
    world.Step();
    EXPECT_EQ(UiTestKit::ReadText(UiTestKit::Find(canvas, "One")), "speed 25");
    EXPECT_EQ(UiTestKit::ReadText(UiTestKit::Find(canvas, "Two")), "kept");
    // Once nobody writes line1, the next frame shows it empty; line2 stays though it was set only
    // once.
    probe.write = false;
    world.Step();
    EXPECT_EQ(UiTestKit::ReadText(UiTestKit::Find(canvas, "One")), "");
    EXPECT_EQ(UiTestKit::ReadText(UiTestKit::Find(canvas, "Two")), "kept");

    // GetInstance makes the graph on first use and then returns the same one. The plain instance()
    // makes nothing, so it can show below that destroying the object clears the pointer.
    auto* graph = vg::DebugGraph::GetInstance();
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(vg::DebugGraph::GetInstance(), graph);
    EXPECT_EQ(graph->Owner().Name(), "DebugGraph");
    engine::SceneObject::DestroyImmediate(&graph->Owner());
    EXPECT_EQ(vg::DebugGraph::instance(), nullptr);
}
