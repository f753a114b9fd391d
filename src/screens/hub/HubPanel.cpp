/*
 * Runs the hub shown after a run: its tabs, mission cards, prize offers, level-up dialogs, exits
 * and the remove-ads purchase. Awake finds the parts by path and hooks up the buttons, OnEnable
 * brings the contents up to date on each showing, and Update handles the layout, the timers and
 * the back button. Level-ups wait in a queue and open one dialog at a time, their rewards granted
 * as each closes. A purchase locks the hub through its CanvasGroup until the store answers or a
 * time-out gives it back. Work that finishes later mostly holds a Ref to the panel and checks it,
 * because the hub can be gone by then.
 */
#include "screens/hub/HubPanel.h"

#include "screens/run/CommonScreen.h"

#include <algorithm>
#include <cstdio>

#include "core/Global.h"
#include "core/RootPlatform.h"
#include "core/Translation.h"
#include "data/GameData.h"
#include "data/ShopItemDataSet.h"
#include "engine/input/Screen.h"
#include "engine/resources/Template.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/RefFields.h"
#include "engine/scene/SceneObject.h"
#include "engine/time/Time.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Text.h"
#include "missions/GruvelMissions.h"
#include "platform/Settings.h"
#include "run/AudioManager.h"
#include "run/GameManager.h"
#include "screens/garage/GarageScreen.h"
#include "screens/hub/HubSprites.h"
#include "screens/hub/MissionStub.h"
#include "screens/hub/PowerupSelectPopup.h"
#include "screens/items/CollectionScreen.h"
#include "screens/run/GameOverScreen.h"
#include "services/Analytics.h"
#include "services/TavrelSocialMedia.h"
#include "store/RewardedOffer.h"
#include "ui/BaseTween.h"
#include "ui/CoinBlinger.h"
#include "ui/DynamicDialog.h"
#include "ui/Fader.h"
#include "ui/Gamepad.h"
#include "ui/PopupDialog.h"
#include "ui/StatsTicker.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(HubPanel, "HubPanel");
ENGINE_REGISTER_COMPONENT(StarButton, "StarButton");

namespace {

using Sound = AudioManager::SoundType;
void Select() { AudioManager::PlaySoundEffect(Sound::UI_Select); }

// Gives null when the path or the component is missing, so callers test the result and a scene
// lacking a part loses only that part.
template <class T>
T* Part(engine::SceneObject& root, const std::string& path) {
    engine::SceneObject* o = root.Find(path);
    return o ? o->GetComponent<T>() : nullptr;
}

void SetText(engine::SceneObject* o, const std::string& text) {
    if (!o) return;
    if (auto* t = o->GetComponent<engine::ui::Text>()) t->SetText(text);
}

void SetActive(engine::SceneObject* o, bool active) {
    if (o) o->SetActive(active);
}

}  // namespace

// BuyOutAds is registered here but gets no button in Awake, unlike the other operations in this
// list.
void HubPanel::Describe(engine::Fields<HubPanel>& f) {
    f.Field("prizesOn", &HubPanel::prizesOn);
    f.Field("prizesOff", &HubPanel::prizesOff);
    f.Operation("MissionsPressed", &HubPanel::MissionsPressed);
    f.Operation("StatsPressed", &HubPanel::StatsPressed);
    f.Operation("PrizesPressed", &HubPanel::PrizesPressed);
    f.Operation("LeaderboardsPressed", &HubPanel::LeaderboardsPressed);
    f.Operation("BuyOutAds", &HubPanel::BuyOutAds);
    f.Operation("HomeButtonClicked", &HubPanel::HomeButtonClicked);
}

