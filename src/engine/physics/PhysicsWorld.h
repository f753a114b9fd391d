#pragma once

// Engine use only: the physics system's bookkeeping. Bullet types appear here only as forward
// declarations; everything that touches them lives in the .cpp files of this folder.

#include <cstdint>
#include <functional>
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <unordered_map>
#include <vector>

#include "engine/app/EngineSystem.h"
#include "engine/physics/Collision.h"
#include "engine/physics/Physics.h"
#include "engine/scene/Ref.h"

class btVector3;
class btIDebugDraw;
class btQuaternion;
class btCollisionShape;
class btCollisionObject;
class btRigidBody;
class btCompoundShape;
class btTypedConstraint;
class btTriangleMesh;
struct btJointFeedback;

namespace engine {
class Collider;
class SceneObject;
class Rigidbody;
class Joint;
class Transform;
class WheelCollider;
}  // namespace engine

namespace engine::physics_detail {

btVector3 ToBt(const glm::vec3& v);
btQuaternion ToBt(const glm::quat& q);
glm::vec3 ToGlm(const btVector3& v);
glm::quat ToGlm(const btQuaternion& q);
// Contact callbacks go out only while the physics system is installed (not during teardown).
void SetInstalled(bool installed);

struct BtDelete {
    void operator()(btCollisionShape* p) const;
    void operator()(btCompoundShape* p) const;
    void operator()(btCollisionObject* p) const;
    void operator()(btRigidBody* p) const;
    void operator()(btTypedConstraint* p) const;
    void operator()(btTriangleMesh* p) const;
    void operator()(btJointFeedback* p) const;
};
template <class T>
using BtPtr = std::unique_ptr<T, BtDelete>;

// What a collider asks the world to build.
struct ShapeDesc {
    enum class Kind { None, Box, Sphere, Capsule, ConvexHull, TriangleMesh } kind = Kind::None;
    glm::vec3 halfExtents{0.5f};
    float radius = 0.5f;
    float height = 2;
    int direction = 1;
    std::vector<glm::vec3> points;  // scaled, relative to the collider's centre
    std::vector<int> triangles;
    glm::vec3 scale{1};  // the object's world scale, filled in by the world
};

struct BodyState;

// A static triangle mesh's Bullet mesh and tree, built once for what it was built from and shared
// by every collider with the same points, triangles and scale (a road section and its pooled
// copies); defined in PhysicsWorld.cpp.
struct TriangleMeshShape;

// Which of our things a Bullet collision object stands for.
struct ObjectInfo {
    BodyState* body = nullptr;           // a body's compound
    struct ColliderState* collider = nullptr;  // a static collider or a trigger
};

struct ColliderState {
    Collider* self = nullptr;
    // What the sync reads of every collider (twice a frame in a run), side by side: the owner and
    // its transform, kept so that this look reads them without going through the component.
    const SceneObject* owner = nullptr;
    const Transform* transform = nullptr;
    // The owner transform's world version when the pose was last looked at; a collider whose
    // transform has not changed since costs nothing at the step.
    uint32_t seenVersion = ~0u;
    int layer = 0;
    bool poseStale = true;  // the centre moved: look at the pose again whatever the version
    uint64_t serial = 0;  // registration order: the order of callbacks
    bool live = false;    // enabled and known to the world
    bool shapeDirty = true;
    bool isWheel = false;
    WheelCollider* wheel = nullptr;  // this collider, when it is a wheel (kept for its destructor)
    BodyState* body = nullptr;  // attached body (solid: in its compound; trigger: follows it)
    std::shared_ptr<btCollisionShape> shape;  // the leaf shape (a triangle mesh's is shared)
    std::shared_ptr<const TriangleMeshShape> triangleMesh;  // when the shape is a triangle mesh
    BtPtr<btCollisionObject> object;  // own object: static colliders and triggers
    ObjectInfo info;
    bool inWorld = false;
    bool builtTrigger = false;
    glm::vec3 scale{1};
    glm::vec3 localPos{0};  // relative to the body frame at build time (solids on a body)
    glm::quat localRot{1, 0, 0, 0};
    glm::vec3 worldPos{0};  // static/trigger object pose last given to Bullet
    glm::quat worldRot{1, 0, 0, 0};
    float volume = 0;
    std::vector<const void*> chain;  // the owner's ancestors when attached: a re-parent re-attaches
    ShapeDesc::Kind kind = ShapeDesc::Kind::None;  // as built, with its scaled size
    glm::vec3 halfExtents{0};
    float radius = 0;
};

struct BodyState {
    Rigidbody* self = nullptr;
    bool live = false;
    bool inWorld = false;
    bool shapeDirty = true;
    BtPtr<btCompoundShape> compound;
    BtPtr<btRigidBody> body;
    uint32_t builds = 0;  // how many times the compound was built and the body put back in the world
    ObjectInfo info;
    std::vector<ColliderState*> solids;
    std::vector<ColliderState*> triggers;
    std::vector<WheelCollider*> wheels;
    std::vector<Joint*> joints;  // joints that use this body (either side)
    glm::vec3 com{0};            // centre of mass in the owner's unscaled frame
    glm::vec3 writtenPos{0};     // the owner's world pose as we last wrote or read it
    glm::quat writtenRot{1, 0, 0, 0};
    glm::vec3 prevPos{0}, currPos{0};  // interpolation
    glm::quat prevRot{1, 0, 0, 0}, currRot{1, 0, 0, 0};
    bool interpolating = false;
    bool hasMoveTarget = false;
    bool movePos = false, moveRot = false;
    glm::vec3 movePosTarget{0};
    glm::quat moveRotTarget{1, 0, 0, 0};
    glm::vec3 preVelocity{0}, preAngular{0};
    glm::vec3 preCom{0};
};

struct JointState {
    Joint* self = nullptr;
    bool live = false;
    bool dirty = true;
    BodyState* a = nullptr;
    BodyState* b = nullptr;
    BtPtr<btTypedConstraint> constraint;
    BtPtr<btJointFeedback> feedback;
    float lastForce = 0, lastTorque = 0;
};

struct PairKey {
    uint64_t a, b;  // serials, a < b
    bool operator<(const PairKey& o) const { return a != o.a ? a < o.a : b < o.b; }
    bool operator==(const PairKey& o) const = default;
};

enum class ContactEvent { Enter, Stay, Exit };

// Two colliders touching after a step. Records live in flat lists reused from step to step.
struct PairRecord {
    PairKey key{};
    uint32_t order = 0;  // first seen in this order among the step's contacts
    ColliderState* sa = nullptr;
    ColliderState* sb = nullptr;
    bool trigger = false;
    bool detailed = false;  // contact data gathered: a component on either side listens
    bool removed = false;   // a side left the world while the step's callbacks went out
    int points = 0;
    Collision fromA, fromB;  // collision data as A and as B hear it (when detailed)
};

// The physics world of the loaded scenes: one Bullet world, stepped by the engine's fixed step.
class PhysicsWorld {
public:
    static PhysicsWorld& Get();
    static bool Alive();
    ~PhysicsWorld();

