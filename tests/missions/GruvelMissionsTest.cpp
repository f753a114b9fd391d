/*
 * Takes the missions component from its start to the end of a round: which configuration it runs
 * on, when a downloaded one replaces it, and how a run's totals become stats. Config() writes
 * small configurations that differ in date, minimum version or an extra mission. An update is
 * offered or fetched first and then taken in by Update(), so the tests keep that order. The
 * missions system and the run's totals are reached through statics, so what one test leaves there
 * can be seen by the next.
 */
#include "MissionsFixture.h"

#include "core/CoreTestSupport.h"
#include "core/Global.h"
#include "engine/device/Device.h"
#include "engine/resources/Resources.h"
#include "engine/threads/ThreadPool.h"
#include "engine/time/WallClock.h"
#include "data/GameData.h"
#include "missions/GruvelMissions.h"
#include "world/BaseProp.h"
#include "world/hazards/Destructible.h"

using namespace missionstest;
using namespace vg::missions;

namespace {

// Writes a configuration whose set never recurs and keeps one mission active; its own mission,
// trees, is met at 10 trees hit. The text in extraMission goes in right behind that mission's
// closing brace, so it has to bring its leading comma. An empty minimumVersion leaves the member
// out instead of writing an empty text.
std::string Config(const std::string& updated, const std::string& minimumVersion, const std::string& extraMission = "") {
    return R"({"stats": ["trees_hit"], "updated": ")" + updated + R"(",)" +
           (minimumVersion.empty() ? "" : R"("minimum-version": ")" + minimumVersion + R"(",)") +
           R"("achSet": {"type": "SmallSet", "recurs": "Never", "number-active": 1, "achievements": [
              {"id": "trees", "conditions": [{"stat": "trees_hit", "comparison": "GreaterEqual", "value": 10}]})" +
           extraMission + "]}}";
}

}  // namespace

TEST(GruvelMissionsUpdate, AcceptsOnlyNewerFilesForThisApp) {
    auto packaged = *MissionsConfig::Parse(Config("2026-05-01T00:00:00Z", ""));
    auto app = *AppVersion::Parse("1.0.0");
    struct Case {
        const char* what;
        std::string text;
        bool accepted;
    };
    // An update needs a strictly later date and an app strictly above its minimum. With app 1.0.0
    // a minimum of 0.9 passes, while 1.0 counts as equal and is refused. The equal-date case
    // carries another mission, so its text differs from the packaged one and the date alone has to
    // refuse it.
    const Case cases[] = {
        {"newer", Config("2026-06-01T00:00:00Z", ""), true},
        {"newer, app above the minimum", Config("2026-06-01T00:00:00Z", "0.9"), true},
        {"older", Config("2026-04-01T00:00:00Z", ""), false},
        {"equal date", Config("2026-05-01T00:00:00Z", "", R"(, {"id": "x"})"), false},
        {"minimum equals the app", Config("2026-06-01T00:00:00Z", "1.0"), false},
        {"for a newer app", Config("2026-06-01T00:00:00Z", "1.2.0"), false},
        {"same text", Config("2026-05-01T00:00:00Z", ""), false},
    };
    for (const auto& c : cases) {
        auto candidate = MissionsConfig::Parse(c.text);
        // A refused case must still parse, or its refusal would say nothing about dates and
        // versions.
        ASSERT_TRUE(candidate) << c.what;
        EXPECT_EQ(vg::GruvelMissions::AcceptsUpdate(packaged, *candidate, app), c.accepted) << c.what;
    }
}

class GruvelMissionsTest : public ::testing::Test {
protected:
    coretest::RootWorld root;
    // Declared after root because its initialiser reads the world's data directory, and members
    // are initialised in the order of declaration.
    std::string base = root.world.DataDir() + "/user-missions";
    // Runs before the fixture's members are destroyed, so saves still under way finish while the
    // world exists.
    void TearDown() override { vg::Persist::FlushBackgroundSaves(); }
};