void HubPanel::Awake() {
    instance = this;
    engine::SceneObject& root = Owner();
    panelTitleTxt = Part<engine::ui::Text>(root, "Left/Header/Title");
    // Hooks a button's click to a member function and returns the button, so that the tab buttons
    // can be kept for later. A missing path hooks nothing and returns null.
    auto wire = [&](const char* path, void (HubPanel::*fn)()) -> engine::ui::Button* {
        auto* b = Part<engine::ui::Button>(root, path);
        if (b) b->onClick.SubscribeForever([this, fn] { (this->*fn)(); });
        return b;
    };
    wire("Right/Buttons/Play", &HubPanel::PlayPressed);
    wire("Right/Buttons/Back", &HubPanel::HomeButtonClicked);
    wire("Right/Buttons/Garage", &HubPanel::GaragePressed);
    wire("Left/Buttons/Upgrade", &HubPanel::UpgradePressed);
    missionsBtn = wire("Left/Buttons/Missions", &HubPanel::MissionsPressed);
    missionsRoot = root.Find("Left/Body/Missions");
    newMissions = root.Find("Left/Body/Missions/NewMissions");
    missionTimerTxt = Part<engine::ui::Text>(root, "Left/Body/Missions/NewMissions/Timer");
    statsBtn = wire("Left/Buttons/Stats", &HubPanel::StatsPressed);
    statsRoot = root.Find("Left/Body/Stats");
    wire("Left/Buttons/Leaderboard", &HubPanel::LeaderboardsPressed);
    // The button is hooked up but hidden; the leaderboard tab can still be opened through the
    // LeaderboardsPressed operation.
    SetActive(root.Find("Left/Buttons/Leaderboard"), false);
    wire("Right/Body/IAP", &HubPanel::IAPPressed);
    wire("Right/Body/Facebook", &HubPanel::FacebookPressed);
    wire("Right/Body/Discord", &HubPanel::DiscordPressed);
    wire("Right/Body/Settings", &HubPanel::SettingsPressed);
    prizesBtn = wire("Right/Body/Prizes", &HubPanel::PrizesPressed);
    prizesRoot = root.Find("Left/Body/Prizes");
    extraCoins = root.Find("Left/Body/Prizes/Grid/FreeCoins");
    if (auto* b = Part<engine::ui::Button>(root, "Left/Body/Prizes/Grid/FreeCoins/Button"))
        b->onClick.SubscribeForever([this] { GetExtraCoins(); });
    SetText(root.Find("Left/Body/Prizes/Grid/FreeCoins/Text"), "+" + std::to_string(kFreeCoinsAmount));
    extraRevive = root.Find("Left/Body/Prizes/Grid/FreeRevive");
    if (auto* b = Part<engine::ui::Button>(root, "Left/Body/Prizes/Grid/FreeRevive/Button"))
        b->onClick.SubscribeForever([this] { GetExtraRevive(); });
    freeCrate = root.Find("Left/Body/Prizes/FreeCrate");
    rankStub.Bind(root.Find("Right/Body/UIRankStub"));
    // The stub passes each level reached together with the function that grants its reward.
    // ShowLevelUp takes over that function and must see that it runs, at once or when the dialog
    // closes.
    rankStub.presentLevelUp = [this](const RankStub::LevelReached& reached, std::function<void()> grant) {
        ShowLevelUp(reached, std::move(grant));
    };
    // Stays hidden as the pattern that ShowMissions copies for each card.
    missionStubTemplate = root.Find("Left/Body/Missions/Item");
    SetActive(missionStubTemplate.Get(), false);
    statusObj = root.Find("Status");
    statusTxt = Part<engine::ui::Text>(root, "Status/Text");
    SetActive(statusObj.Get(), false);
}

void HubPanel::OnEnable() {
    ApplyOrientation();
    // The entry animation plays once, when the game-over flow first opens the hub; coming back
    // from the shop, settings or the prize screen finds the hub at rest.
    GameOverScreen* over = GameOverScreen::instance.Get();
    if (!entryPlayed && over && over->state == GameOverScreen::State::Hub && Owner().IsChildOf(&over->Owner())) {
        entryPlayed = true;
        StartRoutine(GrowPanelScalers());
    } else {
        SnapPanelScalers();
    }
    // On the game-over screen the machine sets the card up when it starts, before the run's stars
    // count in the save; set up again here, the stars still to fly would count twice.
    if (!Owner().GetComponentInParent<GameOverScreen>(true)) rankStub.Setup();
    else rankStub.Draw();
    // Cards made on an earlier showing are kept; only a panel that has none asks the missions
    // system for them.
    if (missions.empty()) {
        // The set is renewed (free slots filled, a finished period retired) before it is shown.
        if (missions::MissionsSystem* sys = GruvelMissions::System()) {
            sys->RefreshActiveMissions(true);
            // The refresh can change the active set, so the new state is marked to be saved.
            sys->MarkForSave();
        }
        FillMissionsScreen();
    }
    // Coins can be won or spent while the hub is hidden, so the price colours and texts are worked
    // out again on each showing.
    UpdatePrizeButton();
    // Opens the tab that was last in use and sets the visibility of its parts to match the cards
    // just filled in.
    ShowTab(tab);
    // The panel covers the overlay's coin corner: the counter shows in the header meanwhile.
    CommonScreen::LendCoinCounter(Owner().Find("Left/Header/Coins"));
    Gamepad::SetFirstButtonForNavigation(Part<engine::ui::Button>(Owner(), "Right/Buttons/Play"));
}

// Pairs with the loan made in OnEnable and names the same header object, so the counter goes back
// whenever the hub is hidden.
void HubPanel::OnDisable() { CommonScreen::GiveBackCoinCounter(Owner().Find("Left/Header/Coins")); }

void HubPanel::OnDestroy() {
    // A level reached is never lost with the screen: rewards whose dialog did not close yet are
    // granted now.
    auto pending = std::move(levelUps);
    // The queue was moved to a local first, so it is empty while the grants run. A moved-from
    // vector has no promised contents, hence the explicit clear.
    levelUps.clear();
    for (auto& [reached, grant] : pending)
        if (grant) grant();
    // The subscribed function holds a plain this pointer, so it must be dropped before the panel
    // goes away.
    transactionSub = {};
    // The purchase time-out lives on the app root: it must not outlive the screen.
    timeoutRoutine.Stop();
    if (isTransacting || timeout) isTransacting = timeout = false;
    // A newer hub may already have put itself in instance; only this panel's own entry is cleared.
    if (instance.Get() == this) instance = nullptr;
}

