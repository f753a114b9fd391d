#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/event/Event.h"
#include "engine/resources/DataAsset.h"
#include "engine/routine/Routine.h"
#include "engine/scene/Component.h"
#include "engine/ui/Font.h"

namespace engine::ui {
class Text;
}

namespace vg {

// Shows a key's translation on the label beside it and refreshes it when patches change texts.
class TranslationText : public engine::Component {
public:
    enum class TextCase { None = 0, Upper = 1, Lower = 2 };
    static void Describe(engine::Fields<TranslationText>& f);

    std::string key;
    TextCase textCase = TextCase::None;

    // Shows the key's current translation; nothing without a label or a key.
    void UpdateText();
    engine::ui::Text* Target() const { return targetText; }

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;

private:
    engine::Routine WaitForRoot();
    engine::ui::Text* targetText = nullptr;
    bool hasTextComponent = false;
    engine::Subscription updates;
};

// Scales the label's font size once, in every language but English (longer words need room).
class TranslationFontSize : public engine::Component {
public:
    static void Describe(engine::Fields<TranslationFontSize>& f);

    float scale = 1;

    // Applies the scale once.
    void UpdateText();

protected:
    void Awake() override;
    void Start() override;

private:
    engine::ui::Text* targetText = nullptr;
    bool hasTextComponent = false;
    bool applied = false;
};

// One font substitution: `key` is drawn with `font` instead.
struct TranslationSwapperData {
    static void Describe(engine::Fields<TranslationSwapperData>& f);
    std::shared_ptr<engine::ui::Font> key;
    std::shared_ptr<engine::ui::Font> font;
};

// The font substitution table ("Common/TranslationSwapperDatabase").
class TranslationSwapperDatabase : public engine::DataAsset {
public:
    static void Describe(engine::Fields<TranslationSwapperDatabase>& f);
    static constexpr const char* kPath = "Common/TranslationSwapperDatabase";

    std::vector<TranslationSwapperData> data_;

    // The replacement for `font`, or `font` itself when the table has none.
    static std::shared_ptr<engine::ui::Font> GetSwappedFont(const std::shared_ptr<engine::ui::Font>& font);

protected:
    void OnEnable() override;

private:
    std::vector<std::pair<const engine::ui::Font*, std::shared_ptr<engine::ui::Font>>> dict;
};

struct UTUDLocalization {
    static void Describe(engine::Fields<UTUDLocalization>& f);
    std::string Code;
    std::string LocalizedText;
};

// A list of localised texts by language code.
class UTUDLocalizationSettings : public engine::DataAsset {
public:
    static void Describe(engine::Fields<UTUDLocalizationSettings>& f);
    bool UseCustomLocalization = false;
    std::vector<UTUDLocalization> Localization;
};

}  // namespace vg
