#pragma once

#include <map>
#include <memory>
#include <string>

namespace engine::ui {

// The shader and float properties a graphic draws with ("UI/Default" with "_Saturation", a
// distance-field shader, a line shader with "_Alpha"). The renderer maps the shader name to its
// own program; graphics without one draw with the default.
class UiMaterial {
public:
    std::string shader = "UI/Default";
    std::map<std::string, float, std::less<>> floats;

    float GetFloat(std::string_view name, float fallback = 0) const {
        auto it = floats.find(name);
        return it == floats.end() ? fallback : it->second;
    }
    void SetFloat(const std::string& name, float value) { floats[name] = value; }
    // A copy that can change without touching the shared one.
    std::shared_ptr<UiMaterial> Clone() const { return std::make_shared<UiMaterial>(*this); }
};

}  // namespace engine::ui
