#pragma once

#include <memory>
#include <string>

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "world/ConditionFlags.h"

namespace engine {
class SeededRandom;
}

namespace vg {

class WorldSection;

// Switches its object off in sections whose mode bits do not match: `modeRequirements` holds mode
// labels of the road rules separated by single spaces, "!" before a label to exclude it.
class SectionModeProp : public engine::Component {
public:
    static void Describe(engine::Fields<SectionModeProp>& f);

    std::string modeRequirements;
    ConditionFlags modeRequirementFlags;

    void Generate(const std::shared_ptr<engine::SeededRandom>& generator);
    void TearDown();
    WorldSection* Section() const { return section.Get(); }

protected:
    void Awake() override;
    void OnEnable() override;

private:
    engine::Ref<WorldSection> section;
};

}  // namespace vg
