// The missions file ("missions.json", packaged or downloaded): read, then used by a player with
// stats at the ends of the range through a few rounds.
#include "FuzzSupport.h"
#include "missions/MissionsSystem.h"

#include <limits>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto config = vg::missions::MissionsConfig::Parse(fuzz::Text(data, size));
    if (!config) return 0;
    vg::missions::MissionsSystem sys;
    sys.Seed(1);
    sys.SetClock([] { return engine::DateTime(2026, 6, 10, 12, 0, 0, 0, engine::DateTimeKind::Utc); });
    std::vector<std::string> stats = config->stats;
    config->AllowsAppVersion(*vg::missions::AppVersion::Parse("1.0.0"));
    sys.SetConfig(std::move(*config));
    sys.RefreshActiveMissions(true);
    for (int round = 0; round < 3; ++round) {
        sys.StartRound();
        for (const auto& name : stats) {
            sys.IncrementStat(name, round == 1 ? std::numeric_limits<int64_t>::max() : 1);
            sys.IncrementStat(name + "_per_round", round == 2 ? std::numeric_limits<int64_t>::min() : 3);
        }
        sys.ApplyStatMods();
        sys.Process(false);
        sys.GetMissionDisplays();
        sys.EndRound();
        sys.GetRank();
        sys.AwardOwedReward();
        sys.RefreshActiveMissions(true);
    }
    engine::MemoryStream out;
    sys.WriteUser(out);
    return 0;
}
