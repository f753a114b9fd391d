#include <gtest/gtest.h>

#include <map>
#include <set>

#include "core/Global.h"
#include "engine/input/Input.h"
#include "engine/input/Screen.h"
#include "engine/testing/TestWorld.h"
#include "engine/time/Time.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/UiTestKit.h"
#include "ui/Gamepad.h"
#include "ui/TavrelScrollRect.h"
#include "ui/TavrelStandaloneInputModule.h"
#include "ui/TavrelTouchInputModule.h"

using engine::KeyCode;

namespace {

// Axes, buttons and keys as a test sets them; touches and the mouse from engine::Input.
class ScriptedInput : public engine::ui::InputSource {
public:
    std::map<std::string, float> axes;
    std::set<std::string> buttonsDown;
    std::set<KeyCode> keysDown;
    float GetAxisRaw(std::string_view name) const override {
        auto it = axes.find(std::string(name));
        return it == axes.end() ? 0.0f : it->second;
    }
    bool GetButtonDown(std::string_view name) const override { return buttonsDown.count(std::string(name)) > 0; }
    bool GetKeyDown(KeyCode key) const override { return keysDown.count(key) > 0; }
    bool MousePresent() const override { return false; }
};

// Counts the move, submit and cancel events an object receives.
class EventCounter : public engine::Component, public engine::ui::IMoveHandler, public engine::ui::ISubmitHandler,
                     public engine::ui::ICancelHandler {
public:
    std::vector<engine::ui::MoveDirection> moves;
    std::vector<double> moveTimes;
    int submits = 0, cancels = 0;
    void OnMove(engine::ui::AxisEventData& d) override {
        moves.push_back(d.moveDir);
        moveTimes.push_back(engine::Time::unscaledTime);
    }
    void OnSubmit(engine::ui::BaseEventData&) override { ++submits; }
    void OnCancel(engine::ui::BaseEventData&) override { ++cancels; }
};

class ModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Input::Reset();
        kit = std::make_unique<engine::ui::UiTestKit>(world);
        auto& es = kit->Events().Owner();
        es.GetComponent<engine::ui::StandaloneInputModule>()->SetEnabled(false);
        module = &es.AddComponent<vg::TavrelStandaloneInputModule>();
        input = std::make_shared<ScriptedInput>();
        module->SetInputOverride(input);
        auto& canvas = kit->CreateCanvas("Canvas");
        target = &kit->CreateElement("Target", canvas).AddComponent<EventCounter>();
        world.Step();
        kit->Events().SetSelectedGameObject(&target->Owner());
    }
    engine::testing::World world;
    std::unique_ptr<engine::ui::UiTestKit> kit;
    vg::TavrelStandaloneInputModule* module = nullptr;
    std::shared_ptr<ScriptedInput> input;
    EventCounter* target = nullptr;
};

TEST_F(ModuleTest, DeadZonePerPairBeforeAddingThenSign) {
    module->m_HorizontalAxis2 = "Pad X";
    module->m_VerticalAxis2 = "Pad Y";
    struct Case {
        float x1, y1, x2, y2;
        glm::vec2 expected;
    };
    for (const Case& c : {Case{0.2f, 0, 0.2f, 0, {0, 0}},     // each under the dead zone: no move
                          Case{0.3f, 0, -0.3f, 0, {0, 0}},    // past it, but they cancel out
                          Case{0.3f, 0, 0, 0, {1, 0}},        // sign step
                          Case{0, 0.26f, 0, -0.9f, {0, -1}},  // the larger one wins through the sum
                          Case{0.24f, -0.24f, 0.24f, -0.24f, {0, 0}}}) {
        input->axes = {{"Horizontal", c.x1}, {"Vertical", c.y1}, {"Pad X", c.x2}, {"Pad Y", c.y2}};
        EXPECT_EQ(module->GetRawMoveVector(), c.expected) << c.x1 << "," << c.y1 << " + " << c.x2 << "," << c.y2;
    }
    // Inversion and direction hooks act on their own pair before the dead zone.
    input->axes = {{"Vertical", 0.5f}};
    module->verticalAxisInvert = true;
    EXPECT_EQ(module->GetRawMoveVector(), glm::vec2(0, -1));
    module->axis1Logic = [](glm::vec2 v) { return glm::vec2(v.y, 0); };
    EXPECT_EQ(module->GetRawMoveVector(), glm::vec2(-1, 0));
}

