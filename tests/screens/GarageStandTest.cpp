// The vehicle tab's stand and its extras, in the customization scene loaded whole in a headless
// world (null renderer): each ability's visual on the shown vehicle (and taken back, unharmed, when
// another vehicle comes), antennas and exhaust trails browsed and equipped, the trial by rewarded
// video through the scripted ad network, the notes of a running and a spent trial, the Upgrade
// button's power-up popup and the ability popup's rows.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Global.h"
#include "core/StartScreen.h"
#include "core/Translation.h"
#include "data/AttachableInfo.h"
#include "data/GameData.h"
#include "data/VehicleInfo.h"
#include "engine/anim/AnimatorSystem.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/render/RenderSystem.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneObject.h"
#include "engine/testing/TestWorld.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiTestKit.h"
#include "platform/Services.h"
#include "platform/config/LocalRemoteConfig.h"
#include "platform/testing/ScriptedAdMediation.h"
#include "run/GameManager.h"
#include "screens/garage/CarSelection.h"
#include "screens/garage/VehicleAbilityPopup.h"
#include "screens/garage/VehicleScreen.h"
#include "screens/hub/PowerupSelectPopup.h"
#include "screens/items/Pivot.h"
#include "screens/menu/CustomizationManager.h"
#include "store/AdConfiguration.h"
#include "store/AdMediation.h"
#include "ui/Gamepad.h"
#include "ui/PopupDialog.h"

namespace {

using vg::CarSelection;
using vg::CustomizationManager;
using vg::GameData;
using vg::Vehicle;
using vg::VehicleScreen;
using Action = vg::TabSelectionScreen::Action;

// The fixture keeps its own reference to the scripted ad network after registering it as a
// service, so a test can queue how the next video will go. SetUp replaces the static state, Open
// loads the scene, and StartAds is called only by the tests that play a video. manager and tab
// point into the loaded scene and are dead once it is left.
struct GarageStandTest : ::testing::Test {
    std::unique_ptr<engine::testing::World> world;
    std::shared_ptr<platform::ScriptedAdMediation> net = std::make_shared<platform::ScriptedAdMediation>();
    CustomizationManager* manager = nullptr;
    VehicleScreen* tab = nullptr;
    // The vehicle catalogue is shared by the whole process and some tests rewrite its abilities;
    // this copy lets TearDown put them back.
    std::vector<Vehicle::Ability> savedAbilities;

