#pragma once

#include <functional>

#include "engine/scene/Component.h"

namespace vg {

// The secret prize: a breakable prop that, once destroyed or shot, counts as found and blows up
// the player's vehicle. Never shown as a random prop. The map locations decide whether one is on
// offer and how likely; until they are built no location offers one (`Hooks`).
class SpecialPrize : public engine::Component {
public:
    static void Describe(engine::Fields<SpecialPrize>& f);

    static inline int currentMapIndex = -1;
    static inline bool bUsingSpecialPrizes = false;
    static inline bool bCollectedSpecialPrize = false;     // found in this run
    static inline bool bHasCollectedSpecialPrize = false;  // found in this run or before its revive
    // The replay system's eligibility hooks; the prize itself does not call them.
    static inline std::function<int()> onGetEligibility;
    static inline std::function<void(bool)> onSetEligibility;

    // What the map locations answer; empty slots: no location, no prize, chance 0.
    struct Hooks {
        static inline std::function<int()> mapIndex;
        static inline std::function<bool(int mapIndex)> themeEligibleForSecretPrize;
        static inline std::function<double(int mapIndex)> secretUnlockChance;
    };

    // Called by its breakable prop.
    void OnDestruct();
    void OnShot();
    static void SetCollectedPrize();
    // Before every road build: a new run clears both flags, a revive keeps "found before".
    static void ResetForRun();
    static bool CalculateEligibleSpecialPrize();
    static bool GetEligibleSpecialPrize() { return false; }
    static bool GetCollectedPrize() { return bCollectedSpecialPrize; }
    static void ClearCollectedPrize() { bCollectedSpecialPrize = false; }
    static void ResetForTests();

protected:
    void Awake() override;
    void OnEnable() override;

private:
    static inline bool subscribed = false;
};

}  // namespace vg
