#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "engine/event/Event.h"
#include "engine/routine/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "world/GenerationRules.h"
#include "world/ObjectPool.h"
#include "world/SequenceProducer.h"

namespace engine {
class SceneObject;
class SeededRandom;
class Template;
class Transform;
}  // namespace engine

namespace vg {

class RandomPropField;

class WorldSection;

// Builds the endless road along +z: expands "Level" of the road rules with the world generator
// into section names, places pooled sections exit to entry, keeps the road `minDistanceFromEnd`
// ahead of its target, recycles sections `minDistanceFromStart` behind it and shifts the road
// back by `maxZDistance` when it gets too far out. The same seed and rule texts give the same road.
//
// World generator draws: NextDouble for the axiom at creation; Next for the start section's seed;
// then per placed section the producer's draws for its symbol and Next for its seed.
class WorldBuilder : public engine::Component {
public:
    using TemplateList = ObjectPool::TemplateList;
    static void Describe(engine::Fields<WorldBuilder>& f);

    // ---- settings ----
    float sectionZOffset = 0;
    int32_t minDistanceFromEnd = 140;
    int32_t minDistanceFromStart = 120;
    bool rotatedSections = false;
    bool sectionPoolingOnAwake = true;
    bool warmPropsOnAwake = true;

    // ---- run state ----
    engine::Ref<engine::Transform> target;
    engine::Ref<WorldSection> firstSection;
    engine::Ref<WorldSection> lastSection;
    std::vector<engine::Ref<WorldSection>> activeSections;
    std::unique_ptr<SequenceProducer> sequence;
    std::shared_ptr<engine::SeededRandom> rng;
    engine::Ref<ObjectPool> propsPool;
    bool paused = false;
    bool hasSectionPools = false;
    bool bStarted = false;
    // The origin shift is armed: set when a run starts, cleared when the vehicle crashes.
    bool shouldZeroSections = false;

    // ---- process state ----
    static inline WorldBuilder* instance = nullptr;
    static inline std::string axiom = "Level";
    static inline std::shared_ptr<GenerationRules> rules;
    static inline std::shared_ptr<GenerationRules> prop_rules;
    static inline int32_t rulesState = 0;
    // The world record, set by the replay hook before each build.
    static inline int32_t rngSeed = -1;
    static inline std::string rulesHash;
    static inline std::string propRulesHash;
    static inline float maxZDistance = 0;
    static constexpr float kDefaultMaxZDistance = 25000;
    static inline std::function<void()> GetRNGSeed;
    static inline std::vector<std::string> additionalState;
    static inline engine::Ref<ObjectPool> sectionsPool;
    static inline int sectionsPoolTheme = -1;
    // The bake configurations' unload count when the pool's sections took their baked meshes
    // (`VertexBakeConfig::MeshUnloads`): a pool kept across a scene load whose meshes were emptied
    // since (the configuration goes with the scene that loaded it) restores them as for a new theme.
    static inline uint64_t sectionsPoolBakes = 0;
    static inline std::optional<TemplateList> sections1;
    static inline std::optional<TemplateList> props1;
    static inline std::optional<TemplateList> props2;
    static inline engine::Event<WorldSection&> onWorldSectionAdded;
    static inline engine::Event<float> OnZeroSections;

