/*
 * Runs the physics of the scene on one Bullet world, reached through PhysicsWorld::Get().
 * Colliders, bodies and joints register here and are only marked dirty; SyncIn or the next query
 * turns them into Bullet objects. Step then goes in a fixed order: take in transforms, wheels and
 * springs, drag, Bullet's step, the sweep of fast bodies, writing poses back, gathering contacts,
 * breaking joints, calling the hooks. Contacts are kept as pair records sorted by collider
 * serials, and comparing this step's list with the last one gives enter, stay and exit. The
 * Physics functions at the end check their arguments and pass queries and settings on to the same
 * world.
 */
#include "engine/physics/PhysicsWorld.h"

#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <cmath>
#include <cstring>
#include <glm/common.hpp>
#include <glm/vector_relational.hpp>

#include "engine/app/Engine.h"
#include "engine/core/KeptScratch.h"
#include "engine/core/Log.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Colliders.h"
#include "engine/physics/Joint.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/WheelCollider.h"
#include "engine/resources/Resources.h"
#include "engine/scene/Layers.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/threads/ThreadPool.h"
#include "engine/time/Time.h"
#include "engine/io/JsonRead.h"

namespace engine::physics_detail {

// ---- shared triangle meshes ----

struct TriangleMeshShape {
    std::vector<glm::vec3> points;  // unscaled, as the collider gave them
    std::vector<int> triangles;
    glm::vec3 scale{1};
    size_t hash = 0;
    BtPtr<btTriangleMesh> mesh;
    BtPtr<btCollisionShape> shape;  // declared after the mesh it reads, so it goes first

