/*
 * Works out which packaged JSON content and component types the game gets to, and parses the list
 * of exceptions. The constructor loads the JSON files and gathers their addresses; FollowGame then
 * starts from rule files, scene paths and the string literals of game code. Follow turns a string
 * into resource paths and hands them to Visit, which queues a file once; the loop at the end of
 * FollowGame runs Walk over each queued file, and Walk sends its strings back to Follow. The
 * result sets are complete only once FollowGame has returned.
 */
#include "reach/Reach.h"

#include <algorithm>
#include <functional>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "engine/resources/Resources.h"
#include "engine/scene/SceneManager.h"

namespace fs = std::filesystem;

namespace reach {

namespace {

// A file that cannot be opened gives an empty string, not an error; FollowGame relies on that for
// roots without a ResourceRoot.txt.
std::string ReadText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Trim(std::string s) {
    auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    while (!s.empty() && blank(static_cast<unsigned char>(s.back()))) s.pop_back();
    size_t i = 0;
    while (i < s.size() && blank(static_cast<unsigned char>(s[i]))) ++i;
    return s.substr(i);
}

}  // namespace

// A bad line adds a message and is left out while reading goes on, so one call reports all of
// them. Messages are appended to `errors`, which is not cleared first. Duplicate entries are kept.
std::vector<Allowed> ReadAllowList(const std::string& file, std::vector<std::string>& errors) {
    std::vector<Allowed> out;
    std::ifstream in(file);
    if (!in) {
        errors.push_back("cannot read " + file);
        return out;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Blank and comment lines count too, so the number in a message matches the line in the
        // file.
        ++number;
        std::string text = Trim(line);
        if (text.empty() || text[0] == '#') continue;
        Allowed a;
        a.line = number;
        size_t space = text.find(' ');
        size_t colon = text.find(':', space == std::string::npos ? 0 : space);
        if (space == std::string::npos || colon == std::string::npos) {
            errors.push_back("line " + std::to_string(number) + ": not \"<kind> <name>: <reason>\"");
            continue;
        }
        a.kind = text.substr(0, space);
        a.name = Trim(text.substr(space + 1, colon - space - 1));
        // A hook's name holds "::": the reason starts at the first colon that is not part of one.
        while (colon + 1 < text.size() && text[colon + 1] == ':') {
            // In "hook Foo::bar: not used here" the first colon is at 8 with another right after
            // it, so the search resumes at 10 and finds the one at 13. A space follows that one,
            // so the name is "Foo::bar".
            size_t next = text.find(':', colon + 2);
            if (next == std::string::npos) {
                colon = std::string::npos;
                break;
            }
            colon = next;
        }
        if (colon == std::string::npos) {
            errors.push_back("line " + std::to_string(number) + ": no reason");
            continue;
        }
        a.name = Trim(text.substr(space + 1, colon - space - 1));
        a.reason = Trim(text.substr(colon + 1));
        if (a.kind != "component" && a.kind != "hook" && a.kind != "address")
            errors.push_back("line " + std::to_string(number) + ": kind \"" + a.kind + "\" is none of component, hook, address");
        else if (a.reason.size() < 10)
            errors.push_back("line " + std::to_string(number) + ": " + a.name + " needs a reason");
        else
            out.push_back(a);
    }
    return out;
}

// Files are keyed by their path under the root, with forward slashes and no extension:
// "UI/Menu.json" becomes "UI/Menu". Roots that are not directories and files that do not parse are
// skipped without a message.
Content::Content() {
    for (const auto& root : engine::Resources::Roots()) {
        if (!fs::is_directory(root)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            if (!entry.is_regular_file() || entry.path().extension() != ".json") continue;
            std::string path = fs::relative(entry.path(), root).replace_extension().generic_string();
            if (files.count(path)) continue;  // the first root wins, as for the engine
            // The last argument turns parse exceptions off; bad JSON comes back as a discarded
            // value instead.
            auto json = nlohmann::json::parse(ReadText(entry.path()), nullptr, false);
            if (json.is_discarded()) continue;
            files.emplace(path, std::move(json));
        }
    }
    // Every address that any file names, reachable or not: each must resolve.
    std::function<void(const nlohmann::json&, const std::string&)> addressesOf = [&](const nlohmann::json& v, const std::string& where) {
        if (v.is_object() || v.is_array()) {
            for (const auto& child : v) addressesOf(child, where);
        } else if (v.is_string()) {
            const auto& s = v.get_ref<const std::string&>();
            // emplace keeps the first file that names an address, and `files` is sorted by path,
            // so the recorded place does not change between runs.
            if (s.rfind("res:", 0) == 0) addresses.emplace(s.substr(4), where);
        }
    };
    for (const auto& [path, json] : files) addressesOf(json, path);
}

bool Content::IsGalleryFile(const std::string& fileName) {
    static const std::regex gallery("Gallery|Showcase|Demo");
    return std::regex_search(fileName, gallery);
}

std::vector<std::string> Content::GameSources(const std::string& sourceDir) {
    std::vector<std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(sourceDir) / "src")) {
        if (!entry.is_regular_file()) continue;
        auto ext = entry.path().extension();
        if (ext != ".cpp" && ext != ".h") continue;
        if (IsGalleryFile(entry.path().filename().string())) continue;
        out.push_back(entry.path().string());
    }
    // Directory order is unspecified. FollowGame records the first source file that names an
    // address, so sorting keeps that choice stable.
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> Content::Literals(const std::string& text) {
    std::vector<std::string> out;
    bool lineComment = false, blockComment = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        char n = i + 1 < text.size() ? text[i + 1] : '\0';
        if (lineComment) {
            if (c == '\n') lineComment = false;
            continue;
        }
        if (blockComment) {
            // Steps over the slash as well, so that it cannot be taken for the start of another
            // comment.
            if (c == '*' && n == '/') blockComment = false, ++i;
            continue;
        }
        if (c == '/' && n == '/') {
            lineComment = true;
            continue;
        }
        if (c == '/' && n == '*') {
            blockComment = true;
            continue;
        }
        if (c == '\'') {  // a character literal, so that '"' opens no string
            for (++i; i < text.size() && text[i] != '\''; ++i)
                if (text[i] == '\\') ++i;
            continue;
        }
        if (c != '"') continue;
        std::string s;
        for (++i; i < text.size() && text[i] != '"'; ++i) {
            // Drops the backslash and keeps the character after it, so an escaped quote does not
            // end the string; \n yields the letter n.
            if (text[i] == '\\' && i + 1 < text.size()) ++i;
            s += text[i];
        }
        out.push_back(s);
    }
    return out;
}

