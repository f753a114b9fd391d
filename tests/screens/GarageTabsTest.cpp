// The costume and theme tabs of the customization scene, loaded whole in a headless world (null
// renderer): the driver's costumes by set on the doll, equipping and saving, the driver switch,
// purchase-state events acting only on the tab's own product, the costume link, and the theme
// tab's listed themes, arrows, equipping and the lighting put back when the tab is left.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "core/Global.h"
#include "core/StartScreen.h"
#include "core/Translation.h"
#include "engine/anim/AnimatorSystem.h"
#include "engine/ui/UiTestKit.h"
#include "data/CostumeItemInfo.h"
#include "data/GameData.h"
#include "data/GruvelThemeInfo.h"
#include "engine/render/Light.h"
#include "engine/render/RenderSystem.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneObject.h"
#include "engine/testing/TestWorld.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Text.h"
#include "screens/garage/CostumeScreen.h"
#include "screens/garage/StageProps.h"
#include "screens/garage/ThemeScreen.h"
#include "screens/garage/VehicleScreen.h"
#include "data/VehicleInfo.h"
#include "screens/menu/CustomizationManager.h"
#include "store/StoreManager.h"
#include "ui/PopupDialog.h"

namespace {

using vg::CostumeScreen;
using vg::CustomizationManager;
using vg::GameData;
using vg::ThemeScreen;
using Action = vg::TabSelectionScreen::Action;

// Each test runs in a fresh headless world with new GameData and cleared requests. A test first
// sets drivers, unlocked costumes or a current theme, then calls Open, which loads the
// customization scene and fills manager; Costumes, Themes and Shown dereference manager, so they
// are usable only after that. From there the tests drive the tabs through their own methods or
// through store events, and read the result from GameData, the static requests and which scene
// objects are active. The ability window test at the end needs no scene and builds its own
// objects.
struct GarageTabsTest : ::testing::Test {
    std::unique_ptr<engine::testing::World> world;
    CustomizationManager* manager = nullptr;

