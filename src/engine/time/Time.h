#pragma once

#include <cstdint>
#include <memory>

namespace engine {

// Where frame times come from: real time in the windowed player, a virtual clock headless and in
// tests (fixed frame time, never sleeps, reproducible).
class FrameClock {
public:
    virtual ~FrameClock() = default;
    // Seconds since the clock started; read once at the start of each frame.
    virtual double Now() = 0;
    // Called at the end of a frame; a real clock may sleep here to honour the target frame rate.
    virtual void EndFrame(int /*targetFrameRate*/) {}
};

class VirtualClock : public FrameClock {
public:
    explicit VirtualClock(double frameTime = 1.0 / 60.0) : frameTime(frameTime) {}
    double Now() override { return now; }
    void EndFrame(int) override { now += frameTime; }
    void SetFrameTime(double seconds) { frameTime = seconds; }
    double FrameTime() const { return frameTime; }
    void Advance(double seconds) { now += seconds; }  // a hitch, as a test sees one

private:
    double frameTime;
    double now = 0;
};

class RealClock : public FrameClock {
public:
    RealClock();
    double Now() override;
    void EndFrame(int targetFrameRate) override;

private:
    int64_t startNs;
    double frameStart = 0;
};

// The frame's times, as every component reads them.
struct Time {
    static inline float deltaTime = 0;           // scaled; the fixed step inside fixed-step callbacks
    static inline float unscaledDeltaTime = 0;
    static inline float smoothDeltaTime = 0;
    static inline double time = 0;               // game time; the step's time inside fixed steps
    static inline double unscaledTime = 0;
    static inline double realtimeSinceStartup = 0;
    static inline double fixedTime = 0;          // game time of the last fixed step
    static inline float timeScale = 1;           // >= 0; 0 pauses game time and fixed steps
    static inline float fixedDeltaTime = 0.02f;
    static inline float maximumDeltaTime = 0.3333333f;
    static inline int64_t frameCount = 0;
    static inline int targetFrameRate = 60;      // <= 0: as fast as the display allows
    static inline bool inFixedStep = false;

    static void Reset();
};

}  // namespace engine