// A restart is imitated by calling Start() again on the same component with the same base path.
// The remote file is dated June: it wins over the package of May in the first two starts and loses
// to the package of July in the third.
TEST_F(GruvelMissionsTest, ARemoteUpdateInUseSurvivesARestartWithProgress) {
    const std::string packaged = Config("2026-05-01T00:00:00Z", "");
    const std::string remote = Config("2026-06-01T00:00:00Z", "", R"(, {"id": "more", "conditions": [{"stat": "trees_hit", "value": 99}]})");
    auto& missions = root.world.Create("Missions").AddComponent<vg::GruvelMissions>();
    {
        ASSERT_TRUE(missions.Start(packaged, std::nullopt, base));
        ASSERT_TRUE(missions.OfferUpdate(remote));
        missions.Update();  // taken in on a frame
        // Fetched inside this block and again after the next start, so no pointer to the system is
        // carried across a restart.
        auto* sys = vg::GruvelMissions::System();
        ASSERT_TRUE(sys);
        EXPECT_EQ(sys->Config()->missions.size(), 2u);
        // The set is assigned while the file with two missions is in use; with number-active at 1
        // it holds a single mission, as the check after the restart shows.
        sys->RefreshActiveMissions(true);
        sys->IncrementStat("trees_hit", 4);
        // Writes the progress out now, for the next start on the same base path to read back.
        sys->SaveNow();
        // This stat goes up by one with each start: 1 here, 2 after the second.
        EXPECT_EQ(vg::GruvelMissions::GetStat("logged_in"), 1);
    }
    // The next start finds the download in the cache: the set and its progress are kept.
    ASSERT_TRUE(missions.Start(packaged, remote, base));
    auto* sys = vg::GruvelMissions::System();
    ASSERT_TRUE(sys);
    EXPECT_EQ(sys->Config()->missions.size(), 2u);
    ASSERT_TRUE(sys->GetUser().set);
    EXPECT_EQ(sys->GetUser().set->assigned.size(), 1u);
    EXPECT_EQ(vg::GruvelMissions::GetStat("trees_hit"), 4);
    EXPECT_EQ(vg::GruvelMissions::GetStat("logged_in"), 2);

    // A cached file that no longer passes (older than the packaged one) is not used.
    ASSERT_TRUE(missions.Start(Config("2026-07-01T00:00:00Z", ""), remote, base));
    // Only the packaged trees mission is left, since the mission named more came with the
    // download.
    EXPECT_EQ(vg::GruvelMissions::System()->Config()->missions.size(), 1u);
    EXPECT_TRUE(vg::GruvelMissions::System()->GetUser().set->assigned.empty()) << "the set was made under the download";
    EXPECT_EQ(vg::GruvelMissions::GetStat("trees_hit"), 4) << "stats stay";
    // An offer is held to the same date rule as the cached copy, and the answer comes back at
    // once.
    EXPECT_FALSE(missions.OfferUpdate(remote));
}

TEST_F(GruvelMissionsTest, StatsSaturateAndAnUnusablePackageLeavesMissionsOff) {
    auto& missions = root.world.Create("Missions").AddComponent<vg::GruvelMissions>();
    // Valid JSON, but without the stats list, so the parser refuses it. The failed start leaves no
    // system behind, and the same component can be started again with a usable file.
    EXPECT_FALSE(missions.Start(std::string("{\"ranks\": []}"), std::nullopt, base));
    EXPECT_FALSE(vg::GruvelMissions::System());
    ASSERT_TRUE(missions.Start(Config("2026-05-01T00:00:00Z", ""), std::nullopt, base));
    auto* sys = vg::GruvelMissions::System();
    // The amount is 3 * 2^31 = 6442450944, about three times the largest 32-bit int, so the stat
    // must stop at 2147483647 and not wrap. The cast is needed because the shifted value does not
    // fit a plain int.
    sys->IncrementStat("distance_travelled", int64_t(3) << 31);
    sys->ApplyStatMods();
    EXPECT_EQ(vg::GruvelMissions::GetStat("distance_travelled"), 2147483647);
    vg::GruvelMissions::AddStat("trees_hit");
    EXPECT_EQ(vg::GruvelMissions::GetStat("trees_hit"), 0) << "queued, not yet applied";
    sys->ApplyStatMods();
    EXPECT_EQ(vg::GruvelMissions::GetStat("trees_hit"), 1);
}