    // ---- road ----
    void StartBuild(engine::Transform* newTarget = nullptr);
    // For a target that jumped far ahead of the road (a revive): the sections it has left more
    // than `minDistanceFromStart` behind are drawn (symbol and seed, so the road ahead is the
    // one it would be) without being placed or dressed; the last of them and the next are
    // placed. StartBuild then builds the rest as usual.
    void SkipBehindTarget();
    // Places (and dresses at once) what the target's position asks for. The frame update does the
    // same work spread over frames: a section is placed and switched on in one frame and dressed
    // `dressCallbacksPerFrame` generate callbacks a frame after that (0: all at once, in the frame
    // it is placed); it is finished before anything else is placed or the origin shifts, so the
    // road and its props come out exactly as when done at once.
    void UpdateSections();
    int dressCallbacksPerFrame = 1;
    // Props the prop pool makes ahead on a frame with no dressing or tear-down (0: none), up to
    // what one section has taken of each (before the road is first built, what the start section
    // and one pooled section are expected to take, made at once on the scene's first frame),
    // so that dressing takes them ready made.
    int propsMadeAheadPerFrame = 4;
    // What the road may spend a frame switching on fields' still props (RandomPropField; a prop
    // ready in the pool costs 1, one to make 4, a field's batch after them 16 or the whole
    // budget if less), on frames that neither place nor recycle a section nor run a field's
    // first step; all at once before the origin shifts, or when more than kMostFieldsWaiting
    // fields wait. 0: fields switch them on with their other props.
    int stillPropsPerFrame = 24;
    static bool StillPropsLater() { return instance && instance->stillPropsPerFrame > 0; }
    // A field hands its still props to the builder; false when there is none to take them.
    static bool TakeStillProps(RandomPropField& field);
    // Switches on what the fields left, within a frame's budget or all of it.
    void SwitchOnStillProps(bool all);
    size_t FieldsWithStillProps() const { return stillPropsDue.size(); }
    static constexpr size_t kMostFieldsWaiting = 8;
    // The section being dressed (placed, not yet announced), if any.
    WorldSection* DressingSection() const { return dressing.Get(); }
    void FinishDressing();
    // A recycled section is switched off at once and put back into the pool once its tear-down
    // callbacks (as many a frame as dressing takes) have run.
    void FinishRecycling();
    void Pause() { paused = true; }
    void UnPause() { paused = false; }
    void CleanUpScene();
    // The origin-shift distance in force (a value of 0 or less counts as 25000).
    static float EffectiveMaxZDistance() { return maxZDistance > 0 ? maxZDistance : kDefaultMaxZDistance; }

    WorldSection* GetFirstSection() const { return firstSection.Get(); }
    WorldSection* GetLastSection() const { return lastSection.Get(); }
    void ForEachActiveSection(const std::function<void(WorldSection&)>& action) const;
    WorldSection* GetNextSection(const WorldSection* section) const;
    WorldSection* GetSectionAtWorldZ(float z) const;
    WorldSection* StartSection() const { return startSection.Get(); }

    // ---- pools ----
    static void PoolSections();
    // Whether the kept pool shows `theme` with meshes that are still there.
    static bool PoolShows(int theme);
    static engine::Routine PoolSectionsAsync();
    static void ThemeTearDown();
    static void UnloadSectionMeshes(int exceptTheme);
    static engine::Routine PreloadAsync(bool holdReferences);
    static engine::Routine PreloadPropsAsync(bool holdReferences);
    static std::set<std::string> GetCulledSectionSymbols();
    static TemplateList GetCulledSectionObjects();
    // The template name of a road symbol: the reversal mark "-" stripped.
    static std::string_view SectionTemplateName(std::string_view symbol);

    static engine::SceneObject* GetProp(std::string_view name);
    static ObjectPool* PropPool();  // null before the builder and its pool exist
    static const engine::Template* GetPropTemplate(std::string_view name);
    static void DespawnProp(engine::SceneObject* prop);

    static std::shared_ptr<GenerationRules> GetRules() { return rules; }
    static std::shared_ptr<GenerationRules> GetPropRules() { return prop_rules; }
    static int32_t GetPropRulesStateForTheme() { return rulesState; }
    // State bits of the prop rules for random props: the theme's, plus `additionalState`.
    static int32_t PropState();
    static void LoadRules();
    static void LoadPropRules();
    static void LogCounts();
    // Forgets every process-wide value (tests, and a fresh start).
    static void ResetStatics();

    bool HasSectionPools() const { return hasSectionPools; }

    static constexpr int executionOrder = 100;  // after the target has moved this frame

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    void UpdateRoad(bool spread);
    // A section drawn and posed on a pooled instance, not yet switched on.
    struct Drawn {
        engine::SceneObject* object = nullptr;
        WorldSection* section = nullptr;
        int seed = 0;
    };
    std::optional<Drawn> DrawSection(const WorldSection* last, const glm::vec3& lastExit, const glm::quat& lastExitRotation);
    void Place(const Drawn& drawn);
    void AddSection();
    bool DressSome(size_t callbacks);
    bool RecycleSome(size_t callbacks);
    void Recycle(WorldSection& section);
    static bool ValidSectionTemplate(const engine::Template& t, std::string& why);
    static void ReportMissingTemplates();
    static float ExitZ(const WorldSection& section);

    void FindStartSection();
    void ExpectPropDemand();
    void MakePropsAhead();

    engine::Ref<WorldSection> startSection;
    engine::Ref<WorldSection> dressing;
    engine::Ref<WorldSection> recycling;
    std::deque<engine::Ref<RandomPropField>> stillPropsDue;  // oldest first
    bool lookedForStart = false;
    bool reportedDry = false;
};

}  // namespace vg
