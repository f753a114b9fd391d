/*
 * Keeps the latest link the platform delivered and turns it into a call to the handler registered
 * for its host part. Start and the activation callback store a link and raise a flag;
 * DoDeepPendingDeeplinks lowers the flag, takes the link out, parses it and hands it to
 * ExecuteDeeplink. There is room for one link, so a newer one replaces one not yet handled. The
 * scheme and the handlers must be set before that check runs, because the link is used up even
 * when nothing accepts it.
 */
#include "services/DeepLinks.h"

#include <vector>

#include "engine/core/Log.h"
#include "engine/core/LogText.h"
#include "engine/device/Device.h"
#include "engine/text/Uri.h"

namespace vg {

void DeepLinks::Start() {
    if (handler) return;
    handler = Handler{};
    activated = engine::Device::onDeepLinkActivated.Subscribe([](const std::string& link) {
        handler->deeplink = link;
        bWaitingToCheckForDeeplinks = true;
    });
    handler->deeplink = engine::Device::launchUrl;  // even when empty
    bWaitingToCheckForDeeplinks = true;
}

void DeepLinks::ResumeApplication() { bWaitingToCheckForDeeplinks = true; }

bool DeepLinks::RegisterDeeplinkHandler(const std::string& command, CommandHandler commandHandler) {
    if (registeredDeeplinkTypes.count(command)) {
        engine::LogError("deep link command registered twice: " + command);
        return false;
    }
    registeredDeeplinkTypes[command] = std::move(commandHandler);
    return true;
}

std::string DeepLinks::GetURLUsedToOpenApp(bool consume) {
    if (!handler) return "";
    std::string link = handler->deeplink;
    if (consume) handler->deeplink.clear();
    return link;
}

std::optional<DeepLinks::Arguments> DeepLinks::ParseQuery(const std::string& query) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : query) {
        if (c == '=' || c == '&' || c == ';') {
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    parts.push_back(part);
    // "a=1&b=2" gives four parts and two pairs, while "a=1&b" gives three and is refused. An empty
    // query is one empty part, so it is refused too.
    if (parts.size() % 2 != 0) return std::nullopt;
    Arguments arguments;
    for (size_t i = 0; i < parts.size(); i += 2) arguments[parts[i]] = parts[i + 1];
    return arguments;
}

void DeepLinks::DoDeepPendingDeeplinks() {
    if (!bWaitingToCheckForDeeplinks) return;
    // Lowered before the handler runs, so a link arriving meanwhile raises it again for the next
    // call.
    bWaitingToCheckForDeeplinks = false;
    engine::LogInfo("Checking Deeplinks");
    const std::string link = GetURLUsedToOpenApp(true);
    if (link.empty()) return;
    engine::LogInfo("Deeplink found (" + engine::LogText(link) + ")");
    std::string error;
    auto uri = engine::Uri::Parse(link, &error);
    if (!uri) {
        engine::LogWarning("Deeplink error: " + error);
        return;
    }
    if (deeplinkProtocol.empty() || uri->scheme != deeplinkProtocol) return;
    std::string path = uri->absolutePath;
    if (!path.empty() && path.front() == '/') path.erase(0, 1);
    // Stays empty both for a link without "?" and for a query ParseQuery refuses, so a handler
    // cannot tell the two apart.
    std::optional<Arguments> arguments;
    if (link.find('?') != std::string::npos) arguments = ParseQuery(uri->query);
    ExecuteDeeplink(uri->host, path, arguments);
}

void DeepLinks::ExecuteDeeplink(const std::string& command, const std::string& path, const std::optional<Arguments>& arguments) {
    auto it = registeredDeeplinkTypes.find(command);
    if (it == registeredDeeplinkTypes.end() || !it->second) return;
    it->second(path, arguments);
}

void DeepLinks::ResetForTests() {
    handler.reset();
    deeplinkProtocol.clear();
    bWaitingToCheckForDeeplinks = true;
    registeredDeeplinkTypes.clear();
    activated = {};
}

}  // namespace vg
