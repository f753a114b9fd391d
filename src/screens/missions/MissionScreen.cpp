/*
 * Lists the assigned missions with their progress, set reward and countdown, and hands out what
 * finishing them has earned. On enable, ProcessMissions first brings the mission state up to date
 * (assigning, offering an owed reward or replacing expired missions), and FillScreen then builds
 * the cards from the result. Coin and mile rewards arrive as events and are shown one dialog at a
 * time, with further ones waiting in `missionUpdateQueue`. Coins confirmed there are summed and
 * celebrated once the screen closes. MissionButton is the entry to this screen and shows a badge
 * for the same mission state.
 */
#include "screens/missions/MissionScreen.h"

#include <cstdio>

#include "core/Global.h"
#include "core/Translation.h"
#include "engine/input/Screen.h"
#include "engine/resources/Template.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "missions/GruvelMissions.h"
#include "run/AudioManager.h"
#include "run/GameManager.h"
#include "screens/hub/MissionStub.h"
#include "screens/missions/MissionCard.h"
#include "ui/CoinBlinger.h"
#include "ui/DynamicDialog.h"
#include "ui/Fader.h"
#include "ui/Gamepad.h"
#include "ui/PopupDialog.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(MissionScreen, "MissionScreen");
ENGINE_REGISTER_COMPONENT(MissionButton, "MissionButton");

namespace {
// Null when the object or its component is missing, which lets the layout leave parts out; users
// of the stored references test them first.
template <class T>
T* At(engine::SceneObject& root, const char* path) {
    engine::SceneObject* o = root.Find(path);
    return o ? o->GetComponent<T>() : nullptr;
}
void SetActive(const engine::Ref<engine::SceneObject>& o, bool on) {
    if (auto* obj = o.Get()) obj->SetActive(on);
}
}  // namespace

void MissionScreen::Describe(engine::Fields<MissionScreen>&) {}

missions::MissionsSystem* MissionScreen::System() { return GruvelMissions::System(); }

void MissionScreen::Awake() {
    engine::SceneObject& root = Owner();
    missionsContentRoot = root.Find("Scrollview/Viewport/Content");
    if (auto* content = missionsContentRoot.Get()) missionStubTemplate = content->Find("Item");
    // The item in the layout serves only as the pattern for the cards, so it stays hidden and
    // FillScreen activates each copy.
    SetActive(missionStubTemplate, false);
    backBtn = At<engine::ui::Button>(root, "Back");
    rewardCollectionPopup = At<PopupDialog>(root, "MissionsCompleteDialog");
    rewardObj = root.Find("Header/Rewards");
    rewardCoinsObj = root.Find("Header/Rewards/Coins");
    rewardMilesObj = root.Find("Header/Rewards/Miles");
    rewardCoinsText = At<engine::ui::Text>(root, "Header/Rewards/Coins/Text");
    rewardMilesText = At<engine::ui::Text>(root, "Header/Rewards/Miles/Text");
    timerObj = root.Find("Header/Info/Timer");
    timerText = At<engine::ui::Text>(root, "Header/Info/Timer/Time");
    timerTitle = At<engine::ui::Text>(root, "Header/Info/Timer/Title");
    missionsCompleteText = At<engine::ui::Text>(root, "Header/Info/Progress/Text");
    progressBars = std::make_unique<DynamicIndexedPool<engine::ui::Image>>(
        At<engine::ui::Image>(root, "Header/Info/Progress/Bars/Bar"));
    if (engine::SceneObject* popup = root.Find("MissionRewardPopup")) missionSystemDialog = std::make_unique<DynamicDialog>(*popup);
    if (auto* b = backBtn.Get()) b->onClick.SubscribeForever([this] { Back(); });
}

