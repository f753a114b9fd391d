// What the real game reaches: the packaged content that the build table's scenes lead to
// (through resource addresses, nested templates and root-relative paths in fields), the content
// that game code names by path, and the component types that content places or game code adds.
// Gallery and inspection code (galleries, showcases, demos) does not count as the game.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace reach {

// One line of the allow-list: "<kind> <name>: <reason>".
struct Allowed {
    std::string kind, name, reason;
    int line = 0;
};
std::vector<Allowed> ReadAllowList(const std::string& file, std::vector<std::string>& errors);

class Content {
public:
    // Every JSON resource under the engine's resource roots, by resource path.
    Content();

    // Follows everything reachable from the build table's scenes and from the game code's
    // string literals (sources under `sourceDir`/src, gallery code left out).
    void FollowGame(const std::string& sourceDir);

    const std::set<std::string>& Reached() const { return reached; }
    const std::set<std::string>& PlacedTypes() const { return placed; }
    // Class names (without namespace) that game code adds with AddComponent<T>.
    const std::set<std::string>& AddedByCode() const { return added; }
    // Every "res:" address in any packaged JSON file or in game code, with where it stands.
    const std::map<std::string, std::string>& Addresses() const { return addresses; }

    static bool IsGalleryFile(const std::string& fileName);
    // The game's source files (src/, gallery code left out).
    static std::vector<std::string> GameSources(const std::string& sourceDir);
    // The string literals of one source file.
    static std::vector<std::string> Literals(const std::string& text);

private:
    void Visit(const std::string& path);
    void Walk(const nlohmann::json& value);
    // A string of content or code: the resources it names (a file, a folder, or a path prefix).
    void Follow(const std::string& text, bool fromCode);

    std::map<std::string, nlohmann::json> files;
    std::set<std::string> reached, placed, added;
    std::map<std::string, std::string> addresses;
    std::vector<std::string> pending;
    std::string root;  // the game's resource root
};

}  // namespace reach