TEST_F(ModuleTest, NavigationPadOverridesRightBeatsLeftDownBeatsUp) {
    module->m_navigationPad = std::vector<KeyCode>{KeyCode::UpArrow, KeyCode::DownArrow, KeyCode::LeftArrow, KeyCode::RightArrow};
    input->axes = {{"Horizontal", -1}, {"Vertical", 1}};
    input->keysDown = {KeyCode::LeftArrow, KeyCode::RightArrow, KeyCode::UpArrow, KeyCode::DownArrow};
    EXPECT_EQ(module->GetRawMoveVector(), glm::vec2(1, -1));
    input->keysDown = {KeyCode::LeftArrow};
    EXPECT_EQ(module->GetRawMoveVector(), glm::vec2(-1, 1));
    module->m_navigationPad = std::vector<KeyCode>{};  // empty pad: skipped
    EXPECT_EQ(module->GetRawMoveVector(), glm::vec2(-1, 1));
}

TEST_F(ModuleTest, HeldDirectionMovesAtOnceThenAfterHalfASecondThenEveryTenth) {
    input->axes = {{"Horizontal", 1}};
    world.RunFor(1.0);
    // Unscaled time moves by 1/60 a frame: the repeats come on the first frame past each mark.
    ASSERT_GE(target->moveTimes.size(), 5u);
    double t0 = target->moveTimes[0];
    EXPECT_NEAR(target->moveTimes[1] - t0, 0.5, 1.0 / 60 + 1e-9);
    for (size_t i = 2; i < target->moveTimes.size(); ++i)
        EXPECT_NEAR(target->moveTimes[i] - target->moveTimes[i - 1], 0.1, 1.0 / 60 + 1e-9) << i;
    for (auto d : target->moves) EXPECT_EQ(d, engine::ui::MoveDirection::Right);

    // Turning: a new direction whose axis goes down moves at once; otherwise after 0.1 s.
    size_t before = target->moves.size();
    input->axes = {{"Vertical", 1}};
    input->buttonsDown = {"Vertical"};
    world.Step();
    ASSERT_EQ(target->moves.size(), before + 1);
    EXPECT_EQ(target->moves.back(), engine::ui::MoveDirection::Up);
    input->buttonsDown.clear();
    input->axes = {{"Vertical", -1}};
    world.Step();
    EXPECT_EQ(target->moves.size(), before + 1);
    world.RunFor(0.1);
    EXPECT_EQ(target->moves.size(), before + 2);
    EXPECT_EQ(target->moves.back(), engine::ui::MoveDirection::Down);

    // Letting go resets the count: the next press moves at once and waits the full delay again.
    input->axes.clear();
    world.Step();
    EXPECT_EQ(module->m_ConsecutiveMoveCount, 0);
}

TEST_F(ModuleTest, SubmitAndCancelByNameOrSubmitKey) {
    input->buttonsDown = {"Submit"};
    world.Step();
    EXPECT_EQ(target->submits, 1);
    input->buttonsDown = {"Cancel"};
    world.Step();
    EXPECT_EQ(target->cancels, 1);

    // With a submit name the key is ignored; without one the key submits.
    input->buttonsDown.clear();
    module->m_SubmitButton_KC = KeyCode::JoystickButton0;
    input->keysDown = {KeyCode::JoystickButton0};
    world.Step();
    EXPECT_EQ(target->submits, 1);
    module->m_SubmitButton.clear();
    world.Step();
    EXPECT_EQ(target->submits, 2);
    input->keysDown.clear();
    input->buttonsDown = {"Submit"};  // the name is none now
    world.Step();
    EXPECT_EQ(target->submits, 2);
}

