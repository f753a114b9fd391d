#pragma once

// assetgen: each kind of recipe (tools/assetgen/recipes/<kind>/*.json) has one generator.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace assetgen {

using Json = nlohmann::ordered_json;

// A recipe failed: where in it and what.
struct RecipeError {
    std::string where, what;
};

// Writes into the generated asset folder; `output` is the recipe's resource path ("Common/Sky/Day").
using Generator = std::function<void(const Json& recipe, const std::filesystem::path& outRoot)>;

std::map<std::string, Generator>& Kinds();
struct RegisterKind {
    RegisterKind(const std::string& kind, Generator g) { Kinds()[kind] = std::move(g); }
};

// Shared helpers.
struct Rgba {
    float r = 0, g = 0, b = 0, a = 1;
};
Rgba ColourAt(const Json& recipe, const std::string& key, Rgba fallback);
Rgba ParseColour(const Json& v, const std::string& where);
float NumberAt(const Json& recipe, const std::string& key, float fallback);
std::string OutputOf(const Json& recipe);
// RGBA rows from the top; written through a temporary file and renamed into place.
void WritePng(const std::filesystem::path& file, int width, int height, const std::vector<uint8_t>& rgba);
void WriteJpeg(const std::filesystem::path& file, int width, int height, const std::vector<uint8_t>& rgba, int quality);
void WriteText(const std::filesystem::path& file, const std::string& text);
uint8_t Byte(float v);

// Smooth value noise in [0, 1].
float Noise3(float x, float y, float z, uint32_t seed);
float Fbm(float x, float y, float z, uint32_t seed, int octaves);

}  // namespace assetgen
