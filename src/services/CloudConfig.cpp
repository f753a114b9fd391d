/*
 * Loads the signed master configuration and answers from it: replay addresses, the user id and the
 * version check. GetCurrent takes the copy in memory, then the cached text, then the network
 * through Refresh; a new copy replaces `current` only when the constructor found it valid. The
 * static methods share `current`, `user_id` and one DownloadCache. Callbacks may run before the
 * call returns when the data is already in memory.
 */
#include "services/CloudConfig.h"

#include <nlohmann/json.hpp>

#include "core/DownloadCache.h"
#include "core/Global.h"
#include "core/TavrelKey.h"
#include "core/TavrelString.h"
#include "engine/core/Log.h"
#include "engine/crypto/Crypto.h"
#include "engine/device/Device.h"
#include "engine/text/Url.h"
#include "engine/time/WallClock.h"
#include "platform/Settings.h"

namespace vg {

namespace {
std::unique_ptr<DownloadCache>& CacheSlot() {
    static std::unique_ptr<DownloadCache> cache;
    return cache;
}

// The search goes on after the inserted text, so a value that contains the placeholder is not
// expanded again: "a" to "aa" in "aba" gives "aabaa" and ends. `from` must not be empty, or the
// loop would never finish.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) text.replace(at, from.size(), to);
}

bool Contains(const std::optional<std::string>& text, const char* part) { return text && text->find(part) != std::string::npos; }

// Hands a result to the next frame when there is a root to wait on, else at once.
void Later(std::function<void()> work) {
    if (Global::instance) {
        Global::After(engine::NextFrame{}, std::move(work));
    } else {
        work();
    }
}
}  // namespace

// Replay digests go into addresses without further escaping, so they need this alphabet; 16 bytes
// give 22 characters, where padding would add two "=" signs.
std::string Base64Url::Encode(const std::vector<uint8_t>& bytes) { return engine::Crypto::Base64UrlEncode(bytes, false); }

