/*
 * Lays a road of pooled sections in front of a moving target and takes back what falls behind it.
 * Production rules yield section symbols; each one is drawn, posed at the previous section's exit,
 * linked into a chain, switched on and dressed with props from a second pool. Awake must load the
 * rules and pools before StartBuild places the first sections; from then on Update drives
 * UpdateRoad, which spreads dressing and tear-down over frames. At most one section is being
 * dressed and one torn down at a time, and both jobs can be finished at once when an order of
 * steps requires it. Rules, seed and section pool are static, so they outlive a single builder,
 * and the section pool also survives scene loads.
 */
#include "world/WorldBuilder.h"

#include <algorithm>
#include <limits>
#include <cmath>
#include <map>

#include "core/Global.h"
#include "core/ReadAhead.h"
#include "engine/core/Log.h"
#include "engine/core/SlowCalls.h"
#include "engine/random/Random.h"
#include "engine/random/SeededRandom.h"
#include "engine/resources/Template.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "world/RandomProp.h"
#include "world/RandomPropField.h"
#include "world/ObjectPool.h"
#include "world/GenerationRules.h"
#include "world/ProductionRule.h"
#include "world/WorldHooks.h"
#include "world/look/VertexBakeConfig.h"
#include "world/WorldSection.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(vg::WorldBuilder, "WorldBuilder");

namespace {

// The road grows along +z: the distances, the origin shift and the overlap between sections are
// measured on this axis.
constexpr glm::vec3 kForward{0, 0, 1};

std::string Root() {
    auto root = Global::ResourceRoot();
    return root ? *root : std::string();
}
std::string UnderRoot(std::string_view leaf) {
    std::string root = Root();
    // With no root the leaf is used as it stands, so the path gets no leading slash.
    return root.empty() ? std::string(leaf) : root + "/" + std::string(leaf);
}

// Only the seed comes from engine::Random; the numbers drawn afterwards depend on that seed alone.
std::shared_ptr<engine::SeededRandom> UnseededGenerator() {
    return std::make_shared<engine::SeededRandom>(engine::Random::Range(0, 0x7fffffff));
}

// Looks at direct children only. A missing or non-array "children" entry, and a child without a
// string name, count as no match rather than as an error.
bool HasChildNamed(const engine::Json& data, std::string_view name) {
    auto it = data.find("children");
    if (it == data.end() || !it->is_array()) return false;
    for (const auto& child : *it) {
        auto n = child.find("name");
        if (n != child.end() && n->is_string() && n->get<std::string>() == name) return true;
    }
    return false;
}

bool HasComponent(const engine::Json& data, std::string_view type) {
    auto it = data.find("components");
    if (it == data.end() || !it->is_array()) return false;
    for (const auto& c : *it) {
        auto t = c.find("type");
        if (t != c.end() && t->is_string() && t->get<std::string>() == type) return true;
    }
    return false;
}

}  // namespace

void WorldBuilder::Describe(engine::Fields<WorldBuilder>& f) {
    f.Field("sectionZOffset", &WorldBuilder::sectionZOffset);
    f.Field("minDistanceFromEnd", &WorldBuilder::minDistanceFromEnd);
    f.Field("minDistanceFromStart", &WorldBuilder::minDistanceFromStart);
    f.Field("rotatedSections", &WorldBuilder::rotatedSections);
    f.Field("sectionPoolingOnAwake", &WorldBuilder::sectionPoolingOnAwake);
    f.Field("warmPropsOnAwake", &WorldBuilder::warmPropsOnAwake);
}

// Puts the shared state back to what Awake takes as unset: a seed of -1 makes it pick a new one,
// and a pool theme of -1 marks the pool as showing none. The section pool is kept across scene
// loads, so its object has to be destroyed here before the handle is cleared.
void WorldBuilder::ResetStatics() {
    instance = nullptr;
    rules.reset();
    prop_rules.reset();
    rulesState = 0;
    rngSeed = -1;
    rulesHash.clear();
    propRulesHash.clear();
    maxZDistance = 0;
    GetRNGSeed = {};
    additionalState.clear();
    if (ObjectPool* pool = sectionsPool.Get()) engine::SceneObject::Destroy(&pool->Owner());
    sectionsPool = nullptr;
    sectionsPoolTheme = -1;
    sectionsPoolBakes = 0;
    sections1.reset();
    props1.reset();
    props2.reset();
    onWorldSectionAdded.Clear();
    OnZeroSections.Clear();
}

// ---------------------------------------------------------------- rules

void WorldBuilder::LoadRules() {
    // A hash that yields no rules is followed by a second load with an empty hash, so rules stays
    // null only when that fails too.
    rules = GenerationRules::FromResource(UnderRoot("rules"), rulesHash);
    if (!rules && !rulesHash.empty()) rules = GenerationRules::FromResource(UnderRoot("rules"), "");
}

void WorldBuilder::LoadPropRules() {
    prop_rules = GenerationRules::FromResource(UnderRoot("prop_rules"), propRulesHash);
    if (!prop_rules && !propRulesHash.empty()) prop_rules = GenerationRules::FromResource(UnderRoot("prop_rules"), "");
    // The theme's share of the logic state is worked out once here. If the theme flags change,
    // prop rules must be loaded again before PropState shows it.
    rulesState = prop_rules ? prop_rules->GetLogicState(WorldHooks::ThemeStateFlags()) : 0;
}

// Joins the cached theme state with additionalState, which is evaluated on each call, so a change
// to additionalState takes effect without loading the rules again.
int32_t WorldBuilder::PropState() {
    int32_t state = rulesState;
    if (prop_rules && !additionalState.empty()) state |= prop_rules->GetLogicState(additionalState);
    return state;
}

// Strips the one leading '-' that marks a section to be laid back to front: "-Bend" and "Bend"
// both give "Bend". The result points into the caller's string and must not outlive it.
std::string_view WorldBuilder::SectionTemplateName(std::string_view symbol) {
    if (!symbol.empty() && symbol[0] == '-') symbol.remove_prefix(1);
    return symbol;
}

