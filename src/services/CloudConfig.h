#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vg {

// The master configuration: the signed file that names the addresses of server content. This
// is the least of it that the localisation asks for; the configuration service fills `current`
// and answers `GetCurrent` when it is built.
class CloudConfig {
public:
    bool valid = false;
    // The translation patch list (its "translationPatchConfig"); nothing when unset.
    std::optional<std::string> translationPatchConfigUri;

    // The configuration held now, or nothing.
    static inline std::shared_ptr<const CloudConfig> current;

    // Answers with the current configuration (or nothing) on the main thread.
    static void GetCurrent(std::function<void(std::shared_ptr<const CloudConfig>)> callback);

    // This build against the configuration's version lists; Valid also when there is no usable
    // answer. Open seam: answers Valid on the next frame.
    enum class UpdateStatus { Valid, UpdateRequired, Blacklisted };
    static void CheckUpdateRequired(std::function<void(UpdateStatus)> callback);
};

}  // namespace vg
