// The missions record ("user-missions", deciphered), read under the packaged missions file, then
// played on: stat changes at the ends of the range, a round, the evaluation, the displays, a write.
#include "FuzzSupport.h"
#include "engine/io/Stream.h"
#include "engine/resources/Resources.h"
#include "missions/MissionsSystem.h"

#include <limits>
#include <map>

namespace {

// Reads and parses the packaged file once per process and shares the result between inputs. The
// engine must exist before the resource lookup. A file that is absent or does not parse gives an
// empty optional, and the target then runs without a configuration.
const std::optional<vg::missions::MissionsConfig>& Packaged() {
    static const std::optional<vg::missions::MissionsConfig> config = [] {
        fuzz::Engine();
        auto file = engine::Resources::Find("Gruvel/missions", {".json"});
        auto text = file ? engine::Files::ReadAllText(file->file) : std::nullopt;
        return text ? vg::missions::MissionsConfig::Parse(*text) : std::nullopt;
    }();
    return config;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vg::missions::MissionsSystem sys;
    // A fixed seed and a fixed clock make an input take the same path on every replay.
    sys.Seed(1);
    sys.SetClock([] { return engine::DateTime(2026, 6, 10, 12, 0, 0, 0, engine::DateTimeKind::Utc); });
    if (Packaged()) sys.SetConfig(*Packaged());
    engine::MemoryStream in(fuzz::Bytes(data, size), false);
    if (!sys.ReadUser(in)) return 0;
    sys.StartRound();
    // Walks a copy of the stats, because IncrementStat works on the live ones during the loop. A
    // stat of 5 raised by the largest int64 would already pass the range.
    for (const auto& [name, stat] : std::map(sys.GetUser().stats)) {
        sys.IncrementStat(name, std::numeric_limits<int64_t>::max());
        sys.IncrementStat(name, std::numeric_limits<int64_t>::min());
        sys.IncrementStat(name, stat.value);
    }
    sys.ApplyStatMods();
    sys.Process(false);
    sys.GetMissionDisplays();
    sys.EndRound();
    sys.RefreshActiveMissions(true);
    sys.GetMissionDisplays();
    sys.GetRank();
    sys.AwardOwedReward();
    engine::MemoryStream out;
    sys.WriteUser(out);
    return 0;
}