    void SetUp() override {
        world = std::make_unique<engine::testing::World>();
        engine::render::RenderOptions o;
        o.backend = engine::render::Backend::Null;
        std::string error;
        engine::render::Install(o, &error);
        engine::anim::Install();  // popups close through their animator
        // Old services are dropped before the new ones are registered; the other way round would
        // throw away the two set below.
        platform::Services::Reset();
        platform::Services::Set<platform::RemoteConfig>(std::make_shared<platform::LocalRemoteConfig>());
        platform::Services::Set<platform::AdMediation>(net);
        // The ad classes keep static state, so one test's video or delay would otherwise be seen
        // by the next.
        vg::AdMediation::ResetForTests();
        vg::AdConfiguration::ResetForTests();
        auto& global = world->Create("Global");
        global.AddComponent<vg::Global>();
        // The object must survive the scene load: StartAds looks it up by name afterwards and adds
        // the ad component to it.
        engine::SceneObject::KeepAcrossLoads(&global);
        GameData::current = std::make_unique<GameData>();
        // Read when the scene opens, so it has to be set before Open is called.
        CustomizationManager::openTo = CustomizationManager::State::Vehicles;
        VehicleScreen::showThisVehicle = -1;
        vg::StartScreen::quickStart = false;
        // Saved by position in the catalogue and restored by the same position, so no test may
        // add, remove or reorder vehicles.
        for (const vg::VehicleInfo& v : vg::VehicleInfoSet::Instance()->data) savedAbilities.push_back(v.specialAbility);
    }
    void TearDown() override {
        // The scene goes before the save, the ad state and the services, so nothing in it outlives
        // what it uses.
        world.reset();
        GameData::current.reset();
        auto vehicles = vg::VehicleInfoSet::Instance();
        for (size_t i = 0; i < savedAbilities.size(); ++i) vehicles->data[i].specialAbility = savedAbilities[i];
        // A video mutes the game through static state. If a test stops halfway, this keeps the
        // next one from starting muted.
        vg::GameManager::UnmuteGame();
        vg::AdMediation::ResetForTests();
        vg::AdConfiguration::ResetForTests();
        vg::AdMediation::rewardedUnit.clear();
        platform::Services::Reset();
    }
    void Open() {
        engine::SceneManager::LoadScene("Customization");
        // A few frames for the load to finish and the screens to start before their pointers are
        // taken.
        world->Step(3);
        manager = CustomizationManager::instance.Get();
        ASSERT_NE(manager, nullptr);
        tab = manager->vehicleScreen.Get();
        ASSERT_NE(tab, nullptr);
    }
    // The ad network started, with a rewarded video loaded.
    void StartAds() {
        // The unit is named before the component is added, so that it is there when the component
        // starts and requests a video.
        vg::AdMediation::rewardedUnit = "rewarded-unit";
        engine::SceneObject* global = engine::SceneObject::FindByName("Global");
        ASSERT_NE(global, nullptr);
        global->AddComponent<vg::AdMediation>();
        // Starting the network and loading a video take simulated time; the check below makes sure
        // both are done.
        world->RunFor(1);
        ASSERT_TRUE(vg::AdMediation::IsRewardedVideoAvailable());
    }
    CarSelection& Stand() { return *manager->carSelection; }
    bool Shown(Action a) const {
        // An action with no object on this tab counts as not shown.
        engine::SceneObject* o = tab->ActionObject(a);
        return o && o->ActiveSelf();
    }
    // The texts of the visible notes, in the order they stand under Info. Hidden notes and
    // children without a Text are skipped, so the first entry is the topmost note the player sees.
    // A missing Info gives an empty list.
    std::vector<std::string> Notes() const {
        std::vector<std::string> out;
        engine::SceneObject* info = tab->Owner().Find("Info");
        for (size_t i = 0; info && i < info->ChildCount(); ++i) {
            engine::SceneObject* n = info->Child(i);
            engine::SceneObject* t = n->ActiveSelf() ? n->FindChild("Text") : nullptr;
            if (t) out.push_back(t->GetComponent<engine::ui::Text>()->GetText());
        }
        return out;
    }
    std::string Label(std::string_view path) const {
        engine::SceneObject* o = tab->Owner().Find(path);
        // A missing object reads as an empty string, so a wrong path fails the comparison instead
        // of crashing.
        return o ? o->GetComponent<engine::ui::Text>()->GetText() : "";
    }
    // Shows a catalogue vehicle on the tab, in the first set that holds it.
    void ShowVehicle(int index) {
        // Goes through the tab and not straight to the stand, so that the tab's own labels and
        // buttons follow. The order of the sets decides when a vehicle is in more than one. A
        // vehicle that is not listed, such as one whose bundle is not reached yet, ends in the
        // failure below.
        for (int set = 0; set < tab->SetCount(); ++set)
            for (int i = 0; i < tab->LengthOfSet(set); ++i)
                if (tab->Sets()[size_t(set)].items[size_t(i)] == index) {
                    tab->ChangeSet(set, i);
                    ASSERT_EQ(Stand().CarIndex(), index);
                    return;
                }
        FAIL() << "no set holds vehicle " << index;
    }
    static bool Below(const engine::SceneObject* o, const engine::SceneObject* root) {
        for (; o; o = o->Parent())
            if (o == root) return true;
        return false;
    }
};

TEST_F(GarageStandTest, EachAbilityPutsItsVisualOnTheShownVehicleAndTheStageTakesItBack) {
    auto vehicles = vg::VehicleInfoSet::Instance();
    ASSERT_GE(vehicles->Count(), 2);
    // All vehicles are unlocked so that they are listed, and all abilities cleared so that the one
    // set in the loop is the only one on the stand.
    for (const vg::VehicleInfo& v : vehicles->data) GameData::SetVehicleUnlocked(v.index);
    for (auto& v : vehicles->data) v.specialAbility = Vehicle::None;
    Open();
    CarSelection& stand = Stand();
    struct Case {
        Vehicle::Ability ability;
        std::vector<std::pair<engine::SceneObject*, const char*>> visuals;  // visual, where it goes
    };
    // The visuals belong to the stand and are moved between it and the vehicle, not copied. The
    // pointers taken here therefore stay good for the whole test, which the later checks rely on.
    // LMG is the one ability with two visuals, both under the same mount.
    std::vector<Case> cases{
        {Vehicle::Missiles, {{stand.launcher.Get(), "Body/Weapons/Launcher_Ref"}}},
        {Vehicle::Shield, {{stand.shield.Get(), "Body/FX"}}},
        {Vehicle::Armor, {{stand.armorEffects.Get(), "Body/Mesh/Body"}}},
        {Vehicle::LMG, {{stand.lmg_left.Get(), "Body/Weapons/LMG_Ref"}, {stand.lmg_right.Get(), "Body/Weapons/LMG_Ref"}}},
    };
    for (const Case& c : cases) {
        // The stand takes the ability over when the vehicle changes, so the catalogue is edited
        // first. Going to vehicle 0 and then to 1 makes sure there is a change even if 1 was
        // already on show.
        vehicles->data[1].specialAbility = c.ability;
        ShowVehicle(0);
        ShowVehicle(1);
        engine::SceneObject* car = stand.CurrentObject();
        ASSERT_NE(car, nullptr);
        EXPECT_EQ(stand.ShownAbility(), c.ability);
        for (auto [visual, where] : c.visuals) {
            ASSERT_NE(visual, nullptr) << c.ability;
            // The mount is looked up on the vehicle now on the stand; the same path on an earlier
            // vehicle would be a different object.
            EXPECT_EQ(visual->Parent(), car->Find(where)) << c.ability << " " << where;
            EXPECT_TRUE(visual->ActiveSelf()) << c.ability;
        }
        if (c.ability == Vehicle::Shield) { EXPECT_TRUE(stand.shield->Find("ShieldMesh")->ActiveSelf()); }
        // The next vehicle has no ability: every visual is back on the stage, hidden and whole.
        ShowVehicle(0);
        EXPECT_EQ(stand.ShownAbility(), Vehicle::None);
        for (auto [visual, where] : c.visuals) {
            // The visual must be moved off before the old vehicle goes, or it would be destroyed
            // along with it and the next use of that ability would find nothing.
            EXPECT_EQ(visual->Parent(), stand.powerupRoot.Get()) << c.ability;
            EXPECT_FALSE(visual->ActiveSelf()) << c.ability;
        }
    }
    // Two machine guns sit apart on a template without named mounts.
    vehicles->data[1].specialAbility = Vehicle::LMG;
    // Vehicle 0 is on show after the loop, so this is a real change and the new ability is picked
    // up.
    ShowVehicle(1);
    // Both guns have the same parent here, so equal x positions would put one inside the other.
    EXPECT_NE(stand.lmg_left->GetTransform().LocalPosition().x, stand.lmg_right->GetTransform().LocalPosition().x);
    // The same vehicle again changes nothing; once the scene is leaving nothing new is shown.
    engine::SceneObject* car = stand.CurrentObject();
    stand.SetCar(1);
    // The same object proves that the vehicle was not rebuilt.
    EXPECT_EQ(stand.CurrentObject(), car);
    CustomizationManager::exiting = true;
    // The request is dropped, not postponed: the index stays at 1.
    stand.SetCar(0);
    EXPECT_EQ(stand.CarIndex(), 1);
    // The flag is static, so it is put back for the tests that follow.
    CustomizationManager::exiting = false;
}

TEST_F(GarageStandTest, ALockedVehicleIsGreyedButItsAbilityVisualKeepsItsColours) {
    auto vehicles = vg::VehicleInfoSet::Instance();
    // Set before Open, so the ability is there whenever the tab first shows the vehicle.
    vehicles->data[2].specialAbility = Vehicle::Missiles;
    GameData::SetVehicleUnlocked(1);  // its bundle is reached: vehicle 2 is listed, locked
    Open();
    // The test only means something for a locked vehicle; an owned one would have no grey at all.
    ASSERT_FALSE(GameData::GetVehicleAvailable(2));
    ShowVehicle(2);
    engine::SceneObject* launcher = Stand().launcher.Get();
    ASSERT_TRUE(launcher->ActiveSelf());
    // The comparison is by material identity: greying swaps a renderer's materials for the tab's
    // one shared grayscale material.
    for (auto* r : launcher->GetComponentsInChildren<engine::render::MeshRenderer>(true))
        for (auto& m : r->materials) EXPECT_NE(m, tab->grayscale);
    // Counts material slots, each match adding one. The launcher hangs below the vehicle and is
    // walked here too, but keeps its colours, so the test asks for some grey and not for grey
    // everywhere.
    int grey = 0;
    for (auto* r : Stand().CurrentObject()->GetComponentsInChildren<engine::render::MeshRenderer>(true))
        for (auto& m : r->materials) grey += m == tab->grayscale;
    EXPECT_GT(grey, 0);
}

TEST_F(GarageStandTest, AntennasAndTrailsAreBrowsedOnTheStageVehicleAndEquipped) {
    auto antennas = vg::AntennaInfoSet::Instance();
    auto trails = vg::ExhaustTrailInfoSet::Instance();
    // At least two of each are needed, or a step would come back to the item already equipped and
    // Equip would never show.
    ASSERT_GE(antennas->Count(), 2);
    ASSERT_GE(trails->Count(), 2);
    Open();
    engine::SceneObject* antennaMark = tab->antennaBtn->Owner().FindChild("Selected");
    engine::SceneObject* trailMark = tab->trailBtn->Owner().FindChild("Selected");
    ASSERT_TRUE(antennaMark && trailMark);

    // Raising the click event tests the button's wiring as well as the handler behind it.
    tab->antennaBtn->onClick.Raise();
    EXPECT_TRUE(tab->BrowsingAntennas());
    EXPECT_TRUE(antennaMark->ActiveSelf());
    // Browsing starts from what is equipped, not from the top of the list. With a new save this
    // must be the first antenna, since the wrap below counts on it.
    EXPECT_EQ(tab->AttachableIndex(), GameData::GetAntenna());
    EXPECT_TRUE(Shown(Action::Play));  // the equipped one
    // A step below the first wraps to the last antenna of the catalogue.
    tab->MoveIndex(false);
    int last = antennas->Count() - 1;
    EXPECT_EQ(tab->AttachableIndex(), last);
    // The label counts from one while the index counts from zero: with 8 antennas the last index
    // is 7 and the label reads 8/8.
    EXPECT_EQ(Label("Item/IndexText"), std::to_string(last + 1) + "/" + std::to_string(antennas->Count()));
    EXPECT_EQ(Label("Item/Text"), vg::Translation::Get(antennas->GetData(last)->id));
    // Looked up after the step, on the vehicle that is on the stand at that moment.
    engine::SceneObject* root = Stand().CurrentObject()->Find("Body/Antenna/Root");
    ASSERT_NE(root, nullptr);
    EXPECT_GT(root->ChildCount(), 0u) << "the browsed antenna is on the stage vehicle";
    // Browsing only previews: the antenna is on the vehicle, yet the save still holds the old one
    // until Equip is pressed.
    EXPECT_TRUE(Shown(Action::Equip));
    tab->OnEquipClicked();
    EXPECT_EQ(GameData::GetAntenna(), last);
    EXPECT_TRUE(Shown(Action::Play));

    // The trail button leaves the antennas, turns the vehicle's rear to the camera and browses trails.
    tab->trailBtn->onClick.Raise();
    EXPECT_FALSE(tab->BrowsingAntennas());
    EXPECT_TRUE(tab->BrowsingTrails());
    EXPECT_FALSE(antennaMark->ActiveSelf());
    EXPECT_TRUE(trailMark->ActiveSelf());
    // The turntable is found above the stand in the scene tree. Its target is compared, not its
    // present angle, so the test need not wait for the turn to finish.
    vg::Pivot* plinth = Stand().Owner().GetComponentInParent<vg::Pivot>(true);
    ASSERT_NE(plinth, nullptr);
    EXPECT_FLOAT_EQ(plinth->target.y, tab->trailYaw);
    // Forward from the first trail, so index 1; no wrap is involved this time.
    tab->MoveIndex(true);
    EXPECT_EQ(tab->AttachableIndex(), 1);
    tab->OnEquipClicked();
    EXPECT_EQ(GameData::GetExhaustTrail(), 1);
    // Pressing it again stops browsing: the arrows step through vehicles again.
    tab->trailBtn->onClick.Raise();
    EXPECT_FALSE(tab->browsingAttachables());
    EXPECT_FALSE(trailMark->ActiveSelf());
    // Back on vehicles, the label shows the vehicle's own label, without the translation lookup
    // used for antennas.
    EXPECT_EQ(Label("Item/Text"), tab->currentVehicle()->label);
    // Leaving the tab turns the turntable back and ends any browse.
    tab->antennaBtn->onClick.Raise();
    // A new browse was started just above, so that leaving the tab has something to end.
    manager->SetState(CustomizationManager::State::Costumes);
    EXPECT_FALSE(tab->browsingAttachables());
    EXPECT_FALSE(antennaMark->ActiveSelf());
    EXPECT_NE(plinth->target.y, tab->trailYaw);
}

TEST_F(GarageStandTest, ARewardedVideoStartsATrialOfTheShownVehicleAndARunAtOnce) {
    // Unlocking vehicle 1 gets vehicle 2 listed while it stays locked, which is what a trial
    // needs.
    GameData::SetVehicleUnlocked(1);
    Open();
    // The ads start after the scene is open, on the Global object that was carried over into it.
    StartAds();
    ShowVehicle(2);
    ASSERT_FALSE(GameData::GetVehicleAvailable(2));
    // No trial is offered in this game: no Trial button, and its handler does nothing.
    EXPECT_FALSE(Shown(Action::Trial));
    // Calling the handler directly covers the case where it is reached without the button. Muting
    // is the first sign of a video, so an unmuted game shows that none began.
    tab->OnTrialVehicleClicked();
    EXPECT_FALSE(vg::GameManager::Muted());
    EXPECT_FALSE(GameData::IsTrial());

    // The video itself: the game is muted and the tab locked while it plays.
    auto* group = manager->canvasRoot->Object().GetComponent<engine::ui::CanvasGroup>();
    // The script describes the next rewarded video and has to be queued before the video is asked
    // for. Two seconds leave room to look at the muted and locked state.
    platform::ScriptedAdMediation::ShowScript s;
    s.showSeconds = 2;
    net->QueueShow(platform::AdFormat::Rewarded, s);
    // The counter is static, so only its growth during this test is checked.
    int delays = vg::AdConfiguration::delayRequests;
    tab->WatchVehicleTrialAd();
    // Mute and lock must take hold in the same call, before any frame passes, or a second press
    // could ask for another video.
    EXPECT_TRUE(vg::GameManager::Muted());
    EXPECT_FALSE(group->interactable);
    // The tab is read while the scene still stands: it leaves for the run soon after.
    for (int i = 0; i < 240 && !CustomizationManager::exiting; ++i) world->Step();
    // The loop above ends either when the scene starts to leave or after 240 steps; this check
    // tells the two apart, and the cap keeps a failure from hanging the run.
    EXPECT_TRUE(CustomizationManager::exiting);
    EXPECT_TRUE(tab->inTransition);
    // The scene is about to be unloaded and the tab with it, so the pointer is dropped rather than
    // left dangling.
    tab = nullptr;
    world->RunFor(2);
    // What follows reads only static state and the save, since both outlive the scene.
    EXPECT_FALSE(vg::GameManager::Muted());
    EXPECT_TRUE(GameData::IsTrial());
    EXPECT_EQ(GameData::GetTrialVehicle(), 2);
    EXPECT_EQ(GameData::GetTrialRunsRemaining(), 5);
    // While the trial lasts, the vehicle reported as selected is the trial's, although the player
    // does not own it.
    EXPECT_EQ(GameData::GetVehicle(), 2);
    EXPECT_GT(vg::AdConfiguration::delayRequests, delays) << "no interstitial follows the video";
}

TEST_F(GarageStandTest, AVideoWithoutRewardGivesTheTabBackWithNothingChanged) {
    Open();
    StartAds();
    auto* group = manager->canvasRoot->Object().GetComponent<engine::ui::CanvasGroup>();
    platform::ScriptedAdMediation::ShowScript early;
    // Closed early means that the video did play but earns nothing, so both the mute and the lock
    // have been on and must be undone.
    early.mode = platform::ScriptedAdMediation::ShowScript::Mode::ClosedEarly;
    early.showSeconds = 1;
    net->QueueShow(platform::AdFormat::Rewarded, early);
    tab->WatchVehicleTrialAd();
    // Well past the one second the video lasts, so the closing has been handled.
    world->RunFor(4);
    EXPECT_FALSE(vg::GameManager::Muted());
    EXPECT_TRUE(group->interactable);
    EXPECT_FALSE(GameData::IsTrial());
    // Without a reward the scene must not leave for a run.
    EXPECT_FALSE(CustomizationManager::exiting);
    // A late answer after the tab is gone changes nothing either.
    tab->OnTrialAdReward("Trial", 0);
    EXPECT_FALSE(GameData::IsTrial());
}

TEST_F(GarageStandTest, TheTrialVehicleIsDrivenWhileItsRunsLastAndClearedOnceTheyAreSpent) {
    // Set before Open because the tab chooses its first vehicle from the save as it opens.
    GameData::ActivateTrial(2);
    Open();
    ASSERT_EQ(tab->currentVehicle()->index, 2) << "the tab opens on the vehicle driven: the trial's";
    EXPECT_TRUE(Shown(Action::Play));
    std::vector<std::string> notes = Notes();
    ASSERT_FALSE(notes.empty());
    // A new trial holds five runs, and its note comes before any other.
    EXPECT_EQ(notes[0], vg::Translation::Format("common.trialrunsleft", 5));

    // The runs spent: the note says so, and leaving the tab clears the trial; the player's own
    // vehicle stays selected.
    GameData::SetVehicle(0);
    // Stands in for five runs driven. The field is written directly and nothing tells the tab,
    // hence the UpdateState call below.
    GameData::current->trialRunsRemaining = 0;
    ASSERT_TRUE(GameData::IsTrialComplete());
    tab->UpdateState();
    notes = Notes();
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes[0], vg::Translation::Get("vehicles.trialover"));
    // With the runs gone the vehicle is locked again, so it can no longer be driven.
    EXPECT_FALSE(Shown(Action::Play));
    // The spent trial is kept while the tab is open, so that its note can be read, and is cleared
    // on the way out. A trial vehicle of -1 means none.
    manager->SetState(CustomizationManager::State::Costumes);
    EXPECT_FALSE(GameData::IsTrialComplete());
    EXPECT_EQ(GameData::GetTrialVehicle(), -1);
    EXPECT_EQ(GameData::GetVehicle(), 0);
}

