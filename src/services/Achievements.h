#pragma once

#include <map>
#include <string>

namespace vg {

// The game-services achievements: local progress per achievement (0 to 1) and the report of
// what grew since it was last reported. For now every achievement is known by its name and
// reported under it; the configured ids and the refresh after sign-in come with the
// game-services work.
class Achievements {
public:
    // Progress 0 to 1; marks the achievement for the next report only when it grew.
    static void SetProgress(const std::string& name, float progress);
    // progress / target, clamped to 0..1.
    static void SetProgress(const std::string& name, int progress, int target);
    // Reports every marked achievement's progress in percent; the marks stay.
    static void ReportAll();

    static float GetProgress(const std::string& name);
    static bool IsDirty(const std::string& name);
    static void Clear();

private:
    static inline std::map<std::string, float> progress;
    static inline std::map<std::string, bool> dirty;
};

}  // namespace vg
