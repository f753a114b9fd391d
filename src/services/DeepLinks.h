#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/event/Event.h"

namespace vg {

// The game's "vornygruvel://command/path?query" links: received from the platform (the address
// that opened the app, and links delivered while it runs), checked against the app's scheme and
// routed to the handler registered for the command. A link is handled at most once, on the first
// frame of the game scene that comes more than 0.25 s after a scene change.
class DeepLinks {
public:
    using Arguments = std::map<std::string, std::string>;
    using CommandHandler = std::function<void(const std::string& path, const std::optional<Arguments>& arguments)>;

    // The listener: holds the latest link received.
    struct Handler {
        std::string deeplink;
    };

    static inline std::optional<Handler> handler;
    static inline std::string deeplinkProtocol;  // set by the registration step
    static inline bool bWaitingToCheckForDeeplinks = true;

    static void Start();
    static void ResumeApplication();
    // False (and logged) for a command already registered in this process.
    static bool RegisterDeeplinkHandler(const std::string& command, CommandHandler commandHandler);
    static void DoDeepPendingDeeplinks();
    static void ExecuteDeeplink(const std::string& command, const std::string& path, const std::optional<Arguments>& arguments);
    static std::string GetURLUsedToOpenApp(bool consume);

    // The query split at every "=", "&" and ";" into alternating keys and values; nothing for an
    // odd number of parts (a repeated key keeps its later value).
    static std::optional<Arguments> ParseQuery(const std::string& query);

    static void ResetForTests();

private:
    static inline std::map<std::string, CommandHandler> registeredDeeplinkTypes;
    static inline engine::Subscription activated;
};

}  // namespace vg