    static size_t Hash(const ShapeDesc& d) {
        // FNV-1a over 32-bit words: the same mesh hashes the same in every run.
        uint64_t h = 1469598103934665603ull;
        // Takes four bytes at a time and would drop a shorter tail; the inputs here are arrays of
        // 12-byte vectors, 4-byte indices and the scale, so no tail is left. The memcpy reads a
        // word without asking for alignment.
        auto add = [&](const void* data, size_t bytes) {
            const auto* b = static_cast<const unsigned char*>(data);
            for (size_t i = 0; i + 4 <= bytes; i += 4) {
                uint32_t word;
                std::memcpy(&word, b + i, 4);
                h = (h ^ word) * 1099511628211ull;
            }
        };
        add(d.points.data(), d.points.size() * sizeof(glm::vec3));
        add(d.triangles.data(), d.triangles.size() * sizeof(int));
        add(&d.scale, sizeof d.scale);
        return static_cast<size_t>(h);
    }
    // The hash is only a quick filter; this exact comparison decides whether two meshes may share
    // a tree. The scale counts as well, because it is multiplied into the tree's vertices: one
    // mesh at scale 1 and at scale 2 needs two trees.
    bool Matches(const ShapeDesc& d) const { return scale == d.scale && points == d.points && triangles == d.triangles; }
};

// ---- deleters ----
void BtDelete::operator()(btCollisionShape* p) const { delete p; }
void BtDelete::operator()(btCompoundShape* p) const { delete p; }
void BtDelete::operator()(btCollisionObject* p) const { delete p; }
void BtDelete::operator()(btRigidBody* p) const { delete p; }
void BtDelete::operator()(btTypedConstraint* p) const { delete p; }
void BtDelete::operator()(btTriangleMesh* p) const { delete p; }
void BtDelete::operator()(btJointFeedback* p) const { delete p; }

namespace {

// True from the constructor to the start of the destructor. Code that can run during static
// destruction asks Alive() before it calls Get(), since the function-local instance may be gone by
// then.
bool worldAlive = false;
// Gates the callbacks: while it is false, RemoveCollider and Deliver still keep their records in
// order but call no hook.
bool systemInstalled = false;

// Calls the protected contact hooks of any component.
struct Hooks : Component {
    // Naming the hook through Hooks, a class derived from Component, satisfies the access rule for
    // protected members, while the resulting pointer is a pointer to a member of Component and
    // works on any component. The call through it is still virtual, so the override runs.
    static void CollisionEnter(Component& c, const Collision& x) { (c.*&Hooks::OnCollisionEnter)(x); }
    static void CollisionStay(Component& c, const Collision& x) { (c.*&Hooks::OnCollisionStay)(x); }
    static void CollisionExit(Component& c, const Collision& x) { (c.*&Hooks::OnCollisionExit)(x); }
    static void TriggerEnter(Component& c, Collider& x) { (c.*&Hooks::OnTriggerEnter)(x); }
    static void TriggerStay(Component& c, Collider& x) { (c.*&Hooks::OnTriggerStay)(x); }
    static void TriggerExit(Component& c, Collider& x) { (c.*&Hooks::OnTriggerExit)(x); }
};

// Contacts further apart than this are not reported (Bullet keeps points a little beyond touching).
constexpr float kContactReportDistance = 0.01f;

// The user pointer links a Bullet object back to its collider or body. It is null for an object
// the world did not make, such as the probe of Overlap, so callers have to check.
ObjectInfo* InfoOf(const btCollisionObject* o) { return o ? static_cast<ObjectInfo*>(o->getUserPointer()) : nullptr; }

// A compound's info names its body directly. A collider with an object of its own has a body only
// when it is a trigger riding on one; a static collider gives null.
BodyState* BodyOf(const ObjectInfo* info) {
    if (!info) return nullptr;
    if (info->body) return info->body;
    return info->collider ? info->collider->body : nullptr;
}

// Inside a compound the wrapper's shape is the child, whose user pointer names its collider. A
// shared triangle mesh carries no user pointer because several colliders may use it, so there the
// collision object tells which collider was met.
ColliderState* LeafFromWrapper(const btCollisionObjectWrapper* w) {
    if (auto* s = static_cast<ColliderState*>(w->getCollisionShape()->getUserPointer())) return s;
    ObjectInfo* info = InfoOf(w->getCollisionObject());
    return info ? info->collider : nullptr;
}

// Bullet asks this for a pair of child shapes before it tests them, so one compound can have
// colliders on different layers. Alive() is checked before Get() is touched.
bool ChildPairAllowed(const btCollisionShape* a, const btCollisionShape* b) {
    auto* ca = static_cast<const ColliderState*>(a->getUserPointer());
    auto* cb = static_cast<const ColliderState*>(b->getUserPointer());
    if (!ca || !cb || !PhysicsWorld::Alive()) return true;
    return PhysicsWorld::Get().LeafPairAllowed(*ca, *cb);
}

// Bullet calls this for a new contact point when one of the objects has the custom material flag,
// which bodies and colliders get when they are set up. A body has one friction for its whole
// compound, so the values of the two colliders that really touch are written over Bullet's own. If
// either collider is not found, Bullet's values stand.
bool OnContactAdded(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int, const btCollisionObjectWrapper* w1,
                    int, int) {
    ColliderState* a = LeafFromWrapper(w0);
    ColliderState* b = LeafFromWrapper(w1);
    if (a && b && a->self && b->self) {
        const PhysicMaterial& ma = a->self->Material();
        const PhysicMaterial& mb = b->self->Material();
        cp.m_combinedFriction =
            PhysicMaterial::Combine(ma.dynamicFriction, ma.frictionCombine, mb.dynamicFriction, mb.frictionCombine);
        cp.m_combinedRestitution =
            PhysicMaterial::Combine(ma.bounciness, ma.bounceCombine, mb.bounciness, mb.bounceCombine);
    }
    return true;
}

class Dispatcher : public btCollisionDispatcher {
public:
    using btCollisionDispatcher::btCollisionDispatcher;
    // Decides whether a pair from the broadphase reaches the narrow phase at all. The tests that
    // need no look at the layers come first; the layer test is made here only when both sides are
    // single colliders, since a compound may mix layers.
    bool needsCollision(const btCollisionObject* a, const btCollisionObject* b) override {
        if (!btCollisionDispatcher::needsCollision(a, b)) return false;
        ObjectInfo* ia = InfoOf(a);
        ObjectInfo* ib = InfoOf(b);
        if (!ia || !ib) return true;  // a query's own object
        BodyState* ba = BodyOf(ia);
        BodyState* bb = BodyOf(ib);
        // A body does not meet the triggers riding on it. The null check matters: two static
        // objects both have no body and would otherwise compare as the same one.
        if (ba && ba == bb) return false;
        if ((ba && !ba->self->DetectCollisions()) || (bb && !bb->self->DetectCollisions())) return false;
        // builtTrigger is the state the object was put into the world with. Asking the component
        // instead could disagree with the object's flags between a change and the rebuild that
        // follows it.
        bool trigger = (ia->collider && ia->collider->builtTrigger) || (ib->collider && ib->collider->builtTrigger);
        if (trigger) {
            // A trigger pair needs a body on one side, kinematic or not; a static trigger lying
            // over static ground is not reported.
            if (!ba && !bb) return false;
        } else {
            // A solid pair needs at least one side the solver can push. Kinematic against
            // kinematic, and kinematic against static, would give contacts that move nothing.
            bool dynamicA = ba && !ba->self->IsKinematic();
            bool dynamicB = bb && !bb->self->IsKinematic();
            if (!dynamicA && !dynamicB) return false;
        }
        if (!ia->body && !ib->body) return PhysicsWorld::Get().LeafPairAllowed(*ia->collider, *ib->collider);
        return true;  // compounds: each child pair is checked by ChildPairAllowed
    }
};

glm::vec3 PoseOfOwner(const Transform& t, glm::quat& rot) {
    rot = t.Rotation();
    return t.Position();
}

bool PoseDiffers(const glm::vec3& p, const glm::quat& r, const glm::vec3& p0, const glm::quat& r0) {
    // The tolerance grows with the distance from the origin, as float rounding does: it is 1e-5
    // times the largest coordinate, and never less than 1e-5. At the origin a shift of 0.01 mm
    // counts as a move; at x = 500 it takes more than 5 mm.
    glm::vec3 d = p - p0;
    float scale = std::max(1.0f, std::max(std::abs(p.x), std::max(std::abs(p.y), std::abs(p.z))));
    if (glm::dot(d, d) > 1e-10f * scale * scale) return true;
    // The absolute value makes q and -q, which are the same rotation, compare equal. The dot
    // product is the cosine of half the angle, so this limit lets about a twentieth of a degree
    // pass as no change.
    return std::abs(glm::dot(r, r0)) < 1.0f - 1e-7f;
}

// A solid can be without a shape, for instance a mesh collider with no points, and then has no
// child in the compound. Comparing this count with the number of children shows whether the
// compound is complete.
int CountShaped(const std::vector<ColliderState*>& solids) {
    return static_cast<int>(std::count_if(solids.begin(), solids.end(), [](const ColliderState* c) { return c->shape != nullptr; }));
}

int Depth(const SceneObject& o) {
    int d = 0;
    for (const SceneObject* p = o.Parent(); p; p = p->Parent()) ++d;
    return d;
}

}  // namespace

// A static collider's own object moves only when the sync places it, which gives the broadphase
// its new bounds at once; such an object is marked settled (its user index 2), and the step's
// bounds pass does for it only what the broadphase does with bounds it already holds: the proxy
// joins the current stage, first in its list, and the update is counted. Every object is still
// visited in the same order, so every proxy stays where it was and the same pairs are found.
constexpr int kBoundsSettled = 1;
// A kinematic body placed by a sync (the one at the end of every frame, or the step's own) has
// had its new bounds given to the broadphase then. Only another placing moves it, and a collider
// moving on it, a rebuild or a re-add drops the mark; so the step's bounds pass would find the
// same bounds again, and does for it what it does for a settled collider, once.
constexpr int kBoundsJustPlaced = 2;

class DynamicsWorld : public btDiscreteDynamicsWorld {
public:
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
    // Replaces Bullet's pass over the objects' bounds at the start of a step. Marked objects only
    // have their proxy moved to the current stage list; the rest get the full update.
    void updateAabbs() override {
        auto* broadphase = static_cast<btDbvtBroadphase*>(getBroadphase());
        for (int i = 0; i < m_collisionObjects.size(); ++i) {
            btCollisionObject* o = m_collisionObjects[i];
            const int mark = o->getUserIndex2();
            // This mark is good for one pass, so it is cleared before it is used. Left standing,
            // it would hide a later move of the body.
            if (mark == kBoundsJustPlaced) o->setUserIndex2(-1);
            if (mark == kBoundsSettled || mark == kBoundsJustPlaced) {
                auto* proxy = static_cast<btDbvtProxy*>(o->getBroadphaseHandle());
                // STAGECOUNT means the proxy has aged into the broadphase's set of resting objects
                // and is in no stage list to be moved between. It falls through to the full
                // update, which brings it back to the dynamic set.
                if (proxy->stage != btDbvtBroadphase::STAGECOUNT) {
                    Touch(*broadphase, *proxy);
                    continue;
                }
            }
            updateSingleAabb(o);
            // Rigid bodies are passed over here, and so are triggers riding on a body, since both
            // move without a sync of their own. A static collider earns the mark only after one
            // full update, because adding it gave the broadphase bounds without the contact
            // margin.
            if (o->getInternalType() == btCollisionObject::CO_COLLISION_OBJECT)
                if (ObjectInfo* info = InfoOf(o); info && info->collider && !info->collider->body)
                    o->setUserIndex2(kBoundsSettled);
        }
    }

private:
    // The broadphase's handling of unchanged bounds for a proxy of its dynamic set: its leaf
    // already holds them, so only the stage lists and the count of updates change.
    static void Touch(btDbvtBroadphase& bp, btDbvtProxy& proxy) {
        // The stage lists are doubly linked, links[0] pointing to the previous proxy and links[1]
        // to the next. The proxy is unlinked, with the list's root moved on when it was the first,
        // and then pushed to the front of the current stage's list. The order within the list
        // decides the order in which pairs are found, so front and back are not interchangeable.
        ++bp.m_updates_call;
        btDbvtProxy*& from = bp.m_stageRoots[proxy.stage];
        if (proxy.links[0])
            proxy.links[0]->links[1] = proxy.links[1];
        else
            from = proxy.links[1];
        if (proxy.links[1]) proxy.links[1]->links[0] = proxy.links[0];
        btDbvtProxy*& to = bp.m_stageRoots[bp.m_stageCurrent];
        proxy.links[0] = nullptr;
        proxy.links[1] = to;
        if (to) to->links[0] = &proxy;
        to = &proxy;
        proxy.stage = bp.m_stageCurrent;
    }
};

struct PhysicsWorld::Impl {
    // The order of the members matters: the world holds pointers to the four declared before it,
    // so it has to be built last and destroyed first.
    btDefaultCollisionConfiguration config;
    Dispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    DynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
};

PhysicsWorld& PhysicsWorld::Get() {
    // Built at the first call and destroyed at program exit, which can come before the last
    // component is gone.
    static PhysicsWorld instance;
    return instance;
}

bool PhysicsWorld::Alive() { return worldAlive; }

PhysicsWorld::PhysicsWorld() : impl(std::make_unique<Impl>()) {
    worldAlive = true;
    // These three callbacks are globals of Bullet and not part of a world, so they survive the
    // exchange of impl in ResetIfEmpty and need setting only once.
    gCompoundChildShapePairCallback = &ChildPairAllowed;
    gCompoundCompoundChildShapePairCallback = &ChildPairAllowed;
    gContactAddedCallback = &OnContactAdded;
    // ResetIfEmpty gives a fresh world the same three settings; a change made here has to be made
    // there too, or the simulation would behave differently after a scene change.
    impl->world.getSolverInfo().m_splitImpulse = 1;
    impl->world.getSolverInfo().m_numIterations = 10;
    impl->world.getDispatchInfo().m_useContinuous = true;
    ResetSettings();
}

PhysicsWorld::~PhysicsWorld() {
    // Cleared first, so that whatever asks from here on is told that the world is gone.
    // Constraints are then taken out before the bodies they refer to, and the colliders' own
    // objects last.
    worldAlive = false;
    // Components still alive at exit keep their Bullet objects; take them out of the world first.
    for (JointState* j : joints)
        if (j->constraint) impl->world.removeConstraint(j->constraint.get());
    for (BodyState* b : bodies)
        if (b->body && b->inWorld) impl->world.removeRigidBody(b->body.get());
    for (ColliderState* c : colliders)
        if (c->object && c->inWorld) impl->world.removeCollisionObject(c->object.get());
}

void PhysicsWorld::ResetIfEmpty() {
    // With anything still registered the world cannot be exchanged: the states hold objects, and
    // inWorld flags, that belong to the present one.
    if (!colliders.empty() || !bodies.empty() || !joints.empty()) return;
    // A fresh Bullet world: same insertion order and solver seed, so a scene replays the same.
    previous.clear();
    // Dropping the records frees their contact buffers too, which Compact and NewPair otherwise
    // keep for reuse. The triangle trees, layer masks, ignored pairs and gravity live outside impl
    // and carry over.
    pairs.clear();
    previousCount = pairCount = 0;
    impl = std::make_unique<Impl>();
    impl->world.getSolverInfo().m_splitImpulse = 1;
    impl->world.getSolverInfo().m_numIterations = 10;
    impl->world.getDispatchInfo().m_useContinuous = true;
    // Gravity is held both here and in Bullet's world, and the new world starts with Bullet's
    // default, so it is handed over again.
    impl->world.setGravity(ToBt(gravity));
    attachmentsDirty = attachEverything = true;
}

void PhysicsWorld::ResetSettings() {
    // A set bit means that the two layers collide. Pairs ignored one by one through SetIgnorePair
    // are not touched by this.
    for (auto& m : layerMasks) m = 0xffffffffu;
    queriesHitTriggers = true;
    SetGravity({0, -9.81f, 0});
    RefreshAllPairs();
}

void PhysicsWorld::SetGravity(const glm::vec3& g) {
    gravity = g;
    // Bullet hands the new gravity only to bodies that are awake. The loop below covers the
    // sleeping ones as well and wakes them, so that a resting body starts to fall when gravity
    // turns.
    impl->world.setGravity(ToBt(g));
    for (BodyState* b : bodies) {
        if (b->body && b->self->UseGravity()) {
            b->body->setGravity(ToBt(g));
            b->body->activate(true);
        }
    }
}

void PhysicsWorld::SetLayerPair(int a, int b, bool collide) {
    // Layers outside 0 to 31 are ignored; a shift by 32 or more would be undefined.
    if (a < 0 || a > 31 || b < 0 || b > 31) return;
    if (collide) {
        // Both directions are written, which lets LeafPairAllowed read a single mask. Parting
        // layers 3 and 8 clears bit 8 of mask 3 and bit 3 of mask 8.
        layerMasks[a] |= 1u << b;
        layerMasks[b] |= 1u << a;
    } else {
        layerMasks[a] &= ~(1u << b);
        layerMasks[b] &= ~(1u << a);
    }
    // Pairs that already touch hold cached contacts made under the old rule; they are cleared so
    // that the next step judges them anew.
    RefreshAllPairs();
}

void PhysicsWorld::SetIgnorePair(ColliderState& a, ColliderState& b, bool ignore) {
    // The smaller serial comes first, so (a, b) and (b, a) give one key: serials 7 and 4 are
    // stored as (4, 7) either way. IsIgnoredPair builds its key in the same manner.
    auto key = std::minmax(a.serial, b.serial);
    if (ignore)
        ignoredPairs.insert({key.first, key.second});
    else
        ignoredPairs.erase({key.first, key.second});
    // A collider may be in the world as an object of its own or as part of its body's compound, so
    // the pairs of both are refreshed.
    for (ColliderState* c : {&a, &b}) {
        if (c->object && c->inWorld) RefreshPairs(c->object.get());
        if (c->body && c->body->body) RefreshPairs(c->body->body.get());
    }
}

bool PhysicsWorld::IsIgnoredPair(const ColliderState& a, const ColliderState& b) const {
    // Most scenes have no ignored pairs; this spares them the key and the lookup for each pair
    // that is judged.
    if (ignoredPairs.empty()) return false;
    auto key = std::minmax(a.serial, b.serial);
    return ignoredPairs.count({key.first, key.second}) != 0;
}

void PhysicsWorld::ForgetIgnores(const ColliderState& c) {
    // erase returns the entry after the removed one, so the iterator is advanced only when nothing
    // was erased.
    for (auto it = ignoredPairs.begin(); it != ignoredPairs.end();) {
        if (it->first == c.serial || it->second == c.serial)
            it = ignoredPairs.erase(it);
        else
            ++it;
    }
}

bool PhysicsWorld::LeafPairAllowed(const ColliderState& a, const ColliderState& b) const {
    // Only the mask of the first collider is read, which is right as long as the masks are kept
    // symmetric. The & 31 keeps the index and the shift in range.
    if (!((layerMasks[a.layer & 31] >> (b.layer & 31)) & 1u)) return false;
    return !IsIgnoredPair(a, b);
}

void PhysicsWorld::RefreshPairs(btCollisionObject* object) {
    // An object that is not in the world has no broadphase handle, and so no pairs to clear.
    if (!object || !object->getBroadphaseHandle()) return;
    // This keeps the pairs and frees the collision algorithm of each, with the contacts it cached.
    // Without it, a pair that has just been forbidden would keep its old contacts in the
    // dispatcher.
    impl->broadphase.getOverlappingPairCache()->cleanProxyFromPairs(object->getBroadphaseHandle(), &impl->dispatcher);
}

void PhysicsWorld::RefreshAllPairs() {
    btOverlappingPairCache* cache = impl->broadphase.getOverlappingPairCache();
    btBroadphasePairArray& array = cache->getOverlappingPairArray();
    // Cleaning a pair leaves it in the array, so walking by index while doing it is fine.
    for (int i = 0; i < array.size(); ++i) cache->cleanOverlappingPair(array[i], &impl->dispatcher);
}

// ---- registration ----

void PhysicsWorld::AddCollider(Collider& c) {
    ColliderState& s = c.State();
    // A second registration is ignored; entering the list twice would leave one entry behind after
    // RemoveCollider.
    if (s.live) return;
    s.live = true;
    s.shapeDirty = true;
    anyDirty = true;
    // The layer is kept as a copy so that SyncIn can see when game code has changed it, and so
    // that judging a pair does not have to go to the object.
    s.layer = c.Owner().Layer() & 31;
    s.owner = &c.Owner();
    s.transform = &c.GetTransform();
    // The cast is done here and remembered, because RemoveCollider may run when the object is no
    // longer a wheel to dynamic_cast.
    s.wheel = dynamic_cast<WheelCollider*>(&c);
    s.isWheel = s.wheel != nullptr;
    // New colliders go to the end. The first attachedCount entries of the list are those whose
    // body has been found, so ResolveAttachments can take the rest as new.
    colliders.push_back(&s);
    attachmentsDirty = true;
}

void PhysicsWorld::RemoveCollider(Collider& c, bool notify) {
    ColliderState& s = c.State();
    if (!s.live) return;
    // Cleared before anything else: queries and contact gathering test this flag, and a second
    // call returns at once.
    s.live = false;
    if (auto it = std::find(colliders.begin(), colliders.end(), &s); it != colliders.end()) {
        // Keeps the attached colliders an exact prefix of the list. With attachedCount at 10,
        // removing entry 4 makes it 9, while removing entry 12, not yet attached, leaves it at 10.
        if (size_t(it - colliders.begin()) < attachedCount) --attachedCount;
        colliders.erase(it);
    }
    if (BodyState* b = s.body) {
        auto drop = [&](auto& list) { list.erase(std::remove(list.begin(), list.end(), &s), list.end()); };
        drop(b->solids);
        drop(b->triggers);
        // The compound holds a bare pointer to the shape, so the child is taken out while the
        // shape still exists. The body is then rebuilt, since its centre of mass and inertia
        // counted this shape.
        if (s.shape && b->compound) {
            b->compound->removeChildShape(s.shape.get());
            b->shapeDirty = true;
            anyDirty = true;
            // Removing a child changes the numbering of the others, and cached contacts name
            // children by index; they are dropped so that none is put down to the wrong collider.
            if (b->body) RefreshPairs(b->body.get());
        }
        if (s.isWheel) {
            // By address: this may run from the collider's destructor, past the wheel's own.
            b->wheels.erase(std::remove(b->wheels.begin(), b->wheels.end(), s.wheel), b->wheels.end());
        }
        s.body = nullptr;
    }
    // The object leaves the world but is kept in the state, and is used again if the collider is
    // switched on later.
    if (s.object && s.inWorld) impl->world.removeCollisionObject(s.object.get());
    s.inWorld = false;
    // attachEverything stays as it was: the bodies of the remaining colliders have not changed, so
    // the short pass of ResolveAttachments will do.
    attachmentsDirty = true;

    // Overlaps end with the collider: the other side hears the exit at once.
    std::vector<std::pair<Ref<Collider>, Ref<Collider>>> ended;
    // The records go before any hook runs, so a hook that removes another collider finds the lists
    // already free of this one.
    DropPairsOf(s, &ended);
    if (!notify || !systemInstalled) return;
    for (auto& [ra, rb] : ended) {
        Collider* a = ra.Get();
        Collider* b = rb.Get();
        if (!a || !b) continue;
        auto send = [](Collider& receiver, Collider& other) {
            // The hooks run on the collider's own object and on its body's object. When those are
            // the same object it is listed once, so that no component hears the exit twice.
            SceneObject* targets[2] = {&receiver.Owner(), nullptr};
            if (Rigidbody* body = receiver.AttachedRigidbody())
                if (&body->Owner() != &receiver.Owner()) targets[1] = &body->Owner();
            // The components are listed before any hears the exit (a hook may add or remove
            // some). The lists are kept for the next removal, one for each removal a hook makes
            // inside another's.
            static KeptScratch<std::vector<Ref<Component>>> lists;
            const KeptScratch<std::vector<Ref<Component>>>::Use use(lists);
            std::vector<Ref<Component>>& list = *use;
            for (SceneObject* o : targets) {
                if (!o) continue;
                list.clear();
                for (auto& comp : o->Components()) list.emplace_back(comp.get());
                for (auto& ref : list) {
                    Component* comp = ref.Get();
                    // Tested just before the call, since an earlier hook in the same list may have
                    // switched this component off.
                    if (comp && comp->IsActiveAndEnabled())
                        Guarded("OnTriggerExit", [&] { Hooks::TriggerExit(*comp, other); });
                }
            }
            list.clear();
        };
        send(*a, *b);
        send(*b, *a);
    }
}

namespace {
// Keeps the records for which keep() holds, in order, without freeing any record's storage.
template <class Keep>
void Compact(std::vector<PairRecord>& list, size_t& count, Keep keep) {
    // Kept records are swapped forwards, not copied, so the dropped ones gather behind count with
    // their buffers, where NewPair picks them up. From A B C D with B dropped the list becomes A C
    // D B, with count 3.
    size_t w = 0;
    for (size_t r = 0; r < count; ++r) {
        if (!keep(list[r])) continue;
        if (w != r) std::swap(list[w], list[r]);
        ++w;
    }
    count = w;
}
}  // namespace

void PhysicsWorld::DropPairsOf(const ColliderState& s, std::vector<std::pair<Ref<Collider>, Ref<Collider>>>* ended) {
    // Compares states, not components, so it also works when the component is already being
    // destroyed.
    auto involves = [&](const PairRecord& r) { return r.sa == &s || r.sb == &s; };
    for (size_t i = 0; i < previousCount; ++i) {
        PairRecord& r = previous[i];
        if (r.removed || !involves(r)) continue;
        // Only trigger pairs are handed back to the caller; a solid contact that ends through
        // removal is dropped without an exit call.
        if (r.trigger && ended) ended->emplace_back(r.sa->self, r.sb->self);
        // While the step's callbacks go out they read these records: mark now, drop afterwards.
        r.removed = true;
        previousHasRemoved = true;
    }
    // Outside a delivery nobody reads the records by index, so the marked ones can go at once.
    // During one, the queued events hold indices into the list, and Deliver compacts it when it
    // has finished.
    if (!delivering && previousHasRemoved) {
        Compact(previous, previousCount, [](const PairRecord& r) { return !r.removed; });
        previousHasRemoved = false;
    }
    // While Deliver runs, pairCount is 0, so this touches nothing, and last step's records, which
    // the exit events still read from this vector, stay where they are.
    Compact(pairs, pairCount, [&](const PairRecord& r) { return !involves(r); });
}

PairRecord& PhysicsWorld::NewPair() {
    // Grows the vector only when no used record is left over. Growing moves the records, so the
    // returned reference holds only until the next call.
    if (pairCount == pairs.size()) pairs.emplace_back();
    PairRecord& r = pairs[pairCount++];
    // clear keeps the capacity, so steady contacts allocate nothing after the first steps. The
    // key, order, colliders and flags are left for the caller to fill in.
    r.fromA.contacts.clear();
    r.fromB.contacts.clear();
    r.fromA.impulse = r.fromB.impulse = glm::vec3(0);
    r.points = 0;
    r.removed = false;
    return r;
}

void PhysicsWorld::AddBody(Rigidbody& r) {
    BodyState& b = r.State();
    if (b.live) return;
    b.live = true;
    b.shapeDirty = true;
    anyDirty = true;
    b.info.body = &b;
    // The compound and the Bullet body are made once and kept while the component is off. The
    // inertia given here does not last: ReAddBody sets mass and inertia from the component before
    // the body is added.
    if (!b.compound) {
        b.compound = BtPtr<btCompoundShape>(new btCompoundShape(true, 0));
        btRigidBody::btRigidBodyConstructionInfo ci(r.Mass(), nullptr, b.compound.get(), btVector3(1, 1, 1));
        b.body = BtPtr<btRigidBody>(new btRigidBody(ci));
        b.body->setUserPointer(&b.info);
    }
    glm::quat rot;
    glm::vec3 pos = PoseOfOwner(r.GetTransform(), rot);
    // Every remembered pose starts at the present one. Otherwise the first sync would take the
    // difference for a teleport, and Animate would blend in from a stale pose.
    b.writtenPos = b.prevPos = b.currPos = pos;
    b.writtenRot = b.prevRot = b.currRot = rot;
    bodies.push_back(&b);
    // A new body can take over colliders that were static or belonged to a body further up, so the
    // full attachment pass is needed.
    attachmentsDirty = attachEverything = true;
    // In the world at once (without colliders yet), so velocities and forces apply right away.
    b.com = r.automaticCenterOfMass ? glm::vec3(0) : r.centerOfMass;
    // The body has to be in the world before its pose is written, because WriteBodyPose updates
    // the broadphase bounds only of a body that is in it.
    ReAddBody(b);
    WriteBodyPose(b, pos, rot, true);
    // These are the velocities RemoveBody stored, or those set while the body was off, so
    // switching a body off and on keeps its motion.
    b.body->setLinearVelocity(ToBt(r.velocity));
    b.body->setAngularVelocity(ToBt(r.angularVelocity));
}

void PhysicsWorld::RemoveBody(Rigidbody& r) {
    BodyState& b = r.State();
    if (!b.live) return;
    b.live = false;
    if (b.body) {
        // Read from Bullet before the body leaves the world; the component carries them until
        // AddBody hands them back.
        r.velocity = ToGlm(b.body->getLinearVelocity());
        r.angularVelocity = ToGlm(b.body->getAngularVelocity());
    }
    // A copy, because DestroyConstraint erases the joint from this very list.
    std::vector<Joint*> js = b.joints;
    // Constraints go before the body they point to. The joints stay registered and dirty, so
    // BuildJoint makes them again once both bodies are live.
    for (Joint* j : js) DestroyConstraint(j->State());
    if (b.body && b.inWorld) impl->world.removeRigidBody(b.body.get());
    b.inWorld = false;
    if (b.compound)
        while (b.compound->getNumChildShapes() > 0) b.compound->removeChildShapeByIndex(b.compound->getNumChildShapes() - 1);
    // The colliders no longer belong to this body, and the pointers are cleared here so that
    // nothing reaches it before the next attachment pass finds them another owner or none.
    for (ColliderState* c : b.solids) c->body = nullptr;
    for (ColliderState* c : b.triggers) c->body = nullptr;
    b.solids.clear();
    b.triggers.clear();
    b.wheels.clear();
    bodies.erase(std::remove(bodies.begin(), bodies.end(), &b), bodies.end());
    attachmentsDirty = attachEverything = true;
}

void PhysicsWorld::AddJoint(Joint& j) {
    JointState& s = j.State();
    if (s.live) return;
    s.live = true;
    // The constraint itself is made at the end of SyncIn, when both bodies stand where the scene
    // has them.
    s.dirty = true;
    joints.push_back(&s);
}

void PhysicsWorld::RemoveJoint(Joint& j) {
    JointState& s = j.State();
    if (!s.live) return;
    s.live = false;
    DestroyConstraint(s);
    joints.erase(std::remove(joints.begin(), joints.end(), &s), joints.end());
}

void PhysicsWorld::DestroyConstraint(JointState& j) {
    // The world and both bodies refer to the constraint, so it is taken out before it is freed.
    // The call does no harm when no constraint was made, which RemoveJoint relies on.
    if (j.constraint) impl->world.removeConstraint(j.constraint.get());
    j.constraint.reset();
    for (BodyState* b : {j.a, j.b})
        if (b) b->joints.erase(std::remove(b->joints.begin(), b->joints.end(), j.self), b->joints.end());
    j.a = j.b = nullptr;
    // Left dirty, the joint is built again at the next sync while it is registered;
    // CheckJointBreaks clears the flag afterwards, because a broken joint must stay apart.
    j.dirty = true;
}

// ---- building ----

void PhysicsWorld::ColliderWorldPose(const ColliderState& c, glm::vec3& pos, glm::quat& rot) const {
    const Transform& t = c.self->GetTransform();
    rot = t.Rotation();
    // The centre goes through the full transform, so the object's scale moves it: a centre of (0,
    // 1, 0) on an object scaled by 2 lies 2 above its origin.
    pos = t.TransformPoint(c.self->Center());
}

void PhysicsWorld::BuildColliderShape(ColliderState& c) {
    c.shapeDirty = false;
    // A triangle mesh's tree takes milliseconds to build: the one this collider holds, or one
    // another collider built from the same mesh at the same scale, is used again; it is let go
    // only once the new shape is known.
    std::shared_ptr<const TriangleMeshShape> keptMesh = std::move(c.triangleMesh);
    // Moving both out empties the state, so each early return below leaves the collider without a
    // shape, while the old pair lives on in the locals and can still be taken back.
    std::shared_ptr<btCollisionShape> keptShape = std::move(c.shape);
    c.volume = 0;
    // A mirrored object has negative scale; shapes need positive sizes, so only the amount is
    // used.
    glm::vec3 scale = glm::abs(c.self->GetTransform().LossyScale());
    c.scale = scale;
    // A static mesh switched on again (a pooled road section) mostly has the tree it had: checked
    // against the collider's own vertices, it stands without the mesh being copied out first.
    if (keptMesh && keptShape && !c.body && keptMesh->scale == scale &&
        c.self->GivesTriangleMesh(keptMesh->points, keptMesh->triangles)) {
        c.triangleMesh = std::move(keptMesh);
        c.shape = std::move(keptShape);
        c.kind = ShapeDesc::Kind::TriangleMesh;
        return;
    }
    ShapeDesc d;
    d.scale = scale;
    if (!c.self->FillShape(d)) return;
    constexpr float kMin = 1e-3f;
    switch (d.kind) {
        case ShapeDesc::Kind::None:
            return;
        case ShapeDesc::Kind::Box: {
            // Sizes are held at 1 mm or more, so an object scaled to zero along an axis still
            // gives Bullet a valid box.
            glm::vec3 h = glm::max(d.halfExtents * scale, glm::vec3(kMin));
            c.halfExtents = h;
            auto* box = new btBoxShape(ToBt(h));
            // Bullet's usual margin of 0.04 would be more than a thin box has to give, so it is
            // limited to half the smallest half extent: a plate with a half thickness of 0.02 gets
            // 0.01.
            box->setMargin(std::min(0.04f, std::min(h.x, std::min(h.y, h.z)) * 0.5f));
            c.shape = BtPtr<btCollisionShape>(box);
            c.volume = 8 * h.x * h.y * h.z;
            break;
        }
        case ShapeDesc::Kind::Sphere: {
            // A Bullet sphere cannot be stretched, so the largest axis counts: radius 0.5 at scale
            // (1, 3, 2) becomes 1.5.
            float r = std::max(kMin, d.radius * std::max(scale.x, std::max(scale.y, scale.z)));
            c.radius = r;
            c.shape = BtPtr<btCollisionShape>(new btSphereShape(r));
            c.volume = 4.18879f * r * r * r;
            break;
        }
        case ShapeDesc::Kind::Capsule: {
            int axis = std::clamp(d.direction, 0, 2);
            float along = scale[axis];
            // The radius takes the larger scale of the two axes across the capsule, and the height
            // takes the one along it.
            float across = std::max(scale[(axis + 1) % 3], scale[(axis + 2) % 3]);
            float r = std::max(kMin, d.radius * across);
            // The component's height includes the caps and Bullet's does not. Radius 0.5 and
            // height 2 give a cylinder of 1; a height of 0.8 would give -0.2, is held at 0, and
            // leaves a sphere.
            float cylinder = std::max(0.0f, d.height * along - 2 * r);
            if (axis == 0)
                c.shape = BtPtr<btCollisionShape>(new btCapsuleShapeX(r, cylinder));
            else if (axis == 1)
                c.shape = BtPtr<btCollisionShape>(new btCapsuleShape(r, cylinder));
            else
                c.shape = BtPtr<btCollisionShape>(new btCapsuleShapeZ(r, cylinder));
            c.volume = 3.14159f * r * r * (cylinder + 4.0f / 3.0f * r);
            break;
        }
        case ShapeDesc::Kind::ConvexHull:
        case ShapeDesc::Kind::TriangleMesh: {
            // A mesh on a body is made a hull even when the collider did not ask for one, since a
            // triangle tree cannot serve a moving body.
            bool hull = d.kind == ShapeDesc::Kind::ConvexHull || c.body;
            if (d.points.empty()) return;
            if (hull) {
                auto* shape = new btConvexHullShape();
                // Passing false puts off the bounds until the points are in, so they are worked
                // out once instead of for each point.
                for (const glm::vec3& p : d.points) shape->addPoint(ToBt(p * scale), false);
                shape->recalcLocalAabb();
                shape->optimizeConvexHull();
                c.shape = BtPtr<btCollisionShape>(shape);
                btVector3 mn, mx;
                shape->getAabb(btTransform::getIdentity(), mn, mx);
                btVector3 e = mx - mn;
                // The volume of the bounding box, not of the hull. It serves as a weight in the
                // body's centre of mass, and the lower limit keeps a flat hull from weighing
                // nothing.
                c.volume = std::max(1e-6f, static_cast<float>(e.x() * e.y() * e.z()));
            } else {
                if (d.triangles.size() < 3) return;
                // The tree this collider had is tried before the shared list is searched. The kept
                // pointer also holds it in use, so making room for another mesh cannot throw it
                // away.
                if (keptMesh && keptMesh->Matches(d))
                    c.triangleMesh = std::move(keptMesh);
                else
                    c.triangleMesh = SharedTriangleMesh(d);
                if (!c.triangleMesh) return;  // no valid triangle
                // Shares the tree's lifetime; the collision object, not the shared shape, says
                // which collider was hit.
                c.shape = std::shared_ptr<btCollisionShape>(c.triangleMesh, c.triangleMesh->shape.get());
            }
            break;
        }
    }
    // For a mesh on a body this stays TriangleMesh although the shape is a hull; the ray test
    // treats the two alike, and only boxes and spheres have tests of their own.
    c.kind = d.kind;
    // A shared tree is left without a user pointer, since the last collider to take it would
    // otherwise appear to own it for all of them.
    if (c.shape && !c.triangleMesh) c.shape->setUserPointer(&c);
}

namespace {

// A triangle mesh and its tree, from the collider's description alone: worker threads build
// these. Null when no triangle is valid.
std::shared_ptr<TriangleMeshShape> BuildTriangleMesh(const ShapeDesc& d, size_t hash) {
    // Reads nothing but its arguments and writes nothing but the new object, which is what allows
    // several to run at once.
    auto built = std::make_shared<TriangleMeshShape>();
    built->points = d.points;
    built->triangles = d.triangles;
    built->scale = d.scale;
    built->hash = hash;
    built->mesh = BtPtr<btTriangleMesh>(new btTriangleMesh(true, false));
    const size_t n = d.points.size();
    // Indices left over at the end that do not fill a triangle are ignored: seven indices give two
    // triangles.
    for (size_t i = 0; i + 2 < d.triangles.size(); i += 3) {
        int i0 = d.triangles[i], i1 = d.triangles[i + 1], i2 = d.triangles[i + 2];
        // One bad index costs only its own triangle; the rest of the mesh is still used.
        if (i0 < 0 || i1 < 0 || i2 < 0 || size_t(i0) >= n || size_t(i1) >= n || size_t(i2) >= n) continue;
        built->mesh->addTriangle(ToBt(d.points[i0] * d.scale), ToBt(d.points[i1] * d.scale),
                                 ToBt(d.points[i2] * d.scale), false);
    }
    // A tree over no triangles cannot be built, so the caller gets null and the collider stays
    // without a shape.
    if (built->mesh->getNumTriangles() == 0) return nullptr;
    built->shape = BtPtr<btCollisionShape>(new btBvhTriangleMeshShape(built->mesh.get(), true));
    return built;
}

}  // namespace

std::shared_ptr<const TriangleMeshShape> PhysicsWorld::SharedTriangleMesh(const ShapeDesc& d) {
    const size_t hash = TriangleMeshShape::Hash(d);
    // A mesh found here moves to the end of the list. The list is therefore ordered by when a mesh
    // was last asked for, the oldest first, and the clearing below relies on that.
    for (size_t i = 0; i < triangleMeshes.size(); ++i) {
        if (triangleMeshes[i]->hash != hash || !triangleMeshes[i]->Matches(d)) continue;
        std::shared_ptr<TriangleMeshShape> found = triangleMeshes[i];
        triangleMeshes.erase(triangleMeshes.begin() + static_cast<std::ptrdiff_t>(i));
        triangleMeshes.push_back(found);
        return found;
    }
    std::shared_ptr<TriangleMeshShape> built;
    // Trees the worker threads built ahead are taken here exactly as if they had been built now,
    // so the shared list ends in the same order either way.
    for (size_t i = 0; i < prebuiltMeshes.size(); ++i) {
        if (prebuiltMeshes[i]->hash != hash || !prebuiltMeshes[i]->Matches(d)) continue;
        built = std::move(prebuiltMeshes[i]);
        prebuiltMeshes.erase(prebuiltMeshes.begin() + static_cast<std::ptrdiff_t>(i));
        break;
    }
    if (!built) built = BuildTriangleMesh(d, hash);
    if (!built) return nullptr;

    // Unused meshes beyond the budget go, the longest unwanted first.
    constexpr size_t kUnusedTriangleBudget = 400'000;
    size_t unused = 0;
    for (size_t i = triangleMeshes.size(); i-- > 0;) {
        // A count of one means that only this list holds the mesh. Meshes in use are passed over
        // and do not count towards the budget.
        if (triangleMeshes[i].use_count() > 1) continue;
        unused += triangleMeshes[i]->triangles.size() / 3;
        // Going from the newest to the oldest, erasing entry i does not disturb those still to be
        // visited. With unused meshes of 300,000, 200,000 and 50,000 triangles, newest first, the
        // first stays; the second brings the sum to 500,000 and goes, and the third goes too, as
        // the sum is not lowered again.
        if (unused > kUnusedTriangleBudget) triangleMeshes.erase(triangleMeshes.begin() + static_cast<std::ptrdiff_t>(i));
    }
    // Added after the clearing, so the mesh just asked for cannot be the one thrown out.
    triangleMeshes.push_back(built);
    return built;
}

size_t PhysicsWorld::TriangleMeshesUnused() const {
    return static_cast<size_t>(std::count_if(triangleMeshes.begin(), triangleMeshes.end(),
                                             [](const auto& m) { return m.use_count() == 1; }));
}

void PhysicsWorld::PrepareShape(Collider& collider) {
    ColliderState& c = collider.State();
    // A registered collider gets its shape from BuildDirty, and a wheel has none.
    if (c.live || c.isWheel) return;
    BuildColliderShape(c);
    c.shapeDirty = true;  // placing it looks again, and finds this shape unchanged
}

void PhysicsWorld::PrepareShapes(const std::vector<SceneObject*>& roots) {
    // The mesh colliders under all the roots, switched off ones included, in root order. The work
    // has three parts: choose the trees to build, build them in parallel, then prepare each
    // collider on this thread.
    std::vector<MeshCollider*> colliders;
    for (SceneObject* root : roots)
        if (root)
            for (MeshCollider* mesh : root->GetComponentsInChildren<MeshCollider>(true)) colliders.push_back(mesh);

    // The trees PrepareShape would build, each once: a mesh no kept tree and no earlier collider
    // of the list has (a wrong guess only builds a tree nothing takes).
    struct Job {
        ShapeDesc desc;
        size_t hash = 0;
        std::shared_ptr<TriangleMeshShape> built;
    };
    auto jobs = std::make_shared<std::vector<Job>>();
    for (MeshCollider* mesh : colliders) {
        const ColliderState& c = mesh->State();
        // Mirrors the cases in which PrepareShape would not build a tree, so no work is queued for
        // them.
        if (c.live || c.isWheel || c.body) continue;
        ShapeDesc d;
        d.scale = glm::abs(mesh->GetTransform().LossyScale());
        if (!c.self->FillShape(d) || d.kind != ShapeDesc::Kind::TriangleMesh || d.points.empty() || d.triangles.size() < 3)
            continue;
        const size_t hash = TriangleMeshShape::Hash(d);
        auto same = [&](const TriangleMeshShape& t) { return t.hash == hash && t.Matches(d); };
        // Copies of one mesh are common in a pool, so a tree already held by the collider, by the
        // shared list or by an earlier job is not built again.
        if (c.triangleMesh && same(*c.triangleMesh)) continue;
        if (std::any_of(triangleMeshes.begin(), triangleMeshes.end(), [&](const auto& t) { return same(*t); })) continue;
        if (std::any_of(jobs->begin(), jobs->end(), [&](const Job& j) { return j.hash == hash && j.desc.scale == d.scale &&
                                                                                j.desc.points == d.points &&
                                                                                j.desc.triangles == d.triangles; }))
            continue;
        jobs->push_back({std::move(d), hash, nullptr});
    }

    // The largest first, so that no large tree starts last.
    std::stable_sort(jobs->begin(), jobs->end(),
                     [](const Job& a, const Job& b) { return a.desc.triangles.size() > b.desc.triangles.size(); });
    if (jobs->size() > 1) {
        // The frame's thread takes jobs too, so the builds finish even when every worker is busy.
        struct Shared {
            // next hands out the job indices without a lock; done is counted under the mutex,
            // which also makes a finished tree visible to the thread that waits.
            std::atomic<size_t> next{0};
            std::mutex mutex;
            std::condition_variable finished;
            size_t done = 0;
        };
        auto shared = std::make_shared<Shared>();
        // The lambda holds both shared pointers by value, because a queued helper may not get to
        // run until this function has returned. Such a late helper draws an index past the end and
        // leaves without touching a job.
        auto work = [jobs, shared] {
            for (size_t i; (i = shared->next.fetch_add(1)) < jobs->size();) {
                (*jobs)[i].built = BuildTriangleMesh((*jobs)[i].desc, (*jobs)[i].hash);
                std::lock_guard lock(shared->mutex);
                if (++shared->done == jobs->size()) shared->finished.notify_all();
            }
        };
        // The calling thread counts as one, so five jobs ask for at most four helpers. With no
        // workers there are none, and the calling thread does all the jobs itself.
        const size_t helpers = std::min<size_t>(jobs->size() - 1, static_cast<size_t>(std::max(0, ThreadPool::WorkerCount())));
        for (size_t i = 0; i < helpers; ++i) ThreadPool::Queue(work);
        work();
        std::unique_lock lock(shared->mutex);
        // Waits for the jobs, not for the helpers: a helper still in the queue does not hold up
        // the frame.
        shared->finished.wait(lock, [&] { return shared->done == jobs->size(); });
    } else if (jobs->size() == 1) {
        jobs->front().built = BuildTriangleMesh(jobs->front().desc, jobs->front().hash);
    }
    for (Job& job : *jobs)
        if (job.built) prebuiltMeshes.push_back(std::move(job.built));

    // Back on one thread and in list order, each collider takes its tree through
    // SharedTriangleMesh, which is not made to be called by several threads.
    for (MeshCollider* mesh : colliders) PrepareShape(*mesh);
    // Trees nobody took are freed here instead of waiting for a later collider.
    prebuiltMeshes.clear();
}



// Puts a static collider or a trigger into the world as an object of its own. With add it is taken
// out and put in again, which is how a new shape, flag or filter takes effect; without it the
// object is only moved.
void PhysicsWorld::PlaceOwnObject(ColliderState& c, bool add) {
    glm::vec3 pos;
    glm::quat rot;
    ColliderWorldPose(c, pos, rot);
    // The pose is remembered so that SyncIn can tell a real move from a transform that was touched
    // but stands where it was.
    c.worldPos = pos;
    c.worldRot = rot;
    if (!c.object) {
        c.object = BtPtr<btCollisionObject>(new btCollisionObject());
        c.info.collider = &c;
        c.object->setUserPointer(&c.info);
    }
    btCollisionObject* o = c.object.get();
    o->setWorldTransform(btTransform(ToBt(rot), ToBt(pos)));
    // Both transforms are set alike, so Bullet sees no motion between them and the move is a jump.
    o->setInterpolationWorldTransform(o->getWorldTransform());
    if (!add) {
        if (c.inWorld) impl->world.updateSingleAabb(o);
        // Its bounds have just been updated in full, so a static object counts as settled. A
        // trigger on a body does not, as it is placed again with each step.
        o->setUserIndex2(c.inWorld && !c.body ? kBoundsSettled : -1);
        return;
    }
    if (c.inWorld) impl->world.removeCollisionObject(o);
    c.inWorld = false;
    o->setUserIndex2(-1);  // the broadphase takes the shape's bounds without the contact margin
    // Without a shape the collider stays registered but out of the world, until a change marks it
    // dirty again.
    if (!c.shape) return;
    o->setCollisionShape(c.shape.get());
    int flags = btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
    c.builtTrigger = c.self->IsTrigger();
    // Contacts of a trigger are still found, which is how overlaps are noticed, but the solver
    // leaves them alone.
    if (c.builtTrigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    if (c.body) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;  // a trigger riding on a body
    else flags |= btCollisionObject::CF_STATIC_OBJECT;
    o->setCollisionFlags(flags);
    // A trigger is kept from falling asleep, so its overlaps go on being looked at while things
    // rest inside it.
    o->forceActivationState(c.builtTrigger ? DISABLE_DEACTIVATION : ACTIVE_TAG);
    const PhysicMaterial& m = c.self->Material();
    o->setFriction(m.dynamicFriction);
    o->setRestitution(m.bounciness);
    int group = c.body ? int(btBroadphaseProxy::DefaultFilter) : int(btBroadphaseProxy::StaticFilter);
    // Static objects leave the static group out of their mask, so pairs of two static colliders
    // are not even formed. A trigger on a body meets everything, static ground included.
    int mask = c.body ? int(btBroadphaseProxy::AllFilter)
                      : int(btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
    impl->world.addCollisionObject(o, group, mask);
    c.inWorld = true;
}

void PhysicsWorld::ApplyBodySettings(BodyState& b) {
    Rigidbody& r = *b.self;
    btRigidBody* rb = b.body.get();
    // Bullet's own damping is off because ApplyDrag does that work before the step; with both,
    // drag would count twice.
    rb->setDamping(0, 0);
    rb->setSleepingThresholds(0.05f, 0.05f);
    uint32_t f = r.Constraints();
    using namespace RigidbodyConstraints;
    // A factor of 0 stops the solver and forces from moving the body along that world axis, and
    // the angular factor does the same for turning.
    rb->setLinearFactor(btVector3((f & FreezePositionX) ? 0 : 1, (f & FreezePositionY) ? 0 : 1, (f & FreezePositionZ) ? 0 : 1));
    rb->setAngularFactor(btVector3((f & FreezeRotationX) ? 0 : 1, (f & FreezeRotationY) ? 0 : 1, (f & FreezeRotationZ) ? 0 : 1));
    int flags = rb->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
    if (r.IsKinematic())
        flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    else
        flags &= ~btCollisionObject::CF_KINEMATIC_OBJECT;
    rb->setCollisionFlags(flags);
    // The flag keeps Bullet from giving the body the world's gravity when it is added or when the
    // world's gravity is set.
    if (r.UseGravity())
        rb->setFlags(rb->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
    else
        rb->setFlags(rb->getFlags() | BT_DISABLE_WORLD_GRAVITY);

    btVector3 inertia(0, 0, 0);
    if (!r.IsKinematic()) {
        float mass = std::max(1e-4f, r.Mass());
        // With no shape to work from, each axis gets a tenth of the mass: 10 kg gives an inertia
        // of 1, so a torque on a body without colliders still turns it at a finite rate.
        if (b.compound->getNumChildShapes() > 0) {
            b.compound->calculateLocalInertia(mass, inertia);
        } else {
            inertia = btVector3(1, 1, 1) * (0.1f * mass);
        }
        rb->setMassProps(mass, inertia);
    } else {
        // Mass 0 is Bullet's sign for a body that forces and contacts do not move.
        rb->setMassProps(0, inertia);
    }
    rb->updateInertiaTensor();
    rb->setGravity(r.UseGravity() ? ToBt(gravity) : btVector3(0, 0, 0));

    if (r.CollisionDetection() != CollisionDetectionMode::Discrete && b.compound->getNumChildShapes() > 0) {
        btVector3 mn, mx;
        b.compound->getAabb(btTransform::getIdentity(), mn, mx);
        btVector3 e = (mx - mn) * 0.5f;
        // Takes the smallest half extent of the whole compound. At 0.5, a step longer than 0.25 is
        // swept by SweepFastBodies with a sphere of radius 0.4, small enough not to catch on the
        // ground the body slides along.
        float smallest = std::max(0.01f, static_cast<float>(std::min(e.x(), std::min(e.y(), e.z()))));
        rb->setCcdMotionThreshold(smallest * 0.5f);
        rb->setCcdSweptSphereRadius(smallest * 0.8f);
    } else {
        rb->setCcdMotionThreshold(0);
        rb->setCcdSweptSphereRadius(0);
    }
    // A kinematic body is kept awake. When it turns dynamic again that state has to be lifted
    // explicitly, or it would never be allowed to sleep.
    if (r.IsKinematic()) {
        rb->forceActivationState(DISABLE_DEACTIVATION);
    } else if (rb->getActivationState() == DISABLE_DEACTIVATION) {
        rb->forceActivationState(ACTIVE_TAG);
    }
    if (!b.solids.empty()) {
        // The body-wide values come from the first solid; for a contact between two known
        // colliders OnContactAdded replaces them.
        const PhysicMaterial& m = b.solids.front()->self->Material();
        rb->setFriction(m.dynamicFriction);
        rb->setRestitution(m.bounciness);
    }
}

void PhysicsWorld::ReAddBody(BodyState& b) {
    if (!b.body) return;
    // The filter group depends on whether the body is kinematic and is read when the body is
    // added, so a change needs the body out and in again.
    if (b.inWorld) impl->world.removeRigidBody(b.body.get());
    b.body->setUserIndex2(-1);
    ApplyBodySettings(b);
    bool kinematic = b.self->IsKinematic();
    impl->world.addRigidBody(b.body.get(), kinematic ? int(btBroadphaseProxy::KinematicFilter) : int(btBroadphaseProxy::DefaultFilter),
                             int(btBroadphaseProxy::AllFilter));
    // Adding restores the world's gravity unless the body opted out; keep ours.
    b.body->setGravity(b.self->UseGravity() ? ToBt(gravity) : btVector3(0, 0, 0));
    b.inWorld = true;
    // Their flags and filters depend on the body they ride on, so they are put in again along with
    // it.
    for (ColliderState* t : b.triggers) PlaceOwnObject(*t, true);
}

void PhysicsWorld::WriteBodyPose(BodyState& b, const glm::vec3& ownerPos, const glm::quat& ownerRot, bool teleport) {
    // Bullet places a body by its centre of mass, the engine by its object's origin. With the
    // centre at (0, -0.5, 0), an unrotated object at height 2 is a Bullet body at 1.5. WriteBack
    // undoes the same offset.
    btTransform tr(ToBt(ownerRot), ToBt(ownerPos + ownerRot * b.com));
    b.body->setWorldTransform(tr);
    // For a kinematic body that is moved and not teleported the old interpolation pose is left
    // standing. Bullet works out the body's velocity from the difference between the two poses,
    // and that velocity is what carries or pushes the things it touches.
    if (teleport || !b.self->IsKinematic()) b.body->setInterpolationWorldTransform(tr);
    if (teleport) {
        // Both ends of the interpolation are set to the new place, so Animate does not draw the
        // body gliding across the gap.
        b.prevPos = b.currPos = ownerPos;
        b.prevRot = b.currRot = ownerRot;
    }
    if (b.inWorld) impl->world.updateSingleAabb(b.body.get());
    b.body->setUserIndex2(b.inWorld && b.body->isKinematicObject() ? kBoundsJustPlaced : -1);
    b.body->activate(true);
}

void PhysicsWorld::RebuildBody(BodyState& b) {
    b.shapeDirty = false;
    b.body->setUserIndex2(-1);
    ++b.builds;
    Rigidbody& r = *b.self;
    while (b.compound->getNumChildShapes() > 0) b.compound->removeChildShapeByIndex(b.compound->getNumChildShapes() - 1);
    glm::quat ownerRot;
    glm::vec3 ownerPos = PoseOfOwner(r.GetTransform(), ownerRot);
    // The local poses of the solids are taken relative to the object's position and rotation
    // without its scale, which is already in the shapes and in the world positions.
    glm::quat inv = glm::inverse(ownerRot);
    glm::vec3 weighted(0);
    float volume = 0;
    for (ColliderState* c : b.solids) {
        glm::vec3 p;
        glm::quat q;
        ColliderWorldPose(*c, p, q);
        c->localPos = inv * (p - ownerPos);
        c->localRot = glm::normalize(inv * q);
        if (c->shape) {
            // The automatic centre of mass is the average of the shapes' centres weighted by
            // volume: volume 1 at x = 0 and volume 3 at x = 2 give 6 / 4 = 1.5.
            weighted += c->localPos * c->volume;
            volume += c->volume;
        }
    }
    if (r.automaticCenterOfMass)
        b.com = volume > 0 ? weighted / volume : glm::vec3(0);
    else
        b.com = r.centerOfMass;
    // A second pass, because the children are placed relative to the centre of mass, which is
    // known only after the first.
    for (ColliderState* c : b.solids) {
        if (!c->shape) continue;
        b.compound->addChildShape(btTransform(ToBt(c->localRot), ToBt(c->localPos - b.com)), c->shape.get());
    }
    b.compound->recalculateLocalAabb();
    // Velocities are carried over the rebuild by hand, so that a collider joining or leaving does
    // not stop a moving body.
    btVector3 v = b.body->getLinearVelocity();
    btVector3 w = b.body->getAngularVelocity();
    ReAddBody(b);
    b.body->setLinearVelocity(v);
    b.body->setAngularVelocity(w);
    // The teleport form starts the interpolation afresh. writtenPos and writtenRot are set with
    // it, so the next sync does not see the same pose as a move by game code.
    WriteBodyPose(b, ownerPos, ownerRot, true);
    b.writtenPos = ownerPos;
    b.writtenRot = ownerRot;
    // Contacts cached for the old compound name children by their old numbers and must not be used
    // again.
    RefreshPairs(b.body.get());
}

BodyState* PhysicsWorld::BodyOnObject(const SceneObject* o) const {
    // bodyOfObject is sorted by the address of the object, so this is a binary search; most
    // colliders ask with objects that have no body and get null.
    auto it = std::lower_bound(bodyOfObject.begin(), bodyOfObject.end(), o,
                               [](const auto& entry, const SceneObject* x) { return entry.first < x; });
    return it != bodyOfObject.end() && it->first == o ? it->second : nullptr;
}

bool PhysicsWorld::ParentsChangedSinceAttached() const {
    // As the sync finds a re-parent: among colliders whose transform changed since it looked.
    for (size_t k = 0; k < attachedCount; ++k) {
        const ColliderState* c = colliders[k];
        // An unchanged version means that no ancestor moved or was exchanged either, so the walk
        // up the parents is skipped.
        if (c->transform->WorldVersion() == c->seenVersion) continue;
        size_t i = 0;
        const SceneObject* o = c->owner->Parent();
        for (; o && i < c->chain.size(); o = o->Parent(), ++i)
            if (c->chain[i] != o) break;
        // After the walk o is set when the chain differs or has grown, and i falls short when it
        // has shrunk. A stored chain of two parents now read as one ends with o null and i at 1.
        if (o || i != c->chain.size()) return true;
    }
    return false;
}

void PhysicsWorld::ResolveAttachments() {
    if (!attachmentsDirty) return;
    attachmentsDirty = false;
    // The short pass is enough when colliders only came or went: the attached prefix is kept and
    // just the new tail is given bodies.
    if (!attachEverything && attachedCount <= colliders.size() && !ParentsChangedSinceAttached()) {
        // Those attached before keep their bodies; what a full pass would do again for them is
        // to look once more at a static collider or trigger that is not in the world.
        for (size_t k = 0; k < attachedCount; ++k) {
            ColliderState* c = colliders[k];
            if (c->isWheel || c->inWorld || (c->body && !c->self->IsTrigger())) continue;
            c->shapeDirty = true;
        }
        // Entry i belongs to bodies[i], so bodies must not change between here and
        // SettleBodyShapes. assign reuses the buffers of the last pass.
        solidsBefore.resize(bodies.size());
        for (size_t i = 0; i < bodies.size(); ++i) solidsBefore[i].assign(bodies[i]->solids.begin(), bodies[i]->solids.end());
        for (size_t k = attachedCount; k < colliders.size(); ++k) AttachCollider(*colliders[k]);
        attachedCount = colliders.size();
        SettleBodyShapes();
        return;
    }
    attachEverything = false;
    // A body is rebuilt only when its solids change: a collider coming or going elsewhere (a prop
    // placed beside the road) leaves a moving body, and its contacts, as they are.
    solidsBefore.resize(bodies.size());
    for (size_t i = 0; i < bodies.size(); ++i) {
        BodyState* b = bodies[i];
        // Swapping keeps the old list for the comparison and hands the body a used buffer to fill.
        solidsBefore[i].swap(b->solids);
        b->solids.clear();
        b->triggers.clear();
        b->wheels.clear();
    }
    // Each collider joins the live body on its nearest object that has one. The few live bodies
    // are looked up by their object, so a world of many static colliders walks no components.
    bodyOfObject.clear();
    for (BodyState* b : bodies) {
        const SceneObject* owner = &b->self->Owner();
        auto it = std::lower_bound(bodyOfObject.begin(), bodyOfObject.end(), owner,
                                   [](const auto& entry, const SceneObject* o) { return entry.first < o; });
        // One entry for each object, inserted where lower_bound says, so the list is sorted at
        // every moment and BodyOnObject can search it.
        if (it == bodyOfObject.end() || it->first != owner) {
            bodyOfObject.insert(it, {owner, b});
            continue;
        }
        // Two live bodies on one object: the first in component order.
        for (auto& comp : owner->Components()) {
            if (comp.get() == it->second->self) break;
            if (comp.get() == b->self) {
                it->second = b;
                break;
            }
        }
    }
    for (ColliderState* c : colliders) AttachCollider(*c);
    attachedCount = colliders.size();
    SettleBodyShapes();
}

void PhysicsWorld::AttachCollider(ColliderState& cs) {
    ColliderState* c = &cs;
    // The whole chain up to the root is recorded, even beyond the body that was found. A change
    // further up can matter too, and both SyncIn and ParentsChangedSinceAttached compare against
    // this list.
    c->chain.clear();
    BodyState* found = BodyOnObject(c->owner);
    for (const SceneObject* o = c->owner->Parent(); o; o = o->Parent()) {
        c->chain.push_back(o);
        if (!found) found = BodyOnObject(o);
    }
    // Read before the body pointer changes below: they tell whether the collider is in the world
    // on its own and whether it had a body so far.
    bool wasStaticObject = c->object && c->inWorld;
    bool hadBody = c->body != nullptr;
    c->body = found;
    if (c->isWheel) {
        if (found) found->wheels.push_back(c->wheel);
        return;
    }
    if (found && !c->self->IsTrigger()) {
        found->solids.push_back(c);
        if (wasStaticObject) {
            // As part of a body the collider lives in the compound; its own object would otherwise
            // stay behind as an invisible static copy.
            impl->world.removeCollisionObject(c->object.get());
            c->inWorld = false;
        }
    } else {
        if (found) found->triggers.push_back(c);
        if (hadBody != (found != nullptr)) c->shapeDirty = true;  // re-add with the right flags
        // Sends a collider that is not in the world through BuildDirty, which makes its shape and
        // places it.
        if (!c->inWorld) c->shapeDirty = true;
    }
}

void PhysicsWorld::SettleBodyShapes() {
    for (size_t i = 0; i < bodies.size(); ++i) {
        BodyState* b = bodies[i];
        // The second test catches a compound that has lost a child or still lacks one while the
        // list of solids reads the same.
        if (b->solids == solidsBefore[i] && b->compound->getNumChildShapes() == CountShaped(b->solids)) continue;
        b->shapeDirty = true;
        // The compound may hold shapes that are about to be rebuilt: empty it first.
        while (b->compound->getNumChildShapes() > 0)
            b->compound->removeChildShapeByIndex(b->compound->getNumChildShapes() - 1);
    }
}

void PhysicsWorld::BuildJoint(JointState& j) {
    Joint& joint = *j.self;
    if (joint.broken) return;
    Rigidbody* own = joint.Owner().GetComponent<Rigidbody>();
    // Returning here leaves the joint dirty, so it is tried again at each sync until its bodies
    // are in the world. The same goes for the connected body below.
    if (!own || !own->State().live || !own->State().inWorld) return;
    BodyState* a = &own->State();
    BodyState* b = nullptr;
    if (Rigidbody* other = joint.connectedBody.Get()) {
        if (!other->State().live || !other->State().inWorld) return;
        b = &other->State();
        // Both ends on one body would constrain nothing, so no constraint is made.
        if (b == a) return;
    }
    j.dirty = false;
    const Transform& t = joint.GetTransform();
    glm::vec3 anchorW = t.TransformPoint(joint.anchor);
    glm::vec3 axisW = t.TransformDirection(joint.axis);
    // An axis of zero length has no direction; the object's own right axis is used in its place.
    if (glm::dot(axisW, axisW) < 1e-12f) axisW = t.Right();
    axisW = glm::normalize(axisW);
    glm::vec3 secondary = t.Up();
    if (auto* cj = dynamic_cast<CharacterJoint*>(&joint)) secondary = t.TransformDirection(cj->swingAxis);
    // Takes out the part of the second direction that lies along the axis, leaving the two at
    // right angles.
    secondary -= axisW * glm::dot(secondary, axisW);
    // Nothing is left when the two were parallel, so a world axis is used that cannot be. With the
    // axis at (0, 1, 0), Up cancels out, and as |y| is not below 0.9 the choice is (1, 0, 0).
    if (glm::dot(secondary, secondary) < 1e-8f) {
        secondary = std::abs(axisW.y) < 0.9f ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0);
        secondary -= axisW * glm::dot(secondary, axisW);
    }
    secondary = glm::normalize(secondary);
    glm::vec3 third = glm::cross(axisW, secondary);
    auto frameWith = [&](const glm::vec3& x, const glm::vec3& y, const glm::vec3& z) {
        // The matrix is written row by row, so x, y and z end up as its columns. The callers pass
        // the directions in cyclic order, which keeps the frame right-handed.
        btMatrix3x3 basis(x.x, y.x, z.x, x.y, y.y, z.y, x.z, y.z, z.z);
        return btTransform(basis, ToBt(anchorW));
    };
    btRigidBody& ra = *a->body;
    btRigidBody& rbB = b ? *b->body : btTypedConstraint::getFixedBody();
    // Bullet wants the frame in each body's own space, measured from the centre of mass. A joint
    // to the world uses the fixed body, so there the frame is given in world space.
    btTransform invA = ra.getWorldTransform().inverse();
    btTransform invB = b ? rbB.getWorldTransform().inverse() : btTransform::getIdentity();

    btTypedConstraint* made = nullptr;
    if (auto* hinge = dynamic_cast<HingeJoint*>(&joint)) {
        // Bullet hinges turn about the frame's z axis.
        btTransform world = frameWith(secondary, third, axisW);
        auto* h = new btHingeConstraint(ra, rbB, invA * world, invB * world, false);
        if (hinge->useLimits)
            h->setLimit(glm::radians(hinge->limits.min), glm::radians(hinge->limits.max), 1.0f, 0.3f, 1.0f);
        // The motor's limit is an impulse for one step, not a torque: 50 N m at a step of 0.02 s
        // is passed as 1.
        if (hinge->useMotor)
            h->enableAngularMotor(true, glm::radians(hinge->motor.targetVelocity), hinge->motor.force * Time::fixedDeltaTime);
        made = h;
    } else if (auto* cj = dynamic_cast<CharacterJoint*>(&joint)) {
        btTransform world = frameWith(axisW, secondary, third);
        auto* c = new btConeTwistConstraint(ra, rbB, invA * world, invB * world);
        // The limit is the same to both sides, so the wider bound counts: -20 and 70 give 70 each
        // way. One degree is the least any of the three limits can be.
        float twist = std::max(std::abs(cj->lowTwistLimit), std::abs(cj->highTwistLimit));
        c->setLimit(glm::radians(std::max(1.0f, cj->swing2Limit)), glm::radians(std::max(1.0f, cj->swing1Limit)),
                    glm::radians(std::max(1.0f, twist)), 1.0f, 0.3f, 1.0f);
        made = c;
    } else {
        btTransform world = frameWith(axisW, secondary, third);
        made = new btFixedConstraint(ra, rbB, invA * world, invB * world);
    }
    j.constraint = BtPtr<btTypedConstraint>(made);
    // The feedback is kept when a constraint is rebuilt; the constraint only points to it, and
    // CheckJointBreaks reads the forces from it after the step.
    if (!j.feedback) j.feedback = BtPtr<btJointFeedback>(new btJointFeedback());
    made->setJointFeedback(j.feedback.get());
    made->enableFeedback(true);
    impl->world.addConstraint(made, !joint.enableCollision);
    j.a = a;
    j.b = b;
    a->joints.push_back(&joint);
    if (b) b->joints.push_back(&joint);
    // The bodies may already be touching; their cached contacts are dropped so that the joint does
    // not have to fight them.
    if (!joint.enableCollision) RefreshPairs(a->body.get());
}

// ---- the step ----

void PhysicsWorld::Prepare() {
    // During a step the queries use the world as SyncIn left it. Rebuilding in the middle, for
    // example from the sweep in SweepFastBodies, would pull bodies out from under the loop.
    if (stepping) return;
    BuildDirty();
}

void PhysicsWorld::BuildDirty() {
    if (!anyDirty && !attachmentsDirty) return;
    anyDirty = false;
    // Bodies are found before shapes are built, because the same mesh becomes a hull on a body and
    // a tree without one.
    ResolveAttachments();
    for (ColliderState* c : colliders) {
        if (c->shapeDirty && c->body && !c->self->IsTrigger() && !c->isWheel && !c->body->shapeDirty) {
            // A solid whose shape is about to be replaced may still be a child of the compound.
            // The compound is emptied first, so that it does not hold a pointer to a freed shape.
            c->body->shapeDirty = true;
            while (c->body->compound->getNumChildShapes() > 0)
                c->body->compound->removeChildShapeByIndex(c->body->compound->getNumChildShapes() - 1);
        }
    }
    for (ColliderState* c : colliders) {
        if (c->isWheel || !c->shapeDirty) continue;
        // For the same reason the collider's own object leaves the world before its shape is
        // exchanged.
        if (c->object && c->inWorld) {
            impl->world.removeCollisionObject(c->object.get());
            c->inWorld = false;
        }
        BuildColliderShape(*c);
        if (!c->body || c->self->IsTrigger()) PlaceOwnObject(*c, true);
    }
    // Comes last, since a rebuild needs the finished shapes and volumes of all the body's solids.
    for (BodyState* b : bodies)
        if (b->shapeDirty) RebuildBody(*b);
}

void PhysicsWorld::SyncIn(float) {
    // Layer, scale and parent changes made by game code. Only colliders whose transform changed
    // (or whose centre moved) are looked at further, here and once the bodies are placed.
    movedColliders.clear();
    for (ColliderState* c : colliders) {
        int layer = c->owner->Layer() & 31;
        if (layer != c->layer) {
            c->layer = layer;
            if (c->object && c->inWorld) RefreshPairs(c->object.get());
            // The layer decides which pairs may touch, so contacts cached under the old layer are
            // cleared, whether the collider stands alone or in a compound.
            if (c->body && c->body->body) RefreshPairs(c->body->body.get());
        }
        // seenVersion is the transform's version when this collider was last synced; a differing
        // one means that the object or something above it has changed since.
        const bool moved = c->transform->WorldVersion() != c->seenVersion;
        if (moved || c->poseStale) movedColliders.push_back(c);
        if (!moved) continue;
        // Parents and scale change only with the world pose.
        if (!attachmentsDirty) {
            size_t i = 0;
            const SceneObject* o = c->owner->Parent();
            for (; o && i < c->chain.size(); o = o->Parent(), ++i)
                if (c->chain[i] != o) break;
            if (o || i != c->chain.size()) attachmentsDirty = attachEverything = true;
        }
        if (!c->isWheel) {
            glm::vec3 scale = glm::abs(c->transform->LossyScale());
            // Shapes have the scale built in, so a new scale means a new shape; the small
            // tolerance keeps rounding in the parents' matrices from causing rebuilds.
            if (glm::any(glm::greaterThan(glm::abs(scale - c->scale), glm::vec3(1e-6f)))) {
                c->shapeDirty = true;
                anyDirty = true;
            }
        }
    }
    BuildDirty();

    // Bodies: game code moved the transform (a teleport), or a kinematic move is asked for.
    bool movedByBody = false;  // a body's transform was set here: colliders below it moved too
    for (BodyState* b : bodies) {
        Rigidbody& r = *b->self;
        glm::quat rot;
        glm::vec3 pos = PoseOfOwner(r.GetTransform(), rot);
        // Compared with the pose the physics last wrote, not with Bullet's. What differs from it
        // was set by game code or by a parent.
        bool moved = PoseDiffers(pos, rot, b->writtenPos, b->writtenRot);
        if (b->hasMoveTarget) {
            // A move that asks for a position alone keeps the present rotation, and the other way
            // round.
            glm::vec3 p = b->movePos ? b->movePosTarget : pos;
            glm::quat q = b->moveRot ? b->moveRotTarget : rot;
            b->hasMoveTarget = b->movePos = b->moveRot = false;
            bool kinematic = r.IsKinematic();
            // A kinematic body is swept to its target, so Bullet gives it a velocity, unless game
            // code also moved its transform; then it jumps. A dynamic body jumps in either case.
            WriteBodyPose(*b, p, q, !kinematic || moved);
            if (kinematic) {
                // The transform follows once the step has swept the body there.
                b->writtenPos = pos;
                b->writtenRot = rot;
            } else {
                movedByBody = true;
                r.GetTransform().SetPositionAndRotation(p, q);
                // Read back and not copied from p and q: on a child object the pose passes through
                // the parent's and may return slightly rounded, and that is what the next
                // comparison will see.
                b->writtenPos = r.GetTransform().Position();
                b->writtenRot = r.GetTransform().Rotation();
            }
        } else if (moved) {
            WriteBodyPose(*b, pos, rot, true);
            b->writtenPos = pos;
            b->writtenRot = rot;
        }
        // Colliders moved relative to their body. One on the body's own object moves with it
        // unless its centre changes.
        for (ColliderState* c : b->solids) {
            if (!c->shape) continue;
            if (c->owner == &r.Owner() && !c->poseStale) continue;
            c->poseStale = false;
            glm::vec3 p;
            glm::quat q;
            ColliderWorldPose(*c, p, q);
            glm::quat inv = glm::inverse(rot);
            glm::vec3 lp = inv * (p - pos);
            glm::quat lq = glm::normalize(inv * q);
            if (PoseDiffers(lp, lq, c->localPos, c->localRot)) {
                c->localPos = lp;
                c->localRot = lq;
                // The child is looked up by its shape, because the compound renumbers its children
                // when one is removed.
                for (int i = 0; i < b->compound->getNumChildShapes(); ++i) {
                    if (b->compound->getChildShape(i) == c->shape.get()) {
                        // Moves the child in place without a rebuild; the centre of mass and the
                        // inertia stay as the last rebuild set them.
                        b->compound->updateChildTransform(i, btTransform(ToBt(lq), ToBt(lp - b->com)), true);
                        b->body->setUserIndex2(-1);  // its bounds changed with the shape
                        break;
                    }
                }
            }
        }
    }
    // Static colliders and triggers whose transform changed; then each changed collider's version
    // is taken with its matrix read, so that only a later change shows. A collider left out has
    // the version it was last seen with, so its matrix was read then and is still clean.
    for (ColliderState* c : movedByBody ? colliders : movedColliders) {
        const Transform& t = *c->transform;
        if (c->object && c->inWorld && (c->poseStale || t.WorldVersion() != c->seenVersion)) {
            c->poseStale = false;
            glm::vec3 p;
            glm::quat q;
            ColliderWorldPose(*c, p, q);
            // The version also changes when a transform is set to where it already was; comparing
            // poses spares the broadphase that.
            if (PoseDiffers(p, q, c->worldPos, c->worldRot)) PlaceOwnObject(*c, false);
        }
        t.LocalToWorldMatrix();
        c->seenVersion = t.WorldVersion();
    }
    for (JointState* j : joints)
        if (j->dirty && !j->constraint) BuildJoint(*j);
}

void PhysicsWorld::ApplyDrag(float dt) {
    for (BodyState* b : bodies) {
        Rigidbody& r = *b->self;
        // A sleeping body has no motion to slow, and writing to it is not worth waking it.
        if (r.IsKinematic() || !b->body->isActive()) continue;
        // The factor for one step: drag 0.5 at 0.02 s keeps 0.99 of the speed. Drag of 50 or more
        // would reach zero or below and is held at 0, so a body stops but does not turn round.
        float lin = std::max(0.0f, 1.0f - r.Drag() * dt);
        float ang = std::max(0.0f, 1.0f - r.AngularDrag() * dt);
        if (lin != 1.0f) b->body->setLinearVelocity(b->body->getLinearVelocity() * lin);
        btVector3 w = b->body->getAngularVelocity() * ang;
        float limit = r.MaxAngularVelocity();
        // A negative limit switches the cap off. The comparison uses squares, so the root is taken
        // only when the speed really has to be cut.
        if (limit >= 0 && w.length2() > limit * limit) w *= limit / w.length();
        b->body->setAngularVelocity(w);
    }
}

void PhysicsWorld::Step(float dt) {
    if (dt <= 0) return;
    // Set before SyncIn, which calls BuildDirty directly and so is not held back by the check in
    // Prepare.
    stepping = true;
    SyncIn(dt);
    for (BodyState* b : bodies) {
        // The state before the solver acts. CollectContacts works out the speed of impact from it,
        // and SweepFastBodies takes preCom as the start of its path.
        b->preVelocity = ToGlm(b->body->getLinearVelocity());
        b->preAngular = ToGlm(b->body->getAngularVelocity());
        b->preCom = ToGlm(b->body->getCenterOfMassPosition());
        if (b->self->IsKinematic() || !b->self->DetectCollisions()) continue;
        // A body's wheels cast their rays from where the sync left it, and their pushes move
        // nothing until the step: one walk of the broadphase finds what all of them can meet.
        glm::vec3 lo(1e30f), hi(-1e30f);
        uint32_t layers = 0;
        int rays = 0;
        for (WheelCollider* w : b->wheels) {
            glm::vec3 from, to;
            if (!w->IsActiveAndEnabled() || !w->RaySegment(from, to)) continue;
            lo = glm::min(lo, glm::min(from, to));
            hi = glm::max(hi, glm::max(from, to));
            layers |= w->RayLayers();
            ++rays;
        }
        // Gathering candidates pays only when several rays share them; a single ray walks the
        // broadphase itself.
        if (rays > 1) OpenRayGroup(lo, hi, layers);
        for (WheelCollider* w : b->wheels)
            if (w->IsActiveAndEnabled()) w->Simulate(dt);
        CloseRayGroup();
    }
    for (JointState* j : joints) {
        auto* hinge = dynamic_cast<HingeJoint*>(j->self);
        if (!hinge || !j->constraint || !hinge->useSpring) continue;
        auto* h = static_cast<btHingeConstraint*>(j->constraint.get());
        btRigidBody& ra = h->getRigidBodyA();
        btRigidBody& rb = h->getRigidBodyB();
        // Column 2 is the z axis of the hinge's frame in body A, turned into world space;
        // BuildJoint put the joint's axis there.
        btVector3 axis = ra.getWorldTransform().getBasis() * h->getAFrame().getBasis().getColumn(2);
        // Bullet's hinge angle is A's turn relative to B about the axis.
        float angle = h->getHingeAngle();
        float rate = (ra.getAngularVelocity() - rb.getAngularVelocity()).dot(axis);
        // A spring with a damper: with spring 100, the target at 0, an angle of 0.1 radians and no
        // turning, the torque is -10 N m, back towards the target.
        float torque = -hinge->spring.spring * (angle - glm::radians(hinge->spring.targetPosition)) - hinge->spring.damper * rate;
        // Equal and opposite torques, so the spring adds no net spin to the pair. Both bodies are
        // kept awake, since a sleeping one would not feel it.
        ra.applyTorque(axis * torque);
        rb.applyTorque(-axis * torque);
        ra.activate(true);
        rb.activate(true);
    }
    ApplyDrag(dt);
    // With 0 as the number of substeps Bullet takes exactly one step of length dt, without its own
    // clock or interpolation.
    impl->world.stepSimulation(dt, 0, dt);
    // The step has moved the bodies, so the marks that spared them a bounds update no longer hold.
    for (BodyState* b : bodies) b->body->setUserIndex2(-1);
    SweepFastBodies();
    // The solver can spin a body up beyond the limit that ApplyDrag set before the step, so it is
    // applied once more.
    for (BodyState* b : bodies) {
        float limit = b->self->MaxAngularVelocity();
        btVector3 w = b->body->getAngularVelocity();
        if (limit >= 0 && w.length2() > limit * limit) b->body->setAngularVelocity(w * (limit / w.length()));
    }
    // Transforms are written before any hook runs, so game code sees the poses after the step.
    WriteBack();
    CollectContacts();
    // From here game code may be called, and its queries have to be able to build what it has just
    // changed.
    stepping = false;
    CheckJointBreaks(dt);
    Deliver();
}

// Bullet sweeps only bodies with a single convex shape; ours are compounds, so continuous
// detection is done here: a body that moved further than its threshold in the step is swept as
// a sphere from where it was and stopped at the first solid thing in the way. The next step's
// contact then takes its speed.
void PhysicsWorld::SweepFastBodies() {
    for (BodyState* b : bodies) {
        btRigidBody* rb = b->body.get();
        if (b->self->IsKinematic() || b->self->CollisionDetection() == CollisionDetectionMode::Discrete) continue;
        float threshold = rb->getCcdMotionThreshold();
        if (threshold <= 0 || !b->self->DetectCollisions()) continue;
        glm::vec3 to = ToGlm(rb->getCenterOfMassPosition());
        glm::vec3 motion = to - b->preCom;
        float length = glm::length(motion);
        // A short move cannot have jumped through anything, because the body still overlaps most
        // of where it was.
        if (length <= threshold) continue;
        QueryFilter f;
        // One mask has to stand for the whole body, so the layer of its first solid is used.
        f.layerMask = b->solids.empty() ? Physics::AllLayers : layerMasks[b->solids.front()->layer & 31];
        f.triggers = false;
        f.ignoreBody = b;
        RaycastHit hit;
        if (!Sweep(b->preCom, to, rb->getCcdSweptSphereRadius(), f, hit)) continue;
        // The hit distance is how far the sphere's centre came. A move of 3 m that meets a wall
        // after 1.2 m gives 0.4, and the body is set back to that point.
        float fraction = std::clamp(hit.distance / length, 0.0f, 1.0f);
        btTransform tr = rb->getWorldTransform();
        tr.setOrigin(ToBt(b->preCom + motion * fraction));
        // Only the position is changed, in both transforms; the velocity stays for the contact in
        // the next step.
        rb->setWorldTransform(tr);
        rb->setInterpolationWorldTransform(tr);
        impl->world.updateSingleAabb(rb);
    }
}

void PhysicsWorld::WriteBack() {
    // Parents before children: by depth in the hierarchy, bodies at one depth in registration
    // order. Each body's depth is taken once; an insertion sort keeps equal depths in order.
    std::vector<BodyState*>& order = writeOrder;
    order.clear();
    writeDepth.clear();
    for (BodyState* b : bodies) {
        const int depth = Depth(b->self->Owner());
        size_t at = order.size();
        while (at > 0 && writeDepth[at - 1] > depth) --at;
        // Inserted behind the entries of equal depth, so depths 0, 2, 1 become 0, 1, 2 and ties
        // keep their order of registration.
        order.insert(order.begin() + static_cast<std::ptrdiff_t>(at), b);
        writeDepth.insert(writeDepth.begin() + static_cast<std::ptrdiff_t>(at), depth);
    }
    written.assign(order.size(), 0);
    for (size_t i = 0; i < order.size(); ++i) {
        BodyState* b = order[i];
        Rigidbody& r = *b->self;
        const btTransform& tr = b->body->getWorldTransform();
        glm::quat rot = ToGlm(tr.getRotation());
        // The reverse of WriteBodyPose: the centre of mass offset, turned by the body's rotation,
        // is taken off again.
        glm::vec3 pos = ToGlm(tr.getOrigin()) - rot * b->com;
        // A kinematic body is written only if the step brought it somewhere new; otherwise its
        // transform belongs to game code and is left alone.
        if (!r.IsKinematic() || PoseDiffers(pos, rot, b->writtenPos, b->writtenRot)) {
            r.GetTransform().SetPositionAndRotation(pos, rot);
            written[i] = 1;
        }
        // The last two poses are kept for Animate, which blends between them in the frames that
        // follow.
        b->prevPos = b->currPos;
        b->prevRot = b->currRot;
        b->currPos = pos;
        b->currRot = rot;
    }
    // Read back after every write: a parent's write moves its children's transforms. Kinematic
    // bodies we did not write keep their last pose, so that following a moved parent counts as a
    // move at the next sync.
    for (size_t i = 0; i < order.size(); ++i) {
        if (!written[i]) continue;
        Transform& t = order[i]->self->GetTransform();
        order[i]->writtenPos = t.Position();
        order[i]->writtenRot = t.Rotation();
        t.hasChanged = false;
    }
    // Triggers riding on bodies follow them.
    for (BodyState* b : bodies)
        for (ColliderState* c : b->triggers)
            if (c->object && c->inWorld) PlaceOwnObject(*c, false);
}

ColliderState* PhysicsWorld::LeafOf(const btCollisionObject* object, int childIndex) const {
    ObjectInfo* info = InfoOf(object);
    if (!info) return nullptr;
    if (info->collider) return info->collider;
    if (!info->body || !info->body->compound) return nullptr;
    btCompoundShape* compound = info->body->compound.get();
    int n = compound->getNumChildShapes();
    if (n == 0) return nullptr;
    // An index outside the compound means that the caller could not tell the child, so the first
    // one stands for the body.
    if (childIndex < 0 || childIndex >= n) childIndex = 0;
    return static_cast<ColliderState*>(compound->getChildShape(childIndex)->getUserPointer());
}

namespace {
// Whether a component on the collider's object, or on its body's object, overrides one of the hooks.
bool Listens(const ColliderState& c, uint8_t hooks) {
    // The object's mask of overridden hooks is tested, so no component has to be visited. A
    // collider's body is asked too, because hooks on the body's object hear its colliders.
    if (c.self->Owner().ContactHooks() & hooks) return true;
    return c.body && c.body->self && (c.body->self->Owner().ContactHooks() & hooks);
}

uint8_t HookOf(ContactEvent kind, bool trigger) {
    using K = ContactEvent;
    if (trigger)
        return kind == K::Enter ? Component::kTriggerEnter : kind == K::Stay ? Component::kTriggerStay : Component::kTriggerExit;
    return kind == K::Enter ? Component::kCollisionEnter : kind == K::Stay ? Component::kCollisionStay : Component::kCollisionExit;
}
}  // namespace

void PhysicsWorld::CollectContacts() {
    pairCount = 0;
    uint32_t order = 0;
    btDispatcher& d = impl->dispatcher;
    int n = d.getNumManifolds();
    for (int i = 0; i < n; ++i) {
        btPersistentManifold* m = d.getManifoldByIndexInternal(i);
        int points = m->getNumContacts();
        // A manifold outlives its contacts while the bounds still overlap, so an empty one is no
        // touch.
        if (points == 0) continue;
        const btCollisionObject* o0 = m->getBody0();
        const btCollisionObject* o1 = m->getBody1();
        ObjectInfo* i0 = InfoOf(o0);
        ObjectInfo* i1 = InfoOf(o1);
        if (!i0 || !i1) continue;
        bool trigger = (i0->collider && i0->collider->builtTrigger) || (i1->collider && i1->collider->builtTrigger);
        for (int p = 0; p < points; ++p) {
            const btManifoldPoint& pt = m->getContactPoint(p);
            float dist = pt.getDistance();
            // A trigger counts once the shapes really meet. Solids are reported up to a gap of 1
            // cm, which keeps a resting contact that hovers slightly from flickering between enter
            // and exit.
            if (dist > (trigger ? 0.0f : kContactReportDistance)) continue;
            ColliderState* c0 = LeafOf(o0, pt.m_index0);
            ColliderState* c1 = LeafOf(o1, pt.m_index1);
            if (!c0 || !c1 || c0 == c1 || !c0->live || !c1->live) continue;
            // A pair nobody listens to can raise no event: it needs no record.
            const uint8_t hooks = trigger ? Component::kTriggerHooks : Component::kCollisionHooks;
            if (!Listens(*c0, hooks) && !Listens(*c1, hooks)) continue;
            // The lower serial is side A whatever order Bullet has the bodies in, so a pair has
            // the same key from step to step; Deliver depends on that.
            bool swap = c1->serial < c0->serial;
            ColliderState* a = swap ? c1 : c0;
            ColliderState* b = swap ? c0 : c1;
            PairKey key{a->serial, b->serial};
            // A manifold holds one leaf pair nearly always: the record just made is the one.
            PairRecord* r = pairCount > 0 && pairs[pairCount - 1].key == key ? &pairs[pairCount - 1] : nullptr;
            if (!r) {
                r = &NewPair();
                r->key = key;
                r->order = order++;
                r->sa = a;
                r->sb = b;
                r->trigger = trigger;
                r->detailed = !trigger && (Listens(*a, Component::kCollisionHooks) || Listens(*b, Component::kCollisionHooks));
            }
            // For a trigger it is enough to know that the pair exists; its hooks are handed the
            // other collider and no contact data.
            if (trigger) continue;
            ++r->points;
            if (!r->detailed) continue;
            // m_normalWorldOnB points from body 1 towards body 0.
            glm::vec3 normal0 = ToGlm(pt.m_normalWorldOnB);
            glm::vec3 point = (ToGlm(pt.getPositionWorldOnA()) + ToGlm(pt.getPositionWorldOnB())) * 0.5f;
            // Only the impulse along the normal is counted; friction is not part of it.
            glm::vec3 impulse0 = normal0 * pt.getAppliedImpulse();
            // Normal and impulse are held for body 0. When the sides were swapped they are turned
            // round, and side B gets the opposite of A.
            glm::vec3 nA = swap ? -normal0 : normal0;
            glm::vec3 jA = swap ? -impulse0 : impulse0;
            r->fromA.contacts.push_back({point, nA, dist, a->self, b->self});
            r->fromB.contacts.push_back({point, -nA, dist, b->self, a->self});
            r->fromA.impulse += jA;
            r->fromB.impulse -= jA;
        }
    }
    // By key; records of one key keep the order their contacts came in, and merge into the first.
    std::sort(pairs.begin(), pairs.begin() + static_cast<long>(pairCount), [](const PairRecord& x, const PairRecord& y) {
        return x.key < y.key || (x.key == y.key && x.order < y.order);
    });
    for (size_t i = 1; i < pairCount; ++i) {
        // Two bodies can have several manifolds, so one pair may have several records, now side by
        // side. For three in a row the second merges into the first, and the third steps back over
        // the second, already marked, to reach the first as well.
        PairRecord& r = pairs[i];
        size_t first = i - 1;
        while (first > 0 && pairs[first].removed) --first;
        PairRecord& into = pairs[first];
        if (into.removed || !(into.key == r.key)) continue;
        into.points += r.points;
        for (auto& c : r.fromA.contacts) into.fromA.contacts.push_back(c);
        for (auto& c : r.fromB.contacts) into.fromB.contacts.push_back(c);
        into.fromA.impulse += r.fromA.impulse;
        into.fromB.impulse += r.fromB.impulse;
        r.removed = true;
    }
    Compact(pairs, pairCount, [](const PairRecord& r) { return !r.removed && (r.trigger || r.points > 0); });
    auto velocityAt = [](ColliderState* c, const glm::vec3& p) {
        BodyState* b = c->body;
        if (!b) return glm::vec3(0);
        // The velocity of a point on a turning body: its linear part plus the spin crossed with
        // the arm from the centre of mass, both from before the step.
        return b->preVelocity + glm::cross(b->preAngular, p - b->preCom);
    };
    for (size_t i = 0; i < pairCount; ++i) {
        PairRecord& r = pairs[i];
        if (r.trigger || !r.detailed) continue;
        // One point stands for the whole touch. The list is not empty here, as the compaction
        // above kept only solid records with points, and detailed ones store each point they
        // count.
        glm::vec3 p = r.fromA.contacts.front().point;
        // The other side's velocity less the receiver's, as seen from side A; side B gets the same
        // with the sign turned.
        glm::vec3 rel = velocityAt(r.sb, p) - velocityAt(r.sa, p);
        auto fill = [](Collision& c, ColliderState* self, ColliderState* other, const glm::vec3& v) {
            c.collider = other->self;
            c.rigidbody = other->body ? other->body->self : nullptr;
            c.gameObject = &other->self->Owner();
            c.thisCollider = self->self;
            c.relativeVelocity = v;
        };
        fill(r.fromA, r.sa, r.sb, rel);
        fill(r.fromB, r.sb, r.sa, -rel);
    }
}

void PhysicsWorld::CheckJointBreaks(float) {
    // Broken joints are gathered first and handled afterwards, because the handlers may destroy
    // joints and so change the list being walked.
    std::vector<std::pair<Ref<Joint>, float>> broken;
    for (JointState* j : joints) {
        if (!j->constraint || !j->feedback) continue;
        j->lastForce = glm::length(ToGlm(j->feedback->m_appliedForceBodyA));
        j->lastTorque = glm::length(ToGlm(j->feedback->m_appliedTorqueBodyA));
        Joint& joint = *j->self;
        // A strict comparison, so a joint with the default limits of infinity cannot break.
        if (j->lastForce > joint.breakForce || j->lastTorque > joint.breakTorque) broken.emplace_back(&joint, j->lastForce);
    }
    for (auto& [ref, force] : broken) {
        Joint* joint = ref.Get();
        if (!joint) continue;
        // Set before the event goes out, so a handler that asks sees the joint as broken, and
        // BuildJoint refuses to make it again.
        joint->broken = true;
        DestroyConstraint(joint->State());
        joint->State().dirty = false;
        float f = force;
        Guarded("Joint onBreak", [&] { joint->onBreak.Raise(f); });
        // The handler may have destroyed the joint itself, so the reference is asked again.
        if (Joint* still = ref.Get()) SceneObject::Destroy(still);
    }
}

void PhysicsWorld::Deliver() {
    using Kind = ContactEvent;
    events.clear();
    // Events only for pairs where a component listens; the records stay where they are.
    auto add = [&](Kind kind, bool old, size_t index) {
        const PairRecord& r = old ? previous[index] : pairs[index];
        const uint8_t hook = HookOf(kind, r.trigger);
        if (!Listens(*r.sa, hook) && !Listens(*r.sb, hook)) return;
        events.push_back({kind, old, static_cast<uint32_t>(index), r.sa->self, r.sb->self});
    };
    size_t cur = 0, old = 0;
    // Both lists are sorted by key, so one walk compares them. With (1,2) and (1,4) before and
    // (1,4) and (2,3) now, it gives exit (1,2), stay (1,4) and enter (2,3).
    while (cur < pairCount || old < previousCount) {
        if (old == previousCount || (cur < pairCount && pairs[cur].key < previous[old].key)) {
            add(Kind::Enter, false, cur++);
        } else if (cur == pairCount || previous[old].key < pairs[cur].key) {
            add(Kind::Exit, true, old++);
        } else {
            // A pair that changed between trigger and solid counts as a new one.
            if (pairs[cur].trigger != previous[old].trigger) {
                add(Kind::Exit, true, old);
                add(Kind::Enter, false, cur);
            } else {
                add(Kind::Stay, false, cur);
            }
            ++cur;
            ++old;
        }
    }
    // This step's records become the previous ones; last step's stay readable for the exits.
    std::swap(pairs, previous);
    std::swap(pairCount, previousCount);
    pairCount = 0;
    // Comes after the swap, so the records move on even when no one is told.
    if (!systemInstalled || events.empty()) return;

    // From here DropPairsOf only marks records instead of moving them, since the events refer to
    // them by index.
    delivering = true;
    for (EventItem& e : events) {
        Collider* a = e.a.Get();
        Collider* b = e.b.Get();
        if (!a || !b) continue;
        // Removed meanwhile (its exit already went out) or still being asked for once more.
        if (e.kind != Kind::Exit && (!a->State().live || !b->State().live)) continue;
        // Last step's records sit where this step's will be made, untouched until the next step.
        const PairRecord& record = e.old ? pairs[e.index] : previous[e.index];
        const uint8_t hook = HookOf(e.kind, record.trigger);
        for (int side = 0; side < 2; ++side) {
            Collider* self = side == 0 ? a : b;
            Collider* other = side == 0 ? b : a;
            // A hook on the first side may have destroyed one of the colliders, so both are asked
            // again before the second side is served.
            if (!e.a.Get() || !e.b.Get()) break;
            const Collision& data = side == 0 ? record.fromA : record.fromB;
            // The listeners are listed before the first is called, as references, because a hook
            // may add, remove or destroy components on the same object.
            std::vector<Ref<Component>> list;
            SceneObject& o = self->Owner();
            for (auto& comp : o.Components())
                if (comp->Type().contactHooks & hook) list.emplace_back(comp.get());
            if (Rigidbody* body = self->AttachedRigidbody())
                if (&body->Owner() != &o)
                    for (auto& comp : body->Owner().Components())
                        if (comp->Type().contactHooks & hook) list.emplace_back(comp.get());
            for (auto& ref : list) {
                Component* comp = ref.Get();
                if (!comp || !comp->IsActiveAndEnabled()) continue;
                if (record.trigger) {
                    switch (e.kind) {
                        case Kind::Enter: Guarded("OnTriggerEnter", [&] { Hooks::TriggerEnter(*comp, *other); }); break;
                        case Kind::Stay: Guarded("OnTriggerStay", [&] { Hooks::TriggerStay(*comp, *other); }); break;
                        case Kind::Exit: Guarded("OnTriggerExit", [&] { Hooks::TriggerExit(*comp, *other); }); break;
                    }
                } else {
                    switch (e.kind) {
                        case Kind::Enter: Guarded("OnCollisionEnter", [&] { Hooks::CollisionEnter(*comp, data); }); break;
                        case Kind::Stay: Guarded("OnCollisionStay", [&] { Hooks::CollisionStay(*comp, data); }); break;
                        case Kind::Exit: Guarded("OnCollisionExit", [&] { Hooks::CollisionExit(*comp, data); }); break;
                    }
                }
            }
        }
    }
    delivering = false;
    // The marked records are dropped now that no event points at them.
    if (previousHasRemoved) {
        Compact(previous, previousCount, [](const PairRecord& r) { return !r.removed; });
        previousHasRemoved = false;
    }
}

void PhysicsWorld::Animate() {
    float dt = Time::fixedDeltaTime;
    if (dt <= 0) return;
    // How far the frame lies beyond the last step, as a part of one step: with steps of 0.02 s, a
    // frame 0.01 s after the last step gives 0.5, halfway between the last two poses.
    float alpha = std::clamp(static_cast<float>((Time::time - Time::fixedTime) / dt), 0.0f, 1.0f);
    // Bodies nest (a ragdoll's limbs): writing a parent's pose moves its children's transforms.
    // So whether game code moved a body is judged before anything is written, parents are
    // written before their children, and a dynamic body that is not interpolated is put back
    // where its parent's write carried it from; otherwise the next step would take that shift
    // for a teleport.
    std::vector<BodyState*>& order = animateOrder;
    order.clear();
    restoreOrder.clear();
    for (BodyState* b : bodies) {
        Rigidbody& r = *b->self;
        if (r.IsKinematic()) continue;
        Transform& t = r.GetTransform();
        if (PoseDiffers(t.Position(), t.Rotation(), b->writtenPos, b->writtenRot)) continue;  // game code moved it
        // These bodies are not blended, but a parent's write can still carry them along, so they
        // are remembered to be put back.
        if (r.Interpolation() == RigidbodyInterpolation::None || !b->body->isActive())
            restoreOrder.push_back(b);
        else
            order.push_back(b);
    }
    // If nothing is interpolated no transform is written, so there is nothing to put back either.
    if (order.empty()) return;
    auto shallower = [](BodyState* x, BodyState* y) { return Depth(x->self->Owner()) < Depth(y->self->Owner()); };
    if (order.size() <= 64) {
        // A vehicle and its rider's limbs: sorted in place, stably, with no buffer to allocate.
        for (size_t i = 1; i < order.size(); ++i)
            for (size_t j = i; j > 0 && shallower(order[j], order[j - 1]); --j) std::swap(order[j], order[j - 1]);
    } else {
        std::stable_sort(order.begin(), order.end(), shallower);
    }
    for (BodyState* b : order)
        b->self->GetTransform().SetPositionAndRotation(glm::mix(b->prevPos, b->currPos, alpha),
                                                       glm::slerp(b->prevRot, b->currRot, alpha));
    for (BodyState* b : restoreOrder) {
        Transform& t = b->self->GetTransform();
        if (PoseDiffers(t.Position(), t.Rotation(), b->writtenPos, b->writtenRot))
            t.SetPositionAndRotation(b->writtenPos, b->writtenRot);
    }
    // The blended poses are recorded as written by the physics. Otherwise the next sync would find
    // the transforms away from the last known pose and teleport the bodies to them.
    for (BodyState* b : order) {
        Transform& t = b->self->GetTransform();
        b->writtenPos = t.Position();
        b->writtenRot = t.Rotation();
    }
}

// ---- queries ----

bool PhysicsWorld::Accepts(const ColliderState* c, const QueryFilter& f) const {
    // Used for rays, sweeps and overlaps alike. The collider may be null, so callers can pass on
    // the result of a failed lookup.
    if (!c || !c->live || c->isWheel) return false;
    if (!((f.layerMask >> (c->layer & 31)) & 1u)) return false;
    if (!f.triggers && c->self->IsTrigger()) return false;
    if (f.ignoreBody && c->body == f.ignoreBody) return false;
    if (f.ignoreFor && IsIgnoredPair(*f.ignoreFor, *c)) return false;
    return true;
}

namespace {
bool ProxyAccepted(btBroadphaseProxy* proxy, const PhysicsWorld::QueryFilter& f) {
    auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
    ObjectInfo* info = InfoOf(o);
    if (!info) return false;
    if (info->body) {
        if (info->body == f.ignoreBody) return false;
        // A body none of whose colliders the query takes is passed over before its shapes are
        // swept (a sweep ahead of the vehicle would otherwise work out its time of impact with
        // every limb of the rider only to drop each for its layer).
        const btCompoundShape* compound = info->body->compound.get();
        // One acceptable child is enough to let the body through; the callbacks of Sweep and
        // Overlap then judge the collider that was really met.
        for (int i = 0; i < compound->getNumChildShapes(); ++i) {
            auto* c = static_cast<const ColliderState*>(compound->getChildShape(i)->getUserPointer());
            if (!c || PhysicsWorld::Get().Accepts(c, f)) return true;
        }
        return false;
    }
    // A static collider or trigger is one leaf: judge it here, before its triangles are tested
    // (a sphere cast along the road would otherwise test the whole strip under it).
    return info->collider && PhysicsWorld::Get().Accepts(info->collider, f);
}
}  // namespace

namespace {
// Exact ray tests for boxes and spheres (Bullet's convex casts are coarse or miss on large boxes,
// and the wheels and ground checks need the road's surface to the millimetre). `t` is the
// fraction along from -> to; rays starting inside a shape do not hit it.
bool RayBox(const btTransform& world, const glm::vec3& h, const btVector3& from, const btVector3& to, float& t,
            glm::vec3& normal) {
    // The ray is taken into the box's own space, where each pair of faces is a slab along one
    // axis. The ray is inside the box from the last slab entered to the first one left.
    btTransform inv = world.inverse();
    btVector3 o = inv * from;
    btVector3 d = inv.getBasis() * (to - from);
    float enter = -1e30f, exit = 1e30f;
    int axis = -1;
    float sign = 0;
    for (int i = 0; i < 3; ++i) {
        float oi = o[i], di = d[i];
        // Running parallel to a slab, the ray is either within it for its whole length or misses
        // the box; dividing by the tiny component is avoided.
        if (std::abs(di) < 1e-12f) {
            if (oi < -h[i] || oi > h[i]) return false;
            continue;
        }
        float t0 = (-h[i] - oi) / di, t1 = (h[i] - oi) / di;
        // Entering through the low face gives a normal of -1 along the axis, and through the high
        // face +1. With half extent 1 and a ray from x = -3 to 3, t0 is 2/6 and the normal points
        // to -x.
        float s = -1;
        if (t0 > t1) {
            std::swap(t0, t1);
            s = 1;
        }
        if (t0 > enter) {
            enter = t0;
            axis = i;
            sign = s;
        }
        exit = std::min(exit, t1);
        if (enter > exit) return false;
    }
    // A negative entry means that the start is already inside or past the box, and above 1 the box
    // lies beyond the end.
    if (axis < 0 || enter < 0 || enter > 1) return false;
    btVector3 n(0, 0, 0);
    n[axis] = sign;
    normal = glm::normalize(ToGlm(world.getBasis() * n));
    t = enter;
    return true;
}

bool RaySphere(const btVector3& centre, float r, const btVector3& from, const btVector3& to, float& t, glm::vec3& normal) {
    btVector3 d = to - from;
    btVector3 m = from - centre;
    // The quadratic for the distance to the centre, with b as half the usual middle term. For
    // radius 1 at the origin and a ray from x = -3 to 3: a = 36, b = -18, c = 8, the root is 6 and
    // t = 12/36.
    float a = d.dot(d), b = m.dot(d), c = m.dot(m) - r * r;
    if (c < 0 || a < 1e-20f) return false;  // inside
    float disc = b * b - a * c;
    if (disc < 0) return false;
    float hitT = (-b - std::sqrt(disc)) / a;
    if (hitT < 0 || hitT > 1) return false;
    t = hitT;
    normal = glm::normalize(ToGlm(from + d * hitT - centre));
    return true;
}

struct CandidateCollector : btBroadphaseRayCallback {
    // Collects into a vector owned by the world, emptied here, so that frequent rays do not
    // allocate.
    explicit CandidateCollector(std::vector<btCollisionObject*>& into) : objects(into) { objects.clear(); }
    std::vector<btCollisionObject*>& objects;
    bool process(const btBroadphaseProxy* proxy) override {
        objects.push_back(static_cast<btCollisionObject*>(proxy->m_clientObject));
        return true;
    }
};
}  // namespace

void PhysicsWorld::CollectRayHits(const glm::vec3& fromG, const glm::vec3& toG, const QueryFilter& f) {
    std::vector<std::pair<float, RaycastHit>>& hits = rayHits;
    hits.clear();
    Prepare();
    btVector3 from = ToBt(fromG), to = ToBt(toG);
    btVector3 dir = to - from;
    // A ray of no length has no direction to normalise; the hits stay empty.
    if (dir.length2() < 1e-20f) return;
    dir.normalize();
    CandidateCollector candidates(rayCandidates);
    for (int i = 0; i < 3; ++i) {
        // Bullet's box test multiplies by the inverse direction, and a zero component gets a very
        // large number in place of a division by zero.
        candidates.m_rayDirectionInverse[i] = dir[i] == 0 ? btScalar(BT_LARGE_FLOAT) : btScalar(1) / dir[i];
        candidates.m_signs[i] = candidates.m_rayDirectionInverse[i] < 0.0;
    }
    candidates.m_lambda_max = dir.dot(to - from);
    glm::vec3 lo = glm::min(fromG, toG), hi = glm::max(fromG, toG);
    // The shared list is good only for a ray that lies wholly within the group's box. Any other
    // ray walks the broadphase itself, so an open group changes the cost and not the result.
    if (rayGroup.open && glm::all(glm::greaterThanEqual(lo, rayGroup.min)) && glm::all(glm::lessThanEqual(hi, rayGroup.max))) {
        // The broadphase's walk takes a leaf when its bounds pass this test (an enclosing node
        // passes whenever its leaf does); the group holds every leaf such a ray could reach.
        const btVector3 zero(0, 0, 0);
        for (btCollisionObject* o : rayGroup.objects) {
            const btDbvtVolume& v = static_cast<btDbvtProxy*>(o->getBroadphaseHandle())->leaf->volume;
            btVector3 bounds[2] = {v.Mins() - zero, v.Maxs() - zero};
            btScalar tmin = 1;
            if (btRayAabb2(from, candidates.m_rayDirectionInverse, candidates.m_signs, bounds, tmin, 0, candidates.m_lambda_max))
                candidates.objects.push_back(o);
        }
    } else {
        impl->broadphase.rayTest(from, to, candidates);
    }

    auto test = [&](ColliderState* c, const btTransform& world, btCollisionObject* object) {
        // The collider is judged before its shape is tested, since the exact test is the costly
        // part.
        if (!Accepts(c, f) || !c->shape) return;
        float t = 0;
        glm::vec3 n(0);
        bool hit = false;
        if (c->kind == ShapeDesc::Kind::Box) {
            hit = RayBox(world, c->halfExtents, from, to, t, n);
        } else if (c->kind == ShapeDesc::Kind::Sphere) {
            hit = RaySphere(world.getOrigin(), c->radius, from, to, t, n);
        } else {
            btCollisionWorld::ClosestRayResultCallback cb(from, to);
            cb.m_flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
            btTransform a(btQuaternion::getIdentity(), from), b(btQuaternion::getIdentity(), to);
            btCollisionWorld::rayTestSingle(a, b, object, c->shape.get(), world, cb);
            if (cb.hasHit()) {
                hit = true;
                t = cb.m_closestHitFraction;
                n = glm::normalize(ToGlm(cb.m_hitNormalWorld));
            }
        }
        if (!hit) return;
        RaycastHit h;
        btVector3 p;
        p.setInterpolate3(from, to, t);
        h.point = ToGlm(p);
        h.normal = n;
        // Holds the fraction along the ray for now; RayFirst and Ray turn it into a length.
        h.distance = t;
        h.collider = c->self;
        h.rigidbody = c->body ? c->body->self : nullptr;
        hits.emplace_back(t, h);
    };
    for (btCollisionObject* o : candidates.objects) {
        ObjectInfo* info = InfoOf(o);
        if (!info) continue;
        if (info->body) {
            if (info->body == f.ignoreBody) continue;
            btCompoundShape* compound = info->body->compound.get();
            for (int i = 0; i < compound->getNumChildShapes(); ++i) {
                auto* c = static_cast<ColliderState*>(compound->getChildShape(i)->getUserPointer());
                // A child's pose is given relative to the body's centre of mass frame, so the two
                // transforms are multiplied.
                if (c) test(c, o->getWorldTransform() * compound->getChildTransform(i), o);
            }
        } else if (info->collider) {
            test(info->collider, o->getWorldTransform(), o);
        }
    }
}

namespace {
// Hits nearest first; at the same distance, the collider registered first.
bool HitBefore(const std::pair<float, RaycastHit>& a, const std::pair<float, RaycastHit>& b) {
    if (a.first != b.first) return a.first < b.first;
    return a.second.collider->State().serial < b.second.collider->State().serial;
}
}  // namespace

bool PhysicsWorld::RayFirst(const glm::vec3& fromG, const glm::vec3& toG, const QueryFilter& f, RaycastHit& out) {
    CollectRayHits(fromG, toG, f);
    if (rayHits.empty()) return false;
    // The first of the sorted list: the earliest met of those that sort first.
    auto first = std::min_element(rayHits.begin(), rayHits.end(), HitBefore);
    out = first->second;
    // Scaled by the length of the ray: a fraction of 0.25 on a ray of 8 m is a hit at 2 m.
    out.distance = first->first * glm::length(toG - fromG);
    return true;
}

void PhysicsWorld::OpenRayGroup(const glm::vec3& min, const glm::vec3& max, uint32_t layers) {
    Prepare();
    // Rounding lets a ray's test pass for bounds a hair beyond its segment: gather a little wider.
    float reach = std::max({std::abs(min.x), std::abs(min.y), std::abs(min.z), std::abs(max.x), std::abs(max.y), std::abs(max.z)});
    // The margin grows with the coordinates, as rounding does: 5 cm near the origin, 6 cm at a
    // coordinate of 1000.
    glm::vec3 pad(0.05f + reach * 1e-5f);
    struct Gather : btBroadphaseAabbCallback {
        std::vector<btCollisionObject*>* into;
        uint32_t layers;
        bool process(const btBroadphaseProxy* proxy) override {
            auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
            ObjectInfo* info = InfoOf(o);
            if (!info) return true;
            // A static collider on none of the layers is left out here. A body is taken whole,
            // since its colliders may be on different layers and are judged ray by ray.
            if (!info->body && (!info->collider || !((layers >> (info->collider->layer & 31)) & 1u))) return true;
            into->push_back(o);
            return true;
        }
    } gather;
    rayGroup.objects.clear();
    gather.into = &rayGroup.objects;
    gather.layers = layers;
    impl->broadphase.aabbTest(ToBt(min - pad), ToBt(max + pad), gather);
    // The box is stored without the margin, because only rays inside the unpadded box are sure to
    // find all they could meet in the list.
    rayGroup.min = min;
    rayGroup.max = max;
    rayGroup.open = true;
}

void PhysicsWorld::RayFirstEach(std::span<const glm::vec3> origins, const glm::vec3& delta, const QueryFilter& f,
                                std::span<RaycastHit> out, const std::function<bool(size_t)>& cast) {
    if (origins.empty()) return;
    glm::vec3 lo(1e30f), hi(-1e30f);
    // The box around all the rays from start to end, so that each of them passes the group's
    // containment test.
    for (const glm::vec3& o : origins) {
        lo = glm::min(lo, glm::min(o, o + delta));
        hi = glm::max(hi, glm::max(o, o + delta));
    }
    // A group opened by an outer caller is used as it is and left open for it; a ray that does not
    // fit into it looks for itself.
    bool nested = rayGroup.open;
    if (!nested) OpenRayGroup(lo, hi, f.layerMask);
    // Stops at the shorter of the two spans. The rays run strictly in order, so cast can look at
    // the results before it.
    for (size_t i = 0; i < origins.size() && i < out.size(); ++i)
        if ((cast && !cast(i)) || !RayFirst(origins[i], origins[i] + delta, f, out[i])) out[i] = RaycastHit{};
    if (!nested) CloseRayGroup();
}

std::vector<RaycastHit> PhysicsWorld::Ray(const glm::vec3& fromG, const glm::vec3& toG, const QueryFilter& f, bool all) {
    if (!all) {
        RaycastHit hit;
        if (!RayFirst(fromG, toG, f, hit)) return {};
        return {hit};
    }
    CollectRayHits(fromG, toG, f);
    std::vector<std::pair<float, RaycastHit>>& hits = rayHits;
    float length = glm::length(toG - fromG);
    // At the same distance the collider with the lower serial comes first, so the result does not
    // depend on the order in which Bullet gave the candidates.
    std::stable_sort(hits.begin(), hits.end(), HitBefore);
    std::vector<RaycastHit> out;
    for (auto& [t, h] : hits) {
        h.distance = t * length;
        const auto* collider = h.collider;  // a plain name: clang 14 cannot capture a structured binding
        // The list is sorted, so the first hit kept for a collider is its nearest and later ones
        // are dropped.
        if (std::any_of(out.begin(), out.end(), [&](const RaycastHit& u) { return u.collider == collider; })) continue;
        out.push_back(h);
    }
    return out;
}

bool PhysicsWorld::Sweep(const glm::vec3& from, const glm::vec3& to, float radius, const QueryFilter& f, RaycastHit& out) {
    Prepare();
    struct Callback : btCollisionWorld::ConvexResultCallback {
        PhysicsWorld* world;
        const QueryFilter* filter;
        bool found = false;
        RaycastHit hit;
        bool needsCollision(btBroadphaseProxy* proxy) const override { return ProxyAccepted(proxy, *filter); }
        btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
            // For a compound, Bullet passes the number of the child in the triangle index; LeafOf
            // turns it into the collider.
            int index = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
            ObjectInfo* info = InfoOf(r.m_hitCollisionObject);
            ColliderState* c = info && info->body ? world->LeafOf(r.m_hitCollisionObject, index) : (info ? info->collider : nullptr);
            // Returning the fraction found so far tells Bullet to go on as if this shape had not
            // been there.
            if (!world->Accepts(c, *filter)) return m_closestHitFraction;
            if (r.m_hitFraction > m_closestHitFraction) return m_closestHitFraction;
            btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                             : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
            // Shortens the sweep to this hit, so that things further away are passed over from now
            // on.
            m_closestHitFraction = r.m_hitFraction;
            found = true;
            hit.point = ToGlm(r.m_hitPointLocal);
            hit.normal = glm::normalize(ToGlm(n));
            hit.distance = r.m_hitFraction;
            hit.collider = c->self;
            hit.rigidbody = c->body ? c->body->self : nullptr;
            return r.m_hitFraction;
        }
    } cb;
    cb.world = this;
    cb.filter = &f;
    btSphereShape sphere(std::max(1e-3f, radius));
    btTransform a(btQuaternion::getIdentity(), ToBt(from));
    btTransform b(btQuaternion::getIdentity(), ToBt(to));
    impl->world.convexSweepTest(&sphere, a, b, cb, 0);
    if (!cb.found) return false;
    out = cb.hit;
    // The callback stored the fraction of the path; the length of the path makes it the distance
    // the centre travelled.
    out.distance *= glm::length(to - from);
    return true;
}

namespace {
// The squared distance from `p` to the triangle `t` (Ericson's closest point on a triangle).
btScalar SquaredDistanceToTriangle(const btVector3& p, const btVector3* t) {
    // Finds which part of the triangle is nearest by the signs of dot products: the corners and
    // edges are tried in turn, and what remains is the inside.
    const btVector3 ab = t[1] - t[0], ac = t[2] - t[0], ap = p - t[0];
    const btScalar d1 = ab.dot(ap), d2 = ac.dot(ap);
    if (d1 <= 0 && d2 <= 0) return ap.length2();
    const btVector3 bp = p - t[1];
    const btScalar d3 = ab.dot(bp), d4 = ac.dot(bp);
    if (d3 >= 0 && d4 <= d3) return bp.length2();
    const btScalar vc = d1 * d4 - d3 * d2;
    // Nearest to the edge from t[0] to t[1]. For corners (0,0), (2,0), (0,2) and p = (1,-1), d1 is
    // 2 and d3 is -2, so the point lies halfway at (1,0) and the squared distance is 1.
    if (vc <= 0 && d1 >= 0 && d3 <= 0) return (p - (t[0] + ab * (d1 / (d1 - d3)))).length2();
    const btVector3 cp = p - t[2];
    const btScalar d5 = ab.dot(cp), d6 = ac.dot(cp);
    if (d6 >= 0 && d5 <= d6) return cp.length2();
    const btScalar vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) return (p - (t[0] + ac * (d2 / (d2 - d6)))).length2();
    const btScalar va = d3 * d6 - d5 * d4;
    if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0)
        return (p - (t[1] + (t[2] - t[1]) * ((d4 - d3) / ((d4 - d3) + (d5 - d6))))).length2();
    // The nearest point is inside the face; the three values are its weights once divided by their
    // sum.
    const btScalar denom = 1 / (va + vb + vc);
    return (p - (t[0] + ab * (vb * denom) + ac * (vc * denom))).length2();
}

// Whether a static triangle mesh has a triangle plainly inside a sphere: nearer its centre than
// the radius less a slack no contact test's rounding or margins come near. Such a mesh touches
// the sphere, whatever Bullet's sphere-against-triangle test would say of its other triangles,
// so an overlap query need not test them one by one (an explosion's 20 m sphere over the road
// met about 950 of them). Anything less plain is left to Bullet.
bool MeshPlainlyInside(const btCollisionObject& object, const btVector3& center, btScalar radius) {
    constexpr btScalar kSlack = 0.05f;
    const btCollisionShape* shape = object.getCollisionShape();
    // With a radius of 0.1 or less the slack would leave next to nothing to judge by, so Bullet
    // decides.
    if (!shape || shape->getShapeType() != TRIANGLE_MESH_SHAPE_PROXYTYPE || radius <= 2 * kSlack) return false;
    struct Nearest : btTriangleCallback {
        btVector3 centre;
        btScalar within2 = 0;
        bool inside = false;
        void processTriangle(btVector3* t, int, int) override {
            // The walk over the triangles cannot be ended from here, so the remaining ones are
            // passed over as cheaply as possible.
            if (inside) return;
            // Bullet gives degenerate triangles no contact; they prove nothing here either.
            if ((t[1] - t[0]).cross(t[2] - t[0]).length2() < btScalar(1e-10)) return;
            inside = SquaredDistanceToTriangle(centre, t) < within2;
        }
    } nearest;
    // The sphere is taken into the mesh's space and not the triangles into the world. The object's
    // transform has no scale, so distances are the same in both.
    nearest.centre = object.getWorldTransform().invXform(center);
    const btScalar within = radius - kSlack;
    // Squared once, so that no triangle needs a root: a radius of 20 compares against 19.95
    // squared.
    nearest.within2 = within * within;
    const btVector3 reach(within, within, within);
    // Only triangles whose bounds meet the box around the reduced sphere are visited.
    static_cast<const btConcaveShape*>(shape)->processAllTriangles(&nearest, nearest.centre - reach, nearest.centre + reach);
    return nearest.inside;
}
}  // namespace

