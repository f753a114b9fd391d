/*
 * Turns a network value into a platform settings key, reads the address stored under that key and
 * hands it to the platform to open.
 */
#include "services/TavrelSocialMedia.h"

#include <string>

#include "core/RootPlatform.h"
#include "platform/Settings.h"

namespace vg {

bool TavrelSocialMedia::Open(Network network) {
    const char* key = nullptr;
    switch (network) {
        case Network::Facebook: key = "/socialMedia/facebook"; break;
        case Network::Twitter: key = "/socialMedia/twitter"; break;
        case Network::Instagram: key = "/socialMedia/instagram"; break;
        case Network::Discord: key = "/socialMedia/discord"; break;
    }
    // An integer cast to Network can match no case, which leaves the key null; 7 ends here before
    // settings are read.
    if (!key) return false;
    const std::string url = platform::Settings::String(key);
    if (url.empty()) return false;
    RootPlatform::Current().OpenURL(url);
    return true;
}

bool TavrelSocialMedia::PrivacyPage() {
    RootPlatform::Current().OpenURL(platform::Settings::String("/socialMedia/privacy"));
    return true;
}

}  // namespace vg
