/*
 * Measures how far the device clock is from a web server's clock and keeps the result in static
 * memory and in an eight-byte file. Awake restores the stored value, so a difference is available
 * before any request answers. Update then starts a request when the expiry has passed, and its
 * answer goes through Store, which replaces both copies.
 */
#include "services/TimeChecker.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

#include "core/Global.h"
#include "core/TavrelHttp.h"
#include "engine/device/Device.h"
#include "engine/io/Files.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/SceneObject.h"
#include "engine/time/WallClock.h"
#include "platform/Settings.h"
#include "services/Analytics.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(vg::TimeChecker, "TimeChecker");

std::string TimeChecker::FilePath() { return engine::Device::TemporaryCachePath() + "/" + FILE_NAME; }

void TimeChecker::Create() {
    if (published || !Global::instance) return;
    Global::instance->Owner().AddComponent<TimeChecker>();
}

void TimeChecker::Awake() {
    published = this;
    cachedDifference = {};
    Load();
    // Expiry equal to now makes the check due as soon as Update sees a later clock reading,
    // instead of an hour after start.
    expiry = engine::WallClock::UtcNow();
}

void TimeChecker::OnDestroy() {
    // Awake lets the newest component take over the published reference, so an older one being
    // destroyed must leave it alone.
    if (published.Get() == this) published = nullptr;
}

void TimeChecker::Update() {
    const auto now = engine::WallClock::UtcNow();
    if (!(expiry < now)) return;
    // Moving the expiry before the request also keeps the following frames from starting more
    // requests while this one is pending.
    expiry = now.AddHours(1);  // the hour counts from the start of the check, whatever comes of it
    GetNistTime([](engine::DateTime network) {
        auto difference = network - engine::WallClock::UtcNow();
        // Small differences count as none: 90 seconds becomes zero, while -300 seconds (device
        // five minutes ahead) is kept.
        if (std::fabs(difference.TotalSeconds()) < THRESHOLD_IN_SECONDS) difference = {};
        Store(difference);
    });
}

void TimeChecker::GetNistTime(std::function<void(engine::DateTime)> onResult) {
    const std::string address = platform::Settings::String("/timeChecker/uri");
    if (address.empty() || !onResult) return;
    auto http = TavrelHttp::Request("GET", address);
    http->onResponse = [onResult](TavrelHttp& response) {
        if (response.StatusCode() != 200) return;
        engine::DateTime time;
        if (TavrelHttp::TryParseDate(response.ResponseHeader("date"), time)) onResult(time);
    };
}

void TimeChecker::Store(engine::TimeSpan difference) {
    cachedDifference = difference;
    const int64_t ticks = difference.ticks;
    uint8_t bytes[8];
    // Lowest byte first, whatever the processor's byte order, and Load must mirror it. Ticks of
    // 258 give 2, 1 and six zeros; the unsigned cast lets negative differences keep their bit
    // pattern.
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(static_cast<uint64_t>(ticks) >> (8 * i));
    if (!engine::Files::SafeReplace(FilePath(), bytes, sizeof bytes))
        Analytics::LogException(std::make_exception_ptr(std::runtime_error("time.dat could not be written")));
}

void TimeChecker::Load() {
    if (!engine::Files::Exists(FilePath())) return;
    auto bytes = engine::Files::ReadAllBytes(FilePath());
    // A file that fails this test leaves the zero difference that Awake set before calling Load.
    if (!bytes || bytes->size() != 8) {
        Analytics::LogException(std::make_exception_ptr(std::runtime_error("time.dat is unreadable or not 8 bytes")));
        return;
    }
    uint64_t ticks = 0;
    for (int i = 0; i < 8; ++i) ticks |= static_cast<uint64_t>((*bytes)[i]) << (8 * i);
    cachedDifference = engine::TimeSpan(static_cast<int64_t>(ticks));
}

}  // namespace vg
