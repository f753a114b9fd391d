#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/event/Event.h"

namespace platform {

// The developer menu's commands over the active services: show an ad of each kind (loading it
// first when it is not ready) and buy a catalogue product through the purchase sheet. The
// visible menu and its key belong to the UI layer (DeveloperMenuView is the seam); it lists
// Items() and calls Run().
class DeveloperMenu {
public:
    struct Item {
        std::string label;
        std::function<void()> run;
    };
    DeveloperMenu();
    const std::vector<Item>& Items() const { return items; }
    bool Run(size_t index);
    bool Run(const std::string& label);
    const std::vector<std::string>& Log() const { return log; }  // what happened, for the menu's status line

    // The banner command's route: the game sends it through its own banner, which keeps a player's
    // "Remove ads" and makes the layouts keep clear of the strip. Unset (the stand-ins alone), the
    // menu creates and shows the network's banner itself.
    static inline std::function<void()> showBanner;

private:
    void ShowAd(const std::string& kind);
    void Buy(const std::string& productId);
    std::vector<Item> items;
    std::vector<std::string> log;
    std::vector<engine::Subscription> subs;
};

}  // namespace platform
