#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "engine/event/Event.h"
#include "engine/io/BinaryReader.h"
#include "engine/io/BinaryWriter.h"
#include "engine/io/Stream.h"

namespace vg {

class BaseRecordingStream;
class FxRecordingSystem;
class PickupRecordingSystem;

// The engine-neutral core of a replay: a clock that records a frame every 0.1 s of game time
// while recording, and while playing back moves a frame cursor along the recorded frame times
// so that every stream and event track acts on the current moment. It owns the streams, the
// frame times and the effects and pickups tracks, and writes and reads the whole replay file:
// header, one Zstandard frame of data, footer, HMAC-SHA256 digest.
//
// Replay time is game time (the engine's scaled clock) since the replay started, so slow motion
// and pause slow or stop recording and playback alike.
//
// The digest is keyed with a key every client holds: it tells damaged and casually edited files
// apart from good ones, never that a replay's distance was really driven.
class BaseReplay {
public:
    enum class State : int32_t { NONE = 0, PLAYBACK = 1, RECORDING = 2 };
    enum class Error : int32_t { None = 0, WrongVersion = 1, OlderVersion = 2, NewerVersion = 3, RulesHashError = 4, Unknown = 5 };

    static constexpr int framesPerSecond = 10;
    static constexpr float frameInterval = 0.1f;
    // The frame count is read back as a signed 16-bit value: a recording stops here.
    static constexpr int kMaxFrames = 32767;
    // Footer magic and digest after the body.
    static constexpr int kTrailerBytes = 36;
    static constexpr int kDigestBytes = 32;
    // The largest data stream a replay may declare (a maximal recording is about 1 MiB), and the
    // largest file read whole.
    static constexpr size_t kMaxDataBytes = 4u << 20;
    static constexpr size_t kMaxFileBytes = kMaxDataBytes + 4096;
    // The largest Zstandard window a body may ask for (log2 of bytes).
    static constexpr unsigned kMaxWindowLog = 22;

    BaseReplay();
    virtual ~BaseReplay();
    BaseReplay(const BaseReplay&) = delete;
    BaseReplay& operator=(const BaseReplay&) = delete;

    std::unique_ptr<FxRecordingSystem> fx;
    std::unique_ptr<PickupRecordingSystem> pickups;
    State state = State::NONE;
    bool IsHeaderOnly = false;
    bool WasDownloaded = false;
    bool WasSubmitted = false;
    Error lastError = Error::None;
    bool bActive = false;
    std::vector<float> frameTimestamps;
    int frameCount = 0;
    double timestampAtStart = 0;  // NaN after Reset
    float timeTillNextFrame = 0;
    std::vector<std::shared_ptr<BaseRecordingStream>> recorderObjects;
    int frameIter = 0;
    engine::Event<> onBeforePlayFrame, onAfterPlayFrame, onAfterPlaybackComplete;
    bool bHasPlayedLastFrame = false;
    engine::Event<> onBeforeRecordFrame, onAfterRecordFrame;

    // ---- clock ----
    // Replay time 0 lies `howManySecondsAheadToStart` before now; the clock runs.
    void Start(float howManySecondsAheadToStart);
    void Stop();
    // Clock stopped, cursor 0, tracks rewound; recorded data stays.
    virtual void Reset();
    // One tick, once per frame: records when a frame is due, or plays one step.
    void Update();
    void RecordFrame();
    void PlayFrame();
    virtual void CalculateFrameIter();
    int GetCurrentFrameIter() const { return frameIter; }
    // Seconds of game time since the replay started (NaN before it started).
    float GetReplayTime() const;
    // True once a recording reached kMaxFrames and its streams were closed.
    bool IsFull() const { return bFull; }

    void AddRecorder(std::shared_ptr<BaseRecordingStream> stream);
    void WriteTimeStamps(engine::BinaryWriter& writer) const;
    void ReadTimeStamps(engine::BinaryReader& reader);

    // ---- effects and pickups tracks ----
    using FxCallback = std::function<void(int type, const glm::vec3& position, const glm::quat& rotation)>;
    void AddFxRecordingSystem(FxCallback callback);
    void AddFxItem(int type, const glm::vec3& position, const glm::quat& rotation);
    void AddFxItem(int type, const glm::vec3& position, const glm::quat& rotation, const glm::vec3& velocity);
    void WriteFxSystem(engine::BinaryWriter& writer) const;
    void ReadFxSystem(engine::BinaryReader& reader);
    using ClaimCallback = std::function<void(int pickupIndex, float duration)>;
    void AddPickupRecordingSystem(ClaimCallback applyClaimedPickup);
    void AddPickup(int index);
    void AddClaimedPickup(int index, float duration);
    void UpdateClaimedPickups(float time);
    virtual int GetNextPickup();
    void WritePickupSystem(engine::BinaryWriter& writer) const;
    void ReadPickupSystem(engine::BinaryReader& reader);

    // ---- the file ----
    // Writes the whole file at the stream's position; throws when the stream cannot be read,
    // written and positioned, or the replay cannot be written.
    void SaveDataToStream(engine::Stream& stream);
    // The whole file, or nothing (the error reported to crash reporting, not fatal).
    std::optional<std::vector<uint8_t>> SaveDataToMemory();
    // A save in two halves: the replay's parts are taken on the main thread (quick), and sealing
    // them (compressing the body, signing the file) is the slow half that any thread may do.
    // Sealing gives exactly the bytes SaveDataToStream writes.
    struct UnsealedFile {
        std::vector<uint8_t> key, header, body, footer;
    };
    // Throws as SaveDataToStream does when the replay cannot be written.
    UnsealedFile Unsealed();
    static std::vector<uint8_t> Seal(const UnsealedFile& file);
    // Reads a file that begins at the stream's start. A full load checks the length, the footer
    // and the digest (in constant time) before anything is decompressed, and refuses bodies that
    // declare more than kMaxDataBytes; throws for a malformed file.
    bool LoadData(engine::Stream& stream, bool headerOnly);
    // The same over the bytes; anything thrown is reported and gives false.
    bool LoadDataFromMemory(const std::vector<uint8_t>& bytes, bool headerOnly);
    Error GetError() const { return lastError; }

    // The replay key: the two configured halves XOR-ed, a fresh array each call (empty when the
    // setting is missing).
    static std::vector<uint8_t> GetCryptoKey();
    // Tests may use their own halves (empty ones go back to the settings).
    static void SetKeyHalves(std::vector<uint8_t> keyMask, std::vector<uint8_t> maskedKey);

protected:
    // ---- what a replay class fills ----
    virtual void SaveHeader(engine::Stream& stream) { (void)stream; }
    virtual void SaveFooter(engine::Stream& stream) { (void)stream; }
    virtual void SaveData(engine::Stream& stream) { (void)stream; }
    virtual bool LoadHeader(engine::BinaryReader& reader, int& major, int& minor);
    virtual bool LoadFooter(engine::BinaryReader& reader, int major, int minor);
    virtual bool LoadData(engine::BinaryReader& reader, int major, int minor);

    bool bFull = false;

private:
    static inline std::vector<uint8_t> keyMaskOverride, maskedKeyOverride;
};

}  // namespace vg
