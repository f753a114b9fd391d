/*
 * Checks a flyout menu and a pool of cloned rows in small interface trees built by the test kit.
 * The menu's open flag changes inside the button press, while the tray itself follows over later
 * frames through the animator, so the test checks the flag at once and the state after 0.4 s. The
 * pool needs no frames: it clones its template inside the call that asks for an index.
 */
#include <gtest/gtest.h>

#include "engine/anim/Animator.h"
#include "engine/anim/AnimatorController.h"
#include "engine/anim/AnimatorSystem.h"
#include "engine/resources/Resources.h"
#include "engine/testing/TestWorld.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiTestKit.h"
#include "ui/FlyoutMenu.h"

namespace {

TEST(Flyout, BaseTogglesAndEveryTrayButtonCloses) {
    engine::testing::World world;
    engine::anim::Install();
    engine::ui::UiTestKit kit(world);
    auto& canvas = kit.CreateCanvas("Canvas");
    auto& menu = kit.CreateElement("Flyout", canvas, {0, 0}, {120, 60});
    auto& base = kit.CreateButton("Base", menu, {0, 0}, {120, 60});
    auto& tray = kit.CreateElement("Tray", menu, {0, 0}, {120, 200});
    auto& first = kit.CreateButton("First", tray, {0, 60}, {100, 50});
    auto& hidden = kit.CreateButton("Hidden", tray, {0, -60}, {100, 50});
    hidden.Owner().SetActive(false);  // inactive ones close it too
    auto& animator = menu.AddComponent<engine::Animator>();
    animator.SetController(engine::Resources::Load<engine::AnimatorController>("Common/UI/FlyoutTray"));
    ASSERT_NE(animator.controller, nullptr);
    // Added after the animator and all the buttons exist, the inactive one included, so that the
    // menu has them to work with when it starts.
    auto& flyout = menu.AddComponent<vg::FlyoutMenu>();
    world.Step();
    EXPECT_TRUE(animator.IsInState("Hidden"));
    EXPECT_FALSE(tray.ActiveSelf());

    base.Press();
    EXPECT_TRUE(flyout.tabsOpen);
    world.RunFor(0.4);
    EXPECT_TRUE(animator.IsInState("Shown"));
    EXPECT_TRUE(tray.ActiveSelf());
    // The tray was created at x = 0, so resting at 12 shows that the animation moved it and did
    // not just switch it on.
    EXPECT_NEAR(dynamic_cast<engine::RectTransform&>(tray.GetTransform()).AnchoredPosition().x, 12, 0.5f);

    base.Press();  // a second click closes
    EXPECT_FALSE(flyout.tabsOpen);
    world.RunFor(0.4);
    EXPECT_TRUE(animator.IsInState("Hidden"));
    EXPECT_FALSE(tray.ActiveSelf());

    base.Press();
    world.RunFor(0.4);
    first.Press();  // a tray button always closes
    EXPECT_FALSE(flyout.tabsOpen);
    world.RunFor(0.4);
    EXPECT_TRUE(animator.IsInState("Hidden"));
    // The tray above is still inactive, so this changes only the button's own flag.
    hidden.Owner().SetActive(true);
    hidden.Press();  // already closed: "Closed" fires again and the tray stays shut
    EXPECT_FALSE(flyout.tabsOpen);
    world.RunFor(0.4);
    EXPECT_TRUE(animator.IsInState("Hidden"));
    // A close trigger left pending by the extra press would send the tray back to Hidden within
    // these 0.4 s.
    base.Press();  // no stale trigger: the next open opens and stays open
    world.RunFor(0.4);
    EXPECT_TRUE(animator.IsInState("Shown"));
}

TEST(IndexedPool, ClonesOnDemandAndEnumeratesOnlyClones) {
    engine::testing::World world;
    engine::ui::UiTestKit kit(world);
    auto& canvas = kit.CreateCanvas("Canvas");
    auto& list = kit.CreateElement("List", canvas);
    auto& row = kit.CreateText("Row", list, "row", {200, 40});
    vg::DynamicIndexedPool<engine::ui::Text> pool(&row);
    EXPECT_FALSE(row.Owner().ActiveSelf());  // the template hides
    EXPECT_EQ(pool.Count(), 0);
    // Asking for index 3 of an empty pool also fills the gap below it, so indices 0 to 3 now
    // exist.
    engine::ui::Text* fourth = pool.Get(3);
    ASSERT_NE(fourth, nullptr);
    EXPECT_EQ(pool.Count(), 4);
    EXPECT_EQ(pool[1], pool.Get(1));
    EXPECT_EQ(pool.Count(), 4);
    int seen = 0;
    for (engine::ui::Text* t : pool) {
        EXPECT_NE(t, &row);
        EXPECT_TRUE(t->Owner().ActiveSelf());
        EXPECT_EQ(t->Owner().Parent(), &list);
        ++seen;
    }
    EXPECT_EQ(seen, 4);
    // A negative index yields null and clones nothing to return.
    EXPECT_EQ(pool.Get(-1), nullptr);
}

}  // namespace
