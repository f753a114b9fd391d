/*
 * Reads a replay image in stages (header, trailer, body, unpacked data) and writes what each stage
 * shows into a text, collecting the failed checks beside it. One InspectedReplay takes in the
 * header and then the data, so the later lines are printed from its fields. The header has to come
 * first: the position it leaves the stream at is where the body starts, and its version is handed
 * on to the data reader. A wrong footer or digest is noted and the walk goes on. A refused header,
 * a file that is too short, a body that does not unpack or a data stream that throws ends the walk
 * with the text gathered so far.
 */
#include "replay/ReplayExamination.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "core/TavrelCompression.h"
#include "engine/crypto/Crypto.h"
#include "engine/io/BinaryReader.h"
#include "engine/io/BinaryWriter.h"
#include "engine/io/Stream.h"
#include "replay/GruvelReplay.h"

namespace vg {

namespace {

// The replay with its file hooks reachable, so each part can be read on its own.
class InspectedReplay : public GruvelReplay {
public:
    using GruvelReplay::LoadData;
    bool Header(engine::BinaryReader& reader, int& major, int& minor) { return LoadHeader(reader, major, minor); }
    bool Data(engine::BinaryReader& reader, int major, int minor) { return LoadData(reader, major, minor); }
};

// Measures a block by writing it again into memory, so the figure is what the current writer
// produces and not a length taken from the file. A writer that throws, for instance over a list
// that is too long, counts as 0 bytes and does not stop the report.
template <class Write>
size_t BlockBytes(Write write) {
    engine::MemoryStream out;
    engine::BinaryWriter writer(out);
    try {
        write(writer);
    } catch (...) {
        return 0;
    }
    return static_cast<size_t>(out.Length());
}

// Shows at most `most` values and then how many were left out: 15 values print the first 12 and ",
// ... 3 more".
std::string List(const std::vector<int>& values, size_t most = 12) {
    std::string text = "[";
    for (size_t i = 0; i < values.size() && i < most; ++i) text += (i ? ", " : "") + std::to_string(values[i]);
    if (values.size() > most) text += ", ... " + std::to_string(values.size() - most) + " more";
    return text + "]";
}

// A float has at most 39 digits before the point, so with the few decimals used here it fits the
// buffer; snprintf would cut a longer text short, not overrun.
std::string Fixed(double v, int decimals = 2) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, v);
    return buffer;
}

// There is no default case, so a compiler can warn when an enumerator is added; a value outside
// the list falls through to "?".
const char* ErrorName(BaseReplay::Error error) {
    switch (error) {
        case BaseReplay::Error::None: return "None";
        case BaseReplay::Error::WrongVersion: return "WrongVersion";
        case BaseReplay::Error::OlderVersion: return "OlderVersion";
        case BaseReplay::Error::NewerVersion: return "NewerVersion";
        case BaseReplay::Error::RulesHashError: return "RulesHashError";
        case BaseReplay::Error::Unknown: return "Unknown";
    }
    return "?";
}

}  // namespace

