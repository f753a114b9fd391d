/*
 * Runs the crate-picking scene: it fills up to three crates with hidden prize models, takes one
 * pick by stick or touch, then opens the crates and moves the camera to the winner. Awake finds
 * the scene parts by name, Init must supply the pool before a pick is accepted, and SelectPrize
 * starts the chain of routines from opening through effects to focus. The flags focusing and
 * sequenceComplete decide who may write the camera size and crate scales at each stage. Crates,
 * slots, prizes and scalers share one index from 0 to 2.
 */
#include "screens/shop/PrizeScreenCameraController.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "data/CostumeItemInfo.h"
#include "data/VehicleInfo.h"
#include "engine/anim/Animator.h"
#include "engine/anim/AnimatorController.h"
#include "engine/input/Input.h"
#include "engine/input/Screen.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Camera.h"
#include "engine/render/Renderer.h"
#include "engine/resources/Resources.h"
#include "engine/resources/Template.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/Layers.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/time/Time.h"
#include "run/AudioFader.h"
#include "run/GameManager.h"
#include "run/Vehicle.h"
#include "screens/items/ItemPreviewObject.h"
#include "ui/Gamepad.h"
#include "world/Motion.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(Touchable, "Touchable");
ENGINE_REGISTER_COMPONENT(PrizeScreenCameraController, "PrizeScreenCameraController");
ENGINE_REGISTER_COMPONENT(PrizeCrate, "PrizeCrate");

namespace {
constexpr float kStickThreshold = 0.25f;
constexpr float kRayLength = 200;
constexpr glm::vec3 kDollOffset{1.5f, 0, 0}, kVehicleOffset{-0.8f, 0, 0};

// Depth-first search that tests the root itself first. The first match wins, so a duplicate name
// deeper or later in the tree is not reached.
engine::SceneObject* FindNamed(engine::SceneObject& root, std::string_view name) {
    if (root.Name() == name) return &root;
    engine::Transform& xf = root.GetTransform();
    for (size_t i = 0; i < xf.ChildCount(); ++i)
        if (engine::SceneObject* found = FindNamed(xf.GetChild(i)->Owner(), name)) return found;
    return nullptr;
}
// Builds the scene's numbered names: ("Prize_", 2, "_xForm") gives "Prize_02_xForm". The fixed
// zero suits single digits only.
std::string Numbered(const char* prefix, int k, const char* suffix = "") {
    return std::string(prefix) + "0" + std::to_string(k) + suffix;
}
}  // namespace

void Touchable::Describe(engine::Fields<Touchable>& f) { f.Field("touchID", &Touchable::touchID); }

void PrizeCrate::Describe(engine::Fields<PrizeCrate>& f) {
    f.Field("index", &PrizeCrate::index);
    f.Operation("Revealed", &PrizeCrate::Revealed);
}

void PrizeCrate::Revealed() {
    // The controller is looked up from the crate's parents at call time, so a crate placed outside
    // such a hierarchy reports nothing.
    auto* root = Owner().GetComponentInParent<PrizeScreenCameraController>(true);
    if (!root) return;
    switch (index) {
        case 0: root->Prize_01_Revealed(); break;
        case 1: root->Prize_02_Revealed(); break;
        // Any index other than 0 or 1 is treated as the third crate.
        default: root->Prize_03_Revealed(); break;
    }
}

void PrizeScreenCameraController::Describe(engine::Fields<PrizeScreenCameraController>& f) {
    f.Field("transitionTime", &PrizeScreenCameraController::transitionTime);
    f.Field("secondCrateDelay", &PrizeScreenCameraController::secondCrateDelay);
    f.Field("thirdCrateDelay", &PrizeScreenCameraController::thirdCrateDelay);
    f.Field("focusDelay", &PrizeScreenCameraController::focusDelay);
    f.Field("FXDelay", &PrizeScreenCameraController::FXDelay);
    f.Field("orthoStartBase", &PrizeScreenCameraController::orthoStartBase);
    f.Field("orthographicEndBaseWidth", &PrizeScreenCameraController::orthographicEndBaseWidth);
    f.Field("minEndOrthoSize", &PrizeScreenCameraController::minEndOrthoSize);
    f.Field("transitionCurve", &PrizeScreenCameraController::transitionCurve);
    f.Field("buttonMask", &PrizeScreenCameraController::buttonMask);
    f.Field("musicFader", &PrizeScreenCameraController::musicFader);
    f.Operation("Prize_01_Revealed", &PrizeScreenCameraController::Prize_01_Revealed);
    f.Operation("Prize_02_Revealed", &PrizeScreenCameraController::Prize_02_Revealed);
    f.Operation("Prize_03_Revealed", &PrizeScreenCameraController::Prize_03_Revealed);
}

