/*
 * Starts the engine's services, runs its frames and takes everything down again. All of it works
 * on one static state: `Init` prepares it, `Frame` advances it from the clock, and `Shutdown`
 * clears the systems and the clock. Each frame works out its times first and then runs the phases
 * in a fixed order, with the fixed steps temporarily replacing the frame's time values. Systems
 * take part in the order they were added, and those added before a repeated `Init` are gone after
 * it.
 */
#include "engine/app/Engine.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "engine/core/Log.h"
#include "engine/core/SlowCalls.h"
#include "engine/device/Device.h"
#include "engine/io/Files.h"
#include "engine/net/Http.h"
#include "engine/prefs/Prefs.h"
#include "engine/threads/MainThread.h"
#include "engine/threads/ThreadPool.h"
#include "engine/resources/BackgroundJobs.h"
#include "engine/resources/Resources.h"
#include "engine/routine/AsyncOperation.h"
#include "engine/routine/Routine.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/Layers.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/World.h"

namespace engine {

namespace {
struct State {
    bool initialised = false;
    EngineOptions options;
    std::unique_ptr<FrameClock> clock;
    double lastNow = 0;
    // Makes the next frame's elapsed time 0, because `lastNow` is then no reading of a previous
    // frame.
    bool firstFrame = true;
    // Scaled seconds not yet spent on fixed steps; the remainder carries over to the next frame.
    double fixedAccumulator = 0;
    bool quit = false;
};

// A local static is built on first use, so it is ready even for a caller that runs during static
// initialisation.
State& E() {
    static State s;
    return s;
}

// Collects first and calls afterwards, since a notice may destroy objects or switch scenes while
// the tree is being walked. A component destroyed meanwhile is skipped through its `Ref`; one
// merely disabled by an earlier notice is still called, as activity is tested only while
// collecting.
template <class Fn>
void ForEachActiveComponent(Fn&& fn) {
    std::vector<Ref<Component>> targets;
    auto collect = [&](Scene* scene) {
        if (!scene) return;
        for (size_t i = 0; i < scene->RootCount(); ++i) {
            scene->Root(i)->Visit(
                [&](SceneObject& o) {
                    for (auto& c : o.Components())
                        if (c->IsActiveAndEnabled()) targets.emplace_back(c.get());
                },
                false);
        }
    };
    for (size_t i = 0; i < SceneManager::SceneCount(); ++i) collect(SceneManager::GetSceneAt(i));
    collect(SceneManager::PersistentScene());
    for (auto& ref : targets)
        if (Component* c = ref.Get()) Guarded("application notice", [&] { fn(*c); });
}
}  // namespace

// Gives the frame loop the component hooks it forwards.
struct NoticeAccess {
    static void Pause(Component& c, bool paused) { c.OnApplicationPause(paused); }
    static void Focus(Component& c, bool focused) { c.OnApplicationFocus(focused); }
    static void Quit(Component& c) { c.OnApplicationQuit(); }
};

std::vector<std::shared_ptr<EngineSystem>>& Engine::Systems() {
    static std::vector<std::shared_ptr<EngineSystem>> systems;
    return systems;
}

bool Engine::Init(const EngineOptions& options) {
    // A repeated `Init` goes through a full shutdown, which also drops a clock given to
    // `SetClock`. A clock set before the first `Init` is kept, because one is created below only
    // if none exists.
    if (E().initialised) Shutdown();
    State& e = E();
    e.options = options;
    e.quit = false;
    e.firstFrame = true;
    e.fixedAccumulator = 0;
    Time::Reset();
    Time::fixedDeltaTime = options.fixedDeltaTime;
    std::vector<std::string> roots = options.assetRoots;
    if (roots.empty()) roots = {VG_ASSETS_DIR, VG_GENERATED_ASSETS_DIR};
    Resources::SetRoots(roots);
    MainThread::MarkMainThread();
    ThreadPool::SetExceptionHandler([](std::exception_ptr error) { ReportException(error, "worker"); });
    // Failures are gathered and the remaining setup still runs. The engine counts as initialised
    // even when this returns false, so the caller has to look at the result.
    bool ok = true;
    DeviceOptions device;
    device.dataDir = options.dataDir;
    if (auto settings = Resources::Find("Platform/platform", {".json"})) device.platformSettingsPath = settings->file;
    // Lifts the restrictions of an earlier `Init`; they are set again below if folders are still
    // unwritable.
    Files::SetReadOnlyFolders({});
    if (!Device::Init(device)) {
        LogError("the data folder is not usable: " + Device::InitError());
        ok = false;
    } else if (!Device::UnwritableFolders().empty()) {
        // Said once, here: every later write under these folders is refused without a word.
        std::vector<std::string> folders;
        std::string list;
        for (const auto& problem : Device::UnwritableFolders()) {
            list += (list.empty() ? "" : ", ") + problem.folder + " (" + problem.reason + ")";
            folders.push_back(problem.folder);
        }
        LogWarning("cannot write into " + list + ": playing without saving");
        Files::SetReadOnlyFolders(folders);
    }
    // One player per data folder: what a killed writer of ours left half-written is stale now.
    int swept = 0;
    for (const std::string& folder : {Device::PersistentDataPath(), Device::FilesPath(), Device::TemporaryCachePath()})
        if (!folder.empty()) swept += Files::SweepStaleTemporaryFiles(folder);
    if (swept > 0) LogInfo("removed " + std::to_string(swept) + " temporary files left by an interrupted save");
    Prefs::Init(Device::PersistentDataPath() + "/prefs.json");
    if (options.loadProjectSettings) {
        // A missing settings file is no failure. `&=` does not short-circuit, so the scene table
        // is loaded even if the layers failed.
        if (Resources::Exists("ProjectSettings/layers")) ok &= Layers::Load();
        if (Resources::Exists("ProjectSettings/scenes")) ok &= SceneManager::LoadBuildTable();
    }
    if (!e.clock) e.clock = std::make_unique<VirtualClock>(options.frameTime);
    e.lastNow = e.clock->Now();
    e.initialised = true;
    return ok;
}

void Engine::Shutdown() {
    for (auto& s : Systems()) Guarded("system shutdown", [&] { s->Shutdown(); });
    // Saves in flight finish before anything goes.
    ThreadPool::WaitIdle();
    // Must follow `WaitIdle`: the last pool jobs may have posted work to the main thread, and it
    // should run while the services below still exist.
    MainThread::Drain();
    Prefs::Flush();
    Http::Shutdown();
    Routines::Reset();
    SceneManager::Reset();
    World::Get().Reset();
    BackgroundJobs::Drain();
    BackgroundJobs::Shutdown();
    AsyncOperation::ResetAll();
    Resources::ClearCache();
    Systems().clear();
    E().clock.reset();
    E().initialised = false;
}

bool Engine::Initialised() { return E().initialised; }
const EngineOptions& Engine::Options() { return E().options; }

// `clock` must not be null, as it is read at once. The first-frame flag is set because the new
// clock's readings need not relate to the old one's.
void Engine::SetClock(std::unique_ptr<FrameClock> clock) {
    E().clock = std::move(clock);
    E().lastNow = E().clock->Now();
    E().firstFrame = true;
}

FrameClock& Engine::Clock() {
    if (!E().clock) E().clock = std::make_unique<VirtualClock>();
    return *E().clock;
}

// Does not check for duplicates. Not to be called from inside a system's phase, because
// `ForEachSystem` walks this same vector and growing it would invalidate the loop.
void Engine::AddSystem(std::shared_ptr<EngineSystem> system) { Systems().push_back(std::move(system)); }

// Only raises a flag; `Frame` does not look at it, so the code that runs the loop has to poll
// `QuitRequested`.
void Engine::RequestQuit() { E().quit = true; }
bool Engine::QuitRequested() { return E().quit; }

void Engine::NotifyPause(bool paused) {
    ForEachActiveComponent([&](Component& c) { NoticeAccess::Pause(c, paused); });
    onPause.Raise(paused);
}

void Engine::NotifyFocus(bool focused) {
    ForEachActiveComponent([&](Component& c) { NoticeAccess::Focus(c, focused); });
}

void Engine::NotifyQuit() {
    ForEachActiveComponent([&](Component& c) { NoticeAccess::Quit(c); });
    onQuit.Raise();
}

void Engine::NotifyLowMemory() { onLowMemory.Raise(); }

namespace {
// One phase of the frame, named in the slow-call log.
template <class Fn>
void TimedPhase(std::string_view name, Fn&& fn) {
    SlowCalls::Time("phase", [&] { return std::string(name); }, fn);
}

// Times each system separately under the phase's name, so a slow call can be traced to the
// system's type.
template <class Fn>
void ForEachSystem(std::vector<std::shared_ptr<EngineSystem>>& systems, std::string_view name, Fn&& fn) {
    for (auto& s : systems) {
        SlowCalls::Time(name, [&] { return std::string(detail::ShortTypeName(typeid(*s).name())); },
                        [&] { Guarded(name, [&] { fn(*s); }); });
    }
}
}  // namespace

void Engine::Frame() {
    State& e = E();
    FrameClock& clock = Clock();
    World& world = World::Get();

    // Times of this frame.
    double now = clock.Now();
    // A clock that steps backwards gives 0, never a negative time.
    double unscaled = e.firstFrame ? 0.0 : std::max(0.0, now - e.lastNow);
    e.firstFrame = false;
    e.lastNow = now;
    // The cap applies to the scaled time, so that the fixed steps can always pay what a frame owes:
    // capping before the scale would let a hitch at time scale 2 owe twice what the steps may run.
    Time::unscaledDeltaTime = static_cast<float>(unscaled);
    Time::deltaTime = static_cast<float>(std::min<double>(unscaled * Time::timeScale, Time::maximumDeltaTime));
    // Moves a fifth of the way towards the new value: from 0.010, a frame of 0.020 gives 0.012.
    // The count is still 0 on the first frame after a reset, which takes its own time unsmoothed.
    Time::smoothDeltaTime = Time::frameCount == 0 ? Time::deltaTime
                                                  : Time::smoothDeltaTime + (Time::deltaTime - Time::smoothDeltaTime) * 0.2f;
    Time::time += Time::deltaTime;
    Time::unscaledTime += unscaled;
    Time::realtimeSinceStartup = now;
    ++Time::frameCount;

    // 1. Pump.
    ForEachSystem(Systems(), "Pump", [](EngineSystem& s) { s.Pump(); });
    TimedPhase("main-thread work", [] { MainThread::Drain(); });
    TimedPhase("background jobs", [] { BackgroundJobs::Poll(); });
    TimedPhase("async operations", [] { AsyncOperation::PollAll(); });

    // 2. Scene switch.
    const uint64_t loadsBefore = SceneManager::singleLoads;
    TimedPhase("scene switch", [] { SceneManager::RunSceneSwitch(); });
    if (SceneManager::singleLoads != loadsBefore) {
        // A scene that replaced every other one starts its fixed steps with its first frame: the
        // steps fall on the same frames whatever time the screens before it took (the steps owed
        // are dropped with the scene they were owed to), so a seeded scene repeats.
        e.fixedAccumulator = 0;
        // Sets fixed time back to where this frame began: at time 5.02 with a frame of 0.02 it
        // becomes 5.00, and a 0.02 step then brings it to 5.02.
        Time::fixedTime = Time::time - Time::deltaTime;
    }

    // 3. Start.
    TimedPhase("starts", [&] { world.RunPendingStarts(); });

    // 4. Fixed steps, as many as the scaled time owes, capped.
    const float frameDelta = Time::deltaTime;
    // Kept because the steps overwrite `Time::time` and `Time::deltaTime`; both are restored after
    // the loop.
    const double frameTime = Time::time;
    if (Time::fixedDeltaTime > 0) {
        e.fixedAccumulator += frameDelta;
        // Enough steps for the largest frame the cap lets through, so the steps never fall behind.
        int maxSteps = std::max(1, static_cast<int>(std::ceil(Time::maximumDeltaTime / Time::fixedDeltaTime - 1e-4f)));
        // The 1e-4 in the cap absorbs rounding: 0.1 / 0.02 may come out just above 5, and `ceil`
        // would then allow 6 steps.
        int steps = 0;
        // With steps of 0.02, a frame of 0.05 runs two and leaves 0.01 for later. The 1e-7 lets a
        // sum that rounding left just short of a step still count as one.
        while (e.fixedAccumulator >= Time::fixedDeltaTime - 1e-7 && steps < maxSteps) {
            e.fixedAccumulator -= Time::fixedDeltaTime;
            ++steps;
            Time::inFixedStep = true;
            Time::deltaTime = Time::fixedDeltaTime;
            Time::fixedTime += Time::fixedDeltaTime;
            Time::time = Time::fixedTime;
            // Repeated in each step, so that components created by the previous step start before
            // this step's fixed phase.
            world.RunPendingStarts();
            world.RunPhase(World::Phase::Fixed);
            ForEachSystem(Systems(), "PhysicsStep", [](EngineSystem& s) { s.PhysicsStep(Time::fixedDeltaTime); });
            Routines::ResumeFixedStep();
        }
        // Forgets the debt when the cap was reached and more than a whole step is still owed, so
        // later frames do not have to catch up.
        if (steps == maxSteps && e.fixedAccumulator > Time::fixedDeltaTime) e.fixedAccumulator = 0;  // a hitch
        Time::inFixedStep = false;
        Time::deltaTime = frameDelta;
        Time::time = frameTime;
    }

    // 5. Update.
    TimedPhase("starts", [&] { world.RunPendingStarts(); });
    TimedPhase("updates", [&] { world.RunPhase(World::Phase::Update); });
    // 6. Routines.
    TimedPhase("routines", [] { Routines::ResumeFrame(); });
    // 7. Animators.
    ForEachSystem(Systems(), "Animate", [](EngineSystem& s) { s.Animate(); });
    // 8. Late update.
    TimedPhase("late updates", [&] { world.RunPhase(World::Phase::Late); });
    // 9. Render.
    ForEachSystem(Systems(), "Render", [](EngineSystem& s) { s.Render(); });
    // 10. End of frame.
    TimedPhase("end-of-frame routines", [] { Routines::ResumeEndOfFrame(); });
    // 11. Destruction.
    TimedPhase("destruction", [&] {
        world.RunDelayedDestroys();
        world.RunDestruction();
    });
    ForEachSystem(Systems(), "EndFrame", [](EngineSystem& s) { s.EndFrame(); });
    // Unscaled time keeps moving at time scale 0, so the preferences are still served while the
    // game is paused.
    Prefs::Tick(Time::unscaledTime);

    clock.EndFrame(Time::targetFrameRate);
}

}  // namespace engine