std::vector<Collider*> PhysicsWorld::Overlap(const glm::vec3& center, float radius, const QueryFilter& f) {
    Prepare();
    btSphereShape sphere(std::max(1e-3f, radius));
    // The probe is a local object without a user pointer, and that is how the dispatcher knows a
    // query's own object and lets its pairs through.
    btCollisionObject probe;
    probe.setCollisionShape(&sphere);
    probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(center)));
    struct Callback : btCollisionWorld::ContactResultCallback {
        PhysicsWorld* world;
        const QueryFilter* filter;
        const btCollisionObject* probe;
        btScalar radius = 0;
        // mutable because needsCollision is const in Bullet, yet records the meshes it can settle
        // by itself.
        mutable std::vector<ColliderState*> found;
        bool needsCollision(btBroadphaseProxy* proxy) const override {
            if (!ProxyAccepted(proxy, *filter)) return false;
            // A static mesh collider is one leaf: one triangle plainly inside settles it.
            auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
            ObjectInfo* info = InfoOf(object);
            if (info && !info->body && info->collider &&
                MeshPlainlyInside(*object, probe->getWorldTransform().getOrigin(), radius)) {
                if (std::find(found.begin(), found.end(), info->collider) == found.end()) found.push_back(info->collider);
                return false;
            }
            return true;
        }
        btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                                 const btCollisionObjectWrapper* w1, int, int) override {
            // Bullet also reports points a little way apart; a positive distance is not a touch.
            if (cp.getDistance() > 0) return 0;
            // The probe can come as either of the two objects, so the other one is looked for.
            const btCollisionObjectWrapper* other = w0->getCollisionObject() == probe ? w1 : w0;
            ColliderState* c = LeafFromWrapper(other);
            if (!c) {
                ObjectInfo* info = InfoOf(other->getCollisionObject());
                if (info && info->body) c = world->LeafOf(other->getCollisionObject(), -1);
            }
            // A collider gives several contact points, and a mesh one or more for each triangle,
            // so it is entered only the first time.
            if (world->Accepts(c, *filter) && std::find(found.begin(), found.end(), c) == found.end()) found.push_back(c);
            return 0;
        }
    } cb;
    cb.world = this;
    cb.filter = &f;
    cb.probe = &probe;
    cb.radius = sphere.getRadius();
    impl->world.contactTest(&probe, cb);
    // Bullet's order depends on its pair handling; sorting by serial gives the order of
    // registration.
    std::sort(cb.found.begin(), cb.found.end(), [](ColliderState* a, ColliderState* b) { return a->serial < b->serial; });
    std::vector<Collider*> out;
    for (ColliderState* c : cb.found) out.push_back(c->self);
    return out;
}

