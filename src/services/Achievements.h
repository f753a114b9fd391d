#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vg {

// The player's progress towards each configured achievement (0 to 1), reported to the game
// services only where it grew since the last setting, always by the platform's id.
class Achievements {
public:
    static void SetProgress(const std::string& name, float progress);
    // progress / target, clamped to 0..1.
    static void SetProgress(const std::string& name, int progress, int target);
    static void SetProgress(int id, float progress);

    static bool IdIsValid(const std::string& name);
    // Every achievement back to 0 and not to be reported, sized to the configuration.
    static void Clear();
    static void NoReport();
    // Reports every grown achievement in percent, without waiting for answers.
    static void ReportAll();
    // Mirrors the platform's progress (after a sign-in); only later growth is reported.
    static void Refresh();
    // The configured name whose platform id is `gpgsId`.
    static std::optional<std::string> NameForPlatformId(const std::string& gpgsId);

    static float Progress(int id);
    static bool Dirty(int id);
    // By name; an unknown name reads as 0 and not marked.
    static float GetProgress(const std::string& name);
    static bool IsDirty(const std::string& name);

private:
    static void EnsureSized();
    static inline std::vector<float> progress;
    static inline std::vector<bool> dirty;
    static inline bool sized = false;
};

}  // namespace vg