// Called on every frame, but goes past the second line only on the first call or when the screen
// has turned. A square screen counts as landscape, because portrait needs a height strictly
// greater than the width.
void HubPanel::ApplyOrientation() {
    bool portrait = engine::Screen::Height() > engine::Screen::Width();
    if (orientationApplied && portrait == portraitLayout) return;
    orientationApplied = true;
    portraitLayout = portrait;
    // Places one half of the hub by its anchors, which are fractions of the parent. In landscape
    // Left ends at 0.635 of the width and Right starts at 0.65; in portrait Right ends at 0.575 of
    // the height and Left starts at 0.59. Both leave a gap of 0.015, so moving one edge means
    // moving its neighbour in the other half too.
    auto place = [this](const char* half, glm::vec2 landscapeMin, glm::vec2 landscapeMax, glm::vec2 portraitMin,
                        glm::vec2 portraitMax, bool isPortrait) {
        engine::SceneObject* o = Owner().Find(half);
        auto* r = o ? dynamic_cast<engine::RectTransform*>(&o->GetTransform()) : nullptr;
        if (!r) return;
        r->SetAnchorMin(isPortrait ? portraitMin : landscapeMin);
        r->SetAnchorMax(isPortrait ? portraitMax : landscapeMax);
    };
    // Landscape: the tabs on the left, the rank card and the exits on the right. Portrait: the
    // rank card, the offer card and the exits at the bottom, under the tabs, where the thumb is.
    // The lower half is tall enough for the offer card above the exits.
    place("Left", {0.015f, 0.03f}, {0.635f, 0.97f}, {0.02f, 0.59f}, {0.98f, 0.985f}, portrait);
    place("Right", {0.65f, 0.03f}, {0.985f, 0.97f}, {0.02f, 0.015f}, {0.98f, 0.575f}, portrait);
    // The narrow landscape column gives the exits' words the whole button: their icons show in
    // portrait, where the row is wide.
    for (const char* exit : {"Right/Buttons/Back", "Right/Buttons/Garage"}) {
        engine::SceneObject* b = Owner().Find(exit);
        if (!b) continue;
        if (engine::SceneObject* icon = b->FindChild("Icon")) icon->SetActive(portrait);
        engine::SceneObject* label = b->FindChild("Label");
        if (auto* r = label ? dynamic_cast<engine::RectTransform*>(&label->GetTransform()) : nullptr) {
            // Beside its icon in portrait the label moves 22 to the right and is 48 narrower than
            // in landscape (-60 against -12); without the icon it sits centred on its anchors.
            r->SetAnchoredPosition(portrait ? glm::vec2{22, 0} : glm::vec2{0, 0});
            r->SetSizeDelta(portrait ? glm::vec2{-60, -8} : glm::vec2{-12, -8});
        }
    }
}

void HubPanel::Update() {
    ApplyOrientation();
    UpdateMissionTimer();
    // A statusHideAt of -1 means no hiding is due. Unscaled time is used so that the message still
    // goes away while game time is slowed or stopped.
    if (statusHideAt >= 0 && engine::Time::unscaledTime >= statusHideAt) {
        statusHideAt = -1;
        SetActive(statusObj.Get(), false);
    }
    // Back leaves the hub only when nothing else claims the press: a purchase in progress makes
    // the panel non-interactable, and the collection screen and the power-up popup can each hold
    // the button for themselves.
    if (Gamepad::GetButtonDown(Gamepad::Button::BACK) && Interactable() && !GameOver::CollectionScreen::HoldsBack() &&
        !PowerupSelectPopup::HoldsBack())
        HomeButtonClicked();
}

// ---- tabs ----

void HubPanel::ShowTab(Tab which) {
    // Remembered so that OnEnable can open the same tab again and ShowMissions knows whether the
    // mission tab is showing.
    tab = which;
    if (which == Tab::Leaderboard) {
        SetActive(missionsRoot.Get(), false);
        SetActive(prizesRoot.Get(), false);
        if (auto* t = panelTitleTxt.Get()) t->SetText(Translation::Get("missions.ranks"));
        return;
    }
    // The button of the open tab is disabled, so pressing it again does nothing until another tab
    // is chosen.
    if (auto* b = missionsBtn.Get()) b->SetInteractable(which != Tab::Missions);
    if (auto* b = statsBtn.Get()) b->SetInteractable(which != Tab::Stats);
    SetActive(missionsRoot.Get(), which == Tab::Missions);
    SetActive(prizesRoot.Get(), which == Tab::Prizes);
    // The list stays hidden until StatsPressed has fetched some strings; with none, the tab shows
    // only its title.
    SetActive(statsRoot.Get(), which == Tab::Stats && !statsStrings.empty());
    const char* key = which == Tab::Missions ? "common.missions" : which == Tab::Stats ? "common.stats" : "common.prizes";
    if (auto* t = panelTitleTxt.Get()) t->SetText(Translation::Get(key));
    // The note with the countdown to new missions takes the place of the cards, so it shows only
    // when there are none.
    if (which == Tab::Missions) SetActive(newMissions.Get(), missions.empty());
}

void HubPanel::MissionsPressed() {
    Select();
    ShowTab(Tab::Missions);
}

void HubPanel::StatsPressed() {
    Select();
    engine::SceneObject* root = statsRoot.Get();
    // The strings are fetched once and the rows built from them; later presses reuse both. Without
    // a provider or a stats root nothing is fetched, and the next press tries again.
    if (statsStrings.empty() && StatsTicker::GetTickerStatsFunc && root) {
        statsStrings = StatsTicker::GetTickerStatsFunc();
        engine::SceneObject* content = root->Find("Viewport/Content");
        engine::SceneObject* row = content ? content->Find("Item") : nullptr;
        if (row) {
            // The row in the scene is the pattern for the copies and must not show as a line of
            // its own.
            row->SetActive(false);
            engine::SceneObject* current = nullptr;
            for (size_t i = 0; i < statsStrings.size(); ++i) {
                // Names and values alternate in one flat list, so an even index starts a new row
                // and the odd one after it fills that row's value. {"Runs", "12", "Jumps", "5"}
                // gives two rows: Runs 12 and Jumps 5.
                if (i % 2 == 0) {
                    current = engine::Instantiate(*row, content);
                    current->SetActive(true);
                    SetText(current->Find("NameText"), statsStrings[i]);
                } else if (current) {
                    SetText(current->Find("ValueText"), statsStrings[i]);
                }
            }
        }
    }
    if (auto* scroll = root ? root->GetComponent<engine::ui::ScrollRect>() : nullptr) scroll->SetVerticalNormalizedPosition(1);
    // Comes after the strings are fetched, since ShowTab leaves the list hidden while they are
    // empty.
    ShowTab(Tab::Stats);
}

