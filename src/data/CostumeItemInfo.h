#pragma once

#include <memory>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "data/ItemCatalogue.h"
#include "run/CrashEffect.h"
#include "run/Costume.h"
#include "run/ObjectTrail.h"

namespace engine {
class SceneObject;
class Template;
}  // namespace engine

namespace vg {

struct VehicleInfo;

// One costume of the catalogue, worn by one of the two drivers.
struct CostumeItemInfo {
    // An extra object attached to one limb of the rider.
    struct Prop {
        std::shared_ptr<engine::Template> item;
        Costume::Limb location = Costume::Pelvis;
        glm::vec3 localPosition{0.0f};
        glm::vec3 localRotation{0.0f};  // Euler degrees
        static void Describe(engine::Fields<Prop>& f);
    };

    int set = -1;
    int index = 0;
    std::string id;  // "orvik.*" (driver 0) or "mirela.*" (driver 1)
    bool premium = false;
    int driver = 0;
    std::string fbxName;  // template name
    std::string animName;
    std::string bundledVehicleID;
    int bonusCoins = 0;
    CrashEffect::Effect specialAbility = CrashEffect::None;
    ObjectTrail::Trail objectTrail = ObjectTrail::None;
    float jetpackYOffset = 0;
    float jetpackXRotation = 0;
    bool available_store = true;
    bool available_prizepool = true;
    bool isCockup = false;  // not read
    int overrideCoinCost = -1;
    int overrideCanPurchaseCoins = -1;  // not read
    std::vector<Prop> props;

    static void Describe(engine::Fields<CostumeItemInfo>& f);

    bool active() const { return available_store || available_prizepool; }
    // The translated name; the id where the tables have none.
    std::string label() const;
    const std::string& GetCostumeID() const { return id; }
    const std::string& GetBundledVehicleID() const { return bundledVehicleID; }
    const VehicleInfo* bundledVehicle() const;
    int GetCoinsCost() const;
    bool GetCanPurchaseWithCoins() const { return false; }
    bool GetCanPurchaseWithCash() const { return false; }
    std::string GetDollPath() const { return driver == 0 ? "Common/Costumes/DollMale" : "Common/Costumes/DollFemale"; }
    std::string GetAnimationPath() const { return "Common/Costumes/Animations/" + animName; }
    // The first prop at that limb; an empty prop when there is none.
    Prop GetPropForLocation(Costume::Limb limb) const;
    std::shared_ptr<engine::Template> LoadPrefab() const;
    // Puts this costume's meshes on a preview doll, part by part in order (parts under "Head" keep
    // theirs), and returns the doll.
    engine::SceneObject* ApplyCostume(engine::SceneObject* doll) const;
};

// The ordered costume catalogue (at most 144, the save's mask).
class CostumeInfoSet : public ItemCatalogue<CostumeInfoSet, CostumeItemInfo> {
public:
    static constexpr size_t kMaxItems = 144;
    static std::string ResourcePath() { return UnderRoot("CostumeSet"); }
    static void Describe(engine::Fields<CostumeInfoSet>& f);

    std::vector<ItemSet> sets;

    const CostumeItemInfo* GetCostume(int index) const { return GetData(index); }
    const CostumeItemInfo* GetCostume(std::string_view id) const { return GetData(id); }
    // The costume's driver, -1 when the index holds no costume.
    int GetDriver(int index) const;

    // The costumes a location gives free (`freeIds`, in order; unknown ids skipped).
    std::vector<const CostumeItemInfo*> GetThemeLocationCostumesFree(int location,
                                                                      const std::vector<std::string>& freeIds) const;
    // Negative location: every costume the player may wear; else the location's offered costumes.
    std::vector<const CostumeItemInfo*> GetThemeLocationCostumesAvailable(int location) const;
    // The wardrobe page: free costumes first, then plain ones, then those with a crash effect.
    std::vector<const CostumeItemInfo*> GetThemeLocationCostumes(int location,
                                                                 const std::vector<std::string>& freeIds = {}) const;
};

}  // namespace vg
