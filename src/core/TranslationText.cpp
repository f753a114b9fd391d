/*
 * Fills text components from the translation tables and adapts fonts and sizes to the language.
 * TranslationText finds its text in Awake, writes it once the global object exists and writes it
 * again whenever a patch pass changes the tables. TranslationFontSize scales the size a single
 * time and then switches itself off. The data assets describe their stored fields, and the swapper
 * database turns its entries into a list that GetSwappedFont searches.
 */
#include "core/TranslationText.h"

#include "core/Global.h"
#include "core/Translation.h"
#include "engine/resources/ResourceFields.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/SceneObject.h"
#include "engine/text/Case.h"
#include "engine/ui/Text.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(TranslationText, "TranslationText");
ENGINE_REGISTER_COMPONENT(TranslationFontSize, "TranslationFontSize");
ENGINE_REGISTER_DATA_ASSET(TranslationSwapperDatabase, "TranslationSwapperDatabase");
ENGINE_REGISTER_DATA_ASSET(UTUDLocalizationSettings, "UTUDLocalizationSettings");

// ---- TranslationText ----

void TranslationText::Describe(engine::Fields<TranslationText>& f) {
    f.Field("key", &TranslationText::key);
    f.Field("textCase", &TranslationText::textCase);
}

void TranslationText::Awake() {
    targetText = GetComponent<engine::ui::Text>();
    hasTextComponent = targetText != nullptr;
}

void TranslationText::OnEnable() {
    // The callback captures this, so OnDisable has to drop the subscription before the component
    // can go away.
    updates = Translation::onUpdateTranslationTable.Subscribe([this] { UpdateText(); });
}

void TranslationText::OnDisable() { updates.Reset(); }

void TranslationText::Start() {
    // The first translation read loads the tables and takes the additional folders from the global
    // object. Reading earlier would build them without those layers.
    if (Global::instance) {
        UpdateText();
    } else {
        StartRoutine(WaitForRoot());
    }
}

engine::Routine TranslationText::WaitForRoot() {
    while (!Global::instance) co_await engine::RealSeconds{0.1};
    UpdateText();
}

void TranslationText::UpdateText() {
    if (!hasTextComponent || key.empty()) return;
    std::string text = Translation::Get(key);
    switch (textCase) {
        case TextCase::None: break;
        case TextCase::Upper: text = engine::ToUpper(text); break;
        case TextCase::Lower: text = engine::ToLower(text); break;
        // A stored value outside the three known cases shows an empty text.
        default: text.clear(); break;
    }
    targetText->SetText(std::move(text));
}

// ---- TranslationFontSize ----

void TranslationFontSize::Describe(engine::Fields<TranslationFontSize>& f) { f.Field("scale", &TranslationFontSize::scale); }

// English keeps its size, so the component switches off before it looks for a text.
void TranslationFontSize::Awake() {
    if (Translation::isEnglish()) {
        SetEnabled(false);
        return;
    }
    targetText = GetComponent<engine::ui::Text>();
    hasTextComponent = targetText != nullptr;
}

void TranslationFontSize::Start() {
    UpdateText();
    SetEnabled(false);
}

void TranslationFontSize::UpdateText() {
    if (applied || !hasTextComponent) return;
    // The factor applies to the current size, so a second run would shrink it again: 30 at a scale
    // of 0.75 becomes 22, with the fraction cut off, and would then become 16.
    applied = true;
    targetText->SetFontSize(static_cast<int>(static_cast<float>(targetText->FontSize()) * scale));
}

// ---- the data assets ----

void TranslationSwapperData::Describe(engine::Fields<TranslationSwapperData>& f) {
    f.Field("key", &TranslationSwapperData::key);
    f.Field("font", &TranslationSwapperData::font);
}

void TranslationSwapperDatabase::Describe(engine::Fields<TranslationSwapperDatabase>& f) {
    f.Field("data_", &TranslationSwapperDatabase::data_);
}

// The list is rebuilt from data_ each time, and clearing it first prevents doubled entries.
// Entries without a key font are left out.
void TranslationSwapperDatabase::OnEnable() {
    dict.clear();
    for (const auto& entry : data_) {
        if (entry.key) dict.emplace_back(entry.key.get(), entry.font);
    }
}

std::shared_ptr<engine::ui::Font> TranslationSwapperDatabase::GetSwappedFont(const std::shared_ptr<engine::ui::Font>& font) {
    // Loaded on first use and kept by the resource cache.
    auto database = engine::Resources::Load<TranslationSwapperDatabase>(kPath);
    if (!database || !font) return font;
    // Fonts are matched by address, not by name. When a key occurs twice, the first entry wins; a
    // font without an entry comes back unchanged.
    for (const auto& [key, replacement] : database->dict) {
        if (key == font.get()) return replacement;
    }
    return font;
}

void UTUDLocalization::Describe(engine::Fields<UTUDLocalization>& f) {
    f.Field("Code", &UTUDLocalization::Code);
    f.Field("LocalizedText", &UTUDLocalization::LocalizedText);
}

void UTUDLocalizationSettings::Describe(engine::Fields<UTUDLocalizationSettings>& f) {
    f.Field("UseCustomLocalization", &UTUDLocalizationSettings::UseCustomLocalization);
    f.Field("Localization", &UTUDLocalizationSettings::Localization);
}

}  // namespace vg
