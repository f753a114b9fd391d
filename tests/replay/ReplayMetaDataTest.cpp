/*
 * Checks how a leaderboard row turns a replay's metadata into text, first on the metadata itself
 * and then through the row's labels. The row is built by hand from named elements, and one row is
 * set up again for each case, so old text would show.
 */
#include <gtest/gtest.h>

#include "engine/testing/TestWorld.h"
#include "engine/ui/UiTestKit.h"
#include "replay/ReplayMetaData.h"

using engine::ui::UiTestKit;

TEST(ReplayRows, RankDistanceAndNameAsTheRowShowsThem) {
    // Ranks count from 0 and are shown from 1, so 0 reads "1." and 9 reads "10."; -1 means
    // unranked and leaves the label empty. Distances keep just the decimals they need: 7 gives
    // "7m", 250.25 gives "250.25m".
    struct Case {
        int rank;
        float distance;
        const char* rankText;
        const char* distanceText;
    } cases[] = {{-1, 1523.5f, "", "1523.5m"}, {0, 7, "1.", "7m"}, {9, 250.25f, "10.", "250.25m"}};
    engine::testing::World world;
    UiTestKit ui(world);
    auto& canvas = ui.CreateCanvas("List");
    auto& row = ui.CreateElement("Row", canvas, {0, 0}, {600, 60});
    ui.CreateText("Name", row, "", {300, 40});
    ui.CreateText("Rank", row, "", {60, 40});
    ui.CreateText("Distance", row, "", {120, 40});
    ui.CreateButton("SocialButton", row, {250, 0}, {60, 60});
    // The row starts hidden, so the first round proves that Setup switches it on.
    row.SetActive(false);
    auto& entry = row.AddComponent<vg::LeaderboardEntry>();
    for (auto c : cases) {
        vg::ReplayMetaData meta;
        meta.name = "Rival One";
        meta.rank = c.rank;
        meta.distance = c.distance;
        EXPECT_EQ(meta.GetRank(), c.rankText);
        EXPECT_EQ(meta.GetDistance(), c.distanceText);
        entry.Setup(meta);
        EXPECT_TRUE(row.ActiveSelf());
        EXPECT_EQ(UiTestKit::ReadText(UiTestKit::Find(row, "Name")), "Rival One");
        EXPECT_EQ(UiTestKit::ReadText(UiTestKit::Find(row, "Rank")), c.rankText);
        EXPECT_EQ(UiTestKit::ReadText(UiTestKit::Find(row, "Distance")), c.distanceText);
    }
    ui.Tap(UiTestKit::Find(row, "SocialButton"));  // does nothing, and nothing breaks
    EXPECT_EQ(entry.Replay().rank, 9);
}
