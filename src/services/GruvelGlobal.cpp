/*
 * Sets up the game's services one after another under a single root, and builds the product lists
 * and tray notifications that rest on them. Initialise runs the base class set-up, then the
 * services, and calls Step after each to record its name and time. The order carries dependencies:
 * the purchase packs are loaded before the notifications and the store make use of them. Several
 * services receive function pointers and call back into the game later. When the translation table
 * changes, the pack notifications are found again by product id and refreshed.
 */
#include "services/GruvelGlobal.h"

#include <chrono>
#include <memory>

#include "core/QualityManager.h"
#include "core/Translation.h"
#include "data/CostumeItemInfo.h"
#include "data/GameData.h"
#include "data/SeasonsBase.h"
#include "data/ShopItemDataSet.h"
#include "data/VehicleInfo.h"
#include "engine/app/Engine.h"
#include "engine/core/SlowCalls.h"
#include "engine/physics/Physics.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/SceneObject.h"
#include "missions/GruvelMissions.h"
#include "platform/DeveloperMenu.h"
#include "platform/Settings.h"
#include "replay/ChallengeScreen.h"
#include "replay/GruvelReplayManager.h"
#include "run/GameManager.h"
#include "run/InputManager.h"
#include "screens/run/HUDManager.h"
#include "services/Analytics.h"
#include "services/CloudConfig.h"
#include "services/CloudSettings.h"
#include "services/DeepLinks.h"
#include "services/GameServicesManager.h"
#include "services/LocalNotificationsService.h"
#include "services/SocialAppEvents.h"
#include "services/TavrelAttribution.h"
#include "services/TavrelCrashReporting.h"
#include "services/TavrelMessages.h"
#include "services/TimeChecker.h"
#include "services/XPromo.h"
#include "store/AdConfiguration.h"
#include "store/AdMediation.h"
#include "store/AdsDebugger.h"
#include "store/BannerAd.h"
#include "store/GruvelOffers.h"
#include "store/PackScreen.h"
#include "store/PurchasePacks.h"
#include "store/StoreManager.h"
#include "ui/Gamepad.h"
#include "ui/StatsTicker.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(vg::GruvelGlobal, "GruvelGlobal");

namespace {
std::string Setting(const char* pointer) { return platform::Settings::String(pointer); }
}  // namespace

void GruvelGlobal::Create() {
    if (Global::instance) return;
    engine::SceneObject::Create("Global")->AddComponent<GruvelGlobal>();
}

namespace {
// Shared by Initialise, which sets it, and Step, which moves it forward.
std::chrono::steady_clock::time_point stepStarted;
}  // namespace

// Called after a service, never before it: the time runs from the previous call to this one. With
// a threshold of 50 ms, calls at 30 ms and 100 ms measure 30 and 70, and only the second is noted.
void GruvelGlobal::Step(const char* name) {
    // Recorded ahead of the timing check, so StartupLog is complete even when slow calls are not
    // being measured.
    startupLog.emplace_back(name);
    // The slow-call log names each service whose set-up took long.
    if (!engine::SlowCalls::On()) return;
    const auto now = std::chrono::steady_clock::now();
    const double ms = std::chrono::duration<double, std::milli>(now - stepStarted).count();
    if (ms >= engine::SlowCalls::thresholdMs) engine::SlowCalls::Note("service set-up", name, ms);
    stepStarted = now;
}