// Update calls this each frame, so it returns at once unless the orientation has changed since the
// last layout. A square screen counts as landscape.
void MissionScreen::ApplyOrientation() {
    const int portrait = engine::Screen::Height() > engine::Screen::Width() ? 1 : 0;
    if (portrait == portraitLayout) return;
    portraitLayout = portrait;
    auto rectAt = [this](const char* path) {
        engine::SceneObject* o = Owner().Find(path);
        return o ? dynamic_cast<engine::RectTransform*>(&o->GetTransform()) : nullptr;
    };
    // Portrait stacks the set reward above the counts and timer, clear of the timer's title.
    if (auto* header = rectAt("Header")) header->SetSizeDelta({-80, portrait ? 272.0f : 150.0f});
    if (auto* info = rectAt("Header/Info")) info->SetAnchorMax({portrait ? 1.0f : 0.55f, 0});
    if (auto* rewards = rectAt("Header/Rewards")) {
        rewards->SetAnchorMin(portrait ? glm::vec2(1, 1) : glm::vec2(1, 0.5f));
        rewards->SetAnchorMax(portrait ? glm::vec2(1, 1) : glm::vec2(1, 0.5f));
        rewards->SetPivot(portrait ? glm::vec2(1, 1) : glm::vec2(1, 0.5f));
        rewards->SetAnchoredPosition(portrait ? glm::vec2(-24, -66) : glm::vec2(-24, 0));
    }
    // The list gives up what the header gains: the header grows by 272 - 150 = 122, and the list's
    // size delta drops by the same 122, from -280 to -402.
    if (auto* list = rectAt("Scrollview")) {
        list->SetAnchoredPosition({0, portrait ? -112.0f : -40.0f});
        list->SetSizeDelta({-80, portrait ? -402.0f : -280.0f});
    }
}

// The subscriptions come first so that rewards raised during the calls below reach this screen.
// ProcessMissions must run before FillScreen, because it may assign the missions the cards are
// built from.
void MissionScreen::OnEnable() {
    ApplyOrientation();
    coinsSub = GruvelMissions::onAddMissionCoins.Subscribe([this](int32_t q) { onRewardedCoins(q); });
    milesSub = GruvelMissions::onAddMissionMiles.Subscribe([this](int32_t q) { onRewardedMiles(q); });
    // A single callback slot, not a subscription, and it captures `this`; OnDisable has to clear
    // it.
    if (auto* m = GruvelMissions::instance()) m->onChangedMissionsConfig = [this] { ChangedMissionsConfig(); };
    lastScreen = HUDManager::LastScreen();
    ProcessMissions();
    FillScreen();
    Gamepad::SetFirstButtonForNavigation(backBtn.Get());
}

void MissionScreen::OnDisable() {
    coinsSub = {};
    milesSub = {};
    if (auto* m = GruvelMissions::instance()) m->onChangedMissionsConfig = nullptr;
    DestroyMissions();
    if (coinsToBlingOnExit > 0) {
        // The sum is copied and reset before the delay, and the callback captures only the number,
        // so it does not depend on the screen still existing.
        const int coins = coinsToBlingOnExit;
        coinsToBlingOnExit = 0;
        Global::After(engine::Seconds{0.2}, [coins] { CoinBlinger::SpawnBling({0, 0, 0}, coins, false); });
    }
}

void MissionScreen::Update() {
    ApplyOrientation();
    // While a popup is open, the controller's Back is left to it and does not close the screen
    // underneath.
    if (!PopupDialog::AnInstanceIsActive() && Gamepad::GetButtonDown(Gamepad::Button::BACK)) Back();
    UpdateTimer();
}

// The order of the cases matters. An owed reward is offered before expiry is looked at, so expired
// missions are not cancelled while their reward is unclaimed; ClaimReward makes up for the skipped
// expiry check.
void MissionScreen::ProcessMissions() {
    missions::MissionsSystem* sys = System();
    if (!sys) return;
    if (sys->NeverAssigned()) return RefreshMissions();
    if (sys->OwedRewardSet()) {
        if (auto* popup = rewardCollectionPopup.Get()) {
            // The answer can come after the screen is gone, so the callbacks hold a Ref and test
            // it instead of capturing `this`.
            engine::Ref<MissionScreen> self;
            self = this;
            popup->Show([self](int answer) {
                MissionScreen* s = self.Get();
                if (!s) return;
                // Answer 1 claims the reward. Any other answer leaves the screen after a short
                // delay without awarding it.
                if (answer == 1) s->ClaimReward();
                else Global::After(engine::Seconds{0.1}, [self] {
                        if (MissionScreen* later = self.Get()) later->Back();
                    });
            });
        }
        return;
    }
    if (sys->MissionsExpired()) {
        sys->CancelAllMissions();
        RefreshMissions();
    }
}