// Names the rules can produce that no pooled template carries: reported once, skipped when met.
void WorldBuilder::ReportMissingTemplates() {
    // Props are checked through the instance's pool and sections through the static one, so this
    // has to run after both are set up. A pool that does not exist is skipped without a report.
    if (instance && prop_rules && instance->propsPool) {
        for (const std::string& terminal : prop_rules->GetTerminalSymbolsSet()) {
            // Prop symbols may carry control characters in front of the name; the pool is asked
            // for what remains, and a symbol made of nothing else is passed over.
            std::string_view name = terminal;
            while (!name.empty() && RandomProp::controlChars.find(name[0]) != std::string_view::npos) name.remove_prefix(1);
            if (!name.empty() && instance->propsPool->GetObjectIndex(name) < 0)
                engine::LogError("prop rules name \"" + std::string(name) + "\", which is no prop template");
        }
    }
    if (rules && sectionsPool) {
        for (const std::string& terminal : rules->GetTerminalSymbolsSet()) {
            std::string_view name = SectionTemplateName(terminal);
            if (sectionsPool->GetObjectIndex(name) < 0)
                engine::LogError("road rules name \"" + std::string(name) + "\", which is no section template");
        }
    }
}

// ---------------------------------------------------------------- life cycle

void WorldBuilder::Awake() {
    // Set first because ReportMissingTemplates, further down, reaches the prop pool through it.
    instance = this;
    // Runs before the check below, so a seed the hook writes to rngSeed is the one used.
    if (GetRNGSeed) GetRNGSeed();
    // A negative seed means none was given. The pick is stored in the static, so a later builder
    // starts from the same seed unless something resets it.
    if (rngSeed < 0) rngSeed = UnseededGenerator()->Next();
    rng = std::make_shared<engine::SeededRandom>(rngSeed);

    engine::SlowCalls::Time("road rules", [] { return std::string("WorldBuilder"); }, [] {
        LoadRules();
        LoadPropRules();
    });

    engine::SceneObject* propObject = engine::SceneObject::Create("Prop_Pool");
    ObjectPool& pool = propObject->AddComponent<ObjectPool>();
    propsPool = &pool;
    std::vector<TemplateList> lists;
    // Lists left by PreloadPropsAsync are used if present; otherwise the templates are loaded
    // here, which blocks until done.
    lists.push_back(props1 ? *props1 : engine::Resources::LoadAll<engine::Template>("Common/Props"));
    lists.push_back(props2 ? *props2 : engine::Resources::LoadAll<engine::Template>(UnderRoot("Props")));
    engine::SlowCalls::Time("prop pool", [] { return std::string("WorldBuilder"); }, [&] { pool.Init(lists, warmPropsOnAwake); });
    // The run's first sections are dressed with props built then; their meshes are read now.
    pool.LoadMeshesAhead();

    if (sectionPoolingOnAwake) engine::SlowCalls::Time("section pool", [] { return std::string("WorldBuilder"); }, [&] { PoolSections(); });
    // When sections are not pooled here, PoolSectionsAsync sets this flag once its pool is ready.
    hasSectionPools = sectionPoolingOnAwake;
    // The pools hold what they took of the resources read ahead; the rest may go.
    ReadAhead::Drop();
    ReportMissingTemplates();

    if (rules) {
        int32_t state = rules->GetLogicState(WorldHooks::ThemeStateFlags());
        // The theme's flags and the extra ones are combined bit by bit, as PropState does for the
        // prop rules.
        if (!additionalState.empty()) state |= rules->GetLogicState(additionalState);
        // The producer is handed the same generator that StartBuild and DrawSection take section
        // seeds from. Adding, dropping or reordering a draw therefore changes the numbers that
        // later draws get, and with them the road a seed stands for.
        sequence = std::make_unique<SequenceProducer>(rules, axiom, rng, state);
    } else {
        engine::LogError("WorldBuilder: no road rules; the road cannot be built");
    }
    if (sectionPoolingOnAwake && WorldHooks::saveAllBakes)
        engine::SlowCalls::Time("bakes saved", [] { return std::string("WorldBuilder"); }, [] { WorldHooks::saveAllBakes(); });
}

void WorldBuilder::Start() {
    // Has to come before ExpectPropDemand, which adds the start section's props to its estimate.
    FindStartSection();
    engine::SlowCalls::Time("prop demand", [] { return std::string("WorldBuilder"); }, [this] { ExpectPropDemand(); });
    // The scene's first frame is a loading frame: the props the first dressing takes are made in
    // it, so that a run launched at once (a restart, a tap on the start screen) does not make them
    // on its first frame.
    if (ObjectPool* pool = propsPool.Get(); pool && propsMadeAheadPerFrame > 0)
        engine::SlowCalls::Time("props made ahead", [] { return std::string("Prop_Pool"); },
                                [pool] { pool->TopUp(std::numeric_limits<size_t>::max()); });
}

namespace {

using PropCounts = std::map<std::string, double, std::less<>>;

// How many of each prop one expansion of `symbol` yields on average (weighted alternatives by
// their weights, conditioned ones by the state, counted symbols by their mean count). With
// `firstOnly`, only the expansion's first prop counts: a field takes one prop per tile.
void AddExpectedProps(const GenerationRules& rules, std::string_view symbol, int32_t state, double weight,
                      bool firstOnly, PropCounts& out, int depth) {
    // A symbol without a rule is a terminal, that is, a prop name behind optional control
    // characters. Its weight is added to the name's total, so several paths to the same prop add
    // up.
    const ProductionRule* rule = rules.TryGetRule(symbol);
    if (!rule) {
        size_t prefix = 0;
        while (prefix < symbol.size() && RandomProp::controlChars.find(symbol[prefix]) != std::string_view::npos) ++prefix;
        if (prefix < symbol.size()) out[std::string(symbol.substr(prefix))] += weight;
        return;
    }
    // Each level of expansion uses up one step of depth, which ends the recursion on rules that
    // lead back to themselves. What lies deeper is left out of the estimate.
    if (depth <= 0) return;  // a rule that feeds itself: its deep ends are rare
    // Walks one production. A symbol repeated 2 to 4 times counts with its mean of 3, so at weight
    // 0.5 it adds 0.5 * 0.5 * (2 + 4) = 1.5. In firstOnly mode the walk stops after the first
    // symbol and leaves the weight unscaled.
    auto follow = [&](const Production& production, double w) {
        for (const SymbolRange& range : production) {
            if (firstOnly) {
                AddExpectedProps(rules, range.symbol, state, w, true, out, depth - 1);
                return;
            }
            AddExpectedProps(rules, range.symbol, state, w * 0.5 * (range.min + range.max), false, out, depth - 1);
        }
    };
    // The state picks a single production here, so that one gets the full weight instead of a
    // share.
    if (rule->HasConditions()) {
        follow(rule->GetProduction(0, state), weight);
        return;
    }
    const size_t n = rule->productions.size();
    // Weights are used only if there is one per production and their total is positive; otherwise
    // the productions share evenly. Weights 1 and 3 give shares of 0.25 and 0.75. With no
    // productions the loop does not run, so 1.0 / n is not reached.
    const bool weighted = rule->probabilities.size() == n && rule->probabilityTotal > 0;
    for (size_t i = 0; i < n; ++i)
        follow(rule->productions[i], weight * (weighted ? rule->probabilities[i] / rule->probabilityTotal : 1.0 / n));
}

}  // namespace

