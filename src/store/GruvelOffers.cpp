/*
 * Builds the list of offer popups once at start-up and carries out what their buttons do: show a
 * rewarded video or buy a product. Setup reads texts and settings at once, while the rules it
 * stores are asked later and see the current stats. A video goes through ShowPopupRewardAd and a
 * purchase from StartTransaction to OnTransactionUpdate; both turn EnableInteraction off and
 * popupRewardOfferQueued on, and undo this at the end. The first trial offer's rule, texts and
 * buttons share trialIndex, so its rule has to run before its texts are refreshed.
 */
#include "store/GruvelOffers.h"

#include <algorithm>
#include <map>

#include "core/Global.h"
#include "core/Translation.h"
#include "core/TavrelString.h"
#include "data/GameData.h"
#include "data/ShopItemDataSet.h"
#include "data/ThemeMapDatabase.h"
#include "data/VehicleInfo.h"
#include "engine/random/Random.h"
#include "engine/time/WallClock.h"
#include "missions/GruvelMissions.h"
#include "screens/hub/HubPanel.h"
#include "services/Analytics.h"
#include "services/CloudSettings.h"
#include "store/AdConfiguration.h"
#include "store/IAPShopScreen.h"
#include "store/RewardedOffer.h"
#include "store/TransactionStatus.h"
#include "ui/CoinBlinger.h"

