/*
 * Fills one mission card from its display record: first the card's own values, then the title, bar
 * and tick, skipping those the layout lacks.
 */
#include "screens/missions/MissionCard.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/SceneObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "screens/hub/MissionStub.h"

namespace vg {

void MissionCard::Fill(MissionStub& card, const missions::MissionDisplay& mission) {
    card.SetValues(mission, 0);
    engine::SceneObject& root = card.Owner();
    const bool done = Complete(mission);
    if (engine::SceneObject* o = root.Find("Text/Title"))
        if (auto* t = o->GetComponent<engine::ui::Text>()) t->SetText(mission.title);
    if (engine::SceneObject* o = root.Find("Progress/Fill")) {
        // std::clamp would let NaN through, so a ratio that is not finite becomes 0. A completed
        // mission at 0.4 still gets a full bar.
        double ratio = std::isfinite(mission.ratio) ? std::clamp(mission.ratio, 0.0, 1.0) : 0.0;
        if (auto* img = o->GetComponent<engine::ui::Image>()) img->SetFillAmount(done ? 1.0f : static_cast<float>(ratio));
    }
    if (engine::SceneObject* o = root.Find("Done")) o->SetActive(done);
}

}  // namespace vg
