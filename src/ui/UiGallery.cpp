/*
 * Plays a looping, timed show of the game's UI effects. Start fills the labels, wraps the dialog
 * and gives the ticker a source of lines before switching it on. Update then turns unscaled time
 * into a position within the loop and passes each cue it has just crossed to At, which starts or
 * ends one effect. Effects that stay up are closed by a later cue, so the order and spacing of the
 * cues matter.
 */
#include "ui/UiGallery.h"

#include <cmath>

#include "core/TranslationText.h"
#include "core/Translation.h"
#include "data/GameData.h"
#include "engine/render/Texture.h"
#include "engine/resources/Resources.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/SceneObject.h"
#include "engine/time/Time.h"
#include "engine/ui/RenderBridge.h"
#include "engine/ui/Text.h"
#include "ui/CoinBlinger.h"
#include "ui/DynamicDialog.h"
#include "ui/HighlightElement.h"
#include "ui/PopupDialog.h"
#include "ui/StatsTicker.h"
#include "ui/TweenSet.h"
#include "ui/UIBlocker.h"
#include "ui/UILayoutGroupTween.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(UiGallery, "UiGallery");

UiGallery::UiGallery() = default;
UiGallery::~UiGallery() = default;

void UiGallery::Describe(engine::Fields<UiGallery>& f) {
    f.Field("tweenPanel", &UiGallery::tweenPanel);
    f.Field("chest", &UiGallery::chest);
    f.Field("shelf", &UiGallery::shelf);
    f.Field("crate", &UiGallery::crate);
    f.Field("dialog", &UiGallery::dialog);
    f.Field("timedPopup", &UiGallery::timedPopup);
    f.Field("ticker", &UiGallery::ticker);
    f.Field("period", &UiGallery::period);
}

void UiGallery::Start() {
    // No app root here: labels are filled at once, also those of popups not yet shown.
    for (auto* t : Owner().GetComponentsInChildren<TranslationText>(true)) {
        if (auto* label = t->GetComponent<engine::ui::Text>()) label->SetText(Translation::Get(t->key));
    }
    if (auto* d = dialog.Get()) dynamicDialog = std::make_unique<DynamicDialog>(*d);
    // An already installed source is kept. The lambda captures nothing, so it can outlive this
    // component in the static it is stored in.
    if (!StatsTicker::GetTickerStatsFunc) {
        // The save's lines when one is loaded, else a sample of the same lines.
        StatsTicker::GetTickerStatsFunc = [] {
            if (GameData::IsLoaded()) return GameData::GetStatsForTicker();
            std::vector<std::string> lines;
            for (auto [key, value] : {std::pair{"statsticker.travelledDistanceMax", "1,284.5m"},
                                      std::pair{"statsticker.coinsCollected", "3,470"},
                                      std::pair{"statsticker.thrownHeightMax", "38.2m"},
                                      std::pair{"statsticker.treesHitTotal", "112"}}) {
                // Labels and values alternate, so the four pairs become eight lines.
                lines.push_back(Translation::Get(key) + ":");
                lines.push_back(value);
            }
            return lines;
        };
    }
    if (auto* t = ticker.Get()) t->SetActive(true);  // its strings are there now
    startedAt = engine::Time::unscaledTime;
}

void UiGallery::Update() {
    // With a period of 20, 43 seconds after the start is position 3. The period must exceed the
    // last cue, 14.2, for every cue to be reached.
    float t = static_cast<float>(std::fmod(engine::Time::unscaledTime - startedAt, double(period)));
    if (t < last) last = -1;  // a new loop
    // Every cue between the last frame and this one, in order.
    static constexpr float cues[] = {0.3f, 1.2f, 2.2f, 3.0f, 6.0f, 6.6f, 10.0f, 12.4f, 12.7f, 13.9f, 14.2f};
    for (float cue : cues) {
        // Open below and closed above, so a cue on a frame boundary fires once. A slow frame from
        // 1.0 to 2.5 fires both 1.2 and 2.2.
        if (cue > last && cue <= t) At(cue);
    }
    last = t;
}

void UiGallery::At(float cue) {
    auto* set = tweenPanel ? tweenPanel->GetComponent<TweenSet>() : nullptr;
    auto* spread = shelf ? shelf->GetComponent<UILayoutGroupTween>() : nullptr;
    // Exact comparison works because the cue comes unchanged from the table in Update, written
    // with the same literals; a new time must be entered in both places.
    if (cue == 0.3f && set) set->Show();
    if (cue == 1.2f && chest) {
        CoinBlinger::SpawnBling(CoinBlinger::InverseTransformPoint(chest->GetTransform().Position()), 25, false);
    }
    if (cue == 2.2f && spread) spread->Play();
    if (cue == 3.0f && dynamicDialog) {
        auto picture = engine::Resources::Load<engine::render::Sprite>("UI/Sprites/Star");
        dynamicDialog->Show(Translation::Get("gallery.dialog.title"), Translation::Get("gallery.dialog.body"),
                            picture ? engine::ui::ToUiSprite(*picture) : nullptr, false, {},
                            {Translation::Get("gallery.option.coins"), Translation::Get("gallery.option.crate"),
                             Translation::Get("popup.cancel")});
    }
    // The popup may no longer exist by now, hence the second check.
    if (cue == 6.0f && dynamicDialog && dynamicDialog->Popup()) dynamicDialog->Popup()->DismissWithResult(0);
    if (cue == 6.6f && timedPopup) {
        if (auto* p = timedPopup->GetComponent<TimedPopupDialog>()) {
            p->SetTimeout(3);
            p->Show();
        }
    }
    if (cue == 10.0f && crate) HighlightElement::AddElement(crate.Get(), 0.3f, 0);
    if (cue == 12.4f && crate) HighlightElement::RemoveElement(crate.Get(), true);
    if (cue == 12.7f) UIBlocker::Show();
    if (cue == 13.9f) UIBlocker::Hide();
    // Undoes the cues at 0.3 and 2.2, so that the next loop can play them again.
    if (cue == 14.2f) {
        if (set) set->Hide();
        if (spread) spread->Reverse();
    }
}

}  // namespace vg