    void Step(float dt);
    void SyncIn(float dt);  // transforms -> world
    void Prepare();         // builds what changed since the last step (before queries)
    void Animate();         // interpolated poses for the frame

    // Settings.
    glm::vec3 gravity{0, -9.81f, 0};
    bool queriesHitTriggers = true;
    uint32_t layerMasks[32];
    void ResetSettings();
    void ResetIfEmpty();  // a new Bullet world when nothing is in the old one
    void SetGravity(const glm::vec3& g);
    void SetLayerPair(int a, int b, bool collide);
    void SetIgnorePair(ColliderState& a, ColliderState& b, bool ignore);
    bool IsIgnoredPair(const ColliderState& a, const ColliderState& b) const;
    bool LeafPairAllowed(const ColliderState& a, const ColliderState& b) const;
    void ForgetIgnores(const ColliderState& c);

    // Registration from the components.
    void AddCollider(Collider& c);
    void RemoveCollider(Collider& c, bool notify);
    void AddBody(Rigidbody& b);
    void RemoveBody(Rigidbody& b);
    void AddJoint(Joint& j);
    void RemoveJoint(Joint& j);
    void MarkAttachmentsDirty() { attachmentsDirty = attachEverything = true; }
    // Something needs building before the next step or query (a shape, a body's compound).
    void MarkDirty() { anyDirty = true; }
    // Builds the shape of a collider that is not in the world yet (a pooled copy waiting to be
    // placed), so that placing it builds nothing; a collider in the world is left as it is.
    void PrepareShape(Collider& c);
    // PrepareShape for every mesh collider under `roots`, in order; the triangle trees none of
    // them has yet are built first, several at once on the worker pool (the frame waits for them).
    // The shapes, the trees and the shared meshes kept end as one PrepareShape after another
    // leaves them.
    void PrepareShapes(const std::vector<SceneObject*>& roots);
    // Shared triangle meshes kept, and those no collider uses (kept for the next one that does).
    size_t TriangleMeshesKept() const { return triangleMeshes.size(); }
    size_t TriangleMeshesUnused() const;

