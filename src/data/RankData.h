#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/DailyLoginData.h"
#include "data/DataAssetInstance.h"
#include "engine/resources/DataAsset.h"

namespace vg {

// The rank table: turns the stars the player earned into a level, the stars still needed, the
// level's reward and the rank title, and the level into longer power-ups.
class RankData : public engine::DataAsset {
public:
    struct Reward {
        int amount = 0;
        DailyLoginData::RewardType type = DailyLoginData::Coins;
        std::string icon;  // sprite resource path
        static void Describe(engine::Fields<Reward>& f);
    };
    struct Level {
        int stars = 5;  // stars that complete the level
        Reward reward;
        static void Describe(engine::Fields<Level>& f);
    };
    struct Rank {
        std::string id;  // the title's translation key
        std::string icon;
        int unlockThreshold = 0;  // the first level that carries this title
        static void Describe(engine::Fields<Rank>& f);
    };

    static void Describe(engine::Fields<RankData>& f);

    float powerupDurationIncrease = 4;  // seconds per 10 levels
    int maxLevel = 100;
    std::vector<Level> levels;
    std::vector<Reward> levelRewards;
    std::vector<Rank> ranks;
    int m_currLevel = 0;

    static std::shared_ptr<RankData> Instance() { return published.Get(); }
    static float PowerupDurationIncrease();

    int Length() const { return static_cast<int>(levels.size()); }
    // The level the saved stars reach; -1 when every level is complete.
    int GetCurrentLevel();
    // Stars inside the current level (past the last level: what is left after it).
    int GetCurrentProgress() const;
    int GetLevelGoal(int level) const;
    std::optional<Reward> GetLevelReward(int level) const;
    std::optional<Rank> GetRank(int level) const;
    // The title of the current level; a player past the last level keeps the last title.
    std::optional<Rank> GetCurrentRankData();
    float GetPowerupsDuration();
    void GenerateLevelData();

    // The level whose duration and title apply: past the last level, the last one.
    int EffectiveLevel();

protected:
    void OnDestroy() override { published.Forget(this); }

private:
    static inline DataAssetInstance<RankData> published{"RankData"};
};

}  // namespace vg
