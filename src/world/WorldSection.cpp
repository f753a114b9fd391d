/*
 * Runs a road section through placement and recycling. Setup finds the markers, then callbacks
 * queue up until BeginGenerate makes a generator from the seed and GenerateSome feeds it to them
 * in order. While the queue drains the generator sits in pendingRng; it moves to rng at the end,
 * which is what marks the section as generated. TearDownSome empties the other queue and drops
 * rng, so that later registrations wait again. Theme changes take a separate path that rebuilds
 * the rule props and baked children without touching either queue.
 */
#include "world/WorldSection.h"

#include "world/RandomPropField.h"

#include <cstdint>

#include "engine/core/Log.h"
#include "engine/math/Maths.h"
#include "engine/random/SeededRandom.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/text/TextUtil.h"
#include "world/RuleProp.h"
#include "world/WorldHooks.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(vg::WorldSection, "WorldSection");

void WorldSection::Describe(engine::Fields<WorldSection>& f) {
    f.Field("reversed", &WorldSection::reversed);
    f.Field("modeFlags", &WorldSection::modeFlags);
}

// A difference of 7 gives 3 steps; 2.5 rounds to 2 and gives 1; -7 gives -3.
int32_t WorldSection::StepsFor(float localZDifference) {
    return static_cast<int32_t>(engine::Maths::RoundHalfEven(localZDifference)) / 2;
}

void WorldSection::Setup() {
    // Awake and OnEnable both call this, so a set xForm marks the work as done.
    if (xForm) return;
    xForm = &GetTransform();
    engine::SceneObject* start = Owner().FindChild("StartPoint");
    engine::SceneObject* end = Owner().FindChild("EndPoint");
    startPoint = start ? &start->GetTransform() : nullptr;
    endPoint = end ? &end->GetTransform() : nullptr;
    if (HasMarkers()) {
        sectionSteps = StepsFor(endPoint->LocalPosition().z - startPoint->LocalPosition().z);
    } else {
        engine::LogError("section \"" + Owner().Name() + "\" lacks its StartPoint or EndPoint child");
    }
    GenerateRuleProps();
    BakeLighting(false);
}

void WorldSection::OnGenerate(GenerateCallback callback) {
    if (rng) {
        callback(rng);
    } else {
        // Wrapped as a step that finishes on its first call, so both kinds of callback share one
        // queue and one order.
        generateQueue.push_back([callback = std::move(callback)](const Generator& generator) {
            callback(generator);
            return true;
        });
    }
}

void WorldSection::OnGenerateInSteps(GenerateSteps callback) {
    if (rng) {
        while (!callback(rng)) {
        }
    } else {
        generateQueue.push_back(std::move(callback));
    }
}

void WorldSection::OnTearDown(TearDownCallback callback) { teardownQueue.push_back(std::move(callback)); }

void WorldSection::Generate(int seed) {
    BeginGenerate(seed);
    GenerateSome(SIZE_MAX);
}

void WorldSection::BeginGenerate(int seed) {
    generatedSeed = seed;
    pendingRng = std::make_shared<engine::SeededRandom>(seed);
}

bool WorldSection::GenerateSome(size_t maxCallbacks) {
    // Nothing was begun, or it has already ended: the queue is left waiting for the next
    // BeginGenerate.
    if (!pendingRng) return true;
    for (size_t done = 0; done < maxCallbacks && !generateQueue.empty(); ++done) {
        // A callback not finished goes back to the front: callbacks queued meanwhile (and the
        // generator's draws) keep their order.
        GenerateSteps callback = std::move(generateQueue.front());
        generateQueue.pop_front();
        bool finished = true;
        // A callback that fails counts as finished; put back at the front, it could block the
        // queue for good.
        if (!engine::Guarded("section generate", [&] { finished = callback(pendingRng); })) finished = true;
        if (!finished) generateQueue.push_front(std::move(callback));
    }
    // With three one-step callbacks and a limit of 2, the first call returns false here and the
    // second completes the section.
    if (!generateQueue.empty()) return false;
    rng = std::move(pendingRng);
    pendingRng.reset();
    // Called after rng is set, so whatever the marker registers through OnGenerate runs at once.
    if (AddScoreMarker) AddScoreMarker(*this);
    return true;
}

void WorldSection::TearDown() { TearDownSome(SIZE_MAX); }

bool WorldSection::TearDownSome(size_t maxCallbacks) {
    for (size_t done = 0; done < maxCallbacks && !teardownQueue.empty(); ++done) {
        TearDownCallback callback = std::move(teardownQueue.front());
        teardownQueue.pop_front();
        engine::Guarded("section tear-down", [&] { callback(); });
    }
    if (!teardownQueue.empty()) return false;
    // Kept until the queue is empty, so tear-down callbacks still see the section as generated.
    rng.reset();
    return true;
}

const std::vector<engine::Ref<RandomPropField>>& WorldSection::PropFields() {
    if (!propFieldsFound) {
        // A flag rather than a test for an empty list, so a section without fields is not searched
        // again.
        propFieldsFound = true;
        for (RandomPropField* field : Owner().GetComponentsInChildren<RandomPropField>(true)) propFields.emplace_back(field);
    }
    return propFields;
}

void WorldSection::GenerateRuleProps() {
    if (rulePropsGenerated) return;
    rulePropsGenerated = true;
    for (RuleProp* prop : Owner().GetComponentsInChildren<RuleProp>(true)) prop->Generate();
}

void WorldSection::DestroyBakedChildren() {
    // Numbering is taken to be unbroken from 0: the search ends at the first missing index.
    for (int i = 0;; ++i) {
        engine::SceneObject* baked = Owner().FindChild("Bake_" + std::to_string(i));
        if (!baked) break;
        engine::SceneObject::Destroy(baked);
    }
}

void WorldSection::ThemeTearDown() {
    // rulePropsGenerated stays set, so GenerateRuleProps will not bring these props back;
    // TryRegenerate calls their Generate directly.
    for (RuleProp* prop : Owner().GetComponentsInChildren<RuleProp>(true)) prop->TearDown();
    DestroyBakedChildren();
}

bool WorldSection::TryRegenerate() {
    // Every bake group must have cached meshes for the theme, else nothing changes.
    if (WorldHooks::hasCachedBakes && !WorldHooks::hasCachedBakes(*this)) return false;
    for (RuleProp* prop : Owner().GetComponentsInChildren<RuleProp>(true)) prop->TearDown();
    // A second pass, so no prop generates while another still holds its old state.
    for (RuleProp* prop : Owner().GetComponentsInChildren<RuleProp>(true)) prop->Generate();
    DestroyBakedChildren();
    if (WorldHooks::restoreBakedMeshes) WorldHooks::restoreBakedMeshes(*this);
    return true;
}

void WorldSection::Reskin() {
    if (WorldHooks::reskin) WorldHooks::reskin(*this);
}

void WorldSection::BakeLighting(bool forceRebake) {
    if (WorldHooks::bakeLighting) WorldHooks::bakeLighting(*this, forceRebake);
}

std::string WorldSection::BaseName() const {
    const std::string& name = Owner().Name();
    constexpr std::string_view clone = "(Clone)";
    // Only one suffix is removed: "Bend(Clone)(Clone)" becomes "Bend(Clone)".
    if (engine::EndsWith(name, clone)) return name.substr(0, name.size() - clone.size());
    return name;
}

}  // namespace vg
