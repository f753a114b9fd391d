/*
 * Shows a calendar of daily rewards and lets the player claim the tile of the current UTC day. The
 * first Open clones the tiles from a template in the layout; later ones reuse them and only
 * refresh their state from GameData. A claim runs in the tile itself, which stores the day and
 * then applies the reward. Tiles number their days from 1, while GameData, the catalogue and
 * m_rewards count from 0, hence the many "- 1" steps. The static calls that act on the screen go
 * through Instance, set in Awake, and do nothing while it is empty.
 */
#include "screens/run/DailyLoginScreen.h"

#include <algorithm>
#include <glm/common.hpp>

#include "core/Translation.h"
#include "data/GameData.h"
#include "engine/math/Color.h"
#include "engine/resources/Template.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/SceneObject.h"
#include "engine/time/Time.h"
#include "engine/time/WallClock.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Text.h"
#include "run/AudioManager.h"
#include "screens/hub/HubSprites.h"
#include "ui/Gamepad.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(DailyLoginReward, "DailyLoginReward");
ENGINE_REGISTER_COMPONENT(DailyLoginScreen, "DailyLoginScreen");

namespace {
using Sound = AudioManager::SoundType;

// Gives null both when the path finds no child and when the child lacks the component, so callers
// test once and a layout may leave parts out.
template <class T>
T* Part(engine::SceneObject& root, const char* path) {
    engine::SceneObject* o = root.Find(path);
    return o ? o->GetComponent<T>() : nullptr;
}
void SetShown(engine::SceneObject& root, const char* path, bool on) {
    if (engine::SceneObject* o = root.Find(path)) o->SetActive(on);
}

// The same hue and saturation at half the brightness (HSV value), at alpha 0.7.
engine::Color Dimmed(engine::Color c) { return engine::Color{c.r * 0.5f, c.g * 0.5f, c.b * 0.5f, 0.7f}; }

// Turns the clock's day number into a zero-based index: the 15th gives 14. UTC makes the day
// change at the same moment for every player.
int UtcDayIndex() { return engine::WallClock::UtcNow().Day() - 1; }
}  // namespace

// ---- tile ----

void DailyLoginReward::Describe(engine::Fields<DailyLoginReward>&) {}

void DailyLoginReward::Awake() {
    if (auto* b = Owner().GetComponent<engine::ui::Button>()) b->onClick.SubscribeForever([this] { OnButtonPressed(); });
}

// Fills in what stays fixed for a tile: reward, day number, icon and colours. The state that
// changes from one opening to the next is left to Setup.
void DailyLoginReward::Init(const DailyLoginData::Reward& data, int day, engine::Color imageColor, engine::Color textColor) {
    m_data = data;
    m_day = day;
    engine::SceneObject& self = Owner();
    auto catalogue = DailyLoginData::Instance();
    if (auto* icon = Part<engine::ui::Image>(self, "Icon")) {
        if (catalogue)
            if (auto sprite = hub::LoadSprite(catalogue->GetIcon(data.type))) icon->SetSprite(sprite);
        // Every seventh day (7, 14, 21 and so on) has its icon shrunk to 60%. The factor applies
        // to the current size, so a second Init on the same tile would shrink it again; Build
        // calls it once per fresh clone.
        if (day % 7 == 0)
            if (auto* r = dynamic_cast<engine::RectTransform*>(&icon->Owner().GetTransform())) r->SetSizeDelta(r->SizeDelta() * 0.6f);
    }
    if (auto* t = Part<engine::ui::Text>(self, "Day")) {
        t->SetText(Translation::Format("common.day", day));
        t->SetColor(textColor);
    }
    if (auto* t = Part<engine::ui::Text>(self, "Amount")) t->SetText(std::to_string(data.amount));
    if (auto* image = self.GetComponent<engine::ui::Image>()) image->SetColor(imageColor);
    for (const char* dimmer : {"ClearDimmer", "MissedDimmer"})
        if (auto* d = Part<engine::ui::Image>(self, dimmer)) d->SetColor(Dimmed(imageColor));
}

void DailyLoginReward::Setup(bool focus, bool clear, bool missed) {
    engine::SceneObject& self = Owner();
    // Only today's tile can be pressed, and only until it is claimed.
    if (auto* b = self.GetComponent<engine::ui::Button>()) b->SetInteractable(focus && !clear);
    SetShown(self, "Focus", focus);
    SetShown(self, "Cleared", clear);
    SetShown(self, "ClearDimmer", clear);
    SetShown(self, "Missed", missed);
    SetShown(self, "MissedDimmer", missed);
}