void HubPanel::PrizesPressed() {
    Select();
    ShowTab(Tab::Prizes);
}

void HubPanel::LeaderboardsPressed() {
    Select();
    ShowTab(Tab::Leaderboard);
}

// ---- missions ----

void HubPanel::FillMissionsScreen() {
    missions::MissionsSystem* sys = GruvelMissions::System();
    // With no missions system an empty list is passed, which removes the old cards and lets the
    // note for new missions show.
    ShowMissions(sys ? sys->GetMissionDisplays() : std::vector<missions::MissionDisplay>{});
}

// Replaces the whole set of cards. The old ones are destroyed before the template is checked, so a
// scene without a template ends up with no cards, not with stale ones.
void HubPanel::ShowMissions(const std::vector<missions::MissionDisplay>& displays) {
    DestroyMissions();
    engine::SceneObject* templ = missionStubTemplate.Get();
    if (!templ || !missionsRoot.Get()) return;
    for (const missions::MissionDisplay& display : displays) {
        engine::SceneObject* card = engine::Instantiate(*templ, missionsRoot.Get());
        card->SetActive(true);
        auto* stub = card->GetComponent<MissionStub>();
        // The template need not carry the component; a copy without one gets it here.
        if (!stub) stub = &card->AddComponent<MissionStub>();
        stub->SetValues(display, 0);
        missions.emplace_back(stub);
    }
    // On another tab the note is left alone, and ShowTab sets it when the mission tab opens.
    if (tab == Tab::Missions) SetActive(newMissions.Get(), missions.empty());
}

// The cards go immediately, not at the end of the frame, so old and new ones never share the
// missions root while ShowMissions adds copies. A card already destroyed elsewhere gives a null
// Ref and is skipped.
void HubPanel::DestroyMissions() {
    for (auto& m : missions)
        if (MissionStub* stub = m.Get()) engine::SceneObject::DestroyImmediate(&stub->Owner());
    missions.clear();
}

void HubPanel::ChangedMissionsConfig() {
    changingMissions = true;
    FillMissionsScreen();
}

// Pads each part to two digits: 1 hour, 5 minutes and 9 seconds give "01:05:09". That takes 8
// characters and the terminator, and snprintf cuts anything that would overrun the 16.
std::string HubPanel::TimerText(engine::TimeSpan left) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", left.Hours(), left.Minutes(), left.Seconds());
    return text;
}

void HubPanel::UpdateMissionTimer() {
    missions::MissionsSystem* sys = GruvelMissions::System();
    engine::SceneObject* note = newMissions.Get();
    // Runs on each frame, so it stops early unless the countdown can be seen. If missions were
    // never assigned there is no refresh to count down to, and the text is left as it is.
    if (!sys || !note || !note->ActiveInHierarchy() || sys->NeverAssigned()) return;
    if (auto* t = missionTimerTxt.Get()) t->SetText(TimerText(sys->GetTimeTillAssignedMissionsRefresh()));
}

// ---- prizes ----

void HubPanel::UpdatePrizeButton() {
    // Unloaded data counts as no coins, so the button falls back to its "not enough" look.
    int coins = GameData::IsLoaded() ? GameData::GetTotalCoinCount() : 0;
    auto shop = ShopItemDataSet::instance();
    int cost = shop ? shop->crateCost : 500;
    // Having exactly the price is enough. With a cost of 500 and 320 coins the price turns red,
    // its tween is disabled, the tab button takes prizesOff and its text is given the missing 180;
    // at 500 coins it switches to the win-a-prize look.
    bool enough = coins >= cost;
    engine::SceneObject& root = Owner();
    if (auto* tween = Part<BaseTween>(root, "Left/Body/Prizes/FreeCrate/ButtonCoins")) tween->SetEnabled(enough);
    if (auto* t = Part<engine::ui::Text>(root, "Left/Body/Prizes/FreeCrate/ButtonCoins/Text")) {
        t->SetColor(enough ? engine::Color{1, 1, 1, 1} : engine::Color{1, 0, 0, 1});
        t->SetText(std::to_string(cost));
    }
    if (engine::ui::Button* b = prizesBtn.Get()) {
        if (auto* image = b->Owner().GetComponent<engine::ui::Image>()) image->SetColor(enough ? prizesOn : prizesOff);
        SetText(b->Owner().Find("Text"), enough ? Translation::Get("gameoverscreen.winaprize")
                                                : Translation::Format("gameoverscreen.tillnextprize", cost - coins));
    }
}