    // Body property changes that need Bullet work.
    void ApplyBodySettings(BodyState& b);  // mass, gravity, factors, ccd, kinematic
    void ReAddBody(BodyState& b);          // kinematic toggles: out of the world and back
    void RefreshPairs(btCollisionObject* object);
    void RefreshAllPairs();
    void RebuildBody(BodyState& b);
    void WriteBodyPose(BodyState& b, const glm::vec3& ownerPos, const glm::quat& ownerRot, bool teleport);
    void DestroyConstraint(JointState& j);

    // Queries, used by Physics and the wheels.
    struct QueryFilter {
        uint32_t layerMask = Physics::AllLayers;
        bool triggers = true;
        const BodyState* ignoreBody = nullptr;
        const ColliderState* ignoreFor = nullptr;  // skip colliders this one ignores
    };
    bool Accepts(const ColliderState* c, const QueryFilter& f) const;
    ColliderState* LeafOf(const btCollisionObject* object, int childIndex) const;
    std::vector<RaycastHit> Ray(const glm::vec3& from, const glm::vec3& to, const QueryFilter& f, bool all);
    // The nearest hit of Ray(from, to, f, false), without building a list.
    bool RayFirst(const glm::vec3& from, const glm::vec3& to, const QueryFilter& f, RaycastHit& out);
    // RayFirst from each origin to origin + delta; a hit with no collider is a miss. The rays
    // share one walk of the broadphase. A ray for which `cast` (when given) says no is a miss.
    void RayFirstEach(std::span<const glm::vec3> origins, const glm::vec3& delta, const QueryFilter& f,
                      std::span<RaycastHit> out, const std::function<bool(size_t)>& cast = {});
    // Rays cast while a group is open whose segments lie inside its box take their candidates
    // from the leaves gathered when it opened (one walk of the broadphase for the lot), each
    // tested against the ray as the broadphase's own walk tests it, so they meet the same
    // objects. Only static colliders on `layers` and bodies are kept. Nothing in the broadphase
    // may move, come or go while a group is open.
    void OpenRayGroup(const glm::vec3& min, const glm::vec3& max, uint32_t layers);
    void CloseRayGroup() { rayGroup.open = false; }
    bool RayGroupOpen() const { return rayGroup.open; }
    bool Sweep(const glm::vec3& from, const glm::vec3& to, float radius, const QueryFilter& f, RaycastHit& out);
    std::vector<Collider*> Overlap(const glm::vec3& center, float radius, const QueryFilter& f);

    // The debug view: Bullet's wireframes and contacts, and the wheels in the world.
    void DebugDraw(btIDebugDraw& sink);
    std::vector<WheelCollider*> Wheels() const;

