/*
 * Fills pools of particle-effect copies when the manager wakes, then answers each effect request
 * by repositioning and restarting a pooled copy. Awake builds one pool per built-in kind and one
 * per loaded data asset, and indexes them by array slot, asset pointer, load-order id and name.
 * The static CreateFX overloads find the manager through the shared instance, look up a pool and
 * end in the overload taking an Effect, which advances that pool's ring. Requests made while there
 * is no instance, or for an unknown kind, return null, so callers must check the result before
 * using it.
 */
#include "run/FXManager.h"

#include "core/Global.h"
#include "data/GruvelThemeInfo.h"
#include "engine/render/ParticleSystem.h"
#include "engine/resources/ResourceFields.h"
#include "engine/resources/Resources.h"
#include "engine/resources/Template.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(FXManager, "FXManager");
ENGINE_REGISTER_DATA_ASSET(ParticleFX, "ParticleFX");

using engine::render::ParticleSystem;

// typeID is not among the described fields, because Awake assigns it from the load order.
void ParticleFX::Describe(engine::Fields<ParticleFX>& f) {
    f.Field("effect", &ParticleFX::effect);
    f.Field("poolSize", &ParticleFX::poolSize);
}

void FXManager::Describe(engine::Fields<FXManager>& f) {
    f.Field("numSmallDustImpact", &FXManager::numSmallDustImpact).Field("smallDustImpactEffect", &FXManager::smallDustImpactEffect);
    f.Field("numCoinCollect", &FXManager::numCoinCollect).Field("coinCollectEffect", &FXManager::coinCollectEffect);
    f.Field("numFoliage", &FXManager::numFoliage).Field("foliageEffect", &FXManager::foliageEffect);
    f.Field("numTreeTrunk", &FXManager::numTreeTrunk).Field("treeTrunkEffect", &FXManager::treeTrunkEffect);
    f.Field("numFence", &FXManager::numFence).Field("fenceEffect", &FXManager::fenceEffect);
    f.Field("numGrass", &FXManager::numGrass).Field("grassEffect", &FXManager::grassEffect);
    f.Field("numSparks", &FXManager::numSparks).Field("sparkEffect", &FXManager::sparkEffect);
    f.Field("numWaterSplash", &FXManager::numWaterSplash).Field("waterSplashEffect", &FXManager::waterSplashEffect);
    f.Field("numExplosion", &FXManager::numExplosion).Field("explosionEffect", &FXManager::explosionEffect);
    f.Field("numPrizeBurst", &FXManager::numPrizeBurst).Field("prizeBurstEffect", &FXManager::prizeBurstEffect);
    f.Field("numArmorBurst", &FXManager::numArmorBurst).Field("armorBurstEffect", &FXManager::armorBurstEffect);
    f.Field("numSnowballBurst", &FXManager::numSnowballBurst).Field("snowballBurstEffect", &FXManager::snowballBurstEffect);
    f.Field("numFenceTop", &FXManager::numFenceTop).Field("fenceTopEffect", &FXManager::fenceTopEffect);
    f.Field("effectsFolder", &FXManager::effectsFolder);
}

// Builds and indexes the pool for one effect. The Effect keeps a shared pointer to its asset, so
// the raw pointer used as the lookup key stays valid as long as the Effect exists.
FXManager::Effect* FXManager::MakePool(std::shared_ptr<ParticleFX> fx) {
    auto e = std::make_unique<Effect>();
    e->fx = std::move(fx);
    // A missing template or a negative size gives an empty pool. It is still registered, and
    // requests for it return null.
    const int size = e->fx->effect ? std::max(0, e->fx->poolSize) : 0;
    for (int i = 0; i < size; ++i) {
        engine::SceneObject* copy = engine::Instantiate(*e->fx->effect, poolRoot.Get());
        if (!copy) break;
        ParticleSystem* ps = copy->GetComponent<ParticleSystem>();
        if (!ps) ps = copy->GetComponentInChildren<ParticleSystem>(true);
        copy->SetActive(false);
        // A copy without a particle system stays inactive under the pool root and is not pooled,
        // so the pool can end up smaller than poolSize.
        if (!ps) continue;
        // The first pooled copy supplies the colour and material that every later request
        // restores.
        if (e->pool.empty()) {
            e->startColor = ps->startColor;
            e->startMaterial = ps->SharedMaterial();
        }
        e->pool.emplace_back(ps);
    }
    effects.push_back(std::move(e));
    // The Effect lives on the heap, so this pointer stays valid when the effects vector grows and
    // moves its unique_ptrs.
    Effect* made = effects.back().get();
    effectLookup[made->fx.get()] = made;
    return made;
}

