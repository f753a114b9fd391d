// Collection tiles, plates and the collection book over the real templates and catalogues in a
// headless world (null renderer): styles, the countdown label and ring, lock and unlock, the
// interactable and selected rules, the book's tabs and groups, the stable shuffle, reveals by
// reward progress and equipping a tapped tile.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "data/CollectionInfo.h"
#include "data/CostumeItemInfo.h"
#include "data/GameData.h"
#include "data/VehicleInfo.h"
#include "engine/render/RenderSystem.h"
#include "engine/scene/SceneObject.h"
#include "engine/testing/TestWorld.h"
#include "engine/time/Time.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "screens/items/CollectionScreen.h"
#include "screens/items/CollectionTile.h"
#include "screens/items/ItemPreviewSystem.h"
#include "ui/LayoutScalers.h"

namespace {

using vg::CollectionInfo;
using vg::GameData;
using vg::GameOver::CollectionPanel;
using vg::GameOver::CollectionScreen;
using vg::GameOver::CollectionTile;
using Style = CollectionTile::Style;

// The tests build tiles, collection panels and the whole book inside a world made anew for each
// test, change the saved data through GameData's static calls, let the clock run and read the
// visible parts back. SetUp goes from the world to the null renderer, then to new game data, and
// only then creates the preview rig and steps once. NewTile serves the tests of a single tile,
// while BookFixture opens the full screen on a canvas. The data is shared state, so a test sets
// what is unlocked and equipped before it builds a panel or opens the book.
struct CollectionFixture : ::testing::Test {
    std::unique_ptr<engine::testing::World> world;
    void SetUp() override {
        world = std::make_unique<engine::testing::World>();
        engine::render::RenderOptions o;
        o.backend = engine::render::Backend::Null;
        std::string error;
        engine::render::Install(o, &error);
        // The static pointer owns the data, so replacing it gives each test a new object instead
        // of the one an earlier test changed.
        GameData::current = std::make_unique<GameData>();
        world->Instantiate("Gruvel/Previews/ItemPreviewRig");
        world->Step();
    }
    void TearDown() override {
        // The world goes first, so objects destroyed along with it still find GameData::current in
        // place.
        world.reset();
        GameData::current.reset();
    }
    // The returned tile belongs to an object in the world, so the reference must not be used after
    // the world is reset. The default cost serves tests that do not look at the price.
    CollectionTile& NewTile(int cost = 150) {
        auto& t = engine::Get<CollectionTile>(world->Instantiate("Gruvel/Previews/CollectionTile"));
        t.Initialize(cost);
        return t;
    }
    // A missing part and a hidden one both give false, and a part under an inactive parent counts
    // as hidden. To show that a part is gone, compare Part with nullptr instead.
    static bool Shown(CollectionTile& t, std::string_view path) {
        engine::SceneObject* o = t.Part(path);
        return o && o->ActiveInHierarchy();
    }
};

TEST_F(CollectionFixture, StylesFollowTheAbilityAndTheGroup) {
    vg::VehicleInfo plain, armed;
    plain.specialAbility = vg::Vehicle::None;
    armed.specialAbility = vg::Vehicle::Missiles;
    vg::CostumeItemInfo dress, ball;
    ball.specialAbility = vg::CrashEffect::HamsterBall;
    // Each case sets exactly one of the two pointers. A null vehicle sends the case to the costume
    // rule.
    struct Case {
        const vg::VehicleInfo* vehicle;
        const vg::CostumeItemInfo* costume;
        CollectionInfo::Group group;
        Style expected;
    };
    // Iap needs both a special ability and the premium group. The armed vehicle is Iap in premium
    // but Gift in unlocks, and the plain vehicle is Gift even in premium.
    for (Case c : {Case{&plain, nullptr, CollectionInfo::premium, Style::Gift},
                   Case{&armed, nullptr, CollectionInfo::premium, Style::Iap},
                   Case{&armed, nullptr, CollectionInfo::unlocks, Style::Gift},
                   Case{nullptr, &ball, CollectionInfo::premium, Style::Iap},
                   Case{nullptr, &ball, CollectionInfo::legacy, Style::Gift},
                   Case{nullptr, &dress, CollectionInfo::premium, Style::Gift}}) {
        // VehicleStyle takes a reference, so the pointer is tested before it is dereferenced.
        // CostumeStyle is given the pointer itself.
        Style s = c.vehicle ? CollectionTile::VehicleStyle(*c.vehicle, c.group) : CollectionTile::CostumeStyle(c.costume, c.group);
        EXPECT_EQ(s, c.expected);
    }
}

TEST_F(CollectionFixture, CountdownLabelsHoursMinutesAndSeconds) {
    CollectionTile& t = NewTile();
    auto* label = t.Part("Icon/Timer")->GetComponent<engine::ui::Text>();
    // 3725 is 1 x 3600 + 2 x 60 + 5. Minutes and seconds are padded to two digits, hours are not.
    t.SetTimer(3725);
    EXPECT_EQ(label->GetText(), "1:02:05");
    // 90000 seconds are exactly 25 hours. The hours run on past 24 rather than turning into a day.
    t.SetTimer(90000);
    EXPECT_EQ(label->GetText(), "25:00:00");
    // The fraction is cut off: rounding 59.9 up would have shown 0:01:00.
    t.SetTimer(59.9);
    EXPECT_EQ(label->GetText(), "0:00:59");
}

TEST_F(CollectionFixture, UnlockingRemovesThePlateForGoodAndRevealsOnlyWhenNotSilent) {
    CollectionTile& loud = NewTile();
    CollectionTile& quiet = NewTile();
    int reveals = 0;
    auto sub = loud.onPlateReveal.Subscribe([&] { ++reveals; });
    ASSERT_TRUE(loud.locked());
    // No step follows before the checks, so the reveal event, the lock state and the removal of
    // the plate must all be complete when Unlock returns.
    loud.Unlock(false);
    quiet.Unlock(true);
    EXPECT_EQ(reveals, 1);
    EXPECT_FALSE(loud.locked());
    EXPECT_FALSE(quiet.locked());
    EXPECT_EQ(loud.Part("CollectionPlate"), nullptr);
    // The loading part tells the two ways apart: the silent unlock shows it at once, while after
    // the loud one it is still hidden at this point.
    EXPECT_FALSE(Shown(loud, "Loading"));
    EXPECT_TRUE(Shown(quiet, "Loading"));
    // Plate operations do nothing without a plate.
    quiet.Attract(true, 0);
    quiet.SetPlateColor(engine::Color::White());
    quiet.LockPlate();
    // The style is stored even though there is no plate left to dress.
    quiet.Initialize(Style::Coins);
    EXPECT_EQ(quiet.style, Style::Coins);
}

TEST_F(CollectionFixture, SelectionIsIgnoredWhileNotInteractableAndASelectedTileCannotBeTappedAgain) {
    CollectionTile& t = NewTile();
    t.Unlock(true);
    // This comes before the selection on purpose: the request to select is dropped, not remembered
    // for when the tile becomes interactable again.
    t.interactable(false);
    t.selected(true);
    EXPECT_FALSE(t.selected());
    EXPECT_FALSE(t.Button()->Interactable());

    t.interactable(true);
    EXPECT_TRUE(t.Button()->Interactable());
    t.selected(true);
    EXPECT_TRUE(t.selected());
    EXPECT_FALSE(t.Button()->Interactable());
    // A selected tile's button is not interactable, so the button draws its disabled colour.
    // Making that equal to the selected colour is what keeps the tile looking selected.
    EXPECT_EQ(t.Button()->Colors().disabledColor, t.Button()->Colors().selectedColor);
    // Switching interaction off deselects first.
    t.interactable(false);
    EXPECT_FALSE(t.selected());
    EXPECT_EQ(t.Icon()->GetColor(), (engine::Color{0.5f, 0.5f, 0.5f, 0.4f}));

    // The tile colour is brightened 2.5 times into the normal and disabled colours.
    t.interactable(true);
    t.SetTileColor({0.2f, 0.1f, 0.3f, 0.5f});
    // 0.2, 0.1 and 0.3 become 0.5, 0.25 and 0.75. The alpha of 0.5 is not scaled to 1.25 but
    // replaced by 1.
    EXPECT_EQ(t.Button()->Colors().normalColor, (engine::Color{0.5f, 0.25f, 0.75f, 1}));
}

TEST_F(CollectionFixture, PlateCountdownFillsAndExpiresOnTheGameClock) {
    CollectionTile& zero = NewTile();
    CollectionTile& never = NewTile();
    std::vector<int> expired;
    zero.onPlateTimerExpired = [&](int i) { expired.push_back(i); };
    // The value -100 would stand out in the shared list if the timer that must not run out did so
    // after all.
    never.onPlateTimerExpired = [&](int) { expired.push_back(-100); };
    // Zero means a countdown that is over at once, a negative time one that shows a full ring and
    // does not expire.
    zero.Plate()->ShowTimer(0);
    never.Plate()->ShowTimer(-1);
    EXPECT_TRUE(zero.Plate()->IsTimerVisible());
    EXPECT_EQ(never.Plate()->TimerImage()->FillAmount(), 1);
    world->Step();
    EXPECT_EQ(zero.Plate()->TimerImage()->FillAmount(), 1);
    // The ring is full after the first step, and the expiry is looked for after the second, so the
    // callback is not expected from within ShowTimer.
    world->Step();
    EXPECT_EQ(expired, (std::vector<int>{0}));
    // Two more seconds add nothing to the list: the zero timer reports once, and the negative one
    // stays silent.
    world->RunFor(2);
    EXPECT_EQ(expired, (std::vector<int>{0}));
    // HideTimer returns whether there was a timer to hide, hence true and then false.
    EXPECT_TRUE(never.Plate()->HideTimer());
    EXPECT_FALSE(never.Plate()->HideTimer());
}

TEST_F(CollectionFixture, ASecondColourAnimationReplacesTheFirst) {
    CollectionTile& t = NewTile();
    t.SetPlateColor({0.2f, 0.6f, 0.3f, 1});
    auto* plate = t.Plate();
    plate->AnimateOffsetHSV(0, -0.8f, -0.4f, 10);
    // The second call comes before any step, while the first animation still has its full 10
    // seconds to go. After 0.5 seconds only the 0.25 second one can have finished, so a plate at
    // rest proves that the first was dropped.
    plate->AnimateOffsetHSV(0, 0, 0.2f, 0.25f);
    world->RunFor(0.5);
    EXPECT_FALSE(plate->Animating());
    float h, s, v;
    engine::Color::RGBToHSV(plate->PlateButton()->Colors().normalColor, h, s, v);
    float h0, s0, v0;
    engine::Color::RGBToHSV({0.2f, 0.6f, 0.3f, 1}, h0, s0, v0);
    // Only the second animation ran: brighter, saturation untouched.
    EXPECT_NEAR(s, s0, 0.02);
    // The starting value is the largest channel, 0.6. An offset of 0.2 leads to about 0.8, above
    // the 0.75 asked for here, whereas the first animation would have darkened the colour.
    EXPECT_GT(v, v0 + 0.15);
}

TEST_F(CollectionFixture, OutOfStockEndsEmptyAndNotTappable) {
    auto vehicles = vg::VehicleInfoSet::Instance();
    ASSERT_TRUE(vehicles && vehicles->Count() > 0);
    CollectionTile& t = NewTile();
    t.Unlock(true);
    t.InitializeVehicle(vehicles->GetData(0), 0, 0, CollectionInfo::premium, false);
    t.Load();
    t.interactable(true);
    // The tile keeps its place in the grid, here 3, but lets go of its item, which reads as -1
    // from then on.
    t.OutOfStock(3);
    EXPECT_EQ(t.itemIndex(), -1);
    EXPECT_EQ(t.tileIndex(), 3);
    world->RunFor(0.5);
    EXPECT_TRUE(Shown(t, "Empty"));
    EXPECT_FALSE(t.Button()->Interactable());
    // Load without an item shows the empty label without loading.
    t.Load();
    EXPECT_TRUE(Shown(t, "Empty"));
}

TEST_F(CollectionFixture, CostumePairsShowTheCurrentDriversEntryOrTheFirst) {
    auto costumes = vg::CostumeInfoSet::Instance();
    ASSERT_TRUE(costumes && costumes->Count() >= 2);
    const vg::CostumeItemInfo* male = costumes->GetData(0);
    const vg::CostumeItemInfo* female = costumes->GetData(1);
    CollectionTile& t = NewTile();
    // The driver is set before the tile is initialised, because the tile picks the entry for the
    // driver who is current then.
    GameData::SetDriver(1);
    // The position in the pair is the driver number. Entry 1 is null here, so driver 1 falls back
    // to entry 0.
    t.InitializeCostume({male, nullptr}, 0, 0, CollectionInfo::unlocks, false);
    EXPECT_EQ(t.GetCurrentCostume(), male);
    EXPECT_EQ(t.IconIndex(), male->index);
    t.ChangeDriver(1);  // no entry for driver 1: unchanged
    EXPECT_EQ(t.IconIndex(), male->index);
    t.InitializeCostume({male, female}, 0, 0, CollectionInfo::unlocks, false);
    EXPECT_EQ(t.GetCurrentCostume(), female);
    // Both ids are listed in pair order, whichever entry is showing.
    EXPECT_EQ(t.productIds(), (std::vector<std::string>{male->id, female->id}));
}

// ---- the book ----

struct BookFixture : CollectionFixture {
    // Null until Open has run. The object in the world owns the screen, not this pointer.
    CollectionScreen* book = nullptr;
    // Opening is a separate call so that a test can change the saved data first. The second of
    // running time lets the grow animation finish before anything is checked.
    void Open() {
        auto& canvas = *engine::SceneObject::Create("Canvas", nullptr, true);
        auto& root = world->Instantiate("Gruvel/Previews/CollectionBook", &canvas);
        book = root.GetComponent<CollectionScreen>();
        ASSERT_NE(book, nullptr);
        book->Grow();
        world->RunFor(1);
    }
};

TEST_F(BookFixture, OpensOnTheUnlocksGroupWithRegionsAndAnEmptyLegacyHidden) {
    Open();
    ASSERT_TRUE(book->Built());
    EXPECT_EQ(book->topTabIndex, 1);
    ASSERT_NE(book->CurrentPanel(), nullptr);
    EXPECT_TRUE(book->CurrentPanel()->Owner().ActiveInHierarchy());
    // The row has one child for each group, in the same order as the book's panels, so child 3
    // goes with panels[3].
    engine::SceneObject* row = book->topTabsInactive.Get();
    ASSERT_TRUE(row && row->ChildCount() == 4);
    EXPECT_FALSE(row->Child(2)->ActiveSelf());  // regions: never
    bool anyLegacy = !book->panels[3].empty();
    EXPECT_EQ(row->Child(3)->ActiveSelf(), anyLegacy);
    // The selected group's face shows in the selected-look row, the others in the clickable row.
    EXPECT_TRUE(book->topTabsActive->Child(1)->Child(0)->ActiveSelf());
    EXPECT_FALSE(row->Child(1)->Child(0)->ActiveSelf());
    EXPECT_TRUE(row->Child(0)->Child(0)->ActiveSelf());
    // The selected-look tab has no button at all, so the group that is already open cannot be
    // tapped.
    EXPECT_EQ(book->topTabsActive->Child(1)->GetComponent<engine::ui::Button>(), nullptr);

    // One collection in the group: no bottom tabs.
    if (book->panels[1].size() < 2) {
        EXPECT_FALSE(book->bottomTabsInactive[1]->ActiveSelf());
        EXPECT_FALSE(book->bottomTabsActive[1]->ActiveSelf());
    }
    // A group without collections selects nothing.
    if (!anyLegacy) {
        book->TopTabSelected(3);
        EXPECT_EQ(book->topTabIndex, 1);
    }
    // Closing shrinks it away and hides the panel.
    CollectionPanel* shown = book->CurrentPanel();
    book->Shrink();
    world->RunFor(1);
    EXPECT_FALSE(book->Owner().ActiveSelf());
    EXPECT_FALSE(shown->Owner().ActiveSelf());
}

TEST_F(BookFixture, OwnedItemsAreUnlockedAndTheEquippedOnesSelected) {
    GameData::SetVehicleUnlocked(0);
    GameData::SetVehicle(0);
    Open();
    // Without this flag the loops would pass without checking anything if no tile showed vehicle
    // 0.
    bool found = false;
    for (auto& group : book->panels)
        for (auto& p : group)
            for (auto& t : p->tiles)
                if (t->vehicle() && t->vehicle()->index == 0) {
                    found = true;
                    EXPECT_FALSE(t->locked());
                    EXPECT_TRUE(t->interactable());
                    // Selection is expected only in the panel that is showing. Tiles in hidden
                    // panels are checked for being unlocked and interactable alone.
                    if (p->Owner().ActiveInHierarchy()) {
                        EXPECT_TRUE(t->selected());
                    }
                }
    EXPECT_TRUE(found) << "no collection shows vehicle 0";
}

TEST_F(BookFixture, PanelsShuffleStablyAndRevealByRewardProgressAcrossTheGroup) {
    auto vehicles = vg::VehicleInfoSet::Instance();
    auto costumes = vg::CostumeInfoSet::Instance();
    ASSERT_TRUE(vehicles && costumes);
    std::vector<std::string> ids;
    for (const auto& v : vehicles->data) ids.push_back(v.id);
    // Each panel gets its own collection object with the same id and items, so equal shuffles
    // cannot come from a shared object.
    auto make = [&] {
        auto c = CollectionInfo::Create(ids);
        c->style = CollectionInfo::unlocks;
        c->id = "test";
        return c;
    };
    // The grid gets its layout group and one template tile before the panel is initialised. The
    // offset is the number of items in the group that come before this collection.
    auto build = [&](std::shared_ptr<CollectionInfo> c, int offset, bool shuffle) -> CollectionPanel& {
        auto& grid = world->Create("Grid");
        grid.AddComponent<vg::DynamicGridLayoutGroup>();
        world->Instantiate("Gruvel/Previews/CollectionTile", &grid);
        auto& panel = grid.AddComponent<CollectionPanel>();
        panel.Initialize(std::move(c), offset, shuffle);
        return panel;
    };
    // The date is fixed before the first panel is built, so both shuffled panels work from the
    // same one.
    GameData::current->creationDate = engine::DateTime(2026, 3, 4, 5, 6, 7, 0);
    CollectionPanel& a = build(make(), 0, true);
    CollectionPanel& b = build(make(), 0, true);
    CollectionPanel& plain = build(make(), 0, false);
    EXPECT_EQ(a.shuffleIndex, b.shuffleIndex);
    std::vector<int> identity;
    for (int i = 0; i < int(plain.shuffleIndex.size()); ++i) identity.push_back(i);
    EXPECT_EQ(plain.shuffleIndex, identity);

    // Progress 2.2: the first three non-free items of the group are revealed, counting from the
    // group offset; revealed but not owned items cannot be tapped.
    GameData::AddRewardProgress(2.2);
    CollectionPanel& first = build(make(), 0, false);
    // With offset 2 the items count as 2, 3, 4 and so on. Progress 2.2 reveals positions 0, 1 and
    // 2, so only the first item of this panel is among them.
    CollectionPanel& second = build(make(), 2, false);
    first.UpdateUnlocks();
    second.UpdateUnlocks();
    auto revealed = [](CollectionPanel& p) {
        int n = 0;
        for (auto& t : p.tiles) n += t->locked() ? 0 : 1;
        return n;
    };
    // The minimum keeps the check valid for a catalogue with fewer than three vehicles.
    EXPECT_EQ(revealed(first), std::min(3, vehicles->Count()));
    EXPECT_EQ(revealed(second), std::min(1, vehicles->Count()));
    for (auto& t : first.tiles)
        if (!t->locked() && !GameData::GetVehicleAvailable(t->vehicle()->index)) { EXPECT_FALSE(t->interactable()); }

    // An empty collection still lays its grid out in one column.
    CollectionPanel& empty = build(CollectionInfo::Create({}), 0, true);
    EXPECT_TRUE(empty.tiles.empty());
    EXPECT_EQ(empty.Owner().GetComponent<vg::DynamicGridLayoutGroup>()->constraintCount, 1);
}

TEST_F(BookFixture, TappingAnUnlockedVehicleEquipsItAndMovesTheSelection) {
    auto vehicles = vg::VehicleInfoSet::Instance();
    ASSERT_TRUE(vehicles && vehicles->Count() >= 2);
    GameData::SetVehicleUnlocked(0);
    GameData::SetVehicleUnlocked(1);
    GameData::SetVehicle(0);
    auto& grid = world->Create("Grid");
    grid.AddComponent<vg::DynamicGridLayoutGroup>();
    world->Instantiate("Gruvel/Previews/CollectionTile", &grid);
    auto& panel = grid.AddComponent<CollectionPanel>();
    // Shuffling is off so that tile 0 holds the first vehicle and tile 1 the second.
    panel.Initialize(CollectionInfo::Create({vehicles->data[0].id, vehicles->data[1].id}), 0, false);
    std::vector<int> equipped;
    panel.onItemSelected = [&](CollectionInfo::ItemType, int index) { equipped.push_back(index); };
    // Unlocks come first: a tile that is not interactable ignores selection, so highlighting
    // before this would have no effect on a locked one.
    panel.UpdateUnlocks();
    panel.HighSelectedItems();
    ASSERT_TRUE(panel.tiles[0]->selected());
    panel.tiles[1]->Select();
    EXPECT_EQ(GameData::GetVehicle(), 1);
    // The callback was already set when vehicle 0 was highlighted, yet only the 1 arrives. Showing
    // the equipped item is not reported, choosing one is.
    EXPECT_EQ(equipped, (std::vector<int>{1}));
    EXPECT_TRUE(panel.tiles[1]->selected());
    EXPECT_FALSE(panel.tiles[0]->selected());
}

}  // namespace
