#pragma once

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/math/Color.h"
#include "engine/render/Texture.h"

namespace engine {
struct ResourceLoader;
}

namespace engine::render {

enum class BlendMode { Opaque, Alpha, Additive };

// What a named shader is: how it blends and where it sorts. The back end holds the programs.
struct ShaderInfo {
    std::string name;
    BlendMode blend = BlendMode::Opaque;
    int queue = 2000;  // opaque 2000, transparent 3000 and above draw back to front
    bool depthWrite = true;
    bool cull = true;
    bool billboard = false;  // particles, lines and trails: expanded towards the camera
};

// The shaders we have: "Unlit/VertexColor", "Lit/VertexColor", "Lit/Transparent", "Unlit/Texture",
// "BakedWorld", "BakedWorld/WarmCool", "Sky", "Particles/Alpha", "Particles/Additive", "Line", "UI".
const ShaderInfo* FindShader(const std::string& name);
const std::vector<ShaderInfo>& AllShaders();

class RenderTexture;

struct TextureProperty {
    std::shared_ptr<Texture2D> texture;
    std::shared_ptr<RenderTexture> renderTexture;  // sampled instead of `texture` when set
    glm::vec2 offset{0, 0};
    glm::vec2 scale{1, 1};
};

// A shader by name and named properties. Properties a material lacks fall back to the global
// ones (Material::SetGlobalFloat and friends), then to the shader's defaults.
class Material {
public:
    Material() = default;
    explicit Material(std::string shaderName);
    Material(const Material&) = default;  // per-instance copies
    Material& operator=(const Material&) = default;

    std::string name;

    const std::string& ShaderName() const { return shader; }
    const ShaderInfo& Shader() const { return *info; }
    // False (and the shader kept) for a name we have no shader for.
    bool SetShader(const std::string& shaderName);
    int RenderQueue() const { return renderQueue >= 0 ? renderQueue : info->queue; }
    void SetRenderQueue(int queue) { renderQueue = queue; }

    void SetFloat(const std::string& property, float value) { floats[property] = value; }
    void SetColor(const std::string& property, const Color& value) { colors[property] = value; }
    void SetVector(const std::string& property, const glm::vec4& value) { vectors[property] = value; }
    void SetTexture(const std::string& property, std::shared_ptr<Texture2D> texture);
    void SetTextureOffset(const std::string& property, glm::vec2 offset) { textures[property].offset = offset; }
    void SetTextureScale(const std::string& property, glm::vec2 scale) { textures[property].scale = scale; }
    void SetTexture(const std::string& property, std::shared_ptr<RenderTexture> target) {
        textures[property].renderTexture = std::move(target);
    }
    void SetCubeMap(const std::string& property, std::shared_ptr<CubeMap> cube) { cubes[property] = std::move(cube); }

    // This material's value, else the global one, else the fallback.
    float GetFloat(const std::string& property, float fallback = 0) const;
    Color GetColor(const std::string& property, Color fallback = Color::White()) const;
    glm::vec4 GetVector(const std::string& property, glm::vec4 fallback = glm::vec4(0)) const;
    const TextureProperty* GetTexture(const std::string& property) const;
    std::shared_ptr<CubeMap> GetCubeMap(const std::string& property) const;
    bool HasProperty(const std::string& property) const;

    // "_Color" and "_MainTex".
    Color MainColor() const { return GetColor("_Color"); }
    void SetMainColor(const Color& c) { SetColor("_Color", c); }
    std::shared_ptr<Texture2D> MainTexture() const;
    void SetMainTexture(std::shared_ptr<Texture2D> t) { SetTexture("_MainTex", std::move(t)); }

    const std::map<std::string, float>& Floats() const { return floats; }
    const std::map<std::string, Color>& Colors() const { return colors; }
    const std::map<std::string, glm::vec4>& Vectors() const { return vectors; }
    const std::map<std::string, TextureProperty>& Textures() const { return textures; }
    const std::map<std::string, std::shared_ptr<CubeMap>>& CubeMaps() const { return cubes; }

    // Shared by every material that does not set its own.
    static void SetGlobalFloat(const std::string& property, float value);
    static void SetGlobalColor(const std::string& property, const Color& value);
    static void SetGlobalVector(const std::string& property, const glm::vec4& value);
    static const float* GlobalFloat(const std::string& property);
    static const Color* GlobalColor(const std::string& property);
    static const glm::vec4* GlobalVector(const std::string& property);
    static void ClearGlobals();

    // "*.mat.json" (see docs/render.md). Errors name the source and the JSON location.
    static std::shared_ptr<Material> FromJson(const nlohmann::ordered_json& data, const std::string& source,
                                              std::string& error);
    static ResourceLoader MakeLoader();

private:
    std::string shader = "Unlit/VertexColor";
    const ShaderInfo* info = FindShader("Unlit/VertexColor");
    int renderQueue = -1;
    std::map<std::string, float> floats;
    std::map<std::string, Color> colors;
    std::map<std::string, glm::vec4> vectors;
    std::map<std::string, TextureProperty> textures;
    std::map<std::string, std::shared_ptr<CubeMap>> cubes;
};

}  // namespace engine::render
