/*
 * Ties replay files to the player's runs. Install sets up two separate things: a pair of
 * subscriptions that note the recording when a run launches and save it when the run finishes,
 * and, for a file named on the command line, a replay queued with the replay manager. The first
 * scene to load then creates the component, which survives later loads, waits for the run to end
 * and prints one line of result. The subscriptions are function statics, so they last beyond
 * Install.
 */
#include "replay/ReplayWatch.h"

#include <cstdio>

#include "data/GameData.h"
#include "engine/app/Engine.h"
#include "engine/app/Player.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/time/Time.h"
#include "replay/GruvelReplayManager.h"
#include "replay/ReplayFiles.h"
#include "run/Driver.h"
#include "run/GameManager.h"
#include "run/HeadlessRuns.h"
#include "run/Vehicle.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(vg::ReplayWatch, "ReplayWatch");

namespace {

// Null while any link of manager, vehicle and driver is missing; Update takes that as nothing to
// report yet.
Driver* PlayerRider() {
    GameManager* manager = GameManager::instance.Get();
    Vehicle* vehicle = manager ? manager->playerVehicle.Get() : nullptr;
    return vehicle ? vehicle->myDriver.Get() : nullptr;
}

// How far the player's rider is along the road from where the run began.
float RiderDistance(const Driver& rider) {
    // Only z counts as progress: starting at z 5 with 100 m already travelled, a body at z 55
    // gives 150 m.
    engine::Rigidbody* body = rider.mainBody.Get();
    return body ? rider.startTravelledDistance + (body->GetTransform().Position().z - rider.startingPosition.z) : 0.0f;
}

std::string Metres(float m) {
    char text[32];
    // snprintf cuts a number too long for the buffer instead of writing past it.
    std::snprintf(text, sizeof text, "%.1f", m);
    return text;
}

}  // namespace

void ReplayWatch::Describe(engine::Fields<ReplayWatch>& f) {
    // Only these two are described as fields; the replay, its distance and the subscriptions are
    // filled in by Install's scene handler.
    f.Field("path", &ReplayWatch::path);
    f.Field("race", &ReplayWatch::race);
}

namespace {
// The replay the run in progress records, taken when it launches.
std::shared_ptr<GruvelReplay>& RunRecording() {
    static std::shared_ptr<GruvelReplay> replay;
    return replay;
}
}  // namespace

void ReplayWatch::KeepRecording(int run) {
    // The slot is emptied before saving, so a second finish without a launch between them finds
    // nothing and doesn't save the same recording under another number.
    std::shared_ptr<GruvelReplay> recorded = std::move(RunRecording());
    RunRecording() = nullptr;
    if (!recorded) {
        std::fprintf(stderr, "replay of run %d not kept: the run recorded nothing\n", run);
        return;
    }
    // Compressing a long run takes longer than a frame: a worker writes the file.
    ReplayFiles::SaveInBackground(*recorded, ReplayFiles::RunPath(run), [run](const std::string& error) {
        if (!error.empty()) std::fprintf(stderr, "replay of run %d not kept: %s\n", run, error.c_str());
    });
}

// Works on the recording it is handed and leaves the launch slot alone. It saves directly and
// reports the error itself, with no background worker.
void ReplayWatch::KeepRecording(int run, const std::shared_ptr<GruvelReplay>& recorded) {
    if (!recorded) {
        std::fprintf(stderr, "replay of run %d not kept: the run recorded nothing\n", run);
        return;
    }
    std::string error;
    if (!ReplayFiles::Save(*recorded, ReplayFiles::RunPath(run), error))
        std::fprintf(stderr, "replay of run %d not kept: %s\n", run, error.c_str());
}

