/*
 * Opens popup layouts under a test canvas, dismisses them, and steps a test world by hand to see
 * which listener gets which result and when. A dismissal starts the closing animation, and the
 * callbacks given to Show normally run after it, so the tests let the world run between a
 * dismissal and its checks. The fixture supplies the world, the canvas and a log sink that gathers
 * warnings. The count of open popups is static and outlives a test, so it has to be back at zero
 * at teardown.
 */
#include <gtest/gtest.h>

#include "engine/anim/AnimatorSystem.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/scene/SceneObject.h"
#include "engine/testing/TestWorld.h"
#include "engine/time/Time.h"
#include "engine/ui/Button.h"
#include "engine/ui/DemoUi.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiTestKit.h"
#include "ui/Gamepad.h"
#include "ui/PopupDialog.h"

using vg::PopupDialog;
using vg::TimedPopupDialog;

namespace {

struct Popups : ::testing::Test {
    engine::testing::World world;
    engine::ui::UiTestKit kit{world};
    engine::SceneObject* canvas = nullptr;
    std::vector<std::string> warnings;

    void SetUp() override {
        engine::SetLogSink([this](engine::LogLevel level, std::string_view m) {
            // Anything above plain information is kept, so a logged error fails the test as well.
            // The view is copied into a string because the message need not outlive this call.
            if (level != engine::LogLevel::Info) warnings.emplace_back(m);
        });
        engine::anim::Install();  // popups open and close through their animator
        canvas = &kit.CreateCanvas("Screen");
    }
    void TearDown() override {
        // The sink captures the fixture, so it has to be detached before the fixture is destroyed.
        engine::SetLogSink({});
        // The streamed part is evaluated only when the check fails, so front() is not called on an
        // empty vector.
        EXPECT_TRUE(warnings.empty()) << warnings.front();
        EXPECT_EQ(PopupDialog::NumberOfActivePopups(), 0) << "every test closes what it opened";
    }
    PopupDialog& Make(const char* path = "res:Common/UI/Popup") {
        return engine::Get<PopupDialog>(world.Instantiate(path, canvas));
    }
    // A layout event per result, each counting on its own counter.
    std::vector<engine::ui::DemoCounter*> BindResults(PopupDialog& p, int n) {
        std::vector<engine::ui::DemoCounter*> counters;
        // The layout's own events are dropped first, so that position i in the list answers to
        // result i and to counters[i].
        p.onResult.clear();
        for (int i = 0; i < n; ++i) {
            auto& o = world.Create("Result" + std::to_string(i));
            counters.push_back(&o.AddComponent<engine::ui::DemoCounter>());
            engine::EventList list;
            // The binding names its component and method as text, so renaming DemoCounter or
            // Increment means changing these strings too.
            list.bindings.push_back({engine::Ref<engine::SceneObject>(&o), "DemoCounter", "Increment", {}});
            p.onResult.push_back(list);
        }
        return counters;
    }
    // Holds the key for one frame and releases it for another, so that a second call is seen as a
    // new press.
    void PressBack() {
        engine::Input::FeedKey(engine::KeyCode::Escape, true);
        world.Step();
        engine::Input::FeedKey(engine::KeyCode::Escape, false);
        world.Step();
    }
};

TEST_F(Popups, TheBackKeyClosesEveryOpenPopupAndTheCountFollowsTheCloseAnimations) {
    PopupDialog& a = Make();
    PopupDialog& b = Make();
    std::vector<int> results;
    a.Show([&](int r) { results.push_back(r); });
    EXPECT_TRUE(PopupDialog::AnInstanceIsActive());
    b.Show([&](int r) { results.push_back(r); });
    EXPECT_EQ(PopupDialog::NumberOfActivePopups(), 2);
    world.RunFor(0.3);
    PressBack();
    EXPECT_TRUE(a.IsClosing());
    EXPECT_TRUE(b.IsClosing());
    // The count falls when a popup has finished closing, not when it is dismissed, so both still
    // count here.
    EXPECT_EQ(PopupDialog::NumberOfActivePopups(), 2) << "still animating out";
    world.RunFor(0.3);
    // Back closes with -2. One press settles both popups, each through its own callback.
    EXPECT_EQ(results, (std::vector<int>{-2, -2}));
    EXPECT_FALSE(PopupDialog::AnInstanceIsActive());
    EXPECT_FALSE(a.Owner().ActiveSelf());
}

TEST_F(Popups, ImmediateResultsComeAtOnceAndTheLayoutEventWhenDisabled) {
    PopupDialog& p = Make();
    p.immediateResult = true;
    int hits = 0;
    auto counters = BindResults(p, 3);
    std::vector<int> results;
    p.Show([&](int r) { results.push_back(r); });
    // The event is static and passes on the result; the comparison adds 1 for a result of 2 and 0
    // for another value.
    auto sub = PopupDialog::onPopupDismiss.Subscribe([&](PopupDialog&, int r, float) { hits += r == 2; });
    world.Step(5);
    p.DismissWithResult(2);
    EXPECT_EQ(results, (std::vector<int>{2})) << "before the close animation";
    EXPECT_EQ(counters[2]->count, 0) << "the layout event waits for the disable";
    PressBack();  // changes nothing while closing
    world.RunFor(0.3);
    // Had the Back press been taken as a second dismissal, a -2 would follow the 2 here.
    EXPECT_EQ(results, (std::vector<int>{2}));
    EXPECT_EQ(hits, 1);
    EXPECT_EQ(counters[2]->count, 1);
    EXPECT_EQ(counters[0]->count + counters[1]->count, 0);
    // Callbacks last for one opening: the list is empty after closing, so the next Show starts
    // without the old ones.
    EXPECT_FALSE(p.onClosed.HasListeners());
}

TEST_F(Popups, NegativeResultsReachOnClosedOnly) {
    PopupDialog& p = Make();
    auto counters = BindResults(p, 3);
    std::vector<int> results;
    p.Show([&](int r) { results.push_back(r); });
    world.Step(2);
    p.DismissWithResult(-1);
    world.RunFor(0.3);
    EXPECT_EQ(results, (std::vector<int>{-1}));
    // -1 is no position in the event list, so the three layout events stay silent although the
    // callback has run.
    for (auto* c : counters) EXPECT_EQ(c->count, 0);
    // A result past the list runs no event either.
    p.Show([&](int r) { results.push_back(r); });
    world.Step(2);
    p.DismissWithResult(7);
    world.RunFor(0.3);
    // The first callback is gone by now; if it were still registered, the 7 would appear twice.
    // With three events the valid results are 0 to 2, so 7 matches none.
    EXPECT_EQ(results, (std::vector<int>{-1, 7}));
    for (auto* c : counters) EXPECT_EQ(c->count, 0);
}

TEST_F(Popups, AButtonPressClosesWithItsIndex) {
    PopupDialog& p = Make();
    // -99 is not a result used here, so a callback that never runs can be told from one that
    // delivers a real value.
    int result = -99;
    p.Show([&](int r) { result = r; });
    world.RunFor(0.3);
    kit.Tap(engine::ui::UiTestKit::Find(p.Owner(), "Dialog/Options/Option2"));
    world.RunFor(0.3);
    EXPECT_EQ(result, 2);
}

TEST_F(Popups, APopupHiddenWithItsScreenIsSettledAsADismissal) {
    // The popup gets a parent of its own, so that it can be switched off while the canvas and the
    // Previous button stay active.
    auto& screen = world.Create("ScreenRoot", canvas);
    PopupDialog& p = engine::Get<PopupDialog>(world.Instantiate("res:Common/UI/Popup", &screen));
    auto& gamepad = world.Create("Gamepad").AddComponent<vg::Gamepad>();
    vg::Gamepad::instance = &gamepad;
    auto& previous = kit.CreateButton("Previous", *canvas, {0, -300}, {100, 40});
    vg::Gamepad::SetFirstButtonForNavigation(&previous);
    int result = -99;
    p.Show([&](int r) { result = r; });
    p.Show();  // again while open: no second navigation entry
    EXPECT_EQ(gamepad.firstSelectedButtonForNavigation.Get()->Owner().Name(), "Option0") << "navigation moves into the popup";
    // The stack holds the one entry that was current before the popup opened. A second entry from
    // the repeated Show would leave navigation inside the popup after closing.
    EXPECT_EQ(gamepad.firstSelectedButtonForNavigationStack.size(), 1u);
    screen.SetActive(false);  // no Dismiss: the screen went away
    EXPECT_FALSE(PopupDialog::AnInstanceIsActive());
    // Being disabled without a dismissal gives the same -2 as the Back key, so a caller waiting
    // for a result still gets one.
    EXPECT_EQ(result, -2);
    EXPECT_EQ(gamepad.firstSelectedButtonForNavigation.Get(), &previous) << "navigation handed back";
    EXPECT_TRUE(gamepad.firstSelectedButtonForNavigationStack.empty());
    screen.SetActive(true);
    EXPECT_FALSE(PopupDialog::AnInstanceIsActive()) << "the popup object itself stays closed";
    // The static pointer refers to a component of this test's world and would dangle in the next
    // test.
    vg::Gamepad::instance = nullptr;
}

TEST_F(Popups, ShowOnAnOpenPopupAddsItsCallbackWithoutASecondCount) {
    PopupDialog& p = Make();
    std::vector<std::string> calls;
    p.Show([&](int r) { calls.push_back("first " + std::to_string(r)); });
    p.Show([&](int r) { calls.push_back("second " + std::to_string(r)); });
    EXPECT_EQ(PopupDialog::NumberOfActivePopups(), 1);
    world.RunFor(0.3);
    p.Dismiss();
    // Two frames are too few for the closing animation to end, so the next Show meets a popup that
    // is still closing.
    world.Step(2);
    p.Show([&](int r) { calls.push_back("reopened " + std::to_string(r)); });  // during the close animation
    world.RunFor(0.5);
    EXPECT_TRUE(p.IsOpen()) << "turned back to open";
    EXPECT_EQ(PopupDialog::NumberOfActivePopups(), 1);
    p.DismissWithResult(1);
    world.RunFor(0.3);
    // Reopening cancels the pending dismissal, so its result is never delivered. The earlier
    // callbacks survive it, and all three receive the final 1 in the order they were added.
    EXPECT_EQ(calls, (std::vector<std::string>{"first 1", "second 1", "reopened 1"}));
}

TEST_F(Popups, ATimedPopupClosesItselfInRealTimeWhilePaused) {
    auto& p = engine::Get<TimedPopupDialog>(world.Instantiate("res:Common/UI/TimedPopup", canvas));
    auto& count = engine::Get<engine::ui::Text>(engine::ui::UiTestKit::Find(p.Owner(), "Dialog/Timer/Count"));
    auto& fill = engine::Get<engine::ui::Image>(engine::ui::UiTestKit::Find(p.Owner(), "Dialog/Timer/Fill"));
    engine::Time::timeScale = 0;
    int result = -99;
    p.Show([&](int r) { result = r; });
    world.RunFor(2.7);
    // The countdown runs from 5 s: 5 - 2.7 leaves 2.3, shown rounded up as 3, while the fill takes
    // the exact share, 2.3 / 5 = 0.46.
    EXPECT_EQ(count.GetText(), "3") << "2.3 s left";
    EXPECT_NEAR(fill.FillAmount(), 2.3f / 5, 0.01f);
    // This brings the total to 5.2 s, which covers the 5 s countdown and leaves 0.2 s for the
    // closing animation.
    world.RunFor(2.5);
    EXPECT_EQ(result, -1);
    // The time scale is global, so it is put back before the second half and before other tests
    // run.
    engine::Time::timeScale = 1;

    // Shown again, it counts down afresh; Confirm closes with 1.
    result = -99;
    p.Show([&](int r) { result = r; });
    world.RunFor(1.0);
    // One second into a fresh countdown about 4 s remain; a timer left over from the first showing
    // would be near zero.
    EXPECT_GT(p.timer, 3.5f);
    kit.Tap(engine::ui::UiTestKit::Find(p.Owner(), "Dialog/Options/Confirm"));
    world.RunFor(0.3);
    EXPECT_EQ(result, 1);
}

TEST_F(Popups, InfoPopupPutsTheMessageIn) {
    auto& root = world.Instantiate("res:Common/UI/TimedPopup", canvas);
    vg::InfoPopup info(root);
    int result = -99;
    info.Show("Saved!", [&](int r) { result = r; });
    // No frame has run since Show, so the message is in place before the popup is first drawn.
    EXPECT_EQ(engine::ui::UiTestKit::ReadText(engine::ui::UiTestKit::Find(root, "Dialog/Message")), "Saved!");
    info.Popup()->DismissWithResult(0);
    world.RunFor(0.3);
    EXPECT_EQ(result, 0);
}

}  // namespace
