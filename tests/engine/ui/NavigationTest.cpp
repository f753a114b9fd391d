/*
 * Checks how the selection moves between buttons and a slider by keys, and what a submit or a
 * copied button does. The tests place elements on a canvas, give the event system a starting
 * selection, feed input and let simulated time run, then read back the selected object, click
 * counts, slider value or tints. Time matters as much as the keys: moves are rate limited, so a
 * test lets 0.2 s pass between direction presses that should both count.
 */
#include <gtest/gtest.h>

#include "engine/input/Input.h"
#include "engine/resources/Template.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/Slider.h"
#include "engine/ui/UiTestKit.h"

using namespace engine;
using namespace engine::ui;

namespace {

// Six buttons named by row and column, so "B12" is row 1, column 2. Centres are at x -200, 0, 200
// with y 100 for row 0, and at x -170, 30, 230 with y -50 for row 1. World, kit and canvas are
// built in declaration order, each from the one before, so that order must stay.
struct Grid {
    engine::testing::World world;
    UiTestKit kit{world};
    SceneObject& canvas = kit.CreateCanvas("Canvas");
    // 3 columns by 2 rows, the second row a little to the right.
    Button* b[2][3];
    Grid() {
        for (int row = 0; row < 2; ++row)
            for (int col = 0; col < 3; ++col)
                b[row][col] = &kit.CreateButton("B" + std::to_string(row) + std::to_string(col), canvas,
                                                {col * 200.0f - 200 + row * 30.0f, 100 - row * 150.0f}, {150, 80});
        world.Step();
    }
    // Returns a name even with no selection, so a failed comparison prints readable text and never
    // follows a null pointer.
    std::string Selected() {
        SceneObject* s = kit.Events().CurrentSelectedGameObject();
        return s ? s->Name() : "nothing";
    }
};

TEST(NavigationTest, ArrowKeysMoveByGeometry) {
    Grid g;
    g.kit.Events().SetSelectedGameObject(&g.b[0][0]->Owner());
    struct Step {
        KeyCode key;
        const char* expected;
    };
    // One continuous walk: each expected name is also the start of the next step. The 30 unit
    // shift means vertical moves have no target straight ahead, as in going up from B11 at x 30 to
    // B01 at x 0.
    const Step steps[] = {
        {KeyCode::RightArrow, "B01"}, {KeyCode::RightArrow, "B02"}, {KeyCode::RightArrow, "B02"},  // no wrap
        {KeyCode::DownArrow, "B12"},  {KeyCode::LeftArrow, "B11"},  {KeyCode::UpArrow, "B01"},
        {KeyCode::LeftArrow, "B00"},  {KeyCode::DownArrow, "B10"},
    };
    for (const auto& s : steps) {
        g.kit.PressKey(s.key);
        g.world.RunFor(0.2);  // past the repeat interval
        EXPECT_EQ(g.Selected(), s.expected) << KeyCodeName(s.key);
    }
    // Selection shows on the button.
    EXPECT_EQ(g.b[1][0]->CurrentSelectionState(), Selectable::SelectionState::Selected);
    // The walk began on B00, so this shows that a button left behind drops its selected look.
    EXPECT_EQ(g.b[0][0]->CurrentSelectionState(), Selectable::SelectionState::Normal);
}

TEST(NavigationTest, ExplicitLinksModesAndNonInteractableTargets) {
    Grid g;
    Navigation nav = g.b[0][0]->GetNavigation();
    nav.mode = Navigation::Mode::Explicit;
    // B12 is diagonal from B00, and geometry would give B01, so landing on B12 proves the link was
    // followed.
    nav.selectOnRight = Ref<Selectable>(g.b[1][2]);
    g.b[0][0]->SetNavigation(nav);
    g.kit.Events().SetSelectedGameObject(&g.b[0][0]->Owner());
    g.kit.PressKey(KeyCode::RightArrow);
    EXPECT_EQ(g.Selected(), "B12");
    g.world.RunFor(0.2);
    g.kit.Events().SetSelectedGameObject(&g.b[0][0]->Owner());
    g.kit.PressKey(KeyCode::DownArrow);  // no down link
    // Geometry would lead down to B10, as in the walk above; explicit mode does not fall back to
    // it.
    EXPECT_EQ(g.Selected(), "B00");

    // Horizontal only: up and down go nowhere; non-interactable buttons are skipped.
    Navigation horizontal;
    horizontal.mode = Navigation::Mode::Horizontal;
    g.b[1][0]->SetNavigation(horizontal);
    // B11 is the nearest button to the right of B10, so the move must pass over it to reach B12.
    g.b[1][1]->SetInteractable(false);
    g.kit.Events().SetSelectedGameObject(&g.b[1][0]->Owner());
    g.world.RunFor(0.2);
    g.kit.PressKey(KeyCode::UpArrow);
    EXPECT_EQ(g.Selected(), "B10");
    g.world.RunFor(0.2);
    g.kit.PressKey(KeyCode::RightArrow);
    EXPECT_EQ(g.Selected(), "B12");
}

TEST(NavigationTest, HeldDirectionRepeatsAfterTheDelayThenAtTheRate) {
    engine::testing::World world;
    UiTestKit kit(world);
    SceneObject& canvas = kit.CreateCanvas("Canvas");
    std::vector<Button*> row;
    // Twelve buttons leave room to the right: the selection ends at index 5, so the row's end
    // can't be what stops it.
    for (int i = 0; i < 12; ++i) row.push_back(&kit.CreateButton("R" + std::to_string(i), canvas, {i * 60.0f - 600, 0}, {50, 50}));
    kit.Events().SetSelectedGameObject(&row[0]->Owner());
    world.Step();
    // Position of the selected button in the row, or -1 when the selection is elsewhere or empty.
    auto index = [&] {
        for (size_t i = 0; i < row.size(); ++i)
            if (kit.Events().CurrentSelectedGameObject() == &row[i]->Owner()) return static_cast<int>(i);
        return -1;
    };
    // The key stays down until the matching call with false, so the frames between see one long
    // hold.
    Input::FeedKey(KeyCode::RightArrow, true);
    world.Step();
    EXPECT_EQ(index(), 1);  // at once
    world.RunFor(0.45);
    EXPECT_EQ(index(), 1);  // inside the repeat delay
    world.RunFor(0.1);
    EXPECT_EQ(index(), 2);  // first repeat after 0.5 s
    world.RunFor(0.3);
    // At about 0.85 s of holding, the repeats at 0.5, 0.6, 0.7 and 0.8 s have taken index 1 to 5.
    EXPECT_EQ(index(), 5);  // then ten a second
    Input::FeedKey(KeyCode::RightArrow, false);
    world.RunFor(0.5);
    EXPECT_EQ(index(), 5);
}

TEST(NavigationTest, SubmitClicksTheSelectedButtonAndSlidersTakeMoves) {
    engine::testing::World world;
    UiTestKit kit(world);
    SceneObject& canvas = kit.CreateCanvas("Canvas");
    Button& ok = kit.CreateButton("Ok", canvas, {0, 100}, {150, 60});
    int clicks = 0;
    auto s = ok.onClick.Subscribe([&] { ++clicks; });
    kit.Events().SetSelectedGameObject(&ok.Owner());
    kit.PressKey(KeyCode::Return);
    EXPECT_EQ(clicks, 1);
    kit.PressControllerButton(0);  // "Submit" includes joystick button 0
    EXPECT_EQ(clicks, 2);

    SceneObject& sliderObject = kit.CreateElement("Slider", canvas, {0, -100}, {300, 20});
    sliderObject.AddComponent<Image>();  // the track takes the presses
    Slider& slider = sliderObject.AddComponent<Slider>();
    SceneObject& fill = kit.CreateElement("Fill", sliderObject, {0, 0}, {0, 0}, {0, 0}, {1, 1});
    slider.fillRect = Ref<RectTransform>(&dynamic_cast<RectTransform&>(fill.GetTransform()));
    slider.minValue = 0;
    slider.maxValue = 10;
    slider.wholeNumbers = true;
    slider.SetValue(5);
    kit.Events().SetSelectedGameObject(&sliderObject);
    world.RunFor(0.2);
    kit.PressKey(KeyCode::RightArrow);
    EXPECT_FLOAT_EQ(slider.Value(), 6);
    // The fill's right anchor follows the value's share of the range: 6 of 0 to 10 gives 0.6.
    EXPECT_FLOAT_EQ(dynamic_cast<RectTransform&>(fill.GetTransform()).AnchorMax().x, 0.6f);
    world.RunFor(0.2);
    kit.PressKey(KeyCode::UpArrow);  // across its axis: navigation
    EXPECT_EQ(kit.Events().CurrentSelectedGameObject(), &ok.Owner());
    // Pressing on the slider jumps to the point.
    glm::vec2 c = UiTestKit::ScreenCentre(sliderObject);
    // The track is 300 wide, so 120 right of centre is 270 from its left end, and 0.9 of the range
    // is 9.
    kit.Tap(c + glm::vec2(120, 0));  // 90 % along
    EXPECT_FLOAT_EQ(slider.Value(), 9);
}

}  // namespace