bool ReplayWatch::Install(const engine::PlayerOptions& options, std::string& error) {
    // Every finished run of a session keeps its recording.
    static engine::Subscription keep;
    // Subscribed ahead of the early return below, so recordings are kept even when neither option
    // is given.
    keep = HeadlessRuns::onRunFinished.Subscribe([](const HeadlessRuns::Result& r) { KeepRecording(r.run); });
    static engine::Subscription launch;
    launch = GameManager::onGameStarted.Subscribe([] {
        using State = GruvelReplayManager::State;
        const State state = GruvelReplayManager::state;
        // Any other state, such as watching, stores null, which also clears what an earlier run
        // left; finishing such a run then reports that nothing was recorded.
        RunRecording() = state == State::Recording || state == State::Challenging ? GruvelReplayManager::current : nullptr;
    });
    // With neither option given, `race` is true but the file name is empty, and the next test
    // returns before `race` matters.
    const bool race = options.watch.empty();
    const std::string& file = race ? options.race : options.watch;
    if (file.empty()) return true;
    if (!options.watch.empty() && !options.race.empty()) {
        error = "--watch and --race cannot be given together";
        return false;
    }
    auto replay = ReplayFiles::Load(file, error);
    if (!replay) {
        error = std::string(race ? "cannot race " : "cannot watch ") + file + ": " + error;
        return false;
    }
    if (race) {
        GruvelReplayManager::ChallengeThisReplayNext(replay);
    } else {
        GruvelReplayManager::ViewThisReplayNext(replay);
    }
    // The report follows the run from its first scene on.
    static engine::Subscription firstScene;
    // Any limit on frames or seconds, or an `at` option, leaves the end of the session to that
    // option.
    bool quit = !options.frames && !options.seconds && !options.at;
    firstScene = engine::SceneManager::onSceneLoaded.Subscribe([file, race, replay, quit](engine::Scene&, engine::LoadSceneMode) {
        // The handler runs on every scene load; finding the kept object by name stops it from
        // making a second one.
        if (engine::SceneObject::FindByName("ReplayWatch")) return;
        engine::SceneObject* object = engine::SceneObject::Create("ReplayWatch");
        engine::SceneObject::KeepAcrossLoads(object);
        auto& watch = object->AddComponent<ReplayWatch>();
        watch.path = file;
        watch.race = race;
        watch.replay = replay;
        watch.recordedDistance = replay->distance;
        // The player's rider comes to rest: the race is decided (the session may quit this frame).
        watch.stopped = Driver::onStopRecordingGhost.Subscribe([object] {
            if (auto* w = object->GetComponent<ReplayWatch>()) w->ReportRace();
        });
        // Only sets a flag: the end of playback isn't enough for the report, which Update holds
        // back until the rider's stars are there too.
        watch.completed = replay->onAfterPlaybackComplete.Subscribe([object] {
            if (auto* w = object->GetComponent<ReplayWatch>()) w->playedToTheEnd = true;
        });
        watch.quitWhenDone = quit;
    });
    return true;
}

void ReplayWatch::ReportRace() {
    // Both the rest event and Update call this; whichever comes first prints, and the other finds
    // `reported` set.
    if (!race || reported) return;
    reported = true;
    float player = GameData::travelledDistance;
    // The player has to go strictly further, so an equal distance is a win for the ghost.
    std::printf("raced %s: ghost %s m, player %s m: %s\n", path.c_str(), Metres(recordedDistance).c_str(),
                Metres(player).c_str(), player > recordedDistance ? "ghost beaten" : "the ghost wins");
    std::fflush(stdout);
}

void ReplayWatch::Update() {
    if (reported || !replay) return;
    Driver* rider = PlayerRider();
    if (!rider) return;
    if (!race) {
        // Watching: done once every stream has played its last frame and the rider shows its stars.
        if (!playedToTheEnd || !rider->starsCreated) return;
        reported = true;
        std::printf("watched %s: distance %s m (recorded %s m), game time %.2f s\n", path.c_str(),
                    Metres(RiderDistance(*rider)).c_str(), Metres(recordedDistance).c_str(), replay->GetReplayTime());
    } else {
        // A second way to the race report, should the stars appear before the event has brought
        // it. Returning here also keeps a race from the quit request below.
        if (rider->starsCreated) ReportRace();
        return;
    }
    std::fflush(stdout);
    if (quitWhenDone && !race) engine::Engine::RequestQuit();
}

}  // namespace vg
