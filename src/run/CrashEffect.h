#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "engine/event/Event.h"
#include "engine/scene/Component.h"
#include "engine/scene/Fields.h"
#include "engine/scene/Ref.h"

namespace engine {
class Rigidbody;
class SceneObject;
namespace ui {
class Sprite;
}
}  // namespace engine

namespace vg {

class Driver;

// A crash effect takes over the thrown rider after the crash and carries it further: the hamster
// ball, low gravity, the rocket pack and the bomb boost (src/run/abilities/CrashEffects.h). A
// costume, an antenna or an exhaust trail may carry one, and a pickup grants one to the flying
// rider. One inactive instance per effect is made when the game scene starts
// ("Common/Costumes/CostumeEffects/<Name>"); activating it binds the player's rider, scales the
// duration by the power-up duration scaler and multiplier, shows the overlay's timer and triggers
// the effect. An effect that is still running ignores a second activation; an effect that has
// ended can run again in the same scene. A ghost rider's effect shows but pushes nothing.
class CrashEffect : public engine::Component {
public:
    static void Describe(engine::Fields<CrashEffect>& f);

    enum Effect { None = 0, HamsterBall = 1, LowGravity = 2, RocketPack = 3, BombBoost = 4 };
    static constexpr int kEffectCount = 5;

    // The effect of a name ("HamsterBall"); None for a name outside the enumeration.
    static Effect FromName(std::string_view name);
    static const char* Name(Effect effect);

    static inline std::array<engine::Ref<engine::SceneObject>, kEffectCount> crashEffectInstances;
    // The overlay's seams: the timer ring is shown (effect), its countdown starts (seconds).
    static inline engine::Event<Effect> onShowTimer;
    static inline engine::Event<float> onTimerStarted;

    std::shared_ptr<engine::ui::Sprite> icon;
    std::string pickupMessage;  // a translation key
    float baseDuration = 5;

    Effect kind = None;
    engine::Ref<Driver> driver;
    bool bGhost = false;
    float duration = 0;
    bool running = false;  // between Initialize and the end of the effect's own routines

    // Makes the scene's instances (once per game scene).
    static void LoadInstances();
    // The template each effect is made from.
    static std::string TemplatePath(Effect effect);
    static void Activate(Effect effect);
    // The instance's component (the overlay reads icon, message and duration); null when missing.
    static CrashEffect* GetEffectData(Effect effect);
    // The hamster ball's body when `limb` rides inside a ball, else null.
    static engine::Rigidbody* HamsterBallAbove(engine::SceneObject& limb);

    // baseDuration x ("powerups-duration-scaler" + the save's power-up duration multiplier).
    static float ScaledDuration(float base);

    void Initialize();
    void ActivateUI();
    virtual void TriggerEffect() {}
    // The effect's routines have ended: it may run again.
    void Finish() { running = false; }

protected:
    void Awake() override;
    // Binds the player's rider (once).
    void Bind();
};

}  // namespace vg

// Crash effects are written by name in data ("HamsterBall").
template <>
struct engine::EnumNames<vg::CrashEffect::Effect> {
    static constexpr std::array names{"None", "HamsterBall", "LowGravity", "RocketPack", "BombBoost"};
};
