#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/event/Event.h"
#include "engine/routine/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/time/DateTime.h"
#include "screens/run/HUDManager.h"
#include "ui/FlyoutMenu.h"

namespace engine::ui {
class Button;
class Image;
class Text;
struct Sprite;
}  // namespace engine::ui

namespace vg {

class DynamicDialog;
class MissionStub;
class PopupDialog;
namespace missions {
class MissionsSystem;
}

// Missions screens (src/screens/missions/): the HUD's missions screen, the missions button of the
// menus and the intro cards of a run's start.
//
// The start screen's layout places MissionButton on its missions button.
// The cards are the hub's MissionStub (src/screens/hub) with the parts MissionCard adds.

// The HUD screen Missions: the current missions as cards, a bar per mission done, the reward
// waiting for the set and the time left, the claim of an owed reward, and a short dialog per
// reward granted while it is open (coins won here fly to the counter when it closes). Opening it
// also decides whether the missions are renewed: a day after they were assigned, with no reward
// owed, the rest are dropped and a new set is assigned.
class MissionScreen : public engine::Component {
public:
    static void Describe(engine::Fields<MissionScreen>& f);

    struct MissionRewardStub {
        std::string description;
        std::shared_ptr<engine::ui::Sprite> icon;
        std::function<void()> onReward;
    };

    std::vector<engine::Ref<MissionStub>> missions;
    engine::Ref<engine::SceneObject> missionsContentRoot;  // "Scrollview/Viewport/Content"
    engine::Ref<engine::SceneObject> missionStubTemplate;  // "Item" under the content root
    int missionIndex = 0;
    HUDManager::Screen lastScreen = HUDManager::Start;
    engine::Ref<engine::ui::Button> backBtn;
    engine::Ref<PopupDialog> rewardCollectionPopup;  // "MissionsCompleteDialog"
    engine::Ref<engine::SceneObject> rewardCoinsObj, rewardMilesObj, rewardObj;
    engine::Ref<engine::ui::Text> rewardCoinsText, rewardMilesText;
    std::vector<MissionRewardStub> missionUpdateQueue;  // last in, first out
    int coinsToBlingOnExit = 0;
    engine::Ref<engine::ui::Text> timerText, timerTitle;
    engine::Ref<engine::SceneObject> timerObj;
    engine::Ref<engine::ui::Text> missionsCompleteText;
    int completedMissions = 0;

    void ProcessMissions();
    void FillScreen();
    void RefreshMissions();
    void ClaimReward();
    void Back();
    void UpdateTimer();
    void AddRewardStub(const std::string& id, int32_t qty);
    void ClearRewardStubs();
    void DestroyMissions();
    void ChangedMissionsConfig();
    void onRewardedCoins(int32_t qty);
    void onRewardedMiles(int32_t qty);
    void PushMissionReward(MissionRewardStub stub);
    void ShowMissionSystemUpdate(MissionRewardStub stub);
    void ProcessMissionResult(const MissionRewardStub& stub);

    // "hh:mm:ss" of a span's hour, minute and second parts; a negative span reads 00:00:00.
    static std::string TimerLabel(engine::TimeSpan left);
    // The bar images, made from the template as needed.
    int BarCount() const { return progressBars ? progressBars->Count() : 0; }
    bool BarLit(int index);
    DynamicDialog* RewardDialog() const { return missionSystemDialog.get(); }

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    // Portrait screens stack the set reward above the counts and the timer.
    void ApplyOrientation();
    int portraitLayout = -1;
    engine::Routine QueueNextMissionPopup();
    void AddRewardLines(const missions::MissionsSystem& sys, const std::string& setId);
    static missions::MissionsSystem* System();

    std::unique_ptr<DynamicDialog> missionSystemDialog;  // over "MissionRewardPopup"
    std::unique_ptr<DynamicIndexedPool<engine::ui::Image>> progressBars;
    engine::Subscription coinsSub, milesSub;
    bool rewardDialogOpen = false;
};

// The missions button of the menus: a prize badge while a reward is owed, "new" when a set is
// waiting to be assigned, else the count of missions still to do. A button on its object opens
// the missions screen.
class MissionButton : public engine::Component {
public:
    static void Describe(engine::Fields<MissionButton>& f);

    engine::Ref<engine::ui::Text> counterTxt;  // first text under "Counter"
    engine::Ref<engine::SceneObject> counterObj, prizeObj, newObj;

    void Refresh();

protected:
    void Awake() override;
    void OnEnable() override { Refresh(); }
    // The engine's events are single slots the game already uses; the badge is cheap to
    // recompute, so it follows the engine every frame instead.
    void Update() override { Refresh(); }
};

}  // namespace vg
