#include "services/Achievements.h"

#include <algorithm>

#include "platform/Services.h"
#include "platform/games/GameServices.h"

namespace vg {

void Achievements::SetProgress(const std::string& name, float value) {
    float old = progress.contains(name) ? progress[name] : 0.0f;
    dirty[name] = old < value;
    progress[name] = value;
}

void Achievements::SetProgress(const std::string& name, int value, int target) {
    float fraction = target != 0 ? static_cast<float>(value) / static_cast<float>(target) : 0.0f;
    SetProgress(name, std::clamp(fraction, 0.0f, 1.0f));
}

void Achievements::ReportAll() {
    auto& services = platform::Services::Get<platform::GameServices>();
    for (const auto& [name, marked] : dirty) {
        if (!marked || name.empty()) continue;
        services.ReportProgress(name, static_cast<double>(progress[name]) * 100.0, [](bool) {});
    }
}

float Achievements::GetProgress(const std::string& name) {
    auto it = progress.find(name);
    return it == progress.end() ? 0.0f : it->second;
}

bool Achievements::IsDirty(const std::string& name) {
    auto it = dirty.find(name);
    return it != dirty.end() && it->second;
}

void Achievements::Clear() {
    progress.clear();
    dirty.clear();
}

}  // namespace vg