TEST_F(ModuleTest, ActivationAndTheDragThresholdFollowTheScreen) {
    EXPECT_FALSE(module->ShouldActivateModule());  // touches and the mouse never ask for it
    input->axes = {{"Vertical", 0.01f}};
    EXPECT_TRUE(module->ShouldActivateModule());
    module->m_VerticalAxis.clear();
    EXPECT_FALSE(module->ShouldActivateModule());  // an unnamed axis is not read
    module->m_ForceModuleActive = true;
    EXPECT_TRUE(module->ShouldActivateModule());

    struct Case {
        float dpi;
        int expected;
    };
    for (const Case& c : {Case{320, 20}, Case{100, 10}, Case{0, 10}, Case{160, 10}}) {
        engine::testing::World w;
        engine::Screen::SetDpi(c.dpi);
        auto& es = w.Create("ES");
        auto& system = es.AddComponent<engine::ui::EventSystem>();
        es.AddComponent<vg::TavrelStandaloneInputModule>();
        w.Step();
        EXPECT_EQ(system.pixelDragThreshold, c.expected) << c.dpi << " dpi";
    }
    engine::Screen::Reset();
}

TEST(TavrelTouch, TapOnAButtonClicksAfterTheLiftAndClearsTheSelection) {
    engine::testing::World world;
    engine::ui::UiTestKit kit(world);
    kit.Events().Owner().GetComponent<engine::ui::StandaloneInputModule>()->SetEnabled(false);
    kit.Events().Owner().AddComponent<vg::TavrelStandaloneInputModule>();
    auto& canvas = kit.CreateCanvas("Canvas");
    auto& button = kit.CreateButton("Go", canvas, {0, 0}, {200, 80});
    int clicks = 0;
    auto sub = button.onClick.Subscribe([&] { ++clicks; });
    world.Step();
    engine::Input::FeedTouchBegan(1, engine::ui::UiTestKit::ScreenCentre(button.Owner()));
    world.Step();
    EXPECT_EQ(kit.Events().CurrentSelectedGameObject(), &button.Owner());  // pressed: selected
    engine::Input::FeedTouchEnded(1, engine::ui::UiTestKit::ScreenCentre(button.Owner()));
    world.Step();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(kit.Events().CurrentSelectedGameObject(), nullptr);
}

// Counts pointer-down, click and drag starts.
class PressCounter : public engine::Component, public engine::ui::IPointerDownHandler, public engine::ui::IPointerClickHandler,
                     public engine::ui::IBeginDragHandler, public engine::ui::IDragHandler {
public:
    int downs = 0, clicks = 0, drags = 0;
    void OnPointerDown(engine::ui::PointerEventData&) override { ++downs; }
    void OnPointerClick(engine::ui::PointerEventData&) override { ++clicks; }
    void OnBeginDrag(engine::ui::PointerEventData&) override { ++drags; }
    void OnDrag(engine::ui::PointerEventData&) override {}
};

TEST(TavrelTouch, TouchModuleKeepsNothingPastAFrame) {
    engine::testing::World world;
    engine::ui::UiTestKit kit(world);
    auto& es = kit.Events().Owner();
    es.GetComponent<engine::ui::StandaloneInputModule>()->SetEnabled(false);
    auto& touch = es.AddComponent<vg::TavrelTouchInputModule>();
    auto& canvas = kit.CreateCanvas("Canvas");
    auto& image = kit.CreateImage("Pad", canvas, {0, 0}, {300, 300});
    auto& counter = image.Owner().AddComponent<PressCounter>();
    world.Step();
    glm::vec2 centre = engine::ui::UiTestKit::ScreenCentre(image.Owner());
    engine::Input::FeedTouchBegan(4, centre);
    world.Step();
    for (int i = 1; i <= 5; ++i) {
        engine::Input::FeedTouchMoved(4, centre + glm::vec2(i * 20, 0));
        world.Step();
        EXPECT_EQ(touch.PointerRecordCount(), 0u);
        EXPECT_EQ(kit.Events().CurrentSelectedGameObject(), nullptr);
    }
    EXPECT_EQ(counter.downs, 6);  // a press every frame the finger is down
    EXPECT_EQ(counter.clicks, 0);
    engine::Input::FeedTouchEnded(4, centre + glm::vec2(100, 0));
    world.Step();
    EXPECT_EQ(counter.clicks, 1);  // once, on the lift over the same object
    EXPECT_EQ(counter.drags, 0);   // no drag ever starts
    EXPECT_EQ(touch.PointerRecordCount(), 0u);
    EXPECT_EQ(touch.ToString(), "TavrelTouchInputModule");
}

