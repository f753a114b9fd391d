/*
 * Keeps a progress ratio and a dirty flag for each configured achievement, in two parallel arrays
 * indexed by the config's numeric id. Callers set progress by name or id, and ReportAll sends the
 * flagged entries to the platform's game service. Refresh goes the other way, replacing the local
 * values with the ones the service loads. The arrays are sized on first use, so the config's
 * achievement list must be filled before that.
 */
#include "services/Achievements.h"

#include <algorithm>
#include <cmath>

#include "platform/Services.h"
#include "platform/games/GameServices.h"
#include "services/GameServicesConfig.h"

namespace vg {

void Achievements::EnsureSized() {
    if (!sized) Clear();
}

// The arrays are as long as the achievement count, so an id at or above that count has no slot and
// its updates are dropped.
void Achievements::Clear() {
    const size_t n = GameServicesConfig::instance().achievements.size();
    progress.assign(n, 0.0f);
    dirty.assign(n, false);
    sized = true;
}

void Achievements::SetProgress(const std::string& name, float value) {
    const auto& list = GameServicesConfig::instance().achievements;
    auto it = list.find(name);
    if (it == list.end()) return;
    SetProgress(it->second.id, value);
}

void Achievements::SetProgress(const std::string& name, int value, int target) {
    // 3 of 4 gives 0.75 and 7 of 5 is clamped to 1; a zero target gives 0 instead of dividing by
    // zero.
    float ratio = target != 0 ? static_cast<float>(value) / static_cast<float>(target) : 0.0f;
    SetProgress(name, std::clamp(ratio, 0.0f, 1.0f));
}

void Achievements::SetProgress(int id, float value) {
    EnsureSized();
    if (id < 0 || static_cast<size_t>(id) >= progress.size() || !std::isfinite(value)) return;
    dirty[id] = progress[id] < value;
    progress[id] = value;
}

bool Achievements::IdIsValid(const std::string& name) {
    return GameServicesConfig::instance().achievements.count(name) != 0;
}

void Achievements::NoReport() {
    EnsureSized();
    std::fill(dirty.begin(), dirty.end(), false);
}

void Achievements::ReportAll() {
    EnsureSized();
    const auto& config = GameServicesConfig::instance();
    auto& services = platform::Services::Get<platform::GameServices>();
    for (const auto& name : config.AchievementOrder()) {
        const auto& entry = config.achievements.at(name);
        // A negative id becomes a huge size_t in the cast, so the bounds check rejects it too.
        if (static_cast<size_t>(entry.id) >= dirty.size() || !dirty[entry.id] || entry.gpgsID.empty()) continue;
        // The service takes percent, so a stored 0.75 goes out as 75.
        services.ReportProgress(entry.gpgsID, progress[entry.id] * 100.0, nullptr);
    }
}

void Achievements::Refresh() {
    platform::Services::Get<platform::GameServices>().LoadAchievements([](const std::vector<platform::Achievement>& loaded) {
        Clear();
        const auto& config = GameServicesConfig::instance();
        for (const auto& a : loaded) {
            auto name = NameForPlatformId(a.id);
            if (!name) continue;
            SetProgress(config.achievements.at(*name).id, static_cast<float>(a.percentCompleted * 0.01));
        }
        // SetProgress has just flagged the loaded values above zero; clearing the flags keeps
        // ReportAll from sending them straight back.
        NoReport();
    });
}

std::optional<std::string> Achievements::NameForPlatformId(const std::string& gpgsId) {
    // Entries may have an empty gpgsID, which an empty argument would otherwise match.
    if (gpgsId.empty()) return std::nullopt;
    for (const auto& [name, entry] : GameServicesConfig::instance().achievements)
        if (entry.gpgsID == gpgsId) return name;
    return std::nullopt;
}

float Achievements::Progress(int id) {
    EnsureSized();
    return id >= 0 && static_cast<size_t>(id) < progress.size() ? progress[id] : 0.0f;
}

bool Achievements::Dirty(int id) {
    EnsureSized();
    return id >= 0 && static_cast<size_t>(id) < dirty.size() && dirty[id];
}

float Achievements::GetProgress(const std::string& name) {
    const auto& list = GameServicesConfig::instance().achievements;
    auto it = list.find(name);
    return it == list.end() ? 0.0f : Progress(it->second.id);
}

bool Achievements::IsDirty(const std::string& name) {
    const auto& list = GameServicesConfig::instance().achievements;
    auto it = list.find(name);
    return it != list.end() && Dirty(it->second.id);
}

}  // namespace vg
