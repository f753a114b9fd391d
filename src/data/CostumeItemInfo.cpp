/*
 * Names, prices and previews costumes, and builds the lists behind the wardrobe page. A price
 * comes from the bundled vehicle if there is one, otherwise from cloud settings; a preview makes a
 * short-lived copy of the costume's template and hands its meshes to a doll. CostumeInfoSet holds
 * the records in data and gives out raw pointers to them, so those from the available list hold
 * just as long as that vector is unchanged. The wardrobe page joins the free list and the
 * available list without showing a free costume twice.
 */
#include "data/CostumeItemInfo.h"

#include <algorithm>

#include "core/Translation.h"
#include "data/GameData.h"
#include "data/GruvelBundleManager.h"
#include "data/VehicleInfo.h"
#include "engine/render/Renderer.h"
#include "engine/resources/ResourceFields.h"
#include "engine/resources/Template.h"
#include "engine/scene/SceneObject.h"
#include "services/CloudSettings.h"

namespace vg {

// An empty translation counts as missing, so a blank table entry shows the id instead of an empty
// name.
std::string CostumeItemInfo::label() const {
    std::optional<std::string> text = Translation::Lookup(id);
    return text && !text->empty() ? *text : id;
}

ENGINE_REGISTER_DATA_ASSET(CostumeInfoSet, "CostumeInfoSet");

void CostumeItemInfo::Prop::Describe(engine::Fields<Prop>& f) {
    f.Field("item", &Prop::item);
    f.Field("location", &Prop::location);
    f.Field("localPosition", &Prop::localPosition);
    f.Field("localRotation", &Prop::localRotation);
}

void CostumeItemInfo::Describe(engine::Fields<CostumeItemInfo>& f) {
    f.Field("set", &CostumeItemInfo::set);
    f.Field("index", &CostumeItemInfo::index);
    f.Field("id", &CostumeItemInfo::id);
    f.Field("premium", &CostumeItemInfo::premium);
    f.Field("driver", &CostumeItemInfo::driver);
    f.Field("fbxName", &CostumeItemInfo::fbxName);
    f.Field("animName", &CostumeItemInfo::animName);
    f.Field("bundledVehicleID", &CostumeItemInfo::bundledVehicleID);
    f.Field("bonusCoins", &CostumeItemInfo::bonusCoins);
    f.Field("specialAbility", &CostumeItemInfo::specialAbility);
    f.Field("objectTrail", &CostumeItemInfo::objectTrail);
    f.Field("jetpackYOffset", &CostumeItemInfo::jetpackYOffset);
    f.Field("jetpackXRotation", &CostumeItemInfo::jetpackXRotation);
    f.Field("available_store", &CostumeItemInfo::available_store);
    f.Field("available_prizepool", &CostumeItemInfo::available_prizepool);
    f.Field("isCockup", &CostumeItemInfo::isCockup);
    f.Field("overrideCoinCost", &CostumeItemInfo::overrideCoinCost);
    f.Field("overrideCanPurchaseCoins", &CostumeItemInfo::overrideCanPurchaseCoins);
    f.Field("props", &CostumeItemInfo::props);
}

// Null has three causes: no bundled id, no vehicle catalogue, or an id the catalogue does not
// know. GetCoinsCost treats them alike and goes on to the costume's own price. The result is
// borrowed from the catalogue, so the caller must not delete it.
const VehicleInfo* CostumeItemInfo::bundledVehicle() const {
    if (bundledVehicleID.empty()) return nullptr;
    auto vehicles = VehicleInfoSet::Instance();
    return vehicles ? vehicles->GetData(bundledVehicleID) : nullptr;
}

int CostumeItemInfo::GetCoinsCost() const {
    if (const VehicleInfo* v = bundledVehicle()) return v->GetCoinsCost();
    // Any negative result means that no price is set for this costume. With overrideCoinCost at
    // its default of -1 and no cloud value, a standard costume goes on to the shared price, 300 by
    // default. An override of 0 is a real price and makes the costume free.
    int remote = CloudSettings::GetInt("coins-for-costumes--" + id, overrideCoinCost);
    if (remote >= 0) return remote;
    return premium ? CloudSettings::GetInt("coins-for-costumes--premium-cost", 500)
                   : CloudSettings::GetInt("coins-for-costumes--standard-cost", 300);
}

// The first match wins when two props share a limb. The empty result still carries the default
// location Pelvis, so test item, not location, to see whether a prop was found.
CostumeItemInfo::Prop CostumeItemInfo::GetPropForLocation(Costume::Limb limb) const {
    for (const Prop& p : props)
        if (p.location == limb) return p;
    return {};
}

std::shared_ptr<engine::Template> CostumeItemInfo::LoadPrefab() const {
    return GruvelBundleManager::LoadCostumePrefabSync(*this);
}

namespace {
// Mesh parts of a hierarchy in order, below (not including) `root`.
void CollectParts(engine::SceneObject& root, std::vector<engine::render::MeshFilter*>& out, bool skipHeadParts) {
    // A child is added before its own children, so two hierarchies built alike give lists whose
    // entries match by position. ApplyCostume pairs parts by that position alone and compares no
    // names.
    for (size_t i = 0; i < root.ChildCount(); ++i) {
        engine::SceneObject* child = root.Child(i);
        // The name of the direct parent decides: a mesh on the object called "Head" itself is
        // still collected, while one attached to it is left out.
        if (auto* mf = child->GetComponent<engine::render::MeshFilter>())
            if (!skipHeadParts || root.Name() != "Head") out.push_back(mf);
        CollectParts(*child, out, skipHeadParts);
    }
}
}  // namespace

// Returns the same doll in every case, unchanged when the template or its copy cannot be made. If
// the doll has 6 collected parts and the costume 4, parts 0 to 3 get new meshes and parts 4 and 5
// keep what they wore.
engine::SceneObject* CostumeItemInfo::ApplyCostume(engine::SceneObject* doll) const {
    if (!doll) return doll;
    auto tmpl = LoadPrefab();
    if (!tmpl) return doll;
    std::vector<engine::render::MeshFilter*> dollParts, costumeParts;
    CollectParts(*doll, dollParts, true);
    engine::SceneObject* copy = engine::Instantiate(*tmpl);
    if (!copy) return doll;
    CollectParts(*copy, costumeParts, false);
    // A costume with more parts than the doll keeps stops at the doll's last part.
    for (size_t k = 0; k < std::min(dollParts.size(), costumeParts.size()); ++k)
        dollParts[k]->mesh = costumeParts[k]->mesh;
    // The copy goes last because costumeParts points into it; destroying it before the loop would
    // leave those pointers dangling.
    engine::SceneObject::DestroyImmediate(copy);
    return doll;
}

void CostumeInfoSet::Describe(engine::Fields<CostumeInfoSet>& f) {
    f.Field("sets", &CostumeInfoSet::sets);
    f.Field("data", &CostumeInfoSet::data);
}

int CostumeInfoSet::GetDriver(int index) const {
    const CostumeItemInfo* c = GetData(index);
    return c ? c->driver : -1;
}

std::vector<const CostumeItemInfo*> CostumeInfoSet::GetThemeLocationCostumesFree(
    int location, const std::vector<std::string>& freeIds) const {
    std::vector<const CostumeItemInfo*> out;
    // A negative location stands for the whole wardrobe, which has no free list, so freeIds is
    // ignored.
    if (location < 0) return out;
    for (const std::string& id : freeIds)
        if (const CostumeItemInfo* c = GetData(id)) out.push_back(c);
    return out;
}

std::vector<const CostumeItemInfo*> CostumeInfoSet::GetThemeLocationCostumesAvailable(int location) const {
    std::vector<const CostumeItemInfo*> out;
    for (const CostumeItemInfo& c : data) {
        // The whole wardrobe asks the player's profile, while a location goes by the catalogue and
        // does not ask what is unlocked. A costume whose set is still -1 belongs to no location.
        bool listed = location < 0 ? GameData::GetCostumeAvailable(c.index)
                                   : c.set == location && (c.available_store || c.available_prizepool);
        if (listed) out.push_back(&c);
    }
    return out;
}

std::vector<const CostumeItemInfo*> CostumeInfoSet::GetThemeLocationCostumes(
    int location, const std::vector<std::string>& freeIds) const {
    std::vector<const CostumeItemInfo*> page = GetThemeLocationCostumesFree(location, freeIds);
    // A copy, because page grows below while isFree must go on testing the free costumes alone.
    const auto free = page;
    auto isFree = [&](const CostumeItemInfo* c) { return std::find(free.begin(), free.end(), c) != free.end(); };
    auto available = GetThemeLocationCostumesAvailable(location);
    // Two passes over the same list keep catalogue order inside both groups. With A free and A, B
    // (crash effect) and C (plain) available, the page reads A, C, B.
    for (const CostumeItemInfo* c : available)
        if (c->specialAbility == CrashEffect::None && !isFree(c)) page.push_back(c);
    for (const CostumeItemInfo* c : available)
        if (c->specialAbility != CrashEffect::None && !isFree(c)) page.push_back(c);
    return page;
}

}  // namespace vg
