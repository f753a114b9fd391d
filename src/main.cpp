#include <cstdio>
#include <string>
#include <vector>

#include "engine/app/Player.h"
#include "run/HeadlessRuns.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    auto options = engine::ParsePlayerArguments(args, error);
    if (!options) {
        std::fprintf(stderr, "vornygruvel: %s\n%s", error.c_str(), engine::PlayerUsage().c_str());
        return 2;
    }
    if (options->help) {
        std::printf("%s", engine::PlayerUsage().c_str());
        return 0;
    }
    if (options->version) {
        std::printf("Vorny Gruvel 1.0.0\n");
        return 0;
    }
    engine::SetPlayerStartHook(&vg::HeadlessRuns::Install);
    return engine::RunPlayer(*options);
}
