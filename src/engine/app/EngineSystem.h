#pragma once

namespace engine {

// A back end that takes part in the frame (window and input, physics, animation, rendering,
// audio). Systems run in the order they were added, within each phase.
class EngineSystem {
public:
    virtual ~EngineSystem() = default;
    virtual void Pump() {}                     // window, system events, input state
    virtual void PhysicsStep(float /*dt*/) {}  // one simulation step and its contact callbacks
    virtual void Animate() {}                  // animators and their events
    virtual void Render() {}                   // layout, cameras, canvases, present
    virtual void EndFrame() {}                 // after destruction: audio and the like
    virtual void Shutdown() {}
};

}  // namespace engine