// The root has to be known before the first Follow, which uses it to complete root-relative paths.
// The starting points only fill `pending`; no file is walked until the last loop.
void Content::FollowGame(const std::string& sourceDir) {
    // The game's own resource root ("Gruvel"): sections, props and vehicles are named relative to it.
    for (const auto& r : engine::Resources::Roots()) {
        std::string text = Trim(ReadText(fs::path(r) / "ResourceRoot.txt"));
        if (!text.empty()) {
            root = text;
            break;
        }
    }
    // The road's rule files name sections and props by their file names under the root.
    std::map<std::string, std::vector<std::string>> byName;
    // The added slash keeps out a folder whose name merely begins with the root's. Without a root
    // the map stays empty and the next loop skips everything.
    for (const auto& [path, json] : files)
        if (!root.empty() && path.rfind(root + "/", 0) == 0) byName[fs::path(path).filename().string()].push_back(path);
    for (const auto& r : engine::Resources::Roots()) {
        if (root.empty() || !fs::is_directory(fs::path(r) / root)) continue;
        for (const auto& entry : fs::directory_iterator(fs::path(r) / root)) {
            if (entry.path().extension() != ".txt") continue;
            std::string text = ReadText(entry.path());
            static const std::regex word(R"([A-Za-z_][A-Za-z0-9_]*)");
            for (std::sregex_iterator m(text.begin(), text.end(), word), end; m != end; ++m) {
                // One word may match files in several folders under the root, and all of them are
                // visited.
                auto found = byName.find(m->str());
                if (found != byName.end())
                    for (const auto& path : found->second) Visit(path);
            }
        }
    }
    for (const auto& scene : engine::SceneManager::BuildTable()) Follow(scene.path, false);
    static const std::regex addComponent(R"(AddComponent<\s*(?:[A-Za-z_]\w*::)*([A-Za-z_]\w*)\s*>)");
    for (const auto& file : GameSources(sourceDir)) {
        std::string text = ReadText(file);
        for (const auto& literal : Literals(text)) {
            // The constructor saw only JSON, so addresses in code are added here; one that a JSON
            // file already names keeps that file as its place.
            if (literal.rfind("res:", 0) == 0) addresses.emplace(literal.substr(4), fs::path(file).filename().string());
            Follow(literal, true);
        }
        // The capture is the last part of the name: AddComponent<vg::HUDManager> adds
        // "HUDManager".
        for (std::sregex_iterator m(text.begin(), text.end(), addComponent), end; m != end; ++m) added.insert((*m)[1]);
    }
    while (!pending.empty()) {
        // Copied and popped before the walk, because Walk can push onto `pending` and move its
        // elements. The lookup cannot fail, since Visit queues only paths found in `files`.
        std::string path = pending.back();
        pending.pop_back();
        Walk(files.at(path));
    }
}

