/*
 * Couples an item tile with the plate that covers it while it is locked. The tile keeps the item
 * it was given, its indices and a reference to the plate, and it derives its locked state from
 * that reference. Both classes share one Style enum, which the static style functions use to
 * choose how an item is locked. Choices and expiries leave through std::function members, so the
 * owner of the tiles sets those to learn of them. Long-running effects are routines, and the plate
 * holds its running ones by handle.
 */
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/CollectionInfo.h"
#include "engine/math/Color.h"
#include "engine/routine/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/RefFields.h"
#include "screens/items/ItemPreviewSystem.h"

namespace engine::ui {
// Forward declarations are enough here because the header names these types only through pointers,
// Ref and shared_ptr. Code that calls into them needs their full headers.
class Button;
class Image;
class Text;
struct Sprite;
}  // namespace engine::ui

namespace vg {

class TweenRotation;
class TweenScale;
struct VehicleInfo;
struct CostumeItemInfo;

namespace GameOver {

class CollectionTile;

// The lock cover of a collection tile: a style symbol, the collection's colour with derived
// shades, a fill countdown, a periodic wiggle and an animated colour offset. Parts under
// "Plate/Plate": the button itself, "Icon" (symbols "Question", "Lock", "Gift", "Coins", "Cross"),
// "Timer", "InnerBG", "Tick", "Text".
class CollectionPlate : public engine::Component {
public:
    static void Describe(engine::Fields<CollectionPlate>& f);
    // The numbers are written out and the underlying type is fixed, so reordering the entries
    // would not change what a stored number means, but renumbering them would.
    enum class Style : int32_t { None = 0, Iap = 1, Coins = 2, Gift = 3 };

    float attratorIntervalMin = 5;
    float attratorIntervalMax = 10;
    Style style = Style::None;
    std::function<void()> onTimerExpired;

    void Initialize(int cost);
    void SetStyle(Style s);
    void ShowStyle(Style s);
    void ShowTimer(float duration);
    bool HideTimer();
    bool IsTimerVisible() const;
    engine::Color GetColor() const { return color; }
    void SetColor(const engine::Color& c);
    void SetColor(const engine::Color& plateColor, const engine::Color& labelColor);
    void OffsetHSV(float h, float s, float v);
    void AnimateOffsetHSV(float h, float s, float v, float duration);
    // Looks at the fader handle alone, so a plate whose attractor or countdown is running still
    // reports false when no fade runs.
    bool Animating() const { return fader.IsRunning(); }
    void PlayAttractor();
    void StopAttractor();

    // This accessor and the three after it hand out whatever the reference currently resolves to.
    // That can be null, so callers need to test the pointer before using it.
    engine::ui::Button* PlateButton() const { return button.Get(); }
    engine::ui::Text* Label() const { return label.Get(); }
    engine::SceneObject* Symbols() const { return icon.Get(); }
    engine::ui::Image* TimerImage() const { return timer.Get(); }

private:
    engine::Routine TimerRoutine(float duration);
    engine::Routine PlateHSVAnimation(float h, float s, float v, float duration);
    engine::Routine AnimateAttactor();

    engine::Ref<engine::ui::Button> button;
    engine::Ref<engine::SceneObject> icon;
    engine::Ref<engine::ui::Image> timer;
    engine::Ref<engine::ui::Image> bg;
    engine::Ref<engine::ui::Image> tick;
    engine::Ref<TweenRotation> rotator;
    engine::Ref<engine::ui::Text> label;
    // There is a handle for each of three effects, so the wiggle, the fade and the countdown can
    // run at the same time and be stopped one by one.
    engine::RoutineHandle attractor;
    engine::RoutineHandle fader;
    engine::RoutineHandle countdown;
    engine::Color color{1, 1, 1, 1};
};

// One square item button of the collection book and the offers panel: a vehicle, a costume pair
// (one variant per driver) or a map location, with its icon, price and countdown, the ability
// icon and, while locked, a lock plate. Parts: "Icon" (with "VehicleAbility", "CostumeAbility",
// "Cost", "Timer" and two scale tweens), "Loading", "Random", "Empty", "BG" (the button),
// "CollectionPlate".
class CollectionTile : public engine::Component {
public:
    static void Describe(engine::Fields<CollectionTile>& f);
    using Style = CollectionPlate::Style;
    using CostumePair = std::array<const CostumeItemInfo*, 2>;

    Style style = Style::None;
    engine::Event<> onPlateReveal;
    engine::EventList onPlateRevealBindings;  // "onPlateReveal" in layouts
    std::function<void(CollectionInfo::ItemType, CollectionTile&, int)> onTileSelected;
    std::function<void(CollectionInfo::ItemType, int)> onPlateSelected;
    std::function<void(int)> onPlateTimerExpired;