// The chosen crate trades places with crate 0, so it opens first and each crate still appears
// exactly once: choosing 2 gives 2, 1, 0.
std::array<int, 3> PrizeScreenCameraController::OpeningOrder(int chosen) {
    switch (chosen) {
        case 1: return {1, 0, 2};
        case 2: return {2, 1, 0};
        default: return {0, 1, 2};
    }
}

engine::Transform* PrizeScreenCameraController::PrizeRoot(int i) const {
    // An index outside 0..2 gives null, so callers can pass an unset selection of -1.
    return i >= 0 && i < 3 ? prizeRoot[size_t(i)].Get() : nullptr;
}
engine::Transform* PrizeScreenCameraController::Slot(int i) const { return i >= 0 && i < 3 ? LS_Pos[size_t(i)].Get() : nullptr; }

// ---- life ----

void PrizeScreenCameraController::Awake() {
    instance = this;
    engine::SceneObject& root = Owner();
    auto xf = [&](const std::string& name) -> engine::Transform* {
        engine::SceneObject* o = FindNamed(root, name);
        // A missing object becomes null, and the code that uses these references tests for it, so
        // an incomplete scene loses that part only.
        return o ? &o->GetTransform() : nullptr;
    };
    for (int i = 0; i < 3; ++i) {
        int k = i + 1;
        LS_Pos[size_t(i)] = xf(Numbered("LS_Pos_", k));
        PT_Pos[size_t(i)] = xf(Numbered("PT_Pos_", k));
        prizeRoot[size_t(i)] = xf(Numbered("PrizeRoot_", k));
        prizeOffset[size_t(i)] = xf(Numbered("Prize_", k, "_xForm"));
        // Crate and touch collider are looked up under their own root because all three roots use
        // the same child names.
        engine::SceneObject* r = prizeRoot[size_t(i)] ? &prizeRoot[size_t(i)]->Owner() : nullptr;
        crateRoot[size_t(i)] = r ? r->FindChild("CarCrate") : nullptr;
        touchColliders[size_t(i)] = r ? r->FindChild("TouchCollider") : nullptr;
        prizeAnimator[size_t(i)] = crateRoot[size_t(i)] ? crateRoot[size_t(i)]->GetComponent<engine::Animator>() : nullptr;
    }
    effects = FindNamed(root, "FX");
    audioSource = FindNamed(root, "Audio");
    if (engine::SceneObject* camRoot = FindNamed(root, "CamRoot"))
        if (engine::SceneObject* c = camRoot->FindChild("Camera")) {
            cameraXForm = &c->GetTransform();
            cam = c->GetComponent<engine::render::Camera>();
        }
    // Comes after the camera lookup; before it, the sizes would be computed but not applied.
    CalculateOrthoSize();
}

void PrizeScreenCameraController::OnDestroy() {
    if (instance.Get() == this) instance = nullptr;
}

void PrizeScreenCameraController::OnEnable() {
    // Enabling makes the screen pickable again and puts the gamepad highlight on the middle crate,
    // which Init clamps if there are fewer.
    selectedPrizeIndex = -1;
    gamepadSelectedPrize = 1;
    gamepadActionNotHeldDownOnStart = true;
    // Starts blocked so that a stick already pushed when the screen opens does not move the
    // highlight until it returns to centre.
    gamepadRepeatedInputBlocker = true;
    prizeScalers = {1, 1, 1};
    engine::Ref<PrizeScreenCameraController> self(this);
    orientationChanged = GameManager::onOrientationChanged.Subscribe([self] {
        if (auto* c = self.Get()) c->UpdateOrientation();
    });
    CalculateOrthoSize();
    SetPrizePositions();
}

void PrizeScreenCameraController::OnDisable() { orientationChanged = {}; }

void PrizeScreenCameraController::UpdateOrientation() {
    CalculateOrthoSize();
    SetPrizePositions();
}

