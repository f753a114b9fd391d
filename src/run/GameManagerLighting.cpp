// The run manager's day and night cycle and the head start.
#include <algorithm>

#include "data/GameData.h"
#include "data/ThemeInfo.h"
#include "engine/input/Input.h"
#include "engine/math/Maths.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/scene/Layers.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/time/Time.h"
#include "replay/GruvelReplayManager.h"
#include "run/GameManager.h"
#include "run/HeartBeatLightController.h"
#include "run/Vehicle.h"
#include "run/VehicleAbilityManager.h"
#include "screens/run/CommonScreen.h"
#include "screens/run/SpeedoNeedle.h"
#include "ui/UIPalette.h"
#include "world/RespawnPoint.h"
#include "world/WorldBuilder.h"
#include "world/WorldSection.h"
#include "world/look/SkyboxRenderer.h"

namespace vg {

namespace {
// One full set of sun settings, so that the day light, the night light and the stored defaults can
// be picked, copied and mixed as a whole.
struct LightPose {
    glm::vec3 euler;
    engine::Color color;
    float intensity;
};

float Mix(float a, float b, float t) { return a + (b - a) * t; }
}  // namespace

// Eases the light and fog one step toward dayTarget and fogScaleTarget and writes the result out.
// The velocities are kept in members between calls, so it should run once per frame: a second call
// in the same frame would advance the fade twice.
void GameManager::ApplyThemeLighting(const ThemeInfo* theme) {
    if (!theme) return;
    const float dt = engine::Time::deltaTime;
    const ThemeInfo* alt = theme->alternateTheme.get();
    // A theme without an alternate has no night to blend to, so the blend is pinned to 0 whatever
    // dayTarget says.
    if (alt) daynight = engine::Maths::SmoothDamp(daynight, dayTarget ? 0.0f : 1.0f, dayNightVel, DayNightChangeFadeTime, dt);
    else daynight = 0;
    fogScale = engine::Maths::SmoothDamp(fogScale, fogScaleTarget, fogScaleVel, FogDistanceChangefadeTime, dt);
    theme->ApplyFogSettings(daynight, fogScale);
    theme->ApplyAmbientLightSettings(daynight);
    // The sky blends from the theme's own sky to its night counterpart's with the light.
    SkyboxRenderer::SetFader(daynight);

    const LightPose defaults{defualtLighting_eulerAngles, defualtLighting_color, defualtLighting_intensity};
    const LightPose D = theme->overrideLighting ? LightPose{theme->lightRotation, theme->lightColor, theme->lightIntensity} : defaults;
    // A night theme that does not override the light falls back to the stored defaults, not to the
    // day theme's own light.
    const LightPose N = alt && alt->overrideLighting ? LightPose{alt->lightRotation, alt->lightColor, alt->lightIntensity} : defaults;
    LightPose applied = D;
    // Near either end the pose is taken whole: below 0.001 it stays D, from 0.999 it is N. The
    // easing slows down near its target, so this ends the mixing without waiting for an exact 0 or
    // 1.
    if (alt && daynight >= 0.999f) {
        applied = N;
    } else if (alt && daynight >= 0.001f) {
        const float t = std::clamp(daynight, 0.0f, 1.0f);
        // Angles mix per axis as plain numbers, with no wrap at 360: 50 to 30 at t 0.25 gives 45.
        applied.euler = {Mix(D.euler.x, N.euler.x, t), Mix(D.euler.y, N.euler.y, t), Mix(D.euler.z, N.euler.z, t)};
        applied.color = {Mix(D.color.r, N.color.r, t), Mix(D.color.g, N.color.g, t), Mix(D.color.b, N.color.b, t),
                         Mix(D.color.a, N.color.a, t)};
        applied.intensity = Mix(D.intensity, N.intensity, t);
        // The day flag follows the visible light, not dayTarget, and turns at 0.8 in both
        // directions. Testing the flag as well raises the event once per crossing: at 0.85 with
        // day still true it raises true (night), and at 0.87 on the next frame nothing happens.
        if (daynight < 0.8f && !day) {
            day = true;
            DayNightChanged.Raise(false);
        } else if (daynight > 0.8f && day) {
            day = false;
            DayNightChanged.Raise(true);
        }
    }
    engine::render::Light* light = mainLight ? mainLight->GetComponent<engine::render::Light>() : nullptr;
    if (engine::Transform* xf = mainLightXf.Get()) xf->SetLocalEulerAngles(applied.euler);
    if (light) {
        light->color = applied.color;
        light->intensity = applied.intensity;
    }
    // The sun's flare fades out as the night comes.
    if (engine::Transform* xf = mainLightXf.Get()) LensflareRig::UpdateDirection(xf->Forward());
    LensflareRig::UpdateIntensity(1 - daynight);
    engine::render::Material::SetGlobalFloat("_NightDay", daynight);
    if (auto set = ThemeInfoSet::instance())
        set->ApplyToGoochMaterials([this](engine::render::Material& m) { m.SetFloat("_NightDay", daynight); });
}

void GameManager::UpdateThemeLighting() {
    ApplyThemeLighting(ThemeInfo::current().get());
    // The target stays where the key left it after release. Period wins when both keys are held.
    if (engine::Input::GetKey(engine::KeyCode::Period)) fogScaleTarget = 1;
    else if (engine::Input::GetKey(engine::KeyCode::Comma)) fogScaleTarget = 0.25f;
    // The test uses the time from before this frame's step, so the change comes one frame after
    // the limit is passed. With half-second frames the timer reads 30, then 30.5, and the first
    // change falls on the frame that starts at 30.5.
    const float before = timeSinceLastThemeLightingChange;
    if (!GruvelReplayManager::PlayingReplay(false)) timeSinceLastThemeLightingChange += engine::Time::deltaTime;
    // Held daylight blocks the change while the timer still runs. The first change is due after 30
    // seconds, later ones after 45.
    if (!heldDaylight && before > (firstThemeLightingChange ? kFirstLightingChange : kLightingChange)) {
        timeSinceLastThemeLightingChange = 0;
        dayTarget = !dayTarget;
        // Called after the flip, so the replay manager gets the new target.
        GruvelReplayManager::ChangeDayNight(dayTarget);
        firstThemeLightingChange = false;
    }
}

// Moves the target only; ApplyThemeLighting then fades toward it. The timer restarts, so the next
// automatic change is a full period away.
void GameManager::ToggleLighting() {
    dayTarget = !dayTarget;
    timeSinceLastThemeLightingChange = 0;
}

void GameManager::ChangeLighting(bool value) {
    dayTarget = value;
    timeSinceLastThemeLightingChange = 0;
}

bool GameManager::GetNight() const {
    auto theme = ThemeInfo::current();
    if (!theme) return false;
    // Uses the day flag, so the answer switches when the fade crosses 0.8, not when the target
    // flips. The alternate theme's own night flag decides the result.
    if (theme->alternateTheme && !day) return theme->alternateTheme->night;
    return theme->night;
}

// ---- head start ----

void GameManager::UpdateHeadstart() {
    Vehicle* v = playerVehicle.Get();
    if (!v) return;
    const float dt = engine::Time::deltaTime;
    // HeadStartNow is the phase: 1 start, 2 flight, 3 descent to the landing point, 0 none. Phase
    // 1 falls straight through into the flight in the same frame.
    if (HeadStartNow == 1) {
        CommonScreen::DisplayFeedbackText("Boosting!");
        StreakController::Activate();
        OnToggleHeadstart.Raise(true);
        HeadStartNow = 2;
        headstartFlash = HeartBeatLightController::CreateFlash(ColorManager::Instance()->purple, 0.2f, 1.1f, 0.5f);
        // The flash's timer stands still for the whole flight and is resumed at landing.
        if (headstartFlash) headstartFlash->PauseTimer();
    }
    v->SetEnabled(false);
    engine::SceneObject* collision = v->Owner().Find("Body/Collision");
    if (collision) collision->SetActive(false);
    // The vehicle's place is its body's: the root rides along at the body's rest offset.
    engine::Transform& car = v->xForm ? *v->xForm.Get() : v->GetTransform();
    engine::Rigidbody* body = v->rBody.Get();
    WorldBuilder* builder = worldBuilder.Get();

    glm::vec3 target = HeadStartTarget;
    if (HeadStartNow == 2) {
        WorldSection* s = builder ? builder->GetSectionAtWorldZ(car.Position().z) : nullptr;
        engine::Transform* end = s ? s->GetEndPoint() : nullptr;
        // Aims 20 above the end of the section below, or above a point 50 ahead when there is no
        // section or end point.
        target = (end ? end->Position() : car.Position() + glm::vec3(0, 0, 50)) + glm::vec3(0, 20, 0);
    }
    const float run = GameData::travelledDistance;
    // Early in the run the aim is lifted to make the vehicle climb: by 200 at distance 0, 100 at
    // 25 and nothing from 50 on.
    if (run < 50) target.y += (1 - run / 50) * 200;
    const glm::vec3 d = target - car.Position();
    const float L = glm::length(d);
    float a = 1;
    // Speed grows with the distance travelled: 15 at 0, 165 at 125, and 315 from 250 on.
    const float speed = std::min(1.0f, run / 250) * 300 + 15;
    if (HeadStartNow == 3) {
        // The step never passes the landing point, so a low frame rate cannot hover around it.
        const float step = std::min(1.0f, L < 150 ? L / 150 + 0.1f : 1.0f) * speed * dt;
        // With a 0.1 s frame at speed 315 and 3 left to go, the step is 0.12 * 315 * 0.1 = 3.78,
        // so the vehicle lands now.
        if (glm::dot(d, d) < 0.5f || step >= L) {
            // Must come before ResetHeadstart, which zeroes HeadStartTarget.
            v->MoveBody(HeadStartTarget, landingRotation);
            if (body) {
                body->SetIsKinematic(false);
                // Clears just the rotation freeze set during the flight; other constraints stay.
                body->SetConstraints(body->Constraints() & ~engine::RigidbodyConstraints::FreezeRotation);
                body->SetVelocity({0, 0, 5});
                body->SetAngularVelocity({0, 0, 0});
            }
            if (collision) collision->SetActive(true);
            v->DelayCrashCheck(3);
            v->SetEnabled(true);
            ResetHeadstart();
            if (VehicleAbilityManager* abilities = VehicleAbilityManager::instance.Get())
                abilities->ActivateAbility(Vehicle::Ability::Shield, 0);
            if (headstartFlash) headstartFlash->ResumeTimer();
            headstartFlash.reset();
            return;
        }
        // Slows down over the last stretch: 0.6 of the speed at 75 away, full speed from 135. The
        // added 0.1 keeps the approach from stalling near the point.
        a = L < 150 ? std::min(1.0f, L / 150 + 0.1f) : 1.0f;
    }
    // Already at the target there is no direction, and dividing by a zero length would give NaN.
    const glm::vec3 dir = L > 1e-5f ? d / L : glm::vec3(0);
    // During the flight MoveBody alone places the vehicle, so physics must not turn it or carry it
    // along.
    if (body) {
        body->SetConstraints(body->Constraints() | engine::RigidbodyConstraints::FreezeRotation);
        body->SetIsKinematic(true);
        body->SetVelocity({0, 0, 0});
        body->SetAngularVelocity({0, 0, 0});
    }
    v->MoveBody(car.Position() + dir * a * speed * dt, car.Rotation());
    // The landing point is chosen once, on leaving phase 2. This frame's move is already done, so
    // the descent starts on the next one.
    if (HeadStartNow == 2 && run > static_cast<float>(HeadStartLength)) {
        HeadStartNow = 3;
        // Land at the first respawn point ahead, else at the end of the last section built.
        WorldSection* s = builder ? builder->GetSectionAtWorldZ(car.Position().z) : nullptr;
        engine::Transform* mark = nullptr;
        // Keeps the last section walked, since s is null once the search runs out.
        WorldSection* last = s;
        for (; s; s = builder->GetNextSection(s)) {
            last = s;
            // Only a point ahead: the section under the vehicle may hold one it has passed.
            for (RespawnPoint* p : s->Owner().GetComponentsInChildren<RespawnPoint>(false))
                if (p->GetTransform().Position().z > car.Position().z) {
                    mark = &p->GetTransform();
                    break;
                }
            if (mark) break;
        }
        glm::vec3 markPos = mark ? mark->Position() : (last && last->GetEndPoint() ? last->GetEndPoint()->Position() : car.Position());
        const uint32_t ground = engine::Layers::GetMask({"Ground"});
        engine::RaycastHit hit;
        glm::vec3 point = markPos, normal{0, 1, 0};
        // Looks down first, then up, 2 units each way. If both miss, the mark itself counts as the
        // ground with a straight up normal.
        if (engine::Physics::Raycast(markPos, {0, -1, 0}, &hit, 2, ground, engine::QueryTriggerInteraction::Ignore) ||
            engine::Physics::Raycast(markPos, {0, 1, 0}, &hit, 2, ground, engine::QueryTriggerInteraction::Ignore)) {
            point = hit.point;
            normal = hit.normal;
        }
        // Two units off the ground along its normal: a mark at height 10 over flat ground at 8.5
        // gives 10.5.
        HeadStartTarget = point + 2.0f * normal;
        // Land facing along the road there.
        landingRotation = mark ? mark->Rotation() : (last && last->GetEndPoint() ? last->GetEndPoint()->Rotation() : glm::quat(1, 0, 0, 0));
        // The respawn point itself moves to the landing place, so later readers of its position
        // see the new one.
        if (mark) mark->SetPosition(HeadStartTarget);
        StreakController::Deactivate();
        // Listeners hear the end when the descent begins, not at touchdown.
        OnToggleHeadstart.Raise(false);
    }
}

// Ends the head start and spends one from the stored count, if any is left. Clearing HeadStartNow
// makes Headstarting() false.
void GameManager::ResetHeadstart() {
    HeadStartNow = 0;
    HeadStartTarget = {0, 0, 0};
    HeadStartLength = 0;
    if (GameData::GetTotalHeadstartCount() > 0) GameData::SpendHeadstart();
}

}  // namespace vg