// Before the road is first built, the prop pool learns what the build's first dressing takes: the
// scene's start section and the hungriest pooled section, each by its fields' and props' rules on
// average, so that it makes those props ahead instead of on the frame the run starts.
void WorldBuilder::ExpectPropDemand() {
    ObjectPool* pool = propsPool.Get();
    auto propRules = GetPropRules();
    if (!pool || !propRules) return;
    const int32_t state = PropState();
    // Many fields and props can share an axiom, so each pair of axiom and firstOnly is expanded
    // once and kept. References into a std::map stay valid while entries are added, which is what
    // lets perAxiom return one.
    std::map<std::pair<std::string, bool>, PropCounts> byAxiom;
    auto perAxiom = [&](const std::string& axiom, bool firstOnly) -> const PropCounts& {
        auto [it, added] = byAxiom.try_emplace({axiom, firstOnly});
        if (added) AddExpectedProps(*propRules, axiom, state, 1.0, firstOnly, it->second, 16);
        return it->second;
    };
    // Estimates the props one section takes: fields contribute one prop per filled tile, single
    // props their whole expansion.
    auto countSection = [&](WorldSection& section) {
        PropCounts counts;
        for (RandomPropField* field : section.Owner().GetComponentsInChildren<RandomPropField>(true)) {
            if (!field->Owner().ActiveSelf()) continue;
            // Kept at 1 or more because it divides the box's size below.
            const int grid = std::max(field->gridSize, 1);
            // Stands in when the field has no box: 9 tiles to a row and one row per section step.
            int tiles = 9, rows = std::max(section.sectionSteps, 1);
            if (auto box = WorldHooks::BoxBounds(field->Owner())) {
                // For a box 9 wide and 20 deep with grid 2, a row has 7 / 2 + 1 = 4 tiles and
                // there are 20 / 2 = 10 rows.
                tiles = static_cast<int>(std::lround(box->size.x - static_cast<float>(grid))) / grid + 1;
                rows = std::max(static_cast<int>(std::lround(box->size.z)) / grid, 1);
            }
            // A row holds the mean of min and max, capped by the tiles that can be filled;
            // spaced-out fields use every second tile. With 4 tiles, spaced out, the cap is (4 +
            // 1) / 2 = 2, so min 1 and max 3 give 2 a row and 20 over 10 rows.
            const double perRow = std::min(0.5 * (field->min + field->max),
                                           static_cast<double>(field->spacedOut ? (tiles + 1) / 2 : tiles));
            for (const auto& [name, share] : perAxiom(field->axiom, true)) counts[name] += share * perRow * rows;
        }
        for (RandomProp* prop : section.Owner().GetComponentsInChildren<RandomProp>(true)) {
            if (!prop->Owner().ActiveSelf()) continue;
            for (const auto& [name, share] : perAxiom(prop->axiom, false)) counts[name] += share;
        }
        return counts;
    };
    // The build dresses the scene's start and the first pooled section at once.
    PropCounts most;
    // The maximum is taken prop by prop, so the result may mix sections: one that needs 4 trees
    // and 1 rock and another that needs 2 trees and 3 rocks give 4 trees and 3 rocks. Whichever
    // section is drawn first is then covered on average.
    if (ObjectPool* sections = sectionsPool.Get()) {
        engine::SceneObject& object = sections->Owner();
        for (size_t i = 0; i < object.ChildCount(); ++i)
            if (WorldSection* section = object.Child(i)->GetComponent<WorldSection>())
                for (const auto& [name, n] : countSection(*section)) most[name] = std::max(most[name], n);
    }
    // Added rather than compared, since the start section's props are in use together with those
    // of the first pooled section.
    if (WorldSection* start = startSection.Get())
        for (const auto& [name, n] : countSection(*start)) most[name] += n;
    // Rounded up, so a prop expected 0.2 times still counts as one.
    for (const auto& [name, n] : most) pool->ExpectDemand(pool->GetObjectIndex(name), static_cast<int>(std::ceil(n)));
}

void WorldBuilder::FindStartSection() {
    if (lookedForStart) return;
    // Set before the search, so a scene without a usable start section is searched and reported
    // once, although both Start and StartBuild call this. On failure lastSection stays null, and
    // that makes AddSection begin at the origin.
    lookedForStart = true;
    engine::SceneObject* start = engine::SceneObject::FindByName("StartSection");
    WorldSection* section = start ? start->GetComponent<WorldSection>() : nullptr;
    if (section && section->HasMarkers()) {
        startSection = section;
        lastSection = section;
    } else {
        engine::LogError("WorldBuilder: the scene has no usable \"StartSection\"; the road starts at the origin");
    }
}

void WorldBuilder::Update() {
    // A pause also stops the making of props ahead, not just the road.
    if (paused) return;
    if (!target) {
        // Before the road is built (the start screen's frames): the props the first sections take.
        if (!bStarted) MakePropsAhead();
        return;
    }
    UpdateRoad(true);
}

void WorldBuilder::MakePropsAhead() {
    // A negative setting is clamped to zero first. Cast straight to size_t it would become a huge
    // number, which asks for as many props as Start does with its unlimited top-up.
    if (ObjectPool* pool = propsPool.Get())
        engine::SlowCalls::Time("props made ahead", [] { return std::string("Prop_Pool"); },
                                [&] { pool->TopUp(static_cast<size_t>(std::max(0, propsMadeAheadPerFrame))); });
}

