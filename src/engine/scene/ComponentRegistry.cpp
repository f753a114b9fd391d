#include <cxxabi.h>

#include <map>
#include <memory>

#include "engine/scene/ComponentType.h"

namespace engine {

namespace {
std::map<std::string, ComponentType*, std::less<>>& Names() {
    static std::map<std::string, ComponentType*, std::less<>> names;
    return names;
}
}  // namespace

std::string detail::ShortTypeName(const char* mangled) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                     std::free);
    std::string name = status == 0 && demangled ? demangled.get() : mangled;
    auto colon = name.rfind("::");
    return colon == std::string::npos ? name : name.substr(colon + 2);
}

void CastCache::Add(const void* key, std::ptrdiff_t offset) {
    if ((used + 1) * 2 > slots.size()) {
        std::vector<Slot> old = std::move(slots);
        slots.assign(old.empty() ? 16 : old.size() * 2, Slot{});
        used = 0;
        for (const Slot& s : old)
            if (s.key) Add(s.key, s.offset);
    }
    for (size_t i = Hash(key) & (slots.size() - 1);; i = (i + 1) & (slots.size() - 1)) {
        if (slots[i].key == key) return;
        if (!slots[i].key) {
            slots[i] = {key, offset};
            ++used;
            return;
        }
    }
}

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
