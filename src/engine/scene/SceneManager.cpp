/*
 * Queues scene loads and unloads and carries them out at one point of the frame, RunSceneSwitch.
 * Both kinds of load parse a file into a Staging, let BuildSome fill a temporary Scene from it and
 * pass that to Switch, which moves the roots into a fresh Scene, wakes them and raises the events.
 * A direct load does all this within one switch; a background load reads in a job, builds in
 * slices through Poll and then waits until RunSceneSwitch finds it ready and allowed. The state is
 * shared through one SceneManagerState, reached by M().
 */
#include "engine/scene/SceneManager.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "engine/core/Log.h"
#include "engine/resources/BackgroundJobs.h"
#include "engine/resources/Resources.h"
#include "engine/resources/Template.h"
#include "engine/scene/Ref.h"
#include "engine/scene/World.h"

namespace engine {

// Work in progress of one load. For a background load the job fills data or error and must be
// finished before the building reads them; parsed marks that point, and it is set after a failure
// too, so it does not mean data is usable.
struct SceneLoadOperation::Staging {
    std::string file;
    Json data;
    std::string error;
    bool parsed = false;
    std::unique_ptr<Scene> scene;
    std::unique_ptr<FieldReader> reader;
    size_t next = 0;  // next object entry to build
    size_t total = 0;
};

struct SceneManagerState {
    std::vector<SceneManager::BuildEntry> buildTable;
    std::vector<std::unique_ptr<Scene>> scenes;
    std::unique_ptr<Scene> persistent;
    Scene* active = nullptr;
    struct Pending {
        int index;
        LoadSceneMode mode;
    };
    std::vector<Pending> syncLoads;
    std::vector<std::shared_ptr<SceneLoadOperation>> asyncLoads;
    std::vector<std::pair<Scene*, std::shared_ptr<ManualOperation>>> unloads;