void WorldBuilder::OnDestroy() {
    // Done while instance is still set, because DespawnProp finds the prop pool through it and
    // destroys props outright when it can't.
    CleanUpScene();
    // Another builder may have taken over instance in its own Awake; that one is left in place.
    if (instance == this) instance = nullptr;
}

// ---------------------------------------------------------------- road

float WorldBuilder::ExitZ(const WorldSection& section) {
    // A section without an end point is measured at its own position.
    engine::Transform* exit = section.GetEndPoint();
    return exit ? exit->Position().z : section.GetTransform().Position().z;
}

// The first call builds the start of the road in one go: the start section and one pooled section,
// both fully dressed. Later calls only change the target and, if it already stands beyond the
// road's end, catch up.
void WorldBuilder::StartBuild(engine::Transform* newTarget) {
    if (!bStarted) {
        FindStartSection();
        activeSections.clear();
        // Drawn even when there is no start section, so the draws that follow are the same with or
        // without one.
        int startSeed = rng->Next();
        if (WorldSection* start = startSection.Get()) start->Generate(startSeed);
        AddSection();
        FinishDressing();
        // The chain begins after the scene's start section. That section does not belong to the
        // pool, and being outside the chain keeps Recycle from releasing it there; CleanUpScene
        // handles it separately.
        firstSection = startSection ? startSection->next.Get() : (activeSections.empty() ? nullptr : activeSections.front().Get());
        bStarted = true;
    }
    if (newTarget) target = newTarget;
    if (!target || !lastSection || !lastSection->endPoint) return;

    auto endChildZ = [&] { return lastSection->endPoint->Position().z; };
    float a = target->Position().z;
    float e = endChildZ();
    // The target is still on the road that exists, so the regular updates can extend it.
    if (a < e) return;
    // Allows for one unit per 25 of distance, and at least 20. The loop counts in twos, so a gap
    // of 1000 gives n = 40 and up to 20 updates, while a small gap gets up to 10. Each update adds
    // one section at most.
    int n = static_cast<int>((a - e) / 500.0f * 20.0f);
    if (n <= 20) n = 20;
    for (int i = 0; i < n; i += 2) {
        if (!lastSection || !target) break;
        // Ends the catch-up early, as soon as enough road lies ahead of the target.
        if (static_cast<int>(endChildZ() - target->Position().z) >= minDistanceFromEnd) break;
        UpdateSections();
    }
}

// Takes the next symbol and poses a pooled instance for it at the given exit, without switching it
// on or linking it. The caller must either Place the result or release its object to the pool.
// Nothing comes back when the rules are missing or dry or when the symbol has no usable template;
// reportedDry tells the dry case from the others.
std::optional<WorldBuilder::Drawn> WorldBuilder::DrawSection(const WorldSection* last, const glm::vec3& lastExit,
                                                               const glm::quat& lastExitRotation) {
    if (!sequence) return std::nullopt;
    int32_t mode = 0;
    const std::string* symbol = sequence->GetNextSymbol(mode);
    if (!symbol) {
        if (!reportedDry) engine::LogError("WorldBuilder: the road rules ran dry; no more sections");
        // Keeps the error to a single line in the log and also tells SkipBehindTarget to stop
        // drawing.
        reportedDry = true;
        return std::nullopt;
    }
    bool reversed = !symbol->empty() && (*symbol)[0] == '-';
    std::string_view name = SectionTemplateName(*symbol);
    ObjectPool* pool = sectionsPool.Get();
    engine::SceneObject* object = pool ? pool->GetObject(name) : nullptr;
    if (!object) {
        engine::LogWarning("WorldBuilder: no section template \"" + std::string(name) + "\"; skipped");
        return std::nullopt;
    }
    WorldSection* section = object->GetComponent<WorldSection>();
    if (!section || !section->HasMarkers()) {  // rejected when the pool was built; never placed
        pool->ReleaseObject(object);
        return std::nullopt;
    }
    section->modeFlags = mode;

    glm::vec3 p = last ? lastExit : glm::vec3(0);
    // A positive offset moves the section back over the end of the previous one, so the two
    // overlap by that much.
    p -= kForward * sectionZOffset;
    engine::Transform& t = object->GetTransform();
    if (!reversed) {
        // Puts the start marker on p. With p at z 100 and the marker at local z -5, the origin
        // goes to 105 and the marker lands on 100.
        t.SetLocalPose(p - section->startPoint->LocalPosition(), glm::quat(1, 0, 0, 0));
    } else {
        glm::vec3 e = section->endPoint->LocalPosition();
        // Half a turn about y maps a local point (x, y, z) to (-x, y, -z), hence the plus signs on
        // x and z. With p at z 100 and the end marker at local z 50, the origin goes to 150 and
        // the end marker lands on 100, where the road enters.
        t.SetLocalPose({p.x + e.x, p.y - e.y, p.z + e.z}, engine::EulerToQuat({0, 180, 0}));
    }
    section->reversed = reversed;
    if (rotatedSections && last) {
        glm::vec3 entry = section->GetStartPoint()->Position();
        // Turns the whole pose about the entry point, so the section follows the direction of the
        // last exit while its entry stays where it was. Normalizing keeps rounding errors from
        // building up along the road.
        t.SetLocalPose(entry + lastExitRotation * (t.LocalPosition() - entry), glm::normalize(lastExitRotation * t.LocalRotation()));
    }
    // The seed is drawn last, so a symbol that could not be turned into a section uses up none.
    return Drawn{object, section, rng->Next()};
}

// Links the section to the end of the road, switches it on and begins its dressing; DressSome
// carries that on. Any earlier dressing must be finished before this call, since the single
// dressing slot is overwritten and the older section would not be announced.
void WorldBuilder::Place(const Drawn& drawn) {
    if (ObjectPool* pool = propsPool.Get()) pool->MarkDemand();  // what the last section took
    WorldSection* last = lastSection.Get();
    // The links are set before the section is switched on, so whatever that and the hook set off
    // can already reach its neighbours.
    drawn.section->previous = last;
    if (last) last->next = drawn.section;
    lastSection = drawn.section;
    engine::SlowCalls::Time("section switched on", [&] { return drawn.object->Name(); }, [&] { drawn.object->SetActive(true); });
    if (WorldHooks::sectionPlaced)
        engine::SlowCalls::Time("section placed hook", [&] { return drawn.object->Name(); }, [&] { WorldHooks::sectionPlaced(); });
    drawn.section->BeginGenerate(drawn.seed);
    dressing = drawn.section;
}

