#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace platform {

// The services' identifiers, keys, addresses and behaviour settings: the packaged
// assets/Platform/platform.json, then the user's "platform.json" in the data folder, then what
// tests override, each merged over the one before (JSON merge patch). Values are read by JSON
// pointer ("/ads/units/rewarded"). None of them is ever written to a log.
class Settings {
public:
    static const nlohmann::json& Root();  // loads on first use

    static nlohmann::json Value(std::string_view pointer);  // null when absent
    static std::string String(std::string_view pointer, std::string_view fallback = "");
    static double Number(std::string_view pointer, double fallback = 0);
    static int Int(std::string_view pointer, int fallback = 0);
    static bool Flag(std::string_view pointer, bool fallback = false);

    static void Override(const nlohmann::json& patch);  // tests and developer tools
    static void Reset();                                // forget overrides; reload on next use
    // Problems found while loading (an unreadable or malformed file); empty when all was well.
    static const std::string& LoadProblem();
};

}  // namespace platform