// A scroll view on a canvas, content four times the viewport's height and width.
struct ScrollFixture {
    engine::testing::World world;
    engine::ui::UiTestKit kit{world};
    vg::TavrelScrollRect* view = nullptr;
    ScrollFixture() {
        world.Create("Global").AddComponent<vg::Global>();
        vg::Gamepad::Create();
        auto& canvas = kit.CreateCanvas("Canvas");
        auto& viewObject = kit.CreateElement("View", canvas, {0, 0}, {400, 300});
        auto& content = kit.CreateElement("Content", viewObject, {0, 0}, {1600, 1200}, {0, 1}, {0, 1}, {0, 1});
        view = &viewObject.AddComponent<vg::TavrelScrollRect>();
        view->content = engine::Ref<engine::RectTransform>(dynamic_cast<engine::RectTransform*>(&content.GetTransform()));
        view->movementType = engine::ui::ScrollRect::MovementType::Clamped;
        view->inertia = false;
        world.Step();
        view->SetNormalizedPosition({0.5f, 0.5f});
        world.Step();
    }
};

TEST(TavrelScroll, MoveEventsPushASpeedThatDecaysByATenth) {
    ScrollFixture f;
    engine::ui::AxisEventData right(&f.kit.Events());
    right.moveDir = engine::ui::MoveDirection::Right;
    f.view->OnMove(right);
    EXPECT_FLOAT_EQ(f.view->xSpeed, 0.1f);
    EXPECT_FLOAT_EQ(f.view->ySpeed, 0.0f);
    float h = f.view->HorizontalNormalizedPosition();
    f.view->Step();
    EXPECT_NEAR(f.view->hPos, h + 0.01f, 1e-5f);
    EXPECT_FLOAT_EQ(f.view->xSpeed, 0.09f);
    f.view->OnMove(right);
    EXPECT_NEAR(f.view->xSpeed, 0.09f + 0.19f, 1e-6f);  // grows with the speed
    engine::ui::AxisEventData left(&f.kit.Events());
    left.moveDir = engine::ui::MoveDirection::Left;
    f.view->OnMove(left);
    EXPECT_NEAR(f.view->xSpeed, 0.28f - 0.38f, 1e-6f);  // against the speed: slows first

    // In clamped movement the speed never takes the position out of [0, 1].
    f.view->xSpeed = 50;
    f.view->Step();
    EXPECT_FLOAT_EQ(f.view->hPos, 1.0f);
}

TEST(TavrelScroll, StickAndDpadScrollAtTheirRates) {
    ScrollFixture f;
    // A controller stick at full right and its D-pad at full right: (0.75 + 1) x 0.0175 a frame.
    engine::Input::FeedJoystickAdded(7, "Scroll Pad");
    engine::Input::FeedJoystickButton(7, 0, true);  // makes the pad current
    f.world.Step();
    engine::Input::FeedJoystickButton(7, 0, false);
    ASSERT_TRUE(vg::Gamepad::UsingGamepad());
    f.view->SetNormalizedPosition({0.2f, 0.5f});
    f.world.Step();
    engine::Input::FeedJoystickAxis(7, 0, 1.0f);  // "X axis"
    engine::Input::FeedJoystickAxis(7, 6, 1.0f);  // "5th axis", the D-pad's x
    f.world.Step();
    float before = f.view->HorizontalNormalizedPosition();
    f.view->Step();
    EXPECT_NEAR(f.view->hPos - before, 1.75f * 0.0175f, 1e-5f);

    // A deflection giving 0.01 or less does not scroll.
    engine::Input::FeedJoystickAxis(7, 6, 0);
    engine::Input::FeedJoystickAxis(7, 0, 0.5f);  // 0.5 x 0.0175 = 0.00875
    f.world.Step();
    before = f.view->HorizontalNormalizedPosition();
    f.view->Step();
    EXPECT_NEAR(f.view->hPos, before, 1e-6f);
    engine::Input::FeedJoystickAxis(7, 0, 0);
    f.world.Step();
}

