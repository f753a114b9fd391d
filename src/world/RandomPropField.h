#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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

    // A set of integer tiles kept as sorted inclusive ranges [a0, b0, a1, b1, ...].
    struct TileRangeSet {
        std::vector<int> ranges;
        int total = 0;

        TileRangeSet(int lo, int hi);
        void Remove(int lo, int hi);
        int At(int index) const;  // the index-th tile in ascending order; -1 past the end
        bool Contains(int tile) const;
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
    // batch. True once the field is done.
    bool GenerateStep(const std::shared_ptr<engine::SeededRandom>& generator);
    bool BatchDue() const { return batchDue; }
    void TearDown();

    // The props it placed, in order; empty when none.
    const std::vector<engine::Ref<engine::SceneObject>>& Props() const { return props; }
    bool Attached() const { return attached; }
    const PropBatch& Batch() const { return batch; }

protected:
    void Awake() override;
    void OnEnable() override;

private:
    bool PlaceProps(const std::shared_ptr<engine::SeededRandom>& generator);  // false: no prop rules

    engine::Ref<WorldSection> section;
    bool batchDue = false;  // the props are out, their batch not yet built
    std::vector<engine::Ref<engine::SceneObject>> props;
    PropBatch batch;
    bool attached = false;
};

}  // namespace vg
