/*
 * Runs a replay's clock and turns the replay into a sealed file and back. Each Update either
 * records a frame when one is due or moves the cursor and plays every stream at it; the frame
 * times, the cursor and the replay clock are the state that streams and tracks share. Saving
 * collects header, data and footer through the virtual hooks, then compresses the data and appends
 * a keyed digest. Loading goes the other way and checks length, footer and digest before it
 * decompresses anything.
 */
#include "replay/BaseReplay.h"

#define ZSTD_STATIC_LINKING_ONLY  // the frame header reader
#include <zstd.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "core/CoreSettings.h"
#include "core/TavrelCompression.h"
#include "engine/crypto/Crypto.h"
#include "engine/time/Time.h"
#include "replay/BaseRecordingStream.h"
#include "replay/RecordingSystems.h"
#include "replay/ReplayFunctions.h"
#include "services/Analytics.h"

namespace vg {

namespace {

// A setting that is absent, not a string, not hex or not 32 bytes long gives an empty vector,
// which GetCryptoKey in turn answers with an empty key.
std::vector<uint8_t> KeyHalf(const char* name) {
    auto value = CoreSettings::Get(name);
    if (!value.is_string()) return {};
    auto bytes = engine::Crypto::FromHex(value.get<std::string>());
    return bytes && bytes->size() == 32 ? *bytes : std::vector<uint8_t>{};
}

// The body must be exactly one Zstandard frame that records a content size within the cap and
// asks for no larger window than a replay needs.
void CheckBodyFrame(const uint8_t* body, size_t size) {
    // This measures the first frame only, so a size that differs from the body's means bytes
    // follow it. A skippable frame would pass that test too, hence the check of frameType below.
    size_t frameSize = ZSTD_findFrameCompressedSize(body, size);
    if (ZSTD_isError(frameSize)) throw ReplayFormatError("replay body: not a Zstandard frame");
    if (frameSize != size) throw ReplayFormatError("replay body: not exactly one Zstandard frame");
    ZSTD_frameHeader header{};
    if (ZSTD_getFrameHeader(&header, body, size) != 0 || header.frameType != ZSTD_frame)
        throw ReplayFormatError("replay body: unreadable frame header");
    if (header.frameContentSize == ZSTD_CONTENTSIZE_UNKNOWN)
        throw ReplayFormatError("replay body: the frame does not record its size");
    if (header.frameContentSize > BaseReplay::kMaxDataBytes)
        throw ReplayFormatError("replay body: declares " + std::to_string(header.frameContentSize) +
                                " bytes, more than a replay may hold");
    if (header.windowSize > (1ull << BaseReplay::kMaxWindowLog))
        throw ReplayFormatError("replay body: asks for a window larger than a replay needs");
}

}  // namespace

BaseReplay::BaseReplay() {
    frameTimestamps.reserve(1200);
    // NaN marks a clock that has not started. Comparisons with NaN are false, so
    // CalculateFrameIter leaves the cursor where it is until Start.
    timestampAtStart = std::numeric_limits<double>::quiet_NaN();
}

// Defined here because the header only forward-declares the two track classes, and unique_ptr
// needs their full definitions to delete them.
BaseReplay::~BaseReplay() = default;

// ---- clock ----

void BaseReplay::Start(float howManySecondsAheadToStart) {
    // At game time 50 with 2 seconds ahead the start is 48, so replay time begins at 2. The state
    // is left alone: Update does nothing until it is RECORDING or PLAYBACK.
    timestampAtStart = engine::Time::time - howManySecondsAheadToStart;
    bActive = true;
}

void BaseReplay::Stop() {
    bActive = false;
    state = State::NONE;
}

void BaseReplay::Reset() {
    bActive = false;
    frameIter = 0;
    timestampAtStart = std::numeric_limits<double>::quiet_NaN();
    timeTillNextFrame = 0;
    if (fx) fx->Reset();
    if (pickups) pickups->Reset();
}

float BaseReplay::GetReplayTime() const { return static_cast<float>(engine::Time::time - timestampAtStart); }

void BaseReplay::Update() {
    if (!bActive) return;
    switch (state) {
        case State::RECORDING:
            // From 0, the first tick with a positive delta records at once. A paused clock has a
            // delta of 0 and records nothing.
            timeTillNextFrame -= engine::Time::deltaTime;
            if (timeTillNextFrame < 0) RecordFrame();
            break;
        case State::PLAYBACK:
            PlayFrame();
            break;
        case State::NONE:
            break;
    }
}

void BaseReplay::RecordFrame() {
    if (!bActive) return;
    if (frameCount >= kMaxFrames) {
        // The file counts frames in a signed 16-bit field: close every stretch and keep what
        // was recorded, so the replay stays valid.
        if (!bFull) {
            // Ending a stream files its open stretch, so the frames recorded up to the limit stay
            // playable. bFull makes this happen once, though later ticks still arrive here.
            for (auto& stream : recorderObjects)
                if (stream->RecordingActive()) stream->EndRecording();
            bFull = true;
        }
        return;
    }
    // The time and the count go in before the streams run, because each stream derives its frame
    // index from frameCount.
    frameTimestamps.push_back(GetReplayTime());
    ++frameCount;
    onBeforeRecordFrame();
    for (auto& stream : recorderObjects)
        if (stream->RecordingActive()) stream->RecordFrame();
    onAfterRecordFrame();
    // Overshoot is not carried over: with ticks of 0.03 s the next frame comes on the fourth tick,
    // 0.12 s later. Playback therefore goes by the stored times, not by the nominal interval.
    timeTillNextFrame = frameInterval;
}

void BaseReplay::CalculateFrameIter() {
    // The cursor moves at most one frame a tick, never back.
    float now = GetReplayTime();
    int next = frameIter + 1;
    if (next < static_cast<int>(frameTimestamps.size()) && frameTimestamps[next] <= now) {
        // Guards against times that are out of order: with {0.3, 0.2} at 0.25, frame 1 looks due
        // but frame 0 is not, so the cursor waits.
        for (int f = 0; f < next; ++f)
            if (frameTimestamps[f] > now) return;
        frameIter = next;
    }
}

void BaseReplay::PlayFrame() {
    // The cursor moves first, so that the listeners and every stream see the same frame within a
    // tick.
    CalculateFrameIter();
    onBeforePlayFrame();
    bool unfinished = false;
    for (auto& stream : recorderObjects) {
        stream->PlayFrame();
        if (!stream->bLastFrameSet) unfinished = true;
    }
    if (fx) fx->Update(GetReplayTime());
    // Rearms the completion event when a finished replay is played again from an earlier frame.
    if (unfinished) bHasPlayedLastFrame = false;
    onAfterPlayFrame();
    // bActive is read after the callbacks, so a listener that stops the replay also prevents
    // completion. Without listeners the flag stays false, and one added later is still told.
    if (bActive && !unfinished && !bHasPlayedLastFrame && onAfterPlaybackComplete.HasListeners()) {
        onAfterPlaybackComplete();
        bHasPlayedLastFrame = true;
    }
}

void BaseReplay::AddRecorder(std::shared_ptr<BaseRecordingStream> stream) {
    stream->SetRecordingController(this);
    recorderObjects.push_back(std::move(stream));
}

void BaseReplay::WriteTimeStamps(engine::BinaryWriter& writer) const {
    if (frameTimestamps.size() > static_cast<size_t>(kMaxFrames))
        throw ReplayFormatError("more frames than a replay can hold");
    writer.WriteU16(static_cast<uint16_t>(frameTimestamps.size()));
    ReplayFunctions::EncodeTimestamps(writer, frameTimestamps);
}

void BaseReplay::ReadTimeStamps(engine::BinaryReader& reader) {
    // Written unsigned but read signed: a stored count above 32767 turns negative and is refused
    // below.
    int count = reader.ReadI16();
    ReplayFunctions::Require(reader, "frame times");
    if (count < 1) throw ReplayFormatError("frame times: a replay holds at least one frame");
    // Checked before decoding, so a wrong count fails here and not partway through the block.
    ReplayFunctions::RequireAvailable(reader, ReplayFunctions::TimestampBlockBytes(count), "frame times");
    auto times = ReplayFunctions::DecodeTimestamps(reader, count);
    frameCount = count;
    frameTimestamps.insert(frameTimestamps.end(), times.begin(), times.end());
}

// ---- tracks ----

void BaseReplay::AddFxRecordingSystem(FxCallback callback) { fx = std::make_unique<FxRecordingSystem>(std::move(callback)); }

void BaseReplay::AddFxItem(int type, const glm::vec3& position, const glm::quat& rotation) {
    if (fx) fx->AddFxItem(type, GetReplayTime(), position, rotation);
}

void BaseReplay::AddFxItem(int type, const glm::vec3& position, const glm::quat& rotation, const glm::vec3& velocity) {
    if (fx) fx->AddFxItem(type, GetReplayTime(), position, rotation, velocity);
}

void BaseReplay::WriteFxSystem(engine::BinaryWriter& writer) const {
    if (fx) {
        fx->Write(writer);
    } else {
        // An empty track is written in place of a missing one, so the data keeps the section that
        // ReadFxSystem reads.
        FxRecordingSystem(nullptr).Write(writer);
    }
}

void BaseReplay::ReadFxSystem(engine::BinaryReader& reader) {
    // A track added beforehand keeps its callback. Adding one after reading replaces this object
    // and loses the items read.
    if (!fx) fx = std::make_unique<FxRecordingSystem>(nullptr);
    fx->Read(reader);
}

void BaseReplay::AddPickupRecordingSystem(ClaimCallback applyClaimedPickup) {
    pickups = std::make_unique<PickupRecordingSystem>(std::move(applyClaimedPickup));
}

void BaseReplay::AddPickup(int index) {
    if (pickups) pickups->AddPickup(index);
}

void BaseReplay::AddClaimedPickup(int index, float duration) {
    if (pickups) pickups->AddClaimedPickup(GetReplayTime(), index, duration);
}

void BaseReplay::UpdateClaimedPickups(float time) {
    if (pickups) pickups->UpdateClaimedPickups(time);
}

int BaseReplay::GetNextPickup() { return pickups ? pickups->GetNextPickup() : -1; }

void BaseReplay::WritePickupSystem(engine::BinaryWriter& writer) const {
    if (pickups) {
        pickups->Write(writer);
    } else {
        PickupRecordingSystem(nullptr).Write(writer);
    }
}

void BaseReplay::ReadPickupSystem(engine::BinaryReader& reader) {
    if (!pickups) pickups = std::make_unique<PickupRecordingSystem>(nullptr);
    pickups->Read(reader);
}

// ---- key ----

std::vector<uint8_t> BaseReplay::GetCryptoKey() {
    std::vector<uint8_t> mask = keyMaskOverride, masked = maskedKeyOverride;
    // One missing override sends both halves back to the settings, so halves from different
    // sources are never combined.
    if (mask.empty() || masked.empty()) {
        mask = KeyHalf("replayKeyMask");
        masked = KeyHalf("replayMaskedKey");
    }
    if (mask.size() != 32 || masked.size() != 32) return {};
    std::vector<uint8_t> key(32);
    // For example, 0x5A ^ 0x0F = 0x55.
    for (size_t i = 0; i < 32; ++i) key[i] = static_cast<uint8_t>(mask[i] ^ masked[i]);
    return key;
}

void BaseReplay::SetKeyHalves(std::vector<uint8_t> keyMask, std::vector<uint8_t> maskedKey) {
    keyMaskOverride = std::move(keyMask);
    maskedKeyOverride = std::move(maskedKey);
}

// ---- the file ----

bool BaseReplay::LoadHeader(engine::BinaryReader&, int& major, int& minor) {
    major = 0;
    minor = 0;
    return false;
}

bool BaseReplay::LoadFooter(engine::BinaryReader&, int, int) { return false; }

bool BaseReplay::LoadData(engine::BinaryReader&, int, int) { return false; }

BaseReplay::UnsealedFile BaseReplay::Unsealed() {
    UnsealedFile file;
    file.key = GetCryptoKey();
    // Tested before the hooks run, so a missing key fails before any part is serialized.
    if (file.key.size() != 32) throw ReplayFormatError("replay: no replay key is configured");
    engine::MemoryStream header, data, footer;
    SaveHeader(header);
    SaveData(data);
    SaveFooter(footer);
    file.header = header.ToVector();  // the bytes written, not the spare capacity
    file.body = data.ToVector();
    file.footer = footer.ToVector();
    return file;
}

std::vector<uint8_t> BaseReplay::Seal(const UnsealedFile& file) {
    if (file.key.size() != 32) throw ReplayFormatError("replay: no replay key is configured");
    // Works on the copied parts alone and touches no replay object, which is what lets another
    // thread run it.
    auto frame = TavrelCompression::Compress(std::span<const uint8_t>(file.body));
    if (!frame) throw ReplayFormatError("replay: the body could not be compressed");
    std::vector<uint8_t> bytes;
    bytes.reserve(file.header.size() + frame->size() + file.footer.size() + kDigestBytes);
    bytes.insert(bytes.end(), file.header.begin(), file.header.end());
    bytes.insert(bytes.end(), frame->begin(), frame->end());
    bytes.insert(bytes.end(), file.footer.begin(), file.footer.end());
    // The digest covers header, frame and footer and is appended last; loading must hash exactly
    // the same range.
    auto digest = engine::Crypto::HmacSha256(file.key, bytes);
    if (digest.size() != kDigestBytes) throw ReplayFormatError("replay: writing the digest failed");
    bytes.insert(bytes.end(), digest.begin(), digest.end());
    return bytes;
}

void BaseReplay::SaveDataToStream(engine::Stream& stream) {
    if (!stream.CanWrite() || !stream.CanRead() || !stream.CanSeek())
        throw std::invalid_argument("replay: saving needs a stream that can be read, written and positioned");
    // Sealing finishes before the first write, so a failure up to there leaves the stream
    // untouched.
    std::vector<uint8_t> bytes = Seal(Unsealed());
    if (!stream.Write(bytes)) throw ReplayFormatError("replay: writing the file failed");
}

std::optional<std::vector<uint8_t>> BaseReplay::SaveDataToMemory() {
    try {
        engine::MemoryStream stream;
        SaveDataToStream(stream);
        return stream.ToVector();
    } catch (...) {
        Analytics::LogException(std::current_exception(), false);
        return std::nullopt;
    }
}

bool BaseReplay::LoadData(engine::Stream& stream, bool headerOnly) {
    lastError = Error::None;
    engine::BinaryReader reader(stream);
    int major = 0, minor = 0;
    if (!LoadHeader(reader, major, minor)) return false;
    if (headerOnly) {
        IsHeaderOnly = true;
        return true;
    }
    IsHeaderOnly = false;

    // Everything the digest covers is checked before a byte of the body is decompressed.
    const int64_t headerEnd = stream.Position();
    // LoadHeader must stop exactly at the header's end, since the body is taken to start at that
    // position.
    const int64_t length = stream.Length();
    if (length < headerEnd + kTrailerBytes) throw ReplayFormatError("replay: too short for its body, footer and digest");
    if (length > static_cast<int64_t>(kMaxFileBytes)) throw ReplayFormatError("replay: larger than a replay can be");
    // The footer fills the 4 bytes before the digest: in a 1000-byte file it starts at 964 and the
    // digest at 968.
    if (!stream.SetPosition(length - kTrailerBytes)) throw ReplayFormatError("replay: the stream cannot be positioned");
    if (!LoadFooter(reader, major, minor)) return false;

    if (!stream.SetPosition(0)) throw ReplayFormatError("replay: the stream cannot be positioned");
    std::vector<uint8_t> file(static_cast<size_t>(length));
    if (!stream.ReadExactly(file.data(), length)) throw ReplayFormatError("replay: reading the file failed");
    auto key = GetCryptoKey();
    // Here a missing key gives false, whereas saving throws.
    if (key.size() != 32) return false;
    std::vector<uint8_t> covered(file.begin(), file.end() - kDigestBytes);
    std::vector<uint8_t> digest(file.end() - kDigestBytes, file.end());
    if (!engine::Crypto::ConstantTimeEquals(engine::Crypto::HmacSha256(key, covered), digest)) return false;

    const uint8_t* body = file.data() + headerEnd;
    // With a 12-byte header, a 1000-byte file leaves 1000 - 12 - 36 = 952 bytes of body.
    const size_t bodySize = static_cast<size_t>(length - headerEnd - kTrailerBytes);
    CheckBodyFrame(body, bodySize);
    engine::MemoryStream data = TavrelCompression::Decompress(std::span<const uint8_t>(body, bodySize), kMaxDataBytes);
    engine::BinaryReader dataReader(data);
    if (!LoadData(dataReader, major, minor)) return false;
    // Only a complete load closes the stream; after a header-only load or a refusal it is left
    // open.
    stream.Close();
    return true;
}

bool BaseReplay::LoadDataFromMemory(const std::vector<uint8_t>& bytes, bool headerOnly) {
    try {
        engine::MemoryStream stream(bytes, false);
        return LoadData(stream, headerOnly);
    } catch (...) {
        Analytics::LogException(std::current_exception(), false);
        return false;
    }
}

}  // namespace vg
