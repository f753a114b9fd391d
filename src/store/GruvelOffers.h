#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/event/Event.h"
#include "engine/time/DateTime.h"
#include "services/TavrelMessages.h"
#include "store/StoreManager.h"

namespace vg {

// The registry of offer popups, in registration order. The game registers them and presents none;
// a presenter would choose among enabled, eligible offers of a group by priority, warm-up and
// cool-off, and set GruvelOffers' EnableInteraction and OnFeedback hooks.
class OfferPopupController {
public:
    struct Offer {
        std::string tag;
        TavrelMessages::Popup popup;
        std::function<bool()> isEligible;
        int views = 0;
        float cooloffPeriod = 0, warmupPeriod = 0;
        engine::DateTime available;  // UTC: registration time plus warm-up
        int groupIdx = 0;
        int templateIdx = 0;
        std::function<void(TavrelMessages::Popup&)> refreshPopup;
        bool enabled = true;
        int priority = 0;
    };

    static OfferPopupController& Instance();

    Offer& AddOffer(const std::string& tag, int group, int templateIdx, int priority, TavrelMessages::Popup popup,
                    std::function<bool()> isEligible, std::function<void(TavrelMessages::Popup&)> refreshPopup,
                    float cooloffInSeconds, float warmupInSeconds);
    Offer& AddOffer(const std::string& tag, int group, int templateIdx, int priority, TavrelMessages::Popup popup,
                    std::function<bool()> isEligible, float cooloffInSeconds, float warmupInSeconds) {
        return AddOffer(tag, group, templateIdx, priority, std::move(popup), std::move(isEligible), {}, cooloffInSeconds,
                        warmupInSeconds);
    }
    // The first offer with the tag is switched; nothing when none has it.
    void Set(const std::string& id, bool value);
    void SetDisabled(const std::string& id) { Set(id, false); }
    Offer* Find(const std::string& tag);

    std::vector<Offer> offers;  // stable: offers are only appended
};

// The game's offers: their registration at start-up (which also seeds the engine's shared random
// generator), the purchase stats of power-up packs, and the offer purchase.
class GruvelOffers {
public:
    enum Group { BeforeGameover = 1, AfterGameover = 2, Special = 3 };

    static void Setup();
    // A granted consumable purchase: power-up packs count as mission stats.
    static void RecordPurchase(const std::string& productId);
    static void OfferShownEvent();

    // An offer purchase: acts only on its own product's final state, and waits for the store's
    // answer however long the purchase sheet stays open.
    static void StartTransaction(const std::string& productId);
    static void OnTransactionUpdate(const std::string& productId, StoreManager::SKPaymentTransactionState state);

    // Offers its ad only while a rewarded video is available (RewardedOffer).
    static bool ShowPopupRewardAd(std::function<void(const std::string&, int)> onReward, const std::string& placement,
                                  const std::string& reward, int count);

    // The player's total distance has reached the map's furthest location.
    static bool MapComplete();
    static float VORNY_MILE_CLUB_THRESHOLD();
    static int GetStat(const std::string& key);
    static void IncrementStat(const std::string& key, int value);
    // The mile-club tier products, by tier; empty past the fifth tier.
    static std::string MileClubProduct(int tier);

    static inline std::vector<std::string> recordedPurchases;
    static inline bool rejectedCoinDoubledIAP = false;
    static inline engine::DateTime lastOfferShown;
    static inline bool haveDoubledDistance = false;
    // For a screen that presents offers; the game presents none, so nothing sets them.
    static inline std::function<void(bool)> EnableInteraction;
    static inline std::function<void(const std::string&, bool)> OnFeedback;
    static inline bool popupRewardOfferQueued = false;
    static inline bool isTransacting = false;
    static inline std::string transactionProduct;

    static void ResetForTests();

private:
    static inline engine::Subscription transactionSubscription;
};

}  // namespace vg
