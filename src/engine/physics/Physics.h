#pragma once

#include <cstdint>
#include <functional>
#include <glm/vec3.hpp>
#include <limits>
#include <span>
#include <string_view>
#include <vector>

namespace engine {

class Collider;
class Rigidbody;
class SceneObject;

// Whether a query reports trigger colliders.
enum class QueryTriggerInteraction { UseGlobal, Ignore, Collide };

struct RaycastHit {
    glm::vec3 point{0};
    glm::vec3 normal{0};
    float distance = 0;
    Collider* collider = nullptr;
    Rigidbody* rigidbody = nullptr;  // the body that owns the collider, if any
    SceneObject* Object() const;
};

// The physics settings and queries. Queries see the world as of the last step (or the last
// SyncTransforms): colliders moved by game code since then are found at their old place.
class Physics {
public:
    static constexpr uint32_t AllLayers = 0xffffffffu;
    static constexpr uint32_t IgnoreRaycastLayer = 1u << 2;
    static constexpr uint32_t DefaultRaycastLayers = ~IgnoreRaycastLayer;
    static constexpr float Infinity = std::numeric_limits<float>::infinity();

    static glm::vec3 Gravity();
    static void SetGravity(const glm::vec3& gravity);
    // Triggers reported by queries asking UseGlobal (default true).
    static bool QueriesHitTriggers();
    static void SetQueriesHitTriggers(bool hit);

    // The layer-pair collision matrix, symmetric; run-time changes take effect at the next step.
    static void IgnoreLayerCollision(int layerA, int layerB, bool ignore = true);
    static bool GetIgnoreLayerCollision(int layerA, int layerB);
    // Layers that collide with `layer`, as a mask.
    static uint32_t CollisionMaskOf(int layer);
    // One collider pair, from now on (until undone or one of them is destroyed).
    static void IgnoreCollision(Collider& a, Collider& b, bool ignore = true);
    static bool GetIgnoreCollision(const Collider& a, const Collider& b);

    // Takes transforms moved by game code into the world at once instead of at the next step.
    static void SyncTransforms();
    // Builds the mesh colliders' shapes under `root` while it is switched off (a pooled copy), so
    // that switching it on later builds no triangle tree; copies of one mesh share one tree.
    static void PrepareShapes(SceneObject& root);
    // The same for several switched-off copies at once (a pool filled in one go): their triangle
    // trees are built side by side on the worker pool, and the shapes end as one root after
    // another would leave them.
    static void PrepareShapes(const std::vector<SceneObject*>& roots);

    // Settings from assets/ProjectSettings/physics.json: gravity, queriesHitTriggers and the
    // layer pairs that do not collide (by name). Returns false (keeping the defaults) on bad data.
    static bool LoadSettings(std::string_view resourcePath = "ProjectSettings/physics");
    // Defaults: gravity (0, -9.81, 0), every layer collides with every layer, triggers hit.
    static void ResetSettings();

    // ---- queries; directions need not be unit length ----
    static bool Raycast(const glm::vec3& origin, const glm::vec3& direction, RaycastHit* hit = nullptr,
                        float maxDistance = Infinity, uint32_t layerMask = DefaultRaycastLayers,
                        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    // One ray from each origin along one direction: hits[i] is what Raycast from origins[i] reports
    // (no collider where it hits nothing). Cheaper than a Raycast each when the rays lie close.
    // `cast`, when given, is asked just before each ray, in order, whether to cast it (it may look
    // at the hits so far); a ray not cast reports no hit.
    static void RaycastParallel(std::span<const glm::vec3> origins, const glm::vec3& direction,
                                std::span<RaycastHit> hits, float maxDistance = Infinity,
                                uint32_t layerMask = DefaultRaycastLayers,
                                QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal,
                                const std::function<bool(size_t)>& cast = {});
    // Every hit along the ray, nearest first (one per collider).
    static std::vector<RaycastHit> RaycastAll(const glm::vec3& origin, const glm::vec3& direction,
                                              float maxDistance = Infinity,
                                              uint32_t layerMask = DefaultRaycastLayers,
                                              QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    static bool Linecast(const glm::vec3& start, const glm::vec3& end, RaycastHit* hit = nullptr,
                         uint32_t layerMask = DefaultRaycastLayers,
                         QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    // A sphere swept from origin along direction; the hit distance is how far its centre travelled.
    // Colliders the sphere already overlaps at the start are not reported.
    static bool SphereCast(const glm::vec3& origin, float radius, const glm::vec3& direction,
                           RaycastHit* hit = nullptr, float maxDistance = Infinity,
                           uint32_t layerMask = DefaultRaycastLayers,
                           QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    // Colliders touching or inside the sphere (shape-accurate), in registration order.
    static std::vector<Collider*> OverlapSphere(const glm::vec3& center, float radius,
                                                uint32_t layerMask = AllLayers,
                                                QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    static bool CheckSphere(const glm::vec3& center, float radius, uint32_t layerMask = DefaultRaycastLayers,
                            QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
};

namespace physics {
// Adds the physics system to the engine (once per engine start; a second call does nothing)
// and loads the physics settings. The player and the headless test world call it after
// Engine::Init.
void Install();
}  // namespace physics

}  // namespace engine
