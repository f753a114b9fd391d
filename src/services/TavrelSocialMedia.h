#pragma once

namespace vg {

// Opens the maker's pages on social networks and its privacy page in the browser. The
// addresses are settings of the build ("/socialMedia/..." in the platform settings).
class TavrelSocialMedia {
public:
    enum class Network { Facebook = 0, Twitter = 1, Instagram = 2, Discord = 3 };

    // False (and nothing opens) for a value without an address.
    static bool Open(Network network);
    static bool Open(int network) { return Open(static_cast<Network>(network)); }
    static bool PrivacyPage();
};

}  // namespace vg