    // Style is a scoped enum and does not convert to int, so the two overloads cannot be mixed up
    // silently: Initialize(2) passes a cost of 2, while Initialize(Style::Coins) passes a style,
    // although Coins also has the value 2.
    void Initialize(int cost);
    void Initialize(Style s);
    void InitializeVehicle(const VehicleInfo* vehicle, int tileIndex, int itemIndex, CollectionInfo::Group group,
                           bool animate);
    // The pair travels by value, but it is just two pointers: the costume entries themselves are
    // not copied and have to outlive the tile's use of them.
    void InitializeCostume(CostumePair costumes, int tileIndex, int itemIndex, CollectionInfo::Group group,
                           bool animate);
    void InitializeLocation(std::optional<std::string> location, int tileIndex, int itemIndex,
                            CollectionInfo::Group group, bool animate);
    static Style VehicleStyle(const VehicleInfo& vehicle, CollectionInfo::Group group);
    static Style CostumeStyle(const CostumeItemInfo* costume, CollectionInfo::Group group);
    // Ignores both arguments: a location gets the Gift style whatever its group, even when the
    // optional is empty.
    static Style LocationStyle(const std::optional<std::string>&, CollectionInfo::Group) { return Style::Gift; }

    const CostumeItemInfo* GetCurrentCostume() const;
    void ChangeDriver(int driver);
    void SetTileColor(const engine::Color& c);
    void SetPlateColor(const engine::Color& c);
    void LockPlate();
    void SetTimer(double seconds);
    void HideTimer();
    void UpdateIap();
    void Unlock(bool silent);
    // Returns a routine, unlike the Load without arguments, so Load(0) and Load() are different
    // calls and not one call with a default delay.
    engine::Routine Load(float delay);
    void Load();
    void ShowItem();
    void Reset();
    void Unload();
    void TryDump();
    void SetIconSprite(std::shared_ptr<engine::ui::Sprite> sprite);
    void Select();
    void OutOfStock(int tileIndex);
    void Attract(bool enable, float duration);

    // There is no separate flag to keep in step. A tile is locked exactly as long as the plate
    // reference resolves, so code that drops or replaces the plate changes this answer too.
    bool locked() const { return plate.Get() != nullptr; }
    bool interactable() const { return _interactable; }
    void interactable(bool value);
    bool selected() const { return _selected; }
    void selected(bool value);
    std::string price() const;
    void price(const std::string& text);
    std::vector<std::string> productIds() const;

    CollectionInfo::ItemType type() const { return itemType; }
    int tileIndex() const { return _tileIndex; }
    int itemIndex() const { return _itemIndex; }
    const VehicleInfo* vehicle() const { return _vehicle; }
    // An empty optional and a pair of null pointers are different states, so test the optional
    // first and then the entry for the driver.
    const std::optional<CostumePair>& driverCostume() const { return _driverCostume; }
    const std::optional<std::string>& location() const { return _location; }
    CollectionPlate* Plate() const { return plate.Get(); }
    engine::ui::Button* Button() const { return button.Get(); }
    engine::ui::Image* Icon() const { return icon.Get(); }
    // Searches from the tile's own object on each call and keeps nothing. A path that matches no
    // part has to be expected, so check the result.
    engine::SceneObject* Part(std::string_view path) const { return Owner().Find(path); }
    // The catalogue index and icon kind the tile's icon shows (-1: none).
    int IconIndex() const { return iconIndex; }

private:
    // The overloads are told apart by their leading type and by the fourth argument, which is an
    // int resource index here and a bool in the last one. Check the argument order when changing a
    // call, as int and bool convert to each other without an error.
    void SetItem(ItemPreviewSystem::ItemType kind, int tileIndex, int itemIndex, int resourceIndex, bool animate);
    void SetItem(std::optional<std::string> location, int tileIndex, int itemIndex, bool animate);
    void SetItem(CollectionInfo::ItemType kind, int tileIndex, int itemIndex, bool animate, bool firstItem);
    void ShowEmpty();
    void ShowOnly(engine::SceneObject* holder, int child);

    engine::Ref<engine::ui::Image> icon;
    engine::Ref<engine::ui::Image> loading;
    engine::Ref<engine::ui::Image> random;
    std::vector<engine::Ref<TweenScale>> scalers;
    engine::Ref<engine::SceneObject> vAbility;
    engine::Ref<engine::SceneObject> cAbility;
    engine::Ref<engine::ui::Text> iapPrice;
    engine::Ref<engine::ui::Text> timer;
    engine::Ref<engine::ui::Text> empty;
    engine::Ref<engine::ui::Button> button;
    engine::Ref<CollectionPlate> plate;
    // May be empty, and calling an empty std::function throws, so it has to be tested before use.
    std::function<void()> loadSprite;
    engine::Subscription popOutEnd, popInEnd;
    CollectionInfo::ItemType itemType = CollectionInfo::none;
    int _tileIndex = 0;
    // Starts at -1 while the tile index starts at 0, so a fresh tile has a position but does not
    // yet point at the first item.
    int _itemIndex = -1;
    int iconIndex = -1;
    bool _interactable = true;
    bool _selected = false;
    // A plain pointer to a catalogue entry, so the entry must stay in place for as long as the
    // tile refers to it.
    const VehicleInfo* _vehicle = nullptr;
    std::optional<CostumePair> _driverCostume;
    std::optional<std::string> _location;
};

}  // namespace GameOver
}  // namespace vg
