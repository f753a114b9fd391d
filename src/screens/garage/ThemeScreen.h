#pragma once

#include <array>
#include <memory>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/RefFields.h"

namespace engine::render {
class Light;
}
namespace engine::ui {
class Text;
}

namespace vg {

class GruvelThemeInfo;

// The theme tab of the customization scene: the world themes that may be played now, each shown
// as a diorama in its own light, ambient colours and fog; the stands of the other tabs change with
// it. Equip makes the shown theme the current and the preferred theme of the next run; Play
// leaves for a run at once.
class ThemeScreen : public engine::Component {
public:
    static void Describe(engine::Fields<ThemeScreen>& f);
    enum class Action : int32_t { Play = 0, Equip, Unavailable, Count };

    static inline int showThisTheme = -1;

    engine::Ref<engine::render::Light> mainLight;
    engine::Ref<engine::Transform> dioramaRoot, vehiclePlinthRoot, costumePlinthRoot;

    // The themes that may be played now: the active seasons' themes, then the fixed ones.
    static std::vector<int> UnlockedThemes();

    void Setup();
    void SetEquipped();
    void Refresh() { SetEquipped(); }
    void SelectTheme(int index);
    void moveIndex(bool increase);
    void OnEquip();
    void OnPlay();
    void ToHome();
    void EnableInteraction(bool on);
    void HideActions();
    void ShowAction(Action action);

    // Inspection for tests.
    const std::vector<int>& AvailableThemes() const { return avaliableThemes; }
    int ShownTheme() const;
    bool ActionShown(Action action) const;
    engine::SceneObject* Diorama(size_t listed) const {
        return listed < themeDioramas.size() ? themeDioramas[listed].Get() : nullptr;
    }

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    void WakeStep();
    void UpdateState();
    void SetThemeLighting(int listed);

    std::vector<engine::Ref<engine::SceneObject>> themeDioramas, themeVehiclePlinths, themeCostumePlinths;
    std::vector<int> avaliableThemes;
    std::vector<std::shared_ptr<GruvelThemeInfo>> themeData;
    int themeIndex = 0;
    engine::Ref<engine::ui::Text> themeLabel;
    std::array<engine::Ref<engine::SceneObject>, size_t(Action::Count)> actionObjs;
    bool awake = false;
};

}  // namespace vg
