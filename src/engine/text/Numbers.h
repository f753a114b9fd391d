#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Number parsing and printing in the game's fixed culture, "en-AU": "." decimal separator,
// "," group separator. Numeric formats are the usual standard ones (D, F, N, P, X, E, G, R,
// each with an optional precision) and custom ones ("0", "00", "0.0", "#,0", "#.##", "0%").
namespace engine {

// Leading and trailing white space, a leading sign and "," group separators are accepted;
// anything else that is not part of the number makes the parse fail.
std::optional<int> ParseInt(std::string_view text);
std::optional<int64_t> ParseInt64(std::string_view text);
// As above, plus a "." decimal part, an exponent ("1e5") and "NaN" / "Infinity".
std::optional<float> ParseFloat(std::string_view text);
std::optional<double> ParseDouble(std::string_view text);

// An empty format prints the shortest text that reads back to the same value (0.1f -> "0.1").
// An unusable format prints with the empty format.
std::string ToString(double value, std::string_view format = "");
std::string ToString(float value, std::string_view format = "");
std::string ToString(int value, std::string_view format = "");
std::string ToString(unsigned value, std::string_view format = "");
std::string ToString(int64_t value, std::string_view format = "");
std::string ToString(uint64_t value, std::string_view format = "");

// The same formatting, reporting an unusable format (e.g. "D2" on a real, "Q") as nothing.
// `bits` is the width of the original integer type (for "X" of negative numbers).
std::optional<std::string> TryFormatInt(int64_t value, std::string_view format, int bits = 64);
std::optional<std::string> TryFormatUInt(uint64_t value, std::string_view format);
std::optional<std::string> TryFormatReal(double value, std::string_view format, bool isFloat = false);

}  // namespace engine