void HubPanel::GetExtraCoins() {
    engine::Ref<HubPanel> self = this;
    // The result says only whether the offer opened; the coins come later through the callback.
    // They are credited even if the hub is gone by then, and the Ref is needed just to refresh the
    // prize button.
    bool shown = RewardedOffer::Show("GameOverFreeCoinsReward", "Credits", kFreeCoinsAmount, [self](const std::string&, int amount) {
        if (!GameData::IsLoaded()) return;
        GameData::AddCoinsByAd(amount);
        CoinBlinger::SpawnBling(glm::vec3(0), amount, false);
        if (HubPanel* hub = self.Get()) hub->UpdatePrizeButton();
    });
    if (!shown) {
        AudioManager::PlaySoundEffect(Sound::UI_Error);
        return;
    }
    Select();
    // The offer is hidden as soon as it opens, not when the reward arrives, so it cannot be
    // pressed again in between.
    SetActive(extraCoins.Get(), false);
}

void HubPanel::GetExtraRevive() {
    // This callback touches only GameData and nothing of the hub, so unlike the coin offer it
    // needs no Ref to the panel.
    bool shown = RewardedOffer::Show("ReviveScreen", "Revive", 1, [](const std::string&, int) {
        if (GameData::IsLoaded()) GameData::ScheduleFreeRevive(true);
    });
    if (!shown) {
        AudioManager::PlaySoundEffect(Sound::UI_Error);
        return;
    }
    Select();
    SetActive(extraRevive.Get(), false);
}

// ---- level-up dialogs ----

namespace {

// The dialog a level reached opens in: the game-over screen's mission dialog, whose option shows
// the reward with its icon, else (a hub without the game-over screen) the HUD's message dialog.
struct LevelUpDialog {
    DynamicDialog* dialog = nullptr;
    engine::SceneObject* option = nullptr;  // the mission dialog's option: "Label" and "Reward"
};

// Looked up afresh by each caller and not stored, since the dialogs belong to other screens that
// may come and go. The option can be null even when a dialog is found, and the dialog is null when
// neither screen offers one.
LevelUpDialog FindLevelUpDialog() {
    GameOverScreen* over = GameOverScreen::instance.Get();
    if (over && over->missionSystemDialog && over->missionPopup.Get())
        return {over->missionSystemDialog.get(), over->missionPopup.Get()->Find("Dialog/Options/Option0")};
    return {HUDManager::MessageDialog(), nullptr};
}

}  // namespace

// Without a dialog the reward is granted at once and nothing is queued. Otherwise the level joins
// the queue and opens only if no other is showing: when three levels are reached together, the
// first opens and the other two wait, each granted as its own dialog closes.
void HubPanel::ShowLevelUp(const RankStub::LevelReached& reached, std::function<void()> grant) {
    if (!FindLevelUpDialog().dialog) {
        if (grant) grant();
        return;
    }
    levelUps.emplace_back(reached, std::move(grant));
    if (!levelUpShown) ShowNextLevelUp();
}

void HubPanel::ShowNextLevelUp() {
    const LevelUpDialog found = FindLevelUpDialog();
    DynamicDialog* dialog = found.dialog;
    // Ends the chain. If the dialog has disappeared while levels still wait, they stay queued, and
    // OnDestroy grants them at the latest.
    if (levelUps.empty() || !dialog) {
        levelUpShown = false;
        return;
    }
    levelUpShown = true;
    // The entry is copied, not removed: it stays at the front while its dialog is open, so
    // OnDestroy still finds its reward if the screen goes away first.
    const RankStub::LevelReached reached = levelUps.front().first;
    std::string reward = RankStub::RewardLine(reached);
    std::string okay = Translation::Get("popup.okay");
    AudioManager::PlaySoundEffect(Sound::UI_WooshIn);
    engine::Ref<HubPanel> self(this);
    dialog->Show(RankStub::LevelUpHeader(reached), RankStub::LevelUpMessage(reached),
                 [self](int) {
                     HubPanel* hub = self.Get();
                     if (!hub || hub->levelUps.empty()) return;
                     // The reward is taken out and its entry erased before it is granted. A grant
                     // that reaches a further level then finds a consistent queue, and as
                     // levelUpShown is still true the new level waits its turn.
                     auto grant = std::move(hub->levelUps.front().second);
                     hub->levelUps.erase(hub->levelUps.begin());
                     if (grant) grant();
                     hub->StartRoutine(hub->NextLevelUpWhenClosed());
                 },
                 {reward.empty() || found.option ? okay : okay + "   " + reward});
    // Comes after Show, so that the label, amount and icon set here are what the option ends up
    // with.
    ShowLevelReward(found.option, reached);
}

// The mission dialog's option shows the level's reward, "+" and its amount beside its icon, in
// place of the plain Okay; the coin the mission popups show there comes back as the dialog closes.
void HubPanel::ShowLevelReward(engine::SceneObject* option, const RankStub::LevelReached& reached) {
    // Only the game-over dialog has such an option; for the HUD's dialog the reward is written
    // into the button text instead and this returns at once.
    engine::SceneObject* rewardObj = option ? option->Find("Reward") : nullptr;
    if (!rewardObj) return;
    std::string reward = RankStub::RewardLine(reached);
    // Label and reward are alternatives: a level without a reward line keeps the plain label, and
    // one with a reward hides it.
    SetActive(option->Find("Label"), reward.empty());
    rewardObj->SetActive(!reward.empty());
    if (reward.empty()) return;
    engine::SceneObject* line = rewardObj->Find("Text");
    // Removes extra texts left beside the first one, which is kept for the amount. The loop runs
    // backwards because destroying a child moves the later ones down an index, and going forwards
    // would skip one.
    for (size_t i = rewardObj->ChildCount(); i-- > 0;) {
        engine::SceneObject* c = rewardObj->Child(i);
        if (c != line && c->Name() == "Text") engine::SceneObject::DestroyImmediate(c);
    }
    if (auto* t = line ? line->GetComponent<engine::ui::Text>() : nullptr) t->SetText(reward);
    engine::SceneObject* iconObj = rewardObj->Find("Icon");
    auto* icon = iconObj ? iconObj->GetComponent<engine::ui::Image>() : nullptr;
    std::string path = RankStub::RewardIcon(reached);
    if (!icon || path.empty()) return;
    // Read before the icon is replaced; afterwards it would hold the level's icon, and closing the
    // dialog would put that back instead of the coin.
    std::shared_ptr<engine::ui::Sprite> coin = icon->GetSprite();
    icon->SetSprite(hub::LoadSprite(path));
    engine::Ref<engine::ui::Image> iconRef(icon);
    if (PopupDialog* popup = option->GetComponentInParent<PopupDialog>(true))
        popup->onClosed.Subscribe([iconRef, coin](int) {
            if (auto* i = iconRef.Get()) i->SetSprite(coin);
        });
}

