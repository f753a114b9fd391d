#pragma once

#include "engine/event/Event.h"
#include "engine/input/Input.h"
#include "engine/scene/Component.h"

namespace vg {

// Turns the player's input into one steering value (-1 full left .. 1 full right), sampled every
// physics step, and after the crash into the tilt with which the player nudges the thrown rider.
// Touch (or a held mouse button) steers by screen half; a controller by its D-pad or left stick;
// the arrow keys and A/D act as the D-pad. Lives on the persistent root "Global".
class InputManager : public engine::Component {
public:
    static void Describe(engine::Fields<InputManager>& f);

    static inline engine::Ref<InputManager> instance;
    static inline float steeringInputValue = 0;
    static inline bool steering = false;
    static inline float tiltInput = 0;

    float currentSteeringSensitivity = 10;  // per second while a side is held
    float straightenRate = 1;               // per second back to 0
    int screenMid = 0;                      // touches left of it steer left
    engine::Touch touch;
    bool inFlip = false;       // a flip ramp is rolling the vehicle
    bool testSteering = false;  // sample steering outside a run

    void UpdateScreenMid();
    void TurnLeft();
    void TurnRight();
    void Straighten();

    // Controller readings, through the controller layer.
    static float DPadX();
    static float LeftStickX();
    static float RightStickX();
    static bool UsingGamepad();

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void FixedUpdate() override;
    void OnDestroy() override;

private:
    void SampleSteering();

    engine::Subscription onOrientation;
    engine::Subscription onSceneLoaded;
};

}  // namespace vg
