#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/Global.h"
#include "engine/core/Log.h"
#include "engine/resources/DataAsset.h"

namespace vg {

// What every item catalogue shares: an ordered list of records whose position is the item's index
// everywhere (save masks, selections, prizes, replays), an id-to-index map built once when the
// asset is enabled, and a published instance that loads the asset again after it was unloaded.
// `Set` names its resource path (`ResourcePath()`) and its largest size (`kMaxItems`).
template <class Set, class Record>
class ItemCatalogue : public engine::DataAsset {
public:
    std::vector<Record> data;

    // The published catalogue; loads it at once when none is published or it was unloaded.
    // Records are held by plain pointers all over the game (a vehicle's info, a rider's costume,
    // shop tiles), so a catalogue once loaded stays loaded: the engine's sweep of unused assets
    // between screens must not pull the records from under them.
    static std::shared_ptr<Set> Instance() {
        if (auto live = instance.lock()) return live;
        auto loaded = engine::Resources::Load<Set>(Set::ResourcePath());
        if (!loaded) engine::LogError("catalogue missing: " + Set::ResourcePath());
        instance = loaded;
        pinned = loaded;
        return loaded;
    }

    // Publishes a catalogue loaded elsewhere (tests and tools use their own); null forgets it.
    static void SetInstance(const std::shared_ptr<Set>& set) {
        instance = set;
        pinned = set;
    }

    int Count() const { return static_cast<int>(data.size()); }
    // -1 for an unknown id.
    int GetIndex(std::string_view id) const {
        auto it = idToIndex.find(id);
        return it == idToIndex.end() ? -1 : it->second;
    }
    // Null for a negative index or one past the end.
    const Record* GetData(int index) const {
        return index >= 0 && index < Count() ? &data[static_cast<size_t>(index)] : nullptr;
    }
    const Record* GetData(std::string_view id) const { return GetData(GetIndex(id)); }

protected:
    void OnEnable() override {
        if (data.empty() || !idToIndex.empty()) return;
        if (data.size() > Set::kMaxItems) {
            // The save's masks hold no more; items past them could never be owned.
            engine::LogError(Path() + ": " + std::to_string(data.size()) + " items, only the first " +
                             std::to_string(Set::kMaxItems) + " are used");
            data.resize(Set::kMaxItems);
        }
        for (size_t i = 0; i < data.size(); ++i) {
            data[i].index = static_cast<int>(i);
            idToIndex[data[i].id] = static_cast<int>(i);  // a repeated id maps to its last place
        }
    }
    void OnDestroy() override {
        if (instance.lock().get() == this) instance.reset();
    }

    // The game's resource folder ("Gruvel"), for catalogues kept under it.
    static std::string UnderRoot(const std::string& name) { return Global::ResourceRoot().value_or("Gruvel") + "/" + name; }

    std::map<std::string, int, std::less<>> idToIndex;
    static inline std::weak_ptr<Set> instance;
    static inline std::shared_ptr<Set> pinned;
};

// A set of catalogue items as the garage groups them (icon per set).
struct ItemSet {
    std::string ID;
    std::string icon;
    static void Describe(engine::Fields<ItemSet>& f) {
        f.Field("ID", &ItemSet::ID);
        f.Field("icon", &ItemSet::icon);
    }
};

}  // namespace vg
