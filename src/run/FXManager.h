#pragma once

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "engine/render/RenderTypes.h"
#include "engine/resources/DataAsset.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

namespace engine {
class Template;
class SceneObject;
namespace render {
class Material;
class ParticleSystem;
}  // namespace render
}  // namespace engine

namespace vg {

// A pooled particle effect addressed by data: the effect's template and how many copies the pool
// keeps. `typeID` is its place in the load order of the effects folder, counted from 1.
class ParticleFX : public engine::DataAsset {
public:
    static void Describe(engine::Fields<ParticleFX>& f);
    std::shared_ptr<engine::Template> effect;
    int poolSize = 10;
    int typeID = -1;
};

// The game scene's particle-effect pool. Every short effect (dust, sparks, splashes, explosions,
// leaves, coin sparkle) is a copy made when the scene starts, moved into place and replayed: a
// request never creates anything, and the oldest copy of a kind is restarted when all are busy.
// Built-in kinds come from the templates set on the manager (a theme may replace a kind's
// template); data effects come from the resource root's "ParticleFX" folder.
//
// The rider's wince on an impact is ImpactEffect's (Driver::ChangeExpression), not this manager's.
class FXManager : public engine::Component {
public:
    enum class FXType : int {
        None = 0, SmallDustImpact, CoinCollect, Foliage, TreeTrunk, Fence, Grass, Spark, WaterSplash, Explosion,
        PrizeBurst, ArmorBreak, SnowballBurst, FenceTop,
    };
    static constexpr int kBuiltInCount = 13;

    struct Effect {
        std::shared_ptr<ParticleFX> fx;
        engine::render::ColorRange startColor;
        std::shared_ptr<engine::render::Material> startMaterial;
        std::vector<engine::Ref<engine::render::ParticleSystem>> pool;
        int poolIndex = 0;
    };

    static void Describe(engine::Fields<FXManager>& f);
    static inline engine::Ref<FXManager> instance;

    int numSmallDustImpact = 8, numCoinCollect = 6, numFoliage = 4, numTreeTrunk = 3, numFence = 3, numGrass = 4,
        numSparks = 6, numWaterSplash = 3, numExplosion = 3, numPrizeBurst = 2, numArmorBurst = 3,
        numSnowballBurst = 3, numFenceTop = 3;
    std::shared_ptr<engine::Template> smallDustImpactEffect, coinCollectEffect, foliageEffect, treeTrunkEffect,
        fenceEffect, grassEffect, sparkEffect, waterSplashEffect, explosionEffect, prizeBurstEffect, armorBurstEffect,
        snowballBurstEffect, fenceTopEffect;
    std::string effectsFolder;  // data effects; the resource root's "ParticleFX" when empty

    std::map<const ParticleFX*, Effect*> effectLookup;
    std::map<int, Effect*> effectLookupByID;
    std::map<std::string, Effect*> effectLookupByName;

    // Built-in kinds.
    static engine::render::ParticleSystem* CreateFX(FXType type, const glm::vec3& position, const glm::quat& rotation);
    static engine::render::ParticleSystem* CreateFX(FXType type, const glm::vec3& position, const glm::quat& rotation,
                                                    const glm::vec3& force);
    // Data effects: by asset, by load-order id, by name. Nothing when none is pooled so.
    static engine::render::ParticleSystem* CreateFX(const ParticleFX* fx, const glm::vec3& position, const glm::quat& rotation);
    static engine::render::ParticleSystem* CreateFX(const ParticleFX* fx, const glm::vec3& position, const glm::quat& rotation,
                                                    const glm::vec3& force, bool play);
    static engine::render::ParticleSystem* CreateFX(int fxID, const glm::vec3& position, const glm::quat& rotation);
    static engine::render::ParticleSystem* CreateFX(int fxID, const glm::vec3& position, const glm::quat& rotation,
                                                    const glm::vec3& force, bool play);
    static engine::render::ParticleSystem* CreateFX(const std::string& fxID, const glm::vec3& position,
                                                    const glm::quat& rotation);
    static engine::render::ParticleSystem* CreateFX(const std::string& fxID, const glm::vec3& position,
                                                    const glm::quat& rotation, const glm::vec3& force, bool play);
    // The core: the next copy of the ring, placed, reset and (when `play`) played.
    static engine::render::ParticleSystem* CreateFX(Effect& effect, const glm::vec3& position, const glm::quat& rotation,
                                                    bool play);
    static void ApplyInheritedVelocityToParticleSystem(engine::render::ParticleSystem* ps, const glm::vec3& velocity);

    Effect* BuiltIn(FXType type);
    const std::vector<std::unique_ptr<Effect>>& Effects() const { return effects; }

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    Effect* MakePool(std::shared_ptr<ParticleFX> fx);
    static Effect* ByID(int fxID);
    static Effect* ByName(const std::string& name);
    static engine::render::ParticleSystem* WithWorldForce(engine::render::ParticleSystem* ps, const glm::vec3& force, bool play);

    engine::Ref<engine::SceneObject> poolRoot;
    std::vector<std::unique_ptr<Effect>> effects;
    std::array<Effect*, kBuiltInCount> builtIn{};
};

}  // namespace vg
