/*
 * Checks which graphic a screen point hits, and how buttons and toggles answer touches, the mouse
 * and calls from code. Each test builds its own world and UiTestKit, lays out elements by their
 * offset from the canvas centre, feeds input or calls a control, then compares handler counts with
 * expected totals. Fed input is acted on as the world steps, so a press and its release are put in
 * separate frames. Counts run on through a test, so a later expectation includes the clicks before
 * it.
 */
#include <gtest/gtest.h>

#include "engine/input/Input.h"
#include "engine/resources/Template.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectMask.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/UiTestKit.h"

using namespace engine;
using namespace engine::ui;

namespace {

// Records the pointer events an object gets.
class Recorder : public Component, public IPointerDownHandler, public IPointerUpHandler, public IPointerClickHandler,
                 public IPointerEnterHandler, public IPointerExitHandler {
public:
    // Kept in arrival order across all five handlers, so a test can compare the whole sequence and
    // not just how often each came.
    std::vector<std::string> events;
    void OnPointerDown(PointerEventData&) override { events.push_back("down"); }
    void OnPointerUp(PointerEventData&) override { events.push_back("up"); }
    void OnPointerClick(PointerEventData&) override { events.push_back("click"); }
    void OnPointerEnter(PointerEventData&) override { events.push_back("enter"); }
    void OnPointerExit(PointerEventData&) override { events.push_back("exit"); }
};

// Asks the event system directly, with no input fed and no frame stepped, so a change to a group
// shows in the very next call. The hits come topmost first, so the front one names the winner; an
// empty list is tested before front() is called, and gives "nothing".
std::string TopHit(UiTestKit& kit, glm::vec2 screen) {
    PointerEventData data(&kit.Events());
    data.position = screen;
    std::vector<RaycastResult> hits;
    kit.Events().RaycastAll(data, hits);
    return hits.empty() ? std::string("nothing") : hits.front().gameObject.Get()->Name();
}

TEST(RaycastTest, TopmostByCanvasOrderThenHierarchyWithGroupsAndMasks) {
    engine::testing::World world;
    UiTestKit kit(world);
    SceneObject& back = kit.CreateCanvas("Back", 0);
    SceneObject& front = kit.CreateCanvas("Front", 5);
    // Created after the front canvas but drawn below it: sort order wins over creation order.
    kit.CreateImage("BackImage", back, {0, 0}, {400, 400});
    kit.CreateImage("Later", back, {0, 0}, {200, 200});       // later sibling: above BackImage
    kit.CreateImage("FrontImage", front, {300, 0}, {100, 100});
    // Lies on the higher canvas right over the centre, so the first check below would name it if
    // graphics with raycastTarget off still took hits.
    Image& hidden = kit.CreateImage("NotATarget", front, {0, 0}, {50, 50});
    hidden.raycastTarget = false;
    glm::vec2 centre{640, 360};
    EXPECT_EQ(TopHit(kit, centre), "Later");
    // Later reaches 100 pixels from the centre and BackImage 200, so at 150 only BackImage is
    // left.
    EXPECT_EQ(TopHit(kit, centre + glm::vec2(150, 0)), "BackImage");
    EXPECT_EQ(TopHit(kit, centre + glm::vec2(300, 0)), "FrontImage");
    EXPECT_EQ(TopHit(kit, {5, 5}), "nothing");

    // A popup canvas nested in the back canvas but sorted above the front one.
    SceneObject& popup = kit.CreateCanvas("Popup", 10, &back);
    kit.CreateImage("PopupPanel", popup, {300, 0}, {50, 50});
    // The popup panel spans 275 to 325 and FrontImage 250 to 350, so both contain this point; the
    // popup's order 10 beats 5 although its parent canvas has order 0.
    EXPECT_EQ(TopHit(kit, centre + glm::vec2(300, 0)), "PopupPanel");

    // A canvas group that does not block raycasts lets hits through to what is below.
    auto& group = popup.AddComponent<CanvasGroup>();
    group.blocksRaycasts = false;
    EXPECT_EQ(TopHit(kit, centre + glm::vec2(300, 0)), "FrontImage");
    // Ignoring the parents does not bring back blocking below a non-blocking group's child
    // unless that child's own group says so.
    SceneObject& inner = kit.CreateElement("Inner", popup, {300, 0}, {20, 20});
    // The image gives the element something to hit; a bare element has no graphic for the raycast
    // to find.
    inner.AddComponent<Image>();
    auto& innerGroup = inner.AddComponent<CanvasGroup>();
    innerGroup.ignoreParentGroups = true;
    EXPECT_EQ(TopHit(kit, centre + glm::vec2(300, 0)), "Inner");
    innerGroup.ignoreParentGroups = false;
    EXPECT_EQ(TopHit(kit, centre + glm::vec2(300, 0)), "FrontImage");

    // A mask hides the parts of its children outside it, for hits as for drawing.
    SceneObject& viewport = kit.CreateElement("Viewport", front, {-300, 0}, {100, 100});
    viewport.AddComponent<RectMask>();
    kit.CreateImage("Row", viewport, {0, 0}, {300, 20});
    EXPECT_EQ(TopHit(kit, centre + glm::vec2(-300, 0)), "Row");
    // Row spans -450 to -150 but the viewport only -350 to -250, so -200 is inside Row and outside
    // the mask. It is also exactly BackImage's left edge, so this check needs that edge to count
    // as inside.
    EXPECT_EQ(TopHit(kit, centre + glm::vec2(-200, 0)), "BackImage");  // row continues here, clipped
}

TEST(ButtonTest, ClickOnlyOnReleaseOverTheSameButton) {
    engine::testing::World world;
    UiTestKit kit(world);
    SceneObject& canvas = kit.CreateCanvas("Canvas");
    Button& ok = kit.CreateButton("Ok", canvas, {0, 0}, {200, 80});
    Button& other = kit.CreateButton("Other", canvas, {300, 0}, {200, 80});
    auto& rec = ok.Owner().AddComponent<Recorder>();
    int clicks = 0, otherClicks = 0;
    // The handlers capture the counters by reference; the counters are declared first, so they
    // outlive these subscriptions.
    auto s1 = ok.onClick.Subscribe([&] { ++clicks; });
    auto s2 = other.onClick.Subscribe([&] { ++otherClicks; });

    kit.Tap(ok.Owner());
    EXPECT_EQ(clicks, 1);
    // The click comes after the up, and the exit comes last, once the finger is gone.
    EXPECT_EQ(rec.events, (std::vector<std::string>{"enter", "down", "up", "click", "exit"}));

    // Pressed on Ok, released over Other: neither clicks.
    glm::vec2 a = UiTestKit::ScreenCentre(ok.Owner()), b = UiTestKit::ScreenCentre(other.Owner());
    kit.Drag(a, b, 5);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(otherClicks, 0);
    // Leaving and coming back before the release still clicks, once.
    Input::FeedTouchBegan(0, a);
    world.Step();
    // This point is clear of Other too, which reaches only 40 pixels above the centre line, so no
    // second button takes part.
    Input::FeedTouchMoved(0, a + glm::vec2(300, 300));
    world.Step();
    Input::FeedTouchMoved(0, a);
    world.Step();
    Input::FeedTouchEnded(0, a);
    world.Step(3);
    EXPECT_EQ(clicks, 2);

    // Off: no click from touches, nor from code.
    ok.SetInteractable(false);
    kit.Tap(ok.Owner());
    ok.Press();
    EXPECT_EQ(clicks, 2);
    ok.SetInteractable(true);
    ok.Press();
    EXPECT_EQ(clicks, 3);
}

TEST(ButtonTest, MouseClicksWhenTouchesAreSeparate) {
    engine::testing::World world;
    UiTestKit kit(world);
    // Sends the mouse down its own path instead of as a finger, so the click below cannot come
    // from touch handling.
    Input::SetMouseActsAsTouch(false);
    SceneObject& canvas = kit.CreateCanvas("Canvas");
    Button& ok = kit.CreateButton("Ok", canvas, {0, 0}, {200, 80});
    int clicks = 0;
    auto s = ok.onClick.Subscribe([&] { ++clicks; });
    Input::FeedMouseMove(UiTestKit::ScreenCentre(ok.Owner()));
    world.Step();
    Input::FeedMouseButton(0, true);
    world.Step();
    Input::FeedMouseButton(0, false);
    world.Step();
    EXPECT_EQ(clicks, 1);
}

TEST(ButtonTest, CanvasGroupInteractableOffDisablesEverySelectableBelow) {
    engine::testing::World world;
    UiTestKit kit(world);
    SceneObject& canvas = kit.CreateCanvas("Canvas");
    SceneObject& panel = kit.CreateElement("Panel", canvas, {0, 0}, {800, 400});
    auto& group = panel.AddComponent<CanvasGroup>();
    Button& a = kit.CreateButton("A", panel, {-200, 0}, {100, 50});
    // B sits one level deeper than A, so the group has to reach through a plain element between
    // them.
    SceneObject& row = kit.CreateElement("Row", panel, {200, 0}, {300, 60});
    Button& b = kit.CreateButton("B", row, {0, 0}, {100, 50});
    int clicks = 0;
    auto sa = a.onClick.Subscribe([&] { ++clicks; });
    auto sb = b.onClick.Subscribe([&] { ++clicks; });
    group.interactable = false;
    world.Step();
    for (Button* button : {&a, &b}) {
        EXPECT_FALSE(button->IsInteractable());
        EXPECT_EQ(button->CurrentSelectionState(), Selectable::SelectionState::Disabled);
        kit.Tap(button->Owner());
    }
    EXPECT_EQ(clicks, 0);
    // The disabled tint is on the graphic (colour block, multiplied).
    world.RunFor(0.5);
    EXPECT_NEAR(Get<Image>(a.Owner()).CurrentTint().a, a.Colors().disabledColor.a, 1e-3f);
    group.interactable = true;
    world.Step();
    kit.Tap(b.Owner());
    EXPECT_EQ(clicks, 1);
}

TEST(ButtonTest, TintFadesInUnscaledTimeAndMayExceedOne) {
    engine::testing::World world;
    UiTestKit kit(world);
    SceneObject& canvas = kit.CreateCanvas("Canvas");
    Button& ok = kit.CreateButton("Ok", canvas, {0, 0}, {200, 80});
    ColorBlock colors = ok.Colors();
    colors.pressedColor = {0.5f, 0.5f, 0.5f, 1};
    // The multiplier applies to the block's colours: pressed red ends at 0.5 × 2.5 = 1.25, and the
    // fade starts from 2.5, so a halfway tint lies strictly between the two. A clamp to 1 would
    // fail both checks.
    colors.colorMultiplier = 2.5f;
    colors.fadeDuration = 0.2f;
    ok.SetColors(colors);
    Time::timeScale = 0;  // a paused game still fades its buttons
    Input::FeedTouchBegan(0, UiTestKit::ScreenCentre(ok.Owner()));
    world.Step(2);  // pressed in the first frame, fading from the next
    Color mid = Get<Image>(ok.Owner()).CurrentTint();
    EXPECT_GT(mid.r, 1.25f);
    EXPECT_LT(mid.r, 2.5f);
    world.RunFor(0.3);
    EXPECT_FLOAT_EQ(Get<Image>(ok.Owner()).CurrentTint().r, 1.25f);
    // The time scale is static and outlives this world, so it is put back for whatever runs next.
    // A failed EXPECT does not leave the test, so this line is still reached.
    Time::timeScale = 1;
}

// Counts calls bound in template data.
class Counter : public Component {
public:
    // Gives the operations the names by which data can call them; Add takes an argument and Bump
    // takes none, so both kinds of binding are covered.
    static void Describe(Fields<Counter>& f) {
        f.Operation("Add", &Counter::Add);
        f.Operation("Bump", &Counter::Bump);
    }
    void Add(int n) { total += n; }
    void Bump() { ++total; }
    int total = 0;
};
// Data refers to the component by this string, which differs from the class name; renaming the
// class alone leaves templates working.
ENGINE_REGISTER_COMPONENT(Counter, "TestCounter");

TEST(ButtonTest, ClickBindingsFromTemplateData) {
    engine::testing::World world;
    UiTestKit kit(world);
    SceneObject& screen = world.Instantiate("res:UiTests/CounterScreen");
    world.Step();
    SceneObject& plus = UiTestKit::Find(screen, "Panel/Plus");
    Counter& counter = Get<Counter>(UiTestKit::Find(screen, "Panel"));
    kit.Tap(plus);
    EXPECT_EQ(counter.total, 3);  // Add(2), then Bump()
    EXPECT_EQ(UiTestKit::ReadText(plus), "Plus two");
    Get<Button>(plus).Press();
    // Press() runs the same bindings as a tap, adding another 3.
    EXPECT_EQ(counter.total, 6);
}

TEST(ToggleTest, GroupKeepsOneOn) {
    engine::testing::World world;
    UiTestKit kit(world);
    SceneObject& canvas = kit.CreateCanvas("Canvas");
    auto& group = canvas.AddComponent<ToggleGroup>();
    std::vector<Toggle*> toggles;
    std::vector<int> changes(3, 0);
    std::vector<Subscription> subs;
    for (int i = 0; i < 3; ++i) {
        SceneObject& o = kit.CreateElement("T" + std::to_string(i), canvas, {i * 150.0f, 0}, {100, 100});
        o.AddComponent<Image>();
        Toggle& t = o.AddComponent<Toggle>();
        t.SetGroup(&group);
        // The index is captured by value because the loop variable changes and ends before any
        // handler runs; the vector of counts is shared by reference.
        subs.push_back(t.onValueChanged.Subscribe([&changes, i](bool) { ++changes[static_cast<size_t>(i)]; }));
        toggles.push_back(&t);
    }
    toggles[0]->SetIsOn(true);
    kit.Tap(toggles[2]->Owner());
    EXPECT_FALSE(toggles[0]->IsOn());
    EXPECT_TRUE(toggles[2]->IsOn());
    EXPECT_EQ(group.ActiveToggles(), (std::vector<Toggle*>{toggles[2]}));
    // Tapping the one that is on cannot switch it off in a strict group.
    kit.Tap(toggles[2]->Owner());
    EXPECT_TRUE(toggles[2]->IsOn());
    group.allowSwitchOff = true;
    kit.Tap(toggles[2]->Owner());
    EXPECT_FALSE(group.AnyTogglesOn());
    // Toggle 0 changed on, then off when 2 was tapped. Toggle 2 changed on, then off once
    // switching off was allowed; the refused tap between them raised no event. Toggle 1 was never
    // touched.
    EXPECT_EQ(changes, (std::vector<int>{2, 0, 2}));
}

}  // namespace
