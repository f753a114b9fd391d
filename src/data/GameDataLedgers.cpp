// Coins, power-ups held and distances, each the sum of ledgers of the save record.
#include <algorithm>
#include <limits>

#include "data/GameData.h"
#include "services/Analytics.h"
#include "services/CloudSettings.h"
#include "store/GruvelOffers.h"

namespace vg {

namespace {

// Keeps coins, held power-ups and distances as ledgers of the current save record, and works out
// each balance by summing them when asked, so no stored total can drift from its parts. Earning
// raises one ledger, while spending first checks the sum and then moves the matching spent ledger.
// A store purchase runs through ApplyConsumable, AddShopItem and ApplyConsumableShopItem down to
// the same ledgers, followed by a synchronous save that decides whether the grant stays. The
// ledger functions reach the record through G(), which dereferences `current`, so a record has to
// be in place before they are called.
GameData& G() { return *GameData::current; }

// Sums of 32-bit ledgers are taken in 64 bits and saturated, so a damaged ledger cannot wrap.
int Saturate(int64_t v) {
    // A sum of 3,000,000,000 comes back as 2,147,483,647 instead of wrapping to a negative
    // balance.
    return static_cast<int>(std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// The coin ledgers of spending count upwards, because GetTotalCoinCount subtracts them: with a
// balance of 100, spending 30 adds 30 to the ledger and leaves 70. Spending 0 succeeds and changes
// nothing.
bool Spend(int32_t& ledger, int coins) {
    if (coins < 0 || coins > GameData::GetTotalCoinCount()) return false;
    ledger += coins;
    return true;
}

// Unlike coins, the spent ledger of a power-up runs downwards from zero and is added into the held
// count. With 2 from milestones and 1 purchased, one use sets spent to -1 and the total to 2. The
// caller must pass the held count of the same power-up as the ledger.
bool UsePowerup(int32_t& spent, int held) {
    if (held <= 0) return false;
    spent -= 1;
    return true;
}

}  // namespace

// ---- coins ----

int GameData::GetTotalCoinCount() {
    const GameData& g = G();
    // The first operand is widened so that the whole chain, evaluated left to right, is computed
    // in 64 bits. The coins of the running session and the store's bonus coins are process-wide
    // values outside the record, yet they count as spendable here.
    int64_t sum = int64_t{coinsCollected} + g.coinsCollectedTotal + g.coinsByAd + g.coinsByPresent + g.coinsByMission +
                  storeBonusCoins + g.coinsfromcarsforcoins + g.coinsPurchased + g.coinsFromMilestones -
                  g.coinsSpentPrizes - g.coinsSpentProducts - g.coinsSpentRevives;
    return Saturate(sum);
}

// Spending never lowers this figure. It also leaves out the session's uncommitted coins, the store
// bonus and the cars-for-coins ledger, so it can't be used as a balance.
int GameData::GetCoinEarnTotal() {
    const GameData& g = G();
    return Saturate(int64_t{g.coinsCollectedTotal} + g.coinsByAd + g.coinsByPresent + g.coinsByMission +
                    g.coinsPurchased + g.coinsFromMilestones);
}

void GameData::AddCoinsByAd(int coins) { G().coinsByAd += coins; }
void GameData::AddPresentCoins(int coins) { G().coinsByPresent += coins; }
void GameData::AddMissionCoins(int coins) { G().coinsByMission += coins; }
void GameData::AddCoinsByCoinsForCars(int coins) { G().coinsfromcarsforcoins += coins; }
void GameData::AddMilestoneCoins(int coins) { G().coinsFromMilestones += coins; }
// Must accept a negative amount, since a purchase whose save failed is taken back through this
// same path.
void GameData::AddCoinsByPurchase(int coins) { G().coinsPurchased += coins; }

bool GameData::SpendCoinsOnPrize(int coins) { return Spend(G().coinsSpentPrizes, coins); }
bool GameData::SpendCoinsOnProduct(int coins) { return Spend(G().coinsSpentProducts, coins); }

// Lowers the spent ledger rather than crediting an earning one, so GetCoinEarnTotal is unaffected.
// The bound keeps the ledger from going below zero: after 100 spent, a refund of 101 is refused.
bool GameData::RefundCoinsSpentOnPrize(int coins) {
    int32_t& spent = G().coinsSpentPrizes;
    if (coins < 0 || coins > spent) return false;
    spent -= coins;
    return true;
}

int GameData::GetCoinValue() {
    // The bonuses multiply each other: a base of 5 with the piggy bank and the double-coins period
    // gives 20, and a coin multiplier of 2 makes it 40.
    int value = CloudSettings::GetInt("collected-coin-value", 5);
    if (piggybankOwned) value *= 2;
    if (doubleCoinsBonus) value *= 2;
    return value * G().coinMultiplier;
}

// The value is fixed at pickup, so a bonus that starts or ends mid-run changes only the coins
// collected afterwards.
void GameData::AddCollectedCoin() { coinsCollected += GetCoinValue(); }

// ---- power-ups ----

int GameData::GetTotalShieldCount() { return G().shieldsSpent + G().shieldsByMilestone + G().shieldsByPurchase; }
int GameData::GetTotalLMGCount() { return G().lmgsSpent + G().lmgsByMilestone + G().lmgsByPurchase; }
int GameData::GetTotalRocketCount() { return G().rocketsSpent + G().rocketsByMilestone + G().rocketsByPurchase; }
int GameData::GetTotalArmorCount() { return G().armorSpent + G().armorByMilestone + G().armorByPurchase; }
int GameData::GetTotalHourglassCount() {
    return G().hourglassSpent + G().hourglassByMilestone + G().hourglassByPurchase;
}
int GameData::GetTotalHeadstartCount() {
    return G().headstartSpent + G().headstartByMilestone + G().headstartByPurchase;
}

bool GameData::SpendShield() { return UsePowerup(G().shieldsSpent, GetTotalShieldCount()); }
bool GameData::SpendLMG() { return UsePowerup(G().lmgsSpent, GetTotalLMGCount()); }
bool GameData::SpendRocket() { return UsePowerup(G().rocketsSpent, GetTotalRocketCount()); }
bool GameData::SpendArmor() { return UsePowerup(G().armorSpent, GetTotalArmorCount()); }
bool GameData::SpendHourglass() { return UsePowerup(G().hourglassSpent, GetTotalHourglassCount()); }
bool GameData::SpendHeadstart() { return UsePowerup(G().headstartSpent, GetTotalHeadstartCount()); }

void GameData::AddShieldsFromMilstone(int n) { G().shieldsByMilestone += n; }
void GameData::AddLMGsFromMilstone(int n) { G().lmgsByMilestone += n; }
void GameData::AddRocketsFromMilstone(int n) { G().rocketsByMilestone += n; }
void GameData::AddArmorFromMilstone(int n) { G().armorByMilestone += n; }
void GameData::AddShieldsFromPurchases(int n) { G().shieldsByPurchase += n; }
void GameData::AddLMGsFromPurchases(int n) { G().lmgsByPurchase += n; }
void GameData::AddRocketsFromPurchases(int n) { G().rocketsByPurchase += n; }
void GameData::AddArmorFromPurchases(int n) { G().armorByPurchase += n; }
void GameData::AddHourglassFromPurchase(int n) { G().hourglassByPurchase += n; }
void GameData::AddHeadstartFromPurchase(int n) { G().headstartByPurchase += n; }

// ---- distances ----

void GameData::AddDistanceFromPurchase(float metres) { G().distanceFromPurchase += metres; }
void GameData::AddDistanceFromReward(float metres) { G().distanceFromReward += metres; }
void GameData::AddDistanceFromAds(float metres) { G().distanceFromAds += metres; }
float GameData::GetDistanceFromPurchase() { return G().distanceFromPurchase; }
float GameData::GetDistanceFromReward() { return G().distanceFromReward; }
float GameData::GetDistanceFromAds() { return G().distanceFromAds; }

float GameData::GetTravelledDistanceTotal() {
    return G().travelledDistanceTotal + G().distanceFromPurchase + G().distanceFromReward + G().distanceFromAds;
}
float GameData::GetBaseTravelledDistanceTotal() { return G().travelledDistanceTotal; }
float GameData::GetTravelledDistanceMax() { return G().travelledDistanceMax; }

// The applied ledgers mirror the four distance sources one for one. Adding to a source does not
// move its applied counterpart; callers advance that separately.
void GameData::AddAppliedTravelDistance(float metres) { G().appliedTravelDistance += metres; }
void GameData::AddAppliedDistanceFromPurchase(float metres) { G().appliedDistanceFromPurchase += metres; }
void GameData::AddAppliedDistanceFromReward(float metres) { G().appliedDistanceFromReward += metres; }
void GameData::AddAppliedDistanceFromAds(float metres) { G().appliedDistanceFromAds += metres; }
float GameData::GetAppliedTravelDistance() { return G().appliedTravelDistance; }
float GameData::GetAppliedDistanceFromPurchase() { return G().appliedDistanceFromPurchase; }
float GameData::GetAppliedDistanceFromReward() { return G().appliedDistanceFromReward; }
float GameData::GetAppliedDistanceFromAds() { return G().appliedDistanceFromAds; }
float GameData::GetAppliedDistanceTotal() {
    return G().appliedDistanceFromPurchase + G().appliedTravelDistance + G().appliedDistanceFromReward +
           G().appliedDistanceFromAds;
}

// ---- power-up upgrade ----

int GameData::GetPowerupUpgradeLevel() { return G().upgradePowerupLevel; }
float GameData::GetPowerupDurationMultiplier() { return G().powerupDurationMultiplier; }

void GameData::SetPowerupUpgradeLevel(int level) {
    // Negative levels become 0 before the cast below, which would otherwise turn them into a huge
    // index.
    level = std::max(level, 0);
    G().upgradePowerupLevel = level;
    // Only the fallback index is capped, not the stored level or the settings key. Level 30 is
    // saved as 30 and looked up under 30, but falls back to entry 23, which is 1.0.
    size_t entry = std::min<size_t>(static_cast<size_t>(level), powerupUpgradeDefaults.size() - 1);
    G().powerupDurationMultiplier =
        CloudSettings::GetFloat("powerup-duration-multiplier--" + std::to_string(level), powerupUpgradeDefaults[entry]);
}

// ---- consumables bought in the store ----

bool GameData::ApplyConsumable(const std::string& productId, int quantity) {
    auto shop = ShopItemDataSet::instance();
    // A missing data set and an unknown product both end as a null item, refused before anything
    // is granted.
    const ShopItemDataSet::ShopItemData* item = shop ? shop->GetItem(productId) : nullptr;
    if (!item) return false;
    if (!AddShopItem(*item, quantity)) return false;
    // The save is synchronous because its result is needed here: success may be reported only once
    // the grant is written.
    if (!Save(true)) {
        // Negating the quantity undoes the grant through the same code, so 2 of an item worth 400
        // adds 800 and then -800.
        AddShopItem(*item, -quantity);
        return false;
    }
    // Recorded only after the save succeeded, so a purchase that was taken back leaves no trace in
    // the offers or analytics.
    GruvelOffers::RecordPurchase(productId);
    Analytics::IAPResource(item->type, item->value);
    return true;
}

namespace {
// quantity x value as a 32-bit amount; nothing when it does not fit.
std::optional<int> Amount(int quantity, int value) {
    // Two 32-bit factors always fit a 64-bit product, so the range test sees the true value: 3 x
    // 1,000,000,000 is rejected rather than wrapped.
    int64_t product = int64_t{quantity} * value;
    if (product < std::numeric_limits<int>::min() || product > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(product);
}
}  // namespace

bool GameData::AddShopItem(const ShopItemDataSet::ShopItemData& item, int quantity) {
    using Item = ShopItemDataSet::ShopItemData;
    if (item.type == Item::PACK) {
        // Every part is checked before any is granted, so a refused pack grants nothing.
        std::vector<std::pair<Item::ConsumableType, int>> grants;
        for (const auto& part : item.packItems) {
            auto amount = Amount(quantity, part.value);
            if (!amount) return false;
            grants.emplace_back(part.type, *amount);
        }
        for (auto [type, amount] : grants) ApplyConsumableShopItem(type, amount);
        return true;
    }
    // Only the item's value must be positive. The quantity may be negative, as ApplyConsumable
    // relies on that to take a purchase back.
    if (item.value <= 0) return false;
    auto amount = Amount(quantity, item.value);
    if (!amount) return false;
    return ApplyConsumableShopItem(item.type, *amount);
}

bool GameData::ApplyConsumableShopItem(ShopItemDataSet::ShopItemData::ConsumableType type, int value) {
    using Item = ShopItemDataSet::ShopItemData;
    switch (type) {
        case Item::COINS: AddCoinsByPurchase(value); return true;
        case Item::SHIELD: AddShieldsFromPurchases(value); return true;
        case Item::ARMOR: AddArmorFromPurchases(value); return true;
        case Item::LMG: AddLMGsFromPurchases(value); return true;
        case Item::ROCKETS: AddRocketsFromPurchases(value); return true;
        // Distance ledgers are floats, unlike the integer ledgers of the other kinds, hence the
        // conversion.
        case Item::MILES: AddDistanceFromPurchase(static_cast<float>(value)); return true;
        case Item::NONE:
        // A pack has no ledger of its own; AddShopItem has to split it into parts before they
        // reach this switch.
        case Item::PACK: return false;
    }
    // Reached only by a type value outside the listed cases, which grants nothing.
    return false;
}

}  // namespace vg