TEST_F(GarageStandTest, TheUpgradeButtonOpensThePowerupPopupWithItsShop) {
    Open();
    vg::PowerupSelectPopup* popup = manager->PowerupPopup();
    ASSERT_NE(popup, nullptr);
    // The shop must be enabled while the popup is still hidden, before the first opening.
    EXPECT_TRUE(popup->shopEnabled);
    EXPECT_FALSE(popup->Owner().ActiveSelf());
    engine::SceneObject* upgrade = manager->canvasRoot->Object().Find("Main/Buttons/Upgrade");
    ASSERT_NE(upgrade, nullptr);
    // Pressed through the scene's own button, so the link from button to popup is tested too.
    upgrade->GetComponent<engine::ui::Button>()->onClick.Raise();
    world->Step(1);
    EXPECT_TRUE(popup->Owner().ActiveSelf());

    // The controller's BACK closes the popup and leaves the player in the garage.
    vg::Gamepad::Create();
    engine::ui::UiTestKit kit{*world};
    kit.PressKey(engine::KeyCode::UpArrow);  // the keyboard becomes the current controller
    // The key is looked up from the controller's mapping, so the test holds if the mapping
    // changes.
    kit.PressKey(vg::Gamepad::instance.Get()->GetKeyCodeFromButton(vg::Gamepad::Button::BACK));
    world->Step(2);
    EXPECT_FALSE(popup->Owner().ActiveSelf());
    // One press must do one thing: if the screen behind also heard BACK, the player would be
    // thrown out of the garage as the popup closed.
    EXPECT_FALSE(CustomizationManager::exiting);
    // Once it is closed, BACK goes home as before.
    kit.PressKey(engine::KeyCode::UpArrow);
    kit.PressKey(vg::Gamepad::instance.Get()->GetKeyCodeFromButton(vg::Gamepad::Button::BACK));
    world->Step(2);
    // The same key now reaches the screen, which shows that the popup gave the input back.
    EXPECT_TRUE(CustomizationManager::exiting);
}

