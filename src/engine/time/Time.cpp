/*
 * Measures real frame time on a steady clock and sleeps off what is left of a frame's budget. Now
 * must run at the start of each frame, because EndFrame counts elapsed time from the moment Now
 * stored.
 */
#include "engine/time/Time.h"

#include <chrono>
#include <thread>

namespace engine {

namespace {
int64_t MonotonicNs() {
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

RealClock::RealClock() : startNs(MonotonicNs()) {}

double RealClock::Now() {
    frameStart = static_cast<double>(MonotonicNs() - startNs) * 1e-9;
    return frameStart;
}

void RealClock::EndFrame(int targetFrameRate) {
    if (targetFrameRate <= 0) return;
    double budget = 1.0 / targetFrameRate;
    double elapsed = static_cast<double>(MonotonicNs() - startNs) * 1e-9 - frameStart;
    // At 60 the budget is about 16.7 ms, so 10 ms of work sleeps about 6.7 ms.
    if (elapsed < budget) std::this_thread::sleep_for(std::chrono::duration<double>(budget - elapsed));
}

void Time::Reset() {
    deltaTime = unscaledDeltaTime = smoothDeltaTime = 0;
    time = unscaledTime = realtimeSinceStartup = fixedTime = 0;
    timeScale = 1;
    fixedDeltaTime = 0.02f;
    maximumDeltaTime = 0.3333333f;
    frameCount = 0;
    targetFrameRate = 60;
    inFixedStep = false;
}

}  // namespace engine
