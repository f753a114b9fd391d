#pragma once

#include <array>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/anim/AnimationCurve.h"
#include "engine/event/Event.h"
#include "engine/routine/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/RefFields.h"
#include "screens/menu/PrizeScreen.h"

namespace engine {
class Animator;
class Transform;
namespace render {
class Camera;
}
}  // namespace engine

namespace vg {

class AudioFader;

// Marks the touch target of one crate.
class Touchable : public engine::Component {
public:
    static void Describe(engine::Fields<Touchable>& f);
    int touchID = 0;  // the crate it stands for
};

// On each crate's animator object: the opening clip's event reaches the scene's root through it.
class PrizeCrate : public engine::Component {
public:
    static void Describe(engine::Fields<PrizeCrate>& f);
    int index = 0;  // the crate it is
    void Revealed();
};

// The root of the crate reveal scene: up to three crates in a row under an orthographic camera,
// each holding its prize's models. The player picks one by touch or controller; the crates open
// in an order that starts with the chosen one, the prize is revealed, and the camera glides onto
// it while the other crates shrink away.
class PrizeScreenCameraController : public engine::Component {
public:
    static void Describe(engine::Fields<PrizeScreenCameraController>& f);

    static constexpr int MAX_PRIZE_COUNT = 3;
    static inline engine::Ref<PrizeScreenCameraController> instance;
    static inline engine::Event<> onPrizeRevealed;
    static inline engine::Event<const PrizeInfo&> onPrizeSelected;
    static inline int prizeCount = 3;
    // The crates that open after a pick, in order.
    static std::array<int, 3> OpeningOrder(int chosen);

    // ---- timing and camera (seconds, world units) ----
    float transitionTime = 1, secondCrateDelay = 5, thirdCrateDelay = 0.5f, focusDelay = 1, FXDelay = 3.5f;
    float orthoStartBase = 26, orthographicEndBaseWidth = 7.5f, minEndOrthoSize = 4.5f;
    float startOrthoSize = 1, endOrthoSize = 1;
    engine::AnimationCurve transitionCurve = engine::AnimationCurve::EaseInOut(0, 0, 1, 1);
    std::vector<std::string> buttonMask;  // layers a touch ray hits; empty: every layer
    engine::Ref<AudioFader> musicFader;

    void Init(const std::vector<const VehicleInfo*>& vehicles, const std::vector<const CostumeItemInfo*>& costumes);
    void Prize_01_Revealed() { ShowPrizeMeshes(0); }
    void Prize_02_Revealed() { ShowPrizeMeshes(1); }
    void Prize_03_Revealed() { ShowPrizeMeshes(2); }
    void ShowPrizeMeshes(int index);
    void UpdateOrientation();
    void CalculateOrthoSize();
    void SelectPrize(int index);

    // ---- what tests read ----
    int SelectedPrizeIndex() const { return selectedPrizeIndex; }
    int GamepadSelectedPrize() const { return gamepadSelectedPrize; }
    bool SelectingEnabled() const { return selectingEnabled; }
    bool SequenceComplete() const { return sequenceComplete; }
    bool Focusing() const { return focusing; }
    const std::vector<PrizeInfo>& Prizes() const { return prizes; }
    engine::Transform* PrizeRoot(int i) const;
    engine::Transform* Slot(int i) const;
    engine::render::Camera* Cam() const { return cam.Get(); }
    engine::SceneObject* Effects() const { return effects.Get(); }
    const std::vector<int>& OpenedCrates() const { return opened; }  // in the order they were told to open
    float PrizeScale(int i) const { return i >= 0 && i < 3 ? prizeScalers[size_t(i)] : 0; }

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    void FixedUpdate() override;
    void OnDestroy() override;

private:
    void SetPrizeDisplayPositions();
    void SetPrizePositions();
    void CreatePrizes(const std::vector<const VehicleInfo*>& vehicles,
                      const std::vector<const CostumeItemInfo*>& costumes);
    void OpenCrate(int index);
    engine::Routine PrizeOpeningSequece();
    engine::Routine DelayEffects();
    engine::Routine FocusOnPrize();

    std::array<engine::Ref<engine::Transform>, 3> LS_Pos, PT_Pos, prizeRoot, prizeOffset;
    std::array<engine::Ref<engine::SceneObject>, 3> crateRoot, touchColliders;
    std::array<engine::Ref<engine::Animator>, 3> prizeAnimator;
    engine::Ref<engine::SceneObject> effects, audioSource;
    engine::Ref<engine::Transform> cameraXForm;
    engine::Ref<engine::render::Camera> cam;

    std::vector<PrizeInfo> prizes;
    std::vector<int> opened;
    int selectedPrizeIndex = -1;
    bool selectingEnabled = false, sequenceComplete = false, focusing = false;
    int gamepadSelectedPrize = 1;
    bool gamepadActionNotHeldDownOnStart = true, gamepadRepeatedInputBlocker = true;
    std::array<float, 3> prizeScalers{1, 1, 1};
    engine::Ref<engine::Transform> winningRoot;
    engine::Subscription orientationChanged;
};

}  // namespace vg
