#include <algorithm>
#include "run/HeadlessRuns.h"

#include "data/SeasonsBase.h"

#include "core/StartScreen.h"

#include "screens/run/GameOverScreen.h"

#include <cstdio>

#include "data/GameData.h"
#include "data/VehicleInfo.h"
#include "data/ThemeInfo.h"
#include "engine/app/Engine.h"
#include "engine/app/Player.h"
#include "engine/core/FrameMarks.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/scene/Layers.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneObject.h"
#include "replay/ReplayWatch.h"
#include "run/Autopilot.h"
#include "engine/random/Random.h"
#include "engine/random/SeededRandom.h"
#include "engine/text/Numbers.h"
#include "engine/time/Time.h"
#include "engine/time/WallClock.h"
#include "data/ThemeInfo.h"
#include "run/Driver.h"
#include "run/GameManager.h"
#include "run/RunPhotos.h"
#include "run/Vehicle.h"
#include "screens/hub/GiftScreen.h"
#include "world/WorldBuilder.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(HeadlessRuns, "HeadlessRuns");

void HeadlessRuns::Describe(engine::Fields<HeadlessRuns>& f) {
    f.Field("seed", &HeadlessRuns::seed);
    f.Field("runs", &HeadlessRuns::runs);
    f.Field("maxRunSeconds", &HeadlessRuns::maxRunSeconds);
    f.Field("maxRestSeconds", &HeadlessRuns::maxRestSeconds);
}

namespace {
std::string& TracePath() {
    static std::string path;
    return path;
}
FILE*& TraceFile() {
    static FILE* file = nullptr;
    return file;
}
// The generator's draws when it was last seeded: traces count from there, so that what the
// screens between runs drew does not show.
uint64_t drawsAtSeed = 0;
}  // namespace

void HeadlessRuns::SeedRun(int s) {
    WorldBuilder::rngSeed = s;
    engine::Random::InitState(s);
    drawsAtSeed = engine::Random::Draws();
}

engine::DateTime HeadlessRuns::SessionDate() { return engine::DateTime(2026, 6, 1, 12, 0, 0, 0, engine::DateTimeKind::Utc); }

bool HeadlessRuns::TakeArguments(std::vector<std::string>& args, std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] != "--trace") continue;
        if (i + 1 >= args.size() || args[i + 1].empty() || args[i + 1].rfind("--", 0) == 0)
            return error = "--trace needs a file name", false;
        TracePath() = args[i + 1];
        args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
        --i;
    }
    return true;
}

void HeadlessRuns::Usage() {
    std::printf("  --trace FILE        write each run's world, vehicle and poses per second to FILE (comparing sessions)\n");
}

std::string HeadlessRuns::Format(const Result& r) {
    auto m = [](float v) { return engine::ToString(v, "F1"); };
    return "run " + std::to_string(r.run) + ": seed " + std::to_string(r.seed) + ", distance " + m(r.distance) + " m, thrown " +
           m(r.thrown) + " m, height " + m(r.height) + " m, coins " + std::to_string(r.coins) + ", ended by " + r.endedBy +
           ", game time " + engine::ToString(r.gameTime, "F2") + " s";
}

void HeadlessRuns::Awake() { SeedRun(seed); }