// Adds one section at the end of the road, or at the origin when there is no exit to continue
// from. A failed draw adds nothing, and the next call goes on with the following symbol.
void WorldBuilder::AddSection() {
    WorldSection* last = lastSection.Get();
    engine::Transform* exit = last ? last->GetEndPoint() : nullptr;
    std::optional<Drawn> drawn = exit ? DrawSection(last, exit->Position(), rotatedSections ? exit->Rotation() : glm::quat(1, 0, 0, 0))
                                      : DrawSection(nullptr, glm::vec3(0), glm::quat(1, 0, 0, 0));
    if (drawn) Place(*drawn);
}

// Moves the road up to a target that has jumped far ahead. The skipped sections are drawn, so
// rules and generator advance as if they had been built, but they are not dressed.
void WorldBuilder::SkipBehindTarget() {
    if (!bStarted || !target || !sequence) return;
    WorldSection* last = lastSection.Get();
    engine::Transform* lastExit = last ? last->GetEndPoint() : nullptr;
    if (!lastExit) return;
    // Settles all pending work first: Place needs the dressing slot free, and the old sections are
    // recycled at the end.
    FinishDressing();
    FinishRecycling();
    SwitchOnStillProps(true);
    // With a target at z 1000 and minDistanceFromStart 50, the line is at 950: a section ending at
    // 940 is held back, and one ending at 960 is placed and ends the loop.
    const float behind = target->Position().z - static_cast<float>(minDistanceFromStart);
    if (lastExit->Position().z >= behind) return;

    // Each section is drawn and posed on a pooled instance exactly as when placed, so the exit it
    // leaves the next one is the same to the bit; the instance goes straight back to the pool.
    // The last one to fall behind is placed for real: the first section the target keeps is
    // dressed with its predecessor on the ground, as it is on a road driven out to here.
    glm::vec3 exit = lastExit->Position();
    glm::quat exitRotation = rotatedSections ? lastExit->Rotation() : glm::quat(1, 0, 0, 0);
    const WorldSection* previous = last;
    std::optional<Drawn> held;
    int misses = 0;
    // Ends after 1000 misses in a row, so rules whose names match no template can't keep the loop
    // running; a successful draw sets the count back to zero.
    while (!reportedDry && misses < 1000) {
        std::optional<Drawn> drawn = DrawSection(previous, exit, exitRotation);
        if (!drawn) {
            ++misses;  // a missing template: the road skips it too
            continue;
        }
        misses = 0;
        engine::Transform* end = drawn->section->GetEndPoint();
        exit = end->Position();
        if (rotatedSections) exitRotation = end->Rotation();
        previous = drawn->section;
        if (exit.z < behind) {
            // Only the newest section behind the line is kept. The older one goes back to the
            // pool, so a long skip needs few instances.
            if (held) sectionsPool->ReleaseObject(held->object);
            held = drawn;
            continue;
        }
        if (held) {
            // The held section has to be placed first, since Place links in call order and the
            // drawn one was posed at its exit.
            Place(*held);
            FinishDressing();
            held.reset();
        }
        Place(*drawn);
        FinishDressing();
        break;
    }
    if (held) {  // the rules ran dry behind the target
        Place(*held);
        FinishDressing();
    }
    // What was placed before the jump fell behind with the rest.
    for (WorldSection* first = firstSection.Get(); first && first != lastSection.Get() && ExitZ(*first) < behind;
         first = firstSection.Get()) {
        Recycle(*first);
        FinishRecycling();
    }
}

// Runs up to the given number of dressing callbacks and returns true once nothing is left to
// dress, including when the section no longer exists. A section enters activeSections, and
// listeners hear of it, only after its dressing is complete.
bool WorldBuilder::DressSome(size_t callbacks) {
    WorldSection* section = dressing.Get();
    if (!section) {
        dressing = nullptr;
        return true;
    }
    bool done = false;
    engine::SlowCalls::Time("section dressing", [&] { return section->Owner().Name(); }, [&] { done = section->GenerateSome(callbacks); });
    if (!done) return false;
    dressing = nullptr;
    onWorldSectionAdded.Raise(*section);
    activeSections.emplace_back(section);
    return true;
}

void WorldBuilder::FinishDressing() { DressSome(SIZE_MAX); }

// The counterpart of DressSome for tear-down. The section returns to the pool only when its
// tear-down is complete, so the pool can't hand it out half cleared; if the pool is gone, the
// object is destroyed.
bool WorldBuilder::RecycleSome(size_t callbacks) {
    WorldSection* section = recycling.Get();
    if (!section) {
        recycling = nullptr;
        return true;
    }
    bool done = false;
    engine::SlowCalls::Time("section tear-down", [&] { return section->Owner().Name(); }, [&] { done = section->TearDownSome(callbacks); });
    if (!done) return false;
    recycling = nullptr;
    engine::SlowCalls::Time("section back to the pool", [&] { return section->Owner().Name(); }, [&] {
        if (ObjectPool* pool = sectionsPool.Get()) {
            pool->ReleaseObject(&section->Owner());
        } else {
            engine::SceneObject::Destroy(&section->Owner());
        }
    });
    return true;
}

void WorldBuilder::FinishRecycling() { RecycleSome(SIZE_MAX); }

void WorldBuilder::UpdateSections() { UpdateRoad(false); }

// Offers a field's still props to the builder. True means the field is queued and
// SwitchOnStillProps will come back to it; false leaves the props to the caller.
bool WorldBuilder::TakeStillProps(RandomPropField& field) {
    if (!StillPropsLater()) return false;
    instance->stillPropsDue.emplace_back(&field);
    return true;
}

