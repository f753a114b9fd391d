/*
 * Fills one mission card from a display record. Awake looks up the card's parts by path under its
 * own object, and SetValues writes the record into them, passing over parts the layout lacks.
 * SetValues may be called again with another record; the icon keeps its earlier sprite when the
 * new record names no image.
 */
#include "screens/missions/MissionStub.h"

#include <cmath>

#include "core/Translation.h"
#include "engine/render/Texture.h"
#include "engine/resources/Resources.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/RenderBridge.h"
#include "engine/ui/Text.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(MissionStub, "MissionStub");

namespace {
template <class T>
T* At(engine::SceneObject& root, const char* path) {
    engine::SceneObject* o = root.Find(path);
    return o ? o->GetComponent<T>() : nullptr;
}
}  // namespace

void MissionStub::Describe(engine::Fields<MissionStub>&) {}

void MissionStub::Awake() {
    engine::SceneObject& root = Owner();
    title = At<engine::ui::Text>(root, "Title");
    desc = At<engine::ui::Text>(root, "Desc");
    progressText = At<engine::ui::Text>(root, "Progress/Text");
    rewardText = At<engine::ui::Text>(root, "Reward/Text");
    fill = At<engine::ui::Image>(root, "Progress/Fill");
    icon = At<engine::ui::Image>(root, "Icon");
    done = root.Find("Done");
}

std::string MissionStub::ProgressLabel(const missions::MissionDisplay& mission) {
    if (mission.completed) return Translation::Get("missions.card.done");
    // A value past the target is held to it, so 12 of 10 reads 10/10. A target of zero or less
    // falls through to the percentage.
    if (mission.stub == missions::StubType::WholeValues && mission.target > 0)
        return std::to_string(std::clamp(mission.value, 0, mission.target)) + "/" + std::to_string(mission.target);
    // A non-finite ratio counts as 0, because converting it to int would be undefined. Rounding
    // down keeps a nearly done mission from reading 100%: 0.999 gives 99%.
    double ratio = std::isfinite(mission.ratio) ? std::clamp(mission.ratio, 0.0, 1.0) : 0.0;
    return std::to_string(static_cast<int>(std::floor(ratio * 100))) + "%";
}

void MissionStub::SetValues(const missions::MissionDisplay& mission) {
    if (!title.Get()) Awake();  // filled before its first frame
    // A ratio of 1 or more counts as done even while the completed flag is unset; NaN does not.
    complete = mission.completed || mission.ratio >= 1;
    if (auto* t = title.Get()) t->SetText(mission.title);
    if (auto* t = desc.Get()) t->SetText(mission.desc);
    if (auto* t = progressText.Get()) t->SetText(ProgressLabel(mission));
    double ratio = std::isfinite(mission.ratio) ? std::clamp(mission.ratio, 0.0, 1.0) : 0.0;
    if (auto* f = fill.Get()) f->SetFillAmount(complete ? 1.0f : static_cast<float>(ratio));
    std::string reward;
    // The first coins or miles reward gives the text; other ids are passed over. With no text the
    // label's whole parent is hidden.
    for (const auto& r : mission.rewards) {
        if (r.rewardId == "coins") reward = Translation::Format("reward.coins.desc", r.qty);
        else if (r.rewardId == "miles") reward = Translation::Format("reward.miles.desc", r.qty);
        if (!reward.empty()) break;
    }
    if (auto* t = rewardText.Get()) {
        t->Owner().Parent()->SetActive(!reward.empty());
        t->SetText(reward);
    }
    if (auto* i = icon.Get(); i && !mission.image.empty()) {
        if (auto sprite = engine::Resources::Load<engine::render::Sprite>(mission.image)) i->SetSprite(engine::ui::ToUiSprite(*sprite));
    }
    if (auto* d = done.Get()) d->SetActive(complete);
}

}  // namespace vg