// The update served over HTTPS on loopback, through the "missions" cache.
TEST_F(GruvelMissionsTest, TheServedUpdateReplacesThePackagedFileOnlyWhenNewer) {
    auto& net = coretest::Servers::Get();
    auto& missions = root.world.Create("Missions").AddComponent<vg::GruvelMissions>();
    ASSERT_TRUE(missions.Start(Config("2026-05-01T00:00:00Z", ""), std::nullopt, base));
    struct Case {
        const char* what;
        std::string body;
        bool taken;
    };
    // The order matters. The fourth file is taken and becomes the one in use, so the fifth, with
    // the same date, is measured against it and no longer against the packaged file.
    const Case cases[] = {
        {"older", Config("2026-04-01T00:00:00Z", ""), false},
        {"for a newer app", Config("2026-09-01T00:00:00Z", "9.0"), false},
        {"malformed", "{\"stats\": [", false},
        {"newer", Config("2026-06-01T00:00:00Z", "", R"(, {"id": "served", "conditions": [{"stat": "trees_hit", "value": 1}]})"), true},
        {"equal to the one now in use", Config("2026-06-01T00:00:00Z", "", R"(, {"id": "other"})"), false},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Each case has its own address, so an answer kept in the cache for an earlier case cannot
        // stand in for this one.
        std::string path = "/missions/update" + std::to_string(n++) + ".json";
        coretest::WriteFile(net.content / path.substr(1), c.body);
        coretest::WriteFile((net.content / path.substr(1)).string() + ".headers", "Cache-Control: no-cache\n");
        // Stays empty until the callback runs, which keeps an answer of false apart from no answer
        // yet.
        std::optional<bool> taken;
        missions.FetchUpdate(net.Url(path), [&](bool t) { taken = t; });
        ASSERT_TRUE(root.StepUntil([&] { return taken.has_value(); })) << c.what;
        EXPECT_EQ(*taken, c.taken) << c.what;
        // Takes an accepted file in before the next case is compared with the configuration in
        // use.
        missions.Update();
    }
    auto* sys = vg::GruvelMissions::System();
    ASSERT_TRUE(sys->Config()->FindMission("served"));
    EXPECT_FALSE(sys->Config()->FindMission("other"));
}

