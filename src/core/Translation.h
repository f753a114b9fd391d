#pragma once

#include <string>

namespace vg {

// Text keys to the current language's text. For now every key reads as itself; the tables and
// their remote patches come with the localisation work.
class Translation {
public:
    static std::string Get(const std::string& key) { return key; }
};

}  // namespace vg
