/*
 * Turns the saved star count into a level by walking the level table from its start, then derives
 * the rank title and the power-up seconds from that level. The walk is repeated at every query of
 * level or progress, so the answers follow the save. A finished table reads as -1, which
 * EffectiveLevel replaces before title or duration is worked out.
 */
#include "data/RankData.h"

#include <algorithm>
#include <cmath>

#include "data/GameData.h"
#include "services/CloudSettings.h"

namespace vg {

ENGINE_REGISTER_DATA_ASSET(RankData, "RankData");

void RankData::Reward::Describe(engine::Fields<Reward>& f) {
    f.Field("amount", &Reward::amount);
    f.Field("type", &Reward::type);
    f.Field("icon", &Reward::icon);
}
void RankData::Level::Describe(engine::Fields<Level>& f) {
    f.Field("stars", &Level::stars);
    f.Field("reward", &Level::reward);
}
void RankData::Rank::Describe(engine::Fields<Rank>& f) {
    f.Field("id", &Rank::id);
    f.Field("icon", &Rank::icon);
    f.Field("unlockThreshold", &Rank::unlockThreshold);
}
void RankData::Describe(engine::Fields<RankData>& f) {
    f.Field("powerupDurationIncrease", &RankData::powerupDurationIncrease);
    f.Field("maxLevel", &RankData::maxLevel);
    f.Field("levels", &RankData::levels);
    f.Field("levelRewards", &RankData::levelRewards);
    f.Field("ranks", &RankData::ranks);
}

float RankData::PowerupDurationIncrease() {
    auto table = Instance();
    return table ? table->powerupDurationIncrease : 4.0f;
}

namespace {
// Walks the levels with the saved stars: the first level they do not complete, and the stars
// left inside it; -1 and the remainder when every level is complete.
std::pair<int, int> Walk(const std::vector<RankData::Level>& levels) {
    // Without a current save the walk starts from 0 stars. With goals 5, 5, 5 and 12 stars it
    // takes off 5 twice and gives {2, 2}; exactly 5 stars give {1, 0}.
    int stars = GameData::current ? GameData::GetRankProgress() : 0;
    for (size_t i = 0; i < levels.size(); ++i) {
        if (stars < levels[i].stars) return {static_cast<int>(i), stars};
        stars -= levels[i].stars;
    }
    return {-1, stars};
}
}  // namespace

int RankData::GetCurrentLevel() {
    m_currLevel = Walk(levels).first;
    return m_currLevel;
}

int RankData::GetCurrentProgress() const { return Walk(levels).second; }

int RankData::GetLevelGoal(int level) const {
    // Must come before the clamp, whose upper bound would be -1 on an empty table.
    if (levels.empty()) return 0;
    return levels[static_cast<size_t>(std::clamp(level, 0, Length() - 1))].stars;
}

std::optional<RankData::Reward> RankData::GetLevelReward(int level) const {
    if (levels.empty()) return std::nullopt;
    return levels[static_cast<size_t>(std::clamp(level, 0, Length() - 1))].reward;
}

std::optional<RankData::Rank> RankData::GetRank(int level) const {
    if (ranks.empty()) return std::nullopt;
    if (level < 0) return ranks.front();
    if (level >= maxLevel) return ranks.back();
    // Searched from the back, so with thresholds in rising order the highest one reached wins: of
    // 0, 10 and 20, level 15 gets 10.
    for (size_t i = ranks.size(); i-- > 0;)
        if (ranks[i].unlockThreshold <= level) return ranks[i];
    return ranks.front();
}

int RankData::EffectiveLevel() {
    int level = GetCurrentLevel();
    return level < 0 ? std::max(maxLevel, Length()) : level;
}

std::optional<RankData::Rank> RankData::GetCurrentRankData() { return GetRank(EffectiveLevel()); }

float RankData::GetPowerupsDuration() {
    // Levels count from 0, hence the + 1: level 9 gives the first step and ten steps are the cap.
    // With 4 seconds a step and a base of 20, level 24 has 2 steps and gives 28.
    int n = std::clamp((EffectiveLevel() + 1) / 10, 0, 10);
    float base = static_cast<float>(CloudSettings::GetInt("ads-rewards--powerup_duration", 20));
    return std::trunc(powerupDurationIncrease * static_cast<float>(n) + base);
}

void RankData::GenerateLevelData() {
    std::vector<Level> generated;
    // Rewards go round starting from the second when there are several: with three, the order is
    // 1, 2, 0, 1.
    size_t r = levelRewards.size() >= 2 ? 1 : 0;
    for (int i = 0; i < maxLevel; ++i) {
        Level level;
        // Five levels each at 5, 6 and 7 stars, then 5 again from level 15.
        level.stars = (i / 5) % 3 + 5;
        if (!levelRewards.empty()) {
            level.reward = levelRewards[r];
            r = r + 1 >= levelRewards.size() ? 0 : r + 1;
        }
        generated.push_back(level);
    }
    levels = std::move(generated);
}

}  // namespace vg
