// The network clock: a time server's Date header, and the stored difference (8 bytes) that the
// game's server time adds to the clock.
#include "FuzzSupport.h"
#include "core/TavrelHttp.h"
#include "data/GameData.h"
#include "services/TimeChecker.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    engine::DateTime time;
    if (vg::TavrelHttp::TryParseDate(fuzz::Text(data, size), time)) {
        (void)(engine::DateTime(2026, 6, 1, 0, 0, 0, 0, engine::DateTimeKind::Utc) - time);
        vg::TavrelHttp::DateString(time);
    }
    if (size >= 8) {
        uint64_t ticks = 0;
        for (int i = 0; i < 8; ++i) ticks |= static_cast<uint64_t>(data[i]) << (8 * i);
        vg::TimeChecker::cachedDifference = engine::TimeSpan(static_cast<int64_t>(ticks));
        vg::GameData::ServerTime();
        vg::TimeChecker::cachedDifference = engine::TimeSpan();
    }
    return 0;
}
