/*
 * Exercises the rules of stats, missions, ranks and rewards on a clock that the tests move. Stat
 * changes wait in a queue until they are applied; `Process` then judges missions and ranks against
 * the applied values, and finished ones grant their rewards. `RefreshActiveMissions` draws the
 * missions and fixes the values from which their growth is counted, so what is added before it
 * does not help them. Per-round conditions are judged when `EndRound` runs, not while the round
 * lasts. The last tests cover values reported as running totals, of which the growth is what
 * counts.
 */
#include "MissionsFixture.h"

#include <set>

using namespace missionstest;
using namespace vg::missions;

// Numbers that restart each year would give equal values for the same week of two years. Here 9
// June 2027 lies 364 days after 10 June 2026, so the week numbers must differ by exactly 52.
TEST(MissionsDates, DayWeekAndMonthNumbersNeverRepeatAcrossYears) {
    auto utc = [](int y, int m, int d) { return DateTime(y, m, d, 12, 0, 0, 0, engine::DateTimeKind::Utc); };
    // 31 December of a leap year and the next 1 January are different days.
    EXPECT_EQ(DayNumber(utc(2029, 1, 1)) - DayNumber(utc(2028, 12, 31)), 1);
    EXPECT_EQ(DayNumber(utc(1970, 1, 1)), 0);
    // Weeks start on Sunday: Sat 2 Jan 2027 and Sun 3 Jan 2027 are in different weeks, Sun 27
    // Dec 2026 and Sat 2 Jan 2027 in the same one.
    EXPECT_EQ(WeekNumber(utc(2026, 12, 27)), WeekNumber(utc(2027, 1, 2)));
    EXPECT_EQ(WeekNumber(utc(2027, 1, 3)), WeekNumber(utc(2027, 1, 2)) + 1);
    // The same week of the year, a year later, is another week.
    EXPECT_EQ(WeekNumber(utc(2027, 6, 9)) - WeekNumber(utc(2026, 6, 10)), 52);
    EXPECT_EQ(MonthNumber(utc(2027, 1, 1)), MonthNumber(utc(2026, 12, 31)) + 1);
    EXPECT_EQ(MonthNumber(utc(2026, 3, 1)), MonthNumber(utc(2026, 2, 28)) + 1);
}

TEST_F(MissionsTest, DerivedStatsCountDaysAndStreaks) {
    Use(kConfig);
    struct Step {
        int advanceDays;
        int64_t days, streak;
    };
    // Day by day: today, again today, tomorrow, a gap of two days, tomorrow.
    const Step steps[] = {{0, 1, 1}, {0, 1, 1}, {1, 2, 2}, {2, 3, 1}, {1, 4, 2}};
    // The second step shows that a further hit on the same day changes neither counter. The third
    // is the next day, so the streak grows to 2. The fourth skips a day: the day count still rises
    // to 3, but the streak begins again at 1.
    for (const auto& s : steps) {
        now = now + TimeSpan(s.advanceDays, 0, 0, 0);
        Add("trees_hit", 1);
        EXPECT_EQ(Stat("trees_hit_days"), s.days) << now.ToString();
        EXPECT_EQ(Stat("trees_hit_day_streak"), s.streak) << now.ToString();
    }
    EXPECT_EQ(Stat("trees_hit"), 5);

    // Across a leap year's end: 31 December then 1 January both count.
    now = DateTime(2028, 12, 31, 23, 0, 0, 0, engine::DateTimeKind::Utc);
    Add("coins_collected", 1);
    now = DateTime(2029, 1, 1, 1, 0, 0, 0, engine::DateTimeKind::Utc);
    // Two hours after the first, yet on another calendar day: the date counts, not 24 elapsed
    // hours.
    Add("coins_collected", 1);
    EXPECT_EQ(Stat("coins_collected_days"), 2);
    EXPECT_EQ(Stat("coins_collected_day_streak"), 2);
}

