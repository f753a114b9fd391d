#pragma once

#include <memory>
#include <string>

#include "screens/garage/TabSelectionScreen.h"

namespace engine::render {
class Material;
}

namespace vg {

class CarSelection;
class Pivot;
struct VehicleInfo;

// The vehicle tab of the customization scene: vehicles by set on the turntable, equip an owned
// one, start a run, and the coin purchase handler of the CoinBuy button.
class VehicleScreen : public TabSelectionScreen {
public:
    static void Describe(engine::Fields<VehicleScreen>& f);
    static inline int showThisVehicle = -1;

    engine::Ref<CarSelection> sceneVehicle;
    std::shared_ptr<engine::render::Material> grayscale;

    // The current set item (position clamped); none without vehicles.
    const VehicleInfo* currentVehicle();
    void EquipVehicle(const VehicleInfo& vehicle);
    void CoinsForProductTransaction(int vehicleIndex);
    void GenerateData();
    // The "vehicle" link: a catalogue index or a vehicle id; false (and nothing done) when invalid.
    static bool HandleDeeplink(const std::string& path);
    static void RegisterDeeplinkHandlers();

    // The button handlers (public for the layout's arrows and for tests).
    void OnPlayClicked() override;
    void OnEquipClicked() override;
    void OnCashBuyClicked() override;
    void OnCoinBuyClicked() override;
    void OnExit() override;
    void UpdateState() override;
    std::string CurrentProduct() override;
    void OnTransactionUpdate(const std::string& product, StoreManager::SKPaymentTransactionState state) override;

protected:
    void WakeStep() override;
    void OnEnable() override;
    void OnDisable() override;
    void CreateSets() override { GenerateData(); }
    void RequestPrices() override;

private:
    void Grey(bool locked);
    engine::Routine CoinPurchase(int vehicleIndex);
    engine::Ref<Pivot> plinth;
    float plinthDefaultY = 0;
    int lastSet = -1, lastItem = -1;
};

}  // namespace vg