void GruvelGlobal::Initialise() {
    stepStarted = std::chrono::steady_clock::now();
    Global::Initialise();
    // Cleared before the first Step, so the log describes this start-up alone.
    startupLog.clear();
    Step("root");
    // This does nothing while Global::instance is unset, so it has to follow the base class
    // set-up.
    GameServicesManager::Create();
    Step("game services");
    TimeChecker::Create();
    Step("network time");
    TavrelCrashReporting::Create();
    Step("crash reporting");
    Gamepad::Create();
    Step("controllers");
    // SDK identifiers are settings of the build, never literals here and never logged.
    TavrelAttribution::Setup(Setting("/attribution/devKey"), Setting("/attribution/appId"), Setting("/packageId"));
    Step("attribution");
    AdsDebugger::getText = &AdConfiguration::GetAdsDebugText;
    Step("ads debug text");
    // A value stored in these fields earlier is overwritten and one stored later wins, so moving
    // this block can change the pacing.
    AdConfiguration::maximumSecondsFirstTime = 90;
    AdConfiguration::maximumGames = 5;
    AdConfiguration::maximumGamesFirstTime = 3;
    AdConfiguration::minimumSeconds = 0;
    AdConfiguration::maximumSeconds = 90;
    AdConfiguration::adRewardPercentage = 0.25f;
    AdConfiguration::adInitialPercentage = 0.15f;
    AdConfiguration::ratePopUpRounds = {3, 25};
    Step("ad pacing defaults");
    // The lambda reads adsRemoved on each call, so a change during the session is seen without
    // another Setup.
    AdConfiguration::Setup(&GameManager::MuteGame, &GameManager::UnmuteGame,
                           [] { return GameData::adsRemoved; }, nullptr);
    Step("ad configuration");
    AdMediation::sdkKey = Setting("/ads/sdkKey");
    AdMediation::rewardedUnit = Setting("/ads/units/rewarded");
    InterstitialAd::interstitialAdUnitId = Setting("/ads/units/interstitial");
    AdMediation::secondNetworkAppKey = Setting("/ads/secondNetworkAppKey");
    AdMediation::thirdNetworkGameId = Setting("/ads/thirdNetworkGameId");
    BannerAd::bannerAdUnitId = Setting("/ads/units/banner");
    OpenAd::openAdUnitId = Setting("/ads/units/appOpen");
    BannerAd::Install();
    // The developer menu's banner is the game's banner: no banner after "Remove ads", and the
    // layouts make room for it as for any other.
    platform::DeveloperMenu::showBanner = [] { GameManager::ShowBannerAd(false); };
    Step("ad identifiers");
    // Goes on the root's own object and so shares its lifetime; an existing input manager is kept.
    if (!InputManager::instance) Owner().AddComponent<InputManager>();
    Step("input");
    GruvelMissions::Create();
    Step("missions");
    GruvelReplayManager::Create();
    Step("replays");
    SocialAppEvents::OnLaunch(Setting("/socialAppEvents/appId"));
    Step("social launch");
    Seasons::Init();
    Step("seasons");
    // Both sources are read before the next steps: CodedNotifications walks the packs at once, and
    // the store's list of non-consumable ids includes them.
    PurchasePacks::LoadAllFromCache();
    PurchasePacks::LoadAllFromResources();
    Step("purchase packs");
    CodedNotifications();
    Step("coded notifications");
    // The store gets the functions, not their results, so each list is built from the catalogues
    // as they are when it asks.
    StoreManager::Create(&GetNonConsumableProductIds, &GetConsumableProductIds);
    Step("store");
    CloudSettings::Setup();
    Step("remote configuration");
    StatsTicker::GetTickerStatsFunc = &GameData::GetStatsForTicker;
    Step("stats ticker");
    TavrelMessages::GetMessagesFromServer();
    Step("server messages");
    // Without a loaded save no session is started, and the remaining steps still run.
    if (GameData::current) GameData::StartSession();  // the start-up loads the save first
    Step("session");
    GruvelOffers::Setup();
    Step("offers");
    Analytics::LogOnline();
    Step("online report");
    // Not one of the service steps; the reminders need a home once the root exists.
    GruvelLocalNotificationsService::Create();
    Step("local notifications");
    // A game on a screen follows its own frame rate, so a slow machine steps the graphics down.
    // Headless sessions keep the packaged settings: their virtual clock measures no real speed,
    // and the pictures they take keep the full quality.
    if (!engine::Engine::Options().headless) {
        // Create may return null; the frame rate is then not followed and the start-up goes on.
        if (QualityManager* quality = QualityManager::Create()) quality->processFramerate = true;
    }
    Step("graphics quality");
}

void GruvelGlobal::LateUpdate() {
    // Colliders moved by this frame's updates are where queries and the next step look for them.
    engine::Physics::SyncTransforms();
}

// The reason is dropped on the way, so requests made for different reasons are not told apart.
void GruvelGlobal::MuteGame(const std::string&) { GameManager::MuteGame(); }
void GruvelGlobal::UnmuteGame(const std::string&) { GameManager::UnmuteGame(); }

std::string GruvelGlobal::GetStoreURL() { return Setting("/review/storePageUrl"); }

// Collects costumes, vehicles, packs and the lasting shop items, in that order. A catalogue that
// is not available is passed over, so the list can be short without the call failing. Duplicates
// are not removed: an id found in two sources appears twice.
std::vector<std::string> GruvelGlobal::GetNonConsumableProductIds() {
    std::vector<std::string> ids;
    if (auto costumes = CostumeInfoSet::Instance())
        for (const auto& c : costumes->data) ids.push_back(c.id);
    if (auto vehicles = VehicleInfoSet::Instance())
        for (const auto& v : vehicles->data) ids.push_back(v.id);
    // AllPacks rather than ValidPacks, so a pack the latter leaves out still has its id in the
    // list.
    for (const auto& pack : PurchasePacks::AllPacks()) ids.push_back(pack.productId);
    if (auto shop = ShopItemDataSet::instance())
        for (const auto& item : shop->data)
            if (!item.consumable) ids.push_back(item.ID);
    return ids;
}

// The counterpart of the list above: the same consumable flag divides the shop items, so each item
// falls into exactly one of the two lists.
std::vector<std::string> GruvelGlobal::GetConsumableProductIds() {
    std::vector<std::string> ids;
    if (auto shop = ShopItemDataSet::instance())
        for (const auto& item : shop->data)
            if (item.consumable) ids.push_back(item.ID);
    return ids;
}

