/*
 * Keeps the table from data names to component types, and fills the per-type cache of cast
 * results. The types live elsewhere as statics, so the table holds plain pointers and frees
 * nothing.
 */
#include <cxxabi.h>

#include <map>
#include <memory>

#include "engine/scene/ComponentType.h"

namespace engine {

namespace {
// A function-local static, so registrations made by static initialisers find the map built
// whatever order they run in.
std::map<std::string, ComponentType*, std::less<>>& Names() {
    static std::map<std::string, ComponentType*, std::less<>> names;
    return names;
}
}  // namespace

std::string detail::ShortTypeName(const char* mangled) {
    int status = 0;
    // The demangler allocates with malloc, hence std::free as the deleter.
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                     std::free);
    std::string name = status == 0 && demangled ? demangled.get() : mangled;
    auto colon = name.rfind("::");
    return colon == std::string::npos ? name : name.substr(colon + 2);
}

void CastCache::Add(const void* key, std::ptrdiff_t offset) {
    // Growing before the table is over half full keeps empty slots, which end the probe loops: at
    // capacity 16 the ninth entry doubles it to 32.
    if ((used + 1) * 2 > capacity) {
        Slot* old = slots;
        const size_t oldCapacity = capacity;
        capacity = old ? capacity * 2 : 16;
        slots = new Slot[capacity];
        used = 0;
        for (size_t i = 0; i < oldCapacity; ++i)
            if (old[i].key) Add(old[i].key, old[i].offset);
        delete[] old;
    }
    for (size_t i = Hash(key) & (capacity - 1);; i = (i + 1) & (capacity - 1)) {
        if (slots[i].key == key) return;
        if (!slots[i].key) {
            slots[i] = {key, offset};
            ++used;
            return;
        }
    }
}

// A name registered twice keeps the later type.
void ComponentRegistry::Add(ComponentType& type) { Names()[type.name] = &type; }

const ComponentType* ComponentRegistry::Find(std::string_view name) {
    auto it = Names().find(name);
    return it == Names().end() ? nullptr : it->second;
}

std::vector<const ComponentType*> ComponentRegistry::All() {
    std::vector<const ComponentType*> all;
    for (auto& [name, type] : Names()) all.push_back(type);
    return all;
}

}  // namespace engine
