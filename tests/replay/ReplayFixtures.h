#pragma once

#include <cmath>
#include <memory>
#include <vector>

#include "core/TavrelCompression.h"
#include "engine/crypto/Crypto.h"
#include "replay/GruvelReplay.h"
#include "world/GenerationRules.h"
#include "world/WorldBuilder.h"

namespace vgtest {

// The world record of the packaged road: seed 1234 and the current rule texts' hashes.
inline vg::WorldBuilderRecordingInfo PackagedWorldRecord() {
    vg::WorldBuilder::rulesHash.clear();
    vg::WorldBuilder::propRulesHash.clear();
    vg::WorldBuilder::LoadRules();
    vg::WorldBuilder::LoadPropRules();
    vg::WorldBuilderRecordingInfo record;
    record.seed = 1234;
    record.rulesHash = vg::WorldBuilder::rules ? vg::WorldBuilder::rules->hash : "";
    record.propRulesHash = vg::WorldBuilder::prop_rules ? vg::WorldBuilder::prop_rules->hash : "";
    record.maxZDistance = 25000;
    return record;
}

// A recorded run without a scene: `frames` frames 0.1 s apart of a vehicle driving along +z
// with a weaving steering, a crash at `crashFrame` whose ragdoll of `limbs` limbs is recorded
// from there on, a night switch, two effects, pickups and a head start.
inline std::shared_ptr<vg::GruvelReplay> MakeRecordedReplay(int frames = 300, int crashFrame = 250, int limbs = 11) {
    auto replay = std::make_shared<vg::GruvelReplay>();
    replay->worldBuilderInfo = PackagedWorldRecord();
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
        float t = f * 0.1f + (f % 3) * 0.004f;
        replay->frameTimestamps.push_back(t);
        ++replay->frameCount;
        vg::RigidBodyRecordingStream::RigidBodyFrame body;
        body.position = glm::vec3(std::sin(t) * 2.0f, 0.6f, t * 25.0f);
        body.velocity = glm::vec3(std::cos(t) * 2.0f, 0.0f, 25.0f);
        body.rotation = glm::angleAxis(std::sin(t) * 0.2f, glm::vec3(0, 1, 0));
        body.angularVelocity = glm::vec3(0, std::cos(t) * 0.2f, 0);
        replay->vehicleRecorder->frames.push_back(body);
        replay->steeringRecorder->frames.push_back({f == 100 ? 1.0f : (f == 101 ? -1.0f : std::sin(t * 3.0f))});
        if (f >= crashFrame) {
            vg::RagdollRecordingStream::RagdollFrame rag;
            rag.rootBonePosition = body.position + glm::vec3(0, 1.0f + (f - crashFrame) * 0.1f, (f - crashFrame) * 1.5f);
            rag.rootBoneVelocity = glm::vec3(0, 3.0f - (f - crashFrame) * 0.4f, 15.0f);
            for (int l = 0; l < limbs; ++l)
                rag.limbs.push_back({glm::angleAxis(0.1f * l + 0.05f * (f - crashFrame), glm::vec3(1, 0, 0)),
                                     glm::vec3(l * 0.5f, -1.0f, 2.0f)});
            replay->ragdollRecorder->frames.push_back(rag);
        }
    }
    replay->vehicleRecorder->startStopFrames = {0, frames};
    replay->steeringRecorder->startStopFrames = {0, frames};
    if (crashFrame < frames) replay->ragdollRecorder->startStopFrames = {crashFrame, frames};
    replay->ragdollRecorder->ragdollFinalVelocities.assign(limbs, glm::vec3(1.0f, 4.0f, 12.0f));
    replay->dayNightRecorder->AddItem(12.0f, true);
    replay->AddFxItem(2, glm::vec3(1, 0, 50), glm::quat(1, 0, 0, 0));
    replay->fx->items.back().timestamp = 5.0f;
    replay->fx->AddFxItem(4, 26.0f, glm::vec3(0, 1, 600), glm::quat(1, 0, 0, 0), glm::vec3(0.5f, 0.25f, 0.1f));
    for (int kind : {0, 0, 3, 5}) replay->pickups->AddPickup(kind);
    replay->pickups->AddClaimedPickup(8.0f, 3, 6.5f);
    replay->trafficSeeds = {11, 22, 33};
    replay->crashEffectReplayPickups = {2};
    replay->CrashEffectPickupStartIter = 1;
    replay->headstartBegin = 2.5f;
    replay->headstartEnd = 7.5f;
    replay->torsoRestedTimestamp = (frames - 1) * 0.1f;
    replay->distance = frames * 2.5f;
    return replay;
}

// A file of the given header and data stream, compressed, closed and signed as a replay is.
inline std::vector<uint8_t> SignedReplay(const std::vector<uint8_t>& header, const std::vector<uint8_t>& data) {
    auto body = vg::TavrelCompression::Compress(std::span<const uint8_t>(data));
    std::vector<uint8_t> file = header;
    file.insert(file.end(), body->begin(), body->end());
    for (uint8_t b : {0xFF, 0xFA, 0x17, 0xF0}) file.push_back(b);
    auto digest = engine::Crypto::HmacSha256(vg::BaseReplay::GetCryptoKey(), file);
    file.insert(file.end(), digest.begin(), digest.end());
    return file;
}

// The header and the decompressed data stream of a file.
struct ReplayParts {
    std::vector<uint8_t> header, data;
};
inline ReplayParts SplitReplay(const std::vector<uint8_t>& file, size_t headerLength = 101) {
    ReplayParts parts;
    parts.header.assign(file.begin(), file.begin() + headerLength);
    std::span<const uint8_t> body(file.data() + headerLength, file.size() - headerLength - 36);
    parts.data = vg::TavrelCompression::DecompressBytes(body);
    return parts;
}

}  // namespace vgtest
