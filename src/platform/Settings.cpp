/*
 * Builds one JSON tree from the packaged file, the user's file and the overrides, and answers
 * lookups from it. The tree is built lazily: the first read loads it, and changing or forgetting
 * overrides only marks it stale for the next read. Typed getters share one checked path that falls
 * back on the caller's default. A single mutex guards the tree, the overrides and the problem
 * text.
 */
#include "platform/Settings.h"

#include <mutex>
#include <optional>
#include <set>

#include "engine/core/Log.h"
#include "engine/device/Device.h"
#include "engine/io/Files.h"
#include "engine/io/JsonRead.h"
#include "engine/resources/Resources.h"

namespace platform {
namespace {

struct State {
    std::recursive_mutex mutex;
    bool loaded = false;
    nlohmann::json root = nlohmann::json::object();
    nlohmann::json overrides = nlohmann::json::object();
    std::string problem;
};

State& S() {
    static State s;
    return s;
}

void MergeFile(State& s, const std::string& path, bool required) {
    auto text = engine::Files::ReadAllText(path);
    if (!text) {
        if (required) s.problem += "cannot read " + path + "; ";
        return;
    }
    auto doc = nlohmann::json::parse(*text, nullptr, false);
    // Covers broken text as well, because a discarded parse result is not an object either.
    if (!doc.is_object()) {
        s.problem += "not a JSON object: " + path + "; ";
        engine::LogError("platform settings: " + path + " is not a JSON object; ignored");
        return;
    }
    // Merging goes key by key: {"ads":{"fillRate":0.5}} changes that one value and leaves the
    // other "ads" keys alone, while a null removes its key.
    s.root.merge_patch(doc);
}

// Starts from an empty tree so that nothing from an earlier load survives. The order of the merges
// is the precedence: the later one wins.
void Load(State& s) {
    s.root = nlohmann::json::object();
    s.problem.clear();
    if (auto file = engine::Resources::Find("Platform/platform", {".json"})) {
        MergeFile(s, file->file, true);
    } else {
        s.problem += "no packaged Platform/platform.json; ";
    }
    const std::string& data = engine::Device::PersistentDataPath();
    if (!data.empty() && engine::Files::Exists(data + "/platform.json")) MergeFile(s, data + "/platform.json", false);
    s.root.merge_patch(s.overrides);
    s.loaded = true;
}

// Returns a copy, which stays valid after the lock is released and the tree is reloaded. A
// malformed pointer, such as "ads/seed" without its leading slash, makes the library throw and
// counts as absent.
std::optional<nlohmann::json> At(std::string_view pointer) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    if (!s.loaded) Load(s);
    try {
        nlohmann::json::json_pointer p{std::string(pointer)};
        if (!s.root.contains(p)) return std::nullopt;
        return s.root.at(p);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

const nlohmann::json& Settings::Root() {
    State& s = S();
    std::lock_guard lock(s.mutex);
    if (!s.loaded) Load(s);
    return s.root;
}

nlohmann::json Settings::Value(std::string_view pointer) { return At(pointer).value_or(nlohmann::json()); }

namespace {
// The setting through the checked JSON read; the fallback (and one warning per setting) when the
// value is of the wrong type, out of range or not finite.
template <class T>
T Checked(std::string_view pointer, T fallback) {
    auto v = At(pointer);
    // An absent setting takes the fallback silently; only a present but unusable value is warned
    // about.
    if (!v) return fallback;
    if (auto value = engine::JsonAs<T>(*v)) return *value;
    static std::mutex mutex;
    // One set exists for each `T`, and a reload does not empty it. A setting read both as a whole
    // number and as a double can therefore warn twice.
    static std::set<std::string, std::less<>> warned;
    std::lock_guard lock(mutex);
    if (warned.insert(std::string(pointer)).second)
        engine::LogWarning("settings: \"" + std::string(pointer) + "\" must be " + engine::JsonExpected<T>() +
                           "; using the default");
    return fallback;
}
}  // namespace

std::string Settings::String(std::string_view pointer, std::string_view fallback) {
    return Checked<std::string>(pointer, std::string(fallback));
}

double Settings::Number(std::string_view pointer, double fallback) { return Checked<double>(pointer, fallback); }

int Settings::Int(std::string_view pointer, int fallback) {
    // A whole number in int's range; 2.5 or 1e300 is the default, never a cast.
    return Checked<int>(pointer, fallback);
}

bool Settings::Flag(std::string_view pointer, bool fallback) { return Checked<bool>(pointer, fallback); }

void Settings::Override(const nlohmann::json& patch) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    // Patches add up over several calls. A null takes back an earlier override of that key, so the
    // value from the files shows again.
    s.overrides.merge_patch(patch);
    s.loaded = false;
}

void Settings::Reset() {
    State& s = S();
    std::lock_guard lock(s.mutex);
    s.overrides = nlohmann::json::object();
    s.loaded = false;
}

const std::string& Settings::LoadProblem() {
    State& s = S();
    std::lock_guard lock(s.mutex);
    if (!s.loaded) Load(s);
    return s.problem;
}

}  // namespace platform
