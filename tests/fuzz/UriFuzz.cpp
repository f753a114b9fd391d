// Addresses: whatever parses must print as an address that parses again to the same parts.
#include "FuzzSupport.h"
#include "engine/text/Uri.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto uri = engine::Uri::Parse(fuzz::Text(data, size));
    if (!uri) return 0;
    std::string text = uri->ToString();
    auto again = engine::Uri::Parse(text);
    if (!again || again->ToString() != text) __builtin_trap();
    return 0;
}