void FXManager::Awake() {
    instance = this;
    poolRoot = engine::SceneObject::Create("FX_Pool");
    // Both arrays follow the order of FXType without None, so slot i belongs to type i + 1: Spark
    // is 7 and uses slot 6 in each. A new kind must be added at the same position in the enum and
    // both arrays, and kBuiltInCount raised.
    std::array<int, kBuiltInCount> sizes{numSmallDustImpact, numCoinCollect, numFoliage, numTreeTrunk, numFence,
                                         numGrass, numSparks, numWaterSplash, numExplosion, numPrizeBurst,
                                         numArmorBurst, numSnowballBurst, numFenceTop};
    std::array<std::shared_ptr<engine::Template>, kBuiltInCount> templates{
        smallDustImpactEffect, coinCollectEffect, foliageEffect, treeTrunkEffect, fenceEffect, grassEffect, sparkEffect,
        waterSplashEffect, explosionEffect, prizeBurstEffect, armorBurstEffect, snowballBurstEffect, fenceTopEffect};
    // A theme override replaces only the template; the pool size stays the manager's. It must
    // happen before the pools are built, since copies are made from the template at that point.
    // The type has to lie between 1 and 13 for the index to fit.
    if (auto theme = std::dynamic_pointer_cast<GruvelThemeInfo>(ThemeInfo::current()))
        for (const auto& o : theme->ValidFxOverrides(kBuiltInCount))
            if (engine::Resources::Exists(o.effect))
                if (auto t = engine::Resources::Load<engine::Template>(o.effect)) templates[static_cast<size_t>(o.type - 1)] = t;
    // Built-in kinds are never registered by name: they have none, and the empty name must
    // answer with nothing.
    for (int i = 0; i < kBuiltInCount; ++i) {
        auto fx = std::make_shared<ParticleFX>();
        fx->effect = templates[static_cast<size_t>(i)];
        fx->poolSize = sizes[static_cast<size_t>(i)];
        builtIn[static_cast<size_t>(i)] = MakePool(fx);
    }
    const std::string folder = !effectsFolder.empty() ? effectsFolder : Global::ResourceRoot().value_or("") + "/ParticleFX";
    int loadOrder = 0;
    for (const auto& fx : engine::Resources::LoadAll<ParticleFX>(folder)) {
        if (!fx) continue;
        // Null entries are skipped before counting, so the ids have no gaps: asset, null, asset
        // gives 1 and 2.
        fx->typeID = ++loadOrder;
        Effect* e = MakePool(fx);
        effectLookupByID[fx->typeID] = e;
        // If two assets share a name, the later one wins the name lookup; the earlier one can
        // still be reached by id or pointer.
        if (!fx->Name().empty()) effectLookupByName[fx->Name()] = e;
    }
}

void FXManager::OnDestroy() {
    // Clears the instance only if it is still this manager, so one that has since taken over stays
    // reachable.
    if (instance.Get() == this) instance = nullptr;
    if (engine::SceneObject* root = poolRoot.Get()) engine::SceneObject::Destroy(root);
}

FXManager::Effect* FXManager::BuiltIn(FXType type) {
    // None is 0 and gives null, as does anything above 13; Spark, 7, reads slot 6.
    const int i = static_cast<int>(type);
    return i >= 1 && i <= kBuiltInCount ? builtIn[static_cast<size_t>(i - 1)] : nullptr;
}

FXManager::Effect* FXManager::ByID(int fxID) {
    FXManager* m = instance.Get();
    if (!m) return nullptr;
    auto it = m->effectLookupByID.find(fxID);
    return it == m->effectLookupByID.end() ? nullptr : it->second;
}

FXManager::Effect* FXManager::ByName(const std::string& name) {
    FXManager* m = instance.Get();
    if (!m || name.empty()) return nullptr;
    auto it = m->effectLookupByName.find(name);
    return it == m->effectLookupByName.end() ? nullptr : it->second;
}

ParticleSystem* FXManager::CreateFX(Effect& effect, const glm::vec3& position, const glm::quat& rotation, bool play) {
    if (effect.pool.empty()) return nullptr;
    const size_t at = static_cast<size_t>(effect.poolIndex) % effect.pool.size();
    // The ring moves on before the copy is checked, so a copy that has been destroyed costs one
    // request and the next call tries its neighbour. With three copies the slots run 0, 1, 2, 0.
    effect.poolIndex = static_cast<int>((at + 1) % effect.pool.size());
    ParticleSystem* ps = effect.pool[at].Get();
    if (!ps) return nullptr;
    ps->GetTransform().SetPositionAndRotation(position, rotation);
    // Callers receive the live system and may have recoloured it or swapped its first material, so
    // both go back to the template's values. Other material slots are left alone.
    ps->startColor = effect.startColor;
    if (effect.startMaterial && !ps->materials.empty()) ps->materials[0] = effect.startMaterial;
    ps->Owner().SetActive(true);
    // Drops particles remaining from the copy's previous use, which may still be running when the
    // ring comes round.
    ps->Clear();
    if (play) ps->Play();
    return ps;
}

