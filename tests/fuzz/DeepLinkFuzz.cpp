// A deep link as the system hands it over: the address, its query's arguments, and the log line.
#include "FuzzSupport.h"
#include "engine/core/LogText.h"
#include "engine/text/Uri.h"
#include "services/DeepLinks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string link = fuzz::Text(data, size);
    if (engine::LogText(link).size() > 200 + 64 + 4 * 200) __builtin_trap();
    auto uri = engine::Uri::Parse(link);
    if (!uri) return 0;
    vg::DeepLinks::ParseQuery(uri->query);
    vg::DeepLinks::ParseQuery(link);
    return 0;
}
