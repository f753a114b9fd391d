#include "engine/app/Player.h"

#include <dlfcn.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "engine/anim/AnimatorSystem.h"
#include "engine/app/Engine.h"
#include "engine/app/InstanceLock.h"
#include "engine/audio/AudioSystem.h"
#include "engine/audio/SoundTest.h"
#include "engine/core/FrameMarks.h"
#include "engine/core/Log.h"
#include "engine/core/SlowCalls.h"
#include "engine/device/Device.h"
#include "engine/device/LinkInbox.h"
#include "engine/input/Screen.h"
#include "engine/io/Files.h"
#include "engine/net/Http.h"
#include "engine/physics/Physics.h"
#include "engine/render/Device.h"
#include "engine/crypto/Crypto.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Texture.h"
#include "engine/render/RenderSystem.h"
#include "engine/resources/BackgroundJobs.h"
#include "engine/resources/Resources.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneObject.h"

namespace engine {

namespace {
volatile std::sig_atomic_t signalled = 0;

// Wall time since the process started, for the start-up figures the scene lines report.
double WallSecondsSinceStart() {
    static const auto start = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
[[maybe_unused]] const double processStart = WallSecondsSinceStart();
// The signal that asked us to quit; the run saves and exits with the shell's status for it
// (130 for SIGINT, 143 for SIGTERM).
void OnSignal(int number) { signalled = number; }
// SIGUSR1 is the desktop's low-memory notice (`kill -USR1 PID`), as a phone's system gives one.
volatile std::sig_atomic_t lowMemory = 0;
void OnLowMemory(int) { lowMemory = 1; }

// A finite number written out whole ("nan", "inf" and trailing text are refused).
bool ParseNumber(const std::string& text, double& out) {
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return end && *end == '\0' && !text.empty() && std::isfinite(out);
}

// A whole count written in decimal digits only: "2.5", "1e3" and "+4" are refused.
bool ParseCount(const std::string& text, long& out) {
    if (text.empty() || text.size() > 15) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    out = std::stol(text);
    return true;
}
}  // namespace

std::string PlayerUsage() {
    return "usage: vornygruvel [--headless] [--frames N] [--seconds S] [--autopilot[=idle|left]] [--data-dir DIR]\n"
           "                   [--seed N] [--runs N] [--watch FILE] [--race FILE] [--vehicle N]\n"
           "                   [--theme N] [--lighting day|night] [--photos PREFIX] [--frame-times FILE]\n"
           "                   [--fixed-dt SECONDS] [--screenshot FILE [--at SECONDS]] [--width W] [--height H]\n"
           "                   [--scene NAME] [--animation-speed X] [--sound-test] [--intro] [--version] [--slow-calls MS]\n"
           "                   [--screen WxH] [--dpi N] [--safe-area x,y,w,h] [--orientation NAME] [--tv]\n";
}

std::optional<PlayerOptions> ParsePlayerArguments(const std::vector<std::string>& args, std::string& error) {
    PlayerOptions o;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](double& out) {
            if (i + 1 >= args.size() || !ParseNumber(args[i + 1], out)) {
                error = a + " needs a number";
                return false;
            }
            ++i;
            return true;
        };
        auto text = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        double n = 0;
        if (a == "--headless") {
            o.headless = true;
        } else if (a == "--autopilot" || a.rfind("--autopilot=", 0) == 0) {
            o.autopilot = true;
            if (a.size() > 12) o.autopilotMode = a.substr(12);
            if (!o.autopilotMode.empty() && o.autopilotMode != "idle" && o.autopilotMode != "left" && o.autopilotMode != "drive")
                return error = "--autopilot takes idle, left or drive", std::nullopt;
        } else if (a == "--seed") {
            if (!value(n) || n != static_cast<double>(static_cast<int>(n)))
                return error.empty() ? (error = "--seed needs a whole number", std::nullopt) : std::nullopt;
            o.seed = static_cast<int>(n);
        } else if (a == "--runs") {
            if (!value(n) || n < 1 || n > 1e7 || n != static_cast<double>(static_cast<int>(n)))
                return error.empty() ? (error = "--runs needs a count of at least 1", std::nullopt) : std::nullopt;
            o.runs = static_cast<int>(n);
        } else if (a == "--vehicle") {
            if (!value(n) || n < 0 || n > 1000 || n != static_cast<double>(static_cast<int>(n)))
                return error.empty() ? (error = "--vehicle needs a catalogue index", std::nullopt) : std::nullopt;
            o.vehicle = static_cast<int>(n);
        } else if (a == "--theme") {
            if (!value(n) || n < 0 || n > 1000 || n != static_cast<double>(static_cast<int>(n)))
                return error.empty() ? (error = "--theme needs a theme index", std::nullopt) : std::nullopt;
            o.theme = static_cast<int>(n);
        } else if (a == "--lighting") {
            if (!text(o.lighting)) return std::nullopt;
            if (o.lighting != "day" && o.lighting != "night") return error = "--lighting takes day or night", std::nullopt;
        } else if (a == "--photos") {
            if (!text(o.photos)) return std::nullopt;
            if (o.photos.empty()) return error = "--photos needs a file name prefix", std::nullopt;
        } else if (a == "--frame-times") {
            if (!text(o.frameTimes)) return std::nullopt;
            if (o.frameTimes.empty()) return error = "--frame-times needs a file name", std::nullopt;
        } else if (a == "--slow-calls") {
            if (!value(n) || n <= 0 || n > 60000)
                return error.empty() ? (error = "--slow-calls needs milliseconds in (0, 60000]", std::nullopt) : std::nullopt;
            o.slowCalls = n;
        } else if (a == "--watch") {
            if (!text(o.watch)) return std::nullopt;
        } else if (a == "--race") {
            if (!text(o.race)) return std::nullopt;
        } else if (a == "--animation-speed") {
            if (!value(n) || n <= 0 || n > 10000)
                return error.empty() ? (error = "--animation-speed needs a factor in (0, 10000]", std::nullopt) : std::nullopt;
            o.animationSpeed = static_cast<float>(n);
        } else if (a == "--sound-test") {
            o.soundTest = true;
        } else if (a == "--intro") {
            o.intro = true;
        } else if (a == "--version") {
            o.version = true;
        } else if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--frames") {
            long count = 0;
            if (i + 1 >= args.size() || !ParseCount(args[i + 1], count) || count <= 0) {
                error = "--frames needs a whole number of frames, 1 or more";
                return std::nullopt;
            }
            ++i;
            o.frames = count;
        } else if (a == "--seconds") {
            if (!value(n) || n <= 0) {
                error = "--seconds needs a finite duration above 0";
                return std::nullopt;
            }
            o.seconds = n;
        } else if (a == "--at") {
            if (!value(n) || n < 0) {
                error = "--at needs a finite game time, 0 or more";
                return std::nullopt;
            }
            o.at = n;
        } else if (a == "--fixed-dt") {
            if (!value(n) || n <= 0 || n > 1) return error.empty() ? (error = "--fixed-dt needs seconds in (0, 1]", std::nullopt) : std::nullopt;
            o.fixedDeltaTime = static_cast<float>(n);
        } else if (a == "--width" || a == "--height") {
            if (!value(n) || n < 64 || n > 16384) return error.empty() ? (error = a + " needs 64..16384", std::nullopt) : std::nullopt;
            (a == "--width" ? o.width : o.height) = static_cast<int>(n);
        } else if (a == "--data-dir") {
            if (!text(o.dataDir)) return std::nullopt;
            if (o.dataDir.empty()) {
                error = "--data-dir needs a folder (an empty name is not the default folder)";
                return std::nullopt;
            }
        } else if (a == "--scene") {
            if (!text(o.scene)) return std::nullopt;
        } else if (a == "--screenshot") {
            if (!text(o.screenshot)) return std::nullopt;
            if (render::ScreenshotFormatOf(o.screenshot) == render::ScreenshotFormat::Unknown) {
                error = "--screenshot needs a .png, .jpg or .jpeg file name, not \"" + o.screenshot + "\"";
                return std::nullopt;
            }
        } else if (a == "--screen" || a == "--dpi" || a == "--safe-area" || a == "--orientation") {
            o.screenArguments.push_back(a);
            std::string v;
            if (!text(v)) return std::nullopt;
            o.screenArguments.push_back(v);
        } else if (a == "--tv") {
            o.screenArguments.push_back(a);
        } else {
            error = "unknown argument " + a;
            return std::nullopt;
        }
    }
    if (o.at && o.screenshot.empty()) {
        error = "--at says when to take the screenshot: it needs --screenshot FILE";
        return std::nullopt;
    }
    if (!o.screenArguments.empty()) {
        // Checked here so a bad value is a command-line error; applied again once the engine runs.
        if (!Screen::ApplyArguments(o.screenArguments, error)) return std::nullopt;
        for (size_t i = 0; i + 1 < o.screenArguments.size(); ++i)
            if (o.screenArguments[i] == "--screen") {
                o.width = Screen::Width();
                o.height = Screen::Height();
            }
    }
    return o;
}

