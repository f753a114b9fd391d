#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/app/Engine.h"
#include "engine/scene/SceneObject.h"

namespace engine::testing {

struct WorldOptions {
    double frameTime = 1.0 / 60.0;
    std::vector<std::string> extraAssetRoots{};  // searched before the packaged assets
    bool packagedAssets = true;
    std::string dataDir{};  // an existing folder to use (and keep) instead of a fresh one
    bool headless = true;   // false: the engine reports a session on a screen (still no window)
};

// A headless engine for tests and benchmarks: virtual clock, no window, a fresh data folder, an
// empty loaded scene. Destroying it tears everything down again.
class World {
public:
    explicit World(WorldOptions options = {});
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // A copy of the template at "res:Path" (or "Path"); fails the test when it does not exist.
    SceneObject& Instantiate(std::string_view path, SceneObject* parent = nullptr);
    SceneObject& Create(std::string name, SceneObject* parent = nullptr);

    void Step(int frames = 1);
    // Runs frames until the unscaled time has moved on by `seconds`.
    void RunFor(double seconds);
    // Runs frames until the unscaled time reaches `seconds` since the world began.
    void RunUntil(double seconds);

    VirtualClock& Clock();

    // Off for tests of what a frame sees while a background read is still under way.
    bool drainBackgroundReads = true;
    const std::string& DataDir() const { return dataDir; }

private:
    void Frame();
    std::string dataDir;
    bool ownsDataDir = true;
};

// A fresh empty folder under the system's temporary folder, removed by the caller.
std::string MakeTempDir(std::string_view prefix);

}  // namespace engine::testing

// The object's first component of type T; throws when there is none, so a test fails clearly.
namespace engine {
template <class T>
T& Get(SceneObject& object) {
    T* c = object.GetComponent<T>();
    if (!c) throw std::runtime_error("no such component on " + object.Name());
    return *c;
}
}  // namespace engine