TEST_F(MissionsTest, QueueAppliesInOrderAndPerRoundFollowsTheRound) {
    Use(kConfig);
    sys.IncrementStat("car_flips", 0);
    EXPECT_EQ(sys.QueuedStatChanges(), 0u) << "adding nothing queues nothing";
    sys.SetStat("car_flips", 0);
    EXPECT_EQ(sys.QueuedStatChanges(), 1u) << "setting 0 is a change";
    // Applied in order the queue gives 0, then 4, then 2, then 3. Adding both increments after the
    // sets would give 7 instead.
    sys.IncrementStat("car_flips", 4);
    sys.SetStat("car_flips", 2);
    sys.IncrementStat("car_flips", 1);
    EXPECT_EQ(Stat("car_flips"), -1) << "nothing applied yet";
    sys.ApplyStatMods();
    EXPECT_EQ(Stat("car_flips"), 3);
    EXPECT_EQ(Stat("car_flips_per_round"), 0) << "outside a round";

    sys.StartRound();
    Add("car_flips", 2);
    Add("car_flips", 1);
    EXPECT_EQ(Stat("car_flips_per_round"), 3);
    sys.EndRound();
    EXPECT_EQ(Stat("car_flips_per_round"), 0) << "zeroed at the round's end";
    sys.StartRound();
    Add("car_flips", 1);
    EXPECT_EQ(Stat("car_flips_per_round"), 1) << "the next round starts again";
}

TEST_F(MissionsTest, AssignmentPicksDistinctMissionsAndStampsTheRefresh) {
    Use(kConfig);
    EXPECT_TRUE(sys.NeverAssigned());
    sys.RefreshActiveMissions(true);
    const auto& assigned = sys.GetUser().set->assigned;
    ASSERT_EQ(assigned.size(), 3u);
    EXPECT_EQ(std::set<std::string>(assigned.begin(), assigned.end()).size(), 3u);
    EXPECT_FALSE(sys.NeverAssigned());
    EXPECT_TRUE(sys.SaveMarked());
    EXPECT_EQ(sys.GetTimeTillAssignedMissionsRefresh(), TimeSpan(1, 0, 0, 0));
    // Refreshing again with a full set changes nothing.
    auto before = assigned;
    sys.RefreshActiveMissions(true);
    EXPECT_EQ(sys.GetUser().set->assigned, before);
    // The countdown stops at zero once the assignment has expired.
    now = now + TimeSpan(1, 2, 0, 0);
    // 26 hours after the draw the countdown would stand at minus 2 hours; it is held at zero.
    EXPECT_EQ(sys.GetTimeTillAssignedMissionsRefresh(), TimeSpan());
    EXPECT_TRUE(sys.MissionsExpired());
}

TEST_F(MissionsTest, NumberActiveAndSetsWithoutMissions) {
    // 3.9 is cut to 3, which shows because four missions are there to draw from. Without a number
    // none is drawn, and without missions a number of 3 draws none. Asking for 5 of 2 gives both.
    const std::pair<const char*, size_t> cases[] = {
        {R"({"stats": ["a"], "achSet": {"type": "SmallSet", "number-active": 3.9, "achievements": [
            {"id": "1", "conditions": [{"stat": "a", "value": 1}]}, {"id": "2", "conditions": [{"stat": "a", "value": 1}]},
            {"id": "3", "conditions": [{"stat": "a", "value": 1}]}, {"id": "4", "conditions": [{"stat": "a", "value": 1}]}]}})", 3},
        {R"({"stats": ["a"], "achSet": {"type": "SmallSet", "achievements": [
            {"id": "1", "conditions": [{"stat": "a", "value": 1}]}]}})", 0},
        {R"({"stats": ["a"], "achSet": {"type": "SmallSet", "number-active": 3}})", 0},
        {R"({"stats": ["a"], "achSet": {"type": "SmallSet", "number-active": 5, "achievements": [
            {"id": "1", "conditions": [{"stat": "a", "value": 1}]}, {"id": "2", "conditions": [{"stat": "a", "value": 1}]}]}})", 2},
    };
    for (const auto& [text, expected] : cases) {
        TestSystem s;
        auto config = MissionsConfig::Parse(text);
        ASSERT_TRUE(config) << text;
        s.SetConfig(std::move(*config));
        s.RefreshActiveMissions(true);
        ASSERT_TRUE(s.GetUser().set);
        EXPECT_EQ(s.GetUser().set->assigned.size(), expected) << text;
        s.Process(false);  // a set without missions evaluates to nothing
    }
}