TEST(TavrelScroll, ScrollToSelectedLeavesAVisibleItemAloneAndGlidesToOneOutside) {
    engine::testing::World world;
    engine::ui::UiTestKit kit(world);
    auto& canvas = kit.CreateCanvas("Canvas");
    auto& viewObject = kit.CreateElement("View", canvas, {0, 0}, {400, 300});
    auto& content = kit.CreateElement("Content", viewObject, {0, 0}, {400, 1000}, {0, 1}, {1, 1}, {0.5f, 1});
    auto* view = &viewObject.AddComponent<engine::ui::ScrollRect>();
    view->content = engine::Ref<engine::RectTransform>(dynamic_cast<engine::RectTransform*>(&content.GetTransform()));
    view->horizontal = false;
    view->inertia = false;
    view->movementType = engine::ui::ScrollRect::MovementType::Clamped;
    std::vector<engine::ui::Button*> rows;
    for (int i = 0; i < 10; ++i)
        rows.push_back(&kit.CreateButton("Row" + std::to_string(i), content, {0, -50.0f - 100.0f * i}, {380, 90}));
    for (auto* r : rows) {
        auto* rt = dynamic_cast<engine::RectTransform*>(&r->GetTransform());
        rt->SetAnchors({0.5f, 1}, {0.5f, 1});
    }
    viewObject.AddComponent<vg::ScrollToSelected>();
    world.Step();
    view->SetVerticalNormalizedPosition(1);  // the top rows show
    world.Step();

    kit.Events().SetSelectedGameObject(&rows[1]->Owner());
    world.Step(10);
    EXPECT_NEAR(view->VerticalNormalizedPosition(), 1.0f, 1e-4f);

    kit.Events().SetSelectedGameObject(&rows[9]->Owner());
    world.Step(120);
    EXPECT_LT(view->VerticalNormalizedPosition(), 0.05f);  // the bottom row is in view
}

// A group taller than the view (the shop's groups in portrait): the glide brings the selected tile
// inside it into view and settles there instead of swinging between the group's two ends.
TEST(TavrelScroll, ScrollToSelectedSettlesOnATileOfAGroupTallerThanTheView) {
    engine::testing::World world;
    engine::ui::UiTestKit kit(world);
    auto& canvas = kit.CreateCanvas("Canvas");
    auto& viewObject = kit.CreateElement("View", canvas, {0, 0}, {400, 300});
    auto& content = kit.CreateElement("Content", viewObject, {0, 0}, {400, 2000}, {0, 1}, {1, 1}, {0.5f, 1});
    auto* view = &viewObject.AddComponent<engine::ui::ScrollRect>();
    view->content = engine::Ref<engine::RectTransform>(dynamic_cast<engine::RectTransform*>(&content.GetTransform()));
    view->horizontal = false;
    view->inertia = false;
    view->movementType = engine::ui::ScrollRect::MovementType::Clamped;
    // Two groups of 900 each, eight tiles of 100 in each group.
    std::vector<engine::ui::Button*> tiles;
    for (int g = 0; g < 2; ++g) {
        auto& group = kit.CreateElement("Group" + std::to_string(g), content, {0, -450.0f - 1000.0f * g}, {400, 900}, {0.5f, 1},
                                        {0.5f, 1});
        for (int i = 0; i < 8; ++i) {
            tiles.push_back(&kit.CreateButton("Tile" + std::to_string(i), group, {0, 400.0f - 110.0f * i}, {380, 100}));
        }
    }
    viewObject.AddComponent<vg::ScrollToSelected>();
    world.Step();
    view->SetVerticalNormalizedPosition(1);
    world.Step();
    auto shows = [&](engine::ui::Button* b) {
        auto v = dynamic_cast<engine::RectTransform*>(&viewObject.GetTransform())->GetWorldCorners();
        auto t = dynamic_cast<engine::RectTransform*>(&b->GetTransform())->GetWorldCorners();
        return t[0].y >= v[0].y - 0.5f && t[1].y <= v[1].y + 0.5f;
    };
    for (size_t i : {6u, 12u, 1u}) {
        SCOPED_TRACE(i);
        kit.Events().SetSelectedGameObject(&tiles[i]->Owner());
        world.Step(120);
        EXPECT_TRUE(shows(tiles[i]));
        const float settled = view->VerticalNormalizedPosition();
        world.Step(5);
        EXPECT_NEAR(view->VerticalNormalizedPosition(), settled, 1e-4f) << "the glide settles";
    }
}

