#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/time/DateTime.h"

namespace vg {

class DownloadCache;

// The master configuration: one signed JSON file that names the addresses of every other piece
// of server content, the replay service's address templates, the user-id service and the
// version policy. Fetched through the enciphered download cache "config", accepted only with a
// valid signature, and held as one current instance that users ask for through a callback.
// Callbacks always come on the main thread; every user must accept nothing.
class CloudConfig {
public:
    enum class VersionCheckResult { Valid = 0, Blacklisted = 1, UpdateRequired = 2 };

    CloudConfig() = default;
    // A configuration from a signed text; `valid` only when the signature verifies and the payload
    // is a JSON object. `expiry` is when the cache entry it came from goes stale.
    CloudConfig(const std::optional<std::string>& signedText, engine::DateTime expiry);

    bool valid = false;
    std::optional<std::string> uri;
    std::optional<std::string> updateRequiredUri;
    std::optional<std::string> bundleRootUri;
    std::optional<std::string> imageShareText;
    std::optional<std::string> loadingScreenConfigUri;
    std::optional<std::string> translationPatchConfigUri;
    std::optional<std::string> missionsConfigUri;
    std::optional<std::string> xpromoconfigUri;
    std::optional<std::string> messagesLocalFolderUri;
    std::optional<std::string> messagesGlobalFolderUri;
    std::optional<std::string> replaySubmitUri;
    std::optional<std::string> replayFetchUri;
    std::optional<std::string> userIdUri;
    std::optional<std::string> shopInfo;
    bool replaySubmitRequiresUserId = false;
    bool replayFetchRequiresUserId = false;
    // When to fetch again (UTC). A configuration made in code never expires.
    engine::DateTime expiry = engine::DateTime::MaxValue();

    using Callback = std::function<void(std::shared_ptr<const CloudConfig>)>;
    using TextCallback = std::function<void(std::optional<std::string>)>;

    // The configuration held now, or nothing.
    static inline std::shared_ptr<const CloudConfig> current;
    static inline std::optional<std::string> user_id;

    static void GetCurrent(Callback callback);
    static void GetReplaySubmitAvailable(std::function<void(bool)> canSubmit);
    static void GetReplaySubmitUri(int64_t length, const std::vector<uint8_t>& md5Raw, TextCallback callback);
    static void GetReplayFetchUri(const std::string& replayId, TextCallback callback);
    static void GetUserId(TextCallback callback);
    static void CheckUpdateRequired(std::function<void(VersionCheckResult)> shouldUpdate);
    static std::optional<std::string> GetImageShareText();

    // The decision of the version check from the version-list text (nothing: no list).
    static VersionCheckResult DecideVersion(const std::optional<std::string>& listText, const std::string& appVersion,
                                            const std::string& platformName);
    // A user id is kept only when it is 1 to 128 URL-safe characters.
    static bool IsValidUserId(const std::string& id);

    static DownloadCache& ConfigCache();
    // Forgets the configuration, the user id and the cache object (tests).
    static void ResetForTests();

private:
    static void Refresh(Callback callback);
    static std::string MasterUri();
};

// Base64 with "-" and "_" for "+" and "/", without padding (replay digests in addresses).
class Base64Url {
public:
    static std::string Encode(const std::vector<uint8_t>& bytes);
};

}  // namespace vg