// Works through the queue from the oldest field. A field that isn't finished stays in front and
// continues next time, while one that is gone or has nothing pending is dropped. With all set, the
// fields are told to finish now.
void WorldBuilder::SwitchOnStillProps(bool all) {
    if (stillPropsDue.empty()) return;
    int budget = stillPropsPerFrame;
    // A batch costs what 16 ready props do, and never more than a frame's budget.
    const int batchCost = std::min(16, stillPropsPerFrame);
    engine::SlowCalls::Time("still props switched on", [] { return std::string("WorldBuilder"); }, [&] {
        while (!stillPropsDue.empty()) {
            RandomPropField* field = stillPropsDue.front().Get();
            if (field && field->StillPropsPending() && !field->SwitchOnStillProps(budget, batchCost, all)) break;
            stillPropsDue.pop_front();
        }
    });
}

// One step of the road. With spread, as Update calls it, dressing and tear-down take a few
// callbacks a frame; without it, each is finished before returning. The order matters: pending
// work first, then the origin shift, then placing, recycling, and the leftover time for props.
void WorldBuilder::UpdateRoad(bool spread) {
    // Compared at the end to learn whether dressing made a field place props during this step.
    const uint64_t placeStepsBefore = RandomPropField::placeSteps;
    bool busy = false;  // this frame placed, dressed a field's props, or switched a section on or off
    if (!target || !lastSection) {
        FinishDressing();
        FinishRecycling();
        // No section has been placed so far and the scene offers no start, so the next symbol is
        // tried.
        if (target && !lastSection && bStarted && !startSection) {
            AddSection();
            FinishDressing();
        }
        return;
    }
    float targetZ = target->Position().z;
    float exitZ = ExitZ(*lastSection);
    const float shift = EffectiveMaxZDistance();
    // A section being dressed is finished before the origin shift and before the next placement,
    // so its props come from the same poses, and ray the same ground, as when dressed at once;
    // with the road ahead (the usual case) a few of its callbacks run a frame.
    const size_t perFrame = static_cast<size_t>(std::max(1, dressCallbacksPerFrame));
    if (recycling) {
        if (spread)
            RecycleSome(perFrame);
        else
            FinishRecycling();
    }
    if (dressing) {
        // These two conditions mirror the shift loop and the placement below and must change
        // together with them. Otherwise a half-dressed section could be moved, or lose its slot to
        // the next one.
        const bool shiftDue = shouldZeroSections && exitZ >= shift && firstSection;
        const bool placeDue = static_cast<int>(exitZ - targetZ) < minDistanceFromEnd;
        if (!spread || shiftDue || placeDue)
            FinishDressing();
        else
            DressSome(perFrame);
    }
    // Keeps coordinates small by moving the whole chain back, more than once if needed: with a
    // shift of 1000, an exit at 2300 goes to 1300 and then to 300.
    while (shouldZeroSections && exitZ >= shift && firstSection) {
        SwitchOnStillProps(true);  // placed by world positions worked out before the shift
        for (WorldSection* s = firstSection.Get(); s; s = s->next.Get()) {
            engine::Transform& t = s->GetTransform();
            t.SetPosition(t.Position() - kForward * shift);
        }
        OnZeroSections.Raise(shift);
        if (!target || !lastSection) return;
        // Only sections are moved above. A listener may have moved the target or cleared the road,
        // so both are checked and read again before they are compared.
        targetZ = target->Position().z;
        exitZ = ExitZ(*lastSection);
    }
    // Placing switches the section on; spread over frames, its dressing starts next frame.
    if (static_cast<int>(exitZ - targetZ) < minDistanceFromEnd) {
        // At most one section per step; StartBuild repeats the step when more are needed.
        AddSection();
        busy = true;
        if (!spread || dressCallbacksPerFrame <= 0) FinishDressing();
    }

    WorldSection* first = firstSection.Get();
    // The last section is kept however far behind it is, because the next one is posed at its
    // exit. It is also the only one that can still be in dressing, so a half-dressed section isn't
    // recycled.
    if (first && first != lastSection.Get() && targetZ - ExitZ(*first) > minDistanceFromStart) {
        Recycle(*first);
        busy = true;
        if (!spread || dressCallbacksPerFrame <= 0) FinishRecycling();
    }
    busy = busy || RandomPropField::placeSteps != placeStepsBefore;
    // A road built far faster than it is driven (a test at 1,500 m/s) has busy frames only; it
    // catches up at once rather than let fields wait without end.
    if (spread && (dressCallbacksPerFrame <= 0 || stillPropsDue.size() > kMostFieldsWaiting)) {
        SwitchOnStillProps(true);
    } else if (spread && !busy) {
        // Still props wait for a frame in which nothing was placed, dressed or recycled, so these
        // costs don't fall together.
        SwitchOnStillProps(false);
    }
    // A frame with nothing else to build makes a few props for the next section.
    if (spread && !dressing && !recycling && stillPropsDue.empty()) MakePropsAhead();
}

// Takes the first section off the road: it is switched off at once and torn down later by
// RecycleSome. It must be called with firstSection, because the chain's head moves to the section
// after this one and any before it would be lost. An earlier tear-down is finished first, as there
// is a single slot.
void WorldBuilder::Recycle(WorldSection& section) {
    FinishRecycling();
    WorldSection* following = section.next.Get();
    engine::SlowCalls::Time("section switched off", [&] { return section.Owner().Name(); }, [&] { section.Owner().SetActive(false); });
    section.next = nullptr;
    if (following) following->previous = nullptr;
    section.previous = nullptr;
    recycling = &section;
    auto it = std::find_if(activeSections.begin(), activeSections.end(), [&](const auto& r) { return r.Get() == &section; });
    if (it != activeSections.end()) activeSections.erase(it);
    firstSection = following;
}

// Takes down the whole road at once and returns its sections to the pool, which may outlive this
// scene.
void WorldBuilder::CleanUpScene() {
    FinishDressing();
    FinishRecycling();
    if (!sectionsPool) return;
    // The start section is switched off and torn down but not released, since it came from the
    // scene and not from the pool.
    if (WorldSection* start = startSection.Get()) {
        start->next = nullptr;
        if (start->Owner().IsAlive()) start->Owner().SetActive(false);
        start->TearDown();
    }
    WorldSection* s = firstSection.Get();
    while (s) {
        // Read before the link is cleared and the section released; afterwards the rest of the
        // chain could not be reached.
        WorldSection* following = s->next.Get();
        s->next = nullptr;
        s->previous = nullptr;
        if (s->Owner().IsAlive()) {
            s->Owner().SetActive(false);
            s->TearDown();
            sectionsPool->ReleaseObject(&s->Owner());
        }
        s = following;
    }
    activeSections.clear();
    stillPropsDue.clear();  // their fields were torn down with the sections
    target = nullptr;
    firstSection = nullptr;
    lastSection = nullptr;
}

