#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/RefFields.h"
#include "run/Vehicle.h"

namespace engine::ui {
class Image;
class Text;
struct Sprite;
}  // namespace engine::ui

namespace vg {

class PopupDialog;

// A popup that lists vehicle abilities, one row each with its icon and name. The caller sets
// `abilities` before it opens the popup (a trial offer lists the vehicle's ability and the armour
// every trial run starts with); closing clears the list. The rows are the children of "Rows"
// under the dialog when the layout names none; icons and texts are indexed by ability + 1, so
// the first is `Money`. The popup starts hidden: callers find it by its object (in the
// customization scene "VehicleAbilityPopup" under the canvas); `instance` is set once it has woken.
class VehicleAbilityPopup : public engine::Component {
public:
    static void Describe(engine::Fields<VehicleAbilityPopup>& f);
    static inline std::vector<Vehicle::Ability> abilities;
    static inline engine::Ref<VehicleAbilityPopup> instance;

    engine::Ref<PopupDialog> dialog;
    std::vector<engine::Ref<engine::SceneObject>> abilityCells;
    std::vector<std::shared_ptr<engine::ui::Sprite>> abilityIcons;
    std::vector<std::string> abilityTranslation;

    // Sets the list and opens the popup.
    void Show(std::vector<Vehicle::Ability> list);
    int RowsShown() const;

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    std::vector<engine::Ref<engine::ui::Image>> abilityImages;
    std::vector<engine::Ref<engine::ui::Text>> abilityText;
};

}  // namespace vg
