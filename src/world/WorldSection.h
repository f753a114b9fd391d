#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

namespace engine {
class SeededRandom;
class Transform;
}  // namespace engine

namespace vg {

class RandomPropField;

// The root of a road section: an entry ("StartPoint") and an exit ("EndPoint") child, swapped
// when placed reversed. Everything inside that draws random numbers registers with it and is run
// from one generator per placement, in registration order (the order the engine enables them:
// depth-first through the hierarchy, components in their declared order).
class WorldSection : public engine::Component {
public:
    using Generator = std::shared_ptr<engine::SeededRandom>;
    using GenerateCallback = std::function<void(const Generator&)>;
    // A callback that does its work in steps: called again, one step per call, until it says it
    // is done (true).
    using GenerateSteps = std::function<bool(const Generator&)>;
    using TearDownCallback = std::function<void()>;

    static void Describe(engine::Fields<WorldSection>& f);

    static inline float zSplitDistance = 150;
    // Called with each section after it is generated (score markers install it).
    static inline std::function<void(WorldSection&)> AddScoreMarker;

    engine::Transform* xForm = nullptr;
    engine::Transform* startPoint = nullptr;
    engine::Transform* endPoint = nullptr;
    int32_t sectionSteps = 0;
    bool reversed = false;
    int32_t modeFlags = 0;
    engine::Ref<WorldSection> previous;
    engine::Ref<WorldSection> next;
    bool rulePropsGenerated = false;
    bool lightingBaked = false;

    // The entry and exit, honouring the reversal.
    engine::Transform* GetStartPoint() const { return reversed ? endPoint : startPoint; }
    engine::Transform* GetEndPoint() const { return reversed ? startPoint : endPoint; }
    bool HasMarkers() const { return startPoint && endPoint; }

    const Generator& Rng() const { return rng; }
    bool IsGenerated() const { return rng != nullptr; }
    // Runs at once with the live generator when generated, else waits for the next Generate.
    void OnGenerate(GenerateCallback callback);
    // The same for a callback in steps; each step counts as one callback of `GenerateSome`.
    void OnGenerateInSteps(GenerateSteps callback);
    void OnTearDown(TearDownCallback callback);
    size_t PendingGenerateCount() const { return generateQueue.size(); }
    size_t PendingTearDownCount() const { return teardownQueue.size(); }

    virtual void Setup();
    // Runs every queued generate callback with a fresh generator from the seed.
    virtual void Generate(int seed);
    // The seed of the last generation (the revive checks it finds the section of the crash again).
    int generatedSeed = 0;
    virtual void TearDown();
    // Generate in slices, so a section can be dressed over several frames: the callbacks run in
    // the same order with the same generator, whatever the slices. Callbacks registered meanwhile
    // queue behind the others, as they do during Generate.
    void BeginGenerate(int seed);
    // Runs up to `maxCallbacks` of the queue (a callback in steps counts each step); true once the
    // queue is empty and the section generated.
    bool GenerateSome(size_t maxCallbacks);
    bool IsGenerating() const { return pendingRng != nullptr; }
    // TearDown in slices: up to `maxCallbacks` of the queue; true once it is empty (and the
    // generator dropped).
    bool TearDownSome(size_t maxCallbacks);

    // The prop fields inside it, switched on or not (found once: a field looks at the one
    // before it, and the section's hierarchy holds many props).
    const std::vector<engine::Ref<RandomPropField>>& PropFields();

    void GenerateRuleProps();
    void ThemeTearDown();
    bool TryRegenerate();
    void Reskin();
    void BakeLighting(bool forceRebake);

    // The object name without a trailing "(Clone)".
    std::string BaseName() const;
    // Local z difference of the markers, rounded half to even, halved toward zero.
    static int32_t StepsFor(float localZDifference);

protected:
    void Awake() override { Setup(); }
    void OnEnable() override { Setup(); }
    void Start() override { BakeLighting(false); }

private:
    void DestroyBakedChildren();

    Generator rng;
    Generator pendingRng;  // between BeginGenerate and the end of the queue
    std::deque<GenerateSteps> generateQueue;
    std::deque<TearDownCallback> teardownQueue;
    std::vector<engine::Ref<RandomPropField>> propFields;
    bool propFieldsFound = false;
};

}  // namespace vg