TEST_F(MissionsTest, ConditionsCountGrowthFromTheAssignment) {
    Use(kConfig);
    Add("trees_hit", 40);  // before the assignment: does not count
    AssignIncluding("trees");
    sys.Process(false);
    EXPECT_FALSE(Completed("trees"));
    // The base is 40 from the assignment: 49 is a growth of 9, short of the 10 asked for, and the
    // next hit makes it 10.
    Add("trees_hit", 9);
    sys.Process(false);
    EXPECT_FALSE(Completed("trees"));
    Add("trees_hit", 1);
    sys.Process(false);
    EXPECT_TRUE(Completed("trees"));
    ASSERT_FALSE(sys.grants.empty());
    EXPECT_EQ(sys.grants.back(), std::make_pair(std::string("coins"), 50)) << "granted at completion";
    auto held = sys.TakeHeldBackRecords();
    ASSERT_EQ(held.size(), 1u) << "no notification subscriber: the record waits to be shown";
    EXPECT_EQ(held[0].id, "trees");
    sys.ApplyStatMods();
    EXPECT_EQ(Stat("achievements_completed"), 1);
}

TEST_F(MissionsTest, PerRoundConditionsOnlyAtTheEndOfARound) {
    Use(kConfig);
    AssignIncluding("flips");
    sys.StartRound();
    Add("car_flips", 3);
    sys.Process(false);
    EXPECT_FALSE(Completed("flips")) << "within the round: not yet";
    std::vector<std::string> toasts;
    sys.onMissionCompleteToastie = [&](const CompletionRecord& r) { toasts.push_back(r.id); };
    sys.EndRound();
    EXPECT_TRUE(Completed("flips"));
    EXPECT_TRUE(toasts.empty()) << "the round had ended when it was evaluated";
    // Three flips over two rounds are not three in one.
    sys.GetUser().set->completed.erase("flips");
    sys.StartRound();
    Add("car_flips", 2);
    sys.EndRound();
    sys.StartRound();
    Add("car_flips", 1);
    sys.EndRound();
    EXPECT_FALSE(Completed("flips"));
}

TEST_F(MissionsTest, RankUpGoesStraightToTheHighestRankReached) {
    Use(kConfig);
    EXPECT_EQ(sys.GetUser().rankId, "rookie");
    std::vector<std::string> ranks;
    sys.onRankUp = [&](const CompletionRecord& r) { ranks.push_back(r.id); };
    // Seven rounds pass both thresholds, 3 and 6. Only the reward of "pro", 500 coins, is granted;
    // the 100 of "driver" are not.
    Add("rounds", 7);
    sys.Process(false);
    EXPECT_EQ(sys.GetUser().rankId, "pro");
    EXPECT_EQ(ranks, std::vector<std::string>{"pro"}) << "one record, skipped ranks give none";
    ASSERT_EQ(sys.grants.size(), 1u);
    EXPECT_EQ(sys.grants[0], std::make_pair(std::string("coins"), 500));
    sys.Process(false);
    EXPECT_EQ(ranks.size(), 1u);
    EXPECT_DOUBLE_EQ(sys.GetRank().progress, 1.0) << "the top rank";
}

TEST_F(MissionsTest, LastOpenMissionMakesTheOfferedSetOwed) {
    Use(kConfig);
    sys.RefreshActiveMissions(true);
    ASSERT_EQ(sys.OfferedRewardSet(), std::optional<std::string>(""));
    // Only three of the four missions were drawn, but all four conditions are met, so the result
    // does not hang on the draw. The flips come last and inside a round, whose end evaluates the
    // missions without a call to `Process`.
    Add("trees_hit", 10);
    Add("distance_travelled", 1500000);
    Add("coins_collected", 20);
    sys.StartRound();
    Add("car_flips", 3);
    sys.EndRound();
    EXPECT_EQ(sys.GetAssignedMissionsRemaining(), 0);
    ASSERT_EQ(sys.OwedRewardSet(), std::optional<std::string>(""));
    EXPECT_FALSE(sys.OfferedRewardSet());
    // Drops what the missions themselves granted, so that only the lines of the reward set remain
    // to compare.
    sys.grants.clear();
    EXPECT_TRUE(sys.AwardOwedReward());
    EXPECT_EQ(sys.grants, (std::vector<std::pair<std::string, int32_t>>{{"coins", 250}})) << "lines of 0 grant nothing";
    EXPECT_EQ(sys.OfferedRewardSet(), std::optional<std::string>("")) << "the standing set is offered again";
    EXPECT_FALSE(sys.AwardOwedReward());
}