// Walks the chain, not activeSections, so it includes a section that is still being dressed and
// leaves out the scene's start section. The link is read after the action returns, so the action
// must not recycle the section it is given.
void WorldBuilder::ForEachActiveSection(const std::function<void(WorldSection&)>& action) const {
    for (WorldSection* s = firstSection.Get(); s; s = s->next.Get()) action(*s);
}

// Given the last section, or one that isn't in the chain, this returns the last section; null
// comes back only for an empty road.
WorldSection* WorldBuilder::GetNextSection(const WorldSection* section) const {
    WorldSection* s = firstSection.Get();
    while (s) {
        WorldSection* following = s->next.Get();
        if (s == section || !following) return following ? following : s;
        s = following;
    }
    return nullptr;
}

// Finds the first section whose end point lies beyond z, relying on the chain being in road order.
// With end points at 100, 200 and 300, z 150 gives the second, and z 200 the third, as the
// comparison is strict. Beyond the end, the last section is returned.
WorldSection* WorldBuilder::GetSectionAtWorldZ(float z) const {
    WorldSection* s = firstSection.Get();
    if (!s) return nullptr;
    WorldSection* last = s;
    for (; s; s = s->next.Get()) {
        last = s;
        if (s->endPoint && s->endPoint->Position().z > z) return s;
    }
    return last;
}

// ---------------------------------------------------------------- pools

bool WorldBuilder::ValidSectionTemplate(const engine::Template& t, std::string& why) {
    // Reads the template's data, so a bad template is turned away before anything is made from it.
    // The reason is filled in only when the result is false.
    if (!HasComponent(t.Data(), "WorldSection")) {
        why = "has no WorldSection";
        return false;
    }
    if (!HasChildNamed(t.Data(), "StartPoint") || !HasChildNamed(t.Data(), "EndPoint")) {
        why = "lacks its StartPoint or EndPoint child";
        return false;
    }
    return true;
}

// The pool is current only if it was made for this theme and no baked meshes were unloaded since.
// Otherwise its sections must be regenerated before use.
bool WorldBuilder::PoolShows(int theme) {
    return sectionsPoolTheme == theme && sectionsPoolBakes == VertexBakeConfig::MeshUnloads();
}

void WorldBuilder::PoolSections() {
    const int theme = WorldHooks::ThemeIndex();
    // A pool left from an earlier scene is adapted to the theme in place. If a single section
    // can't be regenerated, the whole pool is destroyed and built anew below.
    if (ObjectPool* pool = sectionsPool.Get(); pool && !PoolShows(theme)) {
        engine::SceneObject& object = pool->Owner();
        for (size_t i = 0; i < object.ChildCount(); ++i) {
            WorldSection* section = object.Child(i)->GetComponent<WorldSection>();
            if (!section || !section->TryRegenerate()) {
                engine::SceneObject::Destroy(&object);
                sectionsPool = nullptr;
                break;
            }
        }
        sectionsPoolTheme = theme;
        sectionsPoolBakes = VertexBakeConfig::MeshUnloads();
    }
    if (sectionsPool) return;
    TemplateList all = sections1 ? *sections1 : engine::Resources::LoadAll<engine::Template>(UnderRoot("Sections"));
    // The preloaded list is used up here, so the static doesn't keep its templates loaded and a
    // later build loads them afresh.
    sections1.reset();
    TemplateList templates;
    for (auto& t : all) {
        std::string why;
        if (!t) continue;
        if (!ValidSectionTemplate(*t, why)) {
            engine::LogError("section template \"" + t->Path() + "\" " + why + "; left out of the pool");
            continue;
        }
        templates.push_back(t);
    }
    engine::SceneObject* object = engine::SceneObject::Create("Section_Pool");
    // Lets the pool outlive the scene, so the next builder can reuse it through the check above.
    engine::SceneObject::KeepAcrossLoads(object);
    ObjectPool& pool = object->AddComponent<ObjectPool>();
    sectionsPool = &pool;
    pool.Init(std::move(templates), true);
    sectionsPoolTheme = theme;
    sectionsPoolBakes = VertexBakeConfig::MeshUnloads();
}

// Does the work of PoolSections spread over frames. Since other code runs between frames, objects
// held across a wait have to be checked again.
engine::Routine WorldBuilder::PoolSectionsAsync() {
    const int theme = WorldHooks::ThemeIndex();
    if (ObjectPool* pool = sectionsPool.Get(); pool && !PoolShows(theme)) {
        // A checked handle instead of a plain pointer: the pool may be destroyed during a wait,
        // and the loop then ends.
        engine::Ref<engine::SceneObject> object(&pool->Owner());
        for (size_t i = 0; object && i < object->ChildCount(); ++i) {
            WorldSection* section = object->Child(i)->GetComponent<WorldSection>();
            if (!section || !section->TryRegenerate()) {
                engine::SceneObject::Destroy(object.Get());
                sectionsPool = nullptr;
                break;
            }
            co_await engine::NextFrame{};
        }
        sectionsPoolTheme = theme;
        sectionsPoolBakes = VertexBakeConfig::MeshUnloads();
    }
    if (!sectionsPool) {
        co_await engine::NextFrame{};
        TemplateList all = sections1 ? *sections1 : engine::Resources::LoadAll<engine::Template>(UnderRoot("Sections"));
        sections1.reset();
        TemplateList templates;
        for (auto& t : all) {
            std::string why;
            if (t && ValidSectionTemplate(*t, why)) {
                templates.push_back(t);
            } else if (t) {
                engine::LogError("section template \"" + t->Path() + "\" " + why + "; left out of the pool");
            }
        }
        co_await engine::NextFrame{};
        engine::SceneObject* object = engine::SceneObject::Create("Section_Pool");
        engine::SceneObject::KeepAcrossLoads(object);
        ObjectPool& pool = object->AddComponent<ObjectPool>();
        sectionsPool = &pool;
        // Passed as a copy because the loop below still needs the list's size. The instances are
        // not made here but one a frame, by taking each template's object and giving it straight
        // back.
        pool.Init(templates, false);
        sectionsPoolTheme = theme;
        sectionsPoolBakes = VertexBakeConfig::MeshUnloads();
        for (int i = 0; i < static_cast<int>(templates.size()); ++i) {
            co_await engine::NextFrame{};
            // The pool went away during the wait, so neither the bakes are saved nor the pools
            // reported as ready.
            if (!sectionsPool) co_return;
            sectionsPool->ReleaseObject(sectionsPool->GetObject(i));
        }
    }
    if (WorldHooks::saveAllBakes) WorldHooks::saveAllBakes();
    if (instance) instance->hasSectionPools = true;
}

