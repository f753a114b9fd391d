#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "world/PropBatch.h"

namespace engine {
class SceneObject;
class SeededRandom;
}  // namespace engine

namespace vg {

class WorldSection;

// Scatters props of its axiom over a grid of 2-unit tiles, a number per row, drawn from the
// section's generator. With `spacedOut` no two props stand on neighbouring tiles of a row or of
// adjacent rows, nor next to a same-axiom prop at the end of the previous section.
// The small still props it placed draw batched, one mesh per material (PropBatch).
class RandomPropField : public engine::Component {
public:
    static void Describe(engine::Fields<RandomPropField>& f);

    // A set of integer tiles kept as sorted inclusive ranges [a0, b0, a1, b1, ...]. A set that is
    // reset and trimmed again keeps its storage.
    struct TileRangeSet {
        std::vector<int> ranges;
        int total = 0;

        TileRangeSet() = default;
        TileRangeSet(int lo, int hi);
        void Reset(int lo, int hi);  // the set of lo..hi, as if made anew
        void Remove(int lo, int hi);
        int At(int index) const;  // the index-th tile in ascending order; -1 past the end
        bool Contains(int tile) const;

    private:
        std::vector<int> kept;  // Remove's result before it takes the place of `ranges`
    };

    std::string axiom;
    int32_t min = 0;
    int32_t max = 0;
    bool spacedOut = true;
    bool snapToGround = false;
    int32_t gridSize = 2;

    // Places the whole field and builds its batch.
    void Generate(const std::shared_ptr<engine::SeededRandom>& generator);
    // The same in two steps (a section's dressing runs a step a frame): the props, then their
    // batch. True once the field is done. Under a world builder that takes them (its
    // `stillPropsPerFrame`), still props (nothing but meshes: nothing collides with them or runs
    // on them) are only worked out in the first step, every draw and ground ray taken there, and
    // the builder switches them on over later frames, each where and as worked out, and then
    // builds the batch. Props that collide or run are switched on in the first step, so they
    // enter the world on the frame they always did.
    bool GenerateStep(const std::shared_ptr<engine::SeededRandom>& generator);
    bool BatchDue() const { return batchDue; }
    // Still props worked out and not yet switched on, or the batch still to build after them.
    bool StillPropsPending() const { return dueDone < due.size() || batchLater; }
    // Switches on due still props while `budget` lasts (a prop the pool holds ready costs 1, one
    // it must make 4, the batch after the last of them `batchCost`), or all of them and the
    // batch when `all`; true once nothing is pending.
    bool SwitchOnStillProps(int& budget, int batchCost, bool all);
    // Place steps run so far (the builder keeps a frame with one free of other work).
    static inline uint64_t placeSteps = 0;
    void TearDown();

    // The props it placed, in order; empty when none. A still prop not yet switched on is an
    // empty entry in its place.
    const std::vector<engine::Ref<engine::SceneObject>>& Props() const { return props; }
    bool Attached() const { return attached; }
    const PropBatch& Batch() const { return batch; }

protected:
    void Awake() override;
    void OnEnable() override;

private:
    bool PlaceProps(const std::shared_ptr<engine::SeededRandom>& generator);  // false: no prop rules

    struct DueProp {
        size_t slot;  // its place in `props`
        int poolIndex;
        glm::vec3 at;
        glm::quat rotation;
    };
    std::vector<DueProp> due;
    size_t dueDone = 0;
    bool batchLater = false;  // the batch waits for the still props
    engine::Ref<WorldSection> section;
    bool batchDue = false;  // the props are out, their batch not yet built
    std::vector<engine::Ref<engine::SceneObject>> props;
    // PlaceProps's tiles still free and the x of each prop of the row, kept between sections.
    TileRangeSet tiles;
    std::vector<float> rowXs;
    PropBatch batch;
    bool attached = false;
};

}  // namespace vg
