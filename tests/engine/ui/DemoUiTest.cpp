#include <gtest/gtest.h>

#include "engine/testing/TestWorld.h"
#include "engine/ui/UiTestKit.h"

using engine::ui::UiTestKit;

// The packaged demo panel of the render demo: its button counts, its list rows count their own.
TEST(DemoUi, ThePackagedPanelCountsClicks) {
    engine::testing::World world;
    UiTestKit kit(world);
    auto& root = world.Instantiate("res:Common/Demo/DemoPanel");
    world.Step(2);
    auto& count = UiTestKit::Find(root, "Panel/Count");
    kit.Tap(UiTestKit::Find(root, "Panel/Button"));
    kit.Tap(UiTestKit::Find(root, "Panel/Button"));
    EXPECT_EQ(UiTestKit::ReadText(count), "2");
    auto& row = UiTestKit::Find(root, "Panel/Scroll View/Viewport/Content/Row 1");
    kit.Tap(row);
    EXPECT_EQ(UiTestKit::ReadText(UiTestKit::Find(row, "Label")), "Item 1 × 1");
}
