#pragma once

#include <cstddef>
#include <functional>

namespace platform {

// Delivers the services' callbacks on the main thread, never inside the call that caused them:
// work posted during frame N (or between frames) runs at the earliest in the pump of frame N+1,
// in posting order. Delays count unscaled time, so notices keep coming while the game is paused
// with a time scale of 0. Posting is safe from any thread.
class Dispatch {
public:
    static void Post(std::function<void()> work);
    static void PostAfter(double realSeconds, std::function<void()> work);
    static void PostAfterFrames(int frames, std::function<void()> work);
    // Runs `tick` once per frame (from the next frame on) until it returns false.
    static void EveryFrame(std::function<bool()> tick);

    static size_t Pending();  // posted work not run yet (tickers not counted)
    static void Clear();      // drops everything queued (the engine's shutdown does this)

    // Joins the engine's frame; Post and the service registry call it on the main thread.
    static void EnsureInstalled();
};

}  // namespace platform
