/*
 * Tracks whether a secret prize can be offered in a run and whether it has been found. Awake
 * connects the prize to its breakable prop and stores the current map index; ResetForRun, run
 * before the world builder, turns that index into bUsingSpecialPrizes, and
 * CalculateEligibleSpecialPrize then draws against the map's chance. The flags and the index are
 * static, so they are shared by all prizes and outlive each one.
 */
#include "world/SecretPrize.h"

#include "data/GruvelThemeInfo.h"
#include "data/ThemeInfo.h"
#include "data/ThemeMapDatabase.h"
#include "engine/random/Random.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "run/GameManager.h"
#include "run/Vehicle.h"
#include "world/RandomProp.h"
#include "world/hazards/Destructible.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(vg::SpecialPrize, "SpecialPrize");

int SpecialPrize::Hooks::DefaultMapIndex() {
    auto map = ThemeMapDatabase::instance();
    auto theme = ThemeInfo::current();
    // The cast yields null when the current theme is not a GruvelThemeInfo; without a map database
    // the index is -1.
    return map ? map->GetMapIndex(dynamic_cast<const GruvelThemeInfo*>(theme.get())) : -1;
}

bool SpecialPrize::Hooks::DefaultThemeEligible(int index) {
    auto map = ThemeMapDatabase::instance();
    return map && map->ThemeEligibleForSecretPrize(index);
}

double SpecialPrize::Hooks::DefaultUnlockChance(int index) {
    auto map = ThemeMapDatabase::instance();
    return map && index >= 0 ? map->GetSecretUnlockChance(index) : 0.0;
}

void SpecialPrize::Describe(engine::Fields<SpecialPrize>& f) {
    f.Operation("OnDestruct", &SpecialPrize::OnDestruct);
    f.Operation("OnShot", &SpecialPrize::OnShot);
}

void SpecialPrize::Awake() {
    // Its breakable prop reports the break and the shot here.
    if (auto* prop = GetComponent<DestructibleProp>()) {
        engine::Ref<SpecialPrize> self(this);
        prop->onDestructCallback = [self] {
            if (self) self->OnDestruct();
        };
        prop->onShotCallback = [self] {
            if (self) self->OnShot();
        };
    }
    // The subscription is never released and calls a static method, so it is made once for the
    // whole program; a second one would run the reset twice per build.
    if (!subscribed) {
        subscribed = true;
        GameManager::onBeforeWorldBuilder.SubscribeForever([] { ResetForRun(); });
    }
    currentMapIndex = Hooks::mapIndex ? Hooks::mapIndex() : -1;
    // target() returns a pointer only if the slot holds a plain function of this signature. A
    // test's lambda therefore fails the check and the map database is not fetched here.
    if (auto* answer = Hooks::mapIndex.target<int (*)()>(); answer && *answer == &Hooks::DefaultMapIndex) {
        map = ThemeMapDatabase::instance();
        // The map stays through the start screen's unload, but the pins and photos the menus
        // showed go with it, as they did when the map went too: they load again when shown.
        if (map) map->ReleasePictures();
    }
}

void SpecialPrize::OnEnable() {
    // A prize standing under a random prop would be shown as an ordinary prop: hide it and the
    // random prop's blob shadow.
    engine::Transform* parent = GetTransform().Parent();
    if (!parent || !parent->Owner().GetComponent<RandomProp>()) return;
    // The shadow is looked up under the random prop's parent, not under the random prop itself.
    if (engine::Transform* grand = parent->Parent())
        if (engine::Transform* shadow = grand->Find("Shadow")) shadow->Owner().SetActive(false);
    Owner().SetActive(false);
}

void SpecialPrize::OnDestruct() { SetCollectedPrize(); }
void SpecialPrize::OnShot() { SetCollectedPrize(); }

// Both flags are set before the explosion, so code it triggers already sees the prize as found.
// Without a manager or a player vehicle only the flags change.
void SpecialPrize::SetCollectedPrize() {
    bCollectedSpecialPrize = true;
    bHasCollectedSpecialPrize = true;
    GameManager* manager = GameManager::instance.Get();
    if (Vehicle* vehicle = manager ? manager->playerVehicle.Get() : nullptr) vehicle->Explode();
}

void SpecialPrize::ResetForRun() {
    bUsingSpecialPrizes = Hooks::themeEligibleForSecretPrize && Hooks::themeEligibleForSecretPrize(currentMapIndex);
    bCollectedSpecialPrize = false;
    // After a find and a revive bCollectedSpecialPrize is false but this flag is still true, which
    // keeps CalculateEligibleSpecialPrize from offering another.
    if (!GameManager::reviving()) bHasCollectedSpecialPrize = false;
}

bool SpecialPrize::CalculateEligibleSpecialPrize() {
    // Leaving here consumes no random number.
    if (!bUsingSpecialPrizes || bCollectedSpecialPrize || bHasCollectedSpecialPrize) return false;
    double chance = Hooks::secretUnlockChance ? Hooks::secretUnlockChance(currentMapIndex) : 0;
    // The strict comparison makes a chance of 0 fail even for a draw of exactly 0.
    return engine::Random::Value() < chance;
}

// `subscribed` is left untouched because the subscription itself persists; clearing it would let
// the next Awake add another.
void SpecialPrize::ResetForTests() {
    currentMapIndex = -1;
    bUsingSpecialPrizes = bCollectedSpecialPrize = bHasCollectedSpecialPrize = false;
    onGetEligibility = {};
    onSetEligibility = {};
    Hooks::mapIndex = &Hooks::DefaultMapIndex;
    Hooks::themeEligibleForSecretPrize = &Hooks::DefaultThemeEligible;
    Hooks::secretUnlockChance = &Hooks::DefaultUnlockChance;
}

}  // namespace vg
