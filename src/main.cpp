#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "core/Translation.h"
#include "engine/app/Player.h"
#include "engine/core/FreeMemory.h"
#include "engine/core/LogText.h"
#include "engine/device/Device.h"
#include "run/HeadlessRuns.h"
#include "run/Journey.h"
#include "screens/run/GameOverScreen.h"
#include "store/AgeEntry.h"
#include "store/PackScreen.h"
#include "run/abilities/Showcase.h"
#include "screens/garage/GarageShowcase.h"

namespace {

// "--language CODE" plays in one of the shipped languages instead of the system's.
bool TakeLanguage(std::vector<std::string>& args, std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] != "--language") continue;
        std::string code = i + 1 < args.size() ? args[i + 1] : "";
        bool known = false;
        for (const char* c : vg::Translation::LANGUAGE_CODES) known |= code == c;
        if (!known) {
            error = "--language needs one of en, cs, zh-CN, ja, fr, de, ko, it, ru, zh-TW, sv, da, vi, id, th, es, no, pt-PT";
            return false;
        }
        engine::Device::SetSystemLanguage(code);
        args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
        --i;
    }
    return true;
}

// An address of the game's own scheme among the arguments is the link the game was opened with
// (the desktop's scheme handler passes it); it is taken out before the options are read.
void TakeLaunchLink(std::vector<std::string>& args) {
    for (size_t i = 0; i < args.size(); ++i) {
        std::string lower = args[i].substr(0, 14);
        for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lower != "vornygruvel://") continue;
        engine::Device::launchUrl = args[i];
        args.erase(args.begin() + static_cast<long>(i));
        return;
    }
}

}  // namespace

namespace {
// Headless without limits of its own (`make play ARGS=--headless`, or no display), the player plays
// autopilot runs and prints one line per run: three unless --runs says otherwise.
constexpr int kHeadlessPlayRuns = 3;

void PlayAutopilotRunsHeadless(engine::PlayerOptions& options) {
    if (options.soundTest || options.frames || options.seconds || !options.screenshot.empty() || !options.scene.empty()) return;
    if (!options.headless && engine::HasDisplay()) return;
    if (!options.headless) std::printf("no display: playing autopilot runs headless\n");
    options.headless = true;
    options.autopilot = true;
    if (!options.runs) options.runs = kHeadlessPlayRuns;
    std::fflush(stdout);
}
}  // namespace

int main(int argc, char** argv) {
    engine::SetUpMemory();
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    TakeLaunchLink(args);
    if (!TakeLanguage(args, error)) {
        std::fprintf(stderr, "vornygruvel: %s\n", engine::LogText(error, 1000).c_str());
        return 2;
    }
    if (!vg::AbilityShowcase::TakeArguments(args, error)) {
        std::fprintf(stderr, "vornygruvel: %s\n", engine::LogText(error, 1000).c_str());
        return 2;
    }
    if (!vg::GarageShowcase::TakeArguments(args, error)) {
        std::fprintf(stderr, "vornygruvel: %s\n", engine::LogText(error, 1000).c_str());
        return 2;
    }
    if (!vg::HeadlessRuns::TakeArguments(args, error)) {
        std::fprintf(stderr, "vornygruvel: %s\n", engine::LogText(error, 1000).c_str());
        return 2;
    }
    if (!vg::Journey::TakeArguments(args, error)) {
        std::fprintf(stderr, "vornygruvel: %s\n", error.c_str());
        return 2;
    }
    if (!vg::AllPacksScreen::TakeArguments(args, error)) {
        std::fprintf(stderr, "vornygruvel: %s\n", engine::LogText(error, 1000).c_str());
        return 2;
    }
    auto options = engine::ParsePlayerArguments(args, error);
    if (!options) {
        std::fprintf(stderr, "vornygruvel: %s\n%s", engine::LogText(error, 1000).c_str(), engine::PlayerUsage().c_str());
        return 2;
    }
    if (options->help) {
        std::printf("%s", engine::PlayerUsage().c_str());
        std::printf("  --language CODE     play in one of the shipped languages (en, de, ja, th, ...)\n");
        vg::AbilityShowcase::Usage();
        vg::GarageShowcase::Usage();
        vg::AllPacksScreen::Usage();
        vg::HeadlessRuns::Usage();
        vg::Journey::Usage();
        return 0;
    }
    if (options->version) {
        std::printf("Vorny Gruvel 1.0.0\n");
        return 0;
    }
    // A journey's first process runs each part of the script as a player process of its own.
    if (vg::Journey::Scripted() && !vg::Journey::RunsAPart()) {
        if (!options->headless) {
            std::fprintf(stderr, "vornygruvel: --script plays headless: it needs --headless\n");
            return 2;
        }
        // Each part plays in the language the journey was started with.
        std::vector<std::string> partArgs(args);
        for (int i = 1; i + 1 < argc; ++i)
            if (std::string(argv[i]) == "--language")
                partArgs.insert(partArgs.end(), {"--language", argv[i + 1]});
        return vg::Journey::Supervise(partArgs, argv[0]);
    }
    if (!vg::Journey::Scripted()) PlayAutopilotRunsHeadless(*options);
    // Nobody is there to answer the age gate in a headless or autopilot session: it is not asked,
    // as when the remote switch turns it off. A journey answers it, and meets every popup.
    if (!vg::Journey::Scripted()) {
        if (options->headless || options->autopilot) vg::AgeEntry::askForAge = false;
        if (options->headless) vg::GameOverScreen::showMissionPopups = false;
    }
    engine::SetPlayerStartHook([](const engine::PlayerOptions& o, std::string& why, int& status) {
        return vg::HeadlessRuns::Install(o, why, status) && vg::Journey::Install(o, why);
    });
    return engine::RunPlayer(*options);
}
