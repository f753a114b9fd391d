/*
 * Turns queued stat changes into mission completions, rank rises and owed rewards for one player.
 * ApplyStatMods folds the queue into the stats and their derived counters; Process then tests the
 * assigned missions against them, grants what was reached and may queue a further change, which
 * waits for the next ApplyStatMods. RefreshActiveMissions retires finished missions and hands out
 * new ones, noting the stat values they start from. The day, week and month numbers are shared
 * members set by RefreshDate, so they are as old as its last call.
 */
#include "missions/MissionsSystem.h"

#include "engine/core/Log.h"
#include "engine/random/Random.h"
#include "engine/time/WallClock.h"

#include <algorithm>
#include <limits>

namespace vg::missions {

using engine::DateTime;
using engine::TimeSpan;

namespace {
// Days from 0001-01-01 to 1970-01-01, which is 719162; subtracting it makes 1970-01-01 day 0.
constexpr int64_t kEpochDay = DateTime::kUnixEpochTicks / TimeSpan::kTicksPerDay;

// Rounds down instead of towards zero: -1 / 7 gives 0 in C++, here -1. Otherwise the weeks on both
// sides of zero would share a number.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
}  // namespace

int64_t DayNumber(const DateTime& utc) { return utc.Ticks() / TimeSpan::kTicksPerDay - kEpochDay; }
// Weeks begin on Sunday. Day 0 was a Thursday, so adding 4 puts Saturday, day 2, at 6 / 7 = 0 and
// Sunday, day 3, at 7 / 7 = 1.
int64_t WeekNumber(const DateTime& utc) { return FloorDiv(DayNumber(utc) + 4, 7); }
// Consecutive across the new year: December 2023 gives 24287 and January 2024 gives 24288.
int64_t MonthNumber(const DateTime& utc) { return static_cast<int64_t>(utc.Year()) * 12 + utc.Month() - 1; }

// The draws (which missions, which tiers) start from the engine's generator, which a headless
// session seeds from its seed: the same session assigns the same missions.
MissionsSystem::MissionsSystem()
    : random_(static_cast<uint32_t>(engine::Random::Range(0, std::numeric_limits<int>::max()))) {}

// An installed clock replaces the wall clock, and its time is marked as UTC whatever kind it
// carries.
DateTime MissionsSystem::Now() const {
    return clock_ ? clock_().WithKind(engine::DateTimeKind::Utc) : engine::WallClock::UtcNow();
}

// Gives a player without a rank the first one listed. A set already present is left alone;
// RefreshActiveMissions later removes the mission ids that the new configuration lacks.
void MissionsSystem::SetConfig(MissionsConfig config) {
    config_ = std::move(config);
    if (user_.rankId.empty() && !config_->ranks.empty()) user_.rankId = config_->ranks.front().id;
}

// The three numbers come from one reading of the clock, so they cannot disagree when midnight
// passes in between.
void MissionsSystem::RefreshDate() {
    refreshed_ = Now();
    day_ = DayNumber(refreshed_);
    week_ = WeekNumber(refreshed_);
    month_ = MonthNumber(refreshed_);
}

// ---------------------------------------------------------------- stats

void MissionsSystem::IncrementStat(const std::string& name, int64_t amount) {
    // An amount of 0 is dropped because ApplyChange would still create the stat and count the day.
    // SetStat does queue a 0, since that can change the value.
    if (!Usable() || amount == 0) return;
    queue_.push_back({StatChange::Op::Add, name, amount});
}

void MissionsSystem::SetStat(const std::string& name, int64_t value) {
    if (!Usable()) return;
    queue_.push_back({StatChange::Op::Set, name, value});
}

// Sees applied values only: a change still in the queue does not show until ApplyStatMods has run.
std::optional<int64_t> MissionsSystem::GetStat(const std::string& name) const {
    auto it = user_.stats.find(name);
    if (it == user_.stats.end()) return std::nullopt;
    return it->second.value;
}

// Turns a running total into increments. The first call for a name just registers it at 0: calls
// with 5, 5 and 8 queue nothing, then 5, then 3. A total that falls queues a negative amount.
bool MissionsSystem::UpdateProgressiveStat(const std::string& name, int32_t value) {
    auto [it, first] = progressiveStats_.try_emplace(name, 0);
    if (first) return true;
    if (it->second == value) return false;
    IncrementStat(name, static_cast<int64_t>(value) - it->second);
    it->second = value;
    return true;
}

// Lets missions complete in mid-round without evaluating on each frame. True means the interval
// had passed, even when no stat changed.
bool MissionsSystem::ProgressiveStep(double gameTime) {
    if (!Usable() || !user_.roundActive || gameTime - lastProgressiveStep_ <= kProgressiveInterval) return false;
    lastProgressiveStep_ = gameTime;
    if (ApplyProgressiveStats()) {
        ApplyStatMods();
        // The round goes on, so conditions on per-round stats cannot be met by this evaluation.
        Process(false);
    }
    return true;
}

bool MissionsSystem::ApplyStatMods() {
    if (queue_.empty()) return false;
    // One date for the whole batch, so its changes count for the same day even if midnight passes
    // while they are applied.
    RefreshDate();
    while (!queue_.empty()) {
        StatChange change = std::move(queue_.front());
        queue_.pop_front();
        ApplyChange(change);
    }
    return true;
}

// Keeps three derived stats beside each changed one. A first "trees_hit" of 3 on day 100 in round
// 7 creates "trees_hit" 3, "trees_hit_per_round" 3, "trees_hit_days" 1 and "trees_hit_day_streak"
// 1.
void MissionsSystem::ApplyChange(const StatChange& change) {
    auto& stats = user_.stats;
    std::string perRound = change.name + std::string(kPerRound);
    std::string days = change.name + std::string(kDays);
    std::string streak = change.name + std::string(kDayStreak);
    auto it = stats.find(change.name);
    if (it == stats.end()) {
        stats[change.name] = {change.amount, day_};
        // roundDay holds the round number in this entry, while the stat itself, its days and its
        // streak keep a day number there.
        stats[perRound] = {user_.roundActive ? change.amount : 0, user_.round};
        stats[days] = {1, day_};
        stats[streak] = {1, day_};
        return;
    }
    Stat& stat = it->second;
    // Taken before the next lines overwrite it: the day and streak counters depend on when the
    // stat last changed.
    int64_t lastDay = stat.roundDay;
    stat.value = change.op == StatChange::Op::Set ? change.amount : SaturatingAdd(stat.value, change.amount);
    stat.roundDay = day_;
    Stat& pr = stats[perRound];
    if (user_.roundActive) {
        // The first change in a new round replaces the old round's value instead of adding to it,
        // as does a Set. Changes outside a round leave the value alone.
        if (pr.roundDay != user_.round || change.op == StatChange::Op::Set) pr.value = change.amount;
        else pr.value = SaturatingAdd(pr.value, change.amount);
    }
    pr.roundDay = user_.round;
    // Further changes on the same day do not count the day again.
    if (lastDay != day_) {
        Stat& d = stats[days];
        d.value = SaturatingAdd(d.value, 1);
        d.roundDay = day_;
        Stat& s = stats[streak];
        // A gap starts the streak over: changes on days 100, 101 and 103 give 1, 2 and 1.
        s.value = lastDay == SaturatingSub(day_, 1) ? SaturatingAdd(s.value, 1) : 1;
        s.roundDay = day_;
    }
}

// ---------------------------------------------------------------- evaluation

int64_t MissionsSystem::CurrentPeriod() const {
    // Answers from the numbers of the last RefreshDate. Recurrences without a calendar period give
    // 0; Process does not compare periods for them.
    switch (config_->recurs) {
        case Recurs::Daily: return day_;
        case Recurs::Weekly: return week_;
        case Recurs::Monthly: return month_;
        default: return 0;
    }
}

UserSet& MissionsSystem::EnsureSet() {
    if (!user_.set) {
        user_.set.emplace();
        // Process compares this stamp with the present period to tell when the set has run out.
        user_.set->dayWeekMonth = CurrentPeriod();
        OfferStanding(*user_.set);
    }
    return *user_.set;
}

void MissionsSystem::OfferStanding(UserSet& set) {
    if (config_->rewardSets.empty()) return;
    set.rewardSet.type = UserRewardSet::Type::Single;
    // Fills an empty offer and replaces none, so an offer that is already there survives a
    // repeated call. What is owed is not touched.
    if (!set.rewardSet.offered && config_->FindRewardSet("")) set.rewardSet.offered = "";
}

// Finds the mission's progress or starts one, drawing a tier if it has several. An evaluation draw
// leaves out the top tier: of three tiers it picks 0 or 1. The reference dies with the entry, so
// callers copy it before they erase.
Progress& MissionsSystem::TakeProgress(UserSet& set, const Mission& mission, bool evaluationDraw) {
    auto it = set.inProgress.find(mission.id);
    if (it != set.inProgress.end()) return it->second;
    Progress p;
    if (mission.UsingTiers()) {
        int top = mission.TiersCount() - (evaluationDraw ? 1 : 0);
        p.tier = std::uniform_int_distribution<int>(0, std::max(0, top - 1))(random_);
    }
    return set.inProgress[mission.id] = std::move(p);
}

// Evaluates in a fixed order: expiry, end of the period, missions, ranks, then the reward set.
// Mission rewards therefore follow the rank held before this pass, even if the pass also raises
// it.
void MissionsSystem::Process(bool endOfRound) {
    if (!Usable()) return;
    RefreshDate();
    const MissionsConfig& config = *config_;
    int remaining = user_.set && user_.set->type == SetType::SmallSet ? GetAssignedMissionsRemaining() : 0;
    // Taken before missions are closed. The standing offer is renewed after each award, and
    // without this test a set finished long ago would owe it again on the next pass.
    bool hadOpen = remaining >= 1;
    if (!config.rewardSets.empty() && hadOpen && MissionsExpired()) {
        // CancelAllMissions calls Process itself. The assigned list is empty by then, so that
        // inner call cannot come back here, and cancelled missions do not make the reward set
        // owed.
        CancelAllMissions();
        return;
    }
    if (config.hasSet) {
        if (user_.set) {
            bool drop = false;
            switch (config.recurs) {
                case Recurs::OnCompletion: drop = remaining == 0 && !user_.set->assigned.empty(); break;
                case Recurs::Daily:
                case Recurs::Weekly:
                // Tested for a difference, not for a later period, so a clock set back to another
                // day also ends a daily set.
                case Recurs::Monthly: drop = user_.set->dayWeekMonth != CurrentPeriod(); break;
                default: break;
            }
            if (drop) user_.set.reset();
        }
        // After a drop this makes an empty set stamped with the new period; it has nothing to
        // evaluate until RefreshActiveMissions assigns missions.
        UserSet& set = EnsureSet();
        for (const Mission& mission : config.missions) {
            bool admitted = std::find(set.assigned.begin(), set.assigned.end(), mission.id) != set.assigned.end();
            if (!admitted || set.completed.count(mission.id)) continue;
            Progress& progress = TakeProgress(set, mission, true);
            const MissionData* data = mission.GetData(progress.tier);
            if (!data) continue;
            bool all = true;
            // The loop goes on after a failed condition, because each plain stat still needs its
            // base recorded.
            for (const Condition& c : data->conditions) {
                auto stat = user_.stats.find(c.stat);
                bool plain = IsPlainStat(c.stat);
                if (stat == user_.stats.end()) {
                    // A listed stat with no value yet starts from base 0. Otherwise its first
                    // value, say 3, would become the base below and the measure would be 0 instead
                    // of 3.
                    if (plain && config.IsStatListed(c.stat) && !progress.bases.count(c.stat)) progress.bases[c.stat] = 0;
                    all = false;
                    continue;
                }
                int64_t m = stat->second.value;
                // Plain stats count from the base: with base 40 and a stat of 47 the measure is 7.
                // Derived stats are compared as they stand.
                if (plain) {
                    auto [b, inserted] = progress.bases.try_emplace(c.stat, m);
                    m = SaturatingSub(m, b->second);
                }
                // A per-round condition waits for the end of the round, even if its value is
                // already high enough.
                bool perRound = !plain && c.stat.ends_with(kPerRound);
                if (!all || (perRound && !endOfRound)) all = false;
                else all = c.Holds(m);
            }
            if (!all) {
                // With several conditions, a failed pass moves the bases up to the present values,
                // so progress on one does not wait for the others. A single condition keeps its
                // base and builds up over many passes.
                if (data->conditions.size() > 1)
                    for (const Condition& c : data->conditions)
                        if (IsPlainStat(c.stat)) progress.bases[c.stat] = GetStat(c.stat).value_or(0);
                continue;
            }
            // A copy, since `progress` refers to the entry erased below.
            Progress done = progress;
            done.date = refreshed_;
            int tier = done.tier;
            set.completed[mission.id] = std::move(done);
            set.inProgress.erase(mission.id);
            // Waits in the queue, so missions that count completions do not see it in this same
            // pass.
            queue_.push_back({StatChange::Op::Add, "achievements_completed", 1});
            MarkForSave();
            Announce(CreateMissionCompletion(mission, tier), false);
        }
        // Cleared after the conditions have been tested, so the finished round's values cannot
        // meet a condition in the next one.
        if (endOfRound)
            for (auto& [name, stat] : user_.stats)
                if (name.ends_with(kPerRound)) stat.value = 0;
    }
    if (config.ranks.size() >= 2) {
        int current = -1, best = -1;
        for (size_t i = 0; i < config.ranks.size(); ++i) {
            const Rank& r = config.ranks[i];
            if (r.id == user_.rankId) current = static_cast<int>(i);
            auto v = GetStat(r.stat);
            // Ranks listed before the player's own can set `best` too, as `current` is still -1
            // then; the test after the loop rejects them. With thresholds 0, 100 and 500 and a
            // stat of 600, the first rank rises straight to the third, and just that one is
            // announced.
            if (static_cast<int>(i) > current && v && *v >= r.value) best = static_cast<int>(i);
        }
        if (best > current) {
            user_.rankId = config.ranks[best].id;
            MarkForSave();
            Announce(CreateRankCompletion(config.ranks[best]), true);
        }
    }
    if (!config.rewardSets.empty() && user_.set && user_.set->rewardSet.offered && hadOpen &&
        GetAssignedMissionsRemaining() == 0) {
        user_.set->rewardSet.owed = user_.set->rewardSet.offered;
        user_.set->rewardSet.offered.reset();
        MarkForSave();
        if (onRewardOwed) onRewardOwed();
    }
    user_.lastProcessed = refreshed_;
    if (onProcess) onProcess();
}

// Completes a mission by id without testing its conditions. One that is unknown, not assigned or
// already completed is left alone, so a repeated call does not grant twice.
void MissionsSystem::MissionComplete(const std::string& id) {
    if (!Usable() || !config_->hasSet) return;
    const Mission* mission = config_->FindMission(id);
    if (!mission) return;
    UserSet& set = EnsureSet();
    bool admitted = std::find(set.assigned.begin(), set.assigned.end(), id) != set.assigned.end();
    if (!admitted || set.completed.count(id)) return;
    Progress done = TakeProgress(set, *mission, true);
    done.date = refreshed_;
    int tier = done.tier;
    set.completed[id] = std::move(done);
    set.inProgress.erase(id);
    queue_.push_back({StatChange::Op::Add, "achievements_completed", 1});
    Announce(CreateMissionCompletion(*mission, tier), false);
}

CompletionRecord MissionsSystem::CreateMissionCompletion(const Mission& mission, int tier) const {
    CompletionRecord r;
    const MissionData* data = mission.GetData(tier);
    // The first condition's value fills "{0}" in the texts: a mission of 20 trees shows 20,
    // whatever its further conditions ask.
    int64_t q = data && !data->conditions.empty() ? data->conditions.front().value : 0;
    if (data) {
        // A lone reward line applies whatever rank it names. With several, the line of the
        // player's rank is taken, and a later match replaces an earlier one.
        if (data->rewards.size() == 1) {
            r.rewards.push_back({data->rewards[0].rewardId, SaturateToInt32(data->rewards[0].qty)});
        } else {
            for (const RewardLine& line : data->rewards)
                if (line.rankId == user_.rankId) r.rewards = {{line.rewardId, SaturateToInt32(line.qty)}};
        }
    }
    r.id = mission.id;
    r.title = GetText(mission.title, q);
    r.desc = GetText(mission.desc, q);
    r.image = mission.image;
    r.tier = tier;
    return r;
}

CompletionRecord MissionsSystem::CreateRankCompletion(const Rank& rank) const {
    CompletionRecord r;
    r.kind = CompletionRecord::Kind::Rank;
    r.id = rank.id;
    if (!rank.rewardId.empty()) r.rewards.push_back({rank.rewardId, SaturateToInt32(rank.qty)});
    r.title = GetText(rank.title);
    r.desc = GetText(rank.desc);
    r.image = rank.image;
    return r;
}

void MissionsSystem::Grant(const CompletionRecord& record) {
    for (const RewardRecord& reward : record.rewards)
        if (!reward.rewardId.empty() && reward.qty > 0) GrantDigitalProduct(reward.rewardId, reward.qty);
}

// The reward is granted when the completion is decided, in the same step that marks the missions
// save: a record waiting to be shown carries nothing that could be lost with the process.
void MissionsSystem::Announce(CompletionRecord record, bool rank) {
    engine::LogInfo(rank ? "missions: rank " + record.id
                         : "missions: completed " + record.id);
    Grant(record);
    MarkForSave();
    if (rank) {
        // A rank gained during a round, or with no listener set, waits in heldBack_ until
        // TakeHeldBackRecords.
        if (user_.roundActive || !onRankUp) heldBack_.push_back(record);
        else onRankUp(record);
        return;
    }
    if (onMissionComplete) onMissionComplete(record);
    // In a round the record is both held back and shown as a toastie. Outside one it goes to the
    // notification, or is held back if there is none.
    if (user_.roundActive) {
        heldBack_.push_back(record);
        if (onMissionCompleteToastie) onMissionCompleteToastie(record);
    } else if (onMissionCompleteNotification) {
        onMissionCompleteNotification(record);
    } else {
        heldBack_.push_back(std::move(record));
    }
}

// The swap empties the list, so a record is handed out once. The list is not part of the save.
std::vector<CompletionRecord> MissionsSystem::TakeHeldBackRecords() {
    std::vector<CompletionRecord> out;
    out.swap(heldBack_);
    return out;
}

// ---------------------------------------------------------------- assignment

int MissionsSystem::GetAssignedMissionsRemaining() const {
    if (!user_.set) return 0;
    int n = 0;
    for (const auto& id : user_.set->assigned)
        if (!user_.set->completed.count(id)) ++n;
    return n;
}

// The minimum date marks a set that has had no missions yet; taken as a real date it would look
// centuries old and expire at once.
bool MissionsSystem::NeverAssigned() const {
    return !user_.set || user_.set->lastAssignedMissions == DateTime::MinValue();
}

// A full 24 hours from the assignment, not a change of date: missions given at 18:00 expire at
// 18:00 the next day.
bool MissionsSystem::MissionsExpired() const {
    return !NeverAssigned() && Now() - user_.set->lastAssignedMissions >= TimeSpan(1, 0, 0, 0);
}

TimeSpan MissionsSystem::GetTimeTillAssignedMissionsRefresh() const {
    if (NeverAssigned()) return TimeSpan();
    TimeSpan left = user_.set->lastAssignedMissions + TimeSpan(1, 0, 0, 0) - Now();
    return left < TimeSpan() ? TimeSpan() : left;
}

// Works in steps: restart the period's counter, remove ids the configuration lacks, retire
// completed missions, then fill the free places. With `assign` false it stops before the last
// step.
void MissionsSystem::RefreshActiveMissions(bool assign) {
    if (!Usable() || !config_->hasSet) return;
    RefreshDate();
    const MissionsConfig& config = *config_;
    UserSet& set = EnsureSet();
    int hours = config.recurs == Recurs::Daily ? 24 : config.recurs == Recurs::Weekly ? 168
              : config.recurs == Recurs::Monthly ? 720 : 0;
    // missionsCompletedDate is the start of the counting window, which runs for fixed hours; a
    // month counts as 30 days. Other recurrences have 0 hours and keep their count.
    if (hours > 0 && refreshed_ - set.missionsCompletedDate >= TimeSpan(0, hours, 0, 0)) {
        set.missionsCompletedToday = 0;
        set.missionsCompletedDate = refreshed_;
    }
    auto gone = [&](const std::string& id) { return config.FindMission(id) == nullptr; };
    std::erase_if(set.assigned, gone);
    std::erase_if(set.completed, [&](const auto& kv) { return gone(kv.first); });
    std::erase_if(set.inProgress, [&](const auto& kv) { return gone(kv.first); });
    std::vector<std::string> retired;
    // Retired missions leave the assigned list but stay in `completed`, which keeps them out of
    // the first draw below. The count stops at 255, the most its byte in the save can hold.
    std::erase_if(set.assigned, [&](const std::string& id) {
        if (!set.completed.count(id)) return false;
        retired.push_back(id);
        set.missionsCompletedToday = std::min(255, set.missionsCompletedToday + 1);
        return true;
    });
    if (!assign) return;
    int active = config.numberActive;
    // Open missions keep their places: with 3 active and 1 still open, 2 are free.
    int free = active - static_cast<int>(set.assigned.size());
    if (active < 0 || free <= 0) return;
    auto collect = [&](bool excludeCompleted) {
        std::vector<const Mission*> out;
        for (const Mission& m : config.missions) {
            const std::string& id = m.id;
            if (std::find(set.assigned.begin(), set.assigned.end(), id) != set.assigned.end()) continue;
            if (std::find(retired.begin(), retired.end(), id) != retired.end() && !excludeCompleted) continue;
            if (excludeCompleted && (set.completed.count(id) || set.inProgress.count(id))) continue;
            out.push_back(&m);
        }
        return out;
    };
    std::vector<const Mission*> candidates = collect(true);
    if (static_cast<int>(candidates.size()) < free) {
        // Too few fresh missions: the completions are forgotten and missions may repeat, except
        // those retired in this very call. Of five, with A and B completed earlier and C, D and E
        // just retired, A and B can be drawn.
        set.completed.clear();
        candidates = collect(false);
    }
    std::shuffle(candidates.begin(), candidates.end(), random_);
    // Caps the period at as many completions as there are missions: with 5 missions and 3
    // completed, at most 2 more are assigned.
    int periodLeft = static_cast<int>(config.missions.size()) - set.missionsCompletedToday;
    int n = std::min({static_cast<int>(candidates.size()), free, std::max(0, periodLeft)});
    if (n < 1) return;
    set.lastAssignedMissions = refreshed_;
    int nextTier = -1;
    for (int i = 0; i < n; ++i) {
        const Mission& m = *candidates[i];
        set.assigned.push_back(m.id);
        Progress* p;
        auto existing = set.inProgress.find(m.id);
        if (existing != set.inProgress.end()) {
            p = &existing->second;
        } else {
            Progress fresh;
            if (m.UsingTiers()) {
                // Tiers climb within one batch from a random start. With three tiers, a draw of 1
                // gives the next mission 2; tier 3 does not exist, so the one after that draws
                // again.
                fresh.tier = nextTier >= 0 && nextTier < m.TiersCount()
                                 ? nextTier
                                 : std::uniform_int_distribution<int>(0, m.TiersCount() - 1)(random_);
                nextTier = fresh.tier + 1;
            }
            p = &(set.inProgress[m.id] = std::move(fresh));
        }
        // Counting starts now: the bases are set to the present values, also for progress that was
        // kept from before.
        if (const MissionData* data = m.GetData(p->tier))
            for (const Condition& c : data->conditions)
                if (IsPlainStat(c.stat)) p->bases[c.stat] = GetStat(c.stat).value_or(0);
    }
    MarkForSave();
    if (onMissionsRefreshed) onMissionsRefreshed();
}

// A cancelled mission is filed as completed, without a reward. The next refresh then retires it
// like a finished one, and it counts towards the period.
void MissionsSystem::CancelMission(const std::string& id) {
    if (!user_.set) return;
    UserSet& set = *user_.set;
    if (std::find(set.assigned.begin(), set.assigned.end(), id) == set.assigned.end() || set.completed.count(id)) return;
    Progress p = set.inProgress.count(id) ? set.inProgress[id] : Progress{};
    p.date = Now();
    set.completed[id] = std::move(p);
    set.inProgress.erase(id);
    MarkForSave();
}

void MissionsSystem::CancelAllMissions() {
    if (!user_.set) return;
    UserSet& set = *user_.set;
    for (const auto& id : set.assigned) {
        if (set.completed.count(id)) continue;
        Progress p = set.inProgress.count(id) ? set.inProgress[id] : Progress{};
        p.date = Now();
        set.completed[id] = std::move(p);
        set.inProgress.erase(id);
    }
    // Emptied here, so these missions are not retired by the next refresh and do not add to the
    // period's count.
    set.assigned.clear();
    MarkForSave();
    Process(false);
}

// ---------------------------------------------------------------- rewards

std::optional<std::string> MissionsSystem::OfferedRewardSet() const {
    if (!user_.set || !Usable() || !user_.set->rewardSet.offered) return std::nullopt;
    if (!config_->FindRewardSet(*user_.set->rewardSet.offered)) return std::nullopt;
    return user_.set->rewardSet.offered;
}

std::optional<std::string> MissionsSystem::OwedRewardSet() const {
    if (!user_.set || !Usable() || !user_.set->rewardSet.owed) return std::nullopt;
    // An id the configuration no longer has counts as nothing owed. AwardOwedReward relies on this
    // when it uses the found set without a null test.
    if (!config_->FindRewardSet(*user_.set->rewardSet.owed)) return std::nullopt;
    return user_.set->rewardSet.owed;
}

bool MissionsSystem::AwardOwedReward() {
    if (!user_.set) return false;
    auto owed = OwedRewardSet();
    // Removed before anything is granted, so a second call finds nothing to pay. An owed set that
    // is unknown is dropped here as well.
    user_.set->rewardSet.owed.reset();
    MarkForSave();
    if (!owed) return false;
    for (const RewardLine& line : config_->FindRewardSet(*owed)->rewards) {
        if (line.rewardId.empty() || line.qty <= 0) continue;
        // Unlike a mission's rewards, each line that fits is paid: those for the player's rank and
        // those without a rank.
        if (!line.rankId.empty() && line.rankId != user_.rankId) continue;
        GrantDigitalProduct(line.rewardId, SaturateToInt32(line.qty));
        if (onRewardOwedAwarded) onRewardOwedAwarded(line.rewardId, SaturateToInt32(line.qty));
    }
    // The standing set goes back on offer at once; other sets are not renewed here.
    if (owed->empty()) OfferStanding(*user_.set);
    return true;
}

// ---------------------------------------------------------------- rounds

void MissionsSystem::StartRound() {
    if (!Usable()) return;
    // A round still open is closed properly first, so its per-round conditions are evaluated
    // before the number moves on.
    if (user_.roundActive) EndRound();
    user_.round = SaturatingAdd(user_.round, 1);  // a hand-edited record may hold the largest count
    user_.roundActive = true;
}

void MissionsSystem::EndRound() {
    if (!Usable() || !user_.roundActive) return;
    ClearProgressiveStats();
    ApplySessionStats();
    queue_.push_back({StatChange::Op::Add, "rounds", 1});
    // Applied while the round is still active, so the last changes count towards the per-round
    // stats that Process is about to test.
    ApplyStatMods();
    // Cleared before the evaluation, so completions found there are announced as outside a round
    // instead of as toasties.
    user_.roundActive = false;
    Process(true);
    ApplyStatMods();
    MarkForSave();
}

void MissionsSystem::CancelRound() {
    if (!Usable() || !user_.roundActive) return;
    ClearProgressiveStats();
}

// ---------------------------------------------------------------- display

namespace {
// NaN is the one value unequal to itself; std::clamp would let it through, so it becomes 0 here.
double Clamp01(double v) { return v != v ? 0.0 : std::clamp(v, 0.0, 1.0); }
}  // namespace

std::vector<MissionDisplay> MissionsSystem::GetMissionDisplays() const {
    std::vector<MissionDisplay> out;
    if (!Usable() || !user_.set) return out;
    const UserSet& set = *user_.set;
    for (const auto& id : set.assigned) {
        const Mission* mission = config_->FindMission(id);
        if (!mission) continue;
        auto done = set.completed.find(id);
        auto open = set.inProgress.find(id);
        // Completed progress comes first, as it holds the tier that was finished. With no progress
        // the tier is -1, which suits an untiered mission.
        const Progress* p = done != set.completed.end() ? &done->second : open != set.inProgress.end() ? &open->second : nullptr;
        int tier = p ? p->tier : -1;
        const MissionData* data = mission->GetData(tier);
        if (!data) continue;
        // Used just for the texts and rewards of the record; building one grants nothing.
        CompletionRecord rec = CreateMissionCompletion(*mission, tier);
        MissionDisplay d;
        d.id = id;
        d.title = rec.title;
        d.desc = rec.desc;
        d.image = mission->image;
        d.completed = done != set.completed.end();
        d.stub = data->stub;
        d.rewards = rec.rewards;
        int64_t value = 0, target = 0;
        double sum = 0;
        int counted = 0;
        bool hidden = false;
        for (const Condition& c : data->conditions) {
            bool perRound = c.stat.ends_with(kPerRound);
            // An open mission on a stat the configuration does not list is left out of the
            // display. A completed one is still shown.
            if (!d.completed && !config_->IsStatListed(BaseStatName(c.stat))) hidden = true;
            auto v = GetStat(c.stat);
            int64_t m = v.value_or(0);
            if (p && IsPlainStat(c.stat) && open != set.inProgress.end()) {
                auto b = p->bases.find(c.stat);
                if (b != p->bases.end()) m = SaturatingSub(m, b->second);
            }
            // Per-round conditions stay out of the totals while the mission is open, because they
            // are decided at the end of the round.
            if (!perRound || d.completed) {
                value = SaturatingAdd(value, std::max<int64_t>(0, m));
                target = SaturatingAdd(target, c.value);
            }
            // Counts each condition, also those skipped below, so they hold the ratio down: one
            // half done and one per-round give (0.5 + 0) / 2 = 0.25.
            ++counted;
            if (perRound || !v) continue;
            if (c.comparison == Comparison::Greater || c.comparison == Comparison::GreaterEqual) {
                // A target of 0 or less cannot be divided by, so it is met or not. Otherwise 5 of
                // 20 adds 0.25.
                sum += c.value <= 0 ? (c.Holds(m) ? 1.0 : 0.0) : Clamp01(static_cast<double>(m) / c.value);
            } else {
                sum += c.Holds(m) ? 1.0 : 0.0;
            }
        }
        if (hidden) continue;
        d.ratio = d.completed ? 1.0 : counted ? Clamp01(sum / counted) : 0.0;
        d.target = SaturateToInt32(target);
        // Held at the target, so 25 of 20 is shown as 20 of 20.
        d.value = d.completed ? d.target : SaturateToInt32(std::min(value, target));
        out.push_back(std::move(d));
    }
    return out;
}

RankDisplay MissionsSystem::GetRank() const {
    RankDisplay r;
    if (!Usable()) return r;
    int i = config_->RankIndex(user_.rankId);
    if (i < 0) return r;
    const Rank& rank = config_->ranks[i];
    r = {rank.id, GetText(rank.title), GetText(rank.desc), rank.image, i, 1.0};
    if (i + 1 < static_cast<int>(config_->ranks.size())) {
        const Rank& next = config_->ranks[i + 1];
        int64_t toNext = SaturatingSub(next.value, rank.value);
        int64_t have = SaturatingSub(GetStat(rank.stat).value_or(0), rank.value);
        // The share of the way between two thresholds: from 100 to 500, a stat of 300 gives 200 /
        // 400 = 0.5. The last rank keeps the 1.0 set above.
        r.progress = toNext <= 0 ? 1.0 : Clamp01(static_cast<double>(have) / static_cast<double>(toNext));
    }
    return r;
}

}  // namespace vg::missions