// Marks the state for saving after the refresh, so that the newly assigned missions are covered by
// the save.
void MissionScreen::RefreshMissions() {
    if (missions::MissionsSystem* sys = System()) {
        sys->RefreshActiveMissions(true);
        sys->MarkForSave();
    }
}

// Expects the old cards to be destroyed already: clearing `missions` only drops the references and
// would leave the objects in the list. That is why the callers that rebuild run DestroyMissions
// first.
void MissionScreen::FillScreen() {
    completedMissions = 0;
    missions.clear();
    missionIndex = 0;
    missions::MissionsSystem* sys = System();
    std::vector<missions::MissionDisplay> displays = sys ? sys->GetMissionDisplays() : std::vector<missions::MissionDisplay>{};
    missions.reserve(displays.size());
    engine::SceneObject* templ = missionStubTemplate.Get();
    for (const auto& display : displays) {
        if (!templ) break;
        engine::SceneObject* card = engine::Instantiate(*templ, missionsContentRoot.Get());
        if (!card) continue;
        // The copy is made from a hidden template, so it has to be switched on.
        card->SetActive(true);
        auto* stub = card->GetComponent<MissionStub>();
        if (!stub) continue;
        MissionCard::Fill(*stub, display);
        engine::Ref<MissionStub> ref;
        ref = stub;
        missions.push_back(ref);
        ++missionIndex;
        // Counted only for missions that got a card, which keeps the "done/total" text and the
        // bars in step with the list.
        if (MissionCard::Complete(display)) ++completedMissions;
    }
    const int cards = static_cast<int>(missions.size());
    if (progressBars) {
        // Runs over the larger of the two counts so that bars left from a longer list go dark.
        // With five bars, three cards and two missions done, bars 0 and 1 are lit and 2 to 4 are
        // not.
        for (int i = 0; i < std::max(progressBars->Count(), cards); ++i) {
            if (auto* bar = progressBars->Get(i)) {
                if (engine::SceneObject* on = bar->Owner().Find("On")) {
                    if (auto* img = on->GetComponent<engine::ui::Image>()) img->SetEnabled(i < completedMissions);
                }
            }
        }
    }
    if (auto* t = missionsCompleteText.Get()) t->SetText(std::to_string(completedMissions) + "/" + std::to_string(cards));
    // Hidden up front, because the branch for an owed reward returns early and shows no countdown.
    SetActive(timerObj, false);
    ClearRewardStubs();
    if (!sys) return;
    if (auto owed = sys->OwedRewardSet()) {
        AddRewardLines(*sys, *owed);
        return;
    }
    if (auto offered = sys->OfferedRewardSet()) {
        AddRewardLines(*sys, *offered);
        if (auto* t = timerTitle.Get()) t->SetText(Translation::Get("common.missions.timeleftcurrent"));
    } else if (auto* t = timerTitle.Get()) {
        t->SetText(Translation::Get("common.missions.timetillnew"));
    }
    SetActive(timerObj, !sys->NeverAssigned());
    // Writes the time at once, so the timer does not appear with an old value.
    UpdateTimer();
}

// The lines of a reward set as the grant gives them: nothing for a line of no amount or of
// another rank.
void MissionScreen::AddRewardLines(const missions::MissionsSystem& sys, const std::string& setId) {
    // No configuration or an unknown set id leaves the reward area hidden, as ClearRewardStubs
    // left it.
    const auto* set = sys.Config() ? sys.Config()->FindRewardSet(setId) : nullptr;
    if (!set) return;
    for (const auto& line : set->rewards) {
        // An empty rank applies to everyone. A line of 0 coins is dropped, and so is a line of 500
        // coins for a rank the player does not hold.
        if (line.qty <= 0 || (!line.rankId.empty() && line.rankId != sys.GetUser().rankId)) continue;
        AddRewardStub(line.rewardId, missions::SaturateToInt32(line.qty));
    }
}