namespace {
PlayerStartHook startHook = nullptr;
int exitStatus = 0;
}  // namespace

void SetPlayerExitStatus(int status) { exitStatus = status; }

void SetPlayerStartHook(PlayerStartHook hook) { startHook = hook; }

bool HasDisplay() {
    auto set = [](const char* name) {
        const char* v = std::getenv(name);
        return v && *v;
    };
    return set("DISPLAY") || set("WAYLAND_DISPLAY");
}

int RunPlayer(const PlayerOptions& options) {
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);
    std::signal(SIGUSR1, OnLowMemory);

    bool headless = options.headless;
    if (!headless && !HasDisplay()) {
        std::printf("no display: running headless\n");
        headless = true;
    }

    // Headless autopilot runs draw nothing unless a picture is asked for.
    const bool draws = !headless || !options.autopilot || !options.screenshot.empty() || !options.photos.empty();
    // Nor do their particles, for this session only.
    render::ParticleSystem::drawnNowhere = !draws;
    // Nor does anything upload a sky, whose pictures are then decoded only if something reads them.
    render::CubeMap::decodeAhead = draws;
    struct ParticlesSeenAgain {
        ~ParticlesSeenAgain() {
            render::ParticleSystem::drawnNowhere = false;
            render::CubeMap::decodeAhead = true;
        }
    } particlesSeenAgain;
    // The graphics driver loads while the engine starts: a headless player draws offscreen with
    // it, and a window's context finds the same driver loaded and its shader compiler started.
    if (draws) render::PrepareOffscreenDriver();
    // Whatever way this returns (a link handed to the running player, an engine that cannot
    // start), the early driver start is over first: the static destructors and the driver's exit
    // handlers that follow main must not meet it half-way (a double free).
    struct DriverAwaited {
        ~DriverAwaited() { render::AwaitOffscreenDriver(); }
    } driverAwaited;

    EngineOptions e;
    e.dataDir = options.dataDir;
    e.headless = headless;
    if (options.fixedDeltaTime) e.fixedDeltaTime = *options.fixedDeltaTime;
    if (headless) {
        Engine::SetClock(std::make_unique<VirtualClock>(e.frameTime));
    } else {
        Engine::SetClock(std::make_unique<RealClock>());
    }
    if (!Engine::Init(e)) {
        LogError("the engine could not start: see the messages above");
        return 1;
    }
    // Before anything is written: a second player on the same folder would race on its files.
    InstanceLock lock;
    std::string lockError;
    if (!lock.Acquire(Device::PersistentDataPath(), lockError)) {
        // A link opened while the game runs goes to the running player, and this launch ends.
        std::string sendError;
        if (!Device::launchUrl.empty() && LinkInbox::Send(Device::PersistentDataPath(), Device::launchUrl, sendError)) {
            std::printf("the link went to the player already running\n");
            Engine::Shutdown();
            return 0;
        }
        LogError(lockError);
        if (!sendError.empty()) LogError(sendError);
        Engine::Shutdown();
        return 1;
    }
    LinkInbox links;
    if (std::string why; !links.Open(Device::PersistentDataPath(), why)) LogWarning("links from other launches: " + why);
    if (options.slowCalls) SlowCalls::thresholdMs = *options.slowCalls;
    physics::Install();
    // Headless runs have nobody to hear them: the null device keeps time without probing hardware.
    audio::AudioOptions sound;
    if (headless && !options.soundTest) sound.device = audio::DeviceChoice::Null;
    audio::Install(sound);
    anim::Install();
    anim::AnimatorSystem::globalSpeed = options.animationSpeed;

    render::RenderOptions ro;
    ro.backend = !draws ? render::Backend::Null : headless ? render::Backend::Offscreen : render::Backend::Window;
    ro.width = options.width;
    ro.height = options.height;
    render::RenderSystem* renderer = render::Install(ro);
    // A headless session draws its cameras only for the pictures it takes (run pictures, a
    // journey's); one that ends with a screenshot draws every frame as a window would.
    if (renderer && headless && options.screenshot.empty()) renderer->drawsCamerasEachFrame = false;
    if (!options.screenArguments.empty()) {
        std::string why;
        Screen::ApplyArguments(options.screenArguments, why);  // checked when parsed
    }
    auto screenshot = [&] {
        if (options.screenshot.empty() || !renderer) return true;
        std::string why;
        if (!renderer->WriteScreenshot(options.screenshot, why)) {
            LogError("screenshot: " + why);
            return false;
        }
        std::printf("screenshot written: %s\n", options.screenshot.c_str());
        return true;
    };
    bool shot = false, shotOk = true;

    auto loaded = SceneManager::onSceneLoaded.Subscribe([](Scene& scene, LoadSceneMode) {
        std::printf("scene loaded: %d %s (%.2f s)\n", scene.BuildIndex(), scene.Name().c_str(), WallSecondsSinceStart());
        std::fflush(stdout);
    });

    if (SceneManager::BuildTable().empty()) {
        LogError("the scene build table is empty");
        Engine::Shutdown();
        return 1;
    }
    if (startHook) {
        std::string why;
        int status = 1;
        if (!startHook(options, why, status)) {
            std::fprintf(stderr, "vornygruvel: %s\n", why.c_str());
            Engine::Shutdown();
            return status;
        }
    }
    if (options.scene.empty()) {
        SceneManager::LoadScene(0);
    } else {
        // A scene outside the build table (the render demo) joins it for this run.
        if (SceneManager::BuildIndexOf(options.scene) < 0) {
            std::string path = "Scenes/" + options.scene;
            if (!Resources::IsValidPath(path) || !Resources::Exists(path)) {
                LogError("no scene \"" + options.scene + "\"");
                Engine::Shutdown();
                return 1;
            }
            auto table = SceneManager::BuildTable();
            table.push_back({options.scene, path});
            SceneManager::SetBuildTable(table);
        }
        SceneManager::LoadScene(options.scene);
    }

    long frame = 0;
    // --frame-times: the wall time of each frame, and the marks the game noted in it
    std::vector<float> frameMilliseconds;
    std::vector<std::pair<size_t, std::string>> frameMarks;  // (frame index, what)
    FrameMarks::on = !options.frameTimes.empty();
    // With an allocation counter preloaded (the run benchmarks' library), the log also gives each
    // frame's allocations: the frame thread's, and every thread's.
    using AllocationCount = long (*)();
    AllocationCount ownAllocations = nullptr, allAllocations = nullptr;
    if (!options.frameTimes.empty()) {
        ownAllocations = reinterpret_cast<AllocationCount>(dlsym(RTLD_DEFAULT, "vg_allocations_of_this_thread"));
        allAllocations = reinterpret_cast<AllocationCount>(dlsym(RTLD_DEFAULT, "vg_allocations_of_all_threads"));
        if (!ownAllocations || !allAllocations) ownAllocations = allAllocations = nullptr;
    }
    std::vector<std::pair<long, long>> frameAllocations;  // (the frame thread's, every thread's)
    while (!Engine::QuitRequested() && !signalled) {
        // Headless frames take no real time; background reads finish before each frame so that a
        // run depends only on its frame count, never on how fast the disk answers.
        const auto frameStart = std::chrono::steady_clock::now();
        const long ownBefore = ownAllocations ? ownAllocations() : 0, allBefore = allAllocations ? allAllocations() : 0;
        if (headless) SlowCalls::Time("background reads waited", [] { return std::string("by the frame"); }, [] { BackgroundJobs::Drain(); });
        links.Deliver();
        if (lowMemory) {
            lowMemory = 0;
            Engine::NotifyLowMemory();
        }
        Engine::Frame();
        if (!options.frameTimes.empty()) {
            if (ownAllocations) frameAllocations.emplace_back(ownAllocations() - ownBefore, allAllocations() - allBefore);
            frameMilliseconds.push_back(std::chrono::duration<float, std::milli>(std::chrono::steady_clock::now() - frameStart).count());
            for (std::string& mark : FrameMarks::Take()) frameMarks.emplace_back(frameMilliseconds.size() - 1, std::move(mark));
        }
        ++frame;
        if (frame == 1) {
            std::printf("first frame: %.3f s\n", WallSecondsSinceStart());
            std::fflush(stdout);
            // The readers' threads start before the network library loads (a thread's start
            // waits while a library loads) and after the graphics driver has.
            BackgroundJobs::StartThreads();
            Http::LoadInBackground();
            Crypto::PrepareInBackground();
        }
        if (options.soundTest && frame == 1) {
            SceneObject* panel = SceneObject::Create("SoundTest");
            panel->AddComponent<SoundTest>().quitWhenDone = true;
            SceneObject::KeepAcrossLoads(panel);
        }
        if (options.frames && frame >= *options.frames) break;
        if (options.seconds && Time::unscaledTime >= *options.seconds) break;
        if (options.at && !options.screenshot.empty() && Time::time >= *options.at) {
            shotOk = screenshot();
            shot = true;
            break;
        }
        // Autopilot sessions end themselves after their runs; anything else headless stops at 10 minutes.
        if (headless && !options.autopilot && !options.frames && !options.seconds && frame >= 60 * 60 * 10) break;
    }
    if (!shot && !options.screenshot.empty()) shotOk = screenshot();
    if (!options.frameTimes.empty()) {
        std::string text;
        text.reserve(frameMilliseconds.size() * 8);
        char line[64];
        size_t nextMark = 0;
        for (size_t i = 0; i < frameMilliseconds.size(); ++i) {
            if (i < frameAllocations.size())
                std::snprintf(line, sizeof line, "%.4f %ld %ld\n", static_cast<double>(frameMilliseconds[i]), frameAllocations[i].first,
                              frameAllocations[i].second);
            else
                std::snprintf(line, sizeof line, "%.4f\n", static_cast<double>(frameMilliseconds[i]));
            text += line;
            for (; nextMark < frameMarks.size() && frameMarks[nextMark].first == i; ++nextMark) text += "# " + frameMarks[nextMark].second + "\n";
        }
        if (!Files::WriteAllText(options.frameTimes, text)) LogError("--frame-times: cannot write " + options.frameTimes);
    }
    Engine::NotifyQuit();
    Engine::Shutdown();
    if (signalled) return 128 + signalled;
    return shotOk ? exitStatus : 1;
}

}  // namespace engine