    struct Impl;
    std::unique_ptr<Impl> impl;

private:
    PhysicsWorld();
    void ResolveAttachments();
    void AttachCollider(ColliderState& c);  // to the live body on its nearest object that has one
    void SettleBodyShapes();                 // bodies whose solids changed are built again
    void BuildDirty();
    void BuildColliderShape(ColliderState& c);
    std::shared_ptr<const TriangleMeshShape> SharedTriangleMesh(const ShapeDesc& d);
    void PlaceOwnObject(ColliderState& c, bool add);
    void BuildJoint(JointState& j);
    void ApplyDrag(float dt);
    void CollectContacts();
    void Deliver();
    void CheckJointBreaks(float dt);
    void WriteBack();
    void SweepFastBodies();
    void ColliderWorldPose(const ColliderState& c, glm::vec3& pos, glm::quat& rot) const;
    // Every hit along the ray into rayHits, in the order the candidates were met.
    void CollectRayHits(const glm::vec3& from, const glm::vec3& to, const QueryFilter& f);

    std::vector<ColliderState*> colliders;  // live, registration order
    std::vector<ColliderState*> movedColliders;  // a sync's colliders whose transform changed
    // Live bodies by their object, sorted by the object's address (a handful: a search of a flat
    // list beats hashing every collider's every ancestor).
    std::vector<std::pair<const SceneObject*, BodyState*>> bodyOfObject;
    BodyState* BodyOnObject(const SceneObject* o) const;
    std::vector<std::vector<ColliderState*>> solidsBefore;  // each body's solids before attaching
    // Every shared triangle mesh, the most recently wanted last; those no collider holds are
    // dropped oldest first past a budget of triangles, so a long session keeps a bounded set.
    std::vector<std::shared_ptr<TriangleMeshShape>> triangleMeshes;
    // Trees PrepareShapes built ahead: SharedTriangleMesh takes one of these where it would build.
    std::vector<std::shared_ptr<TriangleMeshShape>> prebuiltMeshes;
    std::vector<BodyState*> bodies;         // live, registration order
    std::vector<JointState*> joints;
    std::set<std::pair<uint64_t, uint64_t>> ignoredPairs;
    // Touching now (between collecting and delivering) and after the last step; sorted by key.
    std::vector<PairRecord> pairs;
    std::vector<PairRecord> previous;
    size_t pairCount = 0, previousCount = 0;
    bool delivering = false;
    bool previousHasRemoved = false;
    struct EventItem {
        ContactEvent kind;
        bool old;  // the record is last step's (an exit)
        uint32_t index;
        Ref<Collider> a, b;
    };
    std::vector<EventItem> events;
    std::vector<BodyState*> writeOrder;
    std::vector<int> writeDepth;  // the depth of each body of writeOrder
    std::vector<BodyState*> animateOrder, restoreOrder;
    std::vector<char> written;
    // A ray query's candidates and hits, kept from query to query (queries do not nest).
    std::vector<btCollisionObject*> rayCandidates;
    std::vector<std::pair<float, RaycastHit>> rayHits;
    struct RayGroup {
        bool open = false;
        glm::vec3 min{0}, max{0};
        std::vector<btCollisionObject*> objects;
    } rayGroup;
    PairRecord& NewPair();
    void DropPairsOf(const ColliderState& c, std::vector<std::pair<Ref<Collider>, Ref<Collider>>>* endedTriggers);
    uint64_t nextSerial = 1;
    bool attachmentsDirty = true;
    // Only colliders came since the last attachment pass: the first attachedCount colliders keep
    // the bodies they were given, and only those after them are attached. A body coming or going,
    // a parent or a trigger changed makes the next pass look at every collider.
    bool attachEverything = true;
    size_t attachedCount = 0;
    bool ParentsChangedSinceAttached() const;
    bool anyDirty = true;
    bool stepping = false;
};

// Joins the frame: one world step per fixed step, interpolation before late update.
class PhysicsSystem : public EngineSystem {
public:
    void PhysicsStep(float dt) override;
    void Animate() override;
    void Shutdown() override;
};

}  // namespace engine::physics_detail
