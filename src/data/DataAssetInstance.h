#pragma once

#include <memory>
#include <string>

#include "core/Global.h"
#include "engine/core/Log.h"
#include "engine/resources/Resources.h"

namespace vg {

// The published instance of a data asset of the game folder: loaded at its first use, and again
// after the engine has unloaded it. A missing asset is logged once per attempt and reads as none.
template <class T>
class DataAssetInstance {
public:
    explicit DataAssetInstance(std::string name) : name(std::move(name)) {}

    std::shared_ptr<T> Get() {
        if (auto live = instance.lock()) return live;
        std::string path = Global::ResourceRoot().value_or("Gruvel") + "/" + name;
        auto loaded = engine::Resources::Load<T>(path);
        if (!loaded) engine::LogError("data asset missing: " + path);
        instance = loaded;
        return loaded;
    }
    // Publishes an asset loaded elsewhere (tests and tools use their own); null forgets it.
    void Set(const std::shared_ptr<T>& asset) { instance = asset; }
    void Forget(const T* asset) {
        if (instance.lock().get() == asset) instance.reset();
    }

private:
    std::string name;
    std::weak_ptr<T> instance;
};

}  // namespace vg
