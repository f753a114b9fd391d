// replay-examine FILE...: prints each replay's header, world record, container checks, decisions,
// streams and events with their sizes, and the checks it fails (exit status 1 when any fails).
// replay-examine --sample FILE writes a sample three-minute replay to look at.
#include <cstdio>
#include <string>
#include <vector>

#include "engine/io/Files.h"
#include "engine/testing/TestWorld.h"
#include "replay/ReplayExamination.h"
#include "replay/ReplaySample.h"
#include "world/GenerationRules.h"
#include "world/WorldBuilder.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "--help") {
        std::printf("usage: replay-examine FILE...\n       replay-examine --sample FILE\n");
        return args.empty() ? 2 : 0;
    }
    // A headless engine over the packaged resources: the rule texts and catalogues the checks use.
    engine::testing::World world;
    if (args[0] == "--sample") {
        if (args.size() != 2) return 2;
        vg::WorldBuilder::LoadRules();
        vg::WorldBuilder::LoadPropRules();
        vg::WorldBuilderRecordingInfo road;
        road.seed = 1;
        road.rulesHash = vg::WorldBuilder::rules ? vg::WorldBuilder::rules->hash : "";
        road.propRulesHash = vg::WorldBuilder::prop_rules ? vg::WorldBuilder::prop_rules->hash : "";
        road.maxZDistance = 25000;
        auto bytes = vg::ReplaySample::Make(road, 1800, 1720, 11)->SaveDataToMemory();
        if (!bytes || !engine::Files::WriteAllBytes(args[1], *bytes)) {
            std::fprintf(stderr, "replay-examine: cannot write %s\n", args[1].c_str());
            return 1;
        }
        return 0;
    }
    int status = 0;
    for (const auto& path : args) {
        auto bytes = engine::Files::ReadAllBytes(path);
        std::printf("== %s\n", path.c_str());
        if (!bytes) {
            std::printf("FAILS: cannot read the file\n");
            status = 1;
            continue;
        }
        auto report = vg::ReplayExamination::Inspect(*bytes);
        std::printf("%s", report.text.c_str());
        if (!report.failed.empty()) status = 1;
    }
    return status;
}
