/*
 * Writes screenshots at set moments of a run. The event handlers note when the run launched and
 * crashed, and Update compares those times with the game clock, walking a table of moments with
 * `next`. The picture at rest is taken directly in its handler, which also ends the run for
 * Update.
 */
#include "run/RunPhotos.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "engine/core/Log.h"
#include "engine/render/RenderSystem.h"
#include "engine/time/Time.h"
#include "run/Driver.h"
#include "run/GameManager.h"
#include "run/Vehicle.h"
#include "world/RampTriggers.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(RunPhotos, "RunPhotos");

namespace {
// `fromCrash` chooses the clock that `after` counts on: the crash or the launch.
struct Moment {
    const char* name;
    double after;  // game seconds
    bool fromCrash;
};
// In the order they come in a run that lasts.
constexpr Moment kMoments[] = {{"start", 1.0, false}, {"10s", 10.0, false}, {"40s", 40.0, false},
                               {"crash", 0.3, true},  {"thrown", 1.5, true}};
// The index of the first crash entry in kMoments; it has to change when entries are added before
// it.
constexpr int kFirstCrashMoment = 3;
}  // namespace

void RunPhotos::Describe(engine::Fields<RunPhotos>& f) { f.Field("prefix", &RunPhotos::prefix); }

std::string RunPhotos::FileFor(const std::string& prefix, int run, const std::string& moment) {
    return prefix + "-r" + std::to_string(run) + "-" + moment + ".png";
}

void RunPhotos::OnEnable() {
    launched = GameManager::onGameStarted.Subscribe([this] {
        ++run;
        running = true;
        hasCrashed = false;
        launchTime = engine::Time::time;
        next = 0;
        loopTime = -1;
        loopPictures = 0;
    });
    // Only a run's first crash counts. One at 12 s finds `next` at 2 and moves it to 3, so the 40
    // s picture is dropped.
    crashed = Vehicle::onVehicleCrashed.Subscribe([this] {
        if (!running || hasCrashed) return;
        hasCrashed = true;
        crashTime = engine::Time::time;
        // The timed moments the crash came before are passed over.
        next = std::max(next, kFirstCrashMoment);
    });
    // A rider at rest 1 s after the crash ends the run before the "thrown" moment, due at 1.5 s.
    rested = Driver::onStopRecordingGhost.Subscribe([this] {
        if (!running) return;
        running = false;
        Take("rest");
    });
}

void RunPhotos::OnDisable() {
    launched = {};
    crashed = {};
    rested = {};
}

void RunPhotos::Update() {
    if (!running) return;
    const double now = engine::Time::time;
    // The first loop of a run, on the way up, at the top and on the way down.
    if (LoopTrigger::carrying && loopPictures == 0 && loopTime < 0) loopTime = now;
    // The pictures fall due 0.45, 0.80 and 1.15 s after the loop is first seen, at most one per
    // update. `loopTime` stays set, so later loops are ignored.
    if (loopTime >= 0 && loopPictures < 3 && now - loopTime >= 0.45 + 0.35 * loopPictures) {
        Take("loop" + std::to_string(++loopPictures));
    }
    while (next < static_cast<int>(std::size(kMoments))) {
        const Moment& m = kMoments[next];
        if (m.fromCrash && !hasCrashed) return;
        if (now - (m.fromCrash ? crashTime : launchTime) < m.after) return;
        Take(m.name);
        ++next;
    }
}

// `next` moves on whether or not the write worked, so a failed picture is not tried again.
void RunPhotos::Take(const std::string& moment) {
    engine::render::RenderSystem* renderer = engine::render::RenderSystem::Instance();
    if (!renderer || prefix.empty()) return;
    std::string file = FileFor(prefix, run, moment), why;
    if (!renderer->WriteScreenshot(file, why)) {
        engine::LogError("run picture: " + why);
        return;
    }
    ++written;
    std::printf("picture written: %s\n", file.c_str());
    std::fflush(stdout);
}

}  // namespace vg