void WorldBuilder::ThemeTearDown() {
    ObjectPool* pool = sectionsPool.Get();
    // Sections that already show the current theme are left alone.
    if (!pool || sectionsPoolTheme == WorldHooks::ThemeIndex()) return;
    engine::SceneObject& object = pool->Owner();
    for (size_t i = 0; i < object.ChildCount(); ++i)
        if (WorldSection* s = object.Child(i)->GetComponent<WorldSection>()) s->ThemeTearDown();
    // No longer matches the current theme, so the next PoolSections regenerates the sections.
    sectionsPoolTheme = -1;
}

void WorldBuilder::UnloadSectionMeshes(int exceptTheme) {
    // The baked-mesh cache owns the meshes: every theme's but the kept one's go.
    auto set = ThemeInfoSet::instance();
    // Stays empty if there is no theme set, the index is out of range or its slot is empty; null
    // is then passed on and no theme is named to be kept.
    std::optional<std::string> keep;
    if (set && exceptTheme >= 0 && exceptTheme < set->Count() && set->data[size_t(exceptTheme)])
        keep = set->data[size_t(exceptTheme)]->Name();
    VertexBakeConfig::UnloadAllBakes(keep ? &*keep : nullptr);
}

std::set<std::string> WorldBuilder::GetCulledSectionSymbols() {
    if (!rules) return {};
    return rules->GetReachableTerminalSet({axiom}, rules->GetLogicState(WorldHooks::ThemeStateFlags()));
}

WorldBuilder::TemplateList WorldBuilder::GetCulledSectionObjects() {
    TemplateList out;
    std::set<std::string> names;
    // Going through a set after stripping the mark makes "-Bend" and "Bend" one template.
    for (const auto& symbol : GetCulledSectionSymbols()) names.emplace(SectionTemplateName(symbol));
    for (const auto& name : names)
        if (auto t = engine::Resources::Load<engine::Template>(UnderRoot("Sections/" + name))) out.push_back(t);
    return out;
}

engine::Routine WorldBuilder::PreloadAsync(bool holdReferences) {
    // Rules already loaded are reused only when references are to be held.
    if (!rules || !holdReferences) LoadRules();
    if (!rules) co_return;
    // The pool receives only real templates: reversal marks stripped, each name once.
    std::set<std::string> names;
    for (const auto& symbol : rules->GetTerminalSymbolsSet()) names.emplace(SectionTemplateName(symbol));
    // From here on pooling takes this list instead of loading the folder itself, even while the
    // list is still being filled, so this routine should finish before the pool is built.
    if (holdReferences) sections1 = TemplateList{};
    for (const auto& name : names) {
        auto request = engine::Resources::LoadAsync<engine::Template>(UnderRoot("Sections/" + name));
        // Without references the loads are merely started, one a frame; their results are neither
        // awaited nor checked.
        if (!holdReferences) {
            co_await engine::NextFrame{};
            continue;
        }
        co_await request;
        if (request->Asset()) {
            ReadAhead::WhatItNames(request->Asset()->Data());
            // The list may have been taken or reset during the wait, so it is checked before each
            // addition.
            if (sections1) sections1->push_back(request->Asset());
        } else {
            engine::LogError("section template \"" + name + "\" did not load: " + request->Error());
        }
    }
}

// The waits put each blocking load in a frame of its own. With references held, the lists stay for
// Awake and the resources they name are read ahead; otherwise they are dropped and Awake loads
// them itself.
engine::Routine WorldBuilder::PreloadPropsAsync(bool holdReferences) {
    co_await engine::NextFrame{};
    props1 = engine::Resources::LoadAll<engine::Template>("Common/Props");
    co_await engine::NextFrame{};
    props2 = engine::Resources::LoadAll<engine::Template>(UnderRoot("Props"));
    co_await engine::NextFrame{};
    if (holdReferences) {
        for (const auto* list : {&*props1, &*props2})
            for (const auto& prop : *list)
                if (prop) ReadAhead::WhatItNames(prop->Data());
    } else {
        props1.reset();
        props2.reset();
    }
}


// Gives null when there is no builder or no prop pool, so callers must be ready for it.
engine::SceneObject* WorldBuilder::GetProp(std::string_view name) {
    ObjectPool* pool = instance ? instance->propsPool.Get() : nullptr;
    return pool ? pool->GetObject(name) : nullptr;
}

ObjectPool* WorldBuilder::PropPool() { return instance ? instance->propsPool.Get() : nullptr; }

const engine::Template* WorldBuilder::GetPropTemplate(std::string_view name) {
    ObjectPool* pool = instance ? instance->propsPool.Get() : nullptr;
    return pool ? pool->GetTemplate(name) : nullptr;
}

// Takes back a prop from GetProp. Without a pool to return to, as when the builder is already
// gone, the object is destroyed so that it doesn't stay behind.
void WorldBuilder::DespawnProp(engine::SceneObject* prop) {
    if (!prop) return;
    ObjectPool* pool = instance ? instance->propsPool.Get() : nullptr;
    if (pool) {
        pool->ReleaseObject(prop);
    } else {
        engine::SceneObject::Destroy(prop);
    }
}

void WorldBuilder::LogCounts() {
    if (sectionsPool) sectionsPool->LogCounts("Section_Pool");
    if (instance && instance->propsPool) instance->propsPool->LogCounts("Prop_Pool");
}

}  // namespace vg
