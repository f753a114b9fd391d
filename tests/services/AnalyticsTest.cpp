/*
 * Follows analytics calls through to the engine, app and game services' local recorders, and
 * checks the rules applied on the way: renaming, summing up, reporting once, and timing. Coins and
 * distance gather in static totals that are reported in whole steps, with a flush for the rest.
 * Purchase bonuses are remembered in the preferences, so they outlast Analytics::Reset. Tests move
 * the fixture's clock forward by hand to measure time on a screen.
 */
#include <gtest/gtest.h>

#include "engine/prefs/Prefs.h"
#include "engine/testing/TestWorld.h"
#include "engine/time/WallClock.h"
#include "platform/Services.h"
#include "platform/analytics/LocalAnalytics.h"
#include "run/GameManager.h"
#include "services/Analytics.h"

using vg::Analytics;

namespace {

struct Reports : ::testing::Test {
    engine::testing::World world;
    // The clock override reads this field at each call, so a test lets time pass by assigning to
    // it.
    engine::DateTime now = engine::DateTime(2026, 12, 27, 12, 0, 0, 0, engine::DateTimeKind::Utc);

    void SetUp() override {
        Analytics::Reset();
        engine::WallClock::SetOverride([this] { return now; });
        platform::Services::Get<platform::GameAnalytics>().Initialise();
    }
    void TearDown() override {
        Analytics::Reset();
        engine::WallClock::ClearOverride();
    }
    const std::vector<nlohmann::json>& EngineEvents() {
        return dynamic_cast<platform::LocalEngineAnalytics&>(platform::Services::Get<platform::EngineAnalytics>())
            .Recorder()
            .Events();
    }
    const std::vector<nlohmann::json>& AppEvents() {
        return dynamic_cast<platform::LocalAppAnalytics&>(platform::Services::Get<platform::AppAnalytics>())
            .Recorder()
            .Events();
    }
    const std::vector<nlohmann::json>& GameEvents() {
        return dynamic_cast<platform::LocalGameAnalytics&>(platform::Services::Get<platform::GameAnalytics>())
            .Recorder()
            .Events();
    }
    // "itemId count" of every resource gain the engine's analytics saw.
    std::vector<std::string> Gains() {
        std::vector<std::string> out;
        for (const auto& e : EngineEvents()) {
            // Matches names that begin with "GainResource-"; the item itself is read from the
            // data, not from the rest of the name.
            if (e.value("name", "").rfind("GainResource-", 0) == 0)
                out.push_back(e["data"]["id"].get<std::string>() + " " + std::to_string(e["data"]["count"].get<int64_t>()));
        }
        return out;
    }
};

}  // namespace

TEST_F(Reports, EachEventReachesTheThreeServicesInTheirOwnShape) {
    Analytics::_LogEvent("start-run", {{"car-id", 3}, {"doubled", true}, {"speed", 1.5f}, {"theme", "snow"}});
    ASSERT_EQ(EngineEvents().size(), 1u);
    EXPECT_EQ(EngineEvents()[0]["name"], "start-run");
    EXPECT_EQ(EngineEvents()[0]["data"]["doubled"], true);
    ASSERT_EQ(AppEvents().size(), 1u);
    EXPECT_EQ(AppEvents()[0]["name"], "start_run") << "dashes become underscores for the app service";
    EXPECT_EQ(AppEvents()[0]["parameters"]["car_id"], 3);
    EXPECT_EQ(AppEvents()[0]["parameters"]["doubled"], 1) << "a flag goes as 1 or 0";
    const auto& design = GameEvents().back();
    EXPECT_EQ(design["type"], "design");
    // The design event keeps the dashed name, unlike the app service's.
    EXPECT_NE(design.dump().find("start-run"), std::string::npos);
}

TEST_F(Reports, RunAggregatesReportWholeTensAndThousands) {
    // 7 coins are below ten and report nothing. With 5 more the total is 12, so one ten goes out
    // and 2 stay behind until the flush.
    Analytics::AddCoinsForRun(7, false);
    Analytics::AddCoinsForRun(5, false);
    EXPECT_EQ(Gains(), (std::vector<std::string>{"TrackCoin 10"}));
    EXPECT_EQ(Analytics::TrackCoins(), 2);
    Analytics::FlushAggregatedCoins();
    EXPECT_EQ(Gains().back(), "TrackCoin 2");
    EXPECT_EQ(Analytics::TrackCoins(), 0);

    // 999 and 2 make 1001: one whole thousand is reported and 1 metre is left. Unlike the coin
    // flush, the distance flush does not send that small rest but keeps it in the total.
    Analytics::AddDistanceForRun(999, false);
    Analytics::AddDistanceForRun(2, false);
    EXPECT_EQ(Gains().back(), "DistanceOrganic 1000");
    size_t before = Gains().size();
    Analytics::FlushAggregatedDistance();
    EXPECT_EQ(Gains().size(), before) << "1 metre rounds down to nothing";
    EXPECT_EQ(Analytics::Distance(), 1);

    Analytics::GainResource("Coins", 0, "x", "y");
    Analytics::TrackPowerup(-1);
    Analytics::IAPResource(1, 999);
    EXPECT_EQ(Gains().size(), before) << "nothing for zero amounts, negative abilities or unlisted items";
    Analytics::IAPResource(7, 16);
    Analytics::TrackPowerup(3);
    Analytics::MissionMiles(1001);
    // The list has every gain since the start of the test, in order, so it also proves that the
    // calls with nothing to report left no entry. 1001 mission metres are filed under the 1500
    // step with their real amount.
    EXPECT_EQ(Gains(), (std::vector<std::string>{"TrackCoin 10", "TrackCoin 2", "DistanceOrganic 1000",
                                                 "MultiPack16 16", "TrackLMG 1", "MissionDistance1500 1001"}));
}