// The next dialog once this one has finished closing.
engine::Routine HubPanel::NextLevelUpWhenClosed() {
    co_await engine::NextFrame{};  // the close is delivered while the popup is still going away
    while (FindLevelUpDialog().dialog && FindLevelUpDialog().dialog->Active()) co_await engine::NextFrame{};
    // The loop above looks the dialog up again on each frame, so one that is destroyed during the
    // wait ends the loop, and ShowNextLevelUp then closes the chain.
    ShowNextLevelUp();
}

// ---- buttons ----

void HubPanel::PlayPressed() {
    // On the game-over screen Play is the machine's exit (it plays the select sound itself).
    if (auto* screen = Owner().GetComponentInParent<GameOverScreen>(true)) {
        screen->PlayPressed();
        return;
    }
    Select();
    // Without a GameManager the press only makes its sound. Otherwise the run is ended before the
    // restart, as HomeButtonClicked does before it leaves.
    if (GameManager* m = GameManager::instance.Get()) {
        m->GameEndProcess();
        m->Restart();
    }
}

void HubPanel::HomeButtonClicked() {
    Select();
    // Leaving the hub closes the run before the customization scene opens on its vehicles tab,
    // in the same world.
    if (GameManager* m = GameManager::instance.Get()) {
        m->GameEndProcess();
        m->LoadVehicleSelectionScene(false, false);
    }
}

void HubPanel::GaragePressed() {
    Select();
    GarageScreen::Open();
}

void HubPanel::UpgradePressed() {
    Select();
    if (PowerupSelectPopup* popup = PowerupSelectPopup::InHud()) {
        // Set before Show, so the popup opens with its shop already enabled.
        popup->shopEnabled = true;
        popup->Show();
    }
}

void HubPanel::IAPPressed() { ShowScreen(HUDManager::IAPShop); }

void HubPanel::FacebookPressed() {
    Select();
    TavrelSocialMedia::Open(TavrelSocialMedia::Network::Facebook);
}

void HubPanel::DiscordPressed() {
    Select();
    TavrelSocialMedia::Open(TavrelSocialMedia::Network::Discord);
}

void HubPanel::SettingsPressed() {
    Select();
    // The screen changes in the callback, once the fade-out has covered it, and the fade-in starts
    // only after that; swapping earlier would show the change.
    Fader::FadeOut(0.1f, false, [] {
        HUDManager::GoToScreen(HUDManager::Settings);
        Fader::FadeIn(0.1f, false, {});
    });
}

// Plays the select sound itself, so callers such as IAPPressed must not add their own. The
// optional action runs after the new screen is set and before it fades in. It is moved into the
// callback because that runs after this function has returned.
void HubPanel::ShowScreen(HUDManager::Screen screen, std::function<void()> action) {
    Select();
    Fader::FadeOut(0.25f, false, [screen, action = std::move(action)] {
        HUDManager::GoToScreen(screen);
        if (action) action();
        Fader::FadeIn(0.25f, false, {});
    });
}

// Gives the order in which the parts grow: the two halves first, then the buttons from right to
// left. Parts without a tween are left out. The order depends on the current layout, so a list
// taken before the layout ran can differ from one taken after.
std::vector<BaseTween*> HubPanel::EntryTweens() {
    engine::SceneObject& root = Owner();
    std::vector<BaseTween*> tweens;
    for (const char* half : {"Left", "Right"})
        if (auto* t = Part<BaseTween>(root, half)) tweens.push_back(t);
    std::vector<BaseTween*> buttons;
    for (const char* path : {"Left/Buttons/Missions", "Left/Buttons/Stats", "Right/Buttons/Back", "Left/Buttons/Upgrade",
                             "Right/Buttons/Play"})
        if (auto* t = Part<BaseTween>(root, path)) buttons.push_back(t);
    // Right to left, by where the layout puts them within the hub (their scales, which the entry
    // animation sets to nothing at first, left out).
    auto x = [&root](BaseTween* t) {
        float sum = 0;
        // Adds up the local x of the object and its parents, stopping below the hub. A button at
        // 40 in a row at -100 in a half at -300 gives -360.
        for (engine::SceneObject* o = &t->Owner(); o && o != &root; o = o->Parent()) sum += o->GetTransform().LocalPosition().x;
        return sum;
    };
    // Buttons at the same x keep the order of the list above, so the animation does not vary
    // between showings.
    std::stable_sort(buttons.begin(), buttons.end(), [&x](BaseTween* a, BaseTween* b) { return x(a) > x(b); });
    tweens.insert(tweens.end(), buttons.begin(), buttons.end());
    return tweens;
}