// A copy of a button keeps its state tints, also those that brighten (channels above 1): a list
// that clones its item from a template shows the selected copy as the template would.
TEST(NavigationTest, ACopiedButtonKeepsItsBrighteningTints) {
    Grid g;
    ColorBlock block;
    block.highlightedColor = {1.3f, 1.3f, 1.3f, 1};
    block.selectedColor = {1.9f, 1.8f, 1.5f, 1};
    block.pressedColor = {0.8f, 0.8f, 0.8f, 1};
    // The negative red covers the low end too: clamping to 0 would miss by 0.1, far beyond the
    // tolerance below.
    block.disabledColor = {-0.1f, 0.5f, 0.5f, 0.5f};
    g.b[0][0]->SetColors(block);
    SceneObject* copy = Instantiate(g.b[0][0]->Owner(), &g.canvas);
    g.world.Step();
    const ColorBlock& got = copy->GetComponent<Button>()->Colors();
    for (auto [want, have] : {std::pair{block.highlightedColor, got.highlightedColor}, std::pair{block.selectedColor, got.selectedColor},
                              std::pair{block.pressedColor, got.pressedColor}, std::pair{block.disabledColor, got.disabledColor}}) {
        EXPECT_NEAR(have.r, want.r, 0.005f);
        EXPECT_NEAR(have.g, want.g, 0.005f);
        EXPECT_NEAR(have.b, want.b, 0.005f);
        EXPECT_NEAR(have.a, want.a, 0.005f);
    }
    // Selected, the copy's graphic takes the bright tint once the fade has run.
    g.kit.Events().SetSelectedGameObject(copy);
    g.world.Step(10);
    EXPECT_NEAR(copy->GetComponent<Image>()->CurrentTint().r, 1.9f, 0.01f);
}
