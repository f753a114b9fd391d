#pragma once

#include <functional>
#include <string>

#include "engine/event/Event.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/RefFields.h"
#include "ui/PopupDialog.h"

namespace engine::ui {
class Button;
class Text;
}  // namespace engine::ui

namespace vg {

class ItemPreview;
class TweenColor;
struct VehicleInfo;
struct CostumeItemInfo;

// The detail popup of one vehicle or costume: a live 3D preview, its name, a money and a coin
// price button, the bonus coins it brings, Equip, and a note on its ability or crash effect. The
// caller says what closing and the two buy buttons do.
class ItemPopup : public engine::Component {
public:
    static void Describe(engine::Fields<ItemPopup>& f);

    engine::Ref<PopupDialog> popup;
    engine::Ref<TweenColor> fadeInColor;

    void Initialise(std::function<void()> onClosed, std::function<void(const std::string&)> buyIapFunc,
                    std::function<void(const std::string&)> buyCoinsFunc);
    void Show(const VehicleInfo& vehicle, const std::string* price);
    void Show(const CostumeItemInfo& costume, const std::string* price);
    void Show(const std::string& id, const std::string* price, int coinCost, int bonusCoins, bool unlocked,
              bool equipped);
    void Hide();
    void HideOptions();
    bool active() const;
    engine::Event<> selectedCallback;

    // The buttons (public for the layout and tests).
    void OnBuyIapPressed();
    void OnBuyCoinsPressed();
    void OnEquipPressed();
    void OnClosePressed();

    // Inspection for tests.
    const std::string& ProductId() const { return productid; }
    bool Shown(const char* button) const;
    std::string NoteShown() const;

protected:
    void Awake() override;
    void Start() override;

private:
    void OnClose(int result);
    engine::Ref<ItemPreview> preview;
    engine::Ref<engine::ui::Button> buyIapBtn, buyCoinsBtn, equipBtn, closeBtn;
    engine::Ref<engine::ui::Text> buyIapTxt, buyCoinsTxt, label, bonusLabel;
    engine::Ref<engine::SceneObject> bonusCoin, specialAbilityNoteRoot;
    std::function<void()> onClosed;
    std::function<void(const std::string&)> buyIapFunc, buyCoinsFunc;
    std::string productid;
    const VehicleInfo* vehicleSelected = nullptr;
    const CostumeItemInfo* costumeSelected = nullptr;
    bool listening = false;
};

// Offered when the player is short of coins: a rewarded video for coins (at most 200 credited),
// or the real-money shop at the first coin pack. Result 2 plays the video, result 1 opens the shop.
class InsufficientCoinsPopup : public PopupDialog {
public:
    static void Describe(engine::Fields<InsufficientCoinsPopup>& f);
    static constexpr int kMaxCoins = 200;
    static constexpr const char* kCoinPack = "vg.coinpack.1";

    std::function<void()> onRewardAdPlayed;

    void ShowInsufficientCoinsPopup(const std::string& placementName, const std::string& rewardName,
                                    int rewardAmount);
    static void ShowIAPShop(const std::string& focus);
    void ShowRewardAd();
    void OnCoinAdResult(const std::string& rewardName, int rewardAmount);
    void OnAdClosed();

    const std::string& Placement() const { return placementName; }

private:
    std::string placementName, rewardName;
    int rewardAmount = 0;
};

}  // namespace vg