void PrizeScreenCameraController::CalculateOrthoSize() {
    int w = engine::Screen::Width(), h = engine::Screen::Height();
    float aspect = w > 0 && h > 0 ? float(w) / float(h) : 16.0f / 9.0f;
    // An orthographic size is half the visible height, so dividing by the aspect keeps the visible
    // width constant. A base of 16 on a 1920 x 1080 screen gives 16 / 1.778 / 2 = 4.5, which shows
    // 9 units high and 16 wide.
    startOrthoSize = orthoStartBase / aspect / 2;
    // The lower limit matters on wide screens, where a high aspect would otherwise zoom in too
    // far.
    endOrthoSize = std::max(orthographicEndBaseWidth / aspect / 2, minEndOrthoSize);
    engine::render::Camera* c = cam.Get();
    if (!c) return;
    // The size is written only at rest. While focusing is set neither branch runs, because
    // FocusOnPrize is blending the size itself.
    if (sequenceComplete) c->orthographicSize = endOrthoSize;
    else if (!focusing) c->orthographicSize = startOrthoSize;
}

// ---- the pool ----

void PrizeScreenCameraController::Init(const std::vector<const VehicleInfo*>& vehicles,
                                       const std::vector<const CostumeItemInfo*>& costumes) {
    // The longer list sets the number of crates. Three vehicles and one costume give three crates,
    // of which only the first holds both.
    prizeCount = int(std::min<size_t>(std::max(vehicles.size(), costumes.size()), MAX_PRIZE_COUNT));
    // Needs prizeCount, and goes before CreatePrizes so that the models are added to crates
    // already in place.
    SetPrizeDisplayPositions();
    // An empty pool leaves picking off, so neither input path can start the sequence.
    selectingEnabled = prizeCount > 0;
    for (int i = 0; i < 3; ++i)
        if (engine::SceneObject* r = crateRoot[size_t(i)].Get()) r->SetActive(i < prizeCount);
    for (int i = 0; i < 3; ++i)
        if (prizeRoot[size_t(i)]) prizeRoot[size_t(i)]->Owner().SetActive(i < prizeCount);
    // With one prize the default highlight of 1 becomes 0; the inner max keeps the upper bound
    // from going negative for an empty pool.
    gamepadSelectedPrize = std::clamp(gamepadSelectedPrize, 0, std::max(prizeCount - 1, 0));
    for (int i = 0; i < 3; ++i)
        if (engine::SceneObject* t = touchColliders[size_t(i)].Get(); t && i >= prizeCount) t->SetActive(false);
    CreatePrizes(vehicles, costumes);
}

void PrizeScreenCameraController::SetPrizeDisplayPositions() {
    auto seat = [&](int i) {
        engine::Transform* r = prizeRoot[size_t(i)].Get();
        engine::Transform* slot = LS_Pos[size_t(i)].Get();
        if (!r || !slot) return;
        // Parented without keeping the world pose, then zeroed, so the crate sits exactly on its
        // slot.
        r->SetParent(slot, false);
        r->SetLocalPosition({0, 0, 0});
    };
    if (prizeCount >= 3) {
        for (int i = 0; i < 3; ++i) seat(i);
    } else if (prizeCount == 2) {
        seat(0);
        seat(1);
        // The two crates stand between the three slots.
        float x[3];
        // All three positions are read before any slot moves, because the middle one enters both
        // midpoints. Slots at -4, 0 and 4 put the two crates at -2 and 2.
        for (int i = 0; i < 3; ++i) x[i] = LS_Pos[size_t(i)] ? LS_Pos[size_t(i)]->Position().x : 0;
        for (int i = 0; i < 2; ++i)
            if (engine::Transform* slot = LS_Pos[size_t(i)].Get()) {
                glm::vec3 p = slot->LocalPosition();
                slot->SetLocalPosition({(x[i] + x[i + 1]) * 0.5f, p.y, p.z});
            }
    } else {
        // A single crate takes slot 0, which is then centred by setting its local x to 0 with y
        // and z kept.
        seat(0);
        if (engine::Transform* slot = LS_Pos[0].Get()) {
            glm::vec3 p = slot->LocalPosition();
            slot->SetLocalPosition({0, p.y, p.z});
        }
    }
}

