#include "MissionsFixture.h"

#include "core/CoreTestSupport.h"
#include "engine/device/Device.h"
#include "missions/GruvelMissions.h"

using namespace missionstest;
using namespace vg::missions;

namespace {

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
        ASSERT_TRUE(candidate) << c.what;
        EXPECT_EQ(vg::GruvelMissions::AcceptsUpdate(packaged, *candidate, app), c.accepted) << c.what;
    }
}

class GruvelMissionsTest : public ::testing::Test {
protected:
    coretest::RootWorld root;
    std::string base = root.world.DataDir() + "/user-missions";
    void TearDown() override { vg::Persist::FlushBackgroundSaves(); }
};

TEST_F(GruvelMissionsTest, ARemoteUpdateInUseSurvivesARestartWithProgress) {
    const std::string packaged = Config("2026-05-01T00:00:00Z", "");
    const std::string remote = Config("2026-06-01T00:00:00Z", "", R"(, {"id": "more", "conditions": [{"stat": "trees_hit", "value": 99}]})");
    auto& missions = root.world.Create("Missions").AddComponent<vg::GruvelMissions>();
    {
        ASSERT_TRUE(missions.Start(packaged, std::nullopt, base));
        ASSERT_TRUE(missions.OfferUpdate(remote));
        missions.Update();  // taken in on a frame
        auto* sys = vg::GruvelMissions::System();
        ASSERT_TRUE(sys);
        EXPECT_EQ(sys->Config()->missions.size(), 2u);
        sys->RefreshActiveMissions(true);
        sys->IncrementStat("trees_hit", 4);
        sys->SaveNow();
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
    EXPECT_EQ(vg::GruvelMissions::System()->Config()->missions.size(), 1u);
    EXPECT_TRUE(vg::GruvelMissions::System()->GetUser().set->assigned.empty()) << "the set was made under the download";
    EXPECT_EQ(vg::GruvelMissions::GetStat("trees_hit"), 4) << "stats stay";
    EXPECT_FALSE(missions.OfferUpdate(remote));
}

TEST_F(GruvelMissionsTest, StatsSaturateAndAnUnusablePackageLeavesMissionsOff) {
    auto& missions = root.world.Create("Missions").AddComponent<vg::GruvelMissions>();
    EXPECT_FALSE(missions.Start(std::string("{\"ranks\": []}"), std::nullopt, base));
    EXPECT_FALSE(vg::GruvelMissions::System());
    ASSERT_TRUE(missions.Start(Config("2026-05-01T00:00:00Z", ""), std::nullopt, base));
    auto* sys = vg::GruvelMissions::System();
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
    const Case cases[] = {
        {"older", Config("2026-04-01T00:00:00Z", ""), false},
        {"for a newer app", Config("2026-09-01T00:00:00Z", "9.0"), false},
        {"malformed", "{\"stats\": [", false},
        {"newer", Config("2026-06-01T00:00:00Z", "", R"(, {"id": "served", "conditions": [{"stat": "trees_hit", "value": 1}]})"), true},
        {"equal to the one now in use", Config("2026-06-01T00:00:00Z", "", R"(, {"id": "other"})"), false},
    };
    int n = 0;
    for (const auto& c : cases) {
        std::string path = "/missions/update" + std::to_string(n++) + ".json";
        coretest::WriteFile(net.content / path.substr(1), c.body);
        coretest::WriteFile((net.content / path.substr(1)).string() + ".headers", "Cache-Control: no-cache\n");
        std::optional<bool> taken;
        missions.FetchUpdate(net.Url(path), [&](bool t) { taken = t; });
        ASSERT_TRUE(root.StepUntil([&] { return taken.has_value(); })) << c.what;
        EXPECT_EQ(*taken, c.taken) << c.what;
        missions.Update();
    }
    auto* sys = vg::GruvelMissions::System();
    ASSERT_TRUE(sys->Config()->FindMission("served"));
    EXPECT_FALSE(sys->Config()->FindMission("other"));
}