bool HeadlessRuns::Install(const engine::PlayerOptions& options, std::string& error, int& status) {
    // --watch and --race queue their replay; every run keeps its recording.
    if (!ReplayWatch::Install(options, error)) return false;
    if (options.seed) SeedRun(*options.seed);
    // A seeded headless session (a run session always has a seed: 1 unless told) lives on its own
    // calendar: a fixed date, moving with the virtual clock. A session in a window keeps the
    // real date.
    const bool headless = options.headless || !engine::HasDisplay();
    if (headless && (options.seed || options.autopilot || options.runs)) {
        const engine::DateTime start = SessionDate();
        engine::WallClock::SetOverride([start] { return start + engine::TimeSpan::FromSeconds(engine::Time::unscaledTime); });
        // What would vary from the clock (the menu loop's props, the hub's banner order, a
        // flashing label's phase) follows the seed too.
        engine::SeededRandom::SetVaryingSeedBase(options.seed.value_or(1));
    }
    if (!TracePath().empty()) {
        if (TraceFile()) std::fclose(TraceFile());
        TraceFile() = std::fopen(TracePath().c_str(), "w");
        if (!TraceFile()) return error = "cannot write the trace " + TracePath(), false;
    }
    if (options.vehicle) {
        // A vehicle the catalogue does not hold would drive vehicle 0 and record the index asked
        // for, a replay the game then refuses.
        auto vehicles = VehicleInfoSet::Instance();
        int count = vehicles ? static_cast<int>(vehicles->data.size()) : 0;
        if (*options.vehicle >= count) {
            error = "--vehicle " + std::to_string(*options.vehicle) + ": the vehicle catalogue has " + std::to_string(count) +
                    " vehicles (0 to " + std::to_string(count - 1) + ")";
            status = 2;
            return false;
        }
        // Inspection runs drive the vehicle asked for, lent for the session whatever the save owns.
        static engine::Subscription loaded;
        int vehicle = *options.vehicle;
        loaded = GameData::gameLoaded.Subscribe([vehicle] {
            GameData::freeVehicle = vehicle;
            GameData::SetVehicle(vehicle);
        });
    }
    if (options.theme) {
        auto themes = ThemeInfoSet::instance();
        int count = themes ? themes->Count() : 0;
        if (*options.theme >= count) {
            error = "--theme " + std::to_string(*options.theme) + ": the theme set has " + std::to_string(count) + " themes (0 to " +
                    std::to_string(count - 1) + ")";
            status = 2;
            return false;
        }
        // Every scene of the session is in that world.
        ThemeInfo::themeOverride = *options.theme;
    }
    if (!options.lighting.empty()) GameManager::heldDaylight = options.lighting == "day";
    if (!options.autopilot && !options.runs) {
        if (!options.photos.empty()) {
            error = "--photos takes pictures of autopilot runs: it needs --autopilot or --runs";
            return false;
        }
        return true;
    }
    GameManager::startRunsAtOnce = true;
    GameManager::playIntroInSessions = options.intro;
    // Nobody is there to pick a driver: the profile's own (driver 0 on a fresh one) drives.
    StartScreenServices::identitySelected = [] { return true; };
    // The session object lives across loads from the first scene on.
    static engine::Subscription firstScene;
    struct Settings {
        bool autopilot;
        std::string mode;
        int seed, runs;
        bool quit;
        std::string photos;
    };
    Settings settings{options.autopilot, options.autopilotMode, options.seed.value_or(1),
                      options.runs.value_or(options.autopilot && !options.frames && !options.seconds ? 1 : 0),
                      !options.frames && !options.seconds, options.photos};
    SeedRun(settings.seed);
    GameManager::sessionKeepsItsWorld = true;
    // A seeded session repeats on any day: it plays outside every season.
    SeasonsBase::localNow = [] { return engine::DateTime(2027, 6, 1, 12, 0, 0); };
    firstScene = engine::SceneManager::onSceneLoaded.Subscribe([settings](engine::Scene&, engine::LoadSceneMode) {
        if (engine::SceneObject::FindByName("RunSession")) return;
        engine::SceneObject* session = engine::SceneObject::Create("RunSession");
        engine::SceneObject::KeepAcrossLoads(session);
        if (settings.autopilot) {
            auto& pilot = session->AddComponent<Autopilot>();
            Autopilot::ParseMode(settings.mode, pilot.mode);
        }
        auto& runs = session->AddComponent<HeadlessRuns>();
        runs.seed = settings.seed;
        runs.runs = settings.runs;
        runs.quitWhenDone = settings.quit;
        if (!settings.photos.empty()) session->AddComponent<RunPhotos>().prefix = settings.photos;
        SeedRun(runs.seed);
    });
    return true;
}

void HeadlessRuns::OnEnable() {
    GiftScreen::showInSession = false;  // the season present waits for a player
    launched = GameManager::onGameStarted.Subscribe([this] { OnLaunch(); });
    crashed = Vehicle::onVehicleCrashed.Subscribe([this] { OnCrash(); });
    rested = Driver::onStopRecordingGhost.Subscribe([this] { OnRest(); });
    // Start-up (the offers seed the shared generator from the save's creation date) and the screens
    // between runs draw from the engine's generator: each road starts from the run's own seed.
    building = GameManager::onBeforeWorldBuilder.Subscribe([this] { SeedRun(seed + current); });
    // Every scene, the run's game scene first of all, starts from the run's seed: its time of day
    // and the props of its first sections do not follow what the screens before it drew.
    activating = engine::SceneManager::onSceneActivating.Subscribe(
        [this](engine::Scene&, engine::LoadSceneMode mode) {
            if (mode == engine::LoadSceneMode::Single) SeedRun(seed + current);
        });
}

void HeadlessRuns::OnDisable() {
    GiftScreen::showInSession = true;
    launched = {};
    crashed = {};
    rested = {};
    building = {};
    activating = {};
}

void HeadlessRuns::OnLaunch() {
    ++current;
    running = true;
    hasCrashed = false;
    reported = false;
    launchTime = engine::Time::time;
    launchFrame = engine::Time::frameCount;
    drawsAtLaunch = engine::Random::Draws();
    coinsAtLaunch = GameData::coinsCollected;
    engine::FrameMarks::Note("run " + std::to_string(current) + " launched");
    if (FILE* f = TraceFile()) {
        GameManager* m = GameManager::instance.Get();
        std::fprintf(f, "run %d seed %d: world %d by %s, vehicle %d, draws %llu\n", current, seed + current - 1,
                     ThemeInfo::currentIndex(), m && !m->day ? "night" : "day", GameData::GetVehicle(),
                     static_cast<unsigned long long>(engine::Random::Draws() - drawsAtSeed));
        std::fflush(f);
    }
}

