/*
 * Keeps one JSON document behind a mutex and answers lookups from it. Get and Path take the lock
 * and call LoadLocked, which reads the file the first time and returns at once afterwards;
 * Override puts another document in its place or clears it, so that the next lookup reads the file
 * again.
 */
#include "core/CoreSettings.h"

#include "engine/io/Files.h"
#include "engine/resources/Resources.h"

#include <mutex>
#include <optional>

namespace vg {

namespace {
struct State {
    std::mutex mutex;
    std::optional<nlohmann::json> document;
    std::string path;
};
State& S() {
    static State state;
    return state;
}

void LoadLocked(State& s) {
    if (s.document) return;
    // Set before the search: a missing or malformed file leaves an empty object, and later lookups
    // do not search again.
    s.document = nlohmann::json::object();
    std::string path;
    if (auto found = engine::Resources::Find("Platform/platform", {".json"})) path = found->file;
#ifdef VG_ASSETS_DIR
    if (path.empty() && engine::Files::Exists(VG_ASSETS_DIR "/Platform/platform.json"))
        path = VG_ASSETS_DIR "/Platform/platform.json";
#endif
    if (path.empty()) return;
    if (auto text = engine::Files::ReadAllText(path)) {
        auto doc = nlohmann::json::parse(*text, nullptr, false);
        if (doc.is_object()) {
            s.document = std::move(doc);
            s.path = path;
        }
    }
}
}  // namespace

nlohmann::json CoreSettings::Get(const std::string& key) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    LoadLocked(s);
    auto it = s.document->find(key);
    // Returned by value, so the result outlives the lock and a later Override.
    return it == s.document->end() ? nlohmann::json() : *it;
}

const std::string& CoreSettings::Path() {
    State& s = S();
    std::lock_guard lock(s.mutex);
    LoadLocked(s);
    return s.path;
}

void CoreSettings::Override(nlohmann::json document) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    if (document.is_object()) {
        s.document = std::move(document);
        s.path.clear();
    } else {
        s.document.reset();
        s.path.clear();
    }
}

}  // namespace vg
