/*
 * Keeps one table of 32 layer names for the program and converts between names, indexes and bit
 * masks. The methods reach it through Names, which fills in the built-in names on first use; Load
 * replaces them all and SetName changes one. A mask stores only bit positions, so Load should run
 * before masks are made from names.
 */
#include "engine/scene/Layers.h"

#include "engine/core/Log.h"
#include "engine/resources/Resources.h"
#include "engine/scene/Fields.h"

namespace engine {

std::array<std::string, 32>& Layers::Names() {
    static std::array<std::string, 32> names = [] {
        std::array<std::string, 32> n;
        n[0] = "Default";
        n[1] = "TransparentFX";
        n[2] = "Ignore Raycast";
        n[4] = "Water";
        n[5] = "UI";
        return n;
    }();
    return names;
}

bool Layers::Load(std::string_view resourcePath) {
    auto text = Resources::Load<TextAsset>(resourcePath);
    if (!text) return false;
    // With exceptions turned off, bad text yields a discarded value, which the is_object test
    // below rejects.
    Json data = Json::parse(text->Text(), nullptr, false);
    if (!data.is_object() || !data.contains("layers") || !data["layers"].is_array()) {
        LogError(std::string(resourcePath) + ": expected { \"layers\": [32 names] }");
        return false;
    }
    const Json& list = data["layers"];
    if (list.size() > 32) {
        LogError(std::string(resourcePath) + ": at most 32 layers");
        return false;
    }
    auto& names = Names();
    // Cleared only after every check has passed, so a failed Load keeps the old names. Success
    // drops the built-in ones too.
    names = {};
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].is_string()) names[i] = list[i].get<std::string>();
    }
    return true;
}

int Layers::NameToLayer(std::string_view name) {
    auto& names = Names();
    // Unnamed slots never match, and the lowest index wins for a repeated name.
    for (int i = 0; i < 32; ++i)
        if (!names[i].empty() && names[i] == name) return i;
    return -1;
}

const std::string& Layers::LayerToName(int layer) {
    static const std::string none;
    return layer >= 0 && layer < 32 ? Names()[layer] : none;
}

uint32_t Layers::GetMask(std::initializer_list<std::string_view> names) {
    uint32_t mask = 0;
    for (auto n : names) {
        int layer = NameToLayer(n);
        // Unknown names add no bit. With the built-in table, Water and UI give 16 | 32 = 48.
        if (layer >= 0) mask |= 1u << layer;
    }
    return mask;
}

void Layers::SetName(int layer, std::string name) {
    if (layer >= 0 && layer < 32) Names()[layer] = std::move(name);
}

}  // namespace engine