CloudConfig::CloudConfig(const std::optional<std::string>& signedText, engine::DateTime expiry_) : expiry(expiry_) {
    auto payload = TavrelKey::GetVerifiedString(signedText);
    if (!payload) return;
    auto doc = nlohmann::json::parse(*payload, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return;
    valid = true;
    // Every value is a text; a missing key leaves the field unset and any other value clears it.
    auto read = [&](const char* key, std::optional<std::string>& field) {
        auto it = doc.find(key);
        if (it == doc.end()) return;
        field = it->is_string() ? std::optional<std::string>(it->get<std::string>()) : std::nullopt;
    };
    read("uri", uri);
    read("updateRequired", updateRequiredUri);
    // The order of the two reads matters: the key ending in 2 wins when present, and a value there
    // that is not text clears what the first key gave. The replay pairs below work the same way.
    read("updateRequired2", updateRequiredUri);
    read("bundleRoot", bundleRootUri);
    read("imageShareText", imageShareText);
    read("loadingScreenConfig", loadingScreenConfigUri);
    read("translationPatchConfig", translationPatchConfigUri);
    read("missionsConfig", missionsConfigUri);
    read("xpromoconfig", xpromoconfigUri);
    read("messagesFolder", messagesLocalFolderUri);
    read("messagesFolderGlobal", messagesGlobalFolderUri);
    read("replaySubmit", replaySubmitUri);
    read("replaySubmit2", replaySubmitUri);
    read("replayFetch", replayFetchUri);
    read("replayFetch2", replayFetchUri);
    read("getUserId", userIdUri);
    read("shopInfo", shopInfo);
    // Worked out after both keys of a pair are read, so the flags describe the templates that were
    // kept. They let BuildReplayAddress skip the user id when the template has no place for it.
    replaySubmitRequiresUserId = Contains(replaySubmitUri, "${user_id}");
    replayFetchRequiresUserId = Contains(replayFetchUri, "${user_id}");
}

DownloadCache& CloudConfig::ConfigCache() {
    auto& cache = CacheSlot();
    if (!cache) cache = std::make_unique<DownloadCache>("config", false, 0, true);
    return *cache;
}

// Destroys the cache object, so a reference taken from ConfigCache() before this call must not be
// used after it.
void CloudConfig::ResetForTests() {
    current.reset();
    user_id.reset();
    CacheSlot().reset();
}

// The held configuration can name the address of its successor, even once it has expired; the
// local setting serves when it names none.
std::string CloudConfig::MasterUri() {
    if (current && current->uri && !current->uri->empty()) return *current->uri;
    return platform::Settings::String("/cloudConfig/masterUri");
}

namespace {
// The "master" entry's expiry as the cache has it now; MinValue when it has none.
engine::DateTime MasterExpiry() {
    const auto* info = CloudConfig::ConfigCache().GetFileInfo("master");
    // MinValue lies before the present, so a copy without an expiry counts as stale the next time
    // GetCurrent looks at it.
    return info && info->bExpires ? info->expiry : engine::DateTime::MinValue();
}
}  // namespace

// Answers with whatever is held at the end: a failed fetch or a refused text yields the earlier
// configuration, or nothing when there was none. The callback must be set, which GetCurrent has
// already tested.
void CloudConfig::Refresh(Callback callback) {
    const std::string address = MasterUri();
    if (address.empty()) {
        Later([callback] { callback(current); });
        return;
    }
    ConfigCache().FetchText("master", address, [callback](std::optional<std::string> text) {
        if (text) {
            auto config = std::make_shared<CloudConfig>(text, MasterExpiry());
            if (config->valid) {
                current = config;
            } else {
                engine::LogWarning("master configuration refused: not signed by our key, or not a JSON object");
            }
        }
        callback(current);
    });
}

void CloudConfig::GetCurrent(Callback callback) {
    if (!callback) return;
    if (current) {
        // An expiry equal to now already counts as past. The expired copy stays in `current`, so
        // it is still the answer if the refresh fails.
        if (engine::WallClock::UtcNow() >= current->expiry) {
            Refresh(std::move(callback));
        } else {
            callback(current);
        }
        return;
    }
    ConfigCache().FetchCachedText("master", [callback](std::optional<std::string> text) {
        if (text) {
            auto config = std::make_shared<CloudConfig>(text, MasterExpiry());
            if (config->valid) {
                current = config;
                // `current` is set by now, so this second call ends in the branch above and cannot
                // come back to the cached text.
                GetCurrent(callback);  // an expired copy is refreshed first
                return;
            }
        }
        Refresh(callback);
    });
}

void CloudConfig::GetReplaySubmitAvailable(std::function<void(bool)> canSubmit) {
    GetCurrent([canSubmit](std::shared_ptr<const CloudConfig> config) {
        if (canSubmit)
            canSubmit(config && config->replaySubmitUri && !config->replaySubmitUri->empty() && *config->replaySubmitUri != "false");
    });
}

bool CloudConfig::IsValidUserId(const std::string& id) {
    if (id.empty() || id.size() > 128) return false;
    // The unsigned type matters: std::isalnum has undefined behaviour for a negative char, such as
    // a UTF-8 byte where char is signed.
    for (unsigned char c : id)
        if (!std::isalnum(c) && c != '-' && c != '_' && c != '.' && c != '~') return false;
    return true;
}

// Looks in memory, then in the cache, then asks the service named by the configuration. A cached
// id must pass the same test as a fetched one, and the caller gets nothing when no source gives an
// acceptable id.
void CloudConfig::GetUserId(TextCallback callback) {
    if (!callback) return;
    if (user_id && !user_id->empty()) {
        callback(user_id);
        return;
    }
    ConfigCache().FetchCachedText("user_id", [callback](std::optional<std::string> cached) {
        if (cached && IsValidUserId(*cached)) {
            user_id = cached;
            callback(user_id);
            return;
        }
        GetCurrent([callback](std::shared_ptr<const CloudConfig> config) {
            if (!config || !config->userIdUri || config->userIdUri->empty()) {
                callback(std::nullopt);
                return;
            }
            std::string address = *config->userIdUri;
            ReplaceAll(address, "${device_id}", engine::EscapeDataString(engine::Device::DeviceUniqueId()));
            ReplaceAll(address, "${country_code}", engine::EscapeDataString(TavrelLocale::GetCountryCode()));
            ConfigCache().FetchText("user_id", address, [callback](std::optional<std::string> fetched) {
                // Free text from a service: only an id that is safe inside an address is kept.
                if (fetched && IsValidUserId(*fetched)) {
                    user_id = fetched;
                } else {
                    if (fetched) engine::LogWarning("user id service answered something that is not an id");
                    user_id.reset();
                }
                callback(user_id);
            });
        });
    });
}

namespace {
// Builds a replay address from one of the configuration's templates: the user id (fetched first
// when the template names it) and the caller's values are escaped into it.
using TemplateOf = std::optional<std::string> CloudConfig::*;
// The two member pointers let submit and fetch share this path; they must name a template and the
// flag worked out from that same template. fillIn edits the address in place after the user id has
// gone in.
void BuildReplayAddress(TemplateOf field, bool CloudConfig::*requiresUserId,
                        std::function<void(std::string&)> fillIn, CloudConfig::TextCallback callback) {
    CloudConfig::GetCurrent([field, requiresUserId, fillIn, callback](std::shared_ptr<const CloudConfig> config) {
        if (!config || !((*config).*field) || ((*config).*field)->empty()) {
            callback(std::nullopt);
            return;
        }
        // Holding `config` keeps this template alive while the user id is fetched, even if
        // `current` is replaced meanwhile.
        auto build = [field, fillIn, callback, config](std::optional<std::string> id) {
            std::string address = *((*config).*field);
            ReplaceAll(address, "${user_id}", engine::EscapeDataString(id.value_or("")));
            fillIn(address);
            callback(address);
        };
        if ((*config).*requiresUserId) {
            CloudConfig::GetUserId(build);
        } else {
            build(std::nullopt);
        }
    });
}
}  // namespace

void CloudConfig::GetReplaySubmitUri(int64_t length, const std::vector<uint8_t>& md5Raw, TextCallback callback) {
    if (!callback) return;
    BuildReplayAddress(
        &CloudConfig::replaySubmitUri, &CloudConfig::replaySubmitRequiresUserId,
        [length, md5Raw](std::string& address) {
            ReplaceAll(address, "${length}", std::to_string(length));
            ReplaceAll(address, "${md5}", Base64Url::Encode(md5Raw));
        },
        std::move(callback));
}

void CloudConfig::GetReplayFetchUri(const std::string& replayId, TextCallback callback) {
    if (!callback) return;
    // The id comes from a link any page can send: it may not change the address's shape.
    BuildReplayAddress(
        &CloudConfig::replayFetchUri, &CloudConfig::replayFetchRequiresUserId,
        [replayId](std::string& address) { ReplaceAll(address, "${replay_id}", engine::EscapeDataString(replayId)); },
        std::move(callback));
}

// Reads only what is in memory and starts no loading, so it gives nothing until a configuration
// has been accepted.
std::optional<std::string> CloudConfig::GetImageShareText() { return current ? current->imageShareText : std::nullopt; }

// Takes "true", "false", a JSON array of allowed versions, or an object of lists. Text that is not
// JSON, or is another kind of JSON value, gives Valid, so a broken list does not lock players out.
CloudConfig::VersionCheckResult CloudConfig::DecideVersion(const std::optional<std::string>& listText,
                                                            const std::string& appVersion, const std::string& platformName) {
    if (!listText || *listText == "false") return VersionCheckResult::Valid;
    if (*listText == "true") {
        engine::LogInfo("short circuit, update version");
        return VersionCheckResult::UpdateRequired;
    }
    auto doc = nlohmann::json::parse(*listText, nullptr, false);
    // An entry can be limited to one platform: with "iOS" and "1.2.0", both "1.2.0" and "iOS
    // 1.2.0" match.
    const std::string withPlatform = platformName + " " + appVersion;
    auto holds = [&](const nlohmann::json* list) {
        if (!list || !list->is_array()) return false;
        for (const auto& e : *list) {
            // A bare number is compared by its JSON text: 2 matches "2", but 1.10 becomes "1.1"
            // and does not match "1.10", so such versions need quotes in the list.
            std::string v = e.is_string() ? e.get<std::string>() : e.dump();
            if (v == appVersion || v == withPlatform) return true;
        }
        return false;
    };
    if (doc.is_array()) return holds(&doc) ? VersionCheckResult::Valid : VersionCheckResult::UpdateRequired;
    if (!doc.is_object()) return VersionCheckResult::Valid;
    auto list = [&](const char* key) -> const nlohmann::json* {
        auto it = doc.find(key);
        return it != doc.end() && it->is_array() ? &*it : nullptr;
    };
    // The order settles a version named in two lists: "current" beats "blacklisted", which beats
    // "whitelisted".
    if (holds(list("current"))) return VersionCheckResult::Valid;
    if (holds(list("blacklisted"))) return VersionCheckResult::Blacklisted;
    // Without a "whitelisted" array, a version not named above passes. With one, it must be
    // listed: {"whitelisted": ["1.2.0"]} gives Valid for 1.2.0 and Blacklisted for 1.3.0.
    if (!list("whitelisted") || holds(list("whitelisted"))) return VersionCheckResult::Valid;
    return VersionCheckResult::Blacklisted;
}

void CloudConfig::CheckUpdateRequired(std::function<void(VersionCheckResult)> shouldUpdate) {
    if (!shouldUpdate) return;
    GetCurrent([shouldUpdate](std::shared_ptr<const CloudConfig> config) {
        if (!config || !config->updateRequiredUri) {
            shouldUpdate(VersionCheckResult::Valid);
            return;
        }
        // "true" is the decision itself and not an address, so it is handled before the fetch.
        if (*config->updateRequiredUri == "true") {
            engine::LogInfo("config needs updating, update version");
            shouldUpdate(VersionCheckResult::UpdateRequired);
            return;
        }
        ConfigCache().FetchText("update", *config->updateRequiredUri, [shouldUpdate](std::optional<std::string> text) {
            shouldUpdate(DecideVersion(text, engine::Device::AppVersion(), engine::Device::PlatformName()));
        });
    });
}

}  // namespace vg
