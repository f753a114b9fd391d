#pragma once

#include "missions/MissionsSystem.h"

namespace vg {

class MissionStub;

// What the missions screens add to a mission card beyond the card's own values: its title
// ("Text/Title"), a progress bar ("Progress/Fill", a filled image) and the tick of a mission done
// ("Done"). Each part is optional.
struct MissionCard {
    // Fills the card with the display record (tier from the record) and the parts above.
    static void Fill(MissionStub& card, const missions::MissionDisplay& mission);
    static bool Complete(const missions::MissionDisplay& mission) { return mission.completed || mission.ratio >= 1; }
};

}  // namespace vg
