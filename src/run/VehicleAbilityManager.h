#pragma once

#include <array>
#include <memory>

#include "engine/event/Event.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "run/Vehicle.h"

namespace vg {

// The player vehicle's timed abilities of a run (missiles, shield, armour points, machine guns,
// slow time), its five stored-ability slots that the game screen triggers, and the process-wide
// next-run grants (rewarded ads, power-ups equipped from stock). Every change is announced
// through the two static events that drive the weapons, the shield and armour visuals, the
// slow-time effect and the game screen. On a ghost vehicle the component removes itself.
//
// Remote durations that are 0, negative or not finite fall back to the built-in ones; the
// maximum armour is at least 1. The prop-collision switch is held at most once by the armour, and
// given back exactly once.
//
// The static entry points act on the player vehicle's manager (`instance`) and answer "nothing"
// without one.
//
// Weapons hit `WeaponTarget`s (src/run/abilities/WeaponTarget.h): the breakable props
// (DestructibleProp) and the traffic cars' explosion triggers (ExplosionTrigger). The replay claim
// of a stored ability goes through GruvelReplayManager::AddClaimedPickupToCurrent.
class VehicleAbilityManager : public engine::Component {
public:
    static void Describe(engine::Fields<VehicleAbilityManager>& f);

    static constexpr int kAbilityCount = Vehicle::GAME_ABILITY_COUNT;  // 0..4
    static constexpr int kGrantCount = 6;                               // 0..5 (HeadStart is never consumed here)
    static constexpr int kArmorPickupLimit = 3;                         // a fixed 3, not maxArmor
    static constexpr float kArmorHitSpacing = 0.1f;                     // seconds of game time

    // Built-in values (remote keys in `RemoteKey`).
    static constexpr std::array<float, kAbilityCount> kDefaultDurations{5, 4, 3, 4, 3};
    static const char* RemoteKey(Vehicle::Ability type);

    static inline engine::Event<Vehicle::Ability, bool> onPickupStatusChanged;
    static inline engine::Event<Vehicle::Ability, bool> onStoredPickupStatusChanged;

    // The player vehicle's manager; reads as none once it is gone.
    static inline engine::Ref<VehicleAbilityManager> instance;

    // Next-run grants: seconds for a timed ability, armour points for Armor; above 0 is pending.
    static inline std::array<float, kGrantCount> adDurationsRemaining{};
    static inline std::array<float, kGrantCount> iapItemTimes{};

    class VehicleAbility {
    public:
        virtual ~VehicleAbility() = default;
        bool active = false;
        Vehicle::Ability type = Vehicle::Missiles;
        float defaultDuration = 0;
        float duration = 0;         // the full duration of the next activation
        float currentDuration = 0;  // seconds left while active

        virtual void Update(float dt, float unscaledDt);
        virtual void DoublePower() { duration = 2 * defaultDuration; }
        virtual bool HasDoublePower() const { return duration != defaultDuration; }
        // A pickup, a grant or a shield from the run: `overrideDuration` <= 0 takes `duration`.
        virtual void Activate(float overrideDuration);
        virtual void Activate(int /*startingArmor*/) {}
        virtual void ActivateForReplay(float ghostDuration);
        virtual void Deactivate();
        virtual void Reset();
        // currentDuration / duration, never NaN (0 while `duration` is 0 or less).
        float NormalizedTimeRemaining() const;
        float GetCurrentDuration() const { return currentDuration; }
    };

    class ArmorAbility : public VehicleAbility {
    public:
        int maxArmor = 3;
        int currentArmor = 0;
        bool doubleArmor = false;
        double lastHitTime = -1e9;
        bool holdingPropCollisions = false;  // this armour holds prop collisions off

        void Update(float, float) override {}
        void DoublePower() override { doubleArmor = true; }
        bool HasDoublePower() const override { return doubleArmor; }
        void Activate(float overrideDuration) override;  // a pickup
        void Activate(int startingArmor) override;       // a run-start grant
        void ActivateForReplay(float ghostDuration) override { Activate(static_cast<int>(ghostDuration)); }
        void Deactivate() override;  // a hit: one point lost
        void Reset() override;
        int CurrentPoints() const { return currentArmor; }
        // Crash and cliff: all points gone, prop collisions on, no event.
        void Destroy();

    private:
        void HoldPropCollisions(bool hold);
    };

    std::array<std::unique_ptr<VehicleAbility>, kAbilityCount> abilities;
    std::array<float, kAbilityCount> storedAbilityDuration{};

    VehicleAbilityManager();

    // ---- abilities now ----
    void ActivateAbility(Vehicle::Ability type, float overrideDuration = 0);
    void ActivateAbilityForReplay(Vehicle::Ability type, float duration);
    void DeactivateAbility(Vehicle::Ability type);
    void DestroyAllArmor();
    bool IsAbilityActive(Vehicle::Ability type) const;
    VehicleAbility* GetAbility(int index) const;
    ArmorAbility& Armor() const { return static_cast<ArmorAbility&>(*abilities[Vehicle::Armor]); }
    float AbilityDuration(Vehicle::Ability type) const;
    float GetAbilityCurrentDuration(Vehicle::Ability type) const;
    int GetCurrentArmorPoints() const { return Armor().currentArmor; }
    float GetNormalizedTimeRemaining(Vehicle::Ability type) const;

    // ---- stored slots ----
    bool HasStoredAbility(int index) const;
    void StoreAbility(int index, float duration);
    void ClearStoredAbilties();
    void UseStoredAbility(int index);
    bool UseStoredAbilities();

    // ---- next-run grants ----
    static void SetAdDuration(Vehicle::Ability type, float rewardTime);
    static bool IsAdReady(Vehicle::Ability type);
    // The pending next-run grant of `type` (0 when none).
    static float GetAdDuration(Vehicle::Ability type) {
        return type >= 0 && type < kGrantCount ? adDurationsRemaining[type] : 0.0f;
    }
    // A negative `overrideDuration` grants twice the ability's built-in duration.
    static void SetIAPItemDuration(Vehicle::Ability type, float overrideDuration);
    static bool IsIAPReady(Vehicle::Ability type);
    static void SpendIAPItem(Vehicle::Ability ability);

    // The run-start grants of this manager.
    void SetupRunAbilities();
    // The durations from the remote values and the save's multiplier (creation).
    void ReadDurations();
    // Doubles the abilities of owned special-ability vehicles (before the first frame).
    void ApplyDoublePower();

    // ---- static entry points on the player vehicle's manager ----
    static bool IsActive(Vehicle::Ability type);
    static float GetAbilityDuration(Vehicle::Ability type);
    static void SetupAbilities();
    // Takes one armour point off; false when none was taken.
    static bool Deactivate(Vehicle::Ability type);

    // Tests: grants back to empty.
    static void ResetForTests();

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    static bool ValidIndex(int index) { return index >= 0 && index < kAbilityCount; }
    void AddReplayClaim(Vehicle::Ability type, float duration);
    void BuildRigs();
    bool ghost = false;
};

}  // namespace vg