namespace {
// A tap has no effect while no function is installed in handleOpenPack.
void OpenPack(const std::string& productId) {
    if (AllPacksScreen::handleOpenPack) AllPacksScreen::handleOpenPack(productId);
}

std::shared_ptr<TavrelMessages::Notification> PackNotification(const PurchasePacks::Pack& pack, const char* icon,
                                                               engine::Color tint, bool persist,
                                                               TavrelMessages::Priority priority) {
    auto n = std::make_shared<TavrelMessages::Notification>();
    // The product id doubles as the notification id; RefreshPackNotificationTranslations relies on
    // this to find the notification again.
    n->id = pack.productId;
    n->title = pack.title;
    n->sub = "t9n:notification.expand";
    n->image.url = icon;
    n->image.sdf = true;
    n->tint = tint;
    n->persist = persist;
    n->priority = priority;
    // The tap may come long after this call, so the action owns a copy of the id instead of a
    // reference to the pack.
    const std::string id = pack.productId;
    n->tapAction = [id] { OpenPack(id); };
    return n;
}
}  // namespace

void GruvelGlobal::CodedNotifications() {
    XPromo::SetupXPromoNotification();
    // Runs ahead of the IsActive checks below, which decide what is posted or removed.
    SeasonsBase::Update();
    // Both seasons must be active for the removal; with only one of them the notification is left
    // alone.
    if (SeasonsBase::IsActive("Christmas") && SeasonsBase::IsActive("ChristmasGifts"))
        TavrelMessages::RemoveNotification("Christmas_NOTIFICATION");
    if (SeasonsBase::IsActive("Halloween")) {
        // Searches all packs, so the wanted one is posted even if ValidPacks would leave it out.
        // When it is not in the list, nothing is posted.
        for (const auto& pack : PurchasePacks::AllPacks()) {
            if (pack.productId != "pack.halloween2") continue;
            // Colour channels run from 0 to 1, so 173 of 255 becomes about 0.68 and 73 about 0.29.
            TavrelMessages::AddNotification(PackNotification(pack, "res:Common/NotificationIcons/Halloween",
                                                             engine::Color{1, 173.0f / 255, 73.0f / 255, 1}, true,
                                                             TavrelMessages::Priority::High));
        }
    }
    // The first valid pack ranks above the others: three packs get Low, VeryLow and VeryLow. The
    // order of ValidPacks therefore decides which one stands out.
    bool first = true;
    for (const auto& pack : PurchasePacks::ValidPacks()) {
        TavrelMessages::AddNotification(PackNotification(pack, "res:Common/NotificationIcons/Vehicle",
                                                         engine::Color{0, 0, 0, 1}, false,
                                                         first ? TavrelMessages::Priority::Low : TavrelMessages::Priority::VeryLow));
        first = false;
    }
    // Held in a static member so that the subscription lasts beyond this call; ResetForTests
    // replaces it with an empty one.
    packTranslations = Translation::onUpdateTranslationTable.Subscribe(&RefreshPackNotificationTranslations);
    // The callback captures nothing, so it does not depend on when the result arrives.
    CloudConfig::CheckUpdateRequired([](CloudConfig::VersionCheckResult status) {
        switch (status) {
            case CloudConfig::VersionCheckResult::Valid: break;
            // Sets the lock without posting anything, whereas UpdateRequired posts a persistent
            // notification and leaves the lock untouched.
            case CloudConfig::VersionCheckResult::Blacklisted: GameManager::gameVersionLocked = true; break;
            case CloudConfig::VersionCheckResult::UpdateRequired: {
                auto n = std::make_shared<TavrelMessages::Notification>();
                n->id = "UPDATE_REQUIRED";
                n->title = Translation::Get("updatenag.title");
                n->sub = Translation::Get("updatenag.desc");
                n->image.url = "res:Common/NotificationIcons/vornygruvel_xpromo";
                n->tint = engine::Color::White();
                n->persist = true;
                n->priority = TavrelMessages::Priority::VeryHigh;
                n->tapAction = [] { Global::GoToStore(""); };
                TavrelMessages::AddNotification(n);
                break;
            }
        }
    });
}

void GruvelGlobal::RefreshPackNotificationTranslations() {
    for (const auto& pack : PurchasePacks::ValidPacks()) {
        auto n = TavrelMessages::GetNotification(pack.productId);
        // A pack without a notification is passed over, so a refresh never brings back one that
        // was removed.
        if (!n) continue;
        n->title = pack.title;
        n->sub = "t9n:notification.expand";
        // Comes after both texts are set, so whatever reacts to the update reads the finished
        // notification.
        n->OnUpdate();
    }
}

void GruvelGlobal::RegisterDeeplinkHandlers() {
    // DeepLinks logs an error for a command registered twice, so a second pass has to stop here.
    if (bDeeplinksRegistered) return;
    // The scheme alone, without "://", since DeepLinks compares it for equality with the parsed
    // scheme. While it is empty, every link is dropped.
    DeepLinks::deeplinkProtocol = "vornygruvel";
    ChallengeScreen::RegisterDeeplinkHandlers();
    HUDManager::RegisterDeeplinkHandlers();
    bDeeplinksRegistered = true;
}

// Belongs together with DeepLinks::ResetForTests. If only the command table were emptied, this
// guard would keep it empty; if only the guard were cleared, the next registration would log
// duplicates.
void GruvelGlobal::ResetForTests() {
    bDeeplinksRegistered = false;
    startupLog.clear();
    packTranslations = {};
}

}  // namespace vg
