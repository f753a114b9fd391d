/*
 * Maps between the replay's frame numbers and the stream's own frames. While recording,
 * RecordFrame extends an open stretch and EndRecording files it in startStopFrames; in playback
 * the same two index fields hold the stretch under the replay's cursor instead. The controller
 * must be set before recording, playing, writing or reading, because the frame count, cursor and
 * times all come from it.
 */
#include "replay/BaseRecordingStream.h"

#include <limits>
#include <string>

#include "replay/BaseReplay.h"
#include "replay/ReplayFunctions.h"

namespace vg {

void BaseRecordingStream::RecordFrame() {
    // The replay raises frameCount before calling its streams, so the current frame is frameCount
    // - 1. A first call at count 6 opens the stretch 5..6, one frame long.
    if (firstTimeStampIdx == -1) firstTimeStampIdx = controller->frameCount - 1;
    lastTimeStampIdx = controller->frameCount;
}

void BaseRecordingStream::EndRecording() {
    // A recording that never got a frame adds no pair, which keeps the list's length even.
    if (firstTimeStampIdx != -1 && lastTimeStampIdx != -1) {
        startStopFrames.push_back(firstTimeStampIdx);
        startStopFrames.push_back(lastTimeStampIdx);
    }
    firstTimeStampIdx = -1;
    lastTimeStampIdx = -1;
    bRecordingActive = false;
}

std::vector<int> BaseRecordingStream::StretchesForWriting() const {
    std::vector<int> stretches = startStopFrames;
    if (bRecordingActive && firstTimeStampIdx != -1 && lastTimeStampIdx != -1) {
        stretches.push_back(firstTimeStampIdx);
        stretches.push_back(lastTimeStampIdx);
    }
    return stretches;
}

int BaseRecordingStream::FramesIn(const std::vector<int>& stretches) {
    int frames = 0;
    for (size_t k = 0; k + 1 < stretches.size(); k += 2) frames += stretches[k + 1] - stretches[k];
    return frames;
}

void BaseRecordingStream::PlayFrame() {
    // Both flags are raised so that a stream barred from playing does not hold up the replay's
    // completion.
    if (!bPlaybackAllowed) {
        bFirstFrameSet = true;
        bLastFrameSet = true;
        return;
    }
    const int i = controller->GetCurrentFrameIter();
    const auto& L = startStopFrames;
    const int count = static_cast<int>(L.size());
    int passed = 0;  // frames of the complete stretches before the one the cursor is in
    // Even k is a stretch, odd k the gap after it. With {2, 5, 8, 10} and the cursor at 8, k = 0
    // adds 3 to passed and k = 2 matches, so frame1 below is 8 - 8 + 3 = 3. Past the end nothing
    // matches and the last stretch's indices stay, so it can still finish.
    for (int k = 0; k + 1 < count; ++k) {
        if (L[k] <= i && i < L[k + 1]) {
            if (k % 2 == 1) {
                firstTimeStampIdx = -1;
                lastTimeStampIdx = -1;
            } else {
                firstTimeStampIdx = L[k];
                lastTimeStampIdx = L[k + 1];
            }
            break;
        }
        if (k % 2 == 0) passed += L[k + 1] - L[k];
    }
    bFirstFrameSet = count == 0 || i >= L[0];
    bLastFrameSet = count == 0 || i >= L[count - 1] - 1;
    const int first = firstTimeStampIdx, last = lastTimeStampIdx;
    if (first == -1 || last == -1) return;
    if (i < first) {
        lastFrameInterpolationState = FrameInterpolationState::BEFORE_PLAYBACK;
        return;
    }
    // The last frame of a stretch has no successor to blend towards, so the finished phase begins
    // at last - 1.
    if (i < last - 1) {
        if (lastFrameInterpolationState != FrameInterpolationState::DURING_PLAYBACK) {
            if (OnStarted) OnStarted();
            if (bFirstFrameSet) StartedPlayback();
            lastFrameInterpolationState = FrameInterpolationState::DURING_PLAYBACK;
        }
        const auto& times = controller->frameTimestamps;
        if (i + 1 >= static_cast<int>(times.size())) return;
        float t0 = times[i];
        float frametime = times[i + 1] - t0;
        // Equal times would divide by zero. Times 1.0 and 1.1 at replay time 1.05 give an
        // interpolation of 0.5.
        if (frametime > std::numeric_limits<float>::denorm_min()) {
            int frame1 = i - first + passed;
            if (frame1 + 1 >= FrameCount()) return;
            if (!bIgnoreResults)
                Interpolate(frame1, frame1 + 1, (controller->GetReplayTime() - t0) / frametime, frametime);
        }
        return;
    }
    if (lastFrameInterpolationState != FrameInterpolationState::AFTER_PLAYBACK) {
        if (OnFinished) OnFinished();
        if (bLastFrameSet) FinishedPlayback();
        lastFrameInterpolationState = FrameInterpolationState::AFTER_PLAYBACK;
    }
}

std::vector<float> BaseRecordingStream::GetLocalTimestamps() const {
    std::vector<float> times;
    const auto& all = controller->frameTimestamps;
    auto stretches = StretchesForWriting();
    for (size_t k = 0; k + 1 < stretches.size(); k += 2)
        for (int f = stretches[k]; f < stretches[k + 1] && f < static_cast<int>(all.size()); ++f)
            times.push_back(all[f]);
    return times;
}

void BaseRecordingStream::WriteTimeStamps(engine::BinaryWriter& writer, int& count, std::vector<float>& times) const {
    ReplayFunctions::WriteUInt16List(writer, StretchesForWriting());
    times = GetLocalTimestamps();
    count = static_cast<int>(times.size());
}

void BaseRecordingStream::ReadTimeStamps(engine::BinaryReader& reader, int& count, std::vector<float>& times) {
    std::vector<int> stretches;
    ReplayFunctions::ReadUInt16List(reader, stretches);
    // Pairs of first frame and one past the last, in order, within the replay's frames.
    if (stretches.size() % 2 != 0) throw ReplayFormatError("stream: an odd start/stop list");
    // A start may equal the previous stop: {0, 5, 5, 9} passes in a 9-frame replay, {0, 5, 4, 9}
    // throws. The replay's own frame times must be read first, since frameCount is the upper
    // limit.
    int previous = 0;
    for (size_t k = 0; k < stretches.size(); k += 2) {
        int start = stretches[k], stop = stretches[k + 1];
        if (start < previous || stop <= start || stop > controller->frameCount)
            throw ReplayFormatError("stream: stretch " + std::to_string(start) + ".." + std::to_string(stop) +
                                    " does not lie in order within " + std::to_string(controller->frameCount) +
                                    " frames");
        previous = stop;
    }
    startStopFrames = std::move(stretches);
    times = GetLocalTimestamps();
    count = static_cast<int>(times.size());
}

}  // namespace vg