// ---- the debug view ----

void PhysicsWorld::DebugDraw(btIDebugDraw& sink) {
    // The sink belongs to the caller, so the world holds it only for the length of the drawing.
    impl->world.setDebugDrawer(&sink);
    impl->world.debugDrawWorld();
    impl->world.setDebugDrawer(nullptr);
}

std::vector<WheelCollider*> PhysicsWorld::Wheels() const {
    std::vector<WheelCollider*> out;
    for (BodyState* b : bodies) out.insert(out.end(), b->wheels.begin(), b->wheels.end());
    return out;
}

// ---- the system ----

void PhysicsSystem::PhysicsStep(float dt) { PhysicsWorld::Get().Step(dt); }
void PhysicsSystem::Animate() { PhysicsWorld::Get().Animate(); }
// Only the callbacks are stopped; the world and what is registered in it remain, so components can
// still be taken out afterwards.
void PhysicsSystem::Shutdown() { systemInstalled = false; }

void SetInstalled(bool installed) { systemInstalled = installed; }

}  // namespace engine::physics_detail

namespace engine {

using physics_detail::PhysicsWorld;

namespace {
// A ray or sweep of unlimited length is this long: far beyond any level, short enough for
// float precision at the hit.
constexpr float kLongestQuery = 10000.0f;

PhysicsWorld::QueryFilter MakeFilter(uint32_t mask, QueryTriggerInteraction triggers) {
    PhysicsWorld::QueryFilter f;
    f.layerMask = mask;
    // An explicit choice by the caller wins; the global setting is read only for UseGlobal, at the
    // time of the query.
    f.triggers = triggers == QueryTriggerInteraction::Collide ||
                 (triggers == QueryTriggerInteraction::UseGlobal && PhysicsWorld::Get().queriesHitTriggers);
    return f;
}

glm::vec3 SafeDirection(const glm::vec3& d) {
    float len = glm::length(d);
    // A direction too short to normalise becomes exactly zero, and the callers test for that and
    // report no hit.
    return len > 1e-12f ? d / len : glm::vec3(0);
}
}  // namespace

SceneObject* RaycastHit::Object() const { return collider ? &collider->Owner() : nullptr; }

glm::vec3 Physics::Gravity() { return PhysicsWorld::Get().gravity; }
void Physics::SetGravity(const glm::vec3& gravity) { PhysicsWorld::Get().SetGravity(gravity); }
bool Physics::QueriesHitTriggers() { return PhysicsWorld::Get().queriesHitTriggers; }
void Physics::SetQueriesHitTriggers(bool hit) { PhysicsWorld::Get().queriesHitTriggers = hit; }

void Physics::IgnoreLayerCollision(int a, int b, bool ignore) { PhysicsWorld::Get().SetLayerPair(a, b, !ignore); }
bool Physics::GetIgnoreLayerCollision(int a, int b) {
    // A layer that does not exist is reported as not ignored.
    if (a < 0 || a > 31 || b < 0 || b > 31) return false;
    return !((PhysicsWorld::Get().layerMasks[a] >> b) & 1u);
}
uint32_t Physics::CollisionMaskOf(int layer) { return PhysicsWorld::Get().layerMasks[layer & 31]; }

void Physics::IgnoreCollision(Collider& a, Collider& b, bool ignore) {
    PhysicsWorld::Get().SetIgnorePair(a.State(), b.State(), ignore);
}
bool Physics::GetIgnoreCollision(const Collider& a, const Collider& b) {
    return PhysicsWorld::Get().IsIgnoredPair(a.State(), b.State());
}

// SyncIn makes no use of its argument, so 0 stands in for the length of the step.
void Physics::SyncTransforms() { PhysicsWorld::Get().SyncIn(0); }
void Physics::PrepareShapes(SceneObject& root) {
    PhysicsWorld& world = PhysicsWorld::Get();
    for (MeshCollider* mesh : root.GetComponentsInChildren<MeshCollider>(true)) world.PrepareShape(*mesh);
}

void Physics::PrepareShapes(const std::vector<SceneObject*>& roots) { PhysicsWorld::Get().PrepareShapes(roots); }

void Physics::ResetSettings() { PhysicsWorld::Get().ResetSettings(); }

bool Physics::LoadSettings(std::string_view path) {
    auto text = Resources::Load<TextAsset>(path);
    if (!text) return false;
    // Parsing without exceptions gives a discarded value for bad text, which is not an object and
    // so fails at the next check.
    Json data = Json::parse(text->Text(), nullptr, false);
    auto fail = [&](const std::string& what) {
        LogError(std::string(path) + ": " + what);
        return false;
    };
    if (!data.is_object()) return fail("expected a JSON object");
    // Settings missing from the data take these defaults, not the values in force before the call.
    glm::vec3 gravity{0, -9.81f, 0};
    if (data.contains("gravity")) {
        const Json& g = data["gravity"];
        if (!g.is_array() || g.size() != 3 || !JsonTo(g[0], gravity.x) || !JsonTo(g[1], gravity.y) ||
            !JsonTo(g[2], gravity.z))
            return fail("gravity must be [x, y, z] of finite numbers");
    }
    bool hitTriggers = true;
    if (data.contains("queriesHitTriggers")) {
        if (!data["queriesHitTriggers"].is_boolean()) return fail("queriesHitTriggers must be true or false");
        hitTriggers = data["queriesHitTriggers"].get<bool>();
    }
    std::vector<std::pair<int, int>> ignored;
    if (data.contains("ignoreLayerCollisions")) {
        const Json& list = data["ignoreLayerCollisions"];
        if (!list.is_array()) return fail("ignoreLayerCollisions must be a list of [layer, layer] pairs");
        for (const Json& pair : list) {
            if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string())
                return fail("ignoreLayerCollisions must be a list of [layer, layer] pairs");
            int a = Layers::NameToLayer(pair[0].get<std::string>());
            int b = Layers::NameToLayer(pair[1].get<std::string>());
            if (a < 0 || b < 0) {
                // An unknown layer name costs only its own pair, with a warning, while a wrong
                // structure rejects the whole data.
                LogWarning(std::string(path) + ": unknown layer in " + pair.dump());
                continue;
            }
            ignored.emplace_back(a, b);
        }
    }
    // Nothing is changed before this point, so data that fails a check leaves the settings as they
    // were.
    PhysicsWorld& w = PhysicsWorld::Get();
    for (auto& m : w.layerMasks) m = 0xffffffffu;
    for (auto [a, b] : ignored) {
        w.layerMasks[a] &= ~(1u << b);
        w.layerMasks[b] &= ~(1u << a);
    }
    // The masks are written directly and the pairs refreshed once, where SetLayerPair would
    // refresh them for each entry.
    w.RefreshAllPairs();
    w.queriesHitTriggers = hitTriggers;
    w.SetGravity(gravity);
    return true;
}