// Reads back the light that FillScreen set; a missing pool, bar or image counts as unlit.
bool MissionScreen::BarLit(int index) {
    if (!progressBars) return false;
    auto* bar = progressBars->Get(index);
    engine::SceneObject* on = bar ? bar->Owner().Find("On") : nullptr;
    auto* img = on ? on->GetComponent<engine::ui::Image>() : nullptr;
    return img && img->Enabled();
}

void MissionScreen::AddRewardStub(const std::string& id, int32_t qty) {
    // The parent of both lines has to be active too, or a line switched on below would not be
    // seen.
    SetActive(rewardObj, true);
    if (id == "coins") {
        SetActive(rewardCoinsObj, true);
        if (auto* t = rewardCoinsText.Get()) t->SetText(Translation::Format("reward.coins.desc", qty));
    } else if (id == "miles") {
        SetActive(rewardMilesObj, true);
        if (auto* t = rewardMilesText.Get()) t->SetText(Translation::Format("reward.miles.desc", qty));
    }
}

// AddRewardStub only switches parts on, so everything is switched off here before the lines of a
// new set are added.
void MissionScreen::ClearRewardStubs() {
    SetActive(rewardObj, false);
    SetActive(rewardCoinsObj, false);
    SetActive(rewardMilesObj, false);
}

std::string MissionScreen::TimerLabel(engine::TimeSpan left) {
    // A refresh that is already due would give negative parts, so it shows as 00:00:00. One hour,
    // two minutes and three seconds give 01:02:03.
    if (left < engine::TimeSpan()) left = engine::TimeSpan();
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", left.Hours(), left.Minutes(), left.Seconds());
    return text;
}

void MissionScreen::UpdateTimer() {
    missions::MissionsSystem* sys = System();
    if (!sys || sys->NeverAssigned()) return;
    if (auto* t = timerText.Get()) t->SetText(TimerLabel(sys->GetTimeTillAssignedMissionsRefresh()));
}

// Awards first and replaces expired missions afterwards, since ProcessMissions returned before its
// own expiry check. The cards are rebuilt last, so they show the state after both steps.
void MissionScreen::ClaimReward() {
    missions::MissionsSystem* sys = System();
    if (!sys) return;
    sys->AwardOwedReward();
    sys->MarkForSave();
    if (sys->MissionsExpired()) RefreshMissions();
    DestroyMissions();
    FillScreen();
}

// A card may already be gone, so each reference is tested before its object is destroyed.
void MissionScreen::DestroyMissions() {
    for (auto& m : missions)
        if (MissionStub* stub = m.Get()) engine::SceneObject::Destroy(&stub->Owner());
    missions.clear();
    missionIndex = 0;
}

void MissionScreen::ChangedMissionsConfig() {
    DestroyMissions();
    FillScreen();
}

void MissionScreen::Back() {
    AudioManager::PlaySoundEffect(AudioManager::SoundType::UI_Button_Back);
    // Copied to a local so that the fade's callback does not need the screen. A return to Start
    // skips the fade: the vehicle is shown again and the screen changes at once.
    const HUDManager::Screen to = lastScreen;
    if (to == HUDManager::Start) {
        if (GameManager* manager = GameManager::instance.Get()) manager->ShowVehicle();
        HUDManager::GoToScreen(to);
        return;
    }
    Fader::FadeOut(0.1f, false, [to] { HUDManager::GoToScreen(to); });
}

void MissionScreen::onRewardedCoins(int32_t qty) {
    // The coins join the exit sum only when the dialog is answered: confirmed rewards of 100 and
    // 50 make one bling of 150 in OnDisable. This changes only the effect and grants nothing.
    PushMissionReward({Translation::Format("reward.coins.desc", qty), nullptr, [this, qty] { coinsToBlingOnExit += qty; }});
}

