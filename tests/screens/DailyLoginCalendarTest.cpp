// The daily login calendar through its real layout: which tiles show claimed, missed and today on
// a UTC date, claiming once, and no reward from the 29th on.
#include <gtest/gtest.h>

#include "core/Global.h"
#include "data/EconomyFixture.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/UiTestKit.h"
#include "screens/run/DailyLoginScreen.h"

using engine::ui::UiTestKit;
using vg::DailyLoginScreen;
using vg::GameData;

namespace {

// Each test sets the UTC date in now, opens the calendar through its static calls, steps once and
// reads the marks and the button of every tile it cares about. The date has to be set before Show,
// because opening is what decides which tile is today's. Tile and its helpers count days from 1,
// as the player sees them, while GameData counts daily logins from 0, so tile 10 is login 9. The
// world, the clock and the game data come from the economy fixture, whose SetUp runs first.
struct Calendar : vgtest::Economy {
    UiTestKit kit{world};
    DailyLoginScreen* screen = nullptr;
    void SetUp() override {
        Economy::SetUp();
        world.Create("Global").AddComponent<vg::Global>();
        auto& canvas = kit.CreateCanvas("Canvas");
        screen = world.Instantiate("Gruvel/Screens/DailyLoginScreen", &canvas).GetComponent<DailyLoginScreen>();
        ASSERT_TRUE(screen);
        world.Step();
    }
    // Valid for days 1 to 28. Day 0 would become -1 and wrap to a huge index in the cast.
    engine::SceneObject& Tile(int day) { return screen->Tiles()[static_cast<size_t>(day - 1)].Get()->Owner(); }
    bool Shown(int day, const char* mark) { return UiTestKit::Find(Tile(day), mark).ActiveSelf(); }
    bool Claimable(int day) { return Tile(day).GetComponent<engine::ui::Button>()->Interactable(); }
};

// The game scene wakes without making the calendar's days: the first opening makes them, once,
// and today's tile is in focus from that first opening.
TEST_F(Calendar, TheDaysAreMadeWhenTheCalendarFirstOpens) {
    engine::SceneObject* content = screen->Owner().Find("Active/Panel/Scroll/Viewport/Content");
    ASSERT_TRUE(content);
    EXPECT_EQ(content->ChildCount(), 1u) << "only the tile the days are made from";
    now = engine::DateTime(2026, 3, 3, 9, 0, 0, 0, engine::DateTimeKind::Utc);
    // The second round is the real check: reopening must reuse the tiles, so the count stays at 29
    // instead of growing by another 28.
    for (int round = 0; round < 2; ++round) {
        DailyLoginScreen::Show();
        world.Step();
        ASSERT_TRUE(DailyLoginScreen::IsActive());
        EXPECT_EQ(content->ChildCount(), 29u) << "28 days beside their template, made once (opening " << round << ")";
        EXPECT_TRUE(Shown(3, "Focus"));
        EXPECT_TRUE(Claimable(3));
        EXPECT_FALSE(Claimable(4));
        DailyLoginScreen::Close();
        world.Step();
    }
}

TEST_F(Calendar, OnTheTenthClaimedMissedTodayAndPlainTilesShowAsSuch) {
    ASSERT_EQ(screen->Tiles().size(), 28u);
    now = engine::DateTime(2026, 3, 10, 23, 30, 0, 0, engine::DateTimeKind::Utc);
    // Logins 0 to 3 are tiles 1 to 4. That leaves 5 to 9 as missed on the 10th, and 11 to 28
    // without a mark.
    for (int d = 0; d < 4; ++d) GameData::ClearDailyLogin(d);
    EXPECT_TRUE(DailyLoginScreen::HasReward());
    DailyLoginScreen::Show();
    world.Step();
    EXPECT_TRUE(DailyLoginScreen::IsActive());
    for (int day = 1; day <= 28; ++day) {
        EXPECT_EQ(Shown(day, "Cleared"), day <= 4) << day;
        EXPECT_EQ(Shown(day, "Missed"), day >= 5 && day <= 9) << day;
        EXPECT_EQ(Shown(day, "Focus"), day == 10) << day;
        EXPECT_EQ(Claimable(day), day == 10) << day;
    }
    EXPECT_EQ(UiTestKit::ReadText(UiTestKit::Find(Tile(14), "Day")), "Day 14");

    int coins = GameData::GetTotalCoinCount();
    world.RunFor(1.2);  // the strip scrolls today's tile into view
    // The tap goes through the screen, so it needs the tile in view, unlike the direct call to the
    // handler further down.
    kit.Tap(Tile(10));
    EXPECT_TRUE(GameData::IsDailyLoginCleared(9));
    EXPECT_FALSE(Claimable(10));
    EXPECT_FALSE(DailyLoginScreen::HasReward());
    int afterClaim = GameData::GetTotalCoinCount();
    // Calling the handler directly passes by the disabled button, so the handler itself has to
    // refuse the second claim.
    Tile(10).GetComponent<vg::DailyLoginReward>()->OnButtonPressed();  // a second press grants nothing
    EXPECT_EQ(GameData::GetTotalCoinCount(), afterClaim);
    // Only a drop in coins is ruled out, so the test does not depend on what the tenth tile
    // grants.
    EXPECT_GE(afterClaim, coins);

    DailyLoginScreen::Close();
    EXPECT_FALSE(DailyLoginScreen::IsActive());
    DailyLoginScreen::Show();
    EXPECT_FALSE(Claimable(10)) << "a claimed tile stays disabled";
}

TEST_F(Calendar, FromThe29thThereIsNothingToClaimAndNoTileIsToday) {
    // On the 30th all 28 tiles lie in the past and none was claimed, so every one of them reads as
    // missed.
    now = engine::DateTime(2026, 3, 30, 8, 0, 0, 0, engine::DateTimeKind::Utc);
    EXPECT_FALSE(DailyLoginScreen::HasReward());
    DailyLoginScreen::Show();
    world.Step();
    for (int day = 1; day <= 28; ++day) {
        EXPECT_FALSE(Shown(day, "Focus")) << day;
        EXPECT_TRUE(Shown(day, "Missed")) << day;
        EXPECT_FALSE(Claimable(day)) << day;
    }
}

TEST_F(Calendar, HidingForACrateKeepsItOpenButInvisibleAndUntouchable) {
    DailyLoginScreen::Show();
    DailyLoginScreen::ToggleScreen(false);
    auto* group = screen->Owner().GetComponent<engine::ui::CanvasGroup>();
    ASSERT_TRUE(group);
    // The screen is hidden through its canvas group rather than deactivated, which is why IsActive
    // stays true.
    EXPECT_EQ(group->alpha, 0);
    EXPECT_FALSE(group->blocksRaycasts);
    EXPECT_TRUE(DailyLoginScreen::IsActive());
    DailyLoginScreen::Close();  // the prize screen closes it
    // Close restores the alpha, otherwise the next opening would be invisible.
    EXPECT_EQ(group->alpha, 1);
    EXPECT_FALSE(DailyLoginScreen::IsActive());
}

}  // namespace
