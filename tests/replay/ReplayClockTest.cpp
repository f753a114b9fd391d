/*
 * Drives recording and playback of a bare replay with a hand-moved clock and checks when frames
 * are taken, how the cursor follows them and when completion fires. Each tick sets the time step,
 * moves the global time and calls Update, so a tick stands for one rendered frame. Recording takes
 * a frame once enough time has passed; playback moves the cursor towards the newest frame already
 * due. Streams attached to the replay are driven by it, and their log is compared with the
 * replay's own counts.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/time/Time.h"
#include "replay/BaseRecordingStream.h"
#include "replay/BaseReplay.h"

namespace {

// Game time driven by hand, as the frame loop drives it.
struct Clock {
    // A start far from 0 exposes a mix-up of absolute time and time since Start.
    Clock() {
        engine::Time::time = 100.0;
        engine::Time::deltaTime = 0;
    }
    ~Clock() {
        engine::Time::time = 0;
        engine::Time::deltaTime = 0;
    }
    // Both clock values have to change before Update runs, or the replay would work with the
    // previous tick's time.
    void Tick(vg::BaseReplay& replay, float dt) {
        engine::Time::deltaTime = dt;
        engine::Time::time += dt;
        replay.Update();
    }
};

// A stream that records nothing but its stretches, and logs what playback asks of it.
class ProbeStream : public vg::BaseRecordingStream {
public:
    int frames = 0;
    std::vector<std::pair<int, int>> interpolated;
    std::vector<float> fractions;
    int started = 0, finished = 0;
    int FrameCount() const override { return frames; }
    // Counting here lets a test compare the frames the stream was asked for with the replay's
    // frameCount.
    void RecordFrame() override {
        BaseRecordingStream::RecordFrame();
        ++frames;
    }
    void Interpolate(int a, int b, float t, float) override {
        interpolated.emplace_back(a, b);
        fractions.push_back(t);
    }
    void StartedPlayback() override { ++started; }
    void FinishedPlayback() override { ++finished; }
};

}  // namespace

TEST(ReplayClock, RecordsOnTheFirstTickThenEveryTenthOfASecondWithoutCarry) {
    Clock clock;
    vg::BaseReplay replay;
    replay.state = vg::BaseReplay::State::RECORDING;
    replay.Start(0);
    // 46 ticks hold the ten recording ticks 1, 6, ..., 46. The 0.011 s by which five ticks exceed
    // 0.1 s is dropped; carrying it over would bring some frames earlier.
    for (int tick = 0; tick < 46; ++tick) clock.Tick(replay, 1.0f / 45);
    // Ticks 1, 6, 11, ...: five ticks of 1/45 s are the first sum beyond 0.1 s.
    ASSERT_EQ(replay.frameCount, 10);
    // Frame 1 falls on tick 6, so its time is 6/45 = 0.133 s. The first frame is not at 0, since
    // the clock moves before Update.
    for (int f = 0; f < replay.frameCount; ++f)
        EXPECT_NEAR(replay.frameTimestamps[f], (1 + 5 * f) / 45.0, 1e-4) << "frame " << f;
}

TEST(ReplayClock, PauseStopsRecordingAndPlaybackAlike) {
    Clock clock;
    vg::BaseReplay recording;
    recording.state = vg::BaseReplay::State::RECORDING;
    recording.Start(0);
    clock.Tick(recording, 0.05f);
    int frames = recording.frameCount;
    // A step of 0 leaves the clock where it is but still calls Update, as a paused game does.
    for (int i = 0; i < 30; ++i) clock.Tick(recording, 0.0f);
    EXPECT_EQ(recording.frameCount, frames) << "time scale 0 records nothing";

    vg::BaseReplay playing;
    for (int i = 0; i < 10; ++i) playing.frameTimestamps.push_back(i * 0.1f);
    playing.frameCount = 10;
    playing.state = vg::BaseReplay::State::PLAYBACK;
    playing.Start(0);
    clock.Tick(playing, 0.35f);  // frames 1..3 due, the cursor catches one a tick
    float paused = playing.GetReplayTime();
    // Replay time stands still while the cursor goes on from frame 1 to 2 and 3. It stops there
    // because frame 4 is due at 0.4 s and the clock is at 0.35 s.
    for (int i = 0; i < 5; ++i) clock.Tick(playing, 0.0f);
    EXPECT_FLOAT_EQ(playing.GetReplayTime(), paused);
    EXPECT_EQ(playing.GetCurrentFrameIter(), 3) << "only frames already due";
}

// After the five slow ticks 1 s has passed and frame 10 is due, yet the cursor is at 5: frames are
// not skipped to make up for lag.
TEST(ReplayClock, TheCursorMovesOneFrameATickAndNeverBack) {
    Clock clock;
    vg::BaseReplay replay;
    for (int i = 0; i < 20; ++i) replay.frameTimestamps.push_back(i * 0.1f);
    replay.frameCount = 20;
    replay.state = vg::BaseReplay::State::PLAYBACK;
    replay.Start(0);
    // Five ticks a second against ten frames a second: one frame behind more each tick.
    int expected[] = {1, 2, 3, 4, 5};
    for (int e : expected) {
        clock.Tick(replay, 0.2f);
        EXPECT_EQ(replay.GetCurrentFrameIter(), e);
    }
    // Each of these ticks covers half a frame but may move the cursor by one, so the lag shrinks.
    // The clock ends at 2.5 s, past the last frame at 1.9 s, and the cursor stays on 19.
    for (int i = 0; i < 30; ++i) clock.Tick(replay, 0.05f);
    EXPECT_EQ(replay.GetCurrentFrameIter(), 19) << "catches up when ticks outpace frames";
}

TEST(ReplayClock, CompletionRunsOncePerPlaybackAndAgainAfterARewind) {
    Clock clock;
    vg::BaseReplay replay;
    replay.frameTimestamps = {0.0f};
    replay.frameCount = 1;
    replay.state = vg::BaseReplay::State::PLAYBACK;
    int completed = 0;
    auto sub = replay.onAfterPlaybackComplete.Subscribe([&] { ++completed; });
    replay.Start(0);
    clock.Tick(replay, 0.02f);
    clock.Tick(replay, 0.02f);
    EXPECT_EQ(completed, 1) << "no streams: complete on the first step, once";

    // With a stream: complete when it reaches its last frame; again after a rewind.
    vg::BaseReplay withStream;
    auto stream = std::make_shared<ProbeStream>();
    withStream.AddRecorder(stream);
    for (int i = 0; i < 5; ++i) withStream.frameTimestamps.push_back(i * 0.1f);
    withStream.frameCount = 5;
    stream->frames = 5;
    stream->startStopFrames = {0, 5};
    int done = 0;
    auto sub2 = withStream.onAfterPlaybackComplete.Subscribe([&] { ++done; });
    // A pass is Reset, then the state, then Start. 40 ticks of 0.03 s make 1.2 s, three times the
    // recording's 0.4 s, so a completion that repeated after the end would show in the count.
    for (int pass = 1; pass <= 2; ++pass) {
        withStream.Reset();
        withStream.state = vg::BaseReplay::State::PLAYBACK;
        withStream.Start(0);
        for (int i = 0; i < 40; ++i) clock.Tick(withStream, 0.03f);
        EXPECT_EQ(done, pass);
        EXPECT_EQ(stream->finished, pass);
    }
    EXPECT_EQ(stream->frames, 5) << "a rewind keeps the recording";
}

TEST(ReplayClock, ARecordingStopsCleanlyAtTheLargestFrameCount) {
    Clock clock;
    vg::BaseReplay replay;
    auto stream = std::make_shared<ProbeStream>();
    replay.AddRecorder(stream);
    replay.state = vg::BaseReplay::State::RECORDING;
    replay.Start(0);
    stream->StartRecording();
    // Every step is longer than 0.1 s, so each tick is due a frame, and the 50 extra ticks all
    // meet a full replay.
    for (int i = 0; i < vg::BaseReplay::kMaxFrames + 50; ++i) clock.Tick(replay, 0.101f);
    EXPECT_EQ(replay.frameCount, vg::BaseReplay::kMaxFrames);
    EXPECT_EQ(replay.frameTimestamps.size(), static_cast<size_t>(vg::BaseReplay::kMaxFrames));
    EXPECT_TRUE(replay.IsFull());
    EXPECT_FALSE(stream->RecordingActive());
    // The open stretch is closed when the replay fills up. Its end is one past the last frame and
    // so equals the frame limit.
    EXPECT_EQ(stream->startStopFrames, (std::vector<int>{0, vg::BaseReplay::kMaxFrames}));
    EXPECT_EQ(stream->frames, vg::BaseReplay::kMaxFrames);
}
