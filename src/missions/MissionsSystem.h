#pragma once

#include "missions/MissionsConfig.h"

#include "engine/io/Stream.h"
#include "engine/time/DateTime.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace vg::missions {

// Day numbers: whole UTC days since 1970-01-01; weeks start on Sunday (1970-01-01 was a
// Thursday); months count year * 12 + month. None of them repeats across a year change.
int64_t DayNumber(const engine::DateTime& utc);
int64_t WeekNumber(const engine::DateTime& utc);
int64_t MonthNumber(const engine::DateTime& utc);

struct Stat {
    int64_t value = 0;
    int64_t roundDay = 0;  // the round (per-round stats) or the day number of the last change
};

struct StatChange {
    enum class Op { Set, Add };
    Op op = Op::Add;
    std::string name;
    int64_t amount = 0;
};

struct Progress {
    engine::DateTime date;
    std::map<std::string, int64_t> bases;
    int tier = -1;
};

struct UserRewardSet {
    enum class Type : uint8_t { None = 0, Single = 1 };
    Type type = Type::None;
    std::optional<std::string> owed, offered;
};

// The player's current missions: the ids assigned to them, their progress, the completed ones.
struct UserSet {
    SetType type = SetType::SmallSet;
    engine::DateTime lastAssignedMissions;
    int64_t dayWeekMonth = 0;
    engine::DateTime missionsCompletedDate;
    std::map<std::string, Progress> completed, inProgress;
    UserRewardSet rewardSet;
    int missionsCompletedToday = 0;  // saturates at 255
    std::vector<std::string> assigned;
};

struct User {
    std::string uuid = std::string(32, '0');
    std::string rankId;
    int64_t round = 0;
    bool roundActive = false;
    std::map<std::string, Stat> stats;
    std::optional<UserSet> set;
    engine::DateTime lastProcessed;
};

struct RewardRecord {
    std::string rewardId;
    int32_t qty = 0;
};

// What the game shows for a completed mission or a rank-up.
struct CompletionRecord {
    enum class Kind { Mission, Rank };
    Kind kind = Kind::Mission;
    std::string id, title, desc, image;
    int tier = 0;
    std::vector<RewardRecord> rewards;
};

// One mission as the screens show it. Progress is always within 0..1.
struct MissionDisplay {
    std::string id, title, desc, image;
    bool completed = false;
    StubType stub = StubType::Percentage;
    double ratio = 0;
    int32_t value = 0, target = 0;
    std::vector<RewardRecord> rewards;
};

struct RankDisplay {
    std::string id, title, desc, image;
    int index = -1;
    double progress = 0;  // toward the next rank; 1 at the top or when the next needs nothing more
};

// The missions engine: the player's stats, the configuration in use, evaluation of missions and
// ranks, assignment, rewards and the "user-missions" save.
class MissionsSystem {
public:
    using Clock = std::function<engine::DateTime()>;

    MissionsSystem();
    virtual ~MissionsSystem() = default;

    // --- configuration
    void SetConfig(MissionsConfig config);
    const MissionsConfig* Config() const { return config_ ? &*config_ : nullptr; }
    bool Usable() const { return config_.has_value(); }
    void SetClock(Clock clock) { clock_ = std::move(clock); }
    // Draws come from the engine generator's state when the engine is made; tests seed their own.
    void Seed(uint32_t seed) { random_.seed(seed); }
    engine::DateTime Now() const;

    // --- stats: changes are queued and applied later, in order
    void IncrementStat(const std::string& name, int64_t amount);  // 0 queues nothing
    void SetStat(const std::string& name, int64_t value);
    bool ApplyStatMods();  // true when something was applied
    size_t QueuedStatChanges() const { return queue_.size(); }
    std::optional<int64_t> GetStat(const std::string& name) const;

    // --- progressive stats: running totals the game reports within a round. The first report of
    // a name records 0 (so the whole total counts at the next report); later ones queue the
    // difference. False when the value did not change.
    bool UpdateProgressiveStat(const std::string& name, int32_t value);
    void ClearProgressiveStats() { progressiveStats_.clear(); }
    // The stat step of a frame: during a round, more than 2.5 s of game time after the last step,
    // asks for progressive values and evaluates when one changed. True when the step ran (the
    // frame's other stat work then waits).
    bool ProgressiveStep(double gameTime);
    static constexpr double kProgressiveInterval = 2.5;

