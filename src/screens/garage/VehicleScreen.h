#pragma once

#include <memory>
#include <string>
#include <vector>

#include "screens/garage/TabSelectionScreen.h"

namespace engine::render {
class Material;
}

namespace vg {

class CarSelection;
class Pivot;
struct VehicleInfo;

// The vehicle tab of the customization scene: vehicles by set on the turntable, equip an owned
// one, browse and equip antennas and exhaust trails on it, start a run, take a locked vehicle on
// trial for a rewarded video, and the coin purchase handler of the CoinBuy button.
//
// The tab follows the recorded trial vehicle (GameData::GetTrialVehicle): while its runs last it
// shows Play for it with a note of the runs left, and no second trial; once they are spent the
// note says so and leaving the tab clears the record (the player's own vehicle stays selected).
class VehicleScreen : public TabSelectionScreen {
public:
    static void Describe(engine::Fields<VehicleScreen>& f);
    static inline int showThisVehicle = -1;
    static constexpr const char* kTrialPlacement = "IAP_Store";
    static constexpr const char* kTrialReward = "Trial";

    engine::Ref<CarSelection> sceneVehicle;
    std::shared_ptr<engine::render::Material> grayscale;
    std::vector<std::shared_ptr<engine::ui::Sprite>> specialAbilities;  // by ability, Missiles first
    engine::Ref<engine::ui::Button> antennaBtn, trailBtn;
    float trailYaw = -150;  // the turntable's yaw that turns the vehicle's rear to the camera

    // The current set item (position clamped); none without vehicles.
    const VehicleInfo* currentVehicle();
    void EquipVehicle(const VehicleInfo& vehicle);
    void CoinsForProductTransaction(int vehicleIndex);
    // Antennas and exhaust trails browsed on the stage vehicle.
    void OnAntennasPressed();
    void OnTrailsPressed();
    bool browsingAttachables() const { return browsingAntennas || browsingTrails; }
    bool BrowsingAntennas() const { return browsingAntennas; }
    bool BrowsingTrails() const { return browsingTrails; }
    int AttachableIndex() const { return attachableIndex; }
    void MoveIndex(bool increase) override;
    // The trial by rewarded video.
    void OnTrialVehicleClicked();
    void WatchVehicleTrialAd();
    void OnTrialAdReward(const std::string& name, int amount);
    void OnTrialAdClosed();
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
    void UpdateAttachableState();
    void ShowSelectedMarkers();
    bool OnTrial(int vehicleIndex) const;
    engine::Routine CoinPurchase(int vehicleIndex);
    engine::Ref<Pivot> plinth;
    float plinthDefaultY = 0;
    int lastSet = -1, lastItem = -1;
    bool browsingAntennas = false, browsingTrails = false;
    int attachableIndex = -1;
    engine::Ref<engine::SceneObject> antennaSelected, trailSelected;
    bool attachablesWired = false;
};

}  // namespace vg