TEST_F(MissionsTest, ExpiredAssignmentIsCancelledAndRenewedOnANewDay) {
    Use(kConfig);
    now = DateTime(2028, 12, 31, 10, 0, 0, 0, engine::DateTimeKind::Utc);
    sys.RefreshActiveMissions(true);
    auto first = sys.GetUser().set->assigned;
    ASSERT_EQ(first.size(), 3u);
    // 1 January of the next year: a new day, so the daily set is renewed.
    now = DateTime(2029, 1, 1, 0, 30, 0, 0, engine::DateTimeKind::Utc);
    // 14 and a half hours after the draw, less than a day: the new date, not the age, has to bring
    // the renewal.
    sys.Process(false);
    sys.RefreshActiveMissions(true);
    EXPECT_EQ(sys.GetUser().set->dayWeekMonth, DayNumber(now));
    EXPECT_EQ(sys.GetUser().set->assigned.size(), 3u);
    // A whole day after the assignment with missions open: cancelled, then assigned afresh.
    now = now + TimeSpan(1, 1, 0, 0);
    // 25 hours after the second draw. `Process` only empties the list; the new missions come from
    // the refresh that follows.
    sys.Process(false);
    EXPECT_TRUE(sys.GetUser().set->assigned.empty());
    sys.RefreshActiveMissions(true);
    EXPECT_EQ(sys.GetUser().set->assigned.size(), 3u);
}

TEST_F(MissionsTest, DisplayProgressStaysWithinRange) {
    const char* text = R"({"stats": ["a", "b"], "achSet": {"type": "SmallSet", "number-active": 1, "achievements": [
        {"id": "m", "conditions": [{"stat": "a", "comparison": "Greater", "value": 0},
                                   {"stat": "b", "comparison": "GreaterEqual", "value": 10}]}]}})";
    Use(text);
    Add("a", 5);
    Add("b", 5);
    sys.RefreshActiveMissions(true);
    struct Case {
        const char* what;
        const char* stat;
        int64_t set;
    };
    // Both bases are 5. Setting b to -100 gives a growth of -105, which must show as no progress;
    // 1000 gives 995 against a target of 10, which must not pass it. The cases build on each
    // other, so b is still 1000 when a becomes 6.
    const Case cases[] = {{"below the base", "b", -100}, {"overshoot", "b", 1000}, {"target 0 held", "a", 6}};
    for (const auto& c : cases) {
        sys.SetStat(c.stat, c.set);
        sys.ApplyStatMods();
        auto d = sys.GetMissionDisplays();
        ASSERT_EQ(d.size(), 1u);
        EXPECT_FALSE(std::isnan(d[0].ratio)) << c.what;
        EXPECT_GE(d[0].ratio, 0.0) << c.what;
        EXPECT_LE(d[0].ratio, 1.0) << c.what;
        EXPECT_GE(d[0].value, 0) << c.what;
        EXPECT_LE(d[0].value, d[0].target) << c.what;
    }
}

TEST_F(MissionsTest, RankProgressWithSharedThresholds) {
    Use(R"({"stats": ["rounds"], "ranks": [{"id": "a", "stat": "rounds", "value": 5}, {"id": "b", "stat": "rounds", "value": 5},
            {"id": "c", "stat": "rounds", "value": 9}]})");
    // Nothing has been counted, so the first rank holds. The distance from it to the next is 5 - 5
    // = 0, which cannot serve as a divisor.
    auto r = sys.GetRank();
    EXPECT_EQ(r.id, "a");
    EXPECT_DOUBLE_EQ(r.progress, 1.0) << "nothing more needed for the next rank";
}

