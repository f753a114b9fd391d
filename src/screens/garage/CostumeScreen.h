#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "screens/garage/TabSelectionScreen.h"
#include "store/StoreManager.h"

namespace engine {
class Animator;
}
namespace engine::render {
class Material;
}

namespace vg {

class Costume;
class Pivot;
struct CostumeItemInfo;

// The costume tab of the customization scene: the current driver's costumes by set, worn by that
// driver's doll on the turntable, with notes on the vehicle a costume comes with, its crash effect
// and its trail; equip an owned one, start a run, and the purchase handlers of the CashBuy and
// CoinBuy buttons. The driver button regenerates the sets for the other driver.
class CostumeScreen : public TabSelectionScreen {
public:
    static void Describe(engine::Fields<CostumeScreen>& f);
    static inline int showThisCostume = -1;
    // Note keys by crash effect - 1.
    static constexpr std::array<const char*, 4> crashEffectNoteStrings{"costumes.hamster", "costumes.gravity",
                                                                         "costumes.rocket", "costumes.bomb"};

    // The dolls by driver (0 male, 1 female) and the icons of the notes.
    std::array<engine::Ref<engine::Animator>, 2> driverModels;
    std::vector<std::shared_ptr<engine::ui::Sprite>> specialAbilities;  // by crash effect - 1
    std::vector<std::shared_ptr<engine::ui::Sprite>> objectTrails;     // by trail
    std::shared_ptr<engine::ui::Sprite> wardrobeIcon, viewPack;
    std::shared_ptr<engine::render::Material> grayscale;

    // The current set item (position clamped); none without costumes.
    const CostumeItemInfo* currentCostume();
    void GenerateData();
    void CoinsForProductTransaction(int costumeIndex);
    // The store product that buys a costume: the vehicle it comes with, else the costume itself.
    static std::string ProductId(const CostumeItemInfo& costume);
    // The "costume" link: a catalogue index or a costume id; false (and nothing done) when invalid.
    static bool HandleDeeplink(const std::string& path);
    static void RegisterDeeplinkHandlers();

    void OnPlayClicked() override;
    void OnEquipClicked() override;
    void OnCashBuyClicked() override;
    void OnCoinBuyClicked() override;
    void OnExit() override;
    void UpdateState() override;
    void OnTransactionUpdate(const std::string& product, StoreManager::SKPaymentTransactionState state);

    // Inspection for tests: the catalogue index the doll wears, how often it was redressed.
    int LastCostume() const { return lastCostume; }
    int DressCount() const { return dressCount; }
    bool DollGreyed() const { return greyed; }

protected:
    void WakeStep() override;
    void OnEnable() override;
    void OnDisable() override;
    void CreateSets() override { GenerateData(); }
    void RequestPrices() override;

private:
    void UpdateCostumeDoll(const CostumeItemInfo& costume, bool owned);
    void EquipCurrent();
    void Grey(int driver);
    engine::Routine CoinPurchase(int costumeIndex);
    std::array<Costume*, 2> costumeDolls{};
    std::array<std::string, 2> dollAnimations;  // the controller each doll has by animation name
    engine::Ref<Pivot> plinth;
    float plinthDefaultY = 0;
    int lastCostume = -1, lastSet = -1, lastItem = -1, dressCount = 0;
    bool greyed = false;
    std::vector<std::string> prices;  // store price texts by catalogue index
    engine::Subscription transactionUpdates;
};

}  // namespace vg
