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
