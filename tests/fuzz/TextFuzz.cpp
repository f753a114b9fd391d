// Text utilities fed from outside: number parsing and formatting, patterns, case mapping.
#include "FuzzSupport.h"
#include "engine/text/Case.h"
#include "engine/text/Format.h"
#include "engine/text/Numbers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text = fuzz::Text(data, size);
    engine::ParseInt(text);
    engine::ParseInt64(text);
    engine::ParseFloat(text);
    engine::ParseDouble(text);
    // The first line is a number format, the rest a pattern.
    size_t newline = text.find('\n');
    std::string format = text.substr(0, newline);
    std::string pattern = newline == std::string::npos ? "" : text.substr(newline + 1);
    engine::TryFormatInt(-1234567, format);
    engine::TryFormatUInt(1234567, format);
    engine::TryFormatReal(-1234.5678, format);
    engine::TryFormatReal(1e300, format);
    engine::Format(pattern, 42, 2.5, std::string("text"));
    engine::ToUpper(text);
    engine::ToUpper(text, "tr");
    return 0;
}