engine::Routine HubPanel::GrowPanelScalers() {
    // Everything starts from nothing, then grows in turn; the buttons go by where the layout
    // puts them, which it does in the frame the hub first shows.
    entryRunning = true;
    for (BaseTween* t : EntryTweens()) t->Reset(true);
    co_await engine::NextFrame{};
    // The list is built again after the frame's wait, now sorted by final positions. It holds Refs
    // because the loop below pauses between parts, and any of them may be destroyed meanwhile.
    std::vector<engine::Ref<BaseTween>> tweens;
    for (BaseTween* t : EntryTweens()) tweens.emplace_back(t);
    for (auto& ref : tweens) {
        BaseTween* t = ref.Get();
        if (!t) continue;
        t->ResetAndPlay(true);
        AudioManager::PlaySoundEffect(Sound::UI_WooshIn);
        // The next part starts after 30% of this one's duration, so the animations overlap: with a
        // duration of 0.5 s the next begins 0.15 s later.
        co_await engine::Seconds{0.3 * t->duration};
    }
    entryRunning = false;
}

// Puts the parts straight at their full size. Each tween is stopped before its progress is set, or
// one still playing would carry on from where it was.
void HubPanel::SnapPanelScalers() {
    entryRunning = false;
    for (BaseTween* t : EntryTweens()) {
        t->Stop();
        t->SetProgress(1);
    }
}

// ---- remove ads ----

void HubPanel::EnableInteraction(bool enable) {
    auto* group = Owner().GetComponent<engine::ui::CanvasGroup>();
    // The group is added the first time it is needed, so a scene without one can still be locked.
    if (!group) group = &Owner().AddComponent<engine::ui::CanvasGroup>();
    group->interactable = enable;
}

bool HubPanel::Interactable() const {
    auto* group = Owner().GetComponent<engine::ui::CanvasGroup>();
    // No group means EnableInteraction has not had to add one yet, and nothing is locked.
    return !group || group->interactable;
}

void HubPanel::BuyOutAds() {
    const auto* dialogs = HUDManager::MessageDialogs();
    // The second message dialog is preferred when there is one; otherwise the usual one is used.
    // ShowThanks makes the same choice.
    DynamicDialog* dialog = dialogs && dialogs->size() > 1 ? (*dialogs)[1].get() : HUDManager::MessageDialog();
    engine::Ref<HubPanel> self = this;
    // The options are listed as cancel, then okay, so result 1 is a yes. The answer is logged
    // either way, but the purchase starts only on a yes and only if the hub still exists.
    auto answer = [self](int result) {
        Analytics::GameOverBanner("BuyRemoveAds", result == 1);
        if (result == 1)
            if (HubPanel* hub = self.Get()) hub->StartTransaction();
    };
    // With no dialog to ask in, the press itself is taken as a yes.
    if (!dialog) {
        answer(1);
        return;
    }
    dialog->Show(Translation::Get("common.removeads"), Translation::Get("common.buyoutads.offer"), answer,
                 {Translation::Get("common.buyoutads.cancel"), Translation::Get("popup.okay")});
}

void HubPanel::StartTransaction() {
    // One purchase at a time: a second call is ignored until FinishTransaction or TimeOut clears
    // the flag.
    if (isTransacting) return;
    isTransacting = true;
    lateListener = false;
    EnableInteraction(false);
    timeout = true;
    engine::Ref<HubPanel> self = this;
    // Runs on the app root in real time, so it goes on even if the hub is hidden. That is also why
    // it holds a Ref, and why OnDestroy stops it.
    timeoutRoutine = Global::After(engine::RealSeconds{kPurchaseTimeoutSeconds}, [self] {
        if (HubPanel* hub = self.Get()) hub->TimeOut();
    });
    // Subscribed before the payment is requested, with the flags already set, so an answer that
    // arrives during the request is not missed. The plain this pointer relies on OnDestroy
    // dropping the subscription.
    transactionSub = StoreManager::TransactionUpdateEvent.Subscribe(
        [this](const std::string& product, StoreManager::SKPaymentTransactionState state) { OnTransactionUpdate(product, state); });
    if (StoreManager::RequestProductPayment(kRemoveAdsProduct)) return;
    // Refused at once (no store): nothing will answer, so the hub is given back now, not after
    // the time-out, and says so.
    FinishTransaction();
    ShowFeedbackText("iap.transactionfailed", true);
}

void HubPanel::TimeOut() {
    // A cleared flag means that the store has reported in or the purchase is over, and a timer
    // that still fires must change nothing.
    if (!timeout) return;
    // The store never said it started: give the screen back, but keep listening so that a late
    // success still thanks the player.
    timeout = false;
    // Allows a new attempt. StartTransaction then clears lateListener and replaces the
    // subscription, so the new purchase is treated as on time.
    isTransacting = false;
    lateListener = true;
    ShowFeedbackText("iap.transactionfailed", true);
    EnableInteraction(true);
}

