// The master configuration: a signed text from the server (the signature check first), and the
// version list it points at.
#include "FuzzSupport.h"
#include "services/CloudConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Engine();
    std::string text = fuzz::Text(data, size);
    vg::CloudConfig config(text, engine::DateTime(2026, 6, 1, 0, 0, 0, 0, engine::DateTimeKind::Utc));
    vg::CloudConfig::DecideVersion(text, "1.0.0", "Android");
    vg::CloudConfig::IsValidUserId(text);
    return 0;
}
