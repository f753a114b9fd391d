#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// An app version of two to four numeric parts ("1.0", "1.2.3", "1.2.3.4"). A missing part
// is -1, so "1.2" < "1.2.0".
struct Version {
    int major = 0, minor = 0, build = -1, revision = -1;

    static std::optional<Version> Parse(std::string_view text);  // surrounding spaces allowed
    std::string ToString() const;

    friend auto operator<=>(const Version&, const Version&) = default;
};

}  // namespace engine