void PrizeScreenCameraController::SetPrizePositions() {
    for (int i = 0; i < prizeCount && i < 3; ++i) {
        engine::Transform* r = prizeRoot[size_t(i)].Get();
        engine::Transform* slot = LS_Pos[size_t(i)].Get();
        if (!r || !slot) continue;
        r->SetParent(slot, false);
        r->SetLocalPosition({0, 0, 0});
    }
    // The effects object is not a child of the crate, so it has to be moved again whenever the
    // winner may have shifted.
    if ((sequenceComplete || focusing) && effects && winningRoot) effects->GetTransform().SetPosition(winningRoot->Position());
}

void PrizeScreenCameraController::CreatePrizes(const std::vector<const VehicleInfo*>& vehicles,
                                               const std::vector<const CostumeItemInfo*>& costumes) {
    prizes.clear();
    int ui = engine::Layers::NameToLayer("UI");
    for (int i = 0; i < prizeCount; ++i) {
        // The lists can differ in length; an index past the end of one simply leaves that half of
        // the prize null.
        const CostumeItemInfo* costume = size_t(i) < costumes.size() ? costumes[size_t(i)] : nullptr;
        const VehicleInfo* vehicle = size_t(i) < vehicles.size() ? vehicles[size_t(i)] : nullptr;
        PrizeInfo prize(costume, vehicle);
        engine::SceneObject* crate = crateRoot[size_t(i)].Get();
        std::vector<engine::render::Renderer*> renderers;
        if (costume && crate) {
            if (engine::SceneObject* doll = engine::Instantiate(costume->GetDollPath(), crate)) {
                costume->ApplyCostume(doll);
                doll->SetName("Doll");
                MakeDisplayCopy(*doll, ui);
                if (auto* animator = doll->GetComponentInChildren<engine::Animator>(true))
                    if (auto controller = engine::Resources::Load<engine::AnimatorController>(costume->GetAnimationPath()))
                        animator->SetController(controller);
                // The offsets apply only when a crate holds both: the doll stands at x 1.5 and the
                // vehicle at -0.8. Alone, either one is centred.
                doll->GetTransform().SetLocalPosition(vehicle ? kDollOffset : glm::vec3(0));
                for (auto* r : doll->GetComponentsInChildren<engine::render::Renderer>(true)) renderers.push_back(r);
            }
        }
        if (vehicle && crate)
            if (auto tmpl = vehicle->LoadPrefab())
                if (engine::SceneObject* car = engine::Instantiate(*tmpl, crate)) {
                    car->GetTransform().SetLocalPosition(costume ? kVehicleOffset : glm::vec3(0));
                    car->GetTransform().SetLocalRotation(glm::quat(1, 0, 0, 0));
                    // The car is a run prefab with live physics bodies. Made kinematic, they are
                    // no longer moved by gravity or forces while the car stands in the crate.
                    for (auto* body : car->GetComponentsInChildren<engine::Rigidbody>(true)) {
                        body->SetIsKinematic(true);
                        body->SetInterpolation(engine::RigidbodyInterpolation::None);
                    }
                    if (auto* v = car->GetComponentInChildren<Vehicle>(true)) v->DisableEffects();
                    MakeDisplayCopy(*car, ui);
                    for (auto* r : car->GetComponentsInChildren<engine::render::Renderer>(true)) renderers.push_back(r);
                }
        // Renderers stay off until ShowPrizeMeshes, so the contents cannot be seen before the
        // reveal. The layer is changed only if "UI" exists, since the lookup gives a negative
        // number otherwise.
        for (auto* r : renderers) {
            if (ui >= 0) r->Owner().SetLayer(ui);
            r->SetEnabled(false);
            prize.meshes.push_back(r);
        }
        // One entry is added for each crate, even if its models failed to load, which keeps prizes
        // lined up with the crate indices.
        prizes.push_back(std::move(prize));
    }
}

void PrizeScreenCameraController::ShowPrizeMeshes(int index) {
    // The unset selection -1 and indices past the pool are ignored.
    if (index < 0 || size_t(index) >= prizes.size()) return;
    for (auto& m : prizes[size_t(index)].meshes)
        if (engine::render::Renderer* r = m.Get()) r->SetEnabled(true);
}

// ---- picking ----