namespace vg {

namespace {

using Popup = TavrelMessages::Popup;

// Works byte by byte on the letters a to z alone, so accented and non-Latin letters in a
// translated text stay as they are.
std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// An empty icon leaves hasImage untouched, so the popup can tell a plain button from one with a
// picture. A button without an action keeps an empty function, which must be tested before it is
// called.
Popup::ButtonInfo Button(std::string label, std::function<void()> action = {}, std::string icon = {}) {
    Popup::ButtonInfo b;
    b.label = std::move(label);
    b.action = std::move(action);
    if (!icon.empty()) {
        b.image.url = std::move(icon);
        b.hasImage = true;
    }
    return b;
}

// Close and abort handlers are not set here: Setup adds them to the registered copy, because the
// popup is moved into the registry.
Popup MakePopup(std::string head, std::string body, std::string icon, std::vector<Popup::ButtonInfo> buttons) {
    Popup p;
    p.head = std::move(head);
    p.body = std::move(body);
    p.icon.url = std::move(icon);
    p.buttons = std::move(buttons);
    return p;
}

constexpr const char* kAdIcon = "res:Common/Offers/Images/ad.png";

// Read anew at each call: Setup puts the value into the popup's text, and OnHeadStartAdResult
// reads it again when it schedules the head start.
float HeadStartLength() { return CloudSettings::GetFloat("headstart-length", 750); }

struct TrialPair {
    const char* vehicleId;
    const char* head;
    const char* body;
};
// The order is the order in which the trials are offered, since trialIndex walks through this
// array from the front.
constexpr TrialPair kTrials[] = {{"car.stallion", "t9n:offerwall.trial.prompt.1", "offerwall.trial.prompt.1.desc"},
                                 {"car.fastback", "t9n:offerwall.trial.prompt.2", "offerwall.trial.prompt.2.desc"}};
// Position in kTrials of the trial to offer next. It may equal the array's size after a claim or
// an abort; TrialEligible then starts again at 0. It lives in memory, so each process begins with
// the first pair.
int trialIndex = 0;

// Gives -1 while the vehicle set is absent. The pair must be a valid position in kTrials, as it is
// not checked here.
int TrialVehicleIndex(int pair) {
    auto set = VehicleInfoSet::Instance();
    return set ? set->GetIndex(kTrials[pair].vehicleId) : -1;
}

// The trial rule: past the end back to 0, then past vehicles the player has, without wrapping.
bool TrialEligible() {
    // Asking this rule can move trialIndex, and the popup's refresh function then reads the
    // position it was left at.
    constexpr int count = static_cast<int>(std::size(kTrials));
    if (trialIndex >= count) trialIndex = 0;
    while (trialIndex < count && GameData::GetVehicleAvailable(TrialVehicleIndex(trialIndex))) ++trialIndex;
    // Stopping here, not wrapping, delays the earlier pairs by one call. With trialIndex 1 and the
    // second vehicle owned, the walk ends at 2 and the answer is no; the next call starts at 0 and
    // can offer the first vehicle.
    if (trialIndex >= count) return false;
    if (!RewardedOffer::IsAvailable()) return false;
    // An id unknown to the vehicle set gives -1 and is not offered, and a trial in progress blocks
    // a new one.
    if (TrialVehicleIndex(trialIndex) < 0 || GameData::IsTrial()) return false;
    // The stored start is converted with ToLocal to match the clock it is subtracted from. The
    // comparison below is strict, so a wait of exactly the cooldown is still too short.
    double minutes = (engine::WallClock::Now() - GameData::GetTrialStartTime().ToLocal()).TotalMinutes();
    return minutes > GameData::trialCooldown();
}

// Interaction and the queue flag are restored whatever the amount; the head start and the delay of
// the next interstitial need a positive one.
void OnHeadStartAdResult(const std::string&, int amount) {
    if (GruvelOffers::EnableInteraction) GruvelOffers::EnableInteraction(true);
    GruvelOffers::popupRewardOfferQueued = false;
    if (amount > 0) {
        AdConfiguration::DelayInterstitialAd();
        GameData::ScheduleFreeHeadStart(static_cast<int>(HeadStartLength()));
    }
}

}  // namespace

// ---- registry ----

OfferPopupController& OfferPopupController::Instance() {
    // Created at the first call and kept until the process ends, so references to the controller
    // stay valid.
    static OfferPopupController controller;
    return controller;
}

// The returned reference points into the vector, and a later push_back may move the elements.
// Finish with it before adding the next offer, as Setup does with offers.back().
OfferPopupController::Offer& OfferPopupController::AddOffer(const std::string& tag, int group, int templateIdx, int priority,
                                                            TavrelMessages::Popup popup, std::function<bool()> isEligible,
                                                            std::function<void(TavrelMessages::Popup&)> refreshPopup,
                                                            float cooloffInSeconds, float warmupInSeconds) {
    Offer offer;
    offer.tag = tag;
    offer.groupIdx = group;
    offer.templateIdx = templateIdx;
    offer.priority = priority;
    offer.popup = std::move(popup);
    offer.isEligible = std::move(isEligible);
    offer.refreshPopup = std::move(refreshPopup);
    offer.cooloffPeriod = cooloffInSeconds;
    offer.warmupPeriod = warmupInSeconds;
    // The warm-up counts from registration: the distance packs' 480 seconds keep them back until
    // eight minutes after Setup ran.
    offer.available = engine::WallClock::UtcNow().AddSeconds(warmupInSeconds);
    offers.push_back(std::move(offer));
    return offers.back();
}

// Searches in registration order, so when two offers carry one tag the earlier one is found.
OfferPopupController::Offer* OfferPopupController::Find(const std::string& tag) {
    for (Offer& offer : offers)
        if (TavrelString::Compare(offer.tag, tag)) return &offer;
    // Callers must allow for null; Set treats it as nothing to do.
    return nullptr;
}

void OfferPopupController::Set(const std::string& id, bool value) {
    if (Offer* offer = Find(id)) offer->enabled = value;
}

// ---- offers ----

std::string GruvelOffers::MileClubProduct(int tier) {
    // The ids skip numbers, so they cannot be computed from the tier: tier 2 is vg.distance.3, but
    // tier 3 is vg.distance.6. A new tier has to be added here in its place.
    static const char* const products[] = {"vg.distance.1", "vg.distance.2", "vg.distance.3", "vg.distance.6", "vg.distance.7"};
    return tier >= 0 && tier < static_cast<int>(std::size(products)) ? products[tier] : std::string();
}

// Read at each call, so the distance packs' rule follows the setting in force when it is asked.
float GruvelOffers::VORNY_MILE_CLUB_THRESHOLD() {
    return CloudSettings::GetFloat("offers--vorny-mile-club-threshold", 1000);
}

// Without a map the answer is no, which leaves the distance packs open to their other conditions.
// Standing exactly at the furthest distance counts as complete.
bool GruvelOffers::MapComplete() {
    auto map = ThemeMapDatabase::instance();
    return map && GameData::GetTravelledDistanceTotal() >= map->GetFurthestDistance();
}

// Offer counters are kept with the mission stats, so both systems read the same numbers.
int GruvelOffers::GetStat(const std::string& key) { return GruvelMissions::GetStat(key); }
void GruvelOffers::IncrementStat(const std::string& key, int) { GruvelMissions::AddStat(key); }

// Translations, cloud settings, the shop data and the save must be ready before this call, since
// they are read while registering. A later call does nothing as long as the list holds an offer,
// so it cannot pick up values that arrived late.
void GruvelOffers::Setup() {
    OfferPopupController& registry = OfferPopupController::Instance();
    if (!registry.offers.empty()) return;  // once per process

    // 1. Head start by video (its rule never answers yes).
    registry.AddOffer(
        "headStart.1", AfterGameover, 3, 1,
        MakePopup(Upper(Translation::Get("offerwall.headstart")),
                  Translation::Format("offerwall.headstart.desc", static_cast<int>(HeadStartLength())),
                  "res:VornyGruvel/Offers/Images/shield.png",
                  {Button(Translation::Get("popup.sure"),
                          [] { ShowPopupRewardAd(&OnHeadStartAdResult, "HeadStartPrizeReward", "RewardAd", 1); }, kAdIcon),
                   Button(Upper(Translation::Get("startscreen.xPromotion.no")))}),
        [] { return false; }, -1, 0);
    // The handler goes on the registered copy through offers.back(), so this line has to follow
    // its AddOffer directly.
    registry.offers.back().popup.onClose = [] { OfferPopupController::Instance().SetDisabled("headStart.1"); };

    // 2. Rate us with stars.
    // Submit sends the stars; a low rating opens the feedback mail, a high one the store page.
    registry.AddOffer("enjoying.1", Special, 5, 1, MakePopup("Rate Us", "", "", {Button("Submit", [] {
                          // The rating is shared static state and is read when Submit is pressed,
                          // not at registration. Three stars lead to the mail and four to the
                          // store page.
                          const int stars = StarButton::rating;
                          Analytics::RateUs(stars);
                          if (stars < 4) HubPanel::OpenMail("Vorny Gruvel", stars);
                          else Global::GoToStore("");
                      })}),
                      [] { return true; }, 0, 0);
    registry.offers.back().popup.onClose = [] { OfferPopupController::Instance().SetDisabled("enjoying.1"); };

    // 3. Are you enjoying the game? After the runs the pacing names.
    registry.AddOffer(
        "enjoying.1", AfterGameover, 0, 1,
        MakePopup("", Translation::Format("offerwall.enjoying.1", "Vorny Gruvel"), "",
                  {Button("t9n:popup.no", [] { OfferPopupController::Instance().SetDisabled("enjoying.1"); }),
                   Button("t9n:popup.yes", [] { popupRewardOfferQueued = true; })}),
        [] {
            // Any value of rate_me other than 0 ends this question for good, whatever the number
            // of rounds.
            if (GetStat("rate_me") != 0) return false;
            int rounds = GetStat("rounds");
            const auto& at = AdConfiguration::ratePopUpRounds;
            // The round count must match a listed number exactly. If the list holds 5, the offer
            // is eligible at 5 rounds and no longer at 6.
            return std::find(at.begin(), at.end(), rounds) != at.end();
        },
        0, 0);

    // 4. Remove ads.
    registry.AddOffer("removeads", AfterGameover, -1, 0,
                      MakePopup("t9n:offerwall.removeads.1", "t9n:offerwall.removeads.1.desc",
                                "res:Common/Offers/Images/no-ads.png",
                                {Button("t9n:popup.sure", [] { StartTransaction("gruvel.removeads"); })}),
                      [] { return !GameData::adsRemoved && GetStat("interstitials") > 5; }, -1, 0);

    // 5. The distance packs, one per mile-club tier but the last.
    std::vector<float> tiers;
    // If the shop data is absent now, the list stays empty and no distance pack is registered.
    if (auto shop = ShopItemDataSet::instance()) tiers = shop->flyerMileTiers;
    // The last tier gets no pack because each pack's text names the tier above its own. The size
    // is cast to int, and an empty list ends the loop at once.
    for (int i = 0; i + 1 < static_cast<int>(tiers.size()); ++i) {
        std::string product = MileClubProduct(i);
        // MileClubProduct knows five tiers, so a longer tier list stops here instead of
        // registering a pack without a product.
        if (product.empty()) break;
        // The tier is captured by value, since the rule is asked long after the loop variable is
        // gone.
        auto rule = [i] {
            // The tier must match exactly, so no more than one of the packs can be eligible at a
            // time.
            if (MapComplete() || IAPShopScreen::GetUsersFlyerMilesTier() != i) return false;
            // The coin doubler comes first: the player must have closed its offer or own it
            // already.
            if (!rejectedCoinDoubledIAP && !GameData::piggybankOwned) return false;
            if (GetStat("bonus_doublers") <= 2) return false;
            float threshold = VORNY_MILE_CLUB_THRESHOLD();
            // The first approach comes earlier: with a threshold of 1000, a
            // GetTravelledDistanceMax above 700 is enough. Once the first pack's popup has been
            // closed, travelledDistance must exceed the full 1000.
            if (GetStat("offer_vorny_mile_club") == 0) return 0.7f * threshold < GameData::GetTravelledDistanceMax();
            return threshold < GameData::travelledDistance;
        };
        // The product id doubles as the key of the body text. Pack 0 fills in tiers[1], pack 1
        // tiers[2], and so on.
        Popup popup = MakePopup(i == 0 ? "t9n:offerwall.milesclub.2" : "t9n:offerwall.milesclub.1",
                                Translation::Format(product, static_cast<int>(tiers[static_cast<size_t>(i) + 1])),
                                "res:VornyGruvel/Map/Images/Vorny_Logo_color.png",
                                {Button("t9n:popup.sure", [product] { StartTransaction(product); })});
        // The first pack's closing is what moves the rule above from the 0.7 test to the full
        // threshold, for all packs, as they share this stat.
        if (i == 0) popup.onClose = [] { IncrementStat("offer_vorny_mile_club", 1); };
        // Tags count from 1 while tiers count from 0: the pack of tier 0 is vornymilesclub.1.
        registry.AddOffer("vornymilesclub." + std::to_string(i + 1), AfterGameover, -1, 0, std::move(popup), rule, -1, 480);
    }

    // 6. The coin doubler.
    registry.AddOffer("coindoubler", AfterGameover, -1, 0,
                      MakePopup("t9n:offerwall.coindoubler.1", "t9n:offerwall.coindoubler.1.desc",
                                "res:Common/Offers/Images/coinpile.png",
                                {Button("t9n:popup.sure", [] { StartTransaction("vg.doubler.1"); })}),
                      [] { return !GameData::piggybankOwned && GetStat("bonus_doublers") > 2; }, -1, 0);
    // This opens the distance packs to a player who has not bought the doubler. The flag starts as
    // false in each process.
    registry.offers.back().popup.onClose = [] { rejectedCoinDoubledIAP = true; };

    // The engine's shared random numbers follow from the save's creation millisecond.
    engine::Random::InitState(GameData::GetCreationDate().Millisecond());

    // 7. Vehicle trials by video.
    registry.AddOffer(
        "trial.vehicle", AfterGameover, 6, 1,
        MakePopup("", "", "",
                  {Button(Upper(Translation::Get("common.claim")),
                          [] {
                              // Taken before trialIndex moves on and captured by value, because
                              // the ad's result may come later and must grant the vehicle that was
                              // offered.
                              int vehicle = TrialVehicleIndex(trialIndex);
                              ShowPopupRewardAd(
                                  [vehicle](const std::string&, int amount) {
                                      // The index can be -1 when the vehicle set was absent at the
                                      // press; nothing is then granted even if the ad paid out.
                                      if (amount > 0 && vehicle >= 0) {
                                          GameData::ActivateTrial(vehicle);
                                          GameData::SetVehicle(vehicle);
                                          AdConfiguration::DelayInterstitialAd();
                                      }
                                  },
                                  "Trial", "trial", 1);
                              // Moves on whatever becomes of the ad, so the next offer shows the
                              // next pair.
                              ++trialIndex;
                          },
                          kAdIcon),
                   Button(Upper(Translation::Get("startscreen.xPromotion.no")))}),
        &TrialEligible,
        [](Popup& popup) {
            // A claim or abort of the last pair leaves trialIndex at the array's size, and reading
            // kTrials there would be out of bounds. The texts then stay as they were.
            if (trialIndex >= static_cast<int>(std::size(kTrials))) return;
            popup.head = kTrials[trialIndex].head;
            popup.body = Translation::Format(kTrials[trialIndex].body, 5);
        },
        CloudSettings::GetFloat("trial-vehicle-warmup", 300), CloudSettings::GetFloat("trial-vehicle-cooldown", 300));
    // Turning the offer away by aborting also moves on to the next pair, as a claim does.
    registry.offers.back().popup.onAbort = [] { ++trialIndex; };

    // 8. One more trial run by video.
    registry.AddOffer("trial.vehicle", AfterGameover, 7, 5,
                      MakePopup("t9n:offerwall.trialextend.prompt.2", "", "",
                                {Button(""),
                                 Button("t9n:common.claim",
                                        [] {
                                            // Kept from the moment of the press, so the reward
                                            // renews the trial of the same vehicle whatever the
                                            // trial state is when the ad ends.
                                            int vehicle = GameData::GetTrialVehicle();
                                            ShowPopupRewardAd(
                                                [vehicle](const std::string&, int amount) {
                                                    if (amount > 0) {
                                                        GameData::ActivateTrial(vehicle);
                                                        GameData::SetVehicle(vehicle);
                                                        AdConfiguration::DelayInterstitialAd();
                                                    } else {
                                                        // An ad that ends without a reward ends the trial,
                                                        // just as the refusing button and the abort handler
                                                        // do.
                                                        GameData::CancelTrial();
                                                    }
                                                },
                                                "TrialExtend", "trial", 1);
                                        },
                                        kAdIcon),
                                 Button(Upper(Translation::Get("startscreen.xPromotion.no")), [] { GameData::CancelTrial(); })}),
                      [] {
                          // Applies between the last trial run and the end of the trial: a trial
                          // vehicle is still set but no runs remain.
                          return RewardedOffer::IsAvailable() && GameData::GetTrialVehicle() >= 0 &&
                                 GameData::GetTrialRunsRemaining() <= 0;
                      },
                      [](Popup& popup) { popup.body = Translation::Get("offerwall.trialextend.prompt.2.desc"); }, 0, 0);
    registry.offers.back().popup.onAbort = [] { GameData::CancelTrial(); };

    // 9. A gift of coins for players of an earlier version.
    int award = CloudSettings::GetInt("upgrades-update-reward", 150);
    // The award is read once and captured, so the number on the button and the coins paid are the
    // same even if the setting changes later.
    registry.AddOffer("update.gift", BeforeGameover, 3, 1,
                      MakePopup(Upper(Translation::Get("gameoverscreen.reward.powerup")),
                                Translation::Get("gameoverscreen.reward.powerup.desc"),
                                "res:VornyGruvel/Offers/Images/powerups.png",
                                {Button("+" + std::to_string(award),
                                        [award] {
                                            GameData::AddPresentCoins(award);
                                            CoinBlinger::SpawnBling(glm::vec3(0), award, false);
                                        },
                                        "res:Common/Offers/Images/coin.png"),
                                 Button(Upper(Translation::Get("startscreen.xPromotion.no")))}),
                      [] { return GameData::isOldVersion() || GetStat("rounds") > 0; }, 0, 0);
}

// The table is built at the first call and shared by later ones. A product missing from it is
// still recorded but raises no stat.
void GruvelOffers::RecordPurchase(const std::string& productId) {
    static const std::map<std::string, std::string> stats = {
        {"vg.armor.1", "offer_armor_small"},        {"vg.armor.2", "offer_armor_large"},
        {"vg.mguns.1", "offer_lmg_small"},          {"vg.mguns.2", "offer_lmg_large"},
        {"vg.rockets.1", "offer_missiles_small"},   {"vg.rockets.2", "offer_missiles_large"},
        {"vg.shield.1", "offer_shield_small"},      {"vg.shield.2", "offer_shield_large"},
        {"vg.multipickup.1", "offer_megapack_small"}, {"vg.multipickup.3", "offer_megapack_large"},
    };
    // Repeated purchases are appended again, so the list shows each grant in order.
    recordedPurchases.push_back(productId);
    auto it = stats.find(productId);
    if (it != stats.end()) GruvelMissions::AddStat(it->second);
}

// Kept in UTC, like the offers' available time, so the two can be compared directly.
void GruvelOffers::OfferShownEvent() { lastOfferShown = engine::WallClock::UtcNow(); }

bool GruvelOffers::ShowPopupRewardAd(std::function<void(const std::string&, int)> onReward, const std::string& placement,
                                     const std::string& reward, int count) {
    // Leaves before any state changes: interaction stays on, the flag is untouched and onReward is
    // not called.
    if (!RewardedOffer::IsAvailable()) return false;
    if (EnableInteraction) EnableInteraction(false);
    // Set before Show, so that a closing callback arriving at once has the last word and the flag
    // does not stay on.
    popupRewardOfferQueued = true;
    RewardedOffer::Show(placement, reward, count, std::move(onReward), [] {
        if (EnableInteraction) EnableInteraction(true);
        popupRewardOfferQueued = false;
    });
    return true;
}

void GruvelOffers::StartTransaction(const std::string& productId) {
    // The flag and the product must be in place before the request, because OnTransactionUpdate
    // ignores a state that matches no running purchase.
    isTransacting = true;
    transactionProduct = productId;
    if (EnableInteraction) EnableInteraction(false);
    // Held in a static member so that the subscription outlasts this call; OnTransactionUpdate
    // drops it at the final state.
    transactionSubscription = StoreManager::TransactionUpdateEvent.Subscribe(&GruvelOffers::OnTransactionUpdate);
    popupRewardOfferQueued = true;
    // Refused at once (no store): it ends as a failed purchase does, without waiting.
    if (!StoreManager::RequestProductPayment(productId)) OnTransactionUpdate(productId, StoreManager::Failed);
}

void GruvelOffers::OnTransactionUpdate(const std::string& productId, StoreManager::SKPaymentTransactionState state) {
    if (!isTransacting || productId != transactionProduct) return;  // another screen's purchase
    // Purchasing is an interim state: the subscription and the lock on interaction stay until
    // another state arrives.
    if (state == StoreManager::Purchasing) return;
    // All purchase state is cleared before the hooks run, so a hook that starts another purchase
    // does not have its new state wiped. productId is not read after this point, as it could refer
    // to the string being cleared.
    isTransacting = false;
    transactionProduct.clear();
    transactionSubscription = {};
    popupRewardOfferQueued = false;
    if (EnableInteraction) EnableInteraction(true);
    // The message is chosen by the state, so success and failure share this one path.
    if (OnFeedback) {
        OnFeedback(Translation::Get(PurchaseStateKey(state)), true);
    }
}

// Emptying the registry is what lets Setup register again. The hooks are dropped too, so no test
// calls into objects of an earlier one.
void GruvelOffers::ResetForTests() {
    OfferPopupController::Instance().offers.clear();
    recordedPurchases.clear();
    rejectedCoinDoubledIAP = haveDoubledDistance = popupRewardOfferQueued = isTransacting = false;
    transactionProduct.clear();
    transactionSubscription = {};
    EnableInteraction = nullptr;
    OnFeedback = nullptr;
    RewardedOffer::ResetForTests();
    trialIndex = 0;
}

}  // namespace vg
