#pragma once

#include <cmath>
#include <memory>
#include <vector>

#include "core/TavrelCompression.h"
#include "engine/crypto/Crypto.h"
#include "replay/GruvelReplay.h"
#include "replay/ReplaySample.h"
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

// A recorded run without a scene (see ReplaySample), on the packaged road.
inline std::shared_ptr<vg::GruvelReplay> MakeRecordedReplay(int frames = 300, int crashFrame = 250, int limbs = 11) {
    return vg::ReplaySample::Make(PackagedWorldRecord(), frames, crashFrame, limbs);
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