void PrizeScreenCameraController::Update() {
    // One pick is allowed for each opening; after it all input here is ignored.
    if (!selectingEnabled || selectedPrizeIndex >= 0) return;
    if (Gamepad::UsingGamepadOrKeyboard()) {
        float axis = Gamepad::GetAxis(Gamepad::Axis::D_PAD_X) + Gamepad::GetAxis(Gamepad::Axis::L_JOYSTICK_X);
        // One push of the stick moves the highlight one step. The blocker stays set until the axis
        // falls below the threshold, so holding the stick does not run through the crates.
        if (!gamepadRepeatedInputBlocker && std::abs(axis) > kStickThreshold) {
            gamepadSelectedPrize = std::clamp(gamepadSelectedPrize + (axis > 0 ? 1 : -1), 0, std::max(prizeCount - 1, 0));
            gamepadRepeatedInputBlocker = true;
        } else if (std::abs(axis) < kStickThreshold) {
            gamepadRepeatedInputBlocker = false;
        }
        // True means the ACTION press that opened this screen may still be held. One frame with
        // the button up clears it, and only then does a new press pick a crate.
        if (!Gamepad::GetButton(Gamepad::Button::ACTION)) gamepadActionNotHeldDownOnStart = false;
        if (!gamepadActionNotHeldDownOnStart && Gamepad::GetButtonDown(Gamepad::Button::ACTION)) {
            SelectPrize(gamepadSelectedPrize);
            return;
        }
    }
    engine::render::Camera* c = cam.Get();
    if (c && engine::Input::TouchCount() > 0 && engine::Input::GetTouch(0).phase == engine::TouchPhase::Began) {
        glm::vec2 p = engine::Input::GetTouch(0).position;
        // The ray starts on the near plane under the finger and runs along the camera's forward
        // direction, which matches the parallel view lines of an orthographic camera.
        glm::vec3 origin = c->ScreenToWorldPoint({p.x, p.y, c->nearClip});
        // Each known layer name adds one bit: layers 5 and 8 give 32 + 256 = 288. Unknown names
        // are skipped, and an empty list accepts all layers.
        uint32_t mask = 0;
        for (const auto& name : buttonMask)
            if (int l = engine::Layers::NameToLayer(name); l >= 0) mask |= 1u << l;
        if (buttonMask.empty()) mask = ~0u;
        engine::RaycastHit hit;
        if (engine::Physics::Raycast(origin, c->GetTransform().Forward(), &hit, kRayLength, mask,
                                     engine::QueryTriggerInteraction::Collide))
            if (engine::SceneObject* o = hit.Object())
                if (auto* t = o->GetComponent<Touchable>()) SelectPrize(t->touchID);
    }
}

void PrizeScreenCameraController::SelectPrize(int index) {
    // Both input paths end here, so this check is what prevents a second pick in the same frame or
    // during the sequence.
    if (!selectingEnabled || selectedPrizeIndex >= 0 || index < 0 || index >= prizeCount ||
        size_t(index) >= prizes.size())
        return;
    // Set before the routine and the callback, since the opening order and the winner's position
    // are read from these two fields.
    selectedPrizeIndex = index;
    winningRoot = prizeRoot[size_t(index)].Get();
    StartRoutine(PrizeOpeningSequece());
    onPrizeSelected(prizes[size_t(index)]);
}

void PrizeScreenCameraController::FixedUpdate() {
    // The highlight applies only before a pick and with a gamepad or keyboard; for touch all
    // crates ease back to scale 1.
    bool highlight = Gamepad::UsingGamepadOrKeyboard() && selectedPrizeIndex < 0;
    for (int i = 0; i < prizeCount && i < 3; ++i) {
        engine::Transform* r = prizeRoot[size_t(i)].Get();
        if (!r) continue;
        float& s = prizeScalers[size_t(i)];
        // Writing stops once the focus begins, because FocusOnPrize shrinks the losing crates and
        // this would restore them.
        if (!focusing && !sequenceComplete) r->SetLocalScale(glm::vec3(s));
        float target = highlight ? (i == gamepadSelectedPrize ? 1.1f : 0.9f) : 1.0f;
        // Each physics step covers 45 % of the remaining distance. From 1.0 towards 1.1 the scale
        // goes to 1.045 and then about 1.07, slowing as it nears the target.
        s += (target - s) * 0.45f;
    }
}

// ---- the reveal ----

