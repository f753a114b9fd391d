// The offer registry and its services: what start-up registers, the shared random seed, the
// purchase stats, and an offer purchase that acts only on its own product.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/EconomyFixture.h"
#include "core/Translation.h"
#include "data/ShopItemDataSet.h"
#include "data/ThemeMapDatabase.h"
#include "engine/random/Random.h"
#include "missions/GruvelMissions.h"
#include "run/GameManager.h"
#include "store/GruvelOffers.h"
#include "store/RewardedOffer.h"
#include "store/StoreManager.h"

using vg::GruvelOffers;
using vg::OfferPopupController;
using vg::StoreManager;

namespace {

// Records what GruvelOffers sends out, so a test can follow an offer from registration to its
// outcome. Setup fills the list of OfferPopupController; a purchase or a video then switches
// interaction off, waits for a store event or an ad callback, and switches it on again, with
// feedback text for purchases. All of that state is static, so it is reset before and after each
// test. The hooks go in after the reset, so that the reset cannot drop them.
struct Offers : vgtest::Economy {
    std::vector<bool> interaction;
    std::vector<std::string> feedback;
    std::vector<std::string> paymentsAsked;
    void SetUp() override {
        Economy::SetUp();
        GruvelOffers::ResetForTests();
        GruvelOffers::EnableInteraction = [this](bool on) { interaction.push_back(on); };
        GruvelOffers::OnFeedback = [this](const std::string& text, bool) { feedback.push_back(text); };
        StoreManager::requestPayment = [this](const std::string& id) { paymentsAsked.push_back(id); };
    }
    void TearDown() override {
        StoreManager::requestPayment = nullptr;
        GruvelOffers::ResetForTests();
        Economy::TearDown();
    }
};

TEST_F(Offers, SetupRegistersEveryOfferOnceWithOneMileClubOfferPerTierButTheLast) {
    GruvelOffers::Setup();
    // A reference to the live list, so the later size check sees whatever a second Setup would
    // add.
    auto& offers = OfferPopupController::Instance().offers;
    std::vector<std::string> tags;
    for (const auto& o : offers) tags.push_back(o.tag);
    size_t tiers = vg::ShopItemDataSet::instance() ? vg::ShopItemDataSet::instance()->flyerMileTiers.size() : 0;
    // rfind with position 0 matches only at the start, so this counts the tags that begin with the
    // prefix.
    size_t clubs = std::count_if(tags.begin(), tags.end(), [](const std::string& t) { return t.rfind("vornymilesclub.", 0) == 0; });
    // The last tier gets no offer and five is the ceiling: four tiers give 3 offers, nine give 5.
    // Testing for more than one tier first also keeps the unsigned subtraction from wrapping when
    // there are none.
    EXPECT_EQ(clubs, tiers > 1 ? std::min<size_t>(tiers - 1, 5) : 0);
    if (clubs > 0) { EXPECT_NE(std::find(tags.begin(), tags.end(), "vornymilesclub.1"), tags.end()); }
    EXPECT_EQ(tags.front(), "headStart.1");
    EXPECT_EQ(tags.back(), "update.gift");
    // Tags need not be unique: two separate offers share this one.
    EXPECT_EQ(std::count(tags.begin(), tags.end(), "trial.vehicle"), 2);
    size_t count = offers.size();
    GruvelOffers::Setup();
    EXPECT_EQ(offers.size(), count) << "registered once per process";

    // The head-start offer never qualifies; the warm-up of the mile club is eight minutes.
    EXPECT_FALSE(offers.front().isEligible());
    // Looked up conditionally, because with fewer than two tiers no mile club offer exists.
    if (auto* club = OfferPopupController::Instance().Find("vornymilesclub.1")) {
        EXPECT_EQ(club->available, now.AddSeconds(480));
    }
}

// The mile club sells distance toward the map's last location: a player whose total distance has
// reached the furthest location of the real map is offered no more of it.
TEST_F(Offers, TheMapIsCompleteOnceTheTotalDistanceReachesItsFurthestLocation) {
    auto map = vg::ThemeMapDatabase::instance();
    ASSERT_TRUE(map);
    float furthest = map->GetFurthestDistance();
    ASSERT_GT(furthest, 0.0f);
    // The limit is inclusive: exactly the furthest distance already counts as complete, one unit
    // less does not. The values are built from the real map, so the test follows the map when
    // locations are added.
    const struct {
        float total;
        bool complete;
    } cases[] = {{0, false}, {furthest - 1, false}, {furthest, true}, {furthest + 5000, true}};
    for (const auto& c : cases) {
        G().travelledDistanceTotal = c.total;
        EXPECT_EQ(GruvelOffers::MapComplete(), c.complete) << c.total << " of " << furthest;
    }
}

TEST_F(Offers, DisablingATagSwitchesTheFirstOfferRegisteredWithIt) {
    GruvelOffers::Setup();
    auto& offers = OfferPopupController::Instance().offers;
    OfferPopupController::Instance().SetDisabled("enjoying.1");
    // These point into the controller's own list, so nothing may be registered while they are in
    // use.
    std::vector<const OfferPopupController::Offer*> enjoying;
    for (const auto& o : offers)
        if (o.tag == "enjoying.1") enjoying.push_back(&o);
    ASSERT_EQ(enjoying.size(), 2u);
    // Registration order decides which offer a shared tag reaches: the rating popup was registered
    // first, so it is switched off and the second one stays on.
    EXPECT_FALSE(enjoying[0]->enabled);
    EXPECT_EQ(enjoying[0]->popup.head, "Rate Us");
    EXPECT_TRUE(enjoying[1]->enabled);
    OfferPopupController::Instance().Set("no-such-offer", false);  // nothing
}

TEST_F(Offers, TheSharedRandomNumbersFollowTheSavesCreationMillisecond) {
    auto sequence = [this](int millisecond) {
        // Setup registers only once per process, so each run starts from a reset. The creation
        // date must be in place before Setup, because the random numbers are seeded from it there.
        GruvelOffers::ResetForTests();
        G().creationDate = engine::DateTime(2025, 1, 2, 3, 4, 5, millisecond, engine::DateTimeKind::Local);
        GruvelOffers::Setup();
        std::vector<int> draws;
        // Eight draws from a million values make it practically impossible for two different seeds
        // to look alike.
        for (int i = 0; i < 8; ++i) draws.push_back(engine::Random::Range(0, 1000000));
        return draws;
    };
    EXPECT_EQ(sequence(417), sequence(417));
    EXPECT_NE(sequence(417), sequence(418));
}

TEST_F(Offers, PowerupPackPurchasesCountAsStatsAndOtherProductsDoNot) {
    GruvelOffers::RecordPurchase("vg.armor.2");
    GruvelOffers::RecordPurchase("vg.multipickup.3");
    GruvelOffers::RecordPurchase("vg.multipickup.2");  // not in the table
    GruvelOffers::RecordPurchase("gruvel.removeads");
    // The number at the end of a product id does not give the size by itself: 2 is the large armor
    // pack, but 3 is the large megapack. The ids are therefore looked up in a table, and one that
    // is not there counts for nothing.
    EXPECT_EQ(vg::GruvelMissions::GetStat("offer_armor_large"), 1);
    EXPECT_EQ(vg::GruvelMissions::GetStat("offer_megapack_large"), 1);
    EXPECT_EQ(vg::GruvelMissions::GetStat("offer_megapack_small"), 0);
}

TEST_F(Offers, AnOfferPurchaseWaitsForItsOwnProductsFinalStateOnly) {
    GruvelOffers::StartTransaction("vg.doubler.1");
    ASSERT_EQ(paymentsAsked, std::vector<std::string>{"vg.doubler.1"});
    EXPECT_TRUE(GruvelOffers::isTransacting);
    // Interaction goes off as soon as the payment is asked for, and the final state must bring it
    // back exactly once.
    EXPECT_EQ(interaction, std::vector<bool>{false});

    // Another screen's purchase and an order from an earlier session change nothing.
    StoreManager::TransactionUpdateEvent.Raise("gruvel.removeads", StoreManager::Failed);
    StoreManager::TransactionUpdateEvent.Raise("vg.coins.1", StoreManager::Purchased);
    // This one is its own product, but Purchasing is not a final state, so the wait goes on
    // without feedback.
    StoreManager::TransactionUpdateEvent.Raise("vg.doubler.1", StoreManager::Purchasing);
    // A long time on the purchase sheet: no time-out gives up.
    world.RunFor(60);
    EXPECT_TRUE(GruvelOffers::isTransacting);
    EXPECT_TRUE(feedback.empty());

    StoreManager::TransactionUpdateEvent.Raise("vg.doubler.1", StoreManager::Purchased);
    EXPECT_FALSE(GruvelOffers::isTransacting);
    EXPECT_FALSE(GruvelOffers::popupRewardOfferQueued);
    EXPECT_EQ(interaction, (std::vector<bool>{false, true}));
    ASSERT_EQ(feedback.size(), 1u);
    EXPECT_EQ(feedback[0], vg::Translation::Get("iap.purchasesuccessful"));

    // After the end, a late duplicate is ignored.
    StoreManager::TransactionUpdateEvent.Raise("vg.doubler.1", StoreManager::Failed);
    EXPECT_EQ(feedback.size(), 1u);
}

TEST_F(Offers, ADeferredOfferPurchaseSaysSo) {
    GruvelOffers::StartTransaction("gruvel.removeads");
    StoreManager::TransactionUpdateEvent.Raise("gruvel.removeads", StoreManager::Deferred);
    ASSERT_EQ(feedback.size(), 1u);
    // Unlike Purchasing, Deferred is reported to the player at once, with a text of its own.
    // Comparing through Translation keeps the test independent of the wording.
    EXPECT_EQ(feedback[0], vg::Translation::Get("iap.transactiondeferred"));
}

TEST_F(Offers, NoVideoOfferWithoutAnAvailableVideoAndAtMostOneGrantPerShow) {
    int grants = 0;
    // Adds up the amounts, so with an amount of 1 the total equals the number of grants.
    auto onReward = [&](const std::string&, int amount) { grants += amount; };
    // Without a video the call returns false before it touches interaction, so nothing is left
    // switched off with no callback to restore it.
    EXPECT_FALSE(GruvelOffers::ShowPopupRewardAd(onReward, "HeadStartPrizeReward", "RewardAd", 1));
    EXPECT_TRUE(interaction.empty());

    std::function<void(const std::string&, int)> rewardCallback;
    std::function<void()> closeCallback;
    vg::RewardedOffer::available = [] { return true; };
    vg::RewardedOffer::show = [&](const std::string&, const std::string&, int, std::function<void(const std::string&, int)> r,
                                     std::function<void()> c) {
        // The callbacks are kept instead of called, so the test plays the ad layer and decides
        // when the reward and the close arrive.
        rewardCallback = std::move(r);
        closeCallback = std::move(c);
    };
    ASSERT_TRUE(GruvelOffers::ShowPopupRewardAd(onReward, "HeadStartPrizeReward", "RewardAd", 1));
    EXPECT_TRUE(GruvelOffers::popupRewardOfferQueued);
    rewardCallback("RewardAd", 1);
    rewardCallback("RewardAd", 1);  // the ad layer answering twice
    EXPECT_TRUE(vg::GameManager::Muted()) << "muted while the video shows";
    // The close ends the show: the queued flag and the mute are cleared and interaction returns.
    // The grant is counted only after it, so the test does not fix whether the reward is paid out
    // at once or on closing.
    closeCallback();
    EXPECT_EQ(grants, 1);
    EXPECT_FALSE(GruvelOffers::popupRewardOfferQueued);
    EXPECT_FALSE(vg::GameManager::Muted());
    EXPECT_EQ(interaction, (std::vector<bool>{false, true}));
}

}  // namespace
