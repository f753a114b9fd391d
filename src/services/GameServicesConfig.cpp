/*
 * Turns a JSON text into maps from names to platform ids and keeps one loaded copy for the
 * process. The first call of instance() fills the holder behind Loaded(); Parse checks the
 * document and ReadSection fills one map per section. Bad input costs a warning and leaves names
 * or ids empty or missing, so callers must expect failed lookups. Reset destroys the held copy, so
 * a reference from instance() must not be kept across it.
 */
#include "services/GameServicesConfig.h"

#include <memory>

#include <nlohmann/json.hpp>

#include "core/Global.h"
#include "engine/core/Log.h"
#include "engine/resources/Resources.h"

namespace vg {

namespace {
std::unique_ptr<GameServicesConfig>& Loaded() {
    static std::unique_ptr<GameServicesConfig> config;
    return config;
}

// Reads one section in document order; entries that are not objects, or whose ids are not texts,
// are skipped with a warning (they still take their position so later ids stay put).
void ReadSection(const nlohmann::ordered_json& doc, const char* key, std::map<std::string, GameServicesConfig::Entry>& out,
                 std::vector<std::string>* order, const std::string& origin) {
    auto it = doc.find(key);
    if (it == doc.end()) return;
    if (!it->is_object()) {
        engine::LogWarning(origin + ": \"" + key + "\" is not an object; no entries read");
        return;
    }
    int next = 0;
    for (const auto& item : it->items()) {
        // Named references, not a structured binding: the lambda below captures them.
        const std::string& name = item.key();
        const auto& value = item.value();
        GameServicesConfig::Entry entry;
        // Counted for skipped entries too: in {"a": {}, "b": 5, "c": {}} the entry "c" gets id 2,
        // and "b" never reaches the map.
        entry.id = next++;
        // Added before the object check, so that index and id agree; a listed name may therefore
        // have no entry in the map.
        if (order) order->push_back(name);
        if (!value.is_object()) {
            engine::LogWarning(origin + ": \"" + key + "/" + name + "\" is not an object");
            continue;
        }
        auto text = [&](const char* field) {
            auto f = value.find(field);
            if (f == value.end()) return std::string();
            if (!f->is_string()) {
                engine::LogWarning(origin + ": \"" + key + "/" + name + "/" + field + "\" is not a text");
                return std::string();
            }
            return f->get<std::string>();
        };
        // An id that is absent or not a text is left empty, and the entry is stored all the same.
        entry.gcID = text("gcID");
        entry.gpgsID = text("gpgsID");
        out[name] = entry;
    }
}
}  // namespace

GameServicesConfig GameServicesConfig::Parse(const std::string& text, const std::string& origin) {
    GameServicesConfig config;
    // The ordered type keeps members in text order, which the ids depend on. The last argument
    // turns a syntax error into a discarded value instead of an exception.
    auto doc = nlohmann::ordered_json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        engine::LogWarning(origin + ": not a JSON object; no achievements or leaderboards");
        return config;
    }
    ReadSection(doc, "achievements", config.achievements, &config.achievementOrder, origin);
    ReadSection(doc, "leaderboards", config.leaderboards, nullptr, origin);
    return config;
}

GameServicesConfig& GameServicesConfig::instance() {
    auto& config = Loaded();
    if (!config) {
        const std::string path = Global::ResourceRoot().value_or("") + "/config";
        std::shared_ptr<engine::TextAsset> asset;
        if (engine::Resources::IsValidPath(path) && engine::Resources::Exists(path))
            asset = engine::Resources::Load<engine::TextAsset>(path);
        // A missing asset still creates an object, so later calls do not search for it again until
        // Reset.
        config = std::make_unique<GameServicesConfig>(asset ? Parse(asset->Text(), path) : GameServicesConfig{});
    }
    return *config;
}

void GameServicesConfig::Reset() { Loaded().reset(); }

}  // namespace vg
