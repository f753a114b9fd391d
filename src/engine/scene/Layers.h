#pragma once

#include <array>
#include <string>
#include <string_view>

namespace engine {

// The 32 named layers (assets/ProjectSettings/layers.json) and the layer masks made of them.
class Layers {
public:
    static bool Load(std::string_view resourcePath = "ProjectSettings/layers");
    static int NameToLayer(std::string_view name);  // -1 for an unknown name
    static const std::string& LayerToName(int layer);
    static uint32_t GetMask(std::initializer_list<std::string_view> names);
    static void SetName(int layer, std::string name);

private:
    static std::array<std::string, 32>& Names();
};

}  // namespace engine