bool Physics::Raycast(const glm::vec3& origin, const glm::vec3& direction, RaycastHit* hit, float maxDistance,
                      uint32_t layerMask, QueryTriggerInteraction triggers) {
    glm::vec3 d = SafeDirection(direction);
    // Written as a negated comparison so that a distance that is not a number is turned away along
    // with zero and negative ones.
    if (d == glm::vec3(0) || !(maxDistance > 0)) return false;
    // The default distance is infinity, which multiplied into an end point would leave no usable
    // coordinates.
    float length = std::min(maxDistance, kLongestQuery);
    RaycastHit first;
    if (!PhysicsWorld::Get().RayFirst(origin, origin + d * length, MakeFilter(layerMask, triggers), first)) return false;
    // The caller's hit is written only on success and otherwise keeps its old content.
    if (hit) *hit = first;
    return true;
}

void Physics::RaycastParallel(std::span<const glm::vec3> origins, const glm::vec3& direction, std::span<RaycastHit> hits,
                              float maxDistance, uint32_t layerMask, QueryTriggerInteraction triggers,
                              const std::function<bool(size_t)>& cast) {
    // Cleared first, so an early return, or a span longer than the origins, leaves entries that
    // say no hit.
    for (RaycastHit& h : hits) h = RaycastHit{};
    glm::vec3 d = SafeDirection(direction);
    if (d == glm::vec3(0) || !(maxDistance > 0)) return;
    float length = std::min(maxDistance, kLongestQuery);
    PhysicsWorld::Get().RayFirstEach(origins, d * length, MakeFilter(layerMask, triggers), hits, cast);
}