    void SetUp() override {
        world = std::make_unique<engine::testing::World>();
        engine::render::RenderOptions o;
        o.backend = engine::render::Backend::Null;
        std::string error;
        engine::render::Install(o, &error);
        auto& global = world->Create("Global");
        global.AddComponent<vg::Global>();
        // Open loads another scene over this world, and without this mark the Global object would
        // go with the old one.
        engine::SceneObject::KeepAcrossLoads(&global);
        GameData::current = std::make_unique<GameData>();
        // These requests are static and outlive a test's world, so a leftover index would decide
        // what the next test's tab opens on. -1 means nothing is asked for.
        CostumeScreen::showThisCostume = -1;
        ThemeScreen::showThisTheme = -1;
        vg::ThemeInfo::ResetCurrent();
        vg::StartScreen::quickStart = false;
    }
    // The world goes first, so whatever its objects do while being destroyed still finds
    // GameData::current.
    void TearDown() override {
        world.reset();
        GameData::current.reset();
    }
    // The state has to be set before the load, because the scene reads it as it starts; the three
    // steps let its objects start before the instance is fetched. A failed assertion in here ends
    // only Open, not the test that called it.
    void Open(CustomizationManager::State state) {
        CustomizationManager::openTo = state;
        engine::SceneManager::LoadScene("Customization");
        world->Step(3);
        manager = CustomizationManager::instance.Get();
        ASSERT_NE(manager, nullptr);
        ASSERT_NE(manager->costumeScreen.Get(), nullptr);
        ASSERT_NE(manager->themeScreen.Get(), nullptr);
    }
    CostumeScreen& Costumes() { return *manager->costumeScreen; }
    ThemeScreen& Themes() { return *manager->themeScreen; }
    // A missing button object and an inactive one both give false.
    bool Shown(Action a) {
        engine::SceneObject* o = Costumes().ActionObject(a);
        return o && o->ActiveSelf();
    }
    static int Index(const char* id) { return vg::CostumeInfoSet::Instance()->GetIndex(id); }
    // Returns the index so a test can unlock a costume and keep its number in one line. The tests
    // call it before Open, so the lists are built with the costume already owned.
    static int Own(const char* id) {
        int i = Index(id);
        GameData::SetCostumeUnlocked(i);
        return i;
    }
    // Looks for the doll at its fixed place under the stage; false also covers a stage or doll
    // that is not found.
    bool DollShown(const char* name) {
        engine::SceneObject* stage = engine::SceneObject::FindByName("Stage");
        engine::SceneObject* o = stage ? stage->Find(std::string("CostumeStand/Turntable/") + name) : nullptr;
        return o && o->ActiveSelf();
    }
};

TEST_F(GarageTabsTest, ShowsTheDriversOwnedCostumesOnItsDollAndEquipsThem) {
    GameData::SetDriver(0);
    int santa = Own("orvik.santa");
    int hamster = Own("orvik.hamster");
    Own("mirela.rocketeer");  // the other driver's: not listed
    Open(CustomizationManager::State::Costumes);
    CostumeScreen& tab = Costumes();
    ASSERT_GE(tab.SetCount(), 1);
    // The default costume is the driver's own; the owned ones follow in catalogue order.
    std::vector<int> expected{Index("orvik.default"), santa, hamster};
    // Comparing the whole list also proves the other driver's unlocked costume was left out. The
    // positions used below follow from it: 0 is the default, 1 santa, 2 hamster.
    EXPECT_EQ(tab.Sets()[0].items, expected);
    ASSERT_NE(tab.currentCostume(), nullptr);
    // The tab opens on the costume the driver already wears, which is why the button is Play and
    // not Equip.
    EXPECT_EQ(tab.currentCostume()->index, GameData::GetCostume(0));
    EXPECT_TRUE(Shown(Action::Play));
    EXPECT_TRUE(DollShown("Orvik"));
    EXPECT_FALSE(DollShown("Mirela"));

    // Stepping on dresses the doll; the same costume again does not dress it twice.
    tab.MoveIndex(true);
    EXPECT_EQ(tab.currentCostume()->index, santa);
    EXPECT_EQ(tab.LastCostume(), santa);
    EXPECT_TRUE(Shown(Action::Equip));
    // The count is taken after the step to santa, so the refresh that follows would raise it if it
    // dressed the doll again.
    int dressed = tab.DressCount();
    tab.UpdateState();
    EXPECT_EQ(tab.DressCount(), dressed);

    // The hamster costume notes its crash effect.
    tab.MoveIndex(true);
    EXPECT_EQ(tab.currentCostume()->index, hamster);
    engine::SceneObject* note = tab.Owner().Find("Info/Note/Text");
    ASSERT_NE(note, nullptr);
    // Compared with the translation table rather than literal words, so rewording the note does
    // not break the test.
    EXPECT_EQ(note->GetComponent<engine::ui::Text>()->GetText(), vg::Translation::Get("costumes.hamster"));

    // Equip makes it the driver's costume and that driver the saved one.
    tab.OnEquipClicked();
    EXPECT_EQ(GameData::GetCostume(0), hamster);
    EXPECT_EQ(GameData::GetDriver(), 0);
    EXPECT_TRUE(Shown(Action::Play));

    // Play leaves for a run that starts at once.
    tab.OnPlayClicked();
    EXPECT_TRUE(CustomizationManager::exiting);
    EXPECT_TRUE(tab.inTransition);
}

TEST_F(GarageTabsTest, TheDriverSwitchShowsTheOtherDriversCostumesOnItsDoll) {
    // Starting from driver 0 makes the single switch below land on driver 1. The switch comes
    // after Open, so it must rebuild a list that is already on show.
    GameData::SetDriver(0);
    int rocket = Own("mirela.rocketeer");
    Open(CustomizationManager::State::Costumes);
    manager->OnDriverChanged();
    CostumeScreen& tab = Costumes();
    EXPECT_EQ(GameData::GetDriver(), 1);
    std::vector<int> expected{Index("mirela.default"), rocket};
    EXPECT_EQ(tab.Sets()[0].items, expected);
    ASSERT_NE(tab.currentCostume(), nullptr);
    EXPECT_EQ(tab.currentCostume()->driver, 1);
    EXPECT_TRUE(DollShown("Mirela"));
    EXPECT_FALSE(DollShown("Orvik"));
}

TEST_F(GarageTabsTest, PurchaseStatesActOnlyOnTheTabsOwnProduct) {
    Open(CustomizationManager::State::Costumes);
    CostumeScreen& tab = Costumes();
    auto* group = manager->canvasRoot->Object().GetComponent<engine::ui::CanvasGroup>();
    ASSERT_NE(group, nullptr);
    ASSERT_NE(tab.currentCostume(), nullptr);
    // Store events carry a product id, so the test needs the id of the costume on show for its
    // events to count as the tab's own.
    std::string mine = CostumeScreen::ProductId(*tab.currentCostume());

    // The busy flag and the locked canvas are set by hand to stand for a running purchase; the
    // events are then raised directly, with no store involved.
    tab.isTransacting = true;
    group->interactable = false;
    // Failed would end the purchase if it were the tab's own, so both values staying as they were
    // shows that the product id is checked.
    vg::StoreManager::TransactionUpdateEvent.Raise("car.someoneelses", vg::StoreManager::Failed);
    EXPECT_TRUE(tab.isTransacting);
    EXPECT_FALSE(group->interactable);

    vg::StoreManager::TransactionUpdateEvent.Raise(mine, vg::StoreManager::Purchasing);
    EXPECT_EQ(tab.StatusText(), vg::Translation::Get("iap.purchasing"));
    vg::StoreManager::TransactionUpdateEvent.Raise(mine, vg::StoreManager::Failed);
    EXPECT_FALSE(tab.isTransacting);
    EXPECT_TRUE(group->interactable);
    EXPECT_EQ(tab.StatusText(), vg::Translation::Get("iap.transactionfailed"));
    // The final message stays for two seconds; three leave a margin.
    world->RunFor(3);
    EXPECT_FALSE(tab.StatusShown());

    // A refused payment request gives the screen back at once and says so.
    tab.StartTransaction(mine);
    // No time is stepped after StartTransaction, so the refusal has to be handled before that call
    // returns.
    EXPECT_FALSE(tab.isTransacting);
    EXPECT_TRUE(group->interactable);
    EXPECT_TRUE(tab.StatusShown());
}

TEST_F(GarageTabsTest, EveryFinalPurchaseStateSaysWhatBecameOfThePurchaseAndGivesTheTabBack) {
    Open(CustomizationManager::State::Costumes);
    CostumeScreen& tab = Costumes();
    auto* group = manager->canvasRoot->Object().GetComponent<engine::ui::CanvasGroup>();
    ASSERT_NE(group, nullptr);
    ASSERT_NE(tab.currentCostume(), nullptr);
    std::string mine = CostumeScreen::ProductId(*tab.currentCostume());
    // Failed and Canceled share one message, while Deferred has its own.
    struct Case {
        vg::StoreManager::SKPaymentTransactionState state;
        const char* text;
    } cases[] = {
        {vg::StoreManager::Failed, "iap.transactionfailed"},
        {vg::StoreManager::Canceled, "iap.transactionfailed"},
        {vg::StoreManager::Deferred, "iap.transactiondeferred"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        tab.isTransacting = true;
        group->interactable = false;
        // Purchasing goes first so that the final state has to replace a text already on show, not
        // just fill an empty one.
        vg::StoreManager::TransactionUpdateEvent.Raise(mine, vg::StoreManager::Purchasing);
        EXPECT_EQ(tab.StatusText(), vg::Translation::Get("iap.purchasing"));
        vg::StoreManager::TransactionUpdateEvent.Raise(mine, c.state);
        EXPECT_FALSE(tab.isTransacting);
        EXPECT_TRUE(group->interactable);
        EXPECT_TRUE(tab.StatusShown());
        EXPECT_EQ(tab.StatusText(), vg::Translation::Get(c.text));
        // This also clears the text before the next case, so no case can pass on its predecessor's
        // message.
        world->RunFor(3);
        EXPECT_FALSE(tab.StatusShown()) << "the text goes after two seconds";
    }
}

TEST_F(GarageTabsTest, TheTabsPopupsShowTheirMessageAndAnswerOkayOrYesAndNoInTheTablesWords) {
    engine::anim::Install();  // popups close through their animators
    engine::ui::UiTestKit kit(*world);
    Open(CustomizationManager::State::Costumes);
    CostumeScreen& tab = Costumes();
    struct Case {
        // Points into the live tab, so the cases can be built only after Open.
        vg::TabSelectionScreen::InfoPopup* popup;
        const char* option;  // the one tapped
        int result;
        std::vector<std::pair<const char*, const char*>> labels;  // shown options and their keys
    };
    // The confirm popup appears twice so that both answers are tapped: Option1 is yes and gives 1,
    // Option0 is no and gives 0. The info popup has only Option0, which also gives 0.
    for (const Case& c : {Case{&tab.infoPopup, "Option0", 0, {{"Option0", "popup.okay"}}},
                          Case{&tab.confirmPopup, "Option1", 1, {{"Option0", "popup.no"}, {"Option1", "popup.yes"}}},
                          Case{&tab.confirmPopup, "Option0", 0, {{"Option0", "popup.no"}, {"Option1", "popup.yes"}}}}) {
        ASSERT_TRUE(c.popup->popup.Get()) << "the popup sits beside the tabs";
        engine::SceneObject& root = c.popup->popup->Owner();
        // No case expects -5, so it marks a popup that has not answered yet and keeps the waiting
        // loop below running.
        int result = -5;
        c.popup->Show("Buy the Sports Car for 500 coins?", [&](int r) { result = r; });
        // Gives the popup time to open before its texts are read and an option is tapped.
        world->Step(30);
        ASSERT_TRUE(root.ActiveSelf());
        EXPECT_EQ(engine::ui::UiTestKit::ReadText(engine::ui::UiTestKit::Find(root, "Dialog/Message")),
                  "Buy the Sports Car for 500 coins?");
        engine::SceneObject& options = engine::ui::UiTestKit::Find(root, "Dialog/Options");
        size_t shown = 0;
        // Counts only active children, since an options row may hold buttons the popup leaves
        // hidden. The info popup must show 1, the confirm popup 2.
        for (size_t i = 0; i < options.ChildCount(); ++i) shown += options.Child(i)->ActiveSelf() ? 1 : 0;
        EXPECT_EQ(shown, c.labels.size());
        for (auto [option, key] : c.labels) {
            std::string word = vg::Translation::Get(key);  // shown in capitals
            // The cast to unsigned char matters because toupper is undefined for negative char
            // values. A table word "Yes" would be expected as "YES".
            std::transform(word.begin(), word.end(), word.begin(), [](unsigned char ch) { return std::toupper(ch); });
            EXPECT_EQ(engine::ui::UiTestKit::ReadText(engine::ui::UiTestKit::Find(options, std::string(option) + "/Label")),
                      word) << option;
        }
        kit.Tap(engine::ui::UiTestKit::Find(options, c.option));
        // Stops as soon as the callback has run. If it never does, the loop ends after 120 steps
        // and the unchanged -5 fails the next check.
        for (int i = 0; i < 120 && result == -5; ++i) world->Step();
        EXPECT_EQ(result, c.result) << c.option;
        // The answer can arrive before the closing animation is over, so more steps pass before
        // the popup must be inactive. The next case relies on no popup being left open.
        world->Step(30);
        EXPECT_FALSE(root.ActiveSelf()) << "closed";
        EXPECT_FALSE(vg::PopupDialog::AnInstanceIsActive());
    }
}

TEST_F(GarageTabsTest, TheCostumeLinkTakesAnIndexOrAnIdAndIgnoresAnythingElse) {
    struct Case {
        const char* path;
        int index;  // -1: ignored
    };
    // The two accepted forms come first, then a number past the catalogue, an unknown id, an empty
    // path and a negative number.
    for (Case c : {Case{"3", 3}, Case{"orvik.santa", Index("orvik.santa")}, Case{"999", -1}, Case{"nobody", -1},
                   Case{"", -1}, Case{"-2", -1}}) {
        // Reset for each link, so that an ignored one must leave -1 and cannot hide behind the
        // index of the link before it.
        CostumeScreen::showThisCostume = -1;
        EXPECT_EQ(CostumeScreen::HandleDeeplink(c.path), c.index >= 0) << c.path;
        EXPECT_EQ(CostumeScreen::showThisCostume, c.index) << c.path;
    }
    // The ignored links ran last, so this also shows that they do not undo the tab chosen by the
    // accepted ones.
    EXPECT_EQ(CustomizationManager::openTo, CustomizationManager::State::Costumes);
    for (Case c : {Case{"1", 1}, Case{"car.sports", vg::VehicleInfoSet::Instance()->GetIndex("car.sports")},
                   Case{"4000", -1}, Case{"car.nothing", -1}}) {
        vg::VehicleScreen::showThisVehicle = -1;
        EXPECT_EQ(vg::VehicleScreen::HandleDeeplink(c.path), c.index >= 0) << c.path;
        EXPECT_EQ(vg::VehicleScreen::showThisVehicle, c.index) << c.path;
    }
    // SetUp does not reset the vehicle request, so it is cleared here to keep it from reaching a
    // later test.
    vg::VehicleScreen::showThisVehicle = -1;
    EXPECT_EQ(CustomizationManager::openTo, CustomizationManager::State::Vehicles);
}

TEST_F(GarageTabsTest, ThemeTabListsThePlayableThemesInCatalogueOrderAndWraps) {
    vg::ThemeInfo::SetTheme(2);
    Open(CustomizationManager::State::Themes);
    ThemeScreen& tab = Themes();
    // These are catalogue indices, and ShownTheme returns one too, but Diorama takes a position in
    // this list: Diorama(1) belongs to theme 2 and Diorama(2) to theme 16.
    EXPECT_EQ(tab.AvailableThemes(), (std::vector<int>{0, 2, 16}));
    EXPECT_EQ(tab.ShownTheme(), 2);
    EXPECT_TRUE(tab.ActionShown(ThemeScreen::Action::Play));
    ASSERT_NE(tab.Diorama(1), nullptr);
    EXPECT_TRUE(tab.Diorama(1)->ActiveSelf());
    EXPECT_FALSE(tab.Diorama(0)->ActiveSelf());

    // From position 1 the steps go to 2 (theme 16), wrap forward to 0 (theme 0), then wrap back to
    // 2 (theme 16).
    tab.moveIndex(true);
    EXPECT_EQ(tab.ShownTheme(), 16);
    tab.moveIndex(true);
    EXPECT_EQ(tab.ShownTheme(), 0);
    tab.moveIndex(false);
    EXPECT_EQ(tab.ShownTheme(), 16);
    // Theme 16 is on show while 2 is still the current one, so the tab offers Equip.
    EXPECT_TRUE(tab.ActionShown(ThemeScreen::Action::Equip));
    EXPECT_FALSE(tab.ActionShown(ThemeScreen::Action::Play));
    // The light settings are read through the derived type, hence the cast; data is indexed by
    // catalogue index, not by list position.
    auto shown = std::dynamic_pointer_cast<vg::GruvelThemeInfo>(vg::ThemeInfoSet::instance()->data[16]);
    auto* sun = manager->themeScreen->mainLight.Get();
    ASSERT_NE(sun, nullptr);
    // Exact equality holds because the light takes the theme's value unchanged; a fade still under
    // way would fail here.
    EXPECT_EQ(sun->intensity, shown->lightIntensity);
}

TEST_F(GarageTabsTest, EquippingAThemeMakesItTheNextRunsAndLeavingTheTabPutsTheCurrentOneBack) {
    vg::ThemeInfo::SetTheme(0);
    Open(CustomizationManager::State::Themes);
    ThemeScreen& tab = Themes();
    tab.moveIndex(true);
    ASSERT_EQ(tab.ShownTheme(), 2);
    tab.OnEquip();
    // Equipping has to change both the theme in use and the stored preference.
    EXPECT_EQ(vg::ThemeInfo::currentIndex(), 2);
    EXPECT_EQ(vg::ThemeInfo::GetThemePreference(), 2);
    EXPECT_TRUE(tab.ActionShown(ThemeScreen::Action::Play));
    // Stepping away and back makes the tab work out its button anew, so Play must come from the
    // equipped theme and not linger from the click.
    tab.moveIndex(true);
    tab.moveIndex(false);
    EXPECT_TRUE(tab.ActionShown(ThemeScreen::Action::Play));

    // Another theme on show, then the vehicle tab: the current theme's diorama comes back.
    tab.moveIndex(true);
    EXPECT_EQ(tab.ShownTheme(), 16);
    // Theme 16 was only browsed, never equipped, so leaving has to return to theme 2: diorama 1
    // on, diorama 2 off.
    manager->SetState(CustomizationManager::State::Vehicles);
    EXPECT_EQ(tab.ShownTheme(), 2);
    EXPECT_TRUE(tab.Diorama(1)->ActiveSelf());
    EXPECT_FALSE(tab.Diorama(2)->ActiveSelf());
}

}  // namespace

namespace {

TEST_F(GarageTabsTest, TheStandShowsTheCostumesCrashEffectAndTrailProps) {
    GameData::SetDriver(0);
    int hamster = Own("orvik.hamster");
    int santa = Own("orvik.santa");
    // A costume asked for while the tab is still hidden is the one it opens on.
    CostumeScreen::showThisCostume = hamster;
    // The request was made before the scene existed. Without it the tab would open on the costume
    // the driver wears, not on the hamster.
    Open(CustomizationManager::State::Costumes);
    CostumeScreen& tab = Costumes();
    ASSERT_NE(tab.currentCostume(), nullptr);
    EXPECT_EQ(tab.currentCostume()->index, hamster);
    vg::CostumePropManager* props = tab.costumeProps.Get();
    ASSERT_NE(props, nullptr);
    // Paths are relative to the props object, and a missing prop counts as not shown.
    auto shown = [&](const char* path) {
        engine::SceneObject* o = props->Owner().Find(path);
        return o && o->ActiveSelf();
    };
    EXPECT_TRUE(shown("CrashEffectsPreview/HamsterBall"));
    EXPECT_FALSE(shown("CrashEffectsPreview/RocketPack"));
    EXPECT_FALSE(shown("ObjectTrailPreview/Christmas"));
    const std::vector<int>& items = tab.Sets()[0].items;
    // ChangeSet takes a position within the set, not a costume index, so santa is looked up in the
    // list. The list keeps catalogue order although hamster was unlocked first, which puts santa
    // at position 1.
    tab.ChangeSet(0, int(std::find(items.begin(), items.end(), santa) - items.begin()));
    // The change must also switch off the previous costume's effect, not just add the new trail.
    EXPECT_FALSE(shown("CrashEffectsPreview/HamsterBall"));
    EXPECT_TRUE(shown("ObjectTrailPreview/Christmas"));
}

TEST_F(GarageTabsTest, TheAbilityWindowFollowsTheSelectedAbility) {
    engine::SceneObject& window = world->Create("Window");
    // The children exist before the component is added, so it can find them whenever it first
    // looks.
    for (const char* n : {"Money", "Missiles", "Shield", "LMG", "Armor"}) world->Create(n, &window);
    auto& w = window.AddComponent<vg::SpecialWindow>();
    struct Case {
        vg::Vehicle::Ability ability;
        const char* shown;  // null: none
    };
    // Hourglass has no child of its own and must turn all five off; LMG after it shows that the
    // window recovers from having nothing on show.
    for (Case c : {Case{vg::Vehicle::Shield, "Shield"}, Case{vg::Vehicle::Money, "Money"},
                   Case{vg::Vehicle::Hourglass, nullptr}, Case{vg::Vehicle::LMG, "LMG"}}) {
        vg::SpecialWindow::selectedAbility = c.ability;
        // The selection is a plain static, so the window notices a change only when it is next
        // updated.
        world->Step(1);
        // All five are checked, so the previous ability's child must have gone dark too. For the
        // null case the test stops before a string is compared with null.
        for (const char* n : {"Money", "Missiles", "Shield", "LMG", "Armor"})
            EXPECT_EQ(window.FindChild(n)->ActiveSelf(), c.shown && std::string(n) == c.shown) << n;
    }
    // The selection is static and would otherwise carry over into later tests.
    vg::SpecialWindow::selectedAbility = vg::Vehicle::None;
    (void)w;
}

}  // namespace