    // --- evaluation
    void Process(bool endOfRound);
    void MissionComplete(const std::string& id);

    // --- assignment
    void RefreshActiveMissions(bool assign);
    void CancelMission(const std::string& id);
    void CancelAllMissions();
    int GetAssignedMissionsRemaining() const;
    bool MissionsExpired() const;
    bool NeverAssigned() const;
    engine::TimeSpan GetTimeTillAssignedMissionsRefresh() const;  // never negative

    // --- rewards
    std::optional<std::string> OfferedRewardSet() const;
    std::optional<std::string> OwedRewardSet() const;
    bool AwardOwedReward();

    // --- rounds and display
    void StartRound();
    void EndRound();
    // Forgets the round's progressive values; the round stays active until the next start.
    void CancelRound();
    std::vector<MissionDisplay> GetMissionDisplays() const;
    RankDisplay GetRank() const;
    std::vector<CompletionRecord> TakeHeldBackRecords();

    // --- the save
    static constexpr uint32_t kMagic = 0x9B3E7800;
    static constexpr uint8_t kVersion = 3;
    // The record as the file holds it; false when it would not read back (a list beyond 255).
    bool WriteUser(engine::Stream& out) const;
    bool ReadUser(engine::Stream& in);
    void MarkForSave() { saveMarked_ = true; }
    bool SaveMarked() const { return saveMarked_; }
    // Files "<base>.dat", ".tmp", ".old"; enciphered safe saves.
    void SetSavePath(std::string base) { savePath_ = std::move(base); }
    bool LoadUser();
    // The per-frame save: writes when marked; the mark stays until the write is confirmed, and a
    // failure retries after a pause.
    void SaveIfMarked(bool sync = false);
    // Quitting: the queue applied, an evaluation, and a synchronous write.
    void SaveNow();

    User& GetUser() { return user_; }
    const User& GetUser() const { return user_; }

    // What the game sees.
    std::function<void(const CompletionRecord&)> onMissionComplete, onMissionCompleteToastie,
        onMissionCompleteNotification, onRankUp;
    std::function<void()> onRewardOwed, onProcess, onMissionsRefreshed;
    std::function<void(const std::string&, int32_t)> onRewardOwedAwarded;

protected:
    // Grants one reward; the game gives coins and distance.
    virtual void GrantDigitalProduct(const std::string& rewardId, int32_t qty) { (void)rewardId, (void)qty; }
    // The game's run statistics reaching the stats at the end of a round.
    virtual void ApplySessionStats() {}
    // Reports progressive values through UpdateProgressiveStat; true when one changed.
    virtual bool ApplyProgressiveStats() { return false; }

private:
    void RefreshDate();
    void ApplyChange(const StatChange& change);
    UserSet& EnsureSet();
    Progress& TakeProgress(UserSet& set, const Mission& mission, bool evaluationDraw);
    int64_t CurrentPeriod() const;
    CompletionRecord CreateMissionCompletion(const Mission& mission, int tier) const;
    CompletionRecord CreateRankCompletion(const Rank& rank) const;
    void Announce(CompletionRecord record, bool rank);
    void Grant(const CompletionRecord& record);
    void OfferStanding(UserSet& set);
    bool SaveListsFit() const;

    std::optional<MissionsConfig> config_;
    User user_;
    std::deque<StatChange> queue_;
    std::map<std::string, int32_t> progressiveStats_;
    double lastProgressiveStep_ = 0;
    Clock clock_;
    std::mt19937 random_;
    engine::DateTime refreshed_;
    int64_t day_ = 0, week_ = 0, month_ = 0;
    std::vector<CompletionRecord> heldBack_;
    std::string savePath_;
    bool saveMarked_ = false;
    bool saving_ = false;
    engine::DateTime retryAfter_;
    int failures_ = 0;
    // Background saves hear back through this: a save finishing after the engine is gone does nothing.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace vg::missions
