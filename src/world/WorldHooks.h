#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "data/ThemeInfo.h"

namespace engine {
class SceneObject;
}

namespace vg {

class WorldSection;

// What the road needs of its neighbours (themes, physics, the vertex bake). The theme, physics and
// recolouring slots start with the real calls (tests stand in for them); the lighting-bake slots
// are filled by the section bake while it exists; an empty slot gives the neutral answer noted.
//
// The world's other seams, each kept where it is used:
// - PickupManager::Hooks: stored abilities, armour points, ability activation and durations;
//   filled by the vehicle's ability manager.
// - SpecialPrize::Hooks: the map locations (map index, whether a secret prize is offered, its
//   chance); the game leaves them unset, so no prize is offered.
// - DestructibleProp::onDestructibleCounted: the missions' destructible tally by category (the
//   missions subscribe).
// - GameManager::fogScaleTarget: set by fog triggers; the run manager smooths toward it.
// - GameOverScreen::onDisplayed: raised by the game-over screen (traffic puts its path nodes back).
// - SetStateOnCutsceneEvent's static events: open: the intro cutscene raises its own events, not
//   these, so scene objects switched by them keep their state.
// - ExplosionTrigger::onExploded: set by traffic (a car switches its colliders off).
// - AnimalHazard: the voice plays the generated moo; the hoof loop ("MovementSound") has no clip
//   yet and stays silent.
// - LoopTrigger::carrying: the loop carrying the player's vehicle; the chase camera reads it and
//   watches the loop from its view point meanwhile.
struct WorldHooks {
    // ---- current theme ----
    // The theme data (`ThemeInfo::current`): its state labels ("snow", "night"...) and its index;
    // tests may stand in for the current theme.
    static std::vector<std::string> CurrentThemeStateFlags() {
        auto theme = ThemeInfo::current();
        return theme ? theme->stateFlags : std::vector<std::string>{};
    }
    static int CurrentThemeIndex() {
        ThemeInfo::EnsureInit();
        return ThemeInfo::currentIndex();
    }
    static inline std::function<std::vector<std::string>()> themeStateFlags = CurrentThemeStateFlags;
    static inline std::function<int()> themeIndex = CurrentThemeIndex;

    static std::vector<std::string> ThemeStateFlags() { return themeStateFlags ? themeStateFlags() : CurrentThemeStateFlags(); }
    static int ThemeIndex() { return themeIndex ? themeIndex() : CurrentThemeIndex(); }

    // ---- physics ----
    struct RayHit {
        glm::vec3 point{0};
        glm::vec3 normal{0, 1, 0};
    };
    struct Bounds {
        glm::vec3 min{0};
        glm::vec3 size{0};
    };
    // The physics world's own answers: a ray against the colliders (triggers ignored), and the
    // world bounds of the object's box collider.
    static std::optional<RayHit> PhysicsRaycast(const glm::vec3& origin, const glm::vec3& direction, float length,
                                                uint32_t layerMask);
    static std::optional<Bounds> ColliderBoxBounds(engine::SceneObject& object);
    static void PhysicsTakeInPlacedSection();
    // A ray straight from `origin` along `direction`, `length` long, against the layer mask; no
    // hit when empty.
    static inline std::function<std::optional<RayHit>(const glm::vec3& origin, const glm::vec3& direction,
                                                      float length, uint32_t layerMask)>
        raycast = PhysicsRaycast;
    // World bounds of the box collider on the object; none when empty or when it has none.
    static inline std::function<std::optional<Bounds>(engine::SceneObject& object)> boxBounds = ColliderBoxBounds;
    // A section has just been posed and switched on: the physics world takes its colliders in at
    // once, so the rays of its props find its ground.
    static inline std::function<void()> sectionPlaced = PhysicsTakeInPlacedSection;

    static std::optional<RayHit> Raycast(const glm::vec3& origin, const glm::vec3& direction, float length,
                                         uint32_t layerMask) {
        return raycast ? raycast(origin, direction, length, layerMask) : std::nullopt;
    }
    static std::optional<Bounds> BoxBounds(engine::SceneObject& object) {
        return boxBounds ? boxBounds(object) : std::nullopt;
    }

    // ---- vertex bake ----
    // The lighting bake of a section (forceRebake); nothing when empty.
    static inline std::function<void(WorldSection&, bool forceRebake)> bakeLighting;
    // Whether every bake group has cached meshes of the section for the current theme; empty: no
    // bake groups, so yes.
    static inline std::function<bool(WorldSection&)> hasCachedBakes;
    // Sets up the baked mesh children "Bake_0", "Bake_1"... from the cache.
    static inline std::function<void(WorldSection&)> restoreBakedMeshes;
    // Re-bakes the vertex colours of the section's "Meshes*", "Bumps*" and "Road*" children with
    // the current theme's colour filters (nothing when the theme's labels select none).
    static void RebakeSectionColours(WorldSection& section);
    static inline std::function<void(WorldSection&)> reskin = RebakeSectionColours;
    // Saves the bakes made since the last save.
    static inline std::function<void()> saveAllBakes;

    static void Reset() {
        themeStateFlags = CurrentThemeStateFlags;
        themeIndex = CurrentThemeIndex;
        raycast = PhysicsRaycast;
        boxBounds = ColliderBoxBounds;
        sectionPlaced = PhysicsTakeInPlacedSection;
        bakeLighting = {};
        hasCachedBakes = {};
        restoreBakedMeshes = {};
        reskin = RebakeSectionColours;
        saveAllBakes = {};
    }
};

}  // namespace vg