// The run's totals reach the stats when its round ends: distances in millimetres, the rest as
// counted, props by category.
TEST_F(GruvelMissionsTest, TheRunReachesTheStatsWhenItsRoundEnds) {
    auto& missions = root.world.Create("Missions").AddComponent<vg::GruvelMissions>();
    ASSERT_TRUE(missions.Start(Config("2026-05-01T00:00:00Z", ""), std::nullopt, base));
    // Two entries are malformed on purpose: bad holds a text where a list belongs, and the crate
    // list holds a number. The first is dropped whole, while the second loses just the 7 and keeps
    // Crate_Stack.
    vg::GruvelMissions::destructablesMapping =
        vg::GruvelMissions::ReadDestructiblesMapping(R"({"fence": ["Fence_Post", "Fence_Rail"], "bad": "Cone", "crate": ["Crate_Stack", 7]})");
    ASSERT_TRUE(vg::GruvelMissions::destructablesMapping);
    EXPECT_EQ(vg::GruvelMissions::destructablesMapping->mapping.count("Cone"), 0u) << "a category that is no list is skipped";
    EXPECT_EQ(vg::GruvelMissions::destructablesMapping->structure["crate"].size(), 1u);
    // Valid JSON whose root is a list and not an object gives no mapping at all.
    EXPECT_FALSE(vg::GruvelMissions::ReadDestructiblesMapping("[1, 2]"));

    // A placed prop: section > prop (with its prop component) > template object > broken part.
    auto& section = root.world.Create("Section");
    // Returns the innermost part, because the counting event is raised with a part's transform.
    // The template's name sits on the object between part and prop. A null parent leaves the prop
    // at the top of the scene, as the loose crate needs.
    auto Prop = [&](const std::string& templateName, engine::SceneObject* parent) -> engine::SceneObject& {
        auto& prop = root.world.Create("Prop");
        prop.AddComponent<vg::BaseProp>();
        if (parent) prop.SetParent(parent);
        auto& shape = root.world.Create(templateName);
        shape.SetParent(&prop);
        auto& part = root.world.Create("Part");
        part.SetParent(&shape);
        return part;
    };
    auto& fence = Prop("Fence_Post", &section);
    auto& rail = Prop("Fence_Rail", &section);
    auto& tree = Prop("Tree_Oak", &section);
    auto& loose = Prop("Crate_Stack", nullptr);

    auto* sys = vg::GruvelMissions::System();
    sys->StartRound();
    // Five events, but a fence score of 2: the second hit on the same fence adds nothing, and the
    // rail belongs to the fence category as well. The oak is in no category, and the crate has no
    // section above it.
    for (auto* part : {&fence, &fence, &rail, &tree, &loose}) vg::DestructibleProp::onDestructibleCounted(part->GetTransform());
    EXPECT_EQ(vg::GruvelMissions::destructablesRunningScore["fence"], 2) << "each prop once";
    EXPECT_EQ(vg::GruvelMissions::destructablesRunningScore.count("crate"), 0u) << "a prop at the top is never counted";
    // Climbs from the part to the template object to the prop, whose component holds the counted
    // mark.
    EXPECT_TRUE(tree.Parent()->Parent()->GetComponent<vg::BaseProp>()->destructibleCounted) << "marked though uncategorised";

    // Distances are given in metres and arrive as whole millimetres, cut and not rounded:
    // 1523.4567 gives 1523456, where rounding would give 1523457. Likewise 12.5 gives 12500.
    vg::GameData::travelledDistance = 1523.4567f;
    vg::GameData::thrownDistance = 12.5f;
    vg::GameData::thrownHeight = 0;
    vg::GameData::carFlips = 2;
    vg::GameData::treesHit = 4;
    vg::GameData::coinsCollected = 31;
    // The totals can be read straight after this call, without the ApplyStatMods() that a stat
    // queued by AddStat() waits for.
    vg::GruvelMissions::EndRound();
    const std::pair<const char*, int> expected[] = {
        {"distance_travelled", 1523456}, {"distance_thrown", 12500}, {"height_thrown", 0}, {"car_flips", 2},
        {"trees_hit", 4}, {"coins_collected", 31}, {"destructible_fence", 2}, {"rounds", 1},
    };
    for (const auto& [stat, value] : expected) EXPECT_EQ(vg::GruvelMissions::GetStat(stat), value) << stat;
    EXPECT_FALSE(sys->GetStat("height_thrown")) << "nothing added for 0";
    EXPECT_TRUE(vg::GruvelMissions::destructablesRunningScore.empty());

    // The next round starts from nothing of its own.
    sys->StartRound();
    // Another 100 m adds 100000 to the 1523456 already there, giving 1623456. The fences stay at 2
    // because the running score was emptied when the first round ended.
    vg::GameData::travelledDistance = 100;
    vg::GameData::carFlips = vg::GameData::treesHit = vg::GameData::coinsCollected = 0;
    vg::GameData::thrownDistance = 0;
    vg::GruvelMissions::EndRound();
    EXPECT_EQ(vg::GruvelMissions::GetStat("distance_travelled"), 1623456);
    EXPECT_EQ(vg::GruvelMissions::GetStat("destructible_fence"), 2);
    // The totals are static and outlive this test, so the last one still set is cleared here.
    vg::GameData::travelledDistance = 0;
    vg::GruvelMissions::Reset();
}