TEST_F(GarageStandTest, TheAbilityPopupListsTheGivenAbilitiesAndForgetsThemWhenClosed) {
    Open();
    engine::SceneObject* popupObject = manager->canvasRoot->Object().Find("VehicleAbilityPopup");
    ASSERT_NE(popupObject, nullptr);
    vg::VehicleAbilityPopup* popup = popupObject->GetComponent<vg::VehicleAbilityPopup>();
    ASSERT_NE(popup, nullptr);
    // One text for each entry in the list, at the same position; an empty text means that the row
    // must be hidden.
    struct Case {
        std::vector<Vehicle::Ability> list;
        std::vector<std::string> texts;
    };
    // A row belongs to a position in the list and does not move up. With None first and LMG
    // second, row 0 stays hidden and the LMG text is in row 1.
    std::vector<Case> cases{
        {{Vehicle::Missiles, Vehicle::Armor},
         {vg::Translation::Get("vehicles.startsmissiles"), vg::Translation::Get("vehicles.startsarmor")}},
        {{Vehicle::Money}, {vg::Translation::Get("vehicles.bonuscoins")}},
        {{Vehicle::None, Vehicle::LMG}, {"", vg::Translation::Get("vehicles.startlmg")}},  // None has no row
    };
    // The same popup serves all cases in turn, so rows left over from a longer list would show up
    // in the next one.
    for (const Case& c : cases) {
        popup->Show(c.list);
        world->Step(1);
        ASSERT_TRUE(popup->Owner().ActiveSelf());
        int shown = 0;
        for (size_t i = 0; i < c.texts.size(); ++i) {
            engine::SceneObject* row = popup->abilityCells[i].Get();
            EXPECT_EQ(row->ActiveSelf(), !c.texts[i].empty()) << i;
            if (!row->ActiveSelf()) continue;
            ++shown;
            EXPECT_EQ(row->FindChild("Text")->GetComponent<engine::ui::Text>()->GetText(), c.texts[i]);
        }
        // The loop looks only at as many rows as there are texts. This total catches the others:
        // with Money alone, a second row still visible would make it 2 instead of 1.
        EXPECT_EQ(popup->RowsShown(), shown);
        // Closes the way a player would, through the dialog, whose closing animation needs the
        // second that follows.
        popup->GetComponent<vg::PopupDialog>()->DismissWithResult(0);
        world->RunFor(1);
        EXPECT_FALSE(popup->Owner().ActiveSelf());
        // The list is static, so a leftover would outlive this popup and reach the next one
        // opened.
        EXPECT_TRUE(vg::VehicleAbilityPopup::abilities.empty());
        EXPECT_EQ(popup->RowsShown(), 0);
    }
}

}  // namespace
