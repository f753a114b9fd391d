#pragma once

#include <glm/vec2.hpp>

#include "engine/math/Color.h"
#include "engine/scene/Component.h"
#include "engine/ui/VertexHelper.h"

namespace engine::ui {

// Changes the mesh of the graphic on the same object after it is filled.
class MeshEffect : public Component {
public:
    virtual void ModifyMesh(VertexHelper& vh) = 0;

protected:
    void OnEnable() override;
    void OnDisable() override;
    void Dirty();
};

// A copy of the mesh drawn behind it, offset and in one colour (alpha multiplied).
class Shadow : public MeshEffect {
public:
    static void Describe(Fields<Shadow>& f);
    Color effectColor{0, 0, 0, 0.5f};
    glm::vec2 effectDistance{1, -1};
    bool useGraphicAlpha = true;
    void ModifyMesh(VertexHelper& vh) override;
};

}  // namespace engine::ui
