#pragma once

#include <functional>
#include <string>

namespace vg {

// Whether the device is online, and whether it can really reach the game's servers.
class TavrelConnectivity {
public:
    enum class NetworkReachability { NotReachable, ReachableViaCarrierDataNetwork, ReachableViaLocalAreaNetwork };

    static NetworkReachability Reachability();
    static bool Reachable() { return Reachability() != NetworkReachability::NotReachable; }

    // GETs "common/Test.json" from the configuration storage (20 s time-out) and calls back on
    // the main thread with true only when the exchange succeeded and the body is exactly the
    // reachability token. Login pages, proxies and error pages give false.
    static void PingTest(std::function<void(bool)> onResult);

    // From the resource "Platform/connectivity" ("configurationStorage", "reachabilityToken") at
    // first use; tests may set them.
    static std::string& ConfigurationStorage();
    static std::string& ReachabilityToken();
};

}  // namespace vg
