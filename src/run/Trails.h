#pragma once

#include <memory>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "engine/math/Color.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

namespace engine {
class Transform;
namespace render {
class Material;
class Mesh;
class MeshFilter;
class MeshRenderer;
}  // namespace render
}  // namespace engine

namespace Trails {

// One fading strip laid behind a source: a segment every `maxRough` + 1 frames while open, then
// fading to transparent over `decay` seconds once finished.
class Trail {
public:
    Trail(engine::Transform* parent, engine::Transform* source, std::shared_ptr<engine::render::Material> material,
          float decay, int roughness, bool softSource, float width);
    ~Trail();
    Trail(const Trail&) = delete;
    Trail& operator=(const Trail&) = delete;

    void Update(float dt);
    void Finish() { finished = true; }
    bool Finished() const { return finished; }
    bool Dead() const { return dead; }

    float width = 0.1f;
    float decay = 1;
    int rough = 0;
    int maxRough = 0;
    bool softSource = false;
    std::vector<glm::vec3> verts;
    std::vector<glm::vec2> uvs;
    std::vector<uint32_t> tris;
    std::vector<engine::Color> cols;

private:
    void AddSegment();
    bool DropFadedTail();

    engine::Ref<engine::Transform> par;
    engine::Ref<engine::SceneObject> trail;
    std::shared_ptr<engine::render::Mesh> mesh;
    bool finished = false;
    bool dead = false;
};

// Makes the skid trails of one wheel; every uninterrupted stretch of ground contact is one trail.
class TrailEmitter : public engine::Component {
public:
    static void Describe(engine::Fields<TrailEmitter>& f);

    std::vector<std::unique_ptr<Trail>> trails;  // oldest first; only the newest can be open
    float width = 0.1f;
    float decayTime = 1;
    std::shared_ptr<engine::render::Material> material;
    int roughness = 0;
    bool softSourceEnd = false;
    engine::Ref<engine::SceneObject> trailsParent;

    bool Active() const { return !trails.empty() && !trails.back()->Finished(); }
    void NewTrail();
    void EndTrail();

protected:
    void Awake() override;
    void Update() override;
};

}  // namespace Trails
