// The download cache's metadata file (".info").
#include "FuzzSupport.h"
#include "core/DownloadCache.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto json = nlohmann::json::parse(fuzz::Text(data, size), nullptr, false);
    if (json.is_discarded()) return 0;
    // Any well-formed JSON, even a bare number or array, reaches FromJson; the result is then
    // queried and written back out as JSON.
    auto info = vg::DownloadCache::CacheFileInfo::FromJson(json, "entry");
    info.CanSatisfy(0, 99);
    info.IsComplete();
    info.ToJson().dump();
    return 0;
}
