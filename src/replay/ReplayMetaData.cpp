/*
 * Formats a replay's distance and rank as text and puts them, with its name, into the row's child
 * texts, which are found by path.
 */
#include "replay/ReplayMetaData.h"

#include "engine/scene/ComponentType.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/text/Format.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(vg::LeaderboardEntry, "LeaderboardEntry");
ENGINE_REGISTER_COMPONENT(vg::LeaderboardsScreen, "LeaderboardsScreen");

std::string ReplayMetaData::GetDistance() const { return engine::Format("{0}", distance) + "m"; }

std::string ReplayMetaData::GetRank() const { return rank < 0 ? std::string() : std::to_string(rank + 1) + "."; }

void LeaderboardEntry::FindChildren() {
    // A missing child or text component gives null, and Setup then skips that text and still fills
    // the others.
    auto text = [this](const char* path) -> engine::ui::Text* {
        auto* t = Owner().GetTransform().Find(path);
        return t ? t->Owner().GetComponent<engine::ui::Text>() : nullptr;
    };
    nameText = text("Name");
    rankText = text("Rank");
    distanceText = text("Distance");
    auto* b = Owner().GetTransform().Find("SocialButton");
    button = b ? b->Owner().GetComponent<engine::ui::Button>() : nullptr;
}

void LeaderboardEntry::Awake() {
    FindChildren();
    if (auto* b = button.Get()) clicked = b->onClick.Subscribe([] {});
}

void LeaderboardEntry::Setup(const ReplayMetaData& metadata) {
    replay = metadata;
    SetEnabled(true);
    // Looked up again here, so filling the row does not depend on Awake having run first.
    FindChildren();
    if (auto* t = nameText.Get()) t->SetText(replay.GetName());
    if (auto* t = distanceText.Get()) t->SetText(replay.GetDistance());
    // Rank 4 shows as "5."; a negative rank clears the text a reused row may still hold.
    if (auto* t = rankText.Get()) t->SetText(replay.GetRank());
    Owner().SetActive(true);
}

}  // namespace vg