void MissionScreen::onRewardedMiles(int32_t qty) {
    // Miles need no step after the dialog, so no callback is given.
    PushMissionReward({Translation::Format("reward.miles.desc", qty), nullptr, nullptr});
}

// Only one reward dialog is open at a time; a reward that arrives meanwhile waits until
// ProcessMissionResult starts the next.
void MissionScreen::PushMissionReward(MissionRewardStub stub) {
    if (rewardDialogOpen) {
        missionUpdateQueue.push_back(std::move(stub));
        return;
    }
    ShowMissionSystemUpdate(std::move(stub));
}

void MissionScreen::ShowMissionSystemUpdate(MissionRewardStub stub) {
    // Without a dialog in the layout the reward counts as confirmed right away, so its callback
    // still runs.
    if (!missionSystemDialog) {
        ProcessMissionResult(stub);
        return;
    }
    rewardDialogOpen = true;
    engine::Ref<MissionScreen> self;
    self = this;
    // Shared with the answer callback, because the stub must outlive this call and still be there
    // when the player answers.
    auto held = std::make_shared<MissionRewardStub>(std::move(stub));
    missionSystemDialog->Show(Translation::Get("prizescreen.yougot"), held->description, held->icon, false,
                              [self, held](int) {
                                  if (MissionScreen* s = self.Get()) s->ProcessMissionResult(*held);
                              },
                              {Translation::Get("popup.okay")});
}

void MissionScreen::ProcessMissionResult(const MissionRewardStub& stub) {
    // Cleared before the callback and the queue are handled; QueueNextMissionPopup would give up
    // if it still found the flag set.
    rewardDialogOpen = false;
    if (stub.onReward) stub.onReward();
    if (!missionUpdateQueue.empty()) StartRoutine(QueueNextMissionPopup());
}

engine::Routine MissionScreen::QueueNextMissionPopup() {
    co_await engine::NextFrame{};
    // Tested again after the wait: a reward arriving in that frame finds the flag cleared and may
    // open the dialog itself. The queue then continues after that dialog's answer.
    if (missionUpdateQueue.empty() || rewardDialogOpen) co_return;
    MissionRewardStub next = std::move(missionUpdateQueue.back());
    missionUpdateQueue.pop_back();
    ShowMissionSystemUpdate(std::move(next));
}

// ---- the button ----

void MissionButton::Describe(engine::Fields<MissionButton>&) {}

void MissionButton::Awake() {
    if (auto* b = GetComponent<engine::ui::Button>())
        b->onClick.SubscribeForever([] {
            AudioManager::PlaySoundEffect(AudioManager::SoundType::UI_Select);
            HUDManager::GoToScreen(HUDManager::Missions);
        });
    counterObj = Owner().Find("Counter");
    prizeObj = Owner().Find("Prize");
    newObj = Owner().Find("New");
    if (auto* c = counterObj.Get()) counterTxt = c->GetComponentInChildren<engine::ui::Text>(true);
}

// Picks at most one badge: an owed prize goes before new missions, and those before the number
// still open. With two missions left and neither of the others true, the counter shows 2; with
// none left, or without a mission system, no badge shows.
void MissionButton::Refresh() {
    missions::MissionsSystem* sys = GruvelMissions::System();
    bool prize = false, fresh = false, counter = false;
    int remaining = 0;
    if (sys) {
        if (sys->OwedRewardSet()) prize = true;
        else if (sys->NeverAssigned() || sys->MissionsExpired()) fresh = true;
        else if ((remaining = sys->GetAssignedMissionsRemaining()) >= 1) counter = true;
    }
    // All three are set on each call, so a badge from an earlier state goes off when another takes
    // its place.
    SetActive(prizeObj, prize);
    SetActive(newObj, fresh);
    SetActive(counterObj, counter);
    if (auto* t = counterTxt.Get(); t && counter) t->SetText(std::to_string(remaining));
}

}  // namespace vg
