/*
 * Keeps UI colours in step with shared data and with the state of buttons. Palette assets are
 * flattened into one lookup from key to colour, and enabled palette graphics listen for changed
 * keys and read that lookup again. Colour groups push one colour to many graphics and remember
 * what they last applied, to skip needless work. The button classes recolour on state changes,
 * while the cycling and blinking components work from the clock each frame.
 */
#include "ui/UIPalette.h"

#include <cmath>

#include "engine/core/Log.h"
#include "engine/scene/RefFields.h"
#include "engine/scene/SceneObject.h"
#include "engine/time/Time.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Image.h"
#include "engine/ui/MeshEffect.h"

namespace vg {

using engine::Color;

ENGINE_REGISTER_DATA_ASSET(ColorManager, "ColorManager");
ENGINE_REGISTER_DATA_ASSET(UIPaletteData, "UIPaletteData");
ENGINE_REGISTER_COMPONENT(UIPaletteGraphic, "UIPaletteGraphic");
ENGINE_REGISTER_COMPONENT(UIColorGroup, "UIColorGroup");
ENGINE_REGISTER_COMPONENT(UIColorGroupSet, "UIColorGroupSet");
ENGINE_REGISTER_COMPONENT(ColorGraphicGroup, "ColorGraphicGroup");
ENGINE_REGISTER_COMPONENT(CascadeTintButton, "CascadeTintButton");
ENGINE_REGISTER_COMPONENT(DimButtonHierarchy, "DimButtonHierarchy");
ENGINE_REGISTER_COMPONENT(ImageColourCycle, "ImageColourCycle");
ENGINE_REGISTER_COMPONENT(BlinkObject, "BlinkObject");

namespace {
// Compares squared distance, so colours within about 0.00001 of each other count as equal despite
// rounding.
bool NearColor(const Color& a, const Color& b) {
    float dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b, da = a.a - b.a;
    return dr * dr + dg * dg + db * db + da * da < 1e-10f;
}
}  // namespace

// ---- ColorManager ----

void ColorManager::Describe(engine::Fields<ColorManager>& f) {
    f.Field("yellow", &ColorManager::yellow);
    f.Field("red", &ColorManager::red);
    f.Field("blue", &ColorManager::blue);
    f.Field("green", &ColorManager::green);
    f.Field("orange", &ColorManager::orange);
    f.Field("purple", &ColorManager::purple);
    f.Field("white", &ColorManager::white);
}

std::shared_ptr<ColorManager> ColorManager::Instance() {
    if (instance) return instance;
    if (engine::Resources::Exists("Common/ColorManager")) instance = engine::Resources::Load<ColorManager>("Common/ColorManager");
    if (!instance) {
        engine::LogError("Common/ColorManager is missing: the built-in colours are used");
        // The fallback is cached like a loaded asset, so the error is logged once and later calls
        // return the same object.
        instance = std::make_shared<ColorManager>();
    }
    return instance;
}

// ---- palettes ----

void UIPaletteData::PaletteColor::Describe(engine::Fields<PaletteColor>& f) {
    f.Field("ID", &PaletteColor::ID);
    f.Field("color", &PaletteColor::color);
}

void UIPaletteData::Describe(engine::Fields<UIPaletteData>& f) { f.Field("colors", &UIPaletteData::colors); }

std::vector<std::pair<std::string, Color>> UIPaletteData::GenerateData() const {
    std::vector<std::pair<std::string, Color>> out;
    // An entry "title" in a palette whose PaletteName() is "Menu" gets the key "Menu.title", so
    // equal IDs in differently named palettes do not collide.
    for (const auto& c : colors) out.emplace_back(PaletteName() + "." + c.ID, c.color);
    return out;
}

void UIPaletteData::RefreshMain() { UIPaletteManager::Refresh(); }

std::unique_ptr<UIPaletteManager>& UIPaletteManager::Holder() {
    static std::unique_ptr<UIPaletteManager> holder;
    return holder;
}

UIPaletteManager& UIPaletteManager::instance() {
    auto& h = Holder();
    if (!h) {
        // The holder is filled before loading, so a call to instance() during the load would get
        // this object and not start another.
        h = std::make_unique<UIPaletteManager>();
        h->LoadPalettes();
    }
    return *h;
}

// Reloads the lookup but raises no event; graphics already coloured change when they next sync.
void UIPaletteManager::Refresh() { instance().LoadPalettes(); }

void UIPaletteManager::LoadPalettes() {
    data = engine::Resources::LoadAll<UIPaletteData>("UIPalettes");
    colorLookup.clear();
    // Two palettes giving one key: the first loaded (in path order) keeps it.
    for (const auto& palette : data)
        for (const auto& [key, colour] : palette->GenerateData()) colorLookup.emplace(key, colour);
}

bool UIPaletteManager::TryGetColor(const std::string& key, Color& out) {
    auto& lookup = instance().colorLookup;
    auto it = lookup.find(key);
    // A missing key leaves the output untouched, and the caller keeps the colour it had.
    if (it == lookup.end()) return false;
    out = it->second;
    return true;
}

void UIPaletteManager::OnPaletteUpdated(const UIPaletteData& palette) {
    auto& lookup = instance().colorLookup;
    for (const auto& [key, colour] : palette.GenerateData()) {
        auto it = lookup.find(key);
        if (it == lookup.end()) {
            // A key new to the lookup is stored without an event; only keys already there are
            // announced.
            lookup.emplace(key, colour);
            continue;
        }
        // Stored before the event is raised, because listeners fetch the colour from the lookup
        // again.
        it->second = colour;
        onPaletteColorUpdated.Raise(key);
    }
}

void UIPaletteGraphic::Describe(engine::Fields<UIPaletteGraphic>& f) {
    f.Field("key", &UIPaletteGraphic::key);
    f.Field("paletteID", &UIPaletteGraphic::paletteID);
    f.Field("keyID", &UIPaletteGraphic::keyID);
}

void UIPaletteGraphic::Awake() {
    graphic = GetComponent<engine::ui::Graphic>();
    awake = true;
}

void UIPaletteGraphic::OnEnable() {
    subscription = UIPaletteManager::onPaletteColorUpdated.Subscribe([this](const std::string& k) { OnPaletteColorUpdated(k); });
    // Catches up on changes announced while this component was disabled and not subscribed.
    SyncColor();
}

void UIPaletteGraphic::OnDisable() { subscription.Reset(); }

void UIPaletteGraphic::SyncColor() {
    // SyncColor may be called before the engine has run Awake, so the graphic is looked up here if
    // needed.
    if (!awake) Awake();
    Color c;
    if (graphic && !key.empty() && UIPaletteManager::TryGetColor(key, c)) graphic->SetColor(c);
}

void UIPaletteGraphic::OnPaletteColorUpdated(const std::string& k) {
    if (k == key) SyncColor();
}

// ---- colour groups ----

void UIColorGroup::ColorGroup::Describe(engine::Fields<ColorGroup>& f) {
    f.Field("color", &ColorGroup::color);
    f.Field("elements", &ColorGroup::elements);
    f.Field("shadows", &ColorGroup::shadows);
}

void UIColorGroup::ColorGroup::SyncColor() {
    // Compares with the colour last applied, not with the elements, so calling this every frame
    // costs little. A graphic recoloured from elsewhere stays that way until the group's colour
    // changes.
    if (NearColor(color, lastColor)) return;
    for (auto& e : elements)
        if (auto* g = e.Get()) g->SetColor(color);
    for (auto& s : shadows)
        if (auto* sh = s.Get()) sh->effectColor = color;
    lastColor = color;
}

void UIColorGroup::ColorGroup::SetColor(const Color& c) {
    color = c;
    SyncColor();
}

void UIColorGroup::ColorGroup::AddElement(engine::ui::Graphic* g) {
    elements.emplace_back(g);
    // Painted directly, since SyncColor would skip a newcomer while the group's colour is
    // unchanged.
    if (g) g->SetColor(color);
}

void UIColorGroup::ColorGroup::AddShadow(engine::ui::Shadow* s) {
    shadows.emplace_back(s);
    if (s) s->effectColor = color;
}

void UIColorGroup::Describe(engine::Fields<UIColorGroup>& f) { f.Field("colorGroup", &UIColorGroup::colorGroup); }

void UIColorGroupSet::Describe(engine::Fields<UIColorGroupSet>& f) { f.Field("colorGroups", &UIColorGroupSet::colorGroups); }

void UIColorGroupSet::SetColor(const Color& c, int index) {
    if (index < 0 || index >= static_cast<int>(colorGroups.size())) return;
    colorGroups[static_cast<size_t>(index)].SetColor(c);
}

void UIColorGroupSet::SetColors(const std::vector<Color>& colours) {
    // Stops at the shorter list: two colours for three groups leave the third as it was.
    for (size_t i = 0; i < colorGroups.size() && i < colours.size(); ++i) SetColor(colours[i], static_cast<int>(i));
}

void UIColorGroupSet::Update() {
    // Picks up colours written straight into the fields, without a call to SetColor.
    for (auto& g : colorGroups) g.SyncColor();
}

void ColorGraphicGroup::Describe(engine::Fields<ColorGraphicGroup>& f) {
    f.Field("color", &ColorGraphicGroup::color);
    f.Field("elements", &ColorGraphicGroup::elements);
    f.Field("onUpdate", &ColorGraphicGroup::onUpdate);
}

void ColorGraphicGroup::Set(const Color& c, bool force) {
    // A changed list length forces a repaint even in the same colour, so members added directly to
    // the list get it too.
    if (!force && NearColor(c, color) && static_cast<int>(elements.size()) == lastCount) return;
    color = c;
    // Members that no longer exist leave the list.
    std::erase_if(elements, [](const engine::Ref<engine::ui::Graphic>& g) { return !g.Get(); });
    // Counted after the dead members are removed, so their removal alone does not cause another
    // repaint next time.
    lastCount = static_cast<int>(elements.size());
    for (auto& g : elements) g.Get()->SetColor(c);
}

void ColorGraphicGroup::AddGraphic(engine::ui::Graphic* g) {
    elements.emplace_back(g);
    // Forced because the colour itself has not changed.
    Set(color, true);
}

// ---- buttons ----

void CascadeTintButton::DoStateTransition(SelectionState state, bool instant) {
    // The base button makes its own transition first; the tint is then spread to the graphics in
    // the owner's hierarchy.
    Button::DoStateTransition(state, instant);
    const engine::ui::ColorBlock& block = Colors();
    Color tint = Color::White();
    switch (state) {
        case SelectionState::Normal: tint = block.normalColor; break;
        case SelectionState::Highlighted: tint = block.highlightedColor; break;
        case SelectionState::Pressed: tint = block.pressedColor; break;
        case SelectionState::Selected: tint = block.selectedColor; break;
        case SelectionState::Disabled: tint = block.disabledColor; break;
    }
    for (auto* g : Owner().GetComponentsInChildren<engine::ui::Graphic>())
        g->CrossFadeColor(tint, instant ? 0.0f : block.fadeDuration, true, true);
}

void DimButtonHierarchy::Describe(engine::Fields<DimButtonHierarchy>& f) { f.Field("images", &DimButtonHierarchy::images); }

void DimButtonHierarchy::Awake() {
    button = GetComponent<engine::ui::Selectable>();
    startColors.clear();
    dimmedColors.clear();
    for (auto& img : images) {
        // An empty slot still gets a white entry, so the colour lists keep the same indices as the
        // images.
        Color c = img.Get() ? img.Get()->GetColor() : Color::White();
        startColors.push_back(c);
        // Dims to 40% and makes the result opaque: (1, 0.5, 0) becomes (0.4, 0.2, 0) with alpha 1.
        // The original alpha returns with the start colour.
        dimmedColors.push_back({0.4f * c.r, 0.4f * c.g, 0.4f * c.b, 1});
    }
}

void DimButtonHierarchy::Step() {
    if (!button) return;
    bool now = button->IsInteractable();
    // Colours are written only when the state flips, so other code may recolour the images in
    // between.
    if (now == lastInteractibleState) return;
    // Images added after Awake have no stored colours and are passed over.
    for (size_t i = 0; i < images.size() && i < startColors.size(); ++i)
        if (auto* g = images[i].Get()) g->SetColor(now ? startColors[i] : dimmedColors[i]);
    lastInteractibleState = now;
}

// ---- cycles ----

void ImageColourCycle::Describe(engine::Fields<ImageColourCycle>& f) {
    f.Field("colorStart", &ImageColourCycle::colorStart);
    f.Field("colorEnd", &ImageColourCycle::colorEnd);
    f.Field("duration", &ImageColourCycle::duration);
    f.Field("applyAlpha", &ImageColourCycle::applyAlpha);
}

void ImageColourCycle::Update() { Step(engine::Time::unscaledTime); }

void ImageColourCycle::Step(double t) {
    auto* image = GetComponent<engine::ui::Image>();
    // A duration of zero or less would break the division and the modulo below, so the image is
    // left alone.
    if (!image || duration <= 0) return;
    double d = duration;
    // A triangle wave, up for one duration and down for the next. With a duration of 2, t = 1
    // gives 0.5, t = 2 gives 1, t = 3 gives 0.5 again and t = 4 is back at 0. Working in double
    // keeps it smooth when the clock has run for long.
    float p = static_cast<float>(std::clamp((d - std::abs(std::fmod(t, 2 * d) - d)) / d, 0.0, 1.0));
    Color c = image->GetColor();
    c.r = colorStart.r + (colorEnd.r - colorStart.r) * p;
    c.g = colorStart.g + (colorEnd.g - colorStart.g) * p;
    c.b = colorStart.b + (colorEnd.b - colorStart.b) * p;
    // Without applyAlpha the image keeps its current alpha, so another effect can fade it
    // meanwhile.
    if (applyAlpha) c.a = colorStart.a + (colorEnd.a - colorStart.a) * p;
    image->SetColor(c);
}

void BlinkObject::Describe(engine::Fields<BlinkObject>& f) {
    f.Field("objectToBlink", &BlinkObject::objectToBlink);
    f.Field("rate", &BlinkObject::rate);
}

void BlinkObject::Update() {
    auto now = static_cast<float>(engine::Time::time);
    if (now <= nextBlink) return;
    if (auto* o = objectToBlink.Get()) o->SetActive(on);
    on = !on;
    // Counted from now, so a long frame delays the next flip and causes no burst of catching up.
    // Each flip takes one interval: a rate of 0.5 gives a full on and off cycle of about one
    // second.
    nextBlink = now + rate;
}

}  // namespace vg