void HeadlessRuns::Trace() {
    FILE* f = TraceFile();
    if (!f || (engine::Time::frameCount - launchFrame) % 60 != 0) return;
    GameManager* m = GameManager::instance.Get();
    Vehicle* v = m ? m->playerVehicle.Get() : nullptr;
    engine::Rigidbody* body = v ? v->rBody.Get() : nullptr;
    Driver* d = v ? v->myDriver.Get() : nullptr;
    engine::Rigidbody* chest = d ? d->mainBody.Get() : nullptr;
    auto pose = [f](engine::Rigidbody* b) {
        if (!b) return (void)std::fprintf(f, " -");
        glm::vec3 p = b->Position(), u = b->Velocity();
        std::fprintf(f, " %a %a %a / %a %a %a", p.x, p.y, p.z, u.x, u.y, u.z);
    };
    std::fprintf(f, "run %d frame %lld: vehicle", current, static_cast<long long>(engine::Time::frameCount - launchFrame));
    pose(body);
    std::fprintf(f, "; rider");
    pose(chest);
    std::fprintf(f, "; distance %a, draws %llu\n", GameData::travelledDistance,
                 static_cast<unsigned long long>(engine::Random::Draws() - drawsAtLaunch));
}

void HeadlessRuns::OnCrash() {
    hasCrashed = true;
    crashTime = engine::Time::time;
}

void HeadlessRuns::OnRest() {
    if (!running || reported) return;
    reported = true;
    running = false;
    Result r;
    r.run = current;
    r.seed = seed + current - 1;
    r.distance = GameData::travelledDistance;
    r.thrown = GameData::thrownDistance;
    r.height = GameData::thrownHeight;
    r.coins = std::max(0, GameData::coinsCollected - coinsAtLaunch);
    GameManager* m = GameManager::instance.Get();
    Vehicle* v = m ? m->playerVehicle.Get() : nullptr;
    r.endedBy = v && !v->crashCause.empty() ? v->crashCause : "rest";
    r.watchdog = r.endedBy == "watchdog";
    r.gameTime = engine::Time::time - launchTime;
    ++finished;
    engine::FrameMarks::Note("run " + std::to_string(current) + " at rest");
    std::printf("%s\n", Format(r).c_str());
    std::fflush(stdout);
    if (FILE* f = TraceFile()) {
        std::fprintf(f, "%s\n", Format(r).c_str());
        std::fflush(f);
    }
    onRunFinished.Raise(r);
    if (runs > 0 && finished >= runs) {
        if (quitWhenDone) engine::Engine::RequestQuit();
        return;
    }
    SeedRun(seed + current);  // the next run's road, built when the scene reloads
}

void HeadlessRuns::Update() {
    // Between runs the session goes on through the game-over screen as a player would.
    if (!running && (runs == 0 || finished < runs)) GameOverScreen::AdvanceForAutopilot();
    if (!running) return;
    GameManager* m = GameManager::instance.Get();
    Vehicle* v = m ? m->playerVehicle.Get() : nullptr;
    if (!v) return;
    Trace();
    double now = engine::Time::time;
    if (!hasCrashed && now - launchTime > maxRunSeconds) {
        v->crashCause = "watchdog";
        v->Crash({0, 0, 0}, glm::quat(1, 0, 0, 0), true, false);
    } else if (hasCrashed && now - crashTime > maxRestSeconds) {
        if (Driver* d = v->myDriver.Get(); d && !d->rested) {
            if (engine::Rigidbody* chest = d->mainBody.Get()) {
                glm::vec3 p = chest->Position();
                // What keeps it moving: the fastest limb and what lies under the chest.
                std::string fastest = "-";
                float top = 0;
                for (auto& limb : d->limbs)
                    if (engine::Rigidbody* rb = limb.Get(); rb && rb->Speed() > top) {
                        top = rb->Speed();
                        fastest = rb->Owner().Name();
                    }
                engine::RaycastHit below;
                uint32_t mask = engine::Physics::DefaultRaycastLayers & ~(1u << engine::Layers::NameToLayer("Driver"));
                std::string ground = engine::Physics::Raycast(p, {0, -1, 0}, &below, 50, mask, engine::QueryTriggerInteraction::Ignore) &&
                                             below.Object()
                                         ? below.Object()->Name() + " " + engine::ToString(below.distance, "F2") + " m below"
                                         : "nothing below";
                std::fprintf(stderr,
                             "watchdog: run %d: the rider has not come to rest %.0f s after the %s crash; chest at (%.2f, %.2f, %.2f), "
                             "%s; fastest limb %s at %.2f m/s\n",
                             current, maxRestSeconds, v->crashCause.c_str(), p.x, p.y, p.z, ground.c_str(), fastest.c_str(), top);
            }
            v->crashCause = "watchdog";
            d->rested = true;
            d->EndGame();
        }
    }
}

}  // namespace vg
