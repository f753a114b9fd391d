/*
 * Keeps one shared, type-erased instance per interface type in a single map. A lookup creates the
 * missing instance through the given maker, and setting one replaces or, with null, removes it.
 * Both first make sure the dispatcher is installed.
 */
#include "platform/Services.h"

#include <map>
#include <vector>

#include "platform/Dispatch.h"

namespace platform {
namespace {

std::map<std::type_index, std::shared_ptr<void>>& Map() {
    static std::map<std::type_index, std::shared_ptr<void>> map;
    return map;
}

}  // namespace

std::shared_ptr<void> Services::GetErased(std::type_index type, const std::function<std::shared_ptr<void>()>& make) {
    Dispatch::EnsureInstalled();
    auto& map = Map();
    auto it = map.find(type);
    if (it != map.end()) return it->second;
    // An empty maker means look only, so a missing service gives null.
    if (!make) return nullptr;
    auto made = make();
    map[type] = made;
    return made;
}

void Services::SetErased(std::type_index type, std::shared_ptr<void> impl) {
    Dispatch::EnsureInstalled();
    auto& map = Map();
    if (impl) {
        map[type] = std::move(impl);
    } else {
        map.erase(type);
    }
}

bool Services::HasErased(std::type_index type) { return Map().count(type) != 0; }

void Services::Reset() {
    // The services go away outside the map: their destructors may flush files.
    std::vector<std::shared_ptr<void>> doomed;
    // Once the map is cleared, a destructor that asks for a service no longer finds the ones being
    // torn down.
    for (auto& [type, impl] : Map()) doomed.push_back(std::move(impl));
    Map().clear();
    doomed.clear();
}

}  // namespace platform
