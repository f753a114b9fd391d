#pragma once

#include <functional>
#include <optional>

#include "engine/routine/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/time/DateTime.h"

namespace vg {

// The trusted network clock's difference from the device clock, which timed rewards add to the
// device's UTC time so that setting the device clock forward gains nothing. Measured every hour
// from the "date" header of a configured public HTTPS site, and kept in "time.dat" in the
// temporary-cache folder so that it survives restarts.
class TimeChecker : public engine::Component {
public:
    static void Describe(engine::Fields<TimeChecker>&) {}
    static constexpr double THRESHOLD_IN_SECONDS = 120;
    static constexpr const char* FILE_NAME = "time.dat";

    // Adds the checker to the app root's object unless one exists.
    static void Create();
    static TimeChecker* instance() { return published.Get(); }
    // Network time minus device time; zero when within the threshold or no checker measured it.
    static engine::TimeSpan GetDifference() { return cachedDifference; }
    // One request for the network time: called back only with a time that a 200 answer's
    // "date" header gave.
    static void GetNistTime(std::function<void(engine::DateTime)> onResult);
    static std::string FilePath();

    static inline engine::TimeSpan cachedDifference{};
    engine::DateTime expiry;  // UTC of the next check

private:
    void Awake() override;
    void Update() override;
    void OnDestroy() override;
    static void Store(engine::TimeSpan difference);
    static void Load();
    static inline engine::Ref<TimeChecker> published;
};

}  // namespace vg
