#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/event/Event.h"
#include "engine/math/Color.h"
#include "engine/resources/DataAsset.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/ui/Button.h"

namespace engine::ui {
class Graphic;
class Image;
class Shadow;
}  // namespace engine::ui

namespace vg {

// The game's named colours ("Common/ColorManager").
class ColorManager : public engine::DataAsset {
public:
    static void Describe(engine::Fields<ColorManager>& f);
    engine::Color yellow{1, 0.92f, 0.016f}, red{1, 0, 0}, blue{0, 0, 1}, green{0, 1, 0}, orange{1, 0.5f, 0},
        purple{0.5f, 0, 0.5f}, white{1, 1, 1};
    // Loaded whenever none is held; a built-in set when the resource is missing.
    static std::shared_ptr<ColorManager> Instance();
    static void Release() { instance.reset(); }

private:
    static inline std::shared_ptr<ColorManager> instance;
};

// One palette: keyed colours, the key being "<palette name>.<ID>".
class UIPaletteData : public engine::DataAsset {
public:
    struct PaletteColor {
        static void Describe(engine::Fields<PaletteColor>& f);
        std::string ID;
        engine::Color color;
    };
    static void Describe(engine::Fields<UIPaletteData>& f);
    std::vector<PaletteColor> colors;
    // The palette's name; the asset's file name unless set (tests build palettes in code).
    std::string paletteName;

    std::string PaletteName() const { return paletteName.empty() ? Name() : paletteName; }
    std::vector<std::pair<std::string, engine::Color>> GenerateData() const;
    static void RefreshMain();
};

// Every palette's colours by key, loaded from the resources folder "UIPalettes" on first use.
class UIPaletteManager {
public:
    static UIPaletteManager& instance();
    static void Refresh();
    static bool TryGetColor(const std::string& key, engine::Color& out);
    static void OnPaletteUpdated(const UIPaletteData& data);
    void LoadPalettes();
    static inline engine::Event<const std::string&> onPaletteColorUpdated;

    std::map<std::string, engine::Color> colorLookup;
    std::vector<std::shared_ptr<UIPaletteData>> data;

private:
    static std::unique_ptr<UIPaletteManager>& Holder();
};

// A graphic whose colour comes from a palette key and follows edits of it.
class UIPaletteGraphic : public engine::Component {
public:
    static void Describe(engine::Fields<UIPaletteGraphic>& f);
    std::string key;
    std::string paletteID, keyID;
    void SyncColor();
    void OnPaletteColorUpdated(const std::string& k);

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    engine::ui::Graphic* graphic = nullptr;
    bool awake = false;
    engine::Subscription subscription;
};

// One colour applied to graphics and text shadows.
class UIColorGroup : public engine::Component {
public:
    struct ColorGroup {
        static void Describe(engine::Fields<ColorGroup>& f);
        engine::Color color{1, 1, 1, 1};
        engine::Color lastColor{1, 1, 1, 1};
        std::vector<engine::Ref<engine::ui::Graphic>> elements;
        std::vector<engine::Ref<engine::ui::Shadow>> shadows;
        void SetColor(const engine::Color& c);
        void AddElement(engine::ui::Graphic* g);
        void AddShadow(engine::ui::Shadow* s);
        void SyncColor();
    };
    static void Describe(engine::Fields<UIColorGroup>& f);
    ColorGroup colorGroup;
    void SetColor(const engine::Color& c) { colorGroup.SetColor(c); }
    void AddElement(engine::ui::Graphic* g) { colorGroup.AddElement(g); }
    void AddShadow(engine::ui::Shadow* s) { colorGroup.AddShadow(s); }
    void SyncColor() { colorGroup.SyncColor(); }

protected:
    void Update() override { SyncColor(); }
};

class UIColorGroupSet : public engine::Component {
public:
    static void Describe(engine::Fields<UIColorGroupSet>& f);
    std::vector<UIColorGroup::ColorGroup> colorGroups;
    // Indexes outside the groups, and colours beyond them, are ignored.
    void SetColor(const engine::Color& c, int index);
    void SetColors(const std::vector<engine::Color>& colours);

protected:
    void Update() override;
};

// A colour applied to a list of graphics, again whenever forced or the list changes.
class ColorGraphicGroup : public engine::Component {
public:
    static void Describe(engine::Fields<ColorGraphicGroup>& f);
    engine::Color color{1, 1, 1, 1};
    std::vector<engine::Ref<engine::ui::Graphic>> elements;
    int lastCount = 0;
    bool onUpdate = false;
    void Set(const engine::Color& c, bool force);
    void AddGraphic(engine::ui::Graphic* g);

protected:
    void OnEnable() override { Set(color, true); }
    void Update() override {
        if (onUpdate) Set(color, false);
    }
};

// A button whose state tint reaches every graphic under it.
class CascadeTintButton : public engine::ui::Button {
public:
    static void Describe(engine::Fields<CascadeTintButton>& f) { f.Inherit<engine::ui::Button>(); }

protected:
    void DoStateTransition(SelectionState state, bool instant) override;
};

// Dims a button's graphics to 40 % (opaque) while it is not interactable.
class DimButtonHierarchy : public engine::Component {
public:
    static void Describe(engine::Fields<DimButtonHierarchy>& f);
    std::vector<engine::Ref<engine::ui::Graphic>> images;
    std::vector<engine::Color> startColors, dimmedColors;
    bool lastInteractibleState = true;
    void Step();

protected:
    void Awake() override;
    void Update() override { Step(); }

private:
    engine::ui::Selectable* button = nullptr;
};

// An image swinging between two colours, `duration` seconds each way, in unscaled time.
class ImageColourCycle : public engine::Component {
public:
    static void Describe(engine::Fields<ImageColourCycle>& f);
    engine::Color colorStart{1, 0, 0, 1}, colorEnd{0, 1, 0, 1};
    float duration = 1;
    bool applyAlpha = true;
    void Step(double unscaledTime);

protected:
    void Update() override;
};

// Switches an object on and off every `rate` seconds of game time; the first switch hides it.
class BlinkObject : public engine::Component {
public:
    static void Describe(engine::Fields<BlinkObject>& f);
    engine::Ref<engine::SceneObject> objectToBlink;
    float rate = 0.5f;
    float nextBlink = 0;
    bool on = false;

protected:
    void Update() override;
};

}  // namespace vg
