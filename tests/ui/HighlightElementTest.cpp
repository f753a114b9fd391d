/*
 * Checks the overlay that dims the screen and lifts chosen elements above the dimmer by moving
 * them under its own items root, then returns them to their old parent, order and place. Adding an
 * element starts the dimmer if needed, and the lift waits until the dimmer is dark, which takes
 * 0.8 s at one unit of alpha per second. The tests therefore run the world for a second before
 * they expect a lift. The static calls act on the one active instance, which the fixture builds
 * afresh for each test.
 */
#include <gtest/gtest.h>

#include "engine/input/Screen.h"
#include "engine/scene/RectTransform.h"
#include "engine/testing/TestWorld.h"
#include "engine/time/Time.h"
#include "engine/ui/Image.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/UiTestKit.h"
#include "ui/HighlightElement.h"

using vg::HighlightElement;

namespace {

struct Highlight : ::testing::Test {
    engine::testing::World world;
    // The kit is built on the world, so it must be declared after it.
    engine::ui::UiTestKit kit{world};
    engine::SceneObject* row = nullptr;
    engine::SceneObject* crate = nullptr;
    engine::SceneObject* other = nullptr;
    HighlightElement* h = nullptr;

    void SetUp() override {
        world.Step(2);
        auto& canvas = kit.CreateCanvas("Canvas");
        row = &kit.CreateElement("Row", canvas, {0, -200}, {800, 160});
        row->AddComponent<engine::ui::HorizontalLayoutGroup>();
        kit.CreateImage("Left", *row, {0, 0}, {100, 100});
        crate = &kit.CreateImage("Crate", *row, {0, 0}, {100, 100}).Owner();
        other = &kit.CreateImage("Right", *row, {0, 0}, {100, 100}).Owner();
        // One frame lets the layout group place the three images, so that the tests read settled
        // positions.
        world.Step();
        auto& overlay = kit.CreateElement("Highlight", canvas, {0, 0}, {0, 0}, {0, 0}, {1, 1});
        // The overlay stays inactive until its children and the component are all there. The
        // component is handed no references, so it has to find its parts in the tree when it
        // starts.
        overlay.SetActive(false);
        kit.CreateImage("Dimmer", overlay, {0, 0}, {1280, 720});
        kit.CreateElement("Items", overlay, {0, 0}, {0, 0}, {0, 0}, {1, 1});
        kit.CreateImage("TapHint", overlay, {0, 0}, {64, 64}).Owner().SetActive(false);
        h = &overlay.AddComponent<HighlightElement>();
        overlay.SetActive(true);
    }
    void TearDown() override {
        engine::Time::timeScale = 1;
        // The screen size is static and one test turns the screen, so it is put back for the next.
        engine::Screen::Reset();
    }
    float Alpha() const { return h->Dimmer()->GetColor().a; }
};

TEST_F(Highlight, DimsInRealTimeThenLiftsTheElementWhereItStoodWithTheHint) {
    glm::vec3 where = crate->GetTransform().Position();
    engine::Time::timeScale = 0;  // the dimmer runs on real time
    HighlightElement::AddElement(crate, 0, 0);
    world.RunFor(0.4);
    // After 0.4 s the alpha is about 0.4; the margin of 0.03 allows for nearly two frames of 1/60
    // s.
    EXPECT_NEAR(Alpha(), 0.4f, 0.03f);
    EXPECT_EQ(crate->Parent()->Name(), "Row") << "lifted only once dimmed";
    world.RunFor(0.5);
    // By 0.9 s the fade has passed its 0.8 s length, and the alpha stops exactly on its limit.
    EXPECT_EQ(Alpha(), 0.8f);
    world.Step();
    EXPECT_EQ(crate->Parent(), h->ItemsRoot());
    EXPECT_EQ(crate->GetTransform().Position(), where) << "in the same place";
    EXPECT_TRUE(h->TapHint()->ActiveSelf());
    EXPECT_EQ(h->TapHint()->GetTransform().Position(), where) << "over its centre";
    EXPECT_FALSE(row->GetComponent<engine::ui::HorizontalLayoutGroup>()->Enabled()) << "the row is frozen";

    // A second element is lifted at once, with no new hint.
    h->TapHint()->SetActive(false);
    HighlightElement::AddElement(other, 0, 0);
    EXPECT_EQ(other->Parent(), h->ItemsRoot());
    EXPECT_FALSE(h->TapHint()->ActiveSelf());
    HighlightElement::AddElement(other, 0, 0);  // twice: ignored
    HighlightElement::RemoveElement(other, true);
    EXPECT_TRUE(h->Dimmer()->Owner().ActiveSelf()) << "the crate is still highlighted";

    HighlightElement::RemoveElement(crate, true);
    EXPECT_EQ(crate->Parent(), row);
    // The crate was made second in the row, after Left, so its old index is 1.
    EXPECT_EQ(crate->SiblingIndex(), 1) << "back in its old order";
    // No frame has run since the removal, so the removal itself restores the place, not the row's
    // layout.
    EXPECT_EQ(crate->GetTransform().Position(), where);
    EXPECT_FALSE(h->TapHint()->ActiveSelf());
    EXPECT_FALSE(h->Dimmer()->Owner().ActiveSelf()) << "removed at once";
    EXPECT_TRUE(row->GetComponent<engine::ui::HorizontalLayoutGroup>()->Enabled());
}

TEST_F(Highlight, AStretchedElementKeepsItsSizeWhileLiftedAndGoesBackAsItStood) {
    // The hub's crate card: stretched over the right part of its row, not laid out by it.
    auto& card = kit.CreateElement("Card", *other, {5, 0}, {-10, 0}, {0.62f, 0}, {1, 1});
    world.Step();
    auto* rect = dynamic_cast<engine::RectTransform*>(&card.GetTransform());
    ASSERT_NE(rect, nullptr);
    auto corners = rect->GetWorldCorners();
    HighlightElement::ShowFader(0);
    // The dimmer is dark after this second, so the element added next need not wait for it.
    world.RunFor(1.0);
    HighlightElement::AddElement(&card, 0, 0);
    world.Step();
    ASSERT_EQ(card.Parent(), h->ItemsRoot());
    auto lifted = rect->GetWorldCorners();
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(lifted[i].x, corners[i].x, 1e-3) << "corner " << i;
        EXPECT_NEAR(lifted[i].y, corners[i].y, 1e-3) << "corner " << i;
    }
    HighlightElement::RemoveElement(&card, true);
    EXPECT_EQ(card.Parent(), other);
    // These are the values given at creation, not the ones the card had while lifted.
    EXPECT_EQ(rect->AnchoredPosition(), glm::vec2(5, 0));
    EXPECT_EQ(rect->SizeDelta(), glm::vec2(-10, 0));
}

