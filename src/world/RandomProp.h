#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/scene/Ref.h"
#include "world/BaseProp.h"

namespace engine {
class SceneObject;
class SeededRandom;
}  // namespace engine

namespace vg {

class WorldSection;

// Places the props of its axiom at one spot of a section, drawn from the section's generator.
// Prefix characters of a prop name: "|" no rotation, "*" random yaw, "-" half turn, "+" random
// quarter turns, "^" align to the ground then quarter turns, "~" no random scale.
class RandomProp : public BaseProp {
public:
    static void Describe(engine::Fields<RandomProp>& f);
    static constexpr std::string_view controlChars = "|*-^+~";

    bool snapToGround = false;
    bool randomScale = false;
    bool inheritScale = false;
    float minScale = 1;
    float maxScale = 2;
    // Layer names of the ground the props snap to.
    std::vector<std::string> LayerGround{"Ground"};

    void Generate(const std::shared_ptr<engine::SeededRandom>& generator);
    void TearDown();
    void SpawnProp(std::string_view name, engine::SeededRandom& generator);

    WorldSection* Section() const { return section.Get(); }
    const std::vector<engine::Ref<engine::SceneObject>>& Spawned() const { return spawned; }

protected:
    void Awake() override;
    void OnEnable() override;

private:
    engine::Ref<WorldSection> section;
    glm::vec3 authoredScale{1};
    std::vector<engine::Ref<engine::SceneObject>> spawned;
};

}  // namespace vg
