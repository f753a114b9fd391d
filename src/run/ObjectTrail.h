#pragma once

#include <memory>
#include <vector>

#include "engine/event/Event.h"
#include "engine/routine/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

namespace engine {
class AudioClip;
class AudioSource;
class Rigidbody;
class Template;
class Transform;
namespace render {
class Mesh;
}
}  // namespace engine

namespace vg {

class Driver;
class ObjectPool;

// Objects a costume pours out of the thrown rider (a trail, from the crash until the rider
// rests) or piles on the resting rider (a pile, for `duration` seconds, holding the run's end
// meanwhile). One spawner per game scene, made on first use from the resource root's
// "Abilities/ObjectTrail"; objects come from its pool.
class ObjectTrail : public engine::Component {
public:
    static void Describe(engine::Fields<ObjectTrail>& f);

    enum Trail { None = -1, Christmas = 0, Pumpkins = 1 };

    struct TrailType {
        static void Describe(engine::Fields<TrailType>& f);
        int trailType = None;
        std::vector<std::shared_ptr<engine::Template>> trailObjects;
        std::shared_ptr<engine::AudioClip> audioFX;
        float objPerSecond = 10;
        float scatterValue = 0;
        bool isPile = false;
        bool spawnInOrder = false;  // cycles 0, 1, ..., n-1
        float inheritVelocityScale = 0;
    };

    static inline engine::Ref<ObjectTrail> instance;

    std::vector<TrailType> objectTrailTypes;
    const TrailType* currentTrail = nullptr;
    engine::Ref<engine::Transform> emissionPoint;
    engine::Ref<Driver> driver;
    bool spawningTrail = false;
    float duration = 5;
    bool spawning = false;
    int spawned = 0;       // objects handed out in this scene (tests, reports)
    int soundsPlayed = 0;  // the entry's sound (once per trail or pile)

    // Prepares the scene's spawner for a costume's trail (nothing for None).
    static void Init(Trail trail);
    void InitTrail(Trail trail);
    void StartSpawning();
    void StopSpawning();
    ObjectPool* Pool() const { return pool.Get(); }

protected:
    void Awake() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    engine::Routine Spawn();
    void Subscribe();
    engine::Subscription onCrashed, onRested, onGameOver;
    engine::Ref<engine::AudioSource> source;
    engine::Ref<ObjectPool> pool;
    int orderIndex = 0;
    bool started = false;  // this trail or pile has begun (it runs once per run)
};

// One spawned object: it lands (a ray down; over a gap it goes back at once), grows in, and after
// `lifeTime` shrinks away, unless the rider has come to rest (then it stays).
class ObjectTrailObject : public engine::Component {
public:
    static void Describe(engine::Fields<ObjectTrailObject>& f);

    float lifeTime = -1;  // -1: stays
    float scalingSpeed = 4;
    float scaleVariance = 0;
    std::vector<std::shared_ptr<engine::render::Mesh>> meshVariants;
    engine::Ref<engine::Transform> meshRoot;
    engine::Ref<ObjectTrail> trail;
    bool landed = false;

    void Init(ObjectTrail& spawner);

protected:
    void Awake() override;

private:
    engine::Routine GrowIn();
    engine::Routine ShrinkOut();
    void Release();
    float baseScale = 1;
};

}  // namespace vg
