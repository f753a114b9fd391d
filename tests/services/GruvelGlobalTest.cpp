/*
 * Starts the whole game root and checks what it leaves behind: the order of its start-up steps,
 * the components on the one "Global" object, the hooks given to the ad and store classes, the
 * product lists, the links and the texts. Create does all the work, and the tests then read the
 * static state it filled, so both fixtures reset that state before and after. Most tests run
 * without a screen, where no quality manager exists. One runs with a screen at sixteen frames a
 * second to watch the quality level fall.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../core/CoreFixtures.h"
#include "core/QualityManager.h"
#include "core/Translation.h"
#include "data/CostumeItemInfo.h"
#include "data/GameData.h"
#include "data/ShopItemDataSet.h"
#include "data/VehicleInfo.h"
#include "engine/device/Device.h"
#include "engine/prefs/Prefs.h"
#include "engine/scene/SceneObject.h"
#include "engine/testing/TestWorld.h"
#include "engine/time/Time.h"
#include "platform/Settings.h"
#include "replay/GruvelReplayManager.h"
#include "run/InputManager.h"
#include "services/DeepLinks.h"
#include "services/GameServicesManager.h"
#include "services/GruvelGlobal.h"
#include "services/TavrelAttribution.h"
#include "services/TavrelCrashReporting.h"
#include "store/AdConfiguration.h"
#include "store/AdsDebugger.h"
#include "store/PurchasePacks.h"
#include "store/StoreManager.h"
#include "ui/Gamepad.h"
#include "ui/StatsTicker.h"

using vg::GruvelGlobal;

namespace {

struct GameRoot : ::testing::Test {
    // Built before the world and destroyed after it, so the world lives wholly inside the fresh
    // state.
    vgtest::FreshProcess fresh;
    engine::testing::World world;
    void SetUp() override {
        GruvelGlobal::ResetForTests();
        vg::GameServicesManager::Reset();
        vg::TavrelCrashReporting::Reset();
        // The ad and product hooks read the current game data, so each test starts with an
        // untouched one.
        vg::GameData::current = std::make_unique<vg::GameData>();
    }
    void TearDown() override { GruvelGlobal::ResetForTests(); }
};

}  // namespace

TEST_F(GameRoot, StartsEveryServiceOnceInItsOrder) {
    GruvelGlobal::Create();
    // The instance is held as the base class; the cast proves that the game's own root was
    // installed.
    auto* root = dynamic_cast<GruvelGlobal*>(vg::Global::instance);
    ASSERT_NE(root, nullptr);
    // The comparison is exact, so a step that is added, dropped or moved has to be changed here as
    // well.
    const std::vector<std::string> order = {
        "root",          "game services", "network time",        "crash reporting", "controllers",
        "attribution",   "ads debug text", "ad pacing defaults", "ad configuration", "ad identifiers",
        "input",         "missions",      "replays",             "social launch",   "seasons",
        "purchase packs", "coded notifications", "store",        "remote configuration", "stats ticker",
        "server messages", "session",      "offers",              "online report", "local notifications",
        "graphics quality"};
    EXPECT_EQ(GruvelGlobal::StartupLog(), order);

    // What the steps left behind, all on the one root object.
    auto& object = root->Owner();
    EXPECT_EQ(object.Name(), "Global");
    EXPECT_EQ(vg::GameServicesManager::instance(), object.GetComponent<vg::GameServicesManager>());
    EXPECT_EQ(vg::TavrelCrashReporting::instance(), object.GetComponent<vg::TavrelCrashReporting>());
    EXPECT_NE(object.GetComponent<vg::TavrelAttribution>(), nullptr);
    EXPECT_NE(vg::Gamepad::instance, nullptr);
    EXPECT_EQ(vg::InputManager::instance.Get(), object.GetComponent<vg::InputManager>());
    EXPECT_NE(vg::GruvelReplayManager::Instance(), nullptr);
    EXPECT_EQ(vg::AdConfiguration::maximumSecondsFirstTime, 90);
    EXPECT_EQ(vg::AdConfiguration::maximumGames, 5);
    EXPECT_EQ(vg::AdConfiguration::maximumGamesFirstTime, 3);
    EXPECT_EQ(vg::AdConfiguration::ratePopUpRounds, (std::vector<int>{3, 25}));
    EXPECT_FLOAT_EQ(vg::AdConfiguration::adRewardPercentage, 0.25f);
    ASSERT_TRUE(vg::AdConfiguration::hasPaidToRemoveAds);
    // The flag is changed after start-up to show that the hook reads it at each call and does not
    // keep the value from when it was set.
    vg::GameData::adsRemoved = true;
    EXPECT_TRUE(vg::AdConfiguration::hasPaidToRemoveAds());
    vg::GameData::adsRemoved = false;
    ASSERT_TRUE(vg::AdConfiguration::shouldProcessAd) << "the root gives none: the default processes every ad";
    EXPECT_TRUE(vg::AdConfiguration::shouldProcessAd());
    ASSERT_TRUE(vg::AdsDebugger::getText);
    EXPECT_FALSE(vg::AdsDebugger::getText().empty());
    ASSERT_TRUE(vg::StatsTicker::GetTickerStatsFunc);

    GruvelGlobal::Create();  // a second root is refused
    EXPECT_EQ(vg::Global::instance, root);
    // The name still leads to the first object, so the refused call has not left another root to
    // be found in its place.
    EXPECT_EQ(engine::SceneObject::FindByName("Global"), &object);
    // A few frames with everything running, to show that the started services also survive their
    // updates.
    world.Step(3);
}

TEST_F(GameRoot, SellsCostumesThenVehiclesThenPacksThenShopItems) {
    GruvelGlobal::Create();
    auto ids = GruvelGlobal::GetNonConsumableProductIds();
    auto costumes = vg::CostumeInfoSet::Instance();
    auto vehicles = vg::VehicleInfoSet::Instance();
    ASSERT_TRUE(costumes && vehicles);
    // Guards the indexing below, which would run past the end of a shorter list.
    ASSERT_GE(ids.size(), costumes->data.size() + vehicles->data.size());
    for (size_t i = 0; i < costumes->data.size(); ++i) EXPECT_EQ(ids[i], costumes->data[i].id) << i;
    // The vehicles follow directly after the costumes, so vehicle i stands at the number of
    // costumes plus i.
    for (size_t i = 0; i < vehicles->data.size(); ++i) EXPECT_EQ(ids[costumes->data.size() + i], vehicles->data[i].id) << i;
    auto consumables = GruvelGlobal::GetConsumableProductIds();
    if (auto shop = vg::ShopItemDataSet::instance()) {
        size_t consumable = 0, kept = 0;
        // Each shop item belongs to exactly one list: the consumable ones to their own, the others
        // at the end of the permanent products after the packs.
        for (const auto& item : shop->data) item.consumable ? ++consumable : ++kept;
        EXPECT_EQ(consumables.size(), consumable);
        EXPECT_EQ(ids.size(), costumes->data.size() + vehicles->data.size() + vg::PurchasePacks::GetPackIDs().size() + kept);
    }
    ASSERT_TRUE(vg::StoreManager::nonConsumableIds);
    // The store holds a function and not a copied list, so it must give the same ids in the same
    // order when asked.
    EXPECT_EQ(vg::StoreManager::nonConsumableIds(), ids);
}

TEST_F(GameRoot, RegistersLinksOnceAndLoadsTheSharedTexts) {
    GruvelGlobal::Create();
    // Create has already registered the links; five more calls must change nothing.
    for (int i = 0; i < 5; ++i) GruvelGlobal::RegisterDeeplinkHandlers();
    EXPECT_TRUE(GruvelGlobal::DeeplinksRegistered());
    EXPECT_EQ(vg::DeepLinks::deeplinkProtocol, "vornygruvel");
    EXPECT_EQ(GruvelGlobal::AdditionalCommonTranslationFiles(),
              (std::vector<std::string>{"Online", "Leaderboards", "Shared", "Versions"}));
    // Drops the texts loaded so far, so the lookups below have to load them again through the
    // files the root names.
    vg::Translation::ResetForTests();
    // Compared with its own key, since a lookup that merely handed the key back would otherwise
    // look like a text.
    EXPECT_NE(vg::Translation::Get("pushnotifications.vorny.retention.1"), "pushnotifications.vorny.retention.1");
    EXPECT_NE(vg::Translation::Get("notification.expand"), "");
    EXPECT_EQ(vg::Global::instance->GetStoreURL(), platform::Settings::String("/review/storePageUrl"));
}

namespace {

// A game on a screen: the engine is not headless (the world still opens no window). Sixteen
// frames a second stand for a slow machine.
struct GameOnAScreen : ::testing::Test {
    vgtest::FreshProcess fresh;
    engine::testing::World world{{.frameTime = 1.0 / 16.0, .headless = false}};
    // Taken before the root exists. The quality level changes this global value, and tear-down
    // puts it back for later tests.
    int targetFrameRate = engine::Time::targetFrameRate;
    void SetUp() override {
        GruvelGlobal::ResetForTests();
        vg::GameServicesManager::Reset();
        vg::TavrelCrashReporting::Reset();
        vg::GameData::current = std::make_unique<vg::GameData>();
    }
    void TearDown() override {
        GruvelGlobal::ResetForTests();
        engine::Time::targetFrameRate = targetFrameRate;
    }
};

}  // namespace

TEST_F(GameOnAScreen, TheStartUpFollowsTheFrameRateAndASlowMachineStepsDown) {
    GruvelGlobal::Create();
    vg::QualityManager* quality = vg::QualityManager::instance;
    ASSERT_NE(quality, nullptr);
    EXPECT_EQ(&quality->Owner(), &vg::Global::instance->Owner());
    // Unlike the manager behind the debugger's overlay, this one acts on the frame rate it
    // measures.
    EXPECT_TRUE(quality->processFramerate);
    EXPECT_EQ(quality->level, vg::QualityManager::Level::Ultra);
    // The level is stored together with the app version, as the version, a dollar sign and the
    // level's name.
    EXPECT_EQ(engine::Prefs::GetString(vg::QualityManager::kPreference), engine::Device::AppVersion() + "$Ultra");

    // Every 5 s window at 16 frames a second is under each level's threshold, down to Poor.
    using Level = vg::QualityManager::Level;
    // Four steps lead from Ultra down to Poor; the fifth window shows that Poor is the end and
    // does not wrap or fail.
    const Level expected[] = {Level::High, Level::Medium, Level::Low, Level::Poor, Level::Poor};
    for (Level level : expected) {
        // A little more than one 5 s window. The extra 0.2 s add up to only 1 s over the five
        // rounds, so each round sees exactly one window end.
        world.RunFor(5.2);
        EXPECT_EQ(quality->level, level);
        EXPECT_EQ(quality->GetLastFrameRate(), 16);
    }
    // The lowest level also halves the work asked of the machine: 30 frames a second, with the
    // physics step set to match.
    EXPECT_EQ(engine::Time::targetFrameRate, 30);
    EXPECT_FLOAT_EQ(engine::Time::fixedDeltaTime, 1.0f / 30);
    EXPECT_EQ(engine::Prefs::GetString(vg::QualityManager::kPreference), engine::Device::AppVersion() + "$Poor");
}

TEST_F(GameRoot, AHeadlessSessionKeepsThePackagedQuality) {
    GruvelGlobal::Create();
    EXPECT_EQ(vg::QualityManager::instance, nullptr);
    // Longer than two measuring windows, so a quality manager would have acted by now. The physics
    // step stays at 0.02 and no level is stored.
    world.RunFor(12);
    EXPECT_FLOAT_EQ(engine::Time::fixedDeltaTime, 0.02f);
    EXPECT_EQ(engine::Prefs::GetString(vg::QualityManager::kPreference), "");
}
