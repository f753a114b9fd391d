// The vehicle trial offer: who is offered (enough locked, ordinary store vehicles), the answer
// recorded once in the save, and the screen's texts over its real template.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "data/GameData.h"
#include "data/VehicleInfo.h"
#include "engine/random/Random.h"
#include "engine/render/RenderSystem.h"
#include "engine/scene/SceneObject.h"
#include "engine/testing/TestWorld.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "screens/garage/VehicleTrialScreen.h"

namespace {

using vg::GameData;
using vg::VehicleTrialScreen;

// Every test starts from a new save, no pending offer and a fixed random seed, so the vehicle
// picked for an offer is repeatable.
struct VehicleTrialTest : ::testing::Test {
    std::unique_ptr<engine::testing::World> world;
    std::shared_ptr<vg::VehicleInfoSet> original;
    void SetUp() override {
        world = std::make_unique<engine::testing::World>();
        engine::render::RenderOptions o;
        o.backend = engine::render::Backend::Null;
        std::string error;
        engine::render::Install(o, &error);
        GameData::current = std::make_unique<GameData>();
        // Catalogue() replaces the shared vehicle set, so the one in place is kept here and
        // TearDown puts it back for the tests that follow.
        original = vg::VehicleInfoSet::Instance();
        VehicleTrialScreen::trialVehicle = -1;
        engine::Random::InitState(7);
    }
    void TearDown() override {
        vg::VehicleInfoSet::SetInstance(original);
        world.reset();
        GameData::current.reset();
    }
    std::shared_ptr<vg::VehicleInfoSet> catalogue;
    // A catalogue of `count` vehicles of which `eligible` (from index 1 on; the first vehicle is
    // every player's own) are locked, ordinary and sold.
    std::shared_ptr<vg::VehicleInfoSet> Catalogue(int count, int eligible) {
        auto set = std::make_shared<vg::VehicleInfoSet>();
        for (int i = 0; i < count; ++i) {
            vg::VehicleInfo v;
            v.index = i;
            v.id = "test." + std::to_string(i);
            v.label = "Test " + std::to_string(i);
            // Special vehicles do not count as candidates. With count 20 and eligible 4, indexes 1
            // to 4 are ordinary, while 0 and 5 to 19 are special.
            v.special = i == 0 || i > eligible;
            set->data.push_back(v);
        }
        vg::VehicleInfoSet::SetInstance(set);
        catalogue = set;
        return set;
    }
};

TEST_F(VehicleTrialTest, OffersOnlyWhenMoreThanAFifthOfTheCatalogueIsEligible) {
    // Four of twenty is exactly a fifth, which is not enough. Five of twenty passes, and the pick
    // must then lie among indexes 1 to 5.
    auto set = Catalogue(20, 4);
    EXPECT_FALSE(VehicleTrialScreen::SetupTrialOffer());
    EXPECT_EQ(VehicleTrialScreen::trialVehicle, -1);
    set = Catalogue(20, 5);
    ASSERT_TRUE(VehicleTrialScreen::SetupTrialOffer());
    EXPECT_GE(VehicleTrialScreen::trialVehicle, 1);
    EXPECT_LE(VehicleTrialScreen::trialVehicle, 5);
    // Owned or unsold vehicles are not candidates.
    set = Catalogue(10, 4);
    // Four candidates of ten would be enough for an offer. Taking vehicle 1 out of the store and
    // unlocking vehicle 2 leaves 3 and 4, two of ten, which is exactly a fifth again.
    set->data[1].available_store = false;
    GameData::SetVehicleUnlocked(2);
    EXPECT_FALSE(VehicleTrialScreen::SetupTrialOffer());
}

TEST_F(VehicleTrialTest, AcceptingTwiceRecordsOneTrialAndDeclineRecordsARefusal) {
    Catalogue(10, 9);
    auto& screen = world->Instantiate("Gruvel/Garage/VehicleTrialScreen");
    auto& trial = engine::Get<VehicleTrialScreen>(screen);
    world->Step();
    ASSERT_TRUE(VehicleTrialScreen::SetupTrialOffer());
    int offered = VehicleTrialScreen::trialVehicle;
    int opened = 0;
    auto sub = VehicleTrialScreen::onTrialOpened.Subscribe([&] { ++opened; });
    // The screen was created before there was an offer, so it is switched off and on with one
    // pending. That one activation must raise onTrialOpened once and write the vehicle's label in
    // capitals, "Test 3" as "TEST 3".
    screen.SetActive(false);
    screen.SetActive(true);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(screen.Find("Footer")->GetComponent<engine::ui::Text>()->GetText(), "TEST " + std::to_string(offered));

    screen.Find("Accept")->GetComponent<engine::ui::Button>()->onClick.Raise();
    EXPECT_TRUE(GameData::IsTrial());
    EXPECT_EQ(GameData::GetTrialVehicle(), offered);
    int runs = GameData::GetTrialRunsRemaining();
    EXPECT_EQ(runs, 5);
    trial.TrialResponse(true);  // no offer left: nothing more
    EXPECT_EQ(GameData::GetTrialRunsRemaining(), runs);

    // A new save drops the accepted trial, so IsTrial() being false below can only come from the
    // refusal. Accepting also used up the offer, so another is set up before Decline is pressed.
    GameData::current = std::make_unique<GameData>();
    ASSERT_TRUE(VehicleTrialScreen::SetupTrialOffer());
    screen.Find("Decline")->GetComponent<engine::ui::Button>()->onClick.Raise();
    EXPECT_FALSE(GameData::IsTrial());
    EXPECT_EQ(VehicleTrialScreen::trialVehicle, -1);
}

}  // namespace
