/*
 * Serialises a replay's world record and checks that the rule texts it names can still be found.
 * Read accepts what Write emits and also the shorter version 1 layout, which ends after the two
 * hashes.
 */
#include "world/WorldBuilderRecordingInfo.h"

#include "core/Global.h"
#include "world/GenerationRules.h"

namespace vg {

namespace {

std::string UnderResourceRoot(const char* leaf) {
    auto root = Global::ResourceRoot();
    return root && !root->empty() ? *root + "/" + leaf : std::string(leaf);
}

}  // namespace

void WorldBuilderRecordingInfo::Write(engine::BinaryWriter& writer) const {
    writer.WriteU16(SAVE_FILE_VERSION);
    writer.WriteI32(seed);
    writer.WriteString(rulesHash);
    writer.WriteString(propRulesHash);
    bool hasMaxZ = maxZDistance >= 0;
    writer.WriteBool(hasMaxZ);
    if (hasMaxZ) writer.WriteFloat(maxZDistance);
}

bool WorldBuilderRecordingInfo::Read(engine::BinaryReader& reader) {
    uint16_t version = reader.ReadU16();
    if (!reader.ok() || (version != 1 && version != 2)) return false;
    size_t previousCap = reader.maxStringBytes;
    reader.maxStringBytes = kMaxHashBytes;
    // Parsing fills a copy, so a failed read leaves the record as it was; a field the stream lacks
    // keeps its present value.
    WorldBuilderRecordingInfo read = *this;
    read.seed = reader.ReadI32();
    read.rulesHash = reader.ReadString();
    read.propRulesHash = reader.ReadString();
    if (version == 2 && reader.ReadBool()) read.maxZDistance = reader.ReadFloat();
    // The cap belongs to the caller's reader, so it is put back before the failure return as well.
    reader.maxStringBytes = previousCap;
    if (!reader.ok()) return false;
    *this = std::move(read);
    return true;
}

bool WorldBuilderRecordingInfo::VerifyRulesCanLoad() const {
    if (!GetHashValid(UnderResourceRoot(RulesFilename), rulesHash)) return false;
    return propRulesHash.empty() || GetHashValid(UnderResourceRoot(PropRulesFilename), propRulesHash);
}

bool WorldBuilderRecordingInfo::GetHashValid(const std::string& path, const std::string& hash) {
    if (hash.empty()) return false;
    std::string contents, current;
    // A file edited since the recording no longer matches, but its older text may still be kept
    // under the recorded hash.
    if (GenerationRules::GetContentsAndHashOfFile(path, contents, current) && current == hash) return true;
    return GenerationRules::GetContentsOfCachedRules(contents, hash);
}

}  // namespace vg
