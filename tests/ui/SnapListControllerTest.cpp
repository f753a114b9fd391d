/*
 * Feeds hand-made pointer events and fixed time steps to a snap list, a drag zone, a focus strip
 * and a scrolling element, then compares offsets, velocities and reported steps with worked
 * values. Calling Step directly keeps the arithmetic independent of the world's frames, which run
 * mainly for setup and for measuring how long a tap is held. The snap list's settling is compared
 * frame by frame with a separate damping function, and its step callback both records the
 * direction and answers whether the step is accepted.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/testing/TestWorld.h"
#include "engine/ui/Image.h"
#include "engine/ui/UiTestKit.h"
#include "engine/ui/ScrollRect.h"
#include "ui/DragInputZone.h"
#include "ui/ScrollItemFocus.h"
#include "ui/SnapListController.h"

namespace {

// The smooth damp as written out: critically damped, no speed limit, stops at the target.
float Damp(float x, float target, float& v, float T, float dt) {
    // A smoothing time of zero would divide by zero in the next line, so it gets a small floor.
    T = std::max(1e-4f, T);
    float w = 2 / T, k = w * dt;
    // The polynomial stands in for exp(-k), which keeps the damping stable for large time steps.
    float f = 1 / (1 + k + 0.48f * k * k + 0.235f * k * k * k);
    float c = x - target, s = (v + w * c) * dt;
    v = (v - w * s) * f;
    float out = target + (c + s) * f;
    // If the result has crossed to the other side of the target it is pinned there and the rate
    // cleared, so the motion does not swing back.
    if ((x > target) != (out > target) && out != target) {
        out = target;
        v = 0;
    }
    return out;
}

struct Carousel {
    engine::testing::World world;
    // Declared after the world because it is built from it, and members are initialised in order
    // of declaration.
    engine::ui::UiTestKit kit{world};
    vg::SnapListController* snap = nullptr;
    std::vector<int> steps;
    bool accept = true;
    Carousel() {
        auto& canvas = kit.CreateCanvas("Canvas");
        snap = &kit.CreateImage("Strip", canvas, {0, 0}, {1200, 300}).Owner().AddComponent<vg::SnapListController>();
        // The callback keeps a pointer to this Carousel, so the object must not be copied or
        // moved. It reads accept at the time of the call, which lets a test change the answer
        // midway.
        snap->onDirectionIncrement = [this](int d) {
            steps.push_back(d);
            return accept;
        };
        world.Step();
    }
    engine::ui::PointerEventData Event(glm::vec2 delta, glm::vec2 position = {640, 360}) {
        engine::ui::PointerEventData e(&kit.Events());
        e.delta = delta;
        e.position = position;
        return e;
    }
};

TEST(SnapList, StepsPastTheRadiusAcceptedOrRefused) {
    Carousel c;
    // The handler needs an event it can modify, which a temporary cannot bind to. Dereferencing
    // the pointer gives one that lives until the end of the statement.
    c.snap->OnBeginDrag(*std::make_unique<engine::ui::PointerEventData>(c.Event({0, 0})));
    auto drag = c.Event({-201, 0});  // finger left: the offset grows
    c.snap->OnDrag(drag);
    EXPECT_FLOAT_EQ(c.snap->position, 201);
    c.snap->Step(1.0f / 60);  // dragging: no settling, only the step test
    ASSERT_EQ(c.steps, std::vector<int>{1});
    // The radius is 200, so an item spans 400: the accepted step takes 201 - 400 = -199 and the
    // strip does not jump visibly.
    EXPECT_FLOAT_EQ(c.snap->position, -199);  // carries on from the other side of the new item

    c.accept = false;
    c.snap->position = 201;
    c.snap->velocity = 5;
    c.snap->Step(1.0f / 60);
    // A refused step holds the offset at the radius and stops the motion. 200 out of a span of 400
    // gives the progression of 0.5 below.
    EXPECT_FLOAT_EQ(c.snap->position, 200);
    EXPECT_FLOAT_EQ(c.snap->velocity, 0);
    EXPECT_FLOAT_EQ(c.snap->progression(), 0.5f);

    // reverseInput drags the other way.
    c.snap->reverseInput = true;
    c.snap->position = 0;
    auto back = c.Event({-30, 0});
    c.snap->OnDrag(back);
    // The same leftward movement that raised the offset before now lowers it.
    EXPECT_FLOAT_EQ(c.snap->position, -30);
}

TEST(SnapList, ReleaseVelocityDecaysAndTheOffsetSettlesBySmoothDamp) {
    Carousel c;
    auto e = c.Event({-12, 0});
    c.snap->OnBeginDrag(e);
    c.snap->OnDrag(e);
    c.snap->OnEndDrag(e);
    EXPECT_FALSE(c.snap->dragging);
    // The release velocity is the last movement per frame, not per second, which is why the loop
    // below adds it without multiplying by dt.
    EXPECT_FLOAT_EQ(c.snap->velocity, 12);
    // Follow the formula alongside for a second of frames.
    float x = 12, v = 12, rv = 0, rs = 0;
    const float dt = 1.0f / 60;
    for (int i = 0; i < 60; ++i) {
        // The order matters: the velocity decays first, and the offset is then damped from where
        // the decayed velocity has carried it.
        v = Damp(v, 0, rv, 0.15f, dt);
        x = Damp(x + v, 0, rs, 0.2f, dt);
        c.snap->Step(dt);
        ASSERT_NEAR(c.snap->position, x, 1e-3f) << "frame " << i;
        ASSERT_NEAR(c.snap->velocity, v, 1e-3f) << "frame " << i;
    }
    for (int i = 0; i < 240; ++i) c.snap->Step(dt);
    EXPECT_NEAR(c.snap->position, 0, 0.01f);  // at rest again
    EXPECT_TRUE(c.steps.empty());             // never passed a radius

    // Paused: everything frozen at rest.
    c.snap->position = 150;
    c.snap->pause = true;
    c.snap->OnDrag(e);
    // While paused the drag is ignored and a step puts the offset straight to 0, with no gliding
    // from 150.
    c.snap->Step(dt);
    EXPECT_FLOAT_EQ(c.snap->position, 0);
}

TEST(SnapList, FocusClickOnlyForShortStillTapsNearTheCentre) {
    Carousel c;
    int clicks = 0;
    c.snap->onFocusClick = [&] { ++clicks; };
    float centre = c.snap->posZero() + 0;  // a point just inside the radius from the start
    struct Case {
        double hold;
        glm::vec2 travel;
        float along;
        bool click;
    };
    // Each refused case breaks one condition. The accepted hold lies between 0.1 and 0.2 s, the
    // squared travel between 29 and 36, and a distance of 100 is inside the radius of 200 where
    // 250 is not.
    for (const Case& k : {Case{0.1, {0, 0}, 100, true}, Case{0.2, {0, 0}, 100, false},  // too long
                          Case{0.1, {6, 0}, 100, false},                                  // 36 squared pixels
                          Case{0.1, {5, 2}, 100, true},                                   // 29
                          Case{0.1, {0, 0}, 250, false}}) {                               // beyond the radius
        clicks = 0;
        auto down = c.Event({0, 0}, {centre + k.along, 300});
        c.snap->OnPointerDown(down);
        // The hold is measured on the world's clock, so time has to pass between the press and the
        // release.
        c.world.RunFor(k.hold);
        auto up = c.Event({0, 0}, glm::vec2(centre + k.along, 300) + k.travel);
        c.snap->OnPointerUp(up);
        EXPECT_EQ(clicks, k.click ? 1 : 0) << k.hold << " s, travel " << k.travel.x << "," << k.travel.y << ", at "
                                           << k.along;
    }

    // Taps away from the start step by the side (tap navigation on, no drag under way).
    c.snap->tapNavigation = true;
    auto far = c.Event({0, 0}, {c.snap->posZero() + 900, 300});
    c.snap->OnPointerClick(far);
    auto near = c.Event({0, 0}, {c.snap->posZero() + 150, 300});
    c.snap->OnPointerClick(near);
    // The tap at 900 is past the radius and steps once towards its side; the one at 150 is within
    // 200 and adds nothing.
    EXPECT_EQ(c.steps, std::vector<int>{1});
}

TEST(DragZone, TapThirdsAndRefusedStepKeepsVelocity) {
    engine::testing::World world;
    engine::ui::UiTestKit kit(world);
    auto& canvas = kit.CreateCanvas("Canvas");
    auto& zone = kit.CreateImage("Zone", canvas, {0, 0}, {900, 200}).Owner().AddComponent<vg::DragInputZone>();
    zone.incrementSize = 100;
    zone.velocityDampTime = 0.1f;
    zone.incrementSettleTime = 0.2f;
    zone.tapNavigation = true;
    world.Step();
    std::vector<int> got;
    zone.onClick = [&] { got.push_back(0); };
    zone.onShiftClick = [&](int k) { got.push_back(k); };
    EXPECT_FLOAT_EQ(zone.third(), 300);
    for (float x : {50.0f, 450.0f, 850.0f, 1250.0f, -250.0f}) {
        engine::ui::PointerEventData e(&kit.Events());
        e.position = {zone.posZero() + x, 360};
        zone.OnPointerClick(e);
    }
    // The number is the third the tap falls in, rounded down, less one: 450 / 300 gives 1 - 1 = 0
    // and 1250 / 300 gives 4 - 1 = 3. On the far left -250 / 300 rounds down to -1, hence -2. A 0
    // goes to onClick, the others to onShiftClick.
    EXPECT_EQ(got, (std::vector<int>{-1, 0, 1, 3, -2}));  // beyond the zone: beyond -1 and +1

    zone.onDirectionIncrement = [](int) { return false; };
    zone.value = 150;
    zone.velocity = 7;
    // With a drag under way the step does not settle the value, so the change from 150 to 100
    // comes from the refusal alone.
    zone.dragging = true;
    zone.Step(1.0f / 60);
    EXPECT_FLOAT_EQ(zone.value, 100);
    EXPECT_FLOAT_EQ(zone.velocity, 7);  // unlike the snap list, the velocity stays
}

TEST(ScrollFocus, PlacesItemsGlidesToTheFocusAndReportsTheNearest) {
    engine::testing::World world;
    engine::ui::UiTestKit kit(world);
    auto& canvas = kit.CreateCanvas("Canvas");
    auto& stripObject = kit.CreateElement("Strip", canvas, {0, 0}, {0, 200});
    auto& strip = stripObject.AddComponent<vg::ScrollItemFocus>();
    strip.spacing = 20;
    std::vector<int> reports;
    strip.onIndexUpdate = [&](int i) { reports.push_back(i); };
    strip.Step(1.0f / 60);  // before any filling: no item, index -1, nothing fails
    EXPECT_EQ(reports, std::vector<int>{-1});
    reports.clear();
    strip.ResetItems();
    std::vector<engine::SceneObject*> items;
    for (int i = 0; i < 4; ++i) {
        items.push_back(&kit.CreateElement("Item" + std::to_string(i), canvas, {0, 0}, {100, 100}));
        strip.AddItem(items.back()->GetTransform(), true);
    }
    // Items 100 wide with 20 between them have centres 120 apart, starting half a width in: 50,
    // 170, 290, 410.
    EXPECT_FLOAT_EQ(items[0]->GetTransform().LocalPosition().x, 50);
    EXPECT_FLOAT_EQ(items[1]->GetTransform().LocalPosition().x, 170);
    EXPECT_FLOAT_EQ(strip.ItemPosition(3), 410);

    strip.SetIndex(2, false);
    // The index is reported when it is set, before the strip has moved.
    EXPECT_EQ(reports, std::vector<int>{2});
    for (int i = 0; i < 180; ++i) strip.Step(1.0f / 60);
    // The strip moves opposite to the item: bringing the centre at 290 to the middle takes an
    // offset of -290.
    EXPECT_NEAR(strip.posX(), -290, 0.5f);  // item 2 centred
    EXPECT_EQ(strip.index, 2);
    // Once the strip has arrived nothing is being sought, and -1 marks that.
    EXPECT_EQ(strip.seekingIndex, -1);

    // Two items equally near the centre: the earlier one.
    strip.dragging = true;
    // At -110 both centres are 60 away.
    strip.setPosX(-110);  // halfway between items 0 (50) and 1 (170)
    strip.Step(1.0f / 60);
    EXPECT_EQ(strip.index, 0);

    // A new filling after ResetItems starts after the last item of the previous one.
    strip.ResetItems();
    auto& next = kit.CreateElement("Next", canvas, {0, 0}, {100, 100});
    strip.AddItem(next.GetTransform(), true);
    // The last centre was 410, so the next is 410 + 120 = 530. The reset empties the tracked items
    // but keeps the place where the row ended.
    EXPECT_FLOAT_EQ(next.GetTransform().LocalPosition().x, 530);
    EXPECT_EQ(strip.items.size(), 1u);
    strip.SetFocus(items[0]->GetTransform());  // no longer tracked
    EXPECT_EQ(strip.index, -1);
}

}  // namespace

namespace {

TEST(ScrollElementTouch, RawTouchScrollsTheParentViewAndReleasesWithVelocity) {
    engine::testing::World world;
    // The screen height of 1000 matters below, because drag distances are taken as a share of it.
    engine::ui::UiTestKit kit(world, {800, 1000});
    auto& canvas = kit.CreateCanvas("Canvas");
    auto& viewObject = kit.CreateElement("View", canvas, {0, 0}, {400, 300});
    auto& content = kit.CreateElement("Content", viewObject, {0, 0}, {400, 1200}, {0, 1}, {1, 1}, {0.5f, 1});
    auto& view = viewObject.AddComponent<engine::ui::ScrollRect>();
    view.content = engine::Ref<engine::RectTransform>(dynamic_cast<engine::RectTransform*>(&content.GetTransform()));
    view.horizontal = false;
    view.inertia = false;
    auto& item = kit.CreateElement("Item", content, {0, -50}, {300, 80});
    auto& scroller = item.AddComponent<vg::ScrollElement>();
    world.Step();
    view.SetVerticalNormalizedPosition(0.5f);
    scroller.OnTouchDown({100, 400});
    scroller.Drag({100, 500});  // a tenth of the screen's height up
    // 100 of 1000 pixels is 0.1, taken from 0.5. The hidden length of the content plays no part:
    // 100 of the 900 overflowing pixels would give about 0.389.
    EXPECT_NEAR(view.VerticalNormalizedPosition(), 0.4f, 1e-4f);
    scroller.OnTouchUp({100, 530});
    // The last 30 pixels, from 500 to 530, become a velocity of 300, ten times the movement.
    EXPECT_FLOAT_EQ(view.Velocity().y, 300);
}

}  // namespace
