// The four prop components that dress a road section.
#include <algorithm>
#include <cmath>

#include <glm/gtx/quaternion.hpp>

#include "engine/core/Log.h"
#include "engine/core/SlowCalls.h"
#include "engine/math/Maths.h"
#include "engine/random/Random.h"
#include "engine/random/SeededRandom.h"
#include "engine/resources/Template.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/Layers.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/text/TextUtil.h"
#include "world/ObjectPool.h"
#include "world/PropBatch.h"
#include "world/RandomProp.h"
#include "world/RandomPropField.h"
#include "world/RuleProp.h"
#include "world/SectionModeProp.h"
#include "world/SequenceProducer.h"
#include "world/WorldBuilder.h"
#include "world/WorldHooks.h"
#include "world/WorldSection.h"

namespace vg {

// Dresses a placed road section with props chosen by sequence rules. Three of the four components
// hook themselves to the enclosing WorldSection when enabled; the section then drives their
// generation and tear-down, while RuleProp is generated by a direct call. Props draw from the
// generator the section passes in, so the number and order of draws decide everything placed after
// them. RandomProp and RandomPropField borrow instances through WorldBuilder and hand them back at
// tear-down; RuleProp owns a single copy that it destroys itself. RandomPropField spreads its work
// over steps: places first, then still props, then the mesh batch.
ENGINE_REGISTER_COMPONENT(vg::RandomProp, "RandomProp");
ENGINE_REGISTER_COMPONENT(vg::RandomPropField, "RandomPropField");
ENGINE_REGISTER_COMPONENT(vg::RuleProp, "RuleProp");
ENGINE_REGISTER_COMPONENT(vg::SectionModeProp, "SectionModeProp");

namespace {

constexpr glm::vec3 kUp{0, 1, 0};

glm::quat Yaw(float degrees) { return engine::EulerToQuat({0, degrees, 0}); }

// Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. Tile and row numbers both come
// through here, so changing the rounding moves props.
int Nearest(float v) { return static_cast<int>(engine::Maths::RoundHalfEven(v)); }

// One bit per known layer: names on layers 8 and 10 give 0x500. A name without a layer is skipped
// silently, and a list with no known name gives 0.
uint32_t MaskOf(const std::vector<std::string>& names) {
    uint32_t mask = 0;
    for (const auto& name : names) {
        int layer = engine::Layers::NameToLayer(name);
        if (layer >= 0) mask |= 1u << layer;
    }
    return mask;
}

// Every layer but "Ignore Raycast", as an unmasked cast would use.
uint32_t DefaultRaycastLayers() {
    // Without such a layer every bit stays set; the test also keeps a -1 out of the shift.
    int ignore = engine::Layers::NameToLayer("Ignore Raycast");
    return ignore >= 0 ? ~(1u << ignore) : ~0u;
}

}  // namespace

void BaseProp::Describe(engine::Fields<BaseProp>& f) {
    f.Field("axiom", &BaseProp::axiom);
    f.Field("destructibleCounted", &BaseProp::destructibleCounted);
}

// ---------------------------------------------------------------- RandomProp

void RandomProp::Describe(engine::Fields<RandomProp>& f) {
    f.Inherit<BaseProp>();
    f.Field("snapToGround", &RandomProp::snapToGround);
    f.Field("randomScale", &RandomProp::randomScale);
    f.Field("inheritScale", &RandomProp::inheritScale);
    f.Field("minScale", &RandomProp::minScale);
    f.Field("maxScale", &RandomProp::maxScale);
    f.Field("LayerGround", &RandomProp::LayerGround);
}

// Generate puts this scale back, because SpawnProp overwrites the object's own scale when
// `randomScale` is on.
void RandomProp::Awake() { authoredScale = GetTransform().LocalScale(); }

// `section` doubles as the "already hooked" mark: being enabled again during one placement adds no
// second pair of callbacks, and TearDown clears it so that the next enable hooks up afresh. The
// callbacks hold a Ref, not a bare pointer, so they do nothing once the prop is gone.
void RandomProp::OnEnable() {
    if (section) return;
    WorldSection* found = Owner().GetComponentInParent<WorldSection>(true);
    if (!found) return;
    section = found;
    destructibleCounted = false;
    engine::Ref<RandomProp> self(this);
    found->OnTearDown([self] {
        if (self) self->TearDown();
    });
    found->OnGenerate([self](const WorldSection::Generator& generator) {
        if (self) self->Generate(generator);
    });
}

void RandomProp::Generate(const std::shared_ptr<engine::SeededRandom>& generator) {
    // An inactive object places nothing and takes no draws, for instance when a SectionModeProp on
    // it or above it has already switched it off in this pass.
    if (!Owner().ActiveInHierarchy() || !generator) return;
    // The authored scale comes back first, so a seed gives the same props whatever came before.
    GetTransform().SetLocalScale(authoredScale);
    auto propRules = WorldBuilder::GetPropRules();
    if (!propRules) return;
    SequenceProducer producer(propRules, axiom, generator, WorldBuilder::PropState());
    while (const std::string* symbol = producer.GetNextSymbol()) SpawnProp(*symbol, *generator);
}

// Places one symbol's prop. The symbol is a run of prefix characters followed by a template name:
// "^-Name" aligns the prop to the ground, then turns it by half. The draws depend only on the
// prefixes and the scale settings, not on whether the pool had an instance or the ray hit.
void RandomProp::SpawnProp(std::string_view name, engine::SeededRandom& generator) {
    engine::Transform& self = GetTransform();
    glm::vec3 origin = self.Position();
    float length = 4;
    // With a box, the prop stands at the box's minimum corner, not its centre, and the box's
    // height becomes the ray's length; without one, the object's own position and a length of 4
    // serve.
    if (auto box = WorldHooks::BoxBounds(Owner())) {
        origin = box->min;
        length = box->size.y;
    }

    bool alignToGround = false, noRotation = false, randomYaw = false, halfTurn = false, quarterTurns = false,
         noScale = false;
    size_t prefix = 0;
    for (; prefix < name.size() && controlChars.find(name[prefix]) != std::string_view::npos; ++prefix) {
        switch (name[prefix]) {
            case '|': noRotation = true; break;
            case '*': randomYaw = true; break;
            case '-': halfTurn = true; break;
            case '^': alignToGround = true; break;
            case '+': quarterTurns = true; break;
            case '~': noScale = true; break;
        }
    }
    std::string_view templateName = name.substr(prefix);
    if (templateName.empty()) {
        engine::LogError("prop rules: \"" + std::string(name) + "\" names no prop (only prefix characters)");
        return;
    }

    // A name the pool does not hold places nothing but takes its draws, so later props stay put.
    engine::SceneObject* instance = WorldBuilder::GetProp(templateName);
    if (!instance) engine::LogError("prop \"" + std::string(templateName) + "\" is not in the prop pool");

    float height = origin.y;
    glm::vec3 normal{0};
    if (snapToGround) {
        // The ray starts `length` above the origin and ends at it: a box from y = 2 with height 4
        // is searched from 6 down to 2. With no hit the prop stays at the origin's height and
        // `normal` stays zero.
        if (auto hit = WorldHooks::Raycast(origin + kUp * length, -kUp, length, MaskOf(LayerGround))) {
            height = hit->point.y;
            normal = hit->normal;
        }
    }
    engine::Transform* t = nullptr;
    if (instance) {
        instance->SetParent(&Owner(), false);
        t = &instance->GetTransform();
        // A pooled instance comes back turned as it was last placed; start from the authored
        // pose so that the same seed gives the same props whatever the pool's history.
        t->SetLocalPose(glm::vec3(0), glm::quat(1, 0, 0, 0));
        t->SetPosition({origin.x, height, origin.z});
    }

    if (alignToGround) {
        // Drawn outside the `t` test so that a missing instance still uses up its draw.
        int quarters = generator.Next(4);
        if (t) {
            // A zero normal means no ground was found, and normalising it would give NaNs; the
            // prop then gets only its quarter turn. The tilt is applied first, so the turn that
            // follows is about the prop's own tilted axis.
            if (glm::length(normal) > 0) {
                glm::quat fromTo = glm::rotation(glm::normalize(t->Up()), glm::normalize(normal));
                t->SetRotation(glm::normalize(fromTo * t->Rotation()));
            }
            t->SetLocalRotation(t->LocalRotation() * Yaw(quarters * 90.0f));
        }
    }
    // Only the first of these that is set applies, in this order. No rotation and random yaw set
    // the local rotation outright, replacing any ground alignment above; the half turn and quarter
    // turns are added to it.
    if (noRotation) {
        if (t) t->SetLocalRotation(glm::quat(1, 0, 0, 0));
    } else if (randomYaw) {
        float yaw = static_cast<float>(generator.NextDouble() * 360.0);
        if (t) t->SetLocalRotation(Yaw(yaw));
    } else if (halfTurn) {
        if (t) t->SetLocalRotation(t->LocalRotation() * Yaw(180));
    } else if (quarterTurns) {
        int quarters = generator.Next(4);
        if (t) t->SetLocalRotation(t->LocalRotation() * Yaw(quarters * 90.0f));
    }

    // The random scale goes on this prop's own object, not on the instance, so it affects
    // everything below it, and with several symbols the last scale drawn holds for all. A draw of
    // 0.5 between 0.8 and 1.2 gives 1. `inheritScale` counts only when no random scale is applied.
    if (randomScale && !noScale) {
        float u = std::clamp(static_cast<float>(generator.NextDouble()), 0.0f, 1.0f);
        float s = minScale + (maxScale - minScale) * u;
        self.SetLocalScale(glm::vec3(s));
    } else if (inheritScale && t) {
        t->SetLocalScale(glm::vec3(1));
    }
    if (instance) {
        spawned.emplace_back(instance);
        // Activated last, so that whatever runs on activation sees the final pose and scale.
        instance->SetActive(true);
    }
}

void RandomProp::TearDown() {
    section = nullptr;
    // Only what this prop placed goes back; authored children of the prop object stay.
    for (auto it = spawned.rbegin(); it != spawned.rend(); ++it) {
        // An instance that has since been moved under another parent is no longer this prop's to
        // return.
        if (engine::SceneObject* o = it->Get(); o && o->IsAlive() && o->Parent() == &Owner()) WorldBuilder::DespawnProp(o);
    }
    spawned.clear();
}

// ---------------------------------------------------------------- RandomPropField

RandomPropField::TileRangeSet::TileRangeSet(int lo, int hi) { Reset(lo, hi); }

// `ranges` holds inclusive low and high ends in pairs, ascending and not overlapping, and `total`
// is the number of tiles in them. At and Remove rely on both; an upper end below the lower one
// gives an empty set.
void RandomPropField::TileRangeSet::Reset(int lo, int hi) {
    ranges.clear();
    total = 0;
    if (hi >= lo) {
        ranges.push_back(lo);
        ranges.push_back(hi);
        total = hi - lo + 1;
    }
}

// Cuts lo to hi out, splitting a range where needed. Removing 2 to 4 from 0 to 5 leaves the pairs
// 0-1 and 5-5, and `total` falls from 6 to 3. Tiles already absent are not subtracted twice, so
// overlapping or out-of-range cuts are fine.
void RandomPropField::TileRangeSet::Remove(int lo, int hi) {
    if (hi < lo) return;
    kept.clear();
    kept.reserve(ranges.size() + 2);
    for (size_t i = 0; i + 1 < ranges.size(); i += 2) {
        int a = ranges[i], b = ranges[i + 1];
        if (b < lo || a > hi) {
            kept.push_back(a);
            kept.push_back(b);
            continue;
        }
        total -= std::min(b, hi) - std::max(a, lo) + 1;
        if (a < lo) kept.push_back(a), kept.push_back(lo - 1);
        if (b > hi) kept.push_back(hi + 1), kept.push_back(b);
    }
    // Swapping hands the old storage to `kept`, so later cuts can reuse it without allocating.
    ranges.swap(kept);
}

// Maps a draw in [0, total) to the tile of that rank, lowest first: with the pairs 0-1 and 5-5,
// index 2 passes over two tiles and gives 5. An index outside the set gives -1.
int RandomPropField::TileRangeSet::At(int index) const {
    if (index < 0) return -1;
    for (size_t i = 0; i + 1 < ranges.size(); i += 2) {
        int count = ranges[i + 1] - ranges[i] + 1;
        if (index < count) return ranges[i] + index;
        index -= count;
    }
    return -1;
}

bool RandomPropField::TileRangeSet::Contains(int tile) const {
    for (size_t i = 0; i + 1 < ranges.size(); i += 2)
        if (tile >= ranges[i] && tile <= ranges[i + 1]) return true;
    return false;
}

void RandomPropField::Describe(engine::Fields<RandomPropField>& f) {
    f.Field("axiom", &RandomPropField::axiom);
    f.Field("min", &RandomPropField::min);
    f.Field("max", &RandomPropField::max);
    f.Field("spacedOut", &RandomPropField::spacedOut);
    f.Field("snapToGround", &RandomPropField::snapToGround);
    f.Field("gridSize", &RandomPropField::gridSize);
}

void RandomPropField::Awake() { section = Owner().GetComponentInParent<WorldSection>(true); }

void RandomPropField::OnEnable() {
    // `section` is found once in Awake and kept, so unlike RandomProp this needs a separate flag,
    // which TearDown clears.
    if (attached || !section) return;
    attached = true;
    engine::Ref<RandomPropField> self(this);
    section->OnTearDown([self] {
        if (self) self->TearDown();
    });
    section->OnGenerateInSteps([self](const WorldSection::Generator& generator) {
        // True means finished, so a field that no longer exists reports itself done and does not
        // hold up the section.
        return !self || self->GenerateStep(generator);
    });
}

// Runs all the steps at once, for callers that do not spread the work over frames.
void RandomPropField::Generate(const std::shared_ptr<engine::SeededRandom>& generator) {
    while (!GenerateStep(generator)) {
    }
}

// One step of generation, returning true when no more are needed. The first call places the props
// and leaves `batchDue` set; the second builds the batch, or sees to the still props waiting in
// `due`. `batchDue` is tested first so that the second call cannot place again.
bool RandomPropField::GenerateStep(const std::shared_ptr<engine::SeededRandom>& generator) {
    if (batchDue) {
        batchDue = false;
        if (dueDone < due.size()) {
            // Set before the hand-over, because SwitchOnStillProps builds the batch only when it
            // sees this flag. If the builder takes the field, it finishes the props later;
            // otherwise all are switched on here, and with `all` set the zero budget does not
            // matter.
            batchLater = true;
            if (WorldBuilder::TakeStillProps(*this)) return true;
            int budget = 0;
            SwitchOnStillProps(budget, 0, true);
            return true;
        }
        engine::SlowCalls::Time("prop batch build", [&] { return Owner().Name(); }, [&] { batch.Build(Owner(), props); });
        return true;
    }
    if (!Owner().ActiveInHierarchy() || !generator || !section) return true;
    ++placeSteps;
    engine::SlowCalls::Time("prop field", [&] { return Owner().Name(); }, [&] { batchDue = PlaceProps(generator); });
    return !batchDue;
}

bool RandomPropField::PlaceProps(const std::shared_ptr<engine::SeededRandom>& generator) {
    auto propRules = WorldBuilder::GetPropRules();
    if (!propRules) return false;
    engine::SeededRandom& rng = *generator;
    SequenceProducer producer(propRules, axiom, generator, 0);

    // A grid of 0 or less would otherwise divide by zero below.
    const int grid = std::max(gridSize, 1);
    int firstTile, lastTile, rows;
    float x0, z0, baseHeight, rayLength;
    if (auto box = WorldHooks::BoxBounds(Owner())) {
        firstTile = 0;
        // Tiles are numbered from 0 and `lastTile` is included: a box 12 wide with a grid of 2
        // gives (12 - 2) / 2 = 5, so six tiles, the first 1 in from the edge and the last 11 in.
        lastTile = Nearest(box->size.x - static_cast<float>(grid)) / grid;
        rows = Nearest(box->size.z) / grid;
        x0 = box->min.x + 1;
        z0 = box->min.z + 1;
        baseHeight = box->min.y;
        rayLength = box->size.y;
    } else {
        glm::vec3 p = GetTransform().Position();
        firstTile = -3;
        lastTile = 5;
        rows = section->sectionSteps;
        x0 = p.x;
        z0 = p.z + 1;
        baseHeight = p.y;
        rayLength = 4;
    }
    auto tileX = [&](int tile) { return x0 + 2.0f * static_cast<float>(tile); };
    auto rowZ = [&](int row) { return z0 + 2.0f * static_cast<float>(row); };
    auto tileOf = [&](float x) { return Nearest((x - x0) / 2.0f); };

    tiles.Reset(firstTile, lastTile);
    // Keeps the first row clear of the previous section's last props, looking only at fields with
    // the same axiom. Props more than one row (2) behind the first row are ignored; one on tile 3
    // blocks tiles 2 to 4. Later rows start from a fresh set.
    if (spacedOut && section->previous) {
        for (const auto& found : section->previous->PropFields()) {
            RandomPropField* other = found.Get();
            if (!other || !other->Owner().ActiveInHierarchy() || other->axiom != axiom) continue;
            for (const auto& placed : other->props) {
                // Still props waiting to be switched on leave an empty reference here; the loop
                // over `due` covers them.
                if (!placed) continue;
                glm::vec3 at = placed->GetTransform().Position();
                if (at.z < rowZ(0) - 2) continue;
                int tile = tileOf(at.x);
                tiles.Remove(tile - 1, tile + 1);
            }
            // Its still props not yet switched on stand where they were worked out.
            for (size_t i = other->dueDone; i < other->due.size(); ++i) {
                const glm::vec3& at = other->due[i].at;
                if (at.z < rowZ(0) - 2) continue;
                int tile = tileOf(at.x);
                tiles.Remove(tile - 1, tile + 1);
            }
        }
    }

    props.clear();
    due.clear();
    dueDone = 0;
    // Still props (nothing but meshes) are only worked out here: where and how each stands, its
    // ray and draws taken now; the next steps switch them on. Props that collide or run are
    // switched on now, so that they enter the world on the frame they always did.
    ObjectPool* pool = WorldBuilder::StillPropsLater() ? WorldBuilder::PropPool() : nullptr;
    const int rowCount = std::max(rows, 1);
    const uint32_t layers = DefaultRaycastLayers();
    for (int row = 0; row < rowCount; ++row) {
        rowXs.clear();
        // A row count is drawn only when there is a choice; `max + 1` lets `max` itself come up.
        // The loop may place fewer when spacing uses up the tiles.
        int count = max > min ? rng.Next(min, max + 1) : min;
        while (count > 0 && tiles.total > 0) {
            int tile = tiles.At(rng.Next(tiles.total));
            if (spacedOut) {
                tiles.Remove(tile - 1, tile + 1);
            } else {
                tiles.Remove(tile, tile);
            }
            const std::string* symbol = producer.GetNextSymbol();
            std::string_view name = symbol ? std::string_view(*symbol) : std::string_view();  // the rules' own text
            // Each tile starts again from the axiom rather than carrying on the last sequence.
            // `name` stays valid since it views the rules' text, not the producer's.
            producer.Reset(axiom, generator);
            char rotation = 0;
            // Prefixes mean something else here than in RandomProp: '+' leaves the prop unturned
            // and takes no draw, '*' gives a free yaw, and a plain name gets a drawn quarter turn.
            if (!name.empty() && (name[0] == '+' || name[0] == '*')) {
                rotation = name[0];
                name.remove_prefix(1);
            }
            const int poolIndex = pool && !name.empty() ? pool->GetObjectIndex(name) : -1;
            const std::optional<bool> still = poolIndex >= 0 ? pool->KnownStill(poolIndex) : std::nullopt;
            const bool later = still.value_or(false);
            engine::SceneObject* instance = nullptr;
            if (!later && !name.empty()) {
                instance = WorldBuilder::GetProp(name);
                // The first instance of a template shows whether it is still, so that one is
                // placed now; later ones, even in the same row, can then be put off.
                if (instance && poolIndex >= 0 && !still) pool->SetKnownStill(poolIndex, PropBatch::OnlyStill(*instance));
            }
            if (!instance && !later && symbol) engine::LogError("prop \"" + std::string(name) + "\" is not in the prop pool");
            glm::vec3 at{tileX(tile), baseHeight, rowZ(row)};
            if ((instance || later) && snapToGround) {
                if (auto hit = WorldHooks::Raycast(at + kUp * rayLength, -kUp, rayLength, layers)) at.y = hit->point.y;
            }
            // The rotation draw is taken even for a name the pool lacks, keeping later props in place.
            glm::quat local(1, 0, 0, 0);
            if (rotation == '*') {
                local = Yaw(static_cast<float>(rng.NextDouble() * 360.0));
            } else if (rotation != '+') {
                local = Yaw(static_cast<float>(rng.Next(4)) * 90.0f);
            }
            if (later) {
                // The empty entry added to `props` keeps the prop's place in the order; `slot` is
                // its index, filled in when the prop is switched on.
                due.push_back({props.size(), poolIndex, at, local});
                props.emplace_back();
                rowXs.push_back(at.x);
            } else if (instance) {
                instance->SetParent(&Owner(), true);
                instance->GetTransform().SetPosition(at);
                instance->GetTransform().SetLocalRotation(local);
                instance->SetActive(true);
                props.emplace_back(instance);
                rowXs.push_back(instance->GetTransform().Position().x);
            }
            --count;
        }
        // The next row has every tile again, less those within one of a prop in this row when
        // spaced out. Tiles whose prop could not be made block nothing.
        if (row + 1 < rowCount) {
            tiles.Reset(firstTile, lastTile);
            if (spacedOut) {
                for (float x : rowXs) {
                    int t = tileOf(x);
                    tiles.Remove(t - 1, t + 1);
                }
            }
        }
    }
    return true;
}

// Switches on waiting props in order until the budget runs out, then builds the batch; true means
// nothing is left. `budget` is the caller's own and is reduced in place, so it can be shared
// between fields. `all` ignores it and finishes everything.
bool RandomPropField::SwitchOnStillProps(int& budget, int batchCost, bool all) {
    ObjectPool* pool = WorldBuilder::PropPool();
    while (dueDone < due.size()) {
        const DueProp& d = due[dueDone];
        // Taking an idle instance costs 1, having the pool make one costs 4: a budget of 5 covers
        // one of each.
        const int cost = pool && pool->IdleCount(d.poolIndex) > 0 ? 1 : 4;
        if (!all && cost > budget) return false;
        budget -= cost;
        // Advanced before the instance is fetched, so a prop that cannot be made is logged once
        // and passed over, its slot staying empty.
        ++dueDone;
        engine::SceneObject* instance = pool ? pool->GetObject(d.poolIndex) : nullptr;
        if (!instance) {
            engine::LogError("a prop of field \"" + Owner().Name() + "\" could not be made by the prop pool");
            continue;
        }
        // The section has not moved since its props were worked out: the builder switches them
        // all on before the road's origin shifts, so the world position found then still holds.
        instance->SetParent(&Owner(), true);
        instance->GetTransform().SetPosition(d.at);
        instance->GetTransform().SetLocalRotation(d.rotation);
        instance->SetActive(true);
        props[d.slot] = instance;
    }
    // Cleared even if the batch must wait for a later call, which then goes straight to the batch.
    due.clear();
    dueDone = 0;
    if (batchLater) {
        if (!all && batchCost > budget) return false;
        budget -= batchCost;
        batchLater = false;
        engine::SlowCalls::Time("prop batch build", [&] { return Owner().Name(); }, [&] { batch.Build(Owner(), props); });
    }
    return true;
}

void RandomPropField::TearDown() {
    due.clear();
    dueDone = 0;
    batchLater = false;
    batchDue = false;
    // Must come before the props go back: it switches their renderers on again, and instances
    // returned earlier would sit in the pool with hidden meshes.
    batch.Release();
    for (auto& placed : props) {
        if (engine::SceneObject* o = placed.Get(); o && o->IsAlive()) WorldBuilder::DespawnProp(o);
    }
    props.clear();
    attached = false;
}

// ---------------------------------------------------------------- RuleProp

void RuleProp::Describe(engine::Fields<RuleProp>& f) {
    f.Inherit<BaseProp>();
    f.Field("isBaked", &RuleProp::isBaked);
}

void RuleProp::OnEnable() {
    destructibleCounted = false;
    // The copy outlives disabling of this object, so one that was switched off meanwhile is shown
    // again on the next enable.
    if (engine::SceneObject* copy = prop.Get(); copy && !copy->ActiveSelf()) copy->SetActive(true);
}

void RuleProp::Generate() {
    // Made once and kept until TearDown; later calls leave the existing copy alone. An attempt
    // that found no rules, symbol or template leaves `prop` empty, so the next call tries again.
    if (prop) return;
    auto propRules = WorldBuilder::GetPropRules();
    if (!propRules) return;
    // Unseeded: rule props belong to the pooled section, not to a placement.
    auto unseeded = std::make_shared<engine::SeededRandom>(engine::Random::Range(0, 0x7fffffff));
    SequenceProducer producer(propRules, axiom, unseeded, WorldBuilder::PropState());
    // Only the first symbol is used, and whole: no prefix characters are stripped before the
    // template lookup.
    const std::string* symbol = producer.GetNextSymbol();
    if (!symbol) return;
    const engine::Template* source = WorldBuilder::GetPropTemplate(*symbol);
    if (!source) return;
    engine::SceneObject* copy = ObjectPool::InstantiateNamed(*source, &Owner());
    if (!copy) return;
    copy->GetTransform().SetLocalPose(glm::vec3(0), glm::quat(1, 0, 0, 0));
    copy->SetActive(true);
    prop = copy;
}

// The copy was instantiated directly rather than taken from the pool, so it is destroyed, not
// returned. `prop` is cleared first, which lets Generate make a new one.
void RuleProp::TearDown() {
    engine::SceneObject* copy = prop.Get();
    prop = nullptr;
    if (!copy) return;
    copy->SetActive(false);
    copy->SetParent(nullptr, false);
    engine::SceneObject::Destroy(copy);
}

// ---------------------------------------------------------------- SectionModeProp

void SectionModeProp::Describe(engine::Fields<SectionModeProp>& f) {
    f.Field("modeRequirements", &SectionModeProp::modeRequirements);
}

// Turns the labels into flags once, as the requirement does not change between placements. Bad
// labels are only logged and still passed on; without rules the flags stay at their default.
void SectionModeProp::Awake() {
    auto rules = WorldBuilder::GetRules();
    std::vector<std::string> labels = engine::Split(modeRequirements, ' ');
    for (const auto& label : labels) {
        if (label.empty() || label == "!")
            engine::LogError("SectionModeProp on \"" + Owner().Name() + "\": an empty mode label in \"" +
                             modeRequirements + "\"");
    }
    modeRequirementFlags = rules ? rules->GetModeFlags(labels) : ConditionFlags{};
}

void SectionModeProp::OnEnable() {
    if (section) return;
    WorldSection* found = Owner().GetComponentInParent<WorldSection>(true);
    if (!found) return;
    section = found;
    engine::Ref<SectionModeProp> self(this);
    found->OnTearDown([self] {
        if (self) self->TearDown();
    });
    found->OnGenerate([self](const WorldSection::Generator& generator) {
        if (self) self->Generate(generator);
    });
}

// Takes no draws, so adding or removing this component does not shift the other props' randomness
// by itself.
void SectionModeProp::Generate(const std::shared_ptr<engine::SeededRandom>&) {
    WorldSection* s = section.Get();
    if (s && !modeRequirementFlags.SatisfiedBy(s->modeFlags)) Owner().SetActive(false);
}

void SectionModeProp::TearDown() {
    // Cleared before the object is switched back on, because OnEnable returns early while
    // `section` is set and the component would then miss its next placement.
    section = nullptr;
    if (!Owner().ActiveSelf()) Owner().SetActive(true);
}

}  // namespace vg
