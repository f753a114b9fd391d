/*
 * Reads touch, D-pad, keys and sticks and reduces them to the static steeringInputValue, or to
 * tiltInput once the player's vehicle has crashed. FixedUpdate first decides from the game's state
 * whether to sample, clear or leave the values; SampleSteering then picks the device. The values
 * are static, so they outlive a scene and are reset in Awake and on each scene load while the
 * component is enabled. TurnLeft, TurnRight and Straighten change the value by a rate times the
 * fixed time step.
 */
#include "run/InputManager.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "engine/input/Screen.h"
#include "engine/scene/SceneManager.h"
#include "engine/time/Time.h"
#include "run/GameManager.h"
#include "run/Vehicle.h"
#include "ui/Gamepad.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(InputManager, "InputManager");

void InputManager::Describe(engine::Fields<InputManager>& f) {
    f.Field("straightenRate", &InputManager::straightenRate);
    f.Field("testSteering", &InputManager::testSteering);
}

void InputManager::Awake() {
    instance = this;
    steeringInputValue = 0;
    steering = false;
    inFlip = false;
    UpdateScreenMid();
    // The desktop's stand-in for the phone's tilt: Q and E lean the device.
    engine::Input::SetTiltKeys(engine::KeyCode::Q, engine::KeyCode::E);
}

void InputManager::OnDestroy() {
    // A later InputManager may have taken over instance, and its reference must survive this one's
    // destruction.
    if (instance.Get() == this) instance.Reset();
}

void InputManager::Start() { currentSteeringSensitivity = 10; }

void InputManager::OnEnable() {
    onOrientation = GameManager::onOrientationChanged.Subscribe([this] { UpdateScreenMid(); });
    onSceneLoaded = engine::SceneManager::onSceneLoaded.Subscribe(
        [](engine::Scene&, engine::LoadSceneMode) { steeringInputValue = 0; });
}

void InputManager::OnDisable() {
    onOrientation = {};
    onSceneLoaded = {};
}

void InputManager::UpdateScreenMid() { screenMid = engine::Screen::Width() / 2; }

void InputManager::TurnLeft() {
    steering = true;
    // At sensitivity 10 and a fixed step of 0.02 s this moves 0.2 a call, so a held touch goes
    // from 0 to -1 in five steps.
    steeringInputValue = std::max(-1.0f, steeringInputValue - currentSteeringSensitivity * engine::Time::fixedDeltaTime);
}

void InputManager::TurnRight() {
    steering = true;
    steeringInputValue = std::min(1.0f, steeringInputValue + currentSteeringSensitivity * engine::Time::fixedDeltaTime);
}

void InputManager::Straighten() {
    float step = straightenRate * engine::Time::fixedDeltaTime;
    // Stopping at 0 keeps a large step from swinging the steering to the other side.
    if (steeringInputValue > 0) steeringInputValue = std::max(0.0f, steeringInputValue - step);
    else if (steeringInputValue < 0) steeringInputValue = std::min(0.0f, steeringInputValue + step);
}

// The controller layer's D-pad (the arrow keys on a keyboard), with A and D as the desktop's
// second pair of steering keys.
float InputManager::DPadX() {
    using engine::KeyCode;
    // A and D held together cancel out, and the clamp keeps a key plus the D-pad within full lock.
    float keys = (engine::Input::GetKey(KeyCode::D) ? 1.0f : 0.0f) - (engine::Input::GetKey(KeyCode::A) ? 1.0f : 0.0f);
    return std::clamp(Gamepad::GetAxis(Gamepad::Axis::D_PAD_X) + keys, -1.0f, 1.0f);
}

float InputManager::LeftStickX() { return Gamepad::GetAxis(Gamepad::Axis::L_JOYSTICK_X); }
float InputManager::RightStickX() { return Gamepad::GetAxis(Gamepad::Axis::R_JOYSTICK_X); }
bool InputManager::UsingGamepad() { return Gamepad::UsingGamepad(); }

void InputManager::FixedUpdate() {
    GameManager* manager = GameManager::instance.Get();
    if (manager && manager->screenshotMode) {
        tiltInput = 0;
        steeringInputValue = 0;
        return;
    }
    if (!GameManager::gameStarted) {
        // Before a run starts the last values are left as they are unless testSteering is set.
        // During a run testSteering also bypasses the crash and ghost checks below.
        if (testSteering) SampleSteering();
        return;
    }
    if (!testSteering) {
        if (!manager) return;
        Vehicle* vehicle = manager->playerVehicle.Get();
        if (vehicle && vehicle->crashed) {
            steeringInputValue = 0;
            float tilt = 0;
            glm::vec3 a = engine::Input::Acceleration();
            if (glm::length(a) > 1e-5f) {
                // Normalizing leaves only the lean, not the strength of the reading. Past 0.25,
                // about 14.5 degrees from level, it counts as a full 1 or -1; the length test
                // above avoids dividing by zero.
                float x = glm::normalize(a).x;
                tilt = x > 0.25f ? 1.0f : x < -0.25f ? -1.0f : 0.0f;
            }
            // The sources are added without a clamp, so tiltInput can go beyond -1..1.
            tiltInput = engine::Input::GetAxis("Horizontal") + tilt + (UsingGamepad() ? RightStickX() : 0.0f);
            return;
        }
        if (vehicle && vehicle->bGhost) return;
    }
    SampleSteering();
}

void InputManager::SampleSteering() {
    steering = false;
    // Touch comes first, then the D-pad; the stick is read only if neither has set steering.
    if (engine::Input::TouchCount() > 0) {
        touch = engine::Input::GetTouch(0);
        if (touch.position.x < static_cast<float>(screenMid)) TurnLeft();
        else TurnRight();
        steering = true;
    } else {
        float pad = DPadX();
        // The pad replaces the old value, so the gradual build-up applies to touch. With a step of
        // 0.2, a pad at 0.5 gives 0.7 each time, and a full pad gives 1 at once.
        steeringInputValue = pad;
        if (std::abs(pad) > 0.2f) {
            if (pad < 0) TurnLeft();
            else TurnRight();
        }
    }
    if (!steering) {
        float x = LeftStickX();
        if (std::abs(x) > 0.2f) {
            steering = true;
            // Squaring with the sign kept softens small movements: 0.5 steers 0.25 and -0.5 steers
            // -0.25.
            steeringInputValue = x * std::abs(x);
        } else if (steeringInputValue != 0) {
            Straighten();
        }
    }
}

}  // namespace vg
