/*
 * Fills a replay from formulas: recorders are created first, then one loop writes timestamps,
 * body, steering and ragdoll frames, and the frame ranges, events and totals follow. All noise
 * comes from one generator started with `seed`, so adding or removing a draw shifts the noise of
 * everything after it.
 */
#include "replay/ReplaySample.h"

#include <cmath>

#include "engine/random/SeededRandom.h"

namespace vg {

std::shared_ptr<GruvelReplay> ReplaySample::Make(const WorldBuilderRecordingInfo& road, int frames, int crashFrame,
                                                 int limbs, int seed) {
    auto replay = std::make_shared<GruvelReplay>();
    replay->worldBuilderInfo = road;
    engine::SeededRandom rng(seed);
    // Centres the draw on zero: with draws from 0 to 1, noise(0.05f) stays within 0.025 either
    // way.
    auto noise = [&](float scale) { return static_cast<float>(rng.NextDouble() - 0.5) * scale; };
    replay->vehicleID = 3;
    replay->driverID = 1;
    replay->costumeID = 1;
    replay->themeID = -1;
    replay->CreateVehicleRecorder(frames);
    replay->CreateRagdollRecorder(frames);
    replay->CreateSteeringRecorder(frames);
    replay->CreateDayNightRecorder();
    replay->CreateFxRecorder();
    replay->CreatePickupRecorder();
    for (int f = 0; f < frames; ++f) {
        // The spacing is slightly uneven but still rises: frames 0 to 3 fall at 0, 0.104, 0.208
        // and 0.3 s.
        float t = f * 0.1f + (f % 3) * 0.004f;
        replay->frameTimestamps.push_back(t);
        ++replay->frameCount;
        RigidBodyRecordingStream::RigidBodyFrame body;
        body.position = glm::vec3(std::sin(t) * 2.0f + noise(0.05f), 0.6f + noise(0.02f), t * 25.0f + noise(0.05f));
        // Apart from the noise, this is the time derivative of the position above: 2 sin(t) gives
        // 2 cos(t), and 25 t gives 25.
        body.velocity = glm::vec3(std::cos(t) * 2.0f + noise(0.3f), noise(0.2f), 25.0f + noise(0.3f));
        // Noise in x, y and z changes the quaternion's length, so the product is normalized.
        body.rotation = glm::normalize(glm::angleAxis(std::sin(t) * 0.2f, glm::vec3(0, 1, 0)) *
                                       glm::quat(1, noise(0.01f), noise(0.01f), noise(0.01f)));
        body.angularVelocity = glm::vec3(noise(0.1f), std::cos(t) * 0.2f + noise(0.1f), noise(0.1f));
        replay->vehicleRecorder->frames.push_back(body);
        // Frames 100 and 101 jump from full steering one way to full the other, the largest step
        // between neighbours; shorter samples don't contain it.
        replay->steeringRecorder->frames.push_back({f == 100 ? 1.0f : (f == 101 ? -1.0f : std::sin(t * 3.0f))});
        if (f >= crashFrame) {
            RagdollRecordingStream::RagdollFrame rag;
            // Ragdoll frames count from the crash: ten frames after it the root is 2 up and 15
            // ahead of the body, and its vertical velocity has gone from 3 to -1.
            rag.rootBonePosition = body.position + glm::vec3(0, 1.0f + (f - crashFrame) * 0.1f, (f - crashFrame) * 1.5f);
            rag.rootBoneVelocity = glm::vec3(0, 3.0f - (f - crashFrame) * 0.4f, 15.0f);
            for (int l = 0; l < limbs; ++l)
                rag.limbs.push_back({glm::angleAxis(0.1f * l + 0.05f * (f - crashFrame) + noise(0.2f), glm::vec3(1, 0, 0)),
                                     glm::vec3(l * 0.5f + noise(2.0f), -1.0f + noise(2.0f), 2.0f + noise(2.0f))});
            replay->ragdollRecorder->frames.push_back(rag);
        }
    }
    replay->vehicleRecorder->startStopFrames = {0, frames};
    replay->steeringRecorder->startStopFrames = {0, frames};
    // Ranges are a start and an end one past the last frame. With 200 frames and a crash at 150,
    // {150, 200} covers the 50 ragdoll frames stored; without a crash there are no frames and no
    // range.
    if (crashFrame < frames) replay->ragdollRecorder->startStopFrames = {crashFrame, frames};
    replay->ragdollRecorder->ragdollFinalVelocities.assign(limbs, glm::vec3(1.0f, 4.0f, 12.0f));
    replay->dayNightRecorder->AddItem(12.0f, true);
    replay->AddFxItem(2, glm::vec3(1, 0, 50), glm::quat(1, 0, 0, 0));
    // AddFxItem is given no time, so the stamp is set here while the new item is still the last.
    // It is fixed: a sample under 51 frames ends before it.
    replay->fx->items.back().timestamp = 5.0f;
    replay->fx->AddFxItem(4, 26.0f, glm::vec3(0, 1, 600), glm::quat(1, 0, 0, 0), glm::vec3(0.5f, 0.25f, 0.1f));
    for (int kind : {0, 0, 3, 5}) replay->pickups->AddPickup(kind);
    replay->pickups->AddClaimedPickup(8.0f, 3, 6.5f);
    replay->trafficSeeds = {11, 22, 33};
    replay->crashEffectReplayPickups = {2};
    replay->CrashEffectPickupStartIter = 1;
    replay->headstartBegin = 2.5f;
    replay->headstartEnd = 7.5f;
    // Uses the nominal 0.1 s step: 200 frames give 19.9 s, while the last timestamp is 19.904 s.
    replay->torsoRestedTimestamp = (frames - 1) * 0.1f;
    replay->distance = frames * 2.5f;
    return replay;
}

}  // namespace vg