// The next check: an hour after a refused file, at the cached copy's expiry (five minutes at the
// least) after one that was taken in or is the one in use.
TEST_F(GruvelMissionsTest, UpdateChecksArePacedByTheAnswer) {
    auto& net = coretest::Servers::Get();
    auto& missions = root.world.Create("Missions").AddComponent<vg::GruvelMissions>();
    ASSERT_TRUE(missions.Start(Config("2026-05-01T00:00:00Z", ""), std::nullopt, base));
    const DateTime now = engine::WallClock::UtcNow();
    // With the clock held still, the wait after a refusal can be checked exactly: least and most
    // are the same hour.
    vg::GruvelMissions::System()->SetClock([now] { return now; });
    const std::string newer = Config("2026-06-01T00:00:00Z", "", R"(, {"id": "served"})");
    struct Case {
        const char* what;
        std::string body, cacheControl;
        bool taken;
        TimeSpan least, most;  // the next check, from now (the server dates its answers to the second)
    };
    // The fourth body is the packaged text itself. It is not taken, yet it counts as the file in
    // use and so waits five minutes, not the hour of a refusal. In the last case 7200 seconds are
    // two hours, and the bounds leave room around that.
    const Case cases[] = {
        {"refused (older)", Config("2026-04-01T00:00:00Z", ""), "no-cache", false, TimeSpan(0, 1, 0, 0), TimeSpan(0, 1, 0, 0)},
        {"refused (malformed)", "{\"stats\": [", "no-cache", false, TimeSpan(0, 1, 0, 0), TimeSpan(0, 1, 0, 0)},
        {"empty", "", "no-cache", false, TimeSpan(0, 1, 0, 0), TimeSpan(0, 1, 0, 0)},
        {"the file in use, not cached", Config("2026-05-01T00:00:00Z", ""), "no-cache", false, TimeSpan(0, 0, 5, 0), TimeSpan(0, 0, 5, 0)},
        {"taken, cached for two hours", newer, "max-age=7200", true, TimeSpan(0, 1, 59, 0), TimeSpan(0, 3, 0, 0)},
    };
    int n = 0;
    for (const auto& c : cases) {
        std::string path = "/missions/paced" + std::to_string(n++) + ".json";
        coretest::WriteFile(net.content / path.substr(1), c.body);
        coretest::WriteFile((net.content / path.substr(1)).string() + ".headers", "Cache-Control: " + c.cacheControl + "\n");
        std::optional<bool> taken;
        missions.FetchUpdate(net.Url(path), [&](bool t) { taken = t; });
        ASSERT_TRUE(root.StepUntil([&] { return taken.has_value(); })) << c.what;
        EXPECT_EQ(*taken, c.taken) << c.what;
        // Read before Update() runs, so the time of the next check has to be set by the time the
        // callback reports.
        EXPECT_GE(missions.NextCheck(), now + c.least) << c.what;
        EXPECT_LE(missions.NextCheck(), now + c.most) << c.what;
        missions.Update();
    }
}

TEST_F(GruvelMissionsTest, ThePackagedFileParsedAheadStartsTheMissionsAStartParsingItWould) {
    auto asset = engine::Resources::Load<engine::TextAsset>(vg::Global::ResourceRoot().value_or("") + "/missions");
    ASSERT_TRUE(asset);
    const std::string packaged = asset->Text();
    auto& missions = root.world.Create("Missions").AddComponent<vg::GruvelMissions>();
    // Boils the running configuration down to its hash and its mission ids in order, so that two
    // starts can be compared with one equality.
    auto shape = [] {
        std::vector<std::string> ids;
        const MissionsConfig* config = vg::GruvelMissions::System()->Config();
        for (const auto& m : config->missions) ids.push_back(m.id);
        return std::make_pair(config->hash, ids);
    };
    ASSERT_TRUE(missions.Start(packaged, std::nullopt, base));
    const auto parsedAtTheStart = shape();
    // Makes sure the full packaged file was read; otherwise two nearly empty configurations could
    // be equal and prove little.
    ASSERT_GT(parsedAtTheStart.second.size(), 10u);
    // Parsed ahead and ready, or still being parsed: the start has the same missions either way.
    for (bool waitForPool : {true, false}) {
        vg::GruvelMissions::ParsePackagedAhead();
        if (waitForPool) engine::ThreadPool::WaitIdle();
        ASSERT_TRUE(missions.Start(packaged, std::nullopt, base));
        EXPECT_EQ(shape(), parsedAtTheStart) << waitForPool;
        // Lets any parse still running finish, so the next turn begins with an idle pool.
        engine::ThreadPool::WaitIdle();
    }
    // A start with another text parses its own, and the copy parsed ahead is not used by it.
    vg::GruvelMissions::ParsePackagedAhead();
    engine::ThreadPool::WaitIdle();
    // Its own base path keeps this configuration's progress away from the files the packaged
    // starts use.
    ASSERT_TRUE(missions.Start(Config("2026-05-01T00:00:00Z", ""), std::nullopt, base + "-other"));
    EXPECT_EQ(vg::GruvelMissions::System()->Config()->missions.size(), 1u);
    // Going back to the packaged text must give the same missions again, even after a start that
    // passed over the copy parsed ahead.
    ASSERT_TRUE(missions.Start(packaged, std::nullopt, base));
    EXPECT_EQ(shape(), parsedAtTheStart);
}
