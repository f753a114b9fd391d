#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/Color.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/RefFields.h"
#include "screens/garage/ItemCarousel.h"
#include "screens/items/ItemPreviewSystem.h"

namespace engine {
class Animator;
}
namespace engine::ui {
class CanvasGroup;
class Image;
class Text;
struct Sprite;
}  // namespace engine::ui

namespace vg {

class ItemPreviewRack;
class ItemPreviewObject;
class ScrollItemFocus;
class SnapListController;
class ItemGarage;

// The garage panel: the owned vehicles and costumes as 3D carousels grouped by map location, one
// looked at closely, equipped, or equipped and driven at once. The frame holds Home, the two tab
// buttons and the coin label; the state survives the component.
//
// It does not switch the intro cutscene's front-end camera (the shop panel does); no game scene
// places the garage panel.
class GarageManager : public engine::Component {
public:
    static void Describe(engine::Fields<GarageManager>& f);
    enum class State : int32_t { Neutral = 0, Vehicles = 1, Costumes = 2 };

    static inline engine::Ref<GarageManager> instance;
    static inline State state = State::Neutral;
    static inline bool exiting = false;

    engine::Ref<ItemGarage> vehicleGarage, costumeGarage;
    std::shared_ptr<engine::ui::Sprite> extraSetIcon;
    engine::Color extraSetColor{0.55f, 0.6f, 0.7f, 1};

    void SetState(State newState);
    void SetState(int newState) { SetState(State(newState)); }
    void Exit(bool quickStart);
    void ShowCommonUI(bool show);
    void EnableInteraction(bool on);
    void UpdateCoins();
    engine::SceneObject* ScreenControls() const { return screenControls.Get(); }
    bool TabShown(int tab) const;

protected:
    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDestroy() override;

private:
    void ShowTabs();
    engine::Ref<engine::ui::CanvasGroup> canvasGroup;
    engine::Ref<engine::SceneObject> screenControls;
    engine::Ref<engine::ui::Text> coinsLabel;
    std::array<engine::Ref<engine::SceneObject>, 2> tabButtons;
    bool setup = false;
};

// One carousel of the garage; the vehicle and costume carousels differ in what they list, how
// they order it and what equipping means.
class ItemGarage : public ItemCarousel {
public:
    static void Describe(engine::Fields<ItemGarage>& f);
    enum Action : int { None = -1, Equip = 0, Play = 1, ACTION_COUNT = 2 };
    struct BookmarkTab {
        int index = 0;
        bool locked = false;
        engine::Ref<engine::Animator> animator;
    };

    engine::Ref<ScrollItemFocus> scrollFocus;
    engine::Ref<engine::SceneObject> bookmarkRootObj, bookmarkTabObj;

    void Setup();
    void SetActionState(int action);
    void GoToBookmark(int set, int position);
    void InspectItem();
    void StopInspection();
    void ToggleInspection(bool on) override { on ? InspectItem() : StopInspection(); }
    void OnEquipClicked() override;

    // Inspection for tests.
    const std::vector<BookmarkTab>& Bookmarks() const { return bookmarkTabs; }
    int HighlightedSet() const { return lastSet; }
    bool ActionShown(Action a) const;
    engine::SceneObject* Display(int position) const;

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

    virtual std::vector<int> Collect() const = 0;  // catalogue indexes in display order
    virtual int SetOf(int index) const = 0;
    virtual int InUse() const = 0;
    virtual int& ShowThis() const = 0;
    virtual ItemPreviewSystem::ItemType Kind(int index) const = 0;
    virtual std::string Name(int index) const = 0;
    virtual bool EquipItem(int index) = 0;  // false when the player may not use it

    int LocationCount() const;
    void UpdateState() override;
    void OnExit() override;
    engine::Transform* GetItemObject(int index) override;

private:
    void Initialize();
    void FitCamera();
    void SetBookmarkFocus(int set);

    std::array<engine::Ref<engine::SceneObject>, ACTION_COUNT> actionObjs;
    std::vector<BookmarkTab> bookmarkTabs;
    int lastSet = -1;
    bool setupComplete = false;
};

class VehicleGarage : public ItemGarage {
public:
    static inline int showThisVehicle = -1;

protected:
    std::vector<int> Collect() const override;
    int SetOf(int index) const override;
    int InUse() const override;
    int& ShowThis() const override { return showThisVehicle; }
    ItemPreviewSystem::ItemType Kind(int) const override { return ItemPreviewSystem::ItemType::Vehicle; }
    std::string Name(int index) const override;
    bool EquipItem(int index) override;
};

class CostumeGarage : public ItemGarage {
public:
    static inline int showThisCostume = -1;

protected:
    std::vector<int> Collect() const override;
    int SetOf(int index) const override;
    int InUse() const override;
    int& ShowThis() const override { return showThisCostume; }
    ItemPreviewSystem::ItemType Kind(int index) const override;
    std::string Name(int index) const override;
    bool EquipItem(int index) override;
};

}  // namespace vg