// The indexes already reported are stored as a comma-separated list. Three calls for 51, one of
// them after a reset, must leave a single gain, and index 4 joins the list without a gain because
// it brings no coins.
TEST_F(Reports, PurchaseBonusesAreReportedOncePerIndexAcrossLaunches) {
    Analytics::ApplyIAPBonusCar(51, 500);
    Analytics::ApplyIAPBonusCar(51, 500);
    Analytics::ApplyIAPBonusCar(4, 0);  // recorded even without coins
    EXPECT_EQ(engine::Prefs::GetString("analytics.iap-bonus-car"), "51,4");
    Analytics::Reset();  // a new launch reads the list again
    Analytics::ApplyIAPBonusCar(51, 500);
    EXPECT_EQ(Gains(), (std::vector<std::string>{"IAPBonusVeviz 500"}));
    // A damaged list is tolerated: "x" and the empty entry are dropped. 7 is already there and is
    // not added again, while 3 is appended, so "2,7,3" is written back.
    engine::Prefs::SetString("analytics.iap-bonus-costume", "2,x,,7");
    Analytics::ApplyIAPBonusCostume(7, 100);
    Analytics::ApplyIAPBonusCostume(3, 100);
    EXPECT_EQ(engine::Prefs::GetString("analytics.iap-bonus-costume"), "2,7,3");
}

TEST_F(Reports, TheScreenTimerIgnoresQuickChangesAndTimeInTheBackground) {
    // Renders each Screen event as "name:seconds:previous>next".
    auto screens = [&] {
        std::vector<std::string> out;
        for (const auto& e : EngineEvents())
            if (e["name"] == "Screen")
                out.push_back(e["data"]["name"].get<std::string>() + ":" +
                              std::to_string(e["data"]["timeSpent"].get<int64_t>()) + ":" +
                              e["data"]["previous"].get<std::string>() + ">" + e["data"]["next"].get<std::string>());
        return out;
    };
    Analytics::OpenScreen("home");
    now = now + engine::TimeSpan::FromSeconds(0.2);
    Analytics::OpenScreen("garage");
    EXPECT_TRUE(screens().empty()) << "0.2 s after the change: ignored";
    now = now + engine::TimeSpan::FromSeconds(5);
    Analytics::OpenScreen("home");
    EXPECT_TRUE(screens().empty()) << "the same name changes nothing";
    Analytics::OpenScreen("garage");
    // Home was opened 5.2 s earlier and is reported in whole seconds when it is left. It was the
    // first screen, so its previous one is "nil".
    EXPECT_EQ(screens(), (std::vector<std::string>{"home:5:nil>garage"}));

    // The clock has to move between the two pause events, as the stay is measured from one to the
    // other: of 604 s since garage opened, only 4 count.
    vg::GameManager::onApplicationPause.Raise(true);  // the run manager reports the background stay
    now = now + engine::TimeSpan::FromMinutes(10);
    vg::GameManager::onApplicationPause.Raise(false);
    now = now + engine::TimeSpan::FromSeconds(4);
    Analytics::OpenScreen("shop");
    EXPECT_EQ(screens().back(), "garage:4:home>shop") << "ten minutes away do not count";

    Analytics::OpenScreen("home");  // 0 s after the last change: ignored
    EXPECT_EQ(*Analytics::CurrentScreen(), "shop");
}

TEST_F(Reports, TransactionsNeedAReceiptObject) {
    Analytics::Transaction("coins.400", 1.99, "AUD", "not json");
    // Counted after the unreadable receipt, so the next assertion covers the valid purchase alone.
    size_t engineCount = EngineEvents().size();
    Analytics::Transaction("coins.400", 1.99, "AUD", R"({"TransactionID": "t1", "Signature": "s", "Payload": "p"})");
    ASSERT_EQ(EngineEvents().size(), engineCount + 1);
    EXPECT_EQ(EngineEvents().back()["transactionId"], "t1");
    // The game service gets the price as a whole number of hundredths, 1.99 as 199.
    EXPECT_EQ(GameEvents().back()["amount"], 199);
}