void DailyLoginReward::OnButtonPressed() {
    if (!GameData::IsLoaded() || GameData::IsDailyLoginCleared(m_day - 1)) return;  // claimed once
    // Open is what normally refreshes a tile through Setup, so the claimed look is applied here by
    // hand while the calendar stays up.
    if (auto* b = Owner().GetComponent<engine::ui::Button>()) b->SetInteractable(false);
    SetShown(Owner(), "Cleared", true);
    SetShown(Owner(), "ClearDimmer", true);
    // The day is stored as claimed before the reward runs: a crate opens the prize screen.
    GameData::ClearDailyLogin(m_day - 1);
    DailyLoginData::ApplyReward(m_data.type, m_data.amount);
    AudioManager::PlaySoundEffect(Sound::UI_Select);
}

// ---- calendar ----

void DailyLoginScreen::Describe(engine::Fields<DailyLoginScreen>& f) {
    f.Field("m_normalFrame", &DailyLoginScreen::m_normalFrame);
    f.Field("m_specialFrame", &DailyLoginScreen::m_specialFrame);
    f.Field("m_normalText", &DailyLoginScreen::m_normalText);
    f.Field("m_specialText", &DailyLoginScreen::m_specialText);
    f.Operation("OnCloseButtonPressed", &DailyLoginScreen::OnCloseButtonPressed);
}

void DailyLoginScreen::Awake() {
    Instance = this;
    if (auto* b = Part<engine::ui::Button>(Owner(), "Active/Panel/Close"))
        b->onClick.SubscribeForever([this] { OnCloseButtonPressed(); });
    m_scrollRect = Part<engine::ui::ScrollRect>(Owner(), "Active/Panel/Scroll");
    // Only the "Active" child is hidden, not the owner itself. IsActive reads that child's flag to
    // tell whether the calendar is open.
    SetShown(Owner(), "Active", false);
}

void DailyLoginScreen::OnDestroy() {
    // Another screen may have taken over Instance in its own Awake; its reference must survive
    // this one's destruction.
    if (Instance.Get() == this) Instance = nullptr;
}

void DailyLoginScreen::Build() {
    // Set before the template lookup, so a layout without a "Tile" is not searched again at each
    // Open. m_rewards then stays empty, which Open allows for.
    built = true;
    engine::SceneObject* content = Owner().Find("Active/Panel/Scroll/Viewport/Content");
    engine::SceneObject* templ = content ? content->Find("Tile") : nullptr;
    if (!templ) return;
    // The template stays in the content as a hidden child, and each clone is switched on
    // separately.
    templ->SetActive(false);
    auto catalogue = DailyLoginData::Instance();
    for (int day = 1; day <= static_cast<int>(GameData::kDailyLoginDays); ++day) {
        engine::SceneObject* tile = engine::Instantiate(*templ, content);
        tile->SetName("Day" + std::to_string(day));
        tile->SetActive(true);
        auto* reward = tile->GetComponent<DailyLoginReward>();
        if (!reward) reward = &tile->AddComponent<DailyLoginReward>();
        // Keeps its default values when the catalogue is absent or has no entry for this day; the
        // tile is still made, so the positions in m_rewards stay in step with the days.
        DailyLoginData::Reward data;
        if (catalogue)
            if (auto d = catalogue->GetData(day - 1)) data = *d;
        bool special = day % 7 == 0;
        reward->Init(data, day, special ? m_specialFrame : m_normalFrame, special ? m_normalText : m_normalText);
        if (special)
            if (auto* t = Part<engine::ui::Text>(*tile, "Day")) t->SetColor(m_specialText);
        // Position equals day minus one, which Open relies on when it compares positions with
        // today's index.
        m_rewards.emplace_back(reward);
    }
}

bool DailyLoginScreen::HasReward() {
    int day = UtcDayIndex();
    // A month can have more days than the calendar has tiles; those extra days offer no reward.
    if (day >= static_cast<int>(GameData::kDailyLoginDays) || !GameData::IsLoaded()) return false;
    return !GameData::IsDailyLoginCleared(day);
}

