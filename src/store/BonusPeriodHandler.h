#pragma once

#include <string>

#include "engine/event/Event.h"

namespace vg {

// Server-driven bonus periods (double coins, double distance). For now only the record and the
// two events the game data follows; parsing the server's "Bonus-Period" actions and timing them
// come with the offers work.
class BonusPeriodHandler {
public:
    struct BonusPeriod {
        std::string id;
        std::string type;  // "coins", "miles" or "coins+miles"
    };

    static inline engine::Event<const BonusPeriod&> onActivated;
    static inline engine::Event<const BonusPeriod&> onDeactivated;
};

}  // namespace vg
