#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/event/Event.h"
#include "engine/routine/AsyncOperation.h"
#include "engine/scene/Scene.h"

namespace engine {

enum class LoadSceneMode { Single, Additive };

class SceneLoadOperation;

// Loads, switches and unloads scenes from the build table (assets/ProjectSettings/scenes.json).
class SceneManager {
public:
    struct BuildEntry {
        std::string name;
        std::string path;  // resource path of the scene file ("Scenes/Splash")
    };

    // Reads the build table; false (with a logged reason) when it is missing or malformed.
    static bool LoadBuildTable(std::string_view resourcePath = "ProjectSettings/scenes");
    static void SetBuildTable(std::vector<BuildEntry> entries);
    static const std::vector<BuildEntry>& BuildTable();
    static int BuildIndexOf(std::string_view name);

    // Takes effect at the next frame's scene switch.
    static void LoadScene(int buildIndex, LoadSceneMode mode = LoadSceneMode::Single);
    static void LoadScene(std::string_view name, LoadSceneMode mode = LoadSceneMode::Single);
    // Reads and prepares in the background; with activation held, progress stops at 0.9.
    static std::shared_ptr<SceneLoadOperation> LoadSceneAsync(int buildIndex,
                                                              LoadSceneMode mode = LoadSceneMode::Single);
    static std::shared_ptr<SceneLoadOperation> LoadSceneAsync(std::string_view name,
                                                              LoadSceneMode mode = LoadSceneMode::Single);
    static std::shared_ptr<AsyncOperation> UnloadSceneAsync(Scene* scene);

    // A new empty scene, loaded at once (tools and tests build into it).
    static Scene* CreateScene(std::string name);
    static Scene* GetActiveScene();
    static void SetActiveScene(Scene* scene);
    static Scene* PersistentScene();
    static size_t SceneCount();
    static Scene* GetSceneAt(size_t index);
    static Scene* GetSceneByName(std::string_view name);

    // How much of a background load is built per frame.
    static inline LoadPriority backgroundLoadingPriority = LoadPriority::Normal;

    static inline Event<Scene&, LoadSceneMode> onSceneLoaded;
    // A loaded scene is about to wake its objects (the scenes a single load replaces are gone).
    static inline Event<Scene&, LoadSceneMode> onSceneActivating;
    static inline Event<Scene&> onSceneUnloaded;
    static inline Event<Scene*, Scene*> onActiveSceneChanged;

    // The frame loop's scene switch phase.
    static void RunSceneSwitch();
    // How many single loads have switched in since the start (the frame loop restarts its fixed
    // steps with each).
    static inline uint64_t singleLoads = 0;
    // Tests and shutdown: every scene and object goes.
    static void Reset();
};

// A background scene load. Set `allowSceneActivation` to false to hold the switch: progress then
// stops at 0.9 and the operation stays not done until it is set to true again.
class SceneLoadOperation : public AsyncOperation {
public:
    bool allowSceneActivation = true;
    int BuildIndex() const { return buildIndex; }
    const std::string& Error() const { return error; }
    bool Poll() override;

private:
    friend class SceneManager;
    friend struct SceneManagerState;
    int buildIndex = -1;
    LoadSceneMode mode = LoadSceneMode::Single;
    std::string error;

public:
    // Engine use. The scene file is read and parsed on a worker, then its objects are built on
    // the main thread over several frames, inactive until the switch.
    struct Staging;

private:
    std::shared_ptr<Staging> staging;
    bool ready = false;  // built, waiting for the switch
};

}  // namespace engine