// Purchasing only stops the time-out and leaves the hub locked; any other state ends the
// transaction. For a normal purchase the order is Purchasing, then Purchased, which unlocks the
// hub and opens the thanks dialog.
void HubPanel::OnTransactionUpdate(const std::string& product, StoreManager::SKPaymentTransactionState state) {
    if (product != kRemoveAdsProduct) return;  // another product's purchase is not this one
    if (state == StoreManager::Purchasing) {
        // The purchase sheet is open: wait for its answer however long it takes.
        timeout = false;
        timeoutRoutine.Stop();
        // After a time-out the hub is already usable again and has reported a failure, so the
        // purchasing text, which does not dismiss itself, is left out.
        if (!lateListener) ShowFeedbackText("iap.purchasing", false);
        return;
    }
    // Read before FinishTransaction, which resets the flag.
    bool late = lateListener;
    FinishTransaction();
    if (state == StoreManager::Purchased || state == StoreManager::Restored) {
        ShowFeedbackText("iap.transactioncomplete", true);
        ShowThanks();
    } else if (!late) {
        // Reached only when the answer came in time. After a time-out the failure message has
        // already been shown, so a late refusal stays silent.
        ShowFeedbackText(state == StoreManager::Deferred ? "iap.transactiondeferred" : "iap.transactionfailed", true);
    }
}

// The common end for a refused request and for the store's final answer. It stops the timer and
// the listening as well as unlocking the hub, so nothing from this purchase can act on the next
// one.
void HubPanel::FinishTransaction() {
    isTransacting = false;
    timeout = false;
    lateListener = false;
    timeoutRoutine.Stop();
    transactionSub = {};
    EnableInteraction(true);
}

void HubPanel::ShowThanks() {
    const auto* dialogs = HUDManager::MessageDialogs();
    DynamicDialog* dialog = dialogs && dialogs->size() > 1 ? (*dialogs)[1].get() : HUDManager::MessageDialog();
    // The purchase is already finished by now, so without a dialog only the status text tells the
    // player.
    if (!dialog) return;
    TavrelMessages::Popup popup;
    popup.head = Translation::Get("common.buyoutads.thanks.title");
    popup.body = Translation::Get("common.buyoutads.thanks.desc");
    TavrelMessages::Popup::ButtonInfo ok;
    ok.label = Translation::Get("popup.okay");
    popup.buttons = std::vector<TavrelMessages::Popup::ButtonInfo>{ok};
    dialog->Show(popup);
}

void HubPanel::ShowFeedbackText(const std::string& key, bool autoDismiss) {
    SetActive(statusObj.Get(), true);
    if (auto* t = statusTxt.Get()) t->SetText(Translation::Get(key));
    // Each call replaces the earlier deadline. With autoDismiss at time 30 the text goes at 32;
    // without it -1 cancels any pending hide, and the text stays until a later message brings its
    // own deadline.
    statusHideAt = autoDismiss ? engine::Time::unscaledTime + 2.0 : -1;
}

std::string HubPanel::FeedbackText() const {
    engine::SceneObject* o = statusObj.Get();
    auto* t = statusTxt.Get();
    // Empty when the status is hidden or its parts are missing, so text left over from an earlier
    // message is not reported.
    return o && o->ActiveSelf() && t ? t->GetText() : std::string();
}

// ---- rate-us ----

std::string HubPanel::MyEscapeURL(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // Read as unsigned char, because a negative char would give a wrong index into the hex digits
    // below. Text in UTF-8 is escaped byte by byte, so a two-byte letter becomes two escapes.
    for (unsigned char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' ||
            c == '*') {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += "%20";  // form escaping gives "+", which mail clients read as a plus
        } else {
            out += '%';
            // The upper four bits give the first digit and the lower four the second: a line break
            // is 10, so 0 and 10 give "%0A".
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string HubPanel::FeedbackMailLink(const std::string& gameName, int rating) {
    std::string address = platform::Settings::String("/socialMedia/supportEmail");
    // Only the name and the body are escaped, since the "?", "&" and "=" here must keep their
    // meaning in the link. An "&" in the game name becomes "%26" and does not end the subject. For
    // rating 4 the body starts "Rating%3A%204%0A%0A".
    return "mailto:" + address + "?subject=" + MyEscapeURL("Feedback for " + gameName) + "&body=" +
           MyEscapeURL("Rating: " + std::to_string(rating) + "\n\nFeedback :");
}

void HubPanel::OpenMail(const std::string& gameName, int rating) { RootPlatform::Current().OpenURL(FeedbackMailLink(gameName, rating)); }

// ---- stars ----

void StarButton::Describe(engine::Fields<StarButton>& f) {
    f.Field("stars", &StarButton::stars);
    f.Field("sumbit", &StarButton::sumbit);
    f.Operation("selected", &StarButton::selected);
}

// Colours the stars whose index is below the value: 3 turns stars 0, 1 and 2 yellow and the others
// white. With 0 they all turn white, and a value above the number of stars colours them all.
void StarButton::selected(int value) {
    rating = value;
    for (size_t i = 0; i < stars.size(); ++i) {
        engine::SceneObject* star = stars[i].Get();
        auto* image = star ? star->GetComponent<engine::ui::Image>() : nullptr;
        if (image)
            image->SetColor(static_cast<int>(i) < value ? engine::Color{1, 235 / 255.0f, 4 / 255.0f, 1} : engine::Color{1, 1, 1, 1});
    }
}

void StarButton::Update() {
    // Set again on each frame from the rating, so the object shows once a star is chosen and hides
    // again if the rating returns to 0.
    if (engine::SceneObject* s = sumbit.Get()) s->SetActive(rating != 0);
}

}  // namespace vg