std::vector<RaycastHit> Physics::RaycastAll(const glm::vec3& origin, const glm::vec3& direction, float maxDistance,
                                            uint32_t layerMask, QueryTriggerInteraction triggers) {
    glm::vec3 d = SafeDirection(direction);
    if (d == glm::vec3(0) || !(maxDistance > 0)) return {};
    float length = std::min(maxDistance, kLongestQuery);
    return PhysicsWorld::Get().Ray(origin, origin + d * length, MakeFilter(layerMask, triggers), true);
}

bool Physics::Linecast(const glm::vec3& start, const glm::vec3& end, RaycastHit* hit, uint32_t layerMask,
                       QueryTriggerInteraction triggers) {
    if (glm::length(end - start) < 1e-9f) return false;
    RaycastHit first;
    if (!PhysicsWorld::Get().RayFirst(start, end, MakeFilter(layerMask, triggers), first)) return false;
    if (hit) *hit = first;
    return true;
}

bool Physics::SphereCast(const glm::vec3& origin, float radius, const glm::vec3& direction, RaycastHit* hit,
                         float maxDistance, uint32_t layerMask, QueryTriggerInteraction triggers) {
    glm::vec3 d = SafeDirection(direction);
    if (d == glm::vec3(0) || !(maxDistance > 0) || !(radius > 0)) return false;
    float length = std::min(maxDistance, kLongestQuery);
    RaycastHit h;
    if (!PhysicsWorld::Get().Sweep(origin, origin + d * length, radius, MakeFilter(layerMask, triggers), h)) return false;
    if (hit) *hit = h;
    return true;
}

