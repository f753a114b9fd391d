#pragma once

#include <cstdint>
#include <string>

#include "engine/io/BinaryReader.h"
#include "engine/io/BinaryWriter.h"

namespace vg {

// The world record of a replay header: the seed and the MD5 hashes of the road and prop rule
// texts the recorded road was built with, and the origin-shift distance in force, so that the
// same road can be built again.
class WorldBuilderRecordingInfo {
public:
    static constexpr uint16_t SAVE_FILE_VERSION = 2;
    static constexpr const char* RulesFilename = "rules";
    static constexpr const char* PropRulesFilename = "prop_rules";
    // Longer hash strings are refused before anything is allocated for them.
    static constexpr size_t kMaxHashBytes = 64;

    int32_t seed = 0;
    std::string rulesHash;
    std::string propRulesHash;
    float maxZDistance = -1;  // -1: none

    // Version 2: 77 bytes with two 32-character hashes and a distance, 73 without the distance.
    void Write(engine::BinaryWriter& writer) const;
    // Versions 2 and 1. False for any other version, an over-long hash or a short read; the
    // record is then unchanged.
    bool Read(engine::BinaryReader& reader);

    // Whether the rule texts named by the hashes can be loaded (current file or an older text
    // kept by hash); an empty road hash never verifies, an empty prop hash always does.
    bool VerifyRulesCanLoad() const;
    static bool GetHashValid(const std::string& path, const std::string& hash);

    friend bool operator==(const WorldBuilderRecordingInfo&, const WorldBuilderRecordingInfo&) = default;
};

}  // namespace vg