void PrizeScreenCameraController::OpenCrate(int index) {
    // The index is recorded even if the crate has no animator to trigger.
    opened.push_back(index);
    if (engine::Animator* a = prizeAnimator[size_t(index)].Get()) a->SetTrigger("Open");
}

engine::Routine PrizeScreenCameraController::PrizeOpeningSequece() {
    if (engine::SceneObject* a = audioSource.Get()) a->SetActive(true);
    // Runs beside the crate delays below, so the effects are timed from the pick and not from the
    // last crate.
    StartRoutine(DelayEffects());
    auto order = OpeningOrder(selectedPrizeIndex);
    OpenCrate(order[0]);
    // The delays add up: with 0.5 and 0.4 the crates open at 0, 0.5 and 0.9 seconds after the
    // pick.
    co_await engine::Seconds{secondCrateDelay};
    OpenCrate(order[1]);
    co_await engine::Seconds{thirdCrateDelay};
    OpenCrate(order[2]);
}

engine::Routine PrizeScreenCameraController::DelayEffects() {
    co_await engine::Seconds{FXDelay};
    // Raised after FXDelay and before the effects appear, whether or not a winner or an effects
    // object exists.
    onPrizeRevealed();
    engine::Transform* root = winningRoot.Get();
    if (engine::SceneObject* fx = effects.Get()) {
        if (root) fx->GetTransform().SetPosition(root->Position());
        fx->SetActive(true);
    }
    if (root)
        if (auto* spin = root->Owner().GetComponent<Rotator>()) spin->SetEnabled(true);
    // Counted from the effects, so the camera starts moving FXDelay + focusDelay after the pick.
    co_await engine::Seconds{focusDelay};
    StartRoutine(FocusOnPrize());
}

engine::Routine PrizeScreenCameraController::FocusOnPrize() {
    // Hands the camera size and crate scales over to this routine: CalculateOrthoSize and
    // FixedUpdate stop writing them while it is set.
    focusing = true;
    int c = selectedPrizeIndex;
    engine::Transform* camXf = cameraXForm.Get();
    glm::vec3 start = camXf ? camXf->Position() : glm::vec3(0);
    glm::vec3 end = start;
    // The target takes x from the winner's slot and y and z from its prize offset; a missing part
    // keeps the camera's starting value on those axes.
    if (LS_Pos[size_t(c)]) end.x = LS_Pos[size_t(c)]->Position().x;
    if (prizeOffset[size_t(c)]) {
        end.y = prizeOffset[size_t(c)]->Position().y;
        end.z = prizeOffset[size_t(c)]->Position().z;
    }
    float t = 0;
    while (true) {
        // Clamped so that a curve that overshoots cannot give the losers a negative scale or carry
        // the camera past its target.
        float a = std::clamp(transitionCurve.Evaluate(t), 0.0f, 1.0f);
        for (int i = 0; i < prizeCount && i < 3; ++i)
            if (i != c)
                if (engine::Transform* r = prizeRoot[size_t(i)].Get()) r->SetLocalScale(glm::vec3(1 - a));
        if (camXf) camXf->SetPosition(start + (end - start) * a);
        if (engine::render::Camera* cm = cam.Get()) cm->orthographicSize = startOrthoSize + (endOrthoSize - startOrthoSize) * a;
        // Refreshes the start and end sizes for the current screen, so a rotation during the move
        // is blended correctly from the next frame on.
        CalculateOrthoSize();
        SetPrizePositions();
        // Tested after the values are applied, so the final position at t = 1 is reached before
        // the loop ends.
        if (t >= 1) break;
        co_await engine::NextFrame{};
        // A 0.02 s frame with a transitionTime of 0.5 adds 0.04. The tiny minimum keeps a zero
        // time from dividing by zero and finishes the move on the next normal frame.
        t = std::min(t + engine::Time::deltaTime / std::max(transitionTime, 1e-4f), 1.0f);
    }
    // The losers are switched off only after the loop, once their shrinking has been shown.
    for (int i = 0; i < prizeCount && i < 3; ++i)
        if (i != c && prizeRoot[size_t(i)]) prizeRoot[size_t(i)]->Owner().SetActive(false);
    // Set before the last size calculation, which then takes its finished branch and leaves the
    // camera at endOrthoSize, as will later screen changes.
    sequenceComplete = true;
    focusing = false;
    CalculateOrthoSize();
    SetPrizePositions();
}

}  // namespace vg