std::vector<Collider*> Physics::OverlapSphere(const glm::vec3& center, float radius, uint32_t layerMask,
                                              QueryTriggerInteraction triggers) {
    // Zero is allowed and asks what lies at a point; Overlap then uses a sphere of 1 mm.
    if (!(radius >= 0)) return {};
    return PhysicsWorld::Get().Overlap(center, radius, MakeFilter(layerMask, triggers));
}

bool Physics::CheckSphere(const glm::vec3& center, float radius, uint32_t layerMask, QueryTriggerInteraction triggers) {
    // Does the full overlap and asks whether it found something, so it costs as much as
    // OverlapSphere.
    return !OverlapSphere(center, radius, layerMask, triggers).empty();
}

namespace physics {
void Install() {
    physics_detail::SetInstalled(true);
    // Bullet's broadphase and pair cache keep a history of every step they took; a scene that
    // replaced every other one starts on a fresh world, so that what it does depends on the scene
    // alone and not on how long the screens before it ran.
    static Subscription unloaded = SceneManager::onSceneUnloaded.Subscribe([](Scene&) {
        // The subscription is static and can be called late, so the world is asked for only while
        // it exists.
        if (PhysicsWorld::Alive()) PhysicsWorld::Get().ResetIfEmpty();
    });
    PhysicsWorld::Get().ResetIfEmpty();
    // The defaults come first, so that without a settings file, or with one that is refused, the
    // world runs on them and not on values left from before.
    Physics::ResetSettings();
    if (Resources::Exists("ProjectSettings/physics")) Physics::LoadSettings();
    if (!Engine::GetSystem<physics_detail::PhysicsSystem>()) Engine::AddSystem(std::make_shared<physics_detail::PhysicsSystem>());
}
}  // namespace physics

}  // namespace engine

namespace engine::physics_detail {
btVector3 ToBt(const glm::vec3& v) { return btVector3(v.x, v.y, v.z); }
// Bullet takes the scalar part last and glm's constructor takes it first; mixing the two would
// give a different rotation without any error.
btQuaternion ToBt(const glm::quat& q) { return btQuaternion(q.x, q.y, q.z, q.w); }
glm::vec3 ToGlm(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
glm::quat ToGlm(const btQuaternion& q) { return glm::quat(q.w(), q.x(), q.y(), q.z()); }
}  // namespace engine::physics_detail
