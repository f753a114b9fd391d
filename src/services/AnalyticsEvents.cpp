// The game's named analytics events. Event names and parameter keys are exactly what the
// dashboards read, spelling slips included ("ammount", "Equiped", "Selected for new round").
#include <cmath>
#include <cstdint>

#include "data/GameData.h"
#include "data/GruvelThemeInfo.h"
#include "data/ThemeInfo.h"
#include "data/VehicleInfo.h"
#include "data/CostumeItemInfo.h"
#include "engine/time/WallClock.h"
#include "run/GameManager.h"
#include "services/Analytics.h"
#include "store/IAPShopScreen.h"
#include "store/StoreManager.h"
#include "world/PickupManager.h"

namespace vg {

namespace {
// Turns an index into the item's text id for the events. If the set is absent or has no entry for
// the index, the id is empty and the event is still sent.
std::string VehicleId(int index) {
    auto set = VehicleInfoSet::Instance();
    const auto* v = set ? set->GetData(index) : nullptr;
    return v ? v->id : std::string();
}

std::string CostumeId(int index) {
    auto set = CostumeInfoSet::Instance();
    const auto* c = set ? set->GetData(index) : nullptr;
    return c ? c->id : std::string();
}

// The current theme's display-name key, as stored.
std::string ThemeName() {
    // The cast gives null both for no current theme and for a theme of another class; either way
    // the event carries an empty theme.
    auto theme = std::dynamic_pointer_cast<GruvelThemeInfo>(ThemeInfo::current());
    return theme ? theme->themeUIname : std::string();
}

std::string CurrentVehicleId() { return VehicleId(GameData::GetVehicle()); }

// For events that send a flag as text. A bool handed to KVP directly is tagged BOOLEAN and reaches
// game analytics as 1 or 0, so swapping one form for the other changes the stored type.
const char* TrueFalse(bool v) { return v ? "True" : "False"; }
const char* AcceptedDeclined(bool v) { return v ? "Accepted" : "Declined"; }
// The same words in lower case, used by the offer-dismissed events. A reader of the events sees
// the two spellings as different values, so the helpers are not interchangeable.
const char* acceptedDeclined(bool v) { return v ? "accepted" : "declined"; }
}  // namespace

void Analytics::LogStartup(engine::DateTime saveFileCreationDate, int mapDistance, int coinsInBank, int costumesOwned,
                           int vehiclesOwned) {
    // Whole weeks, cut off twice: 20.5 days become 20, and 20 / 7 gives 2. A save younger than
    // seven days counts as 0.
    const double days = (engine::WallClock::UtcNow() - saveFileCreationDate).TotalDays();
    const int weeks = static_cast<int>(std::trunc(days)) / 7;
    // The two values under the Perc keys go out as passed in, so any conversion to a percentage
    // has to happen in the caller.
    _LogEvent("Startup", {{"saveAgeInWeeks", weeks},
                          {"coinsInBank", coinsInBank},
                          {"mapDistance", mapDistance},
                          {"costumesOwnedPerc", costumesOwned},
                          {"vehiclesOwnedPerc", vehiclesOwned},
                          {"iapAnything", StoreManager::PurchasedAnything()},
                          {"adsPurchased", GameData::adsRemoved},
                          {"coinDoublerPurchased", GameData::piggybankOwned},
                          {"distanceDoublerPurchased", GameData::distanceDoublerOwned},
                          {"vornyMileClubPurchased", IAPShopScreen::GetUsersFlyerMilesTier()}});
}

void Analytics::VehicleSelected(int index) { _LogEvent("VehicleSelected", {{"id", VehicleId(index)}}); }
void Analytics::CostumeSelected(int index) { _LogEvent("CostumeSelected", {{"id", CostumeId(index)}}); }

void Analytics::StartNewRound(int vehicleIndex, int costumeIndex, const std::string& location) {
    _LogEvent("Selected for new round",
              {{"costume_id", CostumeId(costumeIndex)}, {"vehicle_id", VehicleId(vehicleIndex)}, {"location", location}});
}

// Vehicle, theme and pickups are read from the game's current state, so this has to be called
// before the next run changes them. A ghost run reports 0 coins whatever coinsLastRun holds.
void Analytics::GameOver(float travelled, bool bGhostRun) {
    std::string pickups;
    // Adds a comma after each name, the last one included: two pickups A and B give "A,B,". With
    // none the text is empty and the count is 0.
    for (auto type : GameManager::pickupRecorder) pickups.append(PickupManager::PickupTypeName(type)).append(",");
    _LogEvent("GameOver", {{"type", bGhostRun ? "Ghost" : "Normal"},
                           {"travelled", static_cast<int>(std::floor(travelled))},
                           {"theme", ThemeName()},
                           {"coins", bGhostRun ? 0 : coinsLastRun},
                           {"vehicle", CurrentVehicleId()},
                           {"pickups", pickups},
                           {"pickupCount", static_cast<int>(GameManager::pickupRecorder.size())}});
}

// Shares the event name GameOver and differs by type, so a count of finished runs has to leave out
// NewBestDistance.
void Analytics::NewBest(float travelled) {
    _LogEvent("GameOver", {{"type", "NewBestDistance"}, {"travelled", static_cast<int>(std::floor(travelled))}});
}

void Analytics::GameQuit(bool bGhostRun) {
    _LogEvent("GameQuit",
              {{"type", bGhostRun ? "Ghost" : "Normal"}, {"theme", ThemeName()}, {"coins", 0}, {"vehicle", CurrentVehicleId()}});
}

// A replay is logged as a GameQuit of type Replay, without the coins and vehicle that the GameQuit
// method sends.
void Analytics::GameReplay() { _LogEvent("GameQuit", {{"type", "Replay"}, {"theme", ThemeName()}}); }

// Besides logging, this stores the count for the GameOver event that follows.
void Analytics::CoinsCollectedInRun(int coins) {
    coinsLastRun = coins;
    _LogEvent("CoinsCollected", {{"value", coins}, {"type", "PerRun"}});
}

float Analytics::CrashPosition(float positionX, float positionY) {
    // Out-of-range positions saturate instead of overflowing the conversion.
    auto whole = [](float v) -> int64_t {
        // NaN and the infinities become 0, as they have no whole part to pack.
        if (!std::isfinite(v)) return 0;
        double t = std::trunc(static_cast<double>(v));
        // The limit lies a little under 2^63 (about 9.223e18), so whatever passes both tests fits
        // in an int64_t; casting a double beyond that range is undefined.
        if (t >= 9.2e18) return INT64_MAX;
        if (t <= -9.2e18) return INT64_MIN;
        return static_cast<int64_t>(t);
    };
    // The shift is done unsigned because shifting a negative signed value left was undefined
    // before C++20. An x of 2.7 becomes 2 and adds 2 * 2^32 = 8589934592.
    const uint64_t high = static_cast<uint64_t>(whole(positionX)) << 32;
    const int64_t packed = static_cast<int64_t>(high | static_cast<uint64_t>(whole(positionY)));
    return static_cast<float>(packed);
}

void Analytics::VehicleCrash(const std::string& section, float positionX, float positionY, float /*positionZ*/) {
    _LogEvent("VehicleCrash", {{"section", section}, {"position", CrashPosition(positionX, positionY)}});
}

// Does not go through GainResource, so this call alone does not enter the coins in the resource
// flow.
void Analytics::PresentCollected(int value) { _LogEvent("PresentCollected", {{"currency", "coins"}, {"ammount", value}}); }

void Analytics::PrizeAwarded(int index, bool equipped) {
    _LogEvent("PrizeVehicle", {{"vehicleId", VehicleId(index)}, {"Equipped", TrueFalse(equipped)}});
}

void Analytics::PrizeCostumeAwarded(int index, bool equipped) {
    _LogEvent("PrizeCostume", {{"costumeId", CostumeId(index)}, {"Equipped", TrueFalse(equipped)}});
}

void Analytics::VehicleTileUnlocked(int index) { _LogEvent("VehicleTile", {{"vehicleId", VehicleId(index)}}); }
void Analytics::CostumeTileUnlocked(int index) { _LogEvent("CostumeTile", {{"costumeId", CostumeId(index)}}); }

// Both flags go out as booleans here, unlike the Equipped text of the prize events.
void Analytics::FreeTrial(int index, bool accepted, bool adSupported) {
    _LogEvent("Trial", {{"vehicleId", VehicleId(index)}, {"adSupported", adSupported}, {"accepted", accepted}});
}

void Analytics::RevivePopup(bool accepted) { _LogEvent("RevivePopup", {{"result", AcceptedDeclined(accepted)}}); }
void Analytics::SharedReplay(bool stored) { _LogEvent("ReplayShared", {{"type", stored ? "reshare" : "new"}}); }

// The accepted flag is tested first: if it is false the result is Rejected and the other flag has
// no effect.
void Analytics::ReplayChallenge(bool accepted, bool challenged) {
    _LogEvent("ReplayChallenge", {{"result", !accepted ? "Rejected" : challenged ? "Challenged" : "Watched"}});
}

void Analytics::CompletedMapMilestone(const std::string& tag, bool accepted) {
    _LogEvent("CompletedMapMilestone", {{"Reward", tag}, {"Equiped", accepted}});
}

void Analytics::PowerupMenu(const std::string& usedPowerups) { _LogEvent("PowerupMenu", {{"Equipped", usedPowerups}}); }
// The three mission events carry no parameters; the empty list makes _LogEvent call the services'
// short forms.
void Analytics::RequestedNewMissions() { _LogEvent("RequestedNewMissions", {}); }
void Analytics::CompletedAssignedMissions() { _LogEvent("CompletedAssignedMissions", {}); }
void Analytics::ClaimedRewardForMissions() { _LogEvent("ClaimedRewardForMissions", {}); }
void Analytics::MapOptionButton(const std::string& button) { _LogEvent("MapOption", {{"value", button}}); }

// The offer_and_result value joins three parts so that one field is enough to group by: offer
// "boost", claimed and accepted, gives "boost__claim__accepted". Reward types other than 0 and 1
// are sent as unknown.
void Analytics::RewardOfferDismissed(const std::string& offer, int rewardType, bool claim, bool accepted, int timeInSeconds) {
    const std::string state = claim ? "claim" : "progress";
    const std::string result = acceptedDeclined(accepted);
    _LogEvent("RewardOfferDismissed", {{"offer", offer},
                                       {"result", result},
                                       {"state", state},
                                       {"reward", rewardType == 0 ? "vehicle" : rewardType == 1 ? "costume" : "unknown"},
                                       {"timeInSeconds", timeInSeconds},
                                       {"offer_and_result", offer + "__" + state + "__" + result}});
}

void Analytics::UpgradeOfferDismissed(const std::string& offer, bool coins, bool accepted) {
    _LogEvent("UpgradeOfferDismissed",
              {{"offer", offer}, {"state", coins ? "coins" : "progress"}, {"result", acceptedDeclined(accepted)}});
}

void Analytics::RateUs(int score) { _LogEvent("RateUs", {{"score", score}}); }

void Analytics::StartRun() {
    // The UTC time follows the text without a space, so the value of type changes with the time of
    // the start.
    _LogEvent("start_run", {{"type", "start a new run" + engine::WallClock::UtcNow().ToString()}});
}

// Each camera event carries one parameter, named like the event itself and set to true, and so
// takes the path with parameters in _LogEvent.
void Analytics::ScreenshotRace() { _LogEvent("camera_button_race_screen", {{"camera_button_race_screen", true}}); }
void Analytics::ScreenshotCrash() { _LogEvent("camera_button_crash_screen", {{"camera_button_crash_screen", true}}); }
void Analytics::ScreenshotTakePhoto() { _LogEvent("camera_button_take_photo", {{"camera_button_take_photo", true}}); }
void Analytics::ScreenshotSharePhoto() { _LogEvent("camera_button_share_photo", {{"camera_button_share_photo", true}}); }
void Analytics::ScreenshotBack() { _LogEvent("camera_button_back", {{"camera_button_back", true}}); }

void Analytics::AdvertisingEvent(const std::string& zone, const std::string& result) {
    _LogEvent("Ad", {{"zone", zone}, {"result", result}});
}
// Rewarded, interstitial and open ads share the event AdWatched and are told apart by type; only
// the rewarded one has an id.
void Analytics::RewardAdSuccess(const std::string& id) { _LogEvent("AdWatched", {{"type", "reward"}, {"id", id}}); }
void Analytics::RewardAdConversion(const std::string& id) { _LogEvent("rewardadconversion", {{"type", "reward"}, {"id", id}}); }
void Analytics::InterstitialAdSuccess() { _LogEvent("AdWatched", {{"type", "interstitial"}}); }
void Analytics::OpenAdAdSuccess() { _LogEvent("AdWatched", {{"type", "openad"}}); }

void Analytics::IAPEvent(const std::string& action, const std::string& product) {
    _LogEvent("IAP", {{"action", action}, {"product", product}});
}

// Reports the action with its cost but does not book the coins as spent; that takes a call to
// SpendResource.
void Analytics::CoinsForProductEvent(const std::string& action, const std::string& product, int cost) {
    _LogEvent("CoinsForProduct", {{"action", action}, {"product", product}, {"cost", cost}});
}

void Analytics::Upgrade(const std::string& id, const std::string& method, int increase) {
    _LogEvent("Upgrade", {{"type", method}, {"id", id}, {"increase", increase}});
}

// This and the next two events put the same argument under different keys: "game" here, "banner"
// in GameOverBanner and "offer" in NotificationOffer.
void Analytics::TavrelScreenBanner(const std::string& bannerName, bool accepted) {
    _LogEvent("TavrelScreenBanner", {{"game", bannerName}, {"result", AcceptedDeclined(accepted)}});
}

void Analytics::GameOverBanner(const std::string& bannerName, bool accepted) {
    _LogEvent("GameOverBanner", {{"banner", bannerName}, {"result", AcceptedDeclined(accepted)}});
}

void Analytics::NotificationOffer(const std::string& bannerName, bool accepted) {
    _LogEvent("NotificationOffer", {{"offer", bannerName}, {"result", AcceptedDeclined(accepted)}});
}

void Analytics::PopupOfferDismissed(const std::string& offer, const std::string& label, bool accepted, int timeInSeconds,
                                    int templateIndex) {
    // Used twice below, alone and joined. The joined value has two parts, such as
    // "boost__declined", without the state that RewardOfferDismissed puts in the middle.
    const std::string result = acceptedDeclined(accepted);
    _LogEvent("PopupOfferDismissed", {{"result", result},
                                      {"label", label},
                                      {"offer", offer},
                                      {"timeInSeconds", timeInSeconds},
                                      {"offer_and_result", offer + "__" + result},
                                      {"template", templateIndex}});
}

}  // namespace vg