// `reached` doubles as the visited mark: a path is queued at most once, so files that name each
// other do not loop forever.
void Content::Visit(const std::string& path) {
    if (!files.count(path) || !reached.insert(path).second) return;
    pending.push_back(path);
}

void Content::Walk(const nlohmann::json& value) {
    if (value.is_object()) {
        auto components = value.find("components");
        if (components != value.end() && components->is_array()) {
            for (const auto& c : *components) {
                if (c.is_object() && c.contains("type") && c["type"].is_string()) placed.insert(c["type"].get<std::string>());
            }
        }
        // Goes through the components again as ordinary children, to follow the strings in their
        // fields. Object keys are not followed.
        for (const auto& child : value) Walk(child);
    } else if (value.is_array()) {
        for (const auto& child : value) Walk(child);
    } else if (value.is_string()) {
        Follow(value.get_ref<const std::string&>(), false);
    }
}

void Content::Follow(const std::string& text, bool fromCode) {
    bool address = text.rfind("res:", 0) == 0;
    std::string path = address ? text.substr(4) : text;
    if (path.find('/') == std::string::npos && !address) return;
    if (path.empty() || path.size() > 200) return;
    // Content and prose strings with spaces name nothing; a folder that game code names ends in
    // a slash and may hold one ("Common/Map Dioramas/" + name).
    if (path.find(' ') != std::string::npos && !(fromCode && path.back() == '/')) return;
    if (!root.empty() && !files.count(path)) {
        // Root-relative paths: "Sections/Loop" in data, "/Sections/" + name in code.
        std::string relative = path[0] == '/' ? root + path : root + "/" + path;
        // With root "Gruvel", "Sections/Loop" is completed only if "Gruvel/Sections/Loop" is a
        // file. "/Sections/" from code becomes "Gruvel/Sections/" without that check, because it
        // is a prefix for the loop below to match.
        if (files.count(relative) || (fromCode && path[0] == '/')) path = relative;
    }
    if (files.count(path)) {
        Visit(path);
        return;
    }
    // A folder or a path prefix ("Gruvel/Vehicles/" + name, LoadAll("Common/Props")) reaches
    // everything under it; a prefix of one segment ("UI/") is too loose to say anything.
    std::string prefix = path;
    size_t slash = prefix.find('/');
    if (slash == std::string::npos || slash + 1 >= prefix.size()) {
        if (!fromCode && !address) return;
        if (slash == std::string::npos) return;
        // "Gruvel/" alone: nothing.
        return;
    }
    // The map is sorted, so the keys that share a prefix stand together from lower_bound on, and
    // the first mismatch ends the loop. "Common/Prop" from content does not reach
    // "Common/Props/Tree", because an "s" and not a slash follows the prefix; from code it does.
    for (auto it = files.lower_bound(prefix); it != files.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it) {
        // A literal prefix follows file names ("Props/Tree_"); content names whole folders only.
        bool folderBoundary = prefix.back() == '/' || it->first.size() == prefix.size() || it->first[prefix.size()] == '/';
        if (fromCode || folderBoundary) Visit(it->first);
    }
}

}  // namespace reach
