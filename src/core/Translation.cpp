/*
 * Picks the language, loads its tables and answers text lookups from them. The first call to
 * instance() builds everything from packaged resources and starts a patch pass; later calls start
 * another once the content has expired. A pass goes through three fetches, each begun in the
 * callback of the one before: the cloud configuration, the patch configuration it names, then the
 * listed tables, which are merged together at the end. The static patch state marks a running pass
 * and numbers the generation, so late answers can be recognised and dropped.
 */
#include "core/Translation.h"

#include <algorithm>
#include <set>

#include <nlohmann/json.hpp>

#include "core/DownloadCache.h"
#include "core/Global.h"
#include "core/TavrelHttp.h"
#include "engine/core/Log.h"
#include "engine/device/Device.h"
#include "engine/resources/Resources.h"
#include "engine/text/TextUtil.h"
#include "engine/time/WallClock.h"
#include "services/CloudConfig.h"

namespace vg {

namespace {

constexpr const char* kPrefix = "t9n:";
std::unique_ptr<DownloadCache> cache;  // "translations", made with the instance
constexpr double kRetrySeconds = 60 * 60;      // after a pass that found nothing to patch with
constexpr double kMinimumExpirySeconds = 5 * 60;

// Keys that FormatList has already warned about. Its insert succeeds once per key, which keeps a
// text formatted over and over from filling the log.
std::set<std::string, std::less<>>& LoggedPatterns() {
    static std::set<std::string, std::less<>> keys;
    return keys;
}

// Relies on the two arrays having the same order: "fr" stands at index 4, where the number is 14.
// The code must match whole; anything else gives the unknown number, which Build turns into
// English.
int DeviceSystemLanguage() {
    const std::string& code = engine::Device::SystemLanguage();
    for (size_t i = 0; i < Translation::LANGUAGE_CODES.size(); ++i) {
        if (code == Translation::LANGUAGE_CODES[i]) return Translation::SYSTEM_LANGUAGES[i];
    }
    return Translation::kSystemLanguageUnknown;
}

std::optional<std::string> ResourceText(const std::string& path) {
    if (!engine::Resources::IsValidPath(path)) return std::nullopt;
    if (auto text = engine::Resources::Load<engine::TextAsset>(path)) return text->Text();
    return std::nullopt;
}

std::optional<Translation::Table> LoadTable(const std::string& path) {
    auto text = ResourceText(path);
    if (!text) return std::nullopt;
    auto table = Translation::JsonToTable(*text);
    if (!table) engine::LogWarning("translation table " + path + " is not a JSON object");
    return table;
}

}  // namespace

// ---- the tables ----

std::optional<Translation::Table> Translation::JsonToTable(std::string_view text) {
    // The last argument turns exceptions off, so malformed text comes back as a discarded value.
    nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    Table table;
    for (auto it = json.begin(); it != json.end(); ++it) {
        if (it.value().is_string()) {
            table[it.key()] = it.value().get<std::string>();
        } else {
            // The key is kept without a text rather than skipped. It still counts as found in a
            // lookup, and in a merge it replaces the text of a lower layer.
            table[it.key()] = std::nullopt;
        }
    }
    return table;
}

// Keys that newTable lacks stay as they are. The result decides whether a patch pass raises its
// event, so an equal text must not count as a change.
bool Translation::UpdateTranslationTable(const Table& newTable, Table& oldTable) {
    bool changed = false;
    for (const auto& [key, text] : newTable) {
        auto it = oldTable.find(key);
        if (it == oldTable.end()) {
            oldTable.emplace(key, text);
            changed = true;
        } else if (it->second != text) {
            it->second = text;
            changed = true;
        }
    }
    return changed;
}

// Layers are merged from general to specific and the later one wins: the common table, the game's
// table, the additional common folders, then the additional game folders. When both base tables
// are missing the result is nothing, and the additional folders are not read.
std::optional<Translation::Table> Translation::LoadLayers(const std::string& code) {
    const std::string root = Global::ResourceRoot().value_or("");
    std::optional<Table> table = LoadTable("Common/Translation/" + code);
    std::optional<Table> game = LoadTable(root + "/Translation/" + code);
    if (!table) {
        table = std::move(game);
    } else if (game) {
        UpdateTranslationTable(*game, *table);
    }
    if (!table) return std::nullopt;
    auto merge = [&](const std::string& path) {
        if (auto layer = LoadTable(path)) UpdateTranslationTable(*layer, *table);
    };
    if (Global::instance) {
        if (auto folders = Global::instance->GetAdditionalCommonTranslationFiles()) {
            for (const auto& f : *folders) merge("Common/Translation/" + f + "/" + code);
        }
        if (auto folders = Global::instance->GetAdditionalTranslationFiles()) {
            for (const auto& f : *folders) merge(root + "/Translation/" + f + "/" + code);
        }
    }
    return table;
}

std::vector<std::string> Translation::GetValidLanguages() {
    if (auto text = ResourceText("ValidLanguages")) return engine::Split(*text, ',');
    return {LANGUAGE_CODES.begin(), LANGUAGE_CODES.end()};
}

// The marks are the decimal separator, then the group separator, so 1234.5 is written 1.234,5
// under "de" and 1,234.5 under "en".
TranslationCulture Translation::CultureFor(std::string_view code) {
    // Separators as the usual culture data gives them for each language's main country.
    static const std::map<std::string, TranslationCulture, std::less<>> cultures = {
        {"en", {"en-US", {".", ","}}},          {"cs", {"cs-CZ", {",", "\u00A0"}}},
        {"zh-CN", {"zh-CN", {".", ","}}},       {"ja", {"ja-JP", {".", ","}}},
        {"fr", {"fr-FR", {",", "\u202F"}}},     {"de", {"de-DE", {",", "."}}},
        {"ko", {"ko-KR", {".", ","}}},          {"it", {"it-IT", {",", "."}}},
        {"ru", {"ru-RU", {",", "\u00A0"}}},     {"zh-TW", {"zh-TW", {".", ","}}},
        {"sv", {"sv-SE", {",", "\u00A0"}}},     {"da", {"da-DK", {",", "."}}},
        {"vi", {"vi-VN", {",", "."}}},          {"id", {"id-ID", {",", "."}}},
        {"th", {"th-TH", {".", ","}}},          {"es", {"es-ES", {",", "."}}},
        {"no", {"nb-NO", {",", "\u00A0"}}},     {"pt-PT", {"pt-PT", {",", "\u00A0"}}},
    };
    auto it = cultures.find(code);
    return it != cultures.end() ? it->second : TranslationCulture{"en-AU", {".", ","}};
}

// ---- the instance ----

Translation::~Translation() = default;

Translation& Translation::instance() {
    if (!instance_) {
        // Published before the first patch pass: its requests ask for the language.
        instance_.reset(new Translation());
        instance_->Build();
        if (!TavrelHttp::language) TavrelHttp::language = [] { return Translation::CurrentLanguage(); };
        // Comes after Build because the answers are merged into the tables it loads. While the
        // pass runs, PatchExpired gives false, so a nested call to instance() from a request does
        // not start a second one.
        PatchTranslationTable();
    } else if (PatchExpired()) {
        PatchTranslationTable();
    }
    return *instance_;
}

// A system number outside the list, such as 43 for unknown or 6 for Chinese without a script,
// leaves the code at "en". A listed language that the build does not allow also falls back to
// "en", even if the allowed list omits that code.
void Translation::Build() {
    if (!systemLanguage) systemLanguage = &DeviceSystemLanguage;
    int system = systemLanguage();
    std::string code = "en";
    for (size_t i = 0; i < SYSTEM_LANGUAGES.size(); ++i) {
        if (SYSTEM_LANGUAGES[i] == system) {
            code = LANGUAGE_CODES[i];
            break;
        }
    }
    auto valid = GetValidLanguages();
    if (std::find(valid.begin(), valid.end(), code) == valid.end()) code = "en";
    Language = code;
    CultureInfo = CultureFor(code);
    if (!cache) cache = std::make_unique<DownloadCache>("translations", false, 0, false);
    lookupTable = LoadLayers(Language);
    // For English the main table already holds these texts, so no second copy is loaded.
    if (Language != "en") englishTable = LoadLayers("en");
}

DownloadCache* Translation::Cache() { return cache.get(); }

std::optional<std::string> Translation::Find(std::string_view key) const {
    if (!lookupTable) return std::string(key);
    // A key present without a text ends the search here: Lookup gives nothing and Get gives the
    // empty text, with no fallback to English.
    if (auto it = lookupTable->find(key); it != lookupTable->end()) return it->second;
    if (englishTable) {
        if (auto it = englishTable->find(key); it != englishTable->end()) return it->second;
    }
    return std::string(key);
}

std::optional<std::string> Translation::Lookup(std::string_view key) { return instance().Find(key); }

std::string Translation::Get(std::string_view key) { return Lookup(key).value_or(std::string()); }

std::string Translation::Str(const std::optional<std::string>& input) {
    if (!input) return {};
    // The 4 is the length of kPrefix and must change with it: "t9n:popup.okay" looks up
    // "popup.okay".
    if (engine::StartsWith(*input, kPrefix)) return Get(std::string_view(*input).substr(4));
    return *input;
}

std::string Translation::FormatList(std::string_view key, std::initializer_list<engine::FormatArg> args) {
    Translation& self = instance();
    std::string pattern = self.Find(key).value_or(std::string());
    int unresolved = 0;
    std::string text = engine::Format(self.CultureInfo.numbers, pattern, args, &unresolved);
    if (unresolved > 0 && LoggedPatterns().insert(std::string(key)).second) {
        engine::LogWarning("translation \"" + std::string(key) + "\" (" + self.Language +
                           ") has a placeholder without an argument or a malformed one");
    }
    return text;
}

// ---- patch passes ----

bool Translation::PatchExpired() {
    // A running pass must not be doubled, and the minimum value means that no expiry has been set
    // yet, so there is nothing to renew.
    if (patching || patchContentExpires == engine::DateTime::MinValue()) return false;
    return engine::WallClock::UtcNow() > patchContentExpires;
}

// Closes a pass that has no tables to merge; the given time decides when a read may start the
// next.
void Translation::EndPass(engine::DateTime expires) {
    patchContentExpires = expires;
    patching = false;
}

void Translation::PatchTranslationTable() {
    patching = true;
    const int pass = generation;
    CloudConfig::GetCurrent([pass](std::shared_ptr<const CloudConfig> config) {
        // After a reset the numbers differ and the answer is dropped. It leaves the patching flag
        // alone, since that may by then belong to a newer pass.
        if (pass != generation || !instance_ || !cache) return;
        auto now = engine::WallClock::UtcNow();
        if (!config || !config->translationPatchConfigUri || config->translationPatchConfigUri->empty()) {
            EndPass(now.AddSeconds(kRetrySeconds));
            return;
        }
        const std::string configUri = *config->translationPatchConfigUri;
        cache->FetchText(configUri, [pass, configUri](std::optional<std::string> text) {
            if (pass != generation || !instance_ || !cache) return;
            auto now = engine::WallClock::UtcNow();
            if (!text || text->empty()) {
                EndPass(now.AddSeconds(kRetrySeconds));
                return;
            }
            engine::DateTime expires = now.AddSeconds(kMinimumExpirySeconds);
            // The file's own expiry counts when it is later than the five-minute minimum: one
            // minute is raised to five, two hours stay two hours.
            if (const auto* info = cache->GetFileInfo(configUri, true); info && info->bExpires) {
                expires = std::max(expires, info->expiry);
            }
            // Set directly rather than through EndPass, because the tables are still to come and
            // the patching flag has to stay up until they are merged.
            patchContentExpires = expires;
            nlohmann::json json = nlohmann::json::parse(*text, nullptr, false);
            if (json.is_discarded() || !json.is_object() || !json.contains("Tables") || !json["Tables"].is_array()) {
                EndPass(now.AddSeconds(kRetrySeconds));
                return;
            }
            const nlohmann::json& tables = json["Tables"];
            struct Pending {
                std::vector<std::optional<std::string>> slots;
                size_t outstanding = 0;
            };
            // Shared by the callbacks of all tables. Each answer goes into the slot of its table,
            // so merging follows the order of the list and not the order of arrival, and a later
            // table wins over an earlier one.
            auto pending = std::make_shared<Pending>();
            pending->slots.resize(tables.size());
            // The full count is set before the first fetch. Counting up inside the loop would let
            // an answer that arrives at once reach zero and finish the pass too early.
            pending->outstanding = tables.size();
            auto finish = [pass, pending] {
                if (pass != generation || !instance_) return;
                bool changed = false;
                for (const auto& slot : pending->slots) {
                    if (!slot || slot->empty()) continue;
                    auto table = JsonToTable(*slot);
                    if (!table) {
                        engine::LogWarning("a translation patch table is not a JSON object");
                        continue;
                    }
                    // Patch texts can arrive when no packaged table was found; an empty table
                    // gives them a place.
                    if (!instance_->lookupTable) instance_->lookupTable.emplace();
                    changed |= UpdateTranslationTable(*table, *instance_->lookupTable);
                }
                // Cleared before the event is raised, so listeners already see the pass as ended.
                patching = false;
                if (changed) onUpdateTranslationTable();
            };
            // With no tables there is no callback to count down, and the patching flag would stay
            // up and block later passes.
            if (tables.empty()) {
                finish();
                return;
            }
            for (size_t i = 0; i < tables.size(); ++i) {
                std::string base = tables[i].is_string() ? tables[i].get<std::string>() : std::string();
                // An entry that is empty or not a string counts as answered; otherwise the count
                // would never reach zero.
                if (base.empty()) {
                    if (--pending->outstanding == 0) finish();
                    continue;
                }
                std::string uri = base + "/" + instance_->Language + ".json";
                cache->FetchText(uri, [pass, pending, i, finish](std::optional<std::string> table) {
                    if (pass != generation) return;
                    pending->slots[i] = std::move(table);
                    if (--pending->outstanding == 0) finish();
                });
            }
        });
    });
}

void Translation::ResetForTests() {
    // Answers still under way carry the old number and fail their comparison, so they cannot write
    // into an instance built after the reset.
    ++generation;
    if (instance_) TavrelHttp::language = nullptr;
    instance_.reset();
    cache.reset();
    patchContentExpires = engine::DateTime::MinValue();
    patching = false;
    systemLanguage = nullptr;
    LoggedPatterns().clear();
}

}  // namespace vg
