#pragma once

#include "engine/scene/Ref.h"
#include "world/BaseProp.h"

namespace engine {
class SceneObject;
}

namespace vg {

// One prop per pooled section instance, chosen once (unseeded) as the first symbol of its axiom,
// as a fresh copy that stays with the section until the theme changes.
class RuleProp : public BaseProp {
public:
    static void Describe(engine::Fields<RuleProp>& f);

    bool isBaked = false;

    void Generate();
    void TearDown();
    engine::SceneObject* Prop() const { return prop.Get(); }

protected:
    void OnEnable() override;

private:
    engine::Ref<engine::SceneObject> prop;
};

}  // namespace vg