ReplayExamination::Report ReplayExamination::Inspect(const std::vector<uint8_t>& file) {
    Report report;
    std::ostringstream out;
    // Puts a failure both in the list and in the text, so the two cannot disagree. `report.text`
    // itself is filled only just before a return, which is why each early exit copies `out` first.
    auto fail = [&](const std::string& check) {
        report.failed.push_back(check);
        out << "FAILS: " << check << "\n";
    };
    out << "file: " << file.size() << " bytes\n";

    InspectedReplay replay;
    engine::MemoryStream stream(file, false);
    engine::BinaryReader reader(stream);
    int major = 0, minor = 0;
    bool headerOk = false;
    try {
        headerOk = replay.Header(reader, major, minor);
    } catch (const std::exception& e) {
        fail(std::string("header: ") + e.what());
    }
    // After a complete header this is the offset of the body; after an exception it is only how
    // far reading got.
    int64_t headerLength = stream.Position();
    out << "header: " << headerLength << " bytes, version " << major << "." << minor << "\n";
    if (!headerOk) {
        // An exception has already left its own entry, so this adds one only when the header was
        // refused without throwing.
        if (report.failed.empty())
            fail(major == 0 ? "header: not a replay (magic)" : std::string("header: ") + ErrorName(replay.GetError()));
        // Both numbers still at their starting 0 mean that no version was read, so there are no
        // header fields worth printing. A header refused later, say over its rules hash, goes on
        // to the run and world lines first.
        if (major == 0 && minor == 0) {
            report.text = out.str();
            return report;
        }
    }
    const auto& road = replay.worldBuilderInfo;
    out << "run: distance " << Fixed(replay.distance) << " m, vehicle " << replay.vehicleID << ", driver "
        << replay.driverID << ", costume " << replay.costumeID << ", theme " << replay.themeID << "\n";
    out << "world record: seed " << road.seed << ", road rules " << road.rulesHash << ", prop rules "
        << (road.propRulesHash.empty() ? "(none)" : road.propRulesHash) << ", origin shift at "
        << (road.maxZDistance >= 0 ? Fixed(road.maxZDistance, 0) : std::string("(default)")) << "\n";
    if (!headerOk) {
        report.text = out.str();
        return report;
    }

    // The container, as a full load checks it.
    const int64_t length = static_cast<int64_t>(file.size());
    // Everything below subtracts the trailer and header lengths from the file's. Without this
    // check the footer pointer could lie before the data, and a negative body length would turn
    // into a huge size in the cast.
    if (length < headerLength + BaseReplay::kTrailerBytes) {
        fail("length: too short for a body, footer and digest");
        report.text = out.str();
        return report;
    }
    // The trailer starts with the four footer bytes and the file ends with the digest. The digest
    // covers all that stands before it, so header, body and footer are included.
    const uint8_t* footer = file.data() + length - BaseReplay::kTrailerBytes;
    bool footerOk = footer[0] == 0xFF && footer[1] == 0xFA && footer[2] == 0x17 && footer[3] == 0xF0;
    if (!footerOk) fail("footer: not the replay magic");
    auto key = BaseReplay::GetCryptoKey();
    std::vector<uint8_t> covered(file.begin(), file.end() - BaseReplay::kDigestBytes);
    std::vector<uint8_t> digest(file.end() - BaseReplay::kDigestBytes, file.end());
    // The key's size is tested first, so no HMAC is computed with a key that is not 32 bytes long;
    // the failure below then names the key and not the file.
    bool digestOk = key.size() == 32 && engine::Crypto::ConstantTimeEquals(engine::Crypto::HmacSha256(key, covered), digest);
    out << "digest: " << (digestOk ? "matches the replay key" : "does not match") << "\n";
    if (!digestOk) fail(key.size() == 32 ? "digest: another key, or the file was altered" : "digest: no replay key configured");

    std::span<const uint8_t> body(file.data() + headerLength, static_cast<size_t>(length - headerLength - BaseReplay::kTrailerBytes));
    std::vector<uint8_t> data;
    try {
        // The limit bounds the unpacked size, so a small body cannot claim memory without end.
        data = TavrelCompression::DecompressBytes(body, BaseReplay::kMaxDataBytes);
        out << "body: " << body.size() << " bytes, " << data.size() << " bytes of data\n";
    } catch (const std::exception& e) {
        fail(std::string("body: ") + e.what());
        report.text = out.str();
        return report;
    }

    engine::MemoryStream dataStream(data, false);
    engine::BinaryReader dataReader(dataStream);
    try {
        replay.Data(dataReader, major, minor);
    } catch (const std::exception& e) {
        fail(std::string("data: ") + e.what());
        report.text = out.str();
        return report;
    }
    // With no frames there is no last element to ask for, and the time shown is 0.
    float last = replay.frameTimestamps.empty() ? 0 : replay.frameTimestamps.back();
    out << "frames: " << replay.frameCount << " over " << Fixed(last) << " s of game time\n";
    // A negative time marks something that did not happen, so it prints as "never"; 0 is a valid
    // time.
    out << "rider: big head " << (replay.bBigHead ? "on" : "off") << ", rested at "
        << (replay.torsoRestedTimestamp >= 0 ? Fixed(replay.torsoRestedTimestamp) + " s" : std::string("never"))
        << "\n";
    out << "decisions: traffic seeds " << List(replay.trafficSeeds) << ", crash-effect start "
        << replay.CrashEffectPickupStartIter << ", crash-effect picks " << List(replay.crashEffectReplayPickups)
        << ", special-prize eligibilities " << replay.specialPrizeEligibilities.size() << "\n";
    auto stretches = [](const BaseRecordingStream& s) { return List(s.startStopFrames); };
    out << "vehicle stream: stretches " << stretches(*replay.vehicleRecorder) << ", "
        << replay.vehicleRecorder->FrameCount() << " frames, "
        << BlockBytes([&](engine::BinaryWriter& w) { replay.vehicleRecorder->Write(w); }) << " bytes\n";
    // Both ends start at 0, so the printed range includes 0 even if no value is near it: values
    // between 0.2 and 0.5 show as 0.000 to 0.500.
    float lo = 0, hi = 0;
    for (const auto& f : replay.steeringRecorder->frames) {
        lo = std::min(lo, f.data);
        hi = std::max(hi, f.data);
    }
    // The size is worked out at two bytes a value (100 values give 200), not measured with
    // BlockBytes as for the other streams.
    out << "steering: " << replay.steeringRecorder->FrameCount() << " values from " << Fixed(lo, 3) << " to "
        << Fixed(hi, 3) << ", " << 2 * replay.steeringRecorder->FrameCount() << " bytes\n";
    out << "ragdoll stream: stretches " << stretches(*replay.ragdollRecorder) << ", "
        << replay.ragdollRecorder->FrameCount() << " frames of " << replay.ragdollRecorder->LimbCount() << " limbs, "
        << BlockBytes([&](engine::BinaryWriter& w) { replay.ragdollRecorder->Write(w); }) << " bytes\n";
    out << "day/night: " << replay.dayNightRecorder->items.size() << " switches";
    for (const auto& item : replay.dayNightRecorder->items)
        out << " " << (item.data ? "night" : "day") << "@" << Fixed(item.timestamp);
    out << "\n";
    out << "effects: " << replay.fx->items.size() << ", "
        << BlockBytes([&](engine::BinaryWriter& w) { replay.fx->Write(w); }) << " bytes\n";
    out << "pickups: " << replay.pickups->pickupsOnField.size() << " spawned " << List(replay.pickups->pickupsOnField)
        << ", " << replay.pickups->pickupsClaimed.size() << " claimed";
    // A claim prints the kind mapped from its index, while the spawned list above prints the
    // stored indexes, so the two sets of numbers do not compare directly.
    for (const auto& claim : replay.pickups->pickupsClaimed)
        out << " kind " << GruvelReplay::PickupTypeFromInternalPickupIndex(claim.pickupIndex) << " for "
            << Fixed(claim.duration, 1) << " s@" << Fixed(claim.timestamp);
    out << "\n";
    // Both ends must be set; a head start with only one of them prints as "none".
    out << "head start: "
        << (replay.headstartBegin >= 0 && replay.headstartEnd >= 0
                ? Fixed(replay.headstartBegin) + " s to " + Fixed(replay.headstartEnd) + " s"
                : std::string("none"))
        << "\n";
    // A file whose digest fails but whose body can be read gets all the lines above and lacks only
    // this one.
    if (report.failed.empty()) out << "result: loads\n";
    report.text = out.str();
    return report;
}

}  // namespace vg
