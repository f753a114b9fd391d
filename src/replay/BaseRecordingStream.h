#pragma once

#include <functional>
#include <vector>

#include "engine/io/BinaryReader.h"
#include "engine/io/BinaryWriter.h"

namespace vg {

class BaseReplay;

// One moving thing sampled at every replay frame while it is active. Keeps which replay frames
// it recorded (pairs of first frame and one past the last, one pair per stretch), maps the
// replay's frame cursor to its own frames, and moves through the playback phases per stretch.
// Each kind keeps its frames in its own typed list.
class BaseRecordingStream {
public:
    enum class FrameInterpolationState { BEFORE_PLAYBACK = 0, DURING_PLAYBACK = 1, AFTER_PLAYBACK = 2 };

    virtual ~BaseRecordingStream() = default;

    BaseReplay* controller = nullptr;  // the owning replay, which outlives its streams
    int firstTimeStampIdx = -1;
    int lastTimeStampIdx = -1;
    bool bReturnPhysics = true;
    std::vector<int> startStopFrames;
    bool bIgnoreResults = false;
    FrameInterpolationState lastFrameInterpolationState = FrameInterpolationState::BEFORE_PLAYBACK;
    bool bFirstFrameSet = false;
    bool bLastFrameSet = false;
    bool bPlaybackAllowed = true;
    std::function<void()> OnStartedPlayback, OnFinishedPlayback, OnStarted, OnFinished;

    void StartRecording() { bRecordingActive = true; }
    // Closes the current stretch and stops recording.
    void EndRecording();
    bool RecordingActive() const { return bRecordingActive; }
    void SetRecordingController(BaseReplay* replay) { controller = replay; }

    // One playback step at the replay's frame cursor.
    void PlayFrame();

    // The replay's frame times of every stretch, stretch after stretch.
    std::vector<float> GetLocalTimestamps() const;
    // Writes the stretches as a u16 list and gives their times; an open stretch (recording still
    // running) is written as if closed now.
    void WriteTimeStamps(engine::BinaryWriter& writer, int& count, std::vector<float>& times) const;
    // Reads the stretches, refusing any that do not lie in order within the replay's frames.
    void ReadTimeStamps(engine::BinaryReader& reader, int& count, std::vector<float>& times);

    // Frames held (recorded or read).
    virtual int FrameCount() const = 0;

    // ---- virtual operations ----
    // The base keeps the stretch; kinds add their frame after it.
    virtual void RecordFrame();
    virtual void StartedPlayback() {
        if (OnStartedPlayback) OnStartedPlayback();
    }
    virtual void Interpolate(int frame1, int frame2, float interpolation, float frametime) {
        (void)frame1, (void)frame2, (void)interpolation, (void)frametime;
    }
    virtual void FinishedPlayback() {
        if (OnFinishedPlayback) OnFinishedPlayback();
    }
    virtual void ReturnPhysics() {}
    virtual void Read(engine::BinaryReader& reader) { (void)reader; }
    virtual void Write(engine::BinaryWriter& writer) { (void)writer; }

protected:
    // The stretches as written: the closed ones plus the open one.
    std::vector<int> StretchesForWriting() const;
    static int FramesIn(const std::vector<int>& stretches);

    bool bRecordingActive = false;
};

}  // namespace vg