    static SceneManagerState& Get() {
        static SceneManagerState s;
        return s;
    }
};

namespace {
SceneManagerState& M() { return SceneManagerState::Get(); }

RenderSettings ReadRenderSettings(const Json& render, FieldReader& r) {
    RenderSettings s;
    if (!render.is_object()) return s;
    r.Push("render");
    s.extra = render;
    if (auto fog = render.find("fog"); fog != render.end() && fog->is_object()) {
        r.Push("fog");
        s.fog = true;  // a fog block is on unless it says otherwise
        ReadMember(*fog, "enabled", s.fog, r);
        ReadMember(*fog, "color", s.fogColor, r);
        ReadMember(*fog, "start", s.fogStart, r);
        ReadMember(*fog, "end", s.fogEnd, r);
        r.Pop();
    }
    if (auto amb = render.find("ambient"); amb != render.end() && amb->is_object()) {
        r.Push("ambient");
        ReadMember(*amb, "sky", s.ambientSky, r);
        ReadMember(*amb, "equator", s.ambientEquator, r);
        ReadMember(*amb, "ground", s.ambientGround, r);
        r.Pop();
    }
    if (auto sky = render.find("sky"); sky != render.end() && sky->is_string()) {
        s.skyMaterial = sky->get<std::string>();
        // "res:Sky/Day" is stored as "Sky/Day"; rfind from position 0 matches the prefix at the
        // start and nowhere else.
        if (s.skyMaterial.rfind("res:", 0) == 0) s.skyMaterial.erase(0, 4);
    }
    r.Pop();
    return s;
}

// Builds up to `budget` of the staged scene's objects; true when all are built.
bool BuildSome(SceneLoadOperation::Staging& st, size_t budget) {
    if (!st.scene) {
        st.scene = std::make_unique<Scene>("", -1);
        st.reader = std::make_unique<FieldReader>(st.file, nullptr);
        Scene* scene = st.scene.get();
        // Roots may share a name, so a root that lacks the rest of the path does not end the
        // search: with two roots named A, "A/B" gives the B under the second when the first has
        // none. A raw scene pointer is enough, as references are resolved before Switch takes the
        // scene.
        st.reader->resolver = [scene](const std::string& path) -> SceneObject* {
            auto slash = path.find('/');
            std::string first = path.substr(0, slash);
            for (size_t i = 0; i < scene->RootCount(); ++i) {
                SceneObject* root = scene->Root(i);
                if (root->Name() != first) continue;
                if (slash == std::string::npos) return root;
                if (SceneObject* found = root->Find(path.substr(slash + 1))) return found;
            }
            return nullptr;
        };
        if (st.data.contains("render")) st.scene->render = ReadRenderSettings(st.data["render"], *st.reader);
        if (st.data.contains("objects") && st.data["objects"].is_array()) st.total = st.data["objects"].size();
    }
    const Json* objects = st.data.contains("objects") ? &st.data["objects"] : nullptr;
    st.reader->Push("objects");
    // An entry that yields no object still uses up budget and advances next. With 40 entries and a
    // budget of 16, three calls handle 16, 16 and 8, and the third returns true.
    for (size_t built = 0; st.next < st.total && built < budget; ++built, ++st.next) {
        st.reader->Push(std::to_string(st.next));
        if (auto object = ObjectBuilder::Build((*objects)[st.next], *st.reader)) {
            st.scene->AddRoot(std::move(object));
        }
        st.reader->Pop();
    }
    st.reader->Pop();
    if (st.next < st.total) return false;
    // A reference may name an object further down the file, so none is resolved until the last one
    // exists.
    st.reader->ResolveDeferred();
    for (size_t i = 0; i < st.reader->Errors().size() && i < 8; ++i) LogWarning(st.reader->Errors()[i]);
    return true;
}

// Can run in a background job, so it reports through st.error and does not log. A file without
// "objects" passes and gives an empty scene. Exceptions are off in the parser, so bad text comes
// back as a discarded value.
bool ParseSceneFile(SceneLoadOperation::Staging& st, const std::string& text) {
    st.data = Json::parse(text, nullptr, false);
    if (st.data.is_discarded() || !st.data.is_object()) {
        st.error = st.file + ": a scene file must be a JSON object";
        return false;
    }
    if (st.data.contains("objects") && !st.data["objects"].is_array()) {
        st.error = st.file + ": /objects: expected an array";
        return false;
    }
    return true;
}

size_t BudgetFor(LoadPriority p) {
    switch (p) {
        case LoadPriority::High: return SIZE_MAX;
        case LoadPriority::Normal: return 16;
        case LoadPriority::BelowNormal: return 8;
        case LoadPriority::Low: return 4;
    }
    return 16;
}

void DestroyScene(std::unique_ptr<Scene> scene) {
    scene->SetLoaded(false);
    // The roots leave the scene before they are destroyed, so code run by their destruction finds
    // an empty, unloaded scene. The event comes last, while the Scene itself still exists;
    // listeners get a reference that ends with this function.
    auto roots = std::move(scene->Roots());
    scene->Roots().clear();
    for (auto& root : roots) World::Get().DestroyNow(std::move(root));
    SceneManager::onSceneUnloaded.Raise(*scene);
}

void Switch(std::unique_ptr<Scene> incoming, int index, LoadSceneMode mode) {
    const auto& table = M().buildTable;
    std::string name = index >= 0 && index < static_cast<int>(table.size()) ? table[index].name : "";
    // The staged scene has neither name nor index, so the real one is made here and takes over its
    // settings and roots.
    auto scene = std::make_unique<Scene>(name, index);
    scene->render = incoming->render;
    scene->Roots() = std::move(incoming->Roots());
    incoming->Roots().clear();

    if (mode == LoadSceneMode::Single) {
        ++SceneManager::singleLoads;
        auto old = std::move(M().scenes);
        M().scenes.clear();
        M().active = nullptr;
        for (auto& s : old) DestroyScene(std::move(s));
    }
    Scene* raw = scene.get();
    for (size_t i = 0; i < raw->RootCount(); ++i) raw->Root(i)->Visit([&](SceneObject& o) { o.AssignScene(raw); });
    M().scenes.push_back(std::move(scene));
    // Read after the old scenes are gone: a single load has cleared active by now, so listeners do
    // not get a pointer to a destroyed scene.
    Scene* previous = M().active;
    if (!M().active || mode == LoadSceneMode::Single) M().active = raw;
    // Set before the waking below, because SceneObject::Create and SetActive treat roots of a
    // scene that is not loaded as inactive.
    raw->SetLoaded(true);
    SceneManager::onSceneActivating.Raise(*raw, mode);
    // The roots as they were loaded: a root's Awake may move it (or another) to the kept scene or
    // destroy one, and the scene's own list changes under the loop.
    std::vector<Ref<SceneObject>> loaded;
    loaded.reserve(raw->RootCount());
    for (size_t i = 0; i < raw->RootCount(); ++i) loaded.emplace_back(raw->Root(i));
    for (auto& ref : loaded) {
        SceneObject* root = ref.Get();
        // Roots that are switched off stay asleep, and one that an earlier Awake has already woken
        // is not woken twice.
        if (root && root->IsAlive() && root->ActiveSelf() && !root->ActiveInHierarchy()) World::Get().ActivateTree(*root);
    }
    if (previous != M().active) SceneManager::onActiveSceneChanged.Raise(previous, M().active);
    SceneManager::onSceneLoaded.Raise(*raw, mode);
}
}  // namespace

// Does the building for a background load and returns true for one that failed or is finished. A
// good load gets there through RunSceneSwitch, which calls Finish after the switch.
bool SceneLoadOperation::Poll() {
    if (done) return true;
    if (!staging || !staging->parsed) return false;
    if (!error.empty()) return true;
    if (!ready) {
        ready = BuildSome(*staging, BudgetFor(SceneManager::backgroundLoadingPriority));
        // Building covers 0.1 to 0.9: with 16 of 40 entries done it is 0.1 + 0.8 * 16 / 40 = 0.42.
        // An empty scene goes straight to 0.9.
        progress = staging->total ? 0.1f + 0.8f * static_cast<float>(staging->next) / staging->total : 0.9f;
        if (ready) progress = 0.9f;
    }
    return false;  // finished by the scene switch
}

bool SceneManager::LoadBuildTable(std::string_view resourcePath) {
    auto text = Resources::Load<TextAsset>(resourcePath);
    if (!text) {
        LogError("no scene build table at " + std::string(resourcePath));
        return false;
    }
    Json data = Json::parse(text->Text(), nullptr, false);
    if (!data.is_object() || !data.contains("scenes") || !data["scenes"].is_array()) {
        LogError(std::string(resourcePath) + ": expected { \"scenes\": [ { \"name\", \"path\" } ] }");
        return false;
    }
    // Collected apart, so a bad entry leaves the current table as it was.
    std::vector<BuildEntry> entries;
    for (const auto& e : data["scenes"]) {
        if (!e.is_object() || !e.contains("name") || !e.contains("path") || !e["name"].is_string() ||
            !e["path"].is_string()) {
            LogError(std::string(resourcePath) + ": each scene needs a \"name\" and a \"path\"");
            return false;
        }
        entries.push_back({e["name"].get<std::string>(), e["path"].get<std::string>()});
    }
    SetBuildTable(std::move(entries));
    return true;
}

void SceneManager::SetBuildTable(std::vector<BuildEntry> entries) { M().buildTable = std::move(entries); }
const std::vector<SceneManager::BuildEntry>& SceneManager::BuildTable() { return M().buildTable; }

int SceneManager::BuildIndexOf(std::string_view name) {
    const auto& t = M().buildTable;
    for (size_t i = 0; i < t.size(); ++i)
        if (t[i].name == name || t[i].path == name) return static_cast<int>(i);
    return -1;
}

void SceneManager::LoadScene(int buildIndex, LoadSceneMode mode) {
    if (buildIndex < 0 || buildIndex >= static_cast<int>(M().buildTable.size())) {
        LogError("LoadScene: no scene with build index " + std::to_string(buildIndex));
        return;
    }
    M().syncLoads.push_back({buildIndex, mode});
}

void SceneManager::LoadScene(std::string_view name, LoadSceneMode mode) {
    int index = BuildIndexOf(name);
    if (index < 0) {
        LogError("LoadScene: no scene named \"" + std::string(name) + "\"");
        return;
    }
    LoadScene(index, mode);
}

std::shared_ptr<SceneLoadOperation> SceneManager::LoadSceneAsync(int buildIndex, LoadSceneMode mode) {
    auto op = std::make_shared<SceneLoadOperation>();
    op->buildIndex = buildIndex;
    op->mode = mode;
    op->staging = std::make_shared<SceneLoadOperation::Staging>();
    // A bad index, which includes the -1 of an unknown name, gives back an operation that is
    // already finished with its error set. It is neither queued nor tracked.
    if (buildIndex < 0 || buildIndex >= static_cast<int>(M().buildTable.size())) {
        op->error = "no scene with build index " + std::to_string(buildIndex);
        LogError("LoadSceneAsync: " + op->error);
        op->staging->parsed = true;
        op->Finish();
        return op;
    }
    auto file = Resources::Find(M().buildTable[buildIndex].path, {".json", ".scene.json"});
    auto staging = op->staging;
    staging->file = file ? file->file : M().buildTable[buildIndex].path;
    // The job shares ownership of the staging but not of the operation, so it can finish writing
    // even if Reset has dropped the load in the meantime.
    std::weak_ptr<SceneLoadOperation> weak = op;
    BackgroundJobs::Queue(
        [staging, found = file.has_value()] {
            if (!found) {
                staging->error = "missing scene file " + staging->file;
                return;
            }
            std::ifstream in(staging->file, std::ios::binary);
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (!in && !in.eof()) {
                staging->error = "cannot read " + staging->file;
                return;
            }
            ParseSceneFile(*staging, text);
        },
        [staging, weak] {
            staging->parsed = true;
            if (auto op = weak.lock(); op && !staging->error.empty()) {
                op->error = staging->error;
                LogError(op->error);
                op->Finish();
            }
        });
    // The queue holds the operation, so the load goes on when the caller drops the returned
    // pointer.
    M().asyncLoads.push_back(op);
    AsyncOperation::Track(op);
    return op;
}

std::shared_ptr<SceneLoadOperation> SceneManager::LoadSceneAsync(std::string_view name, LoadSceneMode mode) {
    return LoadSceneAsync(BuildIndexOf(name), mode);
}

std::shared_ptr<AsyncOperation> SceneManager::UnloadSceneAsync(Scene* scene) {
    auto op = std::make_shared<ManualOperation>();
    // The pointer is not checked here: RunSceneSwitch looks it up in the scene list. A scene that
    // is not listed, such as the persistent one, stays, and the operation still completes.
    M().unloads.push_back({scene, op});
    return op;
}

Scene* SceneManager::CreateScene(std::string name) {
    auto scene = std::make_unique<Scene>(std::move(name), -1);
    scene->SetLoaded(true);
    Scene* raw = scene.get();
    M().scenes.push_back(std::move(scene));
    if (!M().active) M().active = raw;
    return raw;
}

Scene* SceneManager::GetActiveScene() { return M().active; }

void SceneManager::SetActiveScene(Scene* scene) {
    if (!scene || scene == M().active) return;
    Scene* previous = M().active;
    M().active = scene;
    onActiveSceneChanged.Raise(previous, scene);
}

Scene* SceneManager::PersistentScene() {
    if (!M().persistent) {
        // Kept outside the scene list, so single loads, SceneCount and GetSceneByName pass it by.
        M().persistent = std::make_unique<Scene>("DontDestroyOnLoad", -1);
        M().persistent->SetLoaded(true);
    }
    return M().persistent.get();
}

size_t SceneManager::SceneCount() { return M().scenes.size(); }
Scene* SceneManager::GetSceneAt(size_t index) { return index < M().scenes.size() ? M().scenes[index].get() : nullptr; }

Scene* SceneManager::GetSceneByName(std::string_view name) {
    for (auto& s : M().scenes)
        if (s->Name() == name) return s.get();
    return nullptr;
}

void SceneManager::RunSceneSwitch() {
    // Unloads first, then loads at once, then background loads whose activation is allowed.
    auto unloads = std::move(M().unloads);
    // Requests that come in while this pass runs land in the emptied queue and wait for the next
    // call.
    M().unloads.clear();
    for (auto& [scene, op] : unloads) {
        Scene* target = scene;  // a plain name: clang 14 cannot capture a structured binding
        auto it = std::find_if(M().scenes.begin(), M().scenes.end(), [&](auto& s) { return s.get() == target; });
        if (it != M().scenes.end()) {
            auto owned = std::move(*it);
            M().scenes.erase(it);
            if (M().active == scene) M().active = M().scenes.empty() ? nullptr : M().scenes.front().get();
            DestroyScene(std::move(owned));
        }
        op->Complete();
    }

    auto loads = std::move(M().syncLoads);
    M().syncLoads.clear();
    // Loads run in the order asked for. A file that is missing or malformed is logged and skipped
    // before Switch, so the current scenes stay untouched.
    for (auto& load : loads) {
        SceneLoadOperation::Staging st;
        auto file = Resources::Find(M().buildTable[load.index].path, {".json", ".scene.json"});
        if (!file) {
            LogError("missing scene file for " + M().buildTable[load.index].name);
            continue;
        }
        st.file = file->file;
        std::ifstream in(st.file, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!ParseSceneFile(st, text)) {
            LogError(st.error);
            continue;
        }
        BuildSome(st, SIZE_MAX);
        Switch(std::move(st.scene), load.index, load.mode);
    }

    auto& async = M().asyncLoads;
    // Awake code and listeners may start new background loads, which grows this list. The loop
    // therefore goes by index, holds its own pointer to the operation and removes the entry before
    // it switches.
    for (size_t i = 0; i < async.size();) {
        auto op = async[i];
        if (op->IsDone()) {
            async.erase(async.begin() + i);
            continue;
        }
        if (op->ready && op->allowSceneActivation) {
            async.erase(async.begin() + i);
            Switch(std::move(op->staging->scene), op->buildIndex, op->mode);
            // Finished after the switch, so whoever waits for the operation finds the scene in
            // place.
            op->Finish();
            continue;
        }
        ++i;
    }
}

void SceneManager::Reset() {
    M().syncLoads.clear();
    M().asyncLoads.clear();
    M().unloads.clear();
    auto scenes = std::move(M().scenes);
    M().scenes.clear();
    M().active = nullptr;
    for (auto& s : scenes) DestroyScene(std::move(s));
    // The persistent scene is not in the list above, so it needs its own step.
    if (M().persistent) {
        auto persistent = std::move(M().persistent);
        DestroyScene(std::move(persistent));
    }
}

}  // namespace engine
