/*
 * Drives one cell of the item grid and the plate that sits on it until Unlock destroys it. A tile
 * is first wired to its scene children, then given a vehicle, a costume pair or a location, which
 * stores a deferred loadSprite call instead of building the picture at once. Load runs that call
 * and starts the pop-in tween; a later item change can pop the old picture out before the new one
 * is loaded and popped in. An item index of -1 marks an empty tile. The plate reports taps and
 * timer expiry through callbacks that the tile forwards with its tile index.
 */
#include "screens/items/CollectionTile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "data/CostumeItemInfo.h"
#include "data/GameData.h"
#include "data/VehicleInfo.h"
#include "engine/random/Random.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/time/Time.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiMaterial.h"
#include "run/AudioManager.h"
#include "screens/run/GameOverScreen.h"
#include "ui/LayoutScalers.h"
#include "ui/PropertyTweens.h"
#include "ui/SdfImage.h"

namespace vg::GameOver {

ENGINE_REGISTER_COMPONENT(CollectionPlate, "CollectionPlate");
ENGINE_REGISTER_COMPONENT(CollectionTile, "CollectionTile");

namespace {
// Yields null when either the path or the component is missing, so callers test the result before
// use.
template <class T>
T* At(engine::SceneObject& root, std::string_view path) {
    engine::SceneObject* o = root.Find(path);
    return o ? o->GetComponent<T>() : nullptr;
}
// Switches the whole scene object, not just the component, and ignores null so that Ref results
// can be passed straight in.
void Show(engine::Component* c, bool on) {
    if (c) c->Owner().SetActive(on);
}
// Each channel is held to 0..1, so 0.9 raised by 0.2 gives 1.0; alpha is kept.
engine::Color Brighter(const engine::Color& c, float by) {
    return {std::clamp(c.r + by, 0.0f, 1.0f), std::clamp(c.g + by, 0.0f, 1.0f), std::clamp(c.b + by, 0.0f, 1.0f), c.a};
}
const engine::Color kGreyIcon{0.5f, 0.5f, 0.5f, 0.4f};
const engine::Color kGreyDisabled{0.5f, 0.5f, 0.5f, 1};
}  // namespace

// ---- the plate ----

void CollectionPlate::Describe(engine::Fields<CollectionPlate>& f) {
    f.Field("attratorIntervalMin", &CollectionPlate::attratorIntervalMin);
    f.Field("attratorIntervalMax", &CollectionPlate::attratorIntervalMax);
}

// Must run before the other methods have anything to work on: they reach the plate's parts through
// the refs filled here and skip those left null.
void CollectionPlate::Initialize(int cost) {
    engine::SceneObject& root = Owner();
    button = At<engine::ui::Button>(root, "Plate/Plate");
    icon = root.Find("Plate/Plate/Icon");
    timer = At<engine::ui::Image>(root, "Plate/Plate/Timer");
    bg = At<engine::ui::Image>(root, "Plate/Plate/InnerBG");
    tick = At<engine::ui::Image>(root, "Plate/Plate/Tick");
    label = At<engine::ui::Text>(root, "Plate/Plate/Text");
    if (auto* l = label.Get()) l->SetText(std::to_string(cost));
    rotator = icon ? icon->GetComponent<TweenRotation>() : nullptr;
}

void CollectionPlate::SetStyle(Style s) {
    style = s;
    ShowStyle(s);
}

// Hides every symbol under the icon holder, then switches on the one child whose name matches the
// style. The cost label shows for Coins alone. The stored style is left unchanged, unlike in
// SetStyle.
void CollectionPlate::ShowStyle(Style s) {
    engine::SceneObject* holder = icon.Get();
    if (holder)
        for (size_t i = 0; i < holder->ChildCount(); ++i) holder->Child(i)->SetActive(false);
    Show(label.Get(), false);
    const char* symbol = "Cross";
    switch (s) {
        case Style::None: symbol = "Cross"; break;
        case Style::Iap: symbol = "Lock"; break;
        case Style::Coins: symbol = "Coins"; break;
        case Style::Gift: symbol = "Question"; break;
    }
    if (holder)
        if (auto* child = holder->FindChild(symbol)) child->SetActive(true);
    if (s == Style::Coins) Show(label.Get(), true);
}

// Replaces symbol and cost with a tick and a fill ring. A negative duration gives a full ring with
// no countdown, so onTimerExpired is not called for it.
void CollectionPlate::ShowTimer(float duration) {
    if (auto* holder = icon.Get()) holder->SetActive(false);
    Show(label.Get(), false);
    Show(tick.Get(), true);
    engine::ui::Image* t = timer.Get();
    if (!t) return;
    t->Owner().SetActive(true);
    // An earlier countdown would otherwise go on writing the same fill amount and report its own
    // expiry.
    countdown.Stop();
    if (duration >= 0) {
        t->SetFillAmount(0);
        countdown = t->StartRoutine(TimerRoutine(duration));
    } else {
        t->SetFillAmount(1);
    }
}

// Fills the ring by elapsed share: with a duration of 2, 0.5 seconds gives 0.25. The time is
// checked after a frame has passed, so even a zero duration waits at least one frame, and the
// guard below avoids dividing by it.
engine::Routine CollectionPlate::TimerRoutine(float duration) {
    float t = 0;
    while (t <= duration) {
        co_await engine::NextFrame{};
        t += engine::Time::deltaTime;
        if (engine::ui::Image* img = timer.Get()) {
            img->SetFillAmount(duration > 0 ? std::clamp(t / duration, 0.0f, 1.0f) : 1.0f);
        }
    }
    if (onTimerExpired) onTimerExpired();
}

bool CollectionPlate::IsTimerVisible() const {
    engine::ui::Image* t = timer.Get();
    return t && t->Owner().ActiveSelf();
}

// Returns true only if a timer was on show. The countdown is stopped before it can finish, so
// hiding the timer does not trigger onTimerExpired.
bool CollectionPlate::HideTimer() {
    if (!IsTimerVisible()) return false;
    if (auto* holder = icon.Get()) holder->SetActive(true);
    Show(label.Get(), true);
    Show(tick.Get(), false);
    countdown.Stop();
    Show(timer.Get(), false);
    return true;
}

// Stores the base colour that later offsets start from; the zero offset then paints it unchanged.
void CollectionPlate::SetColor(const engine::Color& c) {
    color = {c.r, c.g, c.b, 1};
    OffsetHSV(0, 0, 0);
}

// Works from the stored base colour, not from what is on screen, so repeated calls don't add up
// and a zero offset restores the base. A hue of 0.9 moved by 0.2 becomes 1.1 and wraps to 0.1. The
// label takes the same hue and saturation at 80% of the value.
void CollectionPlate::OffsetHSV(float dh, float ds, float dv) {
    float h, s, v;
    engine::Color::RGBToHSV(color, h, s, v);
    // Hue wraps; saturation and value are not clamped.
    float hue = h + dh - std::floor(h + dh);
    engine::Color plateColor = engine::Color::HSVToRGB(hue, s + ds, v + dv);
    engine::Color labelColor = engine::Color::HSVToRGB(hue, s + ds, (v + dv) * 0.8f);
    SetColor(plateColor, labelColor);
}

void CollectionPlate::SetColor(const engine::Color& plateColor, const engine::Color& labelColor) {
    if (auto* b = bg.Get()) b->SetColor(Brighter(plateColor, 0.2f));
    if (auto* b = button.Get()) {
        engine::ui::ColorBlock block = b->Colors();
        // All button states share one colour, so hovering, pressing or disabling does not alter
        // the plate's look.
        block.normalColor = block.highlightedColor = block.pressedColor = block.selectedColor = block.disabledColor =
            plateColor;
        b->SetColors(block);
    }
    if (auto* l = label.Get()) l->SetColor(labelColor);
    if (engine::SceneObject* holder = icon.Get())
        holder->Visit(
            [&](engine::SceneObject& o) {
                // The holder itself keeps its colour; only images and texts below it are tinted,
                // to match the label.
                if (&o == holder) return;
                for (auto* g : o.GetComponents<engine::ui::Graphic>())
                    if (dynamic_cast<engine::ui::Image*>(g) || dynamic_cast<engine::ui::Text*>(g)) g->SetColor(labelColor);
            },
            true);
}

// Stopping the running fade first keeps two routines from painting the plate in turn.
void CollectionPlate::AnimateOffsetHSV(float h, float s, float v, float duration) {
    fader.Stop();
    fader = StartRoutine(PlateHSVAnimation(h, s, v, duration));
}

// Scales the whole offset by the elapsed share, so halfway through a value offset of -0.4 the
// plate is 0.2 darker than its base. With a duration of zero or less the loop never runs and
// nothing is painted, which is why Attract handles that case itself.
engine::Routine CollectionPlate::PlateHSVAnimation(float h, float s, float v, float duration) {
    for (float t = 0; t < duration;) {
        t += engine::Time::deltaTime;
        float p = t / duration;
        OffsetHSV(p * h, p * s, p * v);
        co_await engine::NextFrame{};
    }
}

void CollectionPlate::PlayAttractor() {
    attractor.Stop();
    attractor = StartRoutine(AnimateAttactor());
}

// Repeats until StopAttractor. The random part of the pause comes before the spin and the fixed
// minimum after it. With limits 2 and 5 and a draw of 0.5, the icon waits 1.5 seconds, spins, then
// rests for the spin's length plus 2. Starting with the random part keeps several plates from
// spinning in step.
engine::Routine CollectionPlate::AnimateAttactor() {
    for (;;) {
        float u = engine::Random::Value();
        co_await engine::Seconds{u * (attratorIntervalMax - attratorIntervalMin)};
        float length = 0;
        if (TweenRotation* r = rotator.Get()) {
            r->ResetAndPlay(true);
            length = r->duration;
        }
        co_await engine::Seconds{length + attratorIntervalMin};
    }
}

// A spin can be cut off at any angle, so the icon is turned back upright. Nothing is touched if no
// attractor is running.
void CollectionPlate::StopAttractor() {
    if (!attractor.IsRunning()) return;
    attractor.Stop();
    if (TweenRotation* r = rotator.Get()) r->Stop();
    if (auto* holder = icon.Get()) holder->GetTransform().SetLocalRotation(glm::quat(1, 0, 0, 0));
}

// ---- the tile ----

void CollectionTile::Describe(engine::Fields<CollectionTile>& f) { f.Field("onPlateReveal", &CollectionTile::onPlateRevealBindings); }

// Call once per tile, before giving it an item: each call adds further click handlers that are
// never removed.
void CollectionTile::Initialize(int cost) {
    engine::SceneObject& root = Owner();
    icon = At<engine::ui::Image>(root, "Icon");
    loading = At<engine::ui::Image>(root, "Loading");
    random = At<engine::ui::Image>(root, "Random");
    vAbility = root.Find("Icon/VehicleAbility");
    cAbility = root.Find("Icon/CostumeAbility");
    iapPrice = At<engine::ui::Text>(root, "Icon/Cost");
    timer = At<engine::ui::Text>(root, "Icon/Timer");
    empty = At<engine::ui::Text>(root, "Empty");
    button = At<engine::ui::Button>(root, "BG");
    plate = At<CollectionPlate>(root, "CollectionPlate");
    _itemIndex = -1;
    if (CollectionPlate* p = plate.Get()) {
        p->Initialize(cost);
        // The callbacks hold a Ref, not a raw pointer, and test it, so they do nothing once the
        // tile is gone. They read the indices when fired, so a later item change needs no new
        // subscription.
        engine::Ref<CollectionTile> self(this);
        p->onTimerExpired = [self] {
            if (CollectionTile* t = self.Get(); t && t->onPlateTimerExpired) t->onPlateTimerExpired(t->_tileIndex);
        };
        if (auto* pb = p->PlateButton()) {
            pb->onClick.SubscribeForever([self] {
                if (CollectionTile* t = self.Get(); t && t->onPlateSelected) t->onPlateSelected(t->itemType, t->_tileIndex);
            });
        }
    }
    // Random starting angles keep neighbouring spinners from looking identical.
    if (auto* l = loading.Get()) l->GetTransform().SetLocalEulerAngles({0, 0, engine::Random::Range(0.0f, 90.0f)});
    Reset();
    if (auto* b = button.Get()) {
        engine::Ref<CollectionTile> self(this);
        b->onClick.SubscribeForever([self] {
            CollectionTile* t = self.Get();
            if (!t) return;
            AudioManager::PlaySoundEffect(AudioManager::SoundType::UI_Select);
            if (t->onTileSelected) t->onTileSelected(t->itemType, *t, t->_itemIndex);
        });
        b->SetInteractable(false);
    }
    // Each tile needs its own material, because SetIconSprite writes a saturation into it that
    // would otherwise show on every image sharing it.
    if (auto* img = icon.Get()) {
        auto m = img->material ? img->material->Clone() : std::make_shared<engine::ui::UiMaterial>();
        img->material = m;
    }
}

void CollectionTile::Initialize(Style s) {
    style = s;
    if (CollectionPlate* p = plate.Get()) p->SetStyle(s);
}

// Iap needs both a special ability and the premium group; every other vehicle gets Gift.
CollectionTile::Style CollectionTile::VehicleStyle(const VehicleInfo& vehicle, CollectionInfo::Group group) {
    return vehicle.specialAbility == Vehicle::None || group != CollectionInfo::premium ? Style::Gift : Style::Iap;
}

// Same rule as for vehicles, with a null costume also falling to Gift.
CollectionTile::Style CollectionTile::CostumeStyle(const CostumeItemInfo* costume, CollectionInfo::Group group) {
    return costume && costume->specialAbility != CrashEffect::None && group == CollectionInfo::premium ? Style::Iap
                                                                                                    : Style::Gift;
}

// Clears the costume and location first, since UpdateIap and productIds decide by which of these
// is set. A null vehicle stops after the clearing and leaves style and indices as they were.
void CollectionTile::InitializeVehicle(const VehicleInfo* v, int tile, int item, CollectionInfo::Group group,
                                       bool animate) {
    _vehicle = v;
    _driverCostume.reset();
    _location.reset();
    if (!v) return;
    Initialize(VehicleStyle(*v, group));
    SetItem(ItemPreviewSystem::ItemType::Vehicle, tile, item, v->index, animate);
}

void CollectionTile::InitializeCostume(CostumePair costumes, int tile, int item, CollectionInfo::Group group,
                                       bool animate) {
    _vehicle = nullptr;
    _location.reset();
    // Must be stored before GetCurrentCostume, which reads it. If that finds no costume, the tile
    // gets a style but no item.
    _driverCostume = costumes;
    const CostumeItemInfo* current = GetCurrentCostume();
    Initialize(CostumeStyle(current, group));
    if (!current) return;
    SetItem(ItemPreviewSystem::CostumeType(current->driver), tile, item, current->index, animate);
}

void CollectionTile::InitializeLocation(std::optional<std::string> loc, int tile, int item, CollectionInfo::Group group,
                                        bool animate) {
    _vehicle = nullptr;
    _driverCostume.reset();
    Initialize(LocationStyle(loc, group));
    SetItem(std::move(loc), tile, item, animate);
}

// Takes the slot of the profile's driver and falls back to slot 0: with driver 1 and a pair whose
// second entry is null, the first is returned. The result is null if slot 0 is empty too.
const CostumeItemInfo* CollectionTile::GetCurrentCostume() const {
    if (!_driverCostume) return nullptr;
    int driver = GameData::GetDriver();
    if (driver >= 0 && driver < 2 && (*_driverCostume)[size_t(driver)]) return (*_driverCostume)[size_t(driver)];
    return (*_driverCostume)[0];
}

// Uses the driver passed in, not the profile's, and has no fallback: a missing costume leaves the
// present picture. Tile and item index stay the same, as both drivers' costumes count as one item.
void CollectionTile::ChangeDriver(int driver) {
    if (!_driverCostume || driver < 0 || driver > 1) return;
    const CostumeItemInfo* c = (*_driverCostume)[size_t(driver)];
    if (!c) return;
    SetItem(ItemPreviewSystem::CostumeType(c->driver), _tileIndex, _itemIndex, c->index, true);
}

void CollectionTile::SetItem(ItemPreviewSystem::ItemType kind, int tile, int item, int resourceIndex, bool animate) {
    // Has to be read before loadSprite is assigned below, since an unset loadSprite is what marks
    // the tile's first item.
    bool first = !loadSprite;
    iconIndex = resourceIndex;
    engine::Ref<CollectionTile> self(this);
    // Building the picture is put off until the tile is loaded or its pop-out ends. Without a
    // preview system the picture is skipped, but price and ability are still updated.
    loadSprite = [self, kind, resourceIndex] {
        CollectionTile* t = self.Get();
        if (!t) return;
        if (ItemPreviewSystem* system = ItemPreviewSystem::instance.Get())
            t->SetIconSprite(system->CreateItemSprite(kind, resourceIndex, GameOverScreen::SHOP_TILE_RENDER_SIZE()));
        t->UpdateIap();
    };
    SetItem(kind == ItemPreviewSystem::ItemType::Vehicle ? CollectionInfo::vehicle : CollectionInfo::costume, tile,
            item, animate, first);
}

void CollectionTile::SetItem(std::optional<std::string> loc, int tile, int item, bool animate) {
    bool first = !loadSprite;
    _location = std::move(loc);
    iconIndex = -1;
    engine::Ref<CollectionTile> self(this);
    // Locations have no pin pictures yet: the tile shows its placeholder.
    loadSprite = [self] {
        if (CollectionTile* t = self.Get()) t->UpdateIap();
    };
    SetItem(CollectionInfo::location, tile, item, animate, first);
}

// Shared end of both overloads. Of the tweens on the shown object, the first is the pop-in and the
// second the pop-out; a location without a name uses the random placeholder instead of the icon.
void CollectionTile::SetItem(CollectionInfo::ItemType kind, int tile, int item, bool animate, bool firstItem) {
    bool placeholder = kind == CollectionInfo::location && !_location;
    engine::SceneObject* scaled = placeholder ? (random ? &random->Owner() : nullptr) : (icon ? &icon->Owner() : nullptr);
    scalers.clear();
    if (scaled)
        for (auto* s : scaled->GetComponents<TweenScale>()) scalers.emplace_back(s);
    // Locations rest at 0.8 of full size, so the pop-in must end where the pop-out starts or the
    // picture would jump.
    if (kind == CollectionInfo::location && scalers.size() >= 2) {
        scalers[0]->to = glm::vec3(0.8f);
        scalers[1]->from = glm::vec3(0.8f);
    }
    _tileIndex = tile;
    _itemIndex = item;
    itemType = kind;
    if (auto* i = icon.Get()) i->GetTransform().SetLocalScale(glm::vec3(0));
    if (auto* r = random.Get()) r->GetTransform().SetLocalScale(glm::vec3(0));

    engine::Ref<CollectionTile> self(this);
    // The old handlers are dropped first, so that after several item changes one pop-out still
    // loads one picture.
    popOutEnd = {};
    popInEnd = {};
    if (scalers.size() >= 2) {
        popOutEnd = scalers[1]->onEnd.Subscribe([self] {
            CollectionTile* t = self.Get();
            if (!t) return;
            // OutOfStock sets the index to -1 before starting the pop-out, which then ends in the
            // empty label instead of a new picture.
            if (t->_itemIndex == -1) {
                t->ShowEmpty();
            } else {
                if (t->loadSprite) t->loadSprite();
                if (!t->scalers.empty()) t->scalers[0]->ResetAndPlay(true);
            }
        });
        popInEnd = scalers[0]->onEnd.Subscribe([self] {
            if (CollectionTile* t = self.Get()) t->SetEnabled(true);
        });
    }
    // A first item, or one set on an inactive tile, is only recorded here; Load shows it later.
    if (firstItem || !Owner().ActiveInHierarchy()) return;
    if (!animate || scalers.size() < 2) {
        if (loadSprite) loadSprite();
        if (auto* i = icon.Get()) i->GetTransform().SetLocalScale(glm::vec3(1));
        return;
    }
    // The tile stays disabled during the swap and is enabled again when the pop-in ends. Only the
    // pop-out starts here; its end handler loads the new picture and starts the pop-in.
    SetEnabled(false);
    scalers[0]->Reset(true);
    scalers[1]->Reset(true);
    scalers[1]->Play();
}

void CollectionTile::ShowEmpty() {
    Show(icon.Get(), false);
    Show(random.Get(), false);
    Show(empty.Get(), true);
}

void CollectionTile::SetIconSprite(std::shared_ptr<engine::ui::Sprite> sprite) {
    engine::ui::Image* i = icon.Get();
    if (!i) return;
    i->SetSprite(std::move(sprite));
    if (i->material) i->material->SetFloat("_Saturation", 2);
    i->SetMaterialDirty();
    // Undoes TryDump, which disables the image as well as dropping its sprite.
    i->SetEnabled(true);
}

// A negative index hides the holder itself along with its children.
void CollectionTile::ShowOnly(engine::SceneObject* holder, int child) {
    if (!holder) return;
    for (size_t i = 0; i < holder->ChildCount(); ++i)
        if (holder->Child(i)->ActiveSelf()) holder->Child(i)->SetActive(false);
    engine::SceneObject* c = child >= 0 ? holder->Child(size_t(child)) : nullptr;
    if (c) {
        holder->SetActive(true);
        c->SetActive(true);
    } else {
        holder->SetActive(false);
    }
}

// Part of every loadSprite call. Price and timer appear for an item with a special ability that
// the player lacks; a trial vehicle counts as held. Items without an ability hide all four parts.
void CollectionTile::UpdateIap() {
    auto showPrice = [&] {
        Show(iapPrice.Get(), true);
        Show(timer.Get(), true);
    };
    const CostumeItemInfo* current = GetCurrentCostume();
    if (_vehicle && _vehicle->specialAbility != Vehicle::None) {
        if (_vehicle->index != GameData::GetTrialVehicle() && !GameData::GetVehicleAvailable(_vehicle->index)) showPrice();
        ShowOnly(vAbility.Get(), int(_vehicle->specialAbility));
    } else if (current && current->specialAbility != CrashEffect::None) {
        // Ownership is looked up through the pair's first costume, while the ability symbol below
        // comes from the current driver's.
        const CostumeItemInfo* first = (*_driverCostume)[0];
        if (!first || !GameData::GetCostumeAvailable(first->index)) showPrice();
        // Costume symbols start at child 0 for ability value 1, hence the minus one; vehicle
        // symbols use the value directly.
        ShowOnly(cAbility.Get(), int(current->specialAbility) - 1);
    } else {
        if (auto* v = vAbility.Get()) v->SetActive(false);
        if (auto* c = cAbility.Get()) c->SetActive(false);
        Show(iapPrice.Get(), false);
        Show(timer.Get(), false);
    }
}

// Each remainder is carried down to the next unit: 3725.5 seconds gives 1 hour, 2 minutes and 5
// whole seconds, shown as 1:02:05. Hours are neither padded nor wrapped at a day, so 90000 reads
// 25:00:00.
void CollectionTile::SetTimer(double seconds) {
    double h = seconds / 3600.0;
    double wholeH = std::floor(h);
    double m = (h - wholeH) * 60;
    double wholeM = std::floor(m);
    double s = std::floor((m - wholeM) * 60);
    char text[48];
    std::snprintf(text, sizeof text, "%.0f:%02d:%02d", wholeH, int(wholeM), int(s));
    if (auto* t = timer.Get()) t->SetText(text);
}

void CollectionTile::HideTimer() { Show(timer.Get(), false); }

std::string CollectionTile::price() const { return iapPrice ? iapPrice->GetText() : std::string(); }
void CollectionTile::price(const std::string& text) {
    if (auto* p = iapPrice.Get()) p->SetText(text);
}

// One id for a vehicle, up to two for a costume pair, none for a location.
std::vector<std::string> CollectionTile::productIds() const {
    if (itemType == CollectionInfo::vehicle && _vehicle) return {_vehicle->id};
    std::vector<std::string> out;
    if (_driverCostume)
        for (const CostumeItemInfo* c : *_driverCostume)
            if (c) out.push_back(c->id);
    return out;
}

// Multiplies each channel by 2.5, so 0.2 becomes 0.5, and makes the result opaque. The
// highlighted, pressed and selected colours are kept.
void CollectionTile::SetTileColor(const engine::Color& c) {
    if (auto* b = button.Get()) {
        engine::ui::ColorBlock block = b->Colors();
        block.normalColor = block.disabledColor = {2.5f * c.r, 2.5f * c.g, 2.5f * c.b, 1};
        b->SetColors(block);
    }
    bool sel = _selected, inter = _interactable;
    _selected = !sel;  // applied again below
    selected(sel);
    interactable(inter);
}

void CollectionTile::interactable(bool value) {
    engine::ui::Button* b = button.Get();
    if (value) {
        if (auto* i = icon.Get()) i->SetColor(engine::Color::White());
        if (b) {
            engine::ui::ColorBlock block = b->Colors();
            block.disabledColor = block.normalColor;
            b->SetColors(block);
        }
    } else {
        // Must come before _interactable is cleared below, because selected ignores calls on a
        // tile that is not interactable.
        selected(false);
        if (auto* i = icon.Get()) i->SetColor(kGreyIcon);
        if (b) {
            engine::ui::ColorBlock block = b->Colors();
            block.disabledColor = kGreyDisabled;
            b->SetColors(block);
        }
    }
    _interactable = value;
    if (b) b->SetInteractable(value);
}

// A selected tile is shown by disabling its button and giving the disabled state the selected
// colour, which also keeps it from being tapped again.
void CollectionTile::selected(bool value) {
    if (!_interactable) return;
    _selected = value;
    if (engine::ui::Button* b = button.Get()) {
        b->SetInteractable(!value);
        engine::ui::ColorBlock block = b->Colors();
        block.disabledColor = value ? block.selectedColor : block.normalColor;
        b->SetColors(block);
    }
}

// Removes the visual reaction to hovering and pressing; the button itself stays clickable.
void CollectionTile::LockPlate() {
    CollectionPlate* p = plate.Get();
    if (!p || !p->PlateButton()) return;
    engine::ui::ColorBlock block = p->PlateButton()->Colors();
    block.highlightedColor = block.pressedColor = block.selectedColor = block.normalColor;
    p->PlateButton()->SetColors(block);
}

void CollectionTile::SetPlateColor(const engine::Color& c) {
    if (CollectionPlate* p = plate.Get()) p->SetColor({c.r, c.g, c.b, 1});
}

// A silent unlock skips the reveal events and leaves the spinner on until ShowItem hides it. The
// events are raised while the plate still exists, so listeners can still use it.
void CollectionTile::Unlock(bool silent) {
    if (!silent) {
        onPlateReveal.Raise();
        onPlateRevealBindings.Invoke();
        Show(loading.Get(), false);
    } else {
        Show(loading.Get(), true);
    }
    if (auto* b = button.Get()) b->Owner().SetActive(true);
    Show(timer.Get(), false);
    Show(iapPrice.Get(), false);
    if (CollectionPlate* p = plate.Get()) engine::SceneObject::DestroyImmediate(&p->Owner());
    // With the ref cleared, later calls such as Attract find no plate and return.
    plate = nullptr;
}

// The picture is built before the wait, so it is ready when the pop-in begins.
engine::Routine CollectionTile::Load(float delay) {
    if (_itemIndex != -1 && loadSprite) loadSprite();
    if (delay > 0) co_await engine::Seconds{delay};
    ShowItem();
}

void CollectionTile::Load() {
    if (_itemIndex != -1 && loadSprite) loadSprite();
    ShowItem();
}

// Without tweens the scale is set to 1 by hand, since SetItem left it at 0 and the item would stay
// invisible.
void CollectionTile::ShowItem() {
    Show(loading.Get(), false);
    if (_itemIndex == -1) {
        ShowEmpty();
        return;
    }
    Show(empty.Get(), false);
    if (!scalers.empty()) {
        scalers[0]->Owner().SetActive(true);
        scalers[0]->ResetAndPlay(true);
    } else {
        engine::Component* shown = itemType == CollectionInfo::location && !_location ? static_cast<engine::Component*>(random.Get())
                                                                                       : icon.Get();
        if (shown) {
            shown->Owner().SetActive(true);
            shown->GetTransform().SetLocalScale(glm::vec3(1));
        }
    }
}

void CollectionTile::Reset() {
    Show(loading.Get(), true);
    Show(icon.Get(), false);
    Show(random.Get(), false);
}

// Drops the picture but keeps loadSprite and the indices, so Load can bring the same item back.
void CollectionTile::Unload() {
    Show(loading.Get(), true);
    for (engine::ui::Image* i : {icon.Get(), random.Get()}) {
        if (!i) continue;
        i->Owner().SetActive(false);
        i->GetTransform().SetLocalScale(glm::vec3(0));
    }
    if (auto* i = icon.Get()) i->SetSprite(nullptr);
    for (auto& s : scalers)
        if (s) s->Stop();
}

// Frees the picture of a tile that is out of view; a tile without a RectTransform counts as out of
// view. The next loadSprite call restores it.
void CollectionTile::TryDump() {
    auto* rect = dynamic_cast<engine::RectTransform*>(&GetTransform());
    if (rect && RectTransformExtension::IsVisible(*rect)) return;
    if (auto* i = icon.Get()) {
        i->SetSprite(nullptr);
        i->SetEnabled(false);
    }
    for (auto& s : scalers)
        if (s) s->Stop();
}

// Goes through the click event, so the sound and onTileSelected follow as for a tap.
void CollectionTile::Select() {
    if (auto* b = button.Get()) b->onClick.Raise();
}

// Does nothing on a tile that is already empty.
void CollectionTile::OutOfStock(int tile) {
    if (_itemIndex == -1) return;
    if (auto* b = button.Get()) b->SetInteractable(false);
    _tileIndex = tile;
    _itemIndex = -1;
    if (scalers.size() >= 2) {
        scalers[0]->Reset(true);
        scalers[1]->Reset(true);
        scalers[1]->Play();
    } else {
        ShowEmpty();
    }
}

// Enabled Coins plates spin and show their base colour. All others stop and are dimmed, enabled or
// not: saturation drops by 0.8 and value by 0.4, so a value of 0.9 becomes 0.5. A duration of zero
// or less applies the colour at once.
void CollectionTile::Attract(bool enable, float duration) {
    CollectionPlate* p = plate.Get();
    if (!p) return;
    glm::vec3 target{0, -0.8f, -0.4f};
    if (enable && style == Style::Coins) {
        p->PlayAttractor();
        target = glm::vec3(0);
    } else {
        p->StopAttractor();
    }
    if (duration > 0) {
        p->AnimateOffsetHSV(target.x, target.y, target.z, duration);
    } else {
        p->OffsetHSV(target.x, target.y, target.z);
    }
}

}  // namespace vg::GameOver
