/*
 * Fires the game's analytics calls one by one and compares what the local engine and app recorders
 * kept with the expected names, keys and values. A table covers the events that depend only on
 * their arguments; separate tests cover those that also draw on earlier state, such as the coins
 * of the run, the pickup record and the save. That state is static and outlives a single call, so
 * the fixture clears it around each test and the order of calls inside a test matters. The clock
 * is replaced by a fixed date, which keeps save ages and dated texts predictable.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "data/GameData.h"
#include "data/ThemeInfo.h"
#include "data/VehicleInfo.h"
#include "data/CostumeItemInfo.h"
#include "engine/testing/TestWorld.h"
#include "engine/time/WallClock.h"
#include "platform/Services.h"
#include "platform/analytics/LocalAnalytics.h"
#include "run/GameManager.h"
#include "services/Analytics.h"

using vg::Analytics;
using nlohmann::json;

namespace {

struct Catalogue : ::testing::Test {
    engine::testing::World world;
    engine::DateTime now = engine::DateTime(2026, 12, 27, 12, 0, 0, 0, engine::DateTimeKind::Utc);

    void SetUp() override {
        Analytics::Reset();
        // The clock function holds a pointer to this fixture and reads `now` at each call, so
        // TearDown has to clear the override before the fixture is destroyed.
        engine::WallClock::SetOverride([this] { return now; });
        vg::GameData::current = std::make_unique<vg::GameData>();
        vg::GameManager::pickupRecorder.clear();
    }
    void TearDown() override {
        vg::GameManager::pickupRecorder.clear();
        vg::GameData::current.reset();
        Analytics::Reset();
        engine::WallClock::ClearOverride();
    }
    // The cast is to a reference, so it throws std::bad_cast if another implementation of the
    // service is installed. The list grows with each event, which is why the tests look at back()
    // or compare sizes.
    const std::vector<json>& EngineEvents() {
        return dynamic_cast<platform::LocalEngineAnalytics&>(platform::Services::Get<platform::EngineAnalytics>())
            .Recorder()
            .Events();
    }
    const std::vector<json>& AppEvents() {
        return dynamic_cast<platform::LocalAppAnalytics&>(platform::Services::Get<platform::AppAnalytics>())
            .Recorder()
            .Events();
    }
};

// Ids are taken from the catalogue by index, so the expected values follow its data when an id
// changes.
std::string Vehicle(int i) { return vg::VehicleInfoSet::Instance()->GetData(i)->id; }
std::string Costume(int i) { return vg::CostumeInfoSet::Instance()->GetData(i)->id; }

}  // namespace

TEST_F(Catalogue, EveryEventCarriesItsExactNameKeysAndTypes) {
    // The table below asks for indexes 0 and 1 of both catalogues while it is being built, so a
    // shorter catalogue must end the test here, before GetData is reached.
    ASSERT_GE(vg::VehicleInfoSet::Instance()->Count(), 2);
    ASSERT_GE(vg::CostumeInfoSet::Instance()->Count(), 2);
    Analytics::coinsLastRun = 0;
    struct Case {
        // Kept as a function so that building the table sends nothing; each event goes out inside
        // the loop, between the two size counts.
        std::function<void()> fire;
        std::string name;
        json data;  // as the engine's analytics keeps it: texts, whole numbers, floats, flags
    } cases[] = {
        {[] { Analytics::VehicleSelected(1); }, "VehicleSelected", {{"id", Vehicle(1)}}},
        {[] { Analytics::CostumeSelected(0); }, "CostumeSelected", {{"id", Costume(0)}}},
        {[] { Analytics::StartNewRound(1, 0, "GameOverScreen"); }, "Selected for new round",
         {{"costume_id", Costume(0)}, {"vehicle_id", Vehicle(1)}, {"location", "GameOverScreen"}}},
        {[] { Analytics::NewBest(1234.9f); }, "GameOver", {{"type", "NewBestDistance"}, {"travelled", 1234}}},
        {[] { Analytics::CoinsCollectedInRun(37); }, "CoinsCollected", {{"value", 37}, {"type", "PerRun"}}},
        {[] { Analytics::PresentCollected(50); }, "PresentCollected", {{"currency", "coins"}, {"ammount", 50}}},
        {[] { Analytics::PrizeAwarded(1, true); }, "PrizeVehicle", {{"vehicleId", Vehicle(1)}, {"Equipped", "True"}}},
        {[] { Analytics::PrizeCostumeAwarded(1, false); }, "PrizeCostume", {{"costumeId", Costume(1)}, {"Equipped", "False"}}},
        {[] { Analytics::VehicleTileUnlocked(0); }, "VehicleTile", {{"vehicleId", Vehicle(0)}}},
        {[] { Analytics::CostumeTileUnlocked(1); }, "CostumeTile", {{"costumeId", Costume(1)}}},
        {[] { Analytics::FreeTrial(1, true, false); }, "Trial", {{"vehicleId", Vehicle(1)}, {"adSupported", false}, {"accepted", true}}},
        {[] { Analytics::RevivePopup(false); }, "RevivePopup", {{"result", "Declined"}}},
        {[] { Analytics::SharedReplay(true); }, "ReplayShared", {{"type", "reshare"}}},
        {[] { Analytics::ReplayChallenge(false, true); }, "ReplayChallenge", {{"result", "Rejected"}}},
        {[] { Analytics::ReplayChallenge(true, true); }, "ReplayChallenge", {{"result", "Challenged"}}},
        {[] { Analytics::ReplayChallenge(true, false); }, "ReplayChallenge", {{"result", "Watched"}}},
        {[] { Analytics::CompletedMapMilestone("snow", true); }, "CompletedMapMilestone", {{"Reward", "snow"}, {"Equiped", true}}},
        {[] { Analytics::PowerupMenu("Shield,LMG"); }, "PowerupMenu", {{"Equipped", "Shield,LMG"}}},
        {[] { Analytics::RequestedNewMissions(); }, "RequestedNewMissions", json::object()},
        {[] { Analytics::MapOptionButton("garage"); }, "MapOption", {{"value", "garage"}}},
        {[] { Analytics::RewardOfferDismissed("offerA", 5, true, false, 12); }, "RewardOfferDismissed",
         {{"offer", "offerA"}, {"result", "declined"}, {"state", "claim"}, {"reward", "unknown"}, {"timeInSeconds", 12},
          {"offer_and_result", "offerA__claim__declined"}}},
        {[] { Analytics::RewardOfferDismissed("offerB", 1, false, true, 3); }, "RewardOfferDismissed",
         {{"offer", "offerB"}, {"result", "accepted"}, {"state", "progress"}, {"reward", "costume"}, {"timeInSeconds", 3},
          {"offer_and_result", "offerB__progress__accepted"}}},
        {[] { Analytics::UpgradeOfferDismissed("up", true, true); }, "UpgradeOfferDismissed",
         {{"offer", "up"}, {"state", "coins"}, {"result", "accepted"}}},
        {[] { Analytics::RateUs(4); }, "RateUs", {{"score", 4}}},
        {[] { Analytics::ScreenshotCrash(); }, "camera_button_crash_screen", {{"camera_button_crash_screen", true}}},
        {[] { Analytics::AdvertisingEvent("revive", "shown"); }, "Ad", {{"zone", "revive"}, {"result", "shown"}}},
        {[] { Analytics::RewardAdSuccess("revive"); }, "AdWatched", {{"type", "reward"}, {"id", "revive"}}},
        {[] { Analytics::RewardAdConversion("coins"); }, "rewardadconversion", {{"type", "reward"}, {"id", "coins"}}},
        {[] { Analytics::InterstitialAdSuccess(); }, "AdWatched", {{"type", "interstitial"}}},
        {[] { Analytics::OpenAdAdSuccess(); }, "AdWatched", {{"type", "openad"}}},
        {[] { Analytics::IAPEvent("Purchased", "pack.coins"); }, "IAP", {{"action", "Purchased"}, {"product", "pack.coins"}}},
        {[] { Analytics::CoinsForProductEvent("buy", "orvik.pirate", 900); }, "CoinsForProduct",
         {{"action", "buy"}, {"product", "orvik.pirate"}, {"cost", 900}}},
        {[] { Analytics::Upgrade("shield", "coins", 2); }, "Upgrade", {{"type", "coins"}, {"id", "shield"}, {"increase", 2}}},
        {[] { Analytics::TavrelScreenBanner("Other", true); }, "TavrelScreenBanner", {{"game", "Other"}, {"result", "Accepted"}}},
        {[] { Analytics::GameOverBanner("b1", false); }, "GameOverBanner", {{"banner", "b1"}, {"result", "Declined"}}},
        {[] { Analytics::NotificationOffer("x", true); }, "NotificationOffer", {{"offer", "x"}, {"result", "Accepted"}}},
        {[] { Analytics::PopupOfferDismissed("pop", "Buy", true, 9, 2); }, "PopupOfferDismissed",
         {{"result", "accepted"}, {"label", "Buy"}, {"offer", "pop"}, {"timeInSeconds", 9}, {"offer_and_result", "pop__accepted"},
          {"template", 2}}},
    };
    for (const auto& c : cases) {
        size_t before = EngineEvents().size();
        c.fire();
        // Exactly one event per call. The assertion stops the test otherwise, because back() would
        // then be an older event or, on an empty list, invalid.
        ASSERT_EQ(EngineEvents().size(), before + 1) << c.name;
        const auto& e = EngineEvents().back();
        EXPECT_EQ(e["name"], c.name);
        // The whole object is compared, so an extra key fails as much as a lacking one. An event
        // recorded without "data" counts as an empty object, which is what RequestedNewMissions
        // expects. Fractions are cut, not rounded: NewBest(1234.9f) must give 1234.
        EXPECT_EQ(e.value("data", json::object()), c.data) << c.name << ": " << e.dump();
        // The app service sees the same keys, flags as 1 or 0.
        const auto& a = AppEvents().back();
        // Only the expected keys are looked up here, so further parameters on the app side would
        // pass. For FreeTrial(1, true, false) "accepted" must be 1 and "adSupported" 0, while
        // "Equipped" in PrizeVehicle stays the text "True", as it is not a flag.
        for (const auto& [key, value] : c.data.items()) {
            json expected = value.is_boolean() ? json(value.get<bool>() ? 1 : 0) : value;
            EXPECT_EQ(a["parameters"][key], expected) << c.name << " " << key;
        }
    }
}

TEST_F(Catalogue, RunEndsCarryTheRunsCoinsPickupsAndTheGhostRule) {
    // The coin count is not an argument of GameOver: it is remembered from this call and must come
    // back as "coins" in the report below. The pickups likewise come from GameManager's recorder.
    Analytics::CoinsCollectedInRun(42);
    vg::GameManager::pickupRecorder = {vg::PickupManager::ShieldPickup, vg::PickupManager::LMGPickup};
    Analytics::GameOver(812.7f, false);
    // A copy, since later events can move the recorder's storage and leave a reference dangling.
    auto normal = EngineEvents().back()["data"];
    EXPECT_EQ(normal["type"], "Normal");
    EXPECT_EQ(normal["travelled"], 812);
    EXPECT_EQ(normal["coins"], 42);
    // Each name is followed by a comma, the last one too, so two pickups give two commas.
    EXPECT_EQ(normal["pickups"], "ShieldPickup,LMGPickup,");
    EXPECT_EQ(normal["pickupCount"], 2);
    EXPECT_EQ(normal["vehicle"], Vehicle(vg::GameData::GetVehicle()));

    // Emptied by hand, so the ghost report's empty text and zero count come from the recorder. No
    // coins are collected between the two reports either, and the ghost run must show 0, not the
    // earlier 42.
    vg::GameManager::pickupRecorder.clear();
    Analytics::GameOver(10, true);
    auto ghost = EngineEvents().back()["data"];
    EXPECT_EQ(ghost["type"], "Ghost");
    EXPECT_EQ(ghost["coins"], 0);
    EXPECT_EQ(ghost["pickups"], "");
    EXPECT_EQ(ghost["pickupCount"], 0);

    Analytics::GameQuit(false);
    EXPECT_EQ(EngineEvents().back()["data"]["coins"], 0);
    // A replay is sent under the same event name as a quit and differs only in its type.
    Analytics::GameReplay();
    EXPECT_EQ(EngineEvents().back()["name"], "GameQuit");
    EXPECT_EQ(EngineEvents().back()["data"]["type"], "Replay");

    Analytics::StartRun();
    const std::string type = EngineEvents().back()["data"]["type"];
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test.
    EXPECT_EQ(type.rfind("start a new run", 0), 0u);
    EXPECT_NE(type.find("2026"), std::string::npos) << "the date follows without a separator: " << type;
    // "start a new run" is 15 characters long, so index 15 is the first character of the date.
    EXPECT_NE(type[15], ' ');
}

// The packed position is the whole part of x times 2^32 plus the whole part of y, with signs kept:
// (1.9, 2.9) is taken as (1, 2), and (-1, 0) gives -4294967296. Floats of this size lie 512 apart,
// so 4294967298.0f is stored as 4294967296 and a small y shows only where x is 0, as in (0, -1).
TEST_F(Catalogue, CrashPositionPacksXAboveYAndStartupWeeksCountWholeDays) {
    struct Case {
        float x, y, expected;
    } cases[] = {{1, 2, 4294967298.0f}, {0, -1, -1.0f}, {1.9f, 2.9f, 4294967298.0f}, {0, 0, 0.0f}, {-1, 0, -4294967296.0f}};
    for (auto c : cases) EXPECT_FLOAT_EQ(Analytics::CrashPosition(c.x, c.y), c.expected) << c.x << "," << c.y;
    Analytics::VehicleCrash("StraightDown", 1, 2, 99);
    EXPECT_EQ(EngineEvents().back()["data"]["section"], "StraightDown");
    EXPECT_FLOAT_EQ(EngineEvents().back()["data"]["position"].get<float>(), 4294967298.0f);

    vg::GameData::piggybankOwned = true;
    // 20.5 days are not quite three weeks, so the age must come out as 2 and not be rounded up.
    // The piggybank flag set above is what "coinDoublerPurchased" reports; it is static and not
    // touched by TearDown, so it is set back by hand.
    Analytics::LogStartup(now.AddDays(-20.5), 12000, 340, 25, 50);
    auto s = EngineEvents().back()["data"];
    vg::GameData::piggybankOwned = false;
    EXPECT_EQ(EngineEvents().back()["name"], "Startup");
    EXPECT_EQ(s["saveAgeInWeeks"], 2);
    EXPECT_EQ(s["coinsInBank"], 340);
    EXPECT_EQ(s["mapDistance"], 12000);
    EXPECT_EQ(s["costumesOwnedPerc"], 25);
    EXPECT_EQ(s["vehiclesOwnedPerc"], 50);
    EXPECT_EQ(s["coinDoublerPurchased"], true);
    EXPECT_EQ(s["adsPurchased"], false);
    EXPECT_EQ(s["iapAnything"], false);
    EXPECT_EQ(s["vornyMileClubPurchased"], 0);
}