TEST_F(Highlight, TheScreenTurningWhileLiftedLiftsTheElementAgainFromItsNewPlace) {
    HighlightElement::AddElement(crate, 0, 0);
    world.RunFor(1.0);
    ASSERT_EQ(crate->Parent(), h->ItemsRoot());
    glm::vec3 before = crate->GetTransform().Position();
    // The screen turns: the row lies elsewhere now.
    auto* rowRect = dynamic_cast<engine::RectTransform*>(&row->GetTransform());
    // Moving the row by hand stands in for a layout that changes with the screen's shape.
    rowRect->SetAnchoredPosition({0, 200});
    engine::Screen::SetSize(720, 1280);
    // The lift is redone over three frames: the first returns the crate to its row, the second
    // lets the row place it, and the third lifts it from there. Lifting any sooner would keep the
    // old position.
    world.Step();
    EXPECT_EQ(crate->Parent(), row) << "back in its row for a frame";
    world.Step();
    glm::vec3 inRow = crate->GetTransform().Position();
    EXPECT_GT(std::abs(inRow.y - before.y), 100) << "its row moved it";
    world.Step();
    ASSERT_EQ(crate->Parent(), h->ItemsRoot()) << "and lifted again";
    auto* rect = dynamic_cast<engine::RectTransform*>(&crate->GetTransform());
    glm::vec3 centre{0};
    // A quarter of each of the four corners adds up to the centre, wherever the pivot lies.
    for (const glm::vec3& c : rect->GetWorldCorners()) centre += c * 0.25f;
    EXPECT_NEAR(crate->GetTransform().Position().y, inRow.y, 1e-3) << "lifted where its row put it";
    EXPECT_NEAR(h->TapHint()->GetTransform().Position().y, centre.y, 1e-3) << "the hint follows it";

    // Removed while it waits to be lifted again: it stays in its row and the dimmer goes.
    engine::Screen::SetSize(1280, 720);
    world.Step();
    HighlightElement::RemoveElement(crate, true);
    // These are the two frames in which the crate would have been lifted again, so the removal
    // must also cancel the waiting lift.
    world.Step(2);
    EXPECT_EQ(crate->Parent(), row);
    EXPECT_FALSE(h->Dimmer()->Owner().ActiveSelf());
    EXPECT_FALSE(h->TapHint()->ActiveSelf());
}

TEST_F(Highlight, HideFaderDropsToHalfThenClears) {
    HighlightElement::ShowFader(0);
    world.RunFor(1.0);
    EXPECT_EQ(Alpha(), 0.8f);
    HighlightElement::HideFader(0);
    // The first step runs inside the call: 0.8 drops to 0.4, less 1/60, about 0.383.
    EXPECT_NEAR(Alpha(), 0.4f - 1.0f / 60, 1e-4) << "jumps to 0.4, then falls";
    world.RunFor(0.5);
    EXPECT_GT(Alpha(), 0.0f);
    // The alpha ends on a tiny positive value, not on zero, so a comparison with exactly 0 would
    // fail here.
    EXPECT_LT(Alpha(), 1e-30f);
    EXPECT_TRUE(h->Dimmer()->Owner().ActiveSelf()) << "stays active after a fade-out";
    EXPECT_FALSE(h->Fading());
}

TEST_F(Highlight, ClearPutsEverythingBackAndStaticsWithoutAnInstanceDoNothing) {
    HighlightElement::ShowFader(0);
    world.RunFor(1.0);
    HighlightElement::AddElement(crate, 0, 0);
    HighlightElement::AddElement(other, 0, 0);
    world.Step(2);
    HighlightElement::ClearElements();
    EXPECT_EQ(crate->Parent(), row);
    EXPECT_EQ(other->Parent(), row);
    EXPECT_FALSE(h->Dimmer()->Owner().ActiveSelf());
    // With the overlay inactive there is no instance, and the four static calls below must leave
    // the crate in its row.
    h->Owner().SetActive(false);
    HighlightElement::AddElement(crate, 0, 0);
    HighlightElement::RemoveElement(crate, true);
    HighlightElement::ClearElements();
    HighlightElement::ShowFader(0);
    EXPECT_EQ(crate->Parent(), row);
}

}  // namespace