void DailyLoginScreen::Show() {
    if (DailyLoginScreen* s = Instance.Get()) s->Open();
}

void DailyLoginScreen::Open() {
    if (!built) Build();
    SetShown(Owner(), "Active", true);
    ToggleScreen(true);
    hub::FitPanelToWidth(Owner().Find("Active/Panel"));
    AudioManager::PlaySoundEffect(Sound::UI_WooshIn);
    today = UtcDayIndex();
    for (size_t d = 0; d < m_rewards.size(); ++d) {
        DailyLoginReward* tile = m_rewards[d].Get();
        if (!tile) continue;
        int day = static_cast<int>(d);
        bool clear = GameData::IsLoaded() && GameData::IsDailyLoginCleared(day);
        // With today at index 4, an unclaimed index 2 shows as missed, index 4 has the focus and
        // index 6 is plain. A claimed day never counts as missed.
        tile->Setup(day == today, clear, !clear && day < today);
    }
    // A start of -1 means no scroll is running. That is also the case when today lies past the
    // last tile, and the list then stays at its left end.
    scrollStart = today < static_cast<int>(m_rewards.size()) ? engine::Time::unscaledTime : -1;
    // The scroll position runs from 0 at the first tile to 1 at the last: with 28 tiles and today
    // at index 9 it is 9 / 27, about 0.33. A single tile would divide by zero, so it gets 0.
    scrollTarget = m_rewards.size() > 1 ? std::clamp(static_cast<float>(today) / (m_rewards.size() - 1), 0.0f, 1.0f) : 0;
    if (auto* scroll = m_scrollRect.Get()) scroll->SetHorizontalNormalizedPosition(0);
    // A controller or the keys start on today's tile, over whatever the screen below offered.
    size_t first = today >= 0 && static_cast<size_t>(today) < m_rewards.size() ? static_cast<size_t>(today) : 0;
    if (DailyLoginReward* tile = first < m_rewards.size() ? m_rewards[first].Get() : nullptr)
        if (auto* b = tile->Owner().GetComponent<engine::ui::Button>()) {
            // Opening again without a Close replaces the entry already pushed, so the single pop
            // in Close still balances it.
            if (firstPushed) Gamepad::SetFirstButtonForNavigation(b);
            else Gamepad::PushFirstButtonForNavigation(b);
            firstPushed = true;
        }
}

void DailyLoginScreen::Update() {
    if (scrollStart < 0) return;
    // A smooth second to today's tile, on real time.
    float t = std::clamp(static_cast<float>(engine::Time::unscaledTime - scrollStart), 0.0f, 1.0f);
    // Smoothstep eases both ends: a quarter of the way through the second it gives 0.156, at the
    // half 0.5.
    float s = t * t * (3 - 2 * t);
    if (auto* scroll = m_scrollRect.Get()) scroll->SetHorizontalNormalizedPosition(s * scrollTarget);
    if (t >= 1) scrollStart = -1;
}

bool DailyLoginScreen::IsActive() {
    DailyLoginScreen* s = Instance.Get();
    engine::SceneObject* active = s ? s->Owner().Find("Active") : nullptr;
    return active && active->ActiveSelf();
}

void DailyLoginScreen::Close() {
    DailyLoginScreen* s = Instance.Get();
    if (!s) return;
    SetShown(s->Owner(), "Active", false);
    ToggleScreen(true);
    // Pops only what Open pushed, so closing a calendar that is not open leaves the navigation of
    // the screen below untouched.
    if (s->firstPushed) Gamepad::PopFirstButtonForNavigation();
    s->firstPushed = false;
}

// Fades the whole calendar out or in and stops or restores its clicks without touching the
// "Active" child, so IsActive still reports true for a calendar hidden this way. The canvas group
// is added on first use if the layout has none.
void DailyLoginScreen::ToggleScreen(bool on) {
    DailyLoginScreen* s = Instance.Get();
    if (!s) return;
    auto* group = s->Owner().GetComponent<engine::ui::CanvasGroup>();
    if (!group) group = &s->Owner().AddComponent<engine::ui::CanvasGroup>();
    group->blocksRaycasts = on;
    group->alpha = on ? 1.0f : 0.0f;
}

void DailyLoginScreen::OnCloseButtonPressed() {
    AudioManager::PlaySoundEffect(Sound::UI_Button_Back);
    Close();
}

}  // namespace vg
