/*
 * Keeps a rank card in step with stars that are saved first and shown later. AddProgress writes
 * them to the save and to a pending count, UpdateProgress sends that count flying, and
 * IncrementStars moves the card on by the stars that landed, passing each level reached to the
 * presenter or straight to its reward. The level, progress, goal and pending stars are static, so
 * all cards share them. Setup must run before stars land, because IncrementStars continues from
 * the values it loads.
 */
#include "screens/hub/RankStub.h"

#include <algorithm>

#include "core/Translation.h"
#include "data/DailyLoginData.h"
#include "data/GameData.h"
#include "data/RankData.h"
#include "engine/anim/Animator.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Image.h"
#include "engine/text/Format.h"
#include "engine/ui/Text.h"
#include "screens/hub/HubSprites.h"
#include "ui/CoinBlinger.h"

namespace vg {

namespace {

// Only ASCII letters change; the bytes of multi-byte UTF-8 characters lie outside a to z and pass
// through intact.
std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

template <class T>
T* Part(engine::SceneObject* root, const char* path) {
    engine::SceneObject* o = root ? root->Find(path) : nullptr;
    return o ? o->GetComponent<T>() : nullptr;
}

// The table's length, and the save's level with "every level complete" read as the length.
int TableLevel(RankData& data) {
    int level = data.GetCurrentLevel();
    return level < 0 ? data.Length() : level;
}

}  // namespace

void RankStub::Bind(engine::SceneObject* card) {
    title = Part<engine::ui::Text>(card, "Title");
    level = Part<engine::ui::Text>(card, "Level");
    value = Part<engine::ui::Text>(card, "Value");
    max = Part<engine::ui::Text>(card, "Max");
    icon = Part<engine::ui::Image>(card, "Icon");
    slider = Part<engine::ui::Image>(card, "Slider");
    if (!slider.Get()) slider = Part<engine::ui::Image>(card, "SliderBack/Slider");
}

void RankStub::Setup() {
    stars = 0;
    auto data = RankData::Instance();
    if (!data) return;
    // A level equal to the table's length means that every level is complete, and m_hasGoal is
    // then false.
    m_level = std::clamp(TableLevel(*data), 0, data->Length());
    m_progress = data->GetCurrentProgress();
    m_goal = data->GetLevelGoal(m_level);
    m_hasGoal = m_level < data->Length();
    Draw();
}

void RankStub::Draw() {
    if (auto data = RankData::Instance()) {
        if (auto rank = data->GetCurrentRankData()) {
            if (auto* t = title.Get()) t->SetText(Upper(Translation::Get(rank->id)));
            if (auto* i = icon.Get(); i && !rank->icon.empty()) i->SetSprite(hub::LoadSprite(rank->icon));
        }
    }
    Redraw();
}

void RankStub::AddProgress(int earned) {
    if (earned <= 0 || !GameData::IsLoaded()) return;
    m_stars += earned;
    // The save already holds these stars while the card still shows the old number, so
    // IncrementStars must not save them again.
    GameData::SetRankProgress(GameData::GetRankProgress() + earned);
}

void RankStub::UpdateProgress() {
    if (m_stars <= 0) return;
    CoinBlinger::SpawnBling(startPosition, m_stars, true);
    // Emptied so that a second call does not launch the same stars again.
    m_stars = 0;
}

void RankStub::IncrementStars(int amount) {
    stars += amount;
    auto data = RankData::Instance();
    // The loop ends on a goal of 0 or less, which would otherwise never use up the progress. With
    // progress 8, goal 10 and 5 stars landed, 13 completes the level and 3 carry over to the next
    // goal.
    m_progress += amount;
    // Every level the landed stars complete is reached once, in order, with its own number.
    while (data && m_goal > 0 && m_progress >= m_goal) {
        m_level = std::clamp(m_level + 1, 0, data->Length());
        m_progress -= m_goal;
        // Levels count from 0, so m_level 9 is shown as level 10 and is a rank-up.
        LevelReached reached{m_level, (m_level + 1) % 10 == 0};
        // The level is captured by value because the dialog may call the grant long after this
        // loop has moved on.
        if (presentLevelUp) presentLevelUp(reached, [reached] { GrantLevelReward(reached); });
        else GrantLevelReward(reached);
        m_hasGoal = m_level < data->Length();
        // The card names the rank of the level it now shows, by the same rule as when it is set
        // up and as the rank-up dialog: a hub opened later shows the same title.
        if (m_hasGoal) {
            if (auto rank = data->GetRank(m_level)) {
                if (auto* t = title.Get()) t->SetText(Upper(Translation::Get(rank->id)));
                if (auto* i = icon.Get(); i && !rank->icon.empty()) i->SetSprite(hub::LoadSprite(rank->icon));
            }
        }
        m_goal = data->GetLevelGoal(m_level);
    }
    Redraw();
    if (auto* v = value.Get()) {
        if (auto* animator = v->Owner().GetComponent<engine::Animator>()) animator->SetTrigger("Pulse");
    }
}

void RankStub::Redraw() {
    if (auto* l = level.Get()) l->SetText(std::to_string(m_level + 1));
    if (auto* v = value.Get()) v->SetText(std::to_string(m_progress));
    if (auto* m = max.Get()) m->SetText(m_hasGoal ? engine::Format("/ {0}", m_goal) : std::string());
    // Without a goal the bar is drawn full.
    if (auto* s = slider.Get()) s->SetFillAmount(m_hasGoal && m_goal > 0 ? static_cast<float>(m_progress) / m_goal : 1.0f);
}

void RankStub::GrantLevelReward(const LevelReached& reached) {
    auto data = RankData::Instance();
    if (!data) return;
    // The table row is that of the level just completed: reaching level 3 grants row 2.
    if (auto reward = data->GetLevelReward(reached.level - 1)) DailyLoginData::ApplyReward(reward->type, reward->amount);
}

std::string RankStub::LevelUpHeader(const LevelReached& reached) {
    return Translation::Get(reached.rankUp ? "missions.rankup" : "missions.levelup");
}

std::string RankStub::LevelUpMessage(const LevelReached& reached) {
    auto data = RankData::Instance();
    // Without the table a rank-up also falls back to the level-up text, which shows the level
    // counted from 1.
    if (!reached.rankUp || !data) return Translation::Format("missions.levelup.desc", reached.level + 1);
    auto rank = data->GetRank(reached.level);
    return Translation::Format("missions.rankup.desc", rank ? Translation::Get(rank->id) : std::string(),
                               data->GetPowerupsDuration());
}

std::string RankStub::RewardLine(const LevelReached& reached) {
    auto data = RankData::Instance();
    // A rank-up announces the seconds added to power-ups instead of the amount of the level's
    // reward.
    if (reached.rankUp) return "+" + engine::Format("{0}", RankData::PowerupDurationIncrease()) + "s";
    auto reward = data ? data->GetLevelReward(reached.level - 1) : std::nullopt;
    return reward ? "+" + std::to_string(reward->amount) : std::string();
}

std::string RankStub::RewardIcon(const LevelReached& reached) {
    auto data = RankData::Instance();
    auto reward = data ? data->GetLevelReward(reached.level - 1) : std::nullopt;
    return reward ? reward->icon : std::string();
}

}  // namespace vg
