#pragma once

#include <functional>
#include <memory>

#include "engine/scene/Component.h"

namespace vg {

class ThemeMapDatabase;

// The secret prize: a breakable prop that, once destroyed or shot, counts as found and blows up
// the player's vehicle. Never shown as a random prop. The map locations decide whether one is on
// offer and how likely (`Hooks`, answered by the map database; today no location offers one).
class SpecialPrize : public engine::Component {
public:
    static void Describe(engine::Fields<SpecialPrize>& f);

    static inline int currentMapIndex = -1;
    static inline bool bUsingSpecialPrizes = false;
    static inline bool bCollectedSpecialPrize = false;     // found in this run
    static inline bool bHasCollectedSpecialPrize = false;  // found in this run or before its revive
    // The replay system's eligibility hooks (GruvelReplayManager::Create fills them); the prize
    // itself does not call them.
    static inline std::function<int()> onGetEligibility;
    static inline std::function<void(bool)> onSetEligibility;

    // What the map locations answer: ThemeMapDatabase's location of the current theme, whether it
    // offers a secret prize and its chance. Tests replace what they fake; an empty slot means no
    // location, no prize, chance 0.
    struct Hooks {
        static int DefaultMapIndex();
        static bool DefaultThemeEligible(int mapIndex);
        static double DefaultUnlockChance(int mapIndex);
        static inline std::function<int()> mapIndex = &Hooks::DefaultMapIndex;
        static inline std::function<bool(int mapIndex)> themeEligibleForSecretPrize = &Hooks::DefaultThemeEligible;
        static inline std::function<double(int mapIndex)> secretUnlockChance = &Hooks::DefaultUnlockChance;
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
    // The map database the default answers read, held while the prize lives (its pictures are
    // let go): every run's start reads it again (ResetForRun), and the start screen's unload would
    // otherwise drop it so that the run's first frame parses it anew.
    std::shared_ptr<ThemeMapDatabase> map;
};

}  // namespace vg