ParticleSystem* FXManager::CreateFX(FXType type, const glm::vec3& position, const glm::quat& rotation) {
    FXManager* m = instance.Get();
    Effect* e = m ? m->BuiltIn(type) : nullptr;
    return e ? CreateFX(*e, position, rotation, true) : nullptr;
}

ParticleSystem* FXManager::CreateFX(FXType type, const glm::vec3& position, const glm::quat& rotation, const glm::vec3& force) {
    FXManager* m = instance.Get();
    Effect* e = m ? m->BuiltIn(type) : nullptr;
    // Fetched without playing, so that the velocity is in place before the first particle is
    // emitted.
    ParticleSystem* ps = e ? CreateFX(*e, position, rotation, false) : nullptr;
    if (!ps) return nullptr;
    ps->velocityOverLifetimeEnabled = true;
    ps->velocityOverLifetime = force;
    ps->Play();
    return ps;
}

ParticleSystem* FXManager::CreateFX(const ParticleFX* fx, const glm::vec3& position, const glm::quat& rotation) {
    FXManager* m = instance.Get();
    if (!m || !fx) return nullptr;
    auto it = m->effectLookup.find(fx);
    return it == m->effectLookup.end() ? nullptr : CreateFX(*it->second, position, rotation, true);
}

// With play false the system comes back placed and configured but not started, and the caller has
// to call Play.
ParticleSystem* FXManager::CreateFX(const ParticleFX* fx, const glm::vec3& position, const glm::quat& rotation,
                                    const glm::vec3& force, bool play) {
    FXManager* m = instance.Get();
    if (!m || !fx) return nullptr;
    auto it = m->effectLookup.find(fx);
    if (it == m->effectLookup.end()) return nullptr;
    ParticleSystem* ps = CreateFX(*it->second, position, rotation, false);
    if (!ps) return nullptr;
    ps->velocityOverLifetimeEnabled = true;
    ps->velocityOverLifetime = force;
    if (play) ps->Play();
    return ps;
}

// Applies the force along world axes, so the rotation given to the effect does not turn it. The
// overloads by id and name use this, while those by kind and asset leave the simulation space as
// it is. Null passes straight through, which lets the result of CreateFX be handed in unchecked.
ParticleSystem* FXManager::WithWorldForce(ParticleSystem* ps, const glm::vec3& force, bool play) {
    if (!ps) return nullptr;
    ps->velocityOverLifetimeSpace = engine::render::SimulationSpace::World;
    ps->velocityOverLifetime = force;
    ps->velocityOverLifetimeEnabled = true;
    if (play) ps->Play();
    return ps;
}

ParticleSystem* FXManager::CreateFX(int fxID, const glm::vec3& position, const glm::quat& rotation) {
    Effect* e = ByID(fxID);
    return e ? CreateFX(*e, position, rotation, true) : nullptr;
}

ParticleSystem* FXManager::CreateFX(int fxID, const glm::vec3& position, const glm::quat& rotation, const glm::vec3& force,
                                    bool play) {
    Effect* e = ByID(fxID);
    return e ? WithWorldForce(CreateFX(*e, position, rotation, false), force, play) : nullptr;
}

ParticleSystem* FXManager::CreateFX(const std::string& fxID, const glm::vec3& position, const glm::quat& rotation) {
    Effect* e = ByName(fxID);
    return e ? CreateFX(*e, position, rotation, true) : nullptr;
}

ParticleSystem* FXManager::CreateFX(const std::string& fxID, const glm::vec3& position, const glm::quat& rotation,
                                    const glm::vec3& force, bool play) {
    Effect* e = ByName(fxID);
    return e ? WithWorldForce(CreateFX(*e, position, rotation, false), force, play) : nullptr;
}

// Changes only the velocity value; whether the velocity is enabled, its space and the playback
// state stay as they were.
void FXManager::ApplyInheritedVelocityToParticleSystem(ParticleSystem* ps, const glm::vec3& velocity) {
    if (ps) ps->velocityOverLifetime = velocity;
}

}  // namespace vg