namespace {
// The game's progressive hook, fed from a value the test changes.
class ProgressiveSystem : public TestSystem {
public:
    // Empty means that there is nothing to report; the hook then returns false without touching
    // the stat.
    std::optional<int32_t> reported;
    int asked = 0;

protected:
    bool ApplyProgressiveStats() override {
        ++asked;
        return reported && UpdateProgressiveStat("trees_hit", *reported);
    }
};
}  // namespace

TEST_F(MissionsTest, ProgressiveValuesCountTheirGrowthOnce) {
    Use(kConfig);
    struct Step {
        int32_t value;
        bool changed;
        int64_t total;
    };
    // The first report records 0, so the whole total counts at the next one.
    const Step steps[] = {{7, true, -1}, {7, true, 7}, {9, true, 9}, {9, false, 9}, {4, true, 4}};
    // The first 7 only records a start of 0 and leaves the stat without a value (-1). The second
    // adds 7 - 0, then 9 adds 2, the same 9 adds nothing, and 4 lowers the total by 5 to 4.
    for (const auto& s : steps) {
        EXPECT_EQ(sys.UpdateProgressiveStat("trees_hit", s.value), s.changed) << s.value;
        sys.ApplyStatMods();
        EXPECT_EQ(Stat("trees_hit"), s.total) << s.value;
    }
    sys.ClearProgressiveStats();
    // Counts as a first report again: it returns true but adds nothing, so the total stays 4
    // instead of growing by 20.
    EXPECT_TRUE(sys.UpdateProgressiveStat("trees_hit", 20));
    sys.ApplyStatMods();
    EXPECT_EQ(Stat("trees_hit"), 4) << "forgotten values start again from 0";
}

TEST(MissionsProgressive, TheStepRunsEveryTwoAndAHalfSecondsOfARoundAndEvaluates) {
    ProgressiveSystem sys;
    DateTime now{2026, 6, 10, 12, 0, 0, 0, engine::DateTimeKind::Utc};
    sys.SetClock([&] { return now; });
    sys.SetConfig(*vg::missions::MissionsConfig::Parse(kConfig));
    sys.Seed(3);
    sys.RefreshActiveMissions(true);
    sys.reported = 5;
    EXPECT_FALSE(sys.ProgressiveStep(10.0)) << "no round";
    EXPECT_EQ(sys.asked, 0);
    sys.StartRound();
    EXPECT_TRUE(sys.ProgressiveStep(10.0));
    // The gap has to exceed 2.5: 12.5 - 10.0 does not, 12.6 - 10.0 does.
    EXPECT_FALSE(sys.ProgressiveStep(12.5)) << "exactly 2.5 s later: not yet";
    EXPECT_TRUE(sys.ProgressiveStep(12.6));
    EXPECT_EQ(sys.asked, 2);
    EXPECT_EQ(sys.GetStat("trees_hit").value_or(0), 5) << "applied in the step, not left queued";
    EXPECT_EQ(sys.QueuedStatChanges(), 0u);
    auto processed = sys.GetUser().lastProcessed;
    now = now + TimeSpan(0, 0, 0, 1);
    sys.reported = 11;
    EXPECT_TRUE(sys.ProgressiveStep(15.2));
    EXPECT_EQ(sys.GetStat("trees_hit").value_or(0), 11);
    EXPECT_GT(sys.GetUser().lastProcessed, processed) << "a change is evaluated at once";
    sys.EndRound();
    // The next round's first report starts from 0 again: nothing of the old total counts twice.
    sys.StartRound();
    EXPECT_TRUE(sys.ProgressiveStep(20.0));
    // 11 is still reported, but as the round's first report it only records the start, so the
    // total is not 22.
    EXPECT_EQ(sys.GetStat("trees_hit").value_or(0), 11);
    sys.CancelRound();
    EXPECT_TRUE(sys.GetUser().roundActive) << "a cancelled round stays active";
}
