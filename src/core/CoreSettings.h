#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace vg {

// The platform settings file (assets/Platform/platform.json) as the core's file, HTTP and
// signature code reads it: keys, trusted certificates, limits. Read once, on first use.
class CoreSettings {
public:
    // The value of a top-level key, or null when missing or the file is unreadable.
    static nlohmann::json Get(const std::string& key);
    // Where the settings came from; empty when no file was found.
    static const std::string& Path();
    // Tests and release builds may substitute their own document (null restores the file's).
    static void Override(nlohmann::json document);
};

}  // namespace vg