// A row of tiles that scrolls only sideways (the garage's, the daily calendar's): the glide follows
// the selection left and right, leaves a tile that shows whole where it is, and works with a
// viewport inset in a scroll view placed off-centre (the view's place in its parent is no input).
TEST(TavrelScroll, ScrollToSelectedGlidesASidewaysRowToTheSelectedTile) {
    engine::testing::World world;
    engine::ui::UiTestKit kit(world);
    auto& canvas = kit.CreateCanvas("Canvas");
    auto& viewObject = kit.CreateElement("View", canvas, {120, -80}, {500, 200});
    auto& viewport = kit.CreateElement("Viewport", viewObject, {0, 0}, {460, 180});
    auto& content = kit.CreateElement("Content", viewport, {0, 0}, {1500, 180}, {0, 0.5f}, {0, 0.5f}, {0, 0.5f});
    auto* view = &viewObject.AddComponent<engine::ui::ScrollRect>();
    view->content = engine::Ref<engine::RectTransform>(dynamic_cast<engine::RectTransform*>(&content.GetTransform()));
    view->viewport = engine::Ref<engine::RectTransform>(dynamic_cast<engine::RectTransform*>(&viewport.GetTransform()));
    view->vertical = false;
    view->inertia = false;
    view->movementType = engine::ui::ScrollRect::MovementType::Clamped;
    std::vector<engine::ui::Button*> tiles;
    for (int i = 0; i < 10; ++i) {
        tiles.push_back(&kit.CreateButton("Tile" + std::to_string(i), content, {75.0f + 150.0f * i, 0}, {140, 160}));
        auto* rt = dynamic_cast<engine::RectTransform*>(&tiles.back()->GetTransform());
        rt->SetAnchors({0, 0.5f}, {0, 0.5f});
    }
    viewObject.AddComponent<vg::ScrollToSelected>();
    world.Step();
    view->SetHorizontalNormalizedPosition(0);  // the first three tiles show
    world.Step();
    // Whether a tile shows whole in the viewport, in screen terms.
    auto shows = [&](int i) {
        auto v = dynamic_cast<engine::RectTransform*>(&viewport.GetTransform())->GetWorldCorners();
        auto t = dynamic_cast<engine::RectTransform*>(&tiles[static_cast<size_t>(i)]->GetTransform())->GetWorldCorners();
        return t[0].x >= v[0].x - 0.5f && t[2].x <= v[2].x + 0.5f;
    };

    kit.Events().SetSelectedGameObject(&tiles[1]->Owner());
    world.Step(10);
    EXPECT_NEAR(view->HorizontalNormalizedPosition(), 0.0f, 1e-4f);

    for (int i : {5, 9, 4, 0}) {
        SCOPED_TRACE(i);
        kit.Events().SetSelectedGameObject(&tiles[static_cast<size_t>(i)]->Owner());
        world.Step(120);
        EXPECT_TRUE(shows(i)) << "at " << view->HorizontalNormalizedPosition();
    }
    EXPECT_NEAR(view->HorizontalNormalizedPosition(), 0.0f, 0.02f);  // back at the first tile
    // The content never left its row: nothing moved it up or down.
    EXPECT_NEAR(dynamic_cast<engine::RectTransform*>(&content.GetTransform())->AnchoredPosition().y, 0.0f, 1e-4f);
}

}  // namespace

namespace {

TEST(SelectionCategory, BackgroundFadesTowardTheHighlightWhileSelected) {
    engine::testing::World world;
    engine::ui::UiTestKit kit(world);
    auto& canvas = kit.CreateCanvas("Canvas");
    auto& image = kit.CreateImage("Category", canvas, {0, 0}, {100, 40});
    image.SetColor(engine::Color(0, 0, 0, 1));
    auto& fade = image.Owner().AddComponent<vg::SelectionCategoryContainer>();
    fade.BGColor = engine::Color(0, 0, 0, 1);
    fade.BGHighlightedColor = engine::Color(1, 1, 1, 1);
    world.Step();
    kit.Events().SetSelectedGameObject(&image.Owner());
    fade.Step();
    EXPECT_NEAR(image.GetColor().r, 0.15f, 1e-5f);  // 0.15 of the way each physics step
    fade.Step();
    EXPECT_NEAR(image.GetColor().r, 0.15f + 0.85f * 0.15f, 1e-5f);
    kit.Events().SetSelectedGameObject(nullptr);
    fade.Step();
    EXPECT_LT(image.GetColor().r, 0.2775f);
}

}  // namespace
