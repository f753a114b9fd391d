#include <gtest/gtest.h>

#include "engine/input/Input.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/InputModule.h"
#include "engine/ui/UiTestKit.h"

using namespace engine;
using namespace engine::ui;

namespace {

// Touches and buttons a test scripts, in place of the devices.
class ScriptedInput : public InputSource {
public:
    std::vector<Touch> touches;
    bool submit = false;
    bool MousePresent() const override { return false; }
    bool TouchSupported() const override { return true; }
    int TouchCount() const override { return static_cast<int>(touches.size()); }
    Touch GetTouch(int i) const override { return touches.at(static_cast<size_t>(i)); }
    float GetAxisRaw(std::string_view) const override { return 0; }
    bool GetButtonDown(std::string_view name) const override { return submit && name == "Submit"; }
};

// A module of the kind the game writes: touches only, every pointer record and the selection
// dropped after each frame's handling.
class TouchOnlyModule : public PointerInputModule {
public:
    bool wantActive = false;
    int activations = 0, deactivations = 0, processed = 0;
    bool ShouldActivateModule() const override { return BaseInputModule::ShouldActivateModule() && wantActive; }
    void ActivateModule() override { ++activations; }
    void DeactivateModule() override {
        ++deactivations;
        ClearSelection();
    }
    void Process() override {
        ++processed;
        InputSource& in = GetInput();
        for (int i = 0; i < in.TouchCount(); ++i) {
            bool pressed, released;
            PointerEventData& data = GetTouchPointerEventData(in.GetTouch(i), pressed, released);
            ProcessTouchPress(data, pressed, released);
            if (released) RemovePointerData(data.pointerId);
            else {
                ProcessMove(data);
                ProcessDrag(data);
            }
        }
        ClearSelection();
    }
    size_t Records() const { return PointerData().size(); }
};

TEST(InputModuleTest, ArbitrationAndAReplaceableInputSource) {
    engine::testing::World world;
    UiTestKit kit(world);
    SceneObject& canvas = kit.CreateCanvas("Canvas");
    Button& ok = kit.CreateButton("Ok", canvas, {0, 0}, {200, 100});
    int clicks = 0;
    auto sub = ok.onClick.Subscribe([&] { ++clicks; });
    EventSystem& es = kit.Events();
    ASSERT_NE(es.CurrentInputModule(), nullptr);
    EXPECT_EQ(es.CurrentInputModule()->ToString(), "StandaloneInputModule");

    auto& mine = es.Owner().AddComponent<TouchOnlyModule>();
    auto script = std::make_shared<ScriptedInput>();
    mine.SetInputOverride(script);
    world.Step();
    EXPECT_NE(es.CurrentInputModule(), &mine);  // the standard module keeps the job
    mine.wantActive = true;
    world.Step();
    ASSERT_EQ(es.CurrentInputModule(), &mine);
    EXPECT_EQ(mine.activations, 1);
    EXPECT_EQ(mine.processed, 0);  // no processing in the frame of the switch
    world.Step();
    EXPECT_EQ(mine.processed, 1);

    // Scripted touches go the real way through raycasts and handlers. This module forgets its
    // records every frame, so a held finger presses again each frame and clicks once on lifting.
    struct Downs : Component, IPointerDownHandler {
        int n = 0;
        void OnPointerDown(PointerEventData&) override { ++n; }
    };
    auto& downs = ok.Owner().AddComponent<Downs>();
    glm::vec2 c = UiTestKit::ScreenCentre(ok.Owner());
    Touch t;
    t.fingerId = 4;
    t.position = c;
    t.phase = TouchPhase::Began;
    script->touches = {t};
    world.Step();
    EXPECT_EQ(mine.Records(), 0u);
    script->touches[0].phase = TouchPhase::Stationary;
    world.Step();
    EXPECT_EQ(clicks, 0);
    script->touches[0].phase = TouchPhase::Ended;
    world.Step();
    EXPECT_EQ(downs.n, 3);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(es.CurrentSelectedGameObject(), nullptr);
    script->touches.clear();

    // Switching back: the standard module takes over when this one no longer wants to.
    mine.wantActive = false;
    mine.SetEnabled(false);
    world.Step();
    EXPECT_EQ(mine.deactivations, 1);
    EXPECT_NE(es.CurrentInputModule(), &mine);
    kit.Tap(ok.Owner());
    EXPECT_EQ(clicks, 2);
}

TEST(InputModuleTest, DoubleTapCountsAndSelectionEvents) {
    engine::testing::World world;
    UiTestKit kit(world);
    SceneObject& canvas = kit.CreateCanvas("Canvas");
    Button& ok = kit.CreateButton("Ok", canvas, {0, 0}, {200, 100});
    struct Counts : Component, IPointerClickHandler, ISelectHandler, IDeselectHandler {
        std::vector<int> clickCounts;
        int selects = 0, deselects = 0;
        void OnPointerClick(PointerEventData& d) override { clickCounts.push_back(d.clickCount); }
        void OnSelect(BaseEventData&) override { ++selects; }
        void OnDeselect(BaseEventData&) override { ++deselects; }
    };
    auto& counts = ok.Owner().AddComponent<Counts>();
    kit.Tap(ok.Owner());
    kit.Tap(ok.Owner());  // within 0.3 s
    world.RunFor(0.5);
    kit.Tap(ok.Owner());
    EXPECT_EQ(counts.clickCounts, (std::vector<int>{1, 2, 1}));
    EXPECT_EQ(kit.Events().CurrentSelectedGameObject(), &ok.Owner());  // a press selects
    EXPECT_EQ(counts.selects, 1);
    // A press on empty space deselects.
    kit.Tap({5, 5});
    EXPECT_EQ(kit.Events().CurrentSelectedGameObject(), nullptr);
    EXPECT_EQ(counts.deselects, 1);
}

}  // namespace
