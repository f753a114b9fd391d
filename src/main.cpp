#include <cstdio>
#include <string>
#include <vector>

#include "engine/app/Player.h"

namespace {
// Without a display and without limits of its own, `make play` plays the game scene headless for
// a short stated time instead of sitting silent for minutes. (Autopilot runs take this over.)
constexpr double kNoDisplayPlaySeconds = 20;

bool PlayBrieflyWithoutDisplay(engine::PlayerOptions& options) {
    if (options.headless || engine::HasDisplay() || options.soundTest) return false;
    if (options.frames || options.seconds || !options.screenshot.empty()) return false;
    options.headless = true;
    options.seconds = kNoDisplayPlaySeconds;
    std::printf("no display: playing the game scene headless for %.0f s of game time, then quitting "
                "(--frames N or --seconds S for another length)\n",
                kNoDisplayPlaySeconds);
    std::fflush(stdout);
    return true;
}
}  // namespace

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
    bool brief = PlayBrieflyWithoutDisplay(*options);
    int status = engine::RunPlayer(*options);
    if (brief) std::printf("headless play ended (exit status %d)\n", status);
    return status;
}
