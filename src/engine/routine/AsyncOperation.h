#pragma once

#include <memory>
#include <vector>

namespace engine {

enum class LoadPriority { Low = 0, BelowNormal = 1, Normal = 2, High = 4 };

// Work that finishes over several frames (a resource load, a scene load, an unload, a platform
// task). Routines can await it; the frame loop polls the ones that need polling.
class AsyncOperation {
public:
    virtual ~AsyncOperation() = default;
    bool IsDone() const { return done; }
    float Progress() const { return progress; }
    LoadPriority priority = LoadPriority::Normal;

    // Called once per frame on the main thread until it returns true (finished).
    virtual bool Poll() { return done; }

    // Registers an operation for polling; finished ones drop out.
    static void Track(std::shared_ptr<AsyncOperation> op);
    static void PollAll();
    static void ResetAll();

protected:
    void Finish() {
        progress = 1;
        done = true;
    }
    bool done = false;
    float progress = 0;
};

// An operation that some other code completes by hand (tests, platform stand-ins).
class ManualOperation : public AsyncOperation {
public:
    void Complete() { Finish(); }
    void SetProgress(float p) { progress = p; }
};

}  // namespace engine
