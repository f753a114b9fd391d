/*
 * Checks how a recording stream turns the replay's frame cursor into its own frames. A stream's
 * recording is a list of stretches, pairs of first frame and end frame with the end excluded, and
 * its own frames are numbered on across the gaps. The playback tests place cursor and clock by
 * hand and call PlayFrame, so the stream is tested apart from the cursor's own movement. The last
 * test feeds stretch lists through the file format and expects bad ones to be refused.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/io/BinaryReader.h"
#include "engine/io/BinaryWriter.h"
#include "engine/io/Stream.h"
#include "engine/time/Time.h"
#include "replay/BaseRecordingStream.h"
#include "replay/BaseReplay.h"
#include "replay/ReplayFunctions.h"

namespace {

class ProbeStream : public vg::BaseRecordingStream {
public:
    int frames = 0;
    std::vector<std::pair<int, int>> interpolated;
    std::vector<float> fractions;
    // The first two count the virtual calls, the third the OnStarted callback. They are kept apart
    // because a recording of two stretches runs the callback twice but finishes once.
    int started = 0, finished = 0, startedCallbacks = 0;
    int FrameCount() const override { return frames; }
    void Interpolate(int a, int b, float t, float) override {
        interpolated.emplace_back(a, b);
        fractions.push_back(t);
    }
    void StartedPlayback() override { ++started; }
    void FinishedPlayback() override { ++finished; }
};

// A replay of `count` frames 0.1 s apart whose cursor the test places.
struct Fixture {
    vg::BaseReplay replay;
    std::shared_ptr<ProbeStream> stream = std::make_shared<ProbeStream>();
    explicit Fixture(int count, std::vector<int> stretches) {
        for (int i = 0; i < count; ++i) replay.frameTimestamps.push_back(i * 0.1f);
        replay.frameCount = count;
        replay.AddRecorder(stream);
        stream->startStopFrames = std::move(stretches);
        // Sums the stretch lengths: {0, 41, 60, 100} gives 41 + 40 = 81 frames. An unpaired last
        // entry would be skipped.
        for (size_t k = 0; k + 1 < stream->startStopFrames.size(); k += 2)
            stream->frames += stream->startStopFrames[k + 1] - stream->startStopFrames[k];
        stream->OnStarted = [this] { ++stream->startedCallbacks; };
        // With the clock at 0 when Start is called, replay time equals Time::time, which the
        // placing of the clock below relies on.
        engine::Time::time = 0;
        replay.Start(0);
    }
    ~Fixture() { engine::Time::time = 0; }
    // Plays with the cursor at `frame` and the clock a little past it.
    void PlayAt(int frame, float past = 0.05f) {
        // Cursor and clock must agree, as the fraction is taken between the cursor's frame and the
        // next. Frames are 0.1 s apart, so 0.05 s past gives 0.5.
        replay.frameIter = frame;
        engine::Time::time = replay.frameTimestamps[frame] + past;
        stream->PlayFrame();
    }
};

}  // namespace

TEST(RecordingStreams, OneStretchInterpolatesToItsLastFrameThenFinishesOnce) {
    Fixture f(100, {0, 100});
    f.PlayAt(0);
    EXPECT_EQ(f.stream->started, 1);
    f.PlayAt(98);
    ASSERT_FALSE(f.stream->interpolated.empty());
    EXPECT_EQ(f.stream->interpolated.back(), std::make_pair(98, 99));
    EXPECT_NEAR(f.stream->fractions.back(), 0.5f, 1e-3f);
    // Frame 99 is the last of the stretch and has no next frame to blend with, so playback ends
    // here. The second call must not finish it again.
    f.PlayAt(99);
    f.PlayAt(99);
    EXPECT_EQ(f.stream->finished, 1);
    EXPECT_EQ(f.stream->lastFrameInterpolationState, vg::BaseRecordingStream::FrameInterpolationState::AFTER_PLAYBACK);
}

TEST(RecordingStreams, TwoStretchesMapTheCursorToLocalFramesAndSkipTheGap) {
    Fixture f(100, {0, 41, 60, 100});
    f.PlayAt(20);
    f.PlayAt(40);  // the first stretch's last frame
    size_t before = f.stream->interpolated.size();
    // 50 lies between the end 41 and the next start 60.
    f.PlayAt(50);
    EXPECT_EQ(f.stream->interpolated.size(), before) << "nothing plays in the gap";
    f.PlayAt(70);
    EXPECT_EQ(f.stream->interpolated.back(), std::make_pair(51, 52)) << "70 - 60 + 41";
    f.PlayAt(99);
    EXPECT_EQ(f.stream->finished, 1) << "the virtual finish only at the end of the last stretch";
    EXPECT_EQ(f.stream->startedCallbacks, 2) << "the start callback once per stretch";
}

TEST(RecordingStreams, AStreamStartedLateWaitsBeforePlayback) {
    Fixture f(300, {250, 300});
    // 249 is the last cursor position before the stretch; 250 then becomes the stream's own frame
    // 0.
    for (int i : {0, 100, 249}) {
        f.PlayAt(i);
        EXPECT_EQ(f.stream->startedCallbacks, 0) << "cursor " << i;
    }
    f.PlayAt(250);
    EXPECT_EQ(f.stream->startedCallbacks, 1);
    EXPECT_EQ(f.stream->started, 1);
    EXPECT_EQ(f.stream->interpolated.back(), std::make_pair(0, 1));
}

TEST(RecordingStreams, FramesAtTheSameTimeAreNotInterpolated) {
    Fixture f(3, {0, 3});
    // Frames 0 and 1 share a time, so a fraction between them would be 0 divided by 0.
    f.replay.frameTimestamps = {0.0f, 0.0f, 0.1f};
    f.replay.frameIter = 0;
    engine::Time::time = 0.0;
    f.stream->PlayFrame();
    EXPECT_TRUE(f.stream->interpolated.empty());
}

// Stretches may touch, as in {0, 4, 4, 10}, and an end may equal the frame count because it is
// excluded. Each must hold at least one frame, and none may start before the previous end.
TEST(RecordingStreams, StretchesReadFromAFileMustLieInOrderWithinTheFrames) {
    struct Case {
        const char* name;
        std::vector<int> list;
        bool ok;
    } cases[] = {
        {"one stretch", {0, 10}, true},
        {"two stretches", {0, 4, 4, 10}, true},
        {"odd length", {0, 4, 6}, false},
        {"descending", {5, 3}, false},
        {"overlapping", {0, 6, 4, 10}, false},
        {"past the frames", {0, 11}, false},
        {"empty stretch", {2, 2}, false},
    };
    for (const auto& c : cases) {
        vg::BaseReplay replay;
        replay.frameCount = 10;
        replay.frameTimestamps.assign(10, 0.0f);
        ProbeStream stream;
        // The stream knows the limit of 10 frames only through its replay.
        stream.SetRecordingController(&replay);
        engine::MemoryStream bytes;
        engine::BinaryWriter writer(bytes);
        vg::ReplayFunctions::WriteUInt16List(writer, c.list);
        engine::MemoryStream in(bytes.ToVector(), false);
        engine::BinaryReader reader(in);
        int count = 0;
        std::vector<float> times;
        if (c.ok) {
            EXPECT_NO_THROW(stream.ReadTimeStamps(reader, count, times)) << c.name;
        } else {
            EXPECT_THROW(stream.ReadTimeStamps(reader, count, times), vg::ReplayFormatError) << c.name;
        }
    }
}
