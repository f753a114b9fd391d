// The after-run hub through its real layout, tapped with the UI test kit: tabs, the prize button,
// the missions list and its timer, the remove-ads purchase, the rank card's levels, the offer
// cards' rotation and the mission cards' reward lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "core/Global.h"
#include "core/Translation.h"
#include "data/EconomyFixture.h"
#include "data/RankData.h"
#include "data/VehicleInfo.h"
#include "engine/anim/AnimatorSystem.h"
#include "engine/input/Screen.h"
#include "engine/scene/RectTransform.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiTestKit.h"
#include "screens/hub/HubPanel.h"
#include "screens/hub/HubSprites.h"
#include "screens/hub/MissionStub.h"
#include "screens/hub/OfferStub.h"
#include "store/RewardedOffer.h"
#include "store/StoreManager.h"
#include "screens/run/GameOverScreen.h"
#include "screens/run/HUDManager.h"
#include "ui/DynamicDialog.h"
#include "ui/PopupDialog.h"
#include "ui/StatsTicker.h"

using engine::ui::UiTestKit;
using vg::HubPanel;
using vg::StoreManager;

namespace {

// Fixes the language that texts are looked up in for as long as it lives, so tests can compare
// with literal English lines on a machine set to another language. The destructor resets the
// translations, which also drops the replaced language function.
struct English {
    English() {
        vg::Translation::ResetForTests();
        vg::Translation::systemLanguage = [] { return 10; };
    }
    ~English() { vg::Translation::ResetForTests(); }
};

// Puts the hub's real layout on a canvas of its own, without the HUD around it, over the economy
// fixture's world and save. Payment requests end up in a list instead of at a store, and a test
// plays the store's side by raising transaction events. Tests that need the hub inside the
// game-over screen build the whole HUD instead.
struct Hub : vgtest::Economy {
    // Being a member, this is built before SetUp runs, so the labels are already translated into
    // English when the layout is created.
    English english;
    UiTestKit kit{world};
    engine::SceneObject* canvas = nullptr;
    HubPanel* hub = nullptr;
    std::vector<std::string> payments;

    void SetUp() override {
        Economy::SetUp();
        world.Create("Global").AddComponent<vg::Global>();
        StoreManager::requestPayment = [this](const std::string& id) { payments.push_back(id); };
        // Both flags are static and survive a hub that is destroyed in the middle of a purchase,
        // so one test's purchase could otherwise leak into the next.
        HubPanel::isTransacting = HubPanel::timeout = false;
        canvas = &kit.CreateCanvas("Canvas");
        engine::SceneObject& panel = world.Instantiate("Gruvel/Screens/HubPanel", canvas);
        hub = panel.GetComponent<HubPanel>();
        ASSERT_TRUE(hub);
        // The hub gets two frames to set itself up and be laid out before a test taps it.
        world.Step(2);
    }
    void TearDown() override {
        // The function holds a pointer to this fixture and must not outlive it.
        StoreManager::requestPayment = nullptr;
        vg::RewardedOffer::ResetForTests();
        Economy::TearDown();
    }
    engine::SceneObject& At(const char* path) { return UiTestKit::Find(hub->Owner(), path); }
    std::string Text(const char* path) { return UiTestKit::ReadText(At(path)); }
};

TEST_F(Hub, EachTabShowsItsBodyAndTitleAndTheLabelsAreTranslated) {
    EXPECT_EQ(Text("Left/Buttons/Missions/Label"), "MISSIONS");
    EXPECT_EQ(Text("Right/Buttons/Play/Label"), "PLAY");
    EXPECT_FALSE(At("Left/Buttons/Leaderboard").ActiveSelf()) << "hidden at set-up";

    // The ticker takes its rows from this function, and it is needed only while the stats list is
    // being built, so it is set just around the first tap.
    vg::StatsTicker::GetTickerStatsFunc = &vg::GameData::GetStatsForTicker;  // as the app root sets it
    kit.Tap(At("Left/Buttons/Stats"));
    vg::StatsTicker::GetTickerStatsFunc = nullptr;
    EXPECT_EQ(hub->CurrentTab(), HubPanel::Tab::Stats);
    EXPECT_EQ(Text("Left/Header/Title"), "Stats");
    EXPECT_TRUE(At("Left/Body/Stats").ActiveSelf());
    EXPECT_FALSE(At("Left/Body/Missions").ActiveSelf());
    // The button of the tab being shown is off, so a tab cannot be opened on top of itself.
    EXPECT_FALSE(At("Left/Buttons/Stats").GetComponent<engine::ui::Button>()->Interactable());
    engine::SceneObject& content = At("Left/Body/Stats/Viewport/Content");
    size_t rows = content.ChildCount();
    // The row template stays in the content as a child and is part of this count.
    EXPECT_GT(rows, 2u) << "one row per stat beside the template";

    // The prize button on the right half is a second way into the tabs: it changes the left half's
    // body and title just as the tab buttons do.
    kit.Tap(At("Right/Body/Prizes"));
    EXPECT_EQ(Text("Left/Header/Title"), "Prizes");
    EXPECT_TRUE(At("Left/Body/Prizes").ActiveSelf());
    EXPECT_FALSE(At("Left/Body/Stats").ActiveSelf());

    kit.Tap(At("Left/Buttons/Stats"));
    // The source of the stats has been taken away by now, and the row count is still the same, so
    // reopening the tab reuses the first list instead of adding to it.
    EXPECT_EQ(content.ChildCount(), rows) << "the stats list is built once";
    kit.Tap(At("Left/Buttons/Missions"));
    EXPECT_EQ(Text("Left/Header/Title"), "Missions");
    EXPECT_TRUE(At("Left/Body/Missions/NewMissions").ActiveSelf()) << "no missions: the note shows";
}

// The hub's own animations, as its layout places them: the offer card's Go button breathes and its
// tag glows from gold to orange and back, forever; the feedback strip rises from below the
// screen's bottom edge to its place each time it shows.
TEST_F(Hub, TheOfferCardBreathesAndGlowsAndTheFeedbackStripRisesEachTimeItShows) {
    // The rotation decides which offer is up, and it may be none of these three. The test takes
    // the one it finds or switches one on, since it is the animation that matters here and not the
    // choice.
    engine::SceneObject* card = nullptr;
    for (const char* name : {"Right/Body/Offers/OfferSports", "Right/Body/Offers/OfferBike", "Right/Body/Offers/OfferPickup"})
        if (At(name).ActiveSelf()) card = &At(name);
    if (!card) {
        card = &At("Right/Body/Offers/OfferSports");
        card->SetActive(true);
    }
    auto& go = UiTestKit::Find(*card, "Play/Go");
    auto& tag = UiTestKit::Find(*card, "Play/Tag");
    auto size = [&] { return dynamic_cast<engine::RectTransform&>(go.GetTransform()).SizeDelta().x; };
    auto green = [&] { return tag.GetComponent<engine::ui::Text>()->GetColor().g; };
    float smallest = 1e9f, largest = -1e9f, lowGreen = 1e9f, highGreen = -1e9f;
    // Five seconds of frames at 60 a second. Keeping the extremes over that time, instead of
    // reading values at fixed moments, makes the check independent of where in its cycle the
    // animation starts.
    for (int frame = 0; frame < 60 * 5; ++frame) {
        world.Step();
        smallest = std::min(smallest, size());
        largest = std::max(largest, size());
        lowGreen = std::min(lowGreen, green());
        highGreen = std::max(highGreen, green());
    }
    // The button's width swings between 56 and 64, within one unit either way.
    EXPECT_NEAR(smallest, 56, 1);
    EXPECT_NEAR(largest, 64, 1);
    // Gold and orange differ clearly in their green part, so that one channel is enough to follow
    // the glow: it falls below 0.7 in the middle and is above 0.78 at the ends.
    EXPECT_LT(lowGreen, 0.7f) << "orange at the glow's middle";
    EXPECT_GT(highGreen, 0.78f) << "gold at its ends";

    auto& strip = At("Status");
    // The strip is moved by its anchor, which is a share of the parent's height: 0 is its place at
    // the bottom edge, and -0.1 lies a tenth of that height below it.
    auto anchor = [&] { return dynamic_cast<engine::RectTransform&>(strip.GetTransform()).AnchorMin().y; };
    // The second round shows that the rise starts over. A strip that only kept its final position
    // would already be at 0 in its first frame.
    for (int time = 0; time < 2; ++time) {
        hub->ShowFeedbackText("iap.purchasing", false);
        world.Step();
        EXPECT_LT(anchor(), -0.1f) << "showing " << time << ": starts below the screen";
        world.RunFor(0.5);
        EXPECT_FLOAT_EQ(anchor(), 0) << "showing " << time << ": in its place";
        strip.SetActive(false);
        world.Step();
    }
}

TEST_F(Hub, ThePrizeButtonFollowsTheCoinsAgainstTheCrateCost) {
    int cost = vg::ShopItemDataSet::instance()->crateCost;
    struct Case {
        int coins;
        std::string label;
        engine::Color text;
    } cases[] = {{cost, "Win a prize!", {1, 1, 1, 1}},
                 {cost - 750, vg::Translation::Format("gameoverscreen.tillnextprize", 750), {1, 0, 0, 1}}};
    for (const Case& c : cases) {
        // Only this ledger is set. The assertion that follows makes sure no other ledger adds to
        // the sum, which would move the case off its boundary.
        G().coinsByPresent = c.coins;  // the balance is the sum of the ledgers
        ASSERT_EQ(vg::GameData::GetTotalCoinCount(), c.coins);
        hub->UpdatePrizeButton();
        EXPECT_EQ(Text("Right/Body/Prizes/Text"), c.label);
        EXPECT_EQ(At("Left/Body/Prizes/FreeCrate/ButtonCoins/Text").GetComponent<engine::ui::Text>()->GetColor(), c.text);
        auto colour = At("Right/Body/Prizes").GetComponent<engine::ui::Image>()->GetColor();
        EXPECT_EQ(colour, c.coins >= cost ? hub->prizesOn : hub->prizesOff);
    }
}

TEST_F(Hub, TheMissionsTimerShowsHoursOfTheDayMinutesAndSeconds) {
    // The parts are days, hours, minutes and seconds, each written with two digits.
    EXPECT_EQ(HubPanel::TimerText(engine::TimeSpan(0, 5, 3, 9)), "05:03:09");
    // One day and one hour reads 01:00:00 and not 25:00:00, since only the hour of the day is used
    // and the days are dropped.
    EXPECT_EQ(HubPanel::TimerText(engine::TimeSpan(1, 1, 0, 0)), "01:00:00");
}

TEST_F(Hub, MissionCardsAreRebuiltWithoutPilingUpRewardLines) {
    vg::missions::MissionDisplay a;
    a.id = "a";
    a.desc = "Roll far";
    a.stub = vg::missions::StubType::Percentage;
    // 99.9 percent has to read 99%: the value is cut and not rounded, so a card does not claim
    // 100% before the mission is done.
    a.ratio = 0.999;
    // The two coin rewards are not added together. Each entry gets a line of its own, so this card
    // has three.
    a.rewards = {{"coins", 100}, {"distance", 500}, {"coins", 50}};
    vg::missions::MissionDisplay b = a;
    b.id = "b";
    b.stub = vg::missions::StubType::WholeValues;
    b.value = 3;
    b.target = 10;
    b.rewards = {{"coins", 25}};
    // Filling the list three times would leave six cards, or cards with repeated reward lines, if
    // the old ones were not cleared.
    for (int refill = 0; refill < 3; ++refill) {
        hub->ShowMissions({a, b});
        // Removed cards may still be children until the frame ends, so the count of cards below is
        // taken after a step.
        world.Step();
        ASSERT_EQ(hub->MissionCount(), 2u);
    }
    std::vector<engine::SceneObject*> cards;
    engine::SceneObject& body = At("Left/Body/Missions");
    for (size_t i = 0; i < body.ChildCount(); ++i)
        if (body.Child(i)->GetComponent<vg::MissionStub>() && body.Child(i)->ActiveSelf()) cards.push_back(body.Child(i));
    ASSERT_EQ(cards.size(), 2u) << "old cards are gone";
    EXPECT_EQ(UiTestKit::ReadText(UiTestKit::Find(*cards[0], "Text/Progress")), "99%");
    EXPECT_EQ(UiTestKit::ReadText(UiTestKit::Find(*cards[1], "Text/Progress")), "3/10");
    EXPECT_EQ(UiTestKit::Find(*cards[0], "Reward").ChildCount(), 3u);
    EXPECT_EQ(UiTestKit::Find(*cards[1], "Reward").ChildCount(), 1u);
    // The same card filled again keeps one line per reward.
    auto* stub = cards[0]->GetComponent<vg::MissionStub>();
    // Setting a card's values must replace its reward lines. If it added to them, two more calls
    // would make nine lines instead of three.
    stub->SetValues(a, 1);
    stub->SetValues(a, 1);
    EXPECT_EQ(UiTestKit::Find(*cards[0], "Reward").ChildCount(), 3u);
    EXPECT_FALSE(At("Left/Body/Missions/NewMissions").ActiveSelf());
}

// A mission card's texts keep clear of its icon, its tier stars, its reward and its skip button,
// on the narrowest phones either way round.
TEST_F(Hub, AMissionCardsTextsStayClearOfItsIconStarsRewardAndSkipButton) {
    vg::missions::MissionDisplay m;
    m.id = "a";
    m.desc = "Drive 500m in one run without hitting a tree";
    m.stub = vg::missions::StubType::Percentage;
    m.rewards = {{"coins", 110}};
    const struct {
        const char* name;
        int w, h;
        engine::ScreenOrientation o;
    } shapes[] = {{"portrait", 1080, 2340, engine::ScreenOrientation::Portrait},
                  {"landscape", 2340, 1080, engine::ScreenOrientation::LandscapeLeft}};
    for (const auto& shape : shapes) {
        engine::Screen::SetSize(shape.w, shape.h);
        engine::Screen::SetOrientation(shape.o);
        // Switching the hub off and on makes it take up the new orientation as if it had just been
        // opened.
        hub->Owner().SetActive(false);
        hub->Owner().SetActive(true);
        hub->ShowMissions({m});
        world.Step(2);
        engine::SceneObject* card = nullptr;
        engine::SceneObject& body = At("Left/Body/Missions");
        for (size_t i = 0; i < body.ChildCount(); ++i)
            if (body.Child(i)->GetComponent<vg::MissionStub>() && body.Child(i)->ActiveSelf()) card = body.Child(i);
        ASSERT_TRUE(card) << shape.name;
        auto span = [&](const char* path) {
            // The corners are in world space, so parts with different parents can be compared.
            // Taking the smallest and largest x works whatever order the corners come in.
            auto corners = UiTestKit::Find(*card, path).GetComponent<engine::RectTransform>()->GetWorldCorners();
            float lo = corners[0].x, hi = corners[0].x;
            for (const auto& c : corners) lo = std::min(lo, c.x), hi = std::max(hi, c.x);
            return std::pair<float, float>{lo, hi};
        };
        auto [textLeft, textRight] = span("Text");
        // A text area squeezed to no width would pass the overlap check below without showing
        // anything, so it is ruled out first.
        EXPECT_GT(textRight - textLeft, 0.0f) << shape.name;
        for (const char* other : {"Icon", "Stars", "Reward", "SkipButton"}) {
            auto [left, right] = span(other);
            // Two spans are apart when one ends before the other begins. Touching is allowed: a
            // text from 100 to 300 and a button starting at 300 pass.
            EXPECT_TRUE(right <= textLeft || left >= textRight)
                << shape.name << ": the texts (" << textLeft << " to " << textRight << ") run over " << other << " ("
                << left << " to " << right << ")";
        }
    }
    engine::Screen::Reset();
}

// The remove-ads purchase: only its own product counts, a deferred order says so, and once the
// store has opened its sheet a slow success is still a success.
TEST_F(Hub, TheRemoveAdsPurchaseActsOnItsOwnProductAndWaitsOnceTheSheetIsOpen) {
    hub->StartTransaction();
    // The request goes out during the call itself, with the hub already locked, so a second tap
    // cannot order twice.
    ASSERT_EQ(payments, std::vector<std::string>{"gruvel.removeads"});
    EXPECT_FALSE(hub->Interactable());

    // Store events reach every listener, whatever was bought. Without a check of the product, this
    // older failure would end the purchase in progress.
    StoreManager::TransactionUpdateEvent.Raise("vg.coins.2", StoreManager::Failed);  // an older order
    EXPECT_TRUE(HubPanel::isTransacting);
    // Purchasing means that the store has taken over and its sheet is open. From then on the
    // time-out no longer applies, and the hub waits for as long as the player needs.
    StoreManager::TransactionUpdateEvent.Raise("gruvel.removeads", StoreManager::Purchasing);
    EXPECT_EQ(hub->FeedbackText(), "Purchasing…");
    // Longer than the 11 seconds after which an unanswered request has been given up in the next
    // test.
    world.RunFor(25);  // the player reads the sheet for a long time
    EXPECT_TRUE(HubPanel::isTransacting);
    EXPECT_FALSE(hub->Interactable());
    StoreManager::TransactionUpdateEvent.Raise("gruvel.removeads", StoreManager::Purchased);
    EXPECT_FALSE(HubPanel::isTransacting);
    EXPECT_TRUE(hub->Interactable());
    EXPECT_EQ(hub->FeedbackText(), "Purchase complete. Thank you!");

    world.RunFor(3);
    hub->StartTransaction();
    // A deferred order is not finished, but somebody else has to approve it and that may take
    // long, so the hub is released and only tells the player.
    StoreManager::TransactionUpdateEvent.Raise("gruvel.removeads", StoreManager::Deferred);
    EXPECT_EQ(hub->FeedbackText(), "Your purchase is waiting for approval.");
    EXPECT_TRUE(hub->Interactable());
}

TEST_F(Hub, AStoreThatNeverAnswersGivesTheScreenBackAndALateSuccessStillThanks) {
    hub->StartTransaction();
    // No event has come at all, so the time-out ends the purchase within these 11 seconds and
    // shows the same line as a refusal.
    world.RunFor(11);
    EXPECT_FALSE(HubPanel::isTransacting);
    EXPECT_TRUE(hub->Interactable());
    EXPECT_EQ(hub->FeedbackText(), "The purchase could not be completed.");
    // Giving up frees the screen but does not stop the listening. The player has paid, so the
    // success has to replace the failure line.
    StoreManager::TransactionUpdateEvent.Raise("gruvel.removeads", StoreManager::Purchased);
    EXPECT_EQ(hub->FeedbackText(), "Purchase complete. Thank you!");
}

TEST_F(Hub, ARemoveAdsRequestTheStoreRefusesGivesTheHubBackAtOnce) {
    StoreManager::requestPayment = nullptr;  // no store: the request is refused on the spot
    // The refusal arrives while this call is still running, so all that it locked is released
    // again by the time it returns.
    hub->StartTransaction();
    EXPECT_FALSE(HubPanel::isTransacting);
    EXPECT_TRUE(hub->Interactable()) << "no wait for the time-out";
    EXPECT_EQ(hub->FeedbackText(), "The purchase could not be completed.");
    // Running past the time-out shows that the refused request left no timer that would change the
    // hub later.
    world.RunFor(11);
    EXPECT_TRUE(hub->Interactable());
}

TEST_F(Hub, AHubDestroyedMidPurchaseLeavesNoTimeOutBehind) {
    hub->StartTransaction();
    // The hub pointer is dead from here on, so what follows touches only the store event and the
    // static flag.
    engine::SceneObject::DestroyImmediate(&hub->Owner());
    world.RunFor(12);  // the time-out on the app root must not reach the destroyed screen
    // The event is raised with the listening screen gone. The hub has to have ended its
    // subscription when destroyed, or this call would reach freed memory.
    StoreManager::TransactionUpdateEvent.Raise("gruvel.removeads", StoreManager::Purchased);
    EXPECT_FALSE(HubPanel::isTransacting);
}

TEST_F(Hub, FreeCoinsAndReviveAreOfferedOnlyWithAVideoAndGrantedOnce) {
    kit.Tap(At("Right/Body/Prizes"));
    // With no video to offer, the tap leaves the card where it is, so the player can try again
    // later.
    kit.Tap(At("Left/Body/Prizes/Grid/FreeCoins/Button"));
    EXPECT_TRUE(At("Left/Body/Prizes/Grid/FreeCoins").ActiveSelf()) << "no video: nothing happens";

    vg::RewardedOffer::RewardedOffer::OnReward reward;
    std::function<void()> closed;
    vg::RewardedOffer::available = [] { return true; };
    // The two callbacks are kept and not called here, so the test decides when the reward comes
    // and when the video closes.
    vg::RewardedOffer::show = [&](const std::string& placement, const std::string& name, int amount,
                                  vg::RewardedOffer::OnReward r, std::function<void()> c) {
        EXPECT_EQ(placement, "GameOverFreeCoinsReward");
        EXPECT_EQ(name, "Credits");
        EXPECT_EQ(amount, 500);
        reward = std::move(r);
        closed = std::move(c);
    };
    kit.Tap(At("Left/Body/Prizes/Grid/FreeCoins/Button"));
    // The card goes as soon as the video starts and not when the reward arrives, so a second tap
    // cannot start another one.
    EXPECT_FALSE(At("Left/Body/Prizes/Grid/FreeCoins").ActiveSelf());
    ASSERT_TRUE(reward);
    reward("Credits", 500);
    // A reward reported twice must be paid once: the total below is 500 and not 1000.
    reward("Credits", 500);
    closed();
    EXPECT_EQ(vg::GameData::GetTotalCoinCount(), 500);
}

TEST_F(Hub, TheFeedbackMailEscapesSpacesAsPercentTwenty) {
    std::string link = HubPanel::FeedbackMailLink("Vorny Gruvel", 3);
    // The rating is part of the body. The colon becomes %3A and each line break %0A, since either
    // could otherwise be lost from the link.
    EXPECT_NE(link.find("?subject=Feedback%20for%20Vorny%20Gruvel&body=Rating%3A%203%0A%0AFeedback%20%3A"), std::string::npos)
        << link;
    // Writing a space as a plus sign belongs to web forms. In a mail link it stays a plus, and the
    // player would see it in the subject.
    EXPECT_EQ(link.find('+'), std::string::npos);
}

// ---- the rank card ----

struct RankCard : vgtest::Economy {
    // The card is used without a layout here. Its counting of levels and stars does not need one,
    // and a test that looks at the title binds a text first.
    vg::RankStub card;
    std::vector<vg::RankStub::LevelReached> shown;
    void SetUp() override {
        Economy::SetUp();
        // Takes the place of the level-up dialog: the level is written down and its reward is
        // granted at once, as if the player had closed the dialog immediately.
        card.presentLevelUp = [this](const vg::RankStub::LevelReached& r, std::function<void()> grant) {
            shown.push_back(r);
            grant();
        };
    }
    // The total number of stars at which a level is just reached, which is the sum of the goals of
    // all levels below it. StarsTo(2) is goal 0 plus goal 1, and StarsTo(0) is 0.
    int StarsTo(int level) {
        auto data = vg::RankData::Instance();
        int stars = 0;
        for (int i = 0; i < level; ++i) stars += data->GetLevelGoal(i);
        return stars;
    }
};

TEST_F(RankCard, OneFlightAcrossTwoLevelsShowsAndGrantsEachLevelOnce) {
    auto data = vg::RankData::Instance();
    ASSERT_TRUE(data);
    card.Setup();
    ASSERT_EQ(vg::RankStub::m_level, 0);
    // One star more than level 2 needs, so both steps are crossed in one go and a single star is
    // left over as progress.
    int stars = StarsTo(2) + 1;
    // Saving and showing are separate steps. AddProgress writes the stars to the save at once, so
    // nothing is lost if the flight is cut short; IncrementStars then moves the card and raises
    // the levels.
    card.AddProgress(stars);
    EXPECT_EQ(vg::GameData::GetRankProgress(), stars) << "saved at once";
    card.IncrementStars(stars);  // every star of the flight lands at once
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].level, 1);
    EXPECT_EQ(shown[1].level, 2);
    EXPECT_EQ(vg::RankStub::m_level, 2);
    EXPECT_EQ(vg::RankStub::m_progress, 1);
    // Each level's own reward, once: the rewards of levels 0 and 1 of the table.
    int coins = 0;
    // Reaching level 1 pays the reward of table entry 0, and level 2 that of entry 1. Only coin
    // rewards are added up, because other types do not change the balance.
    for (int level : {0, 1}) {
        auto reward = data->GetLevelReward(level);
        if (reward->type == vg::DailyLoginData::Coins) coins += reward->amount;
    }
    EXPECT_EQ(vg::GameData::GetTotalCoinCount(), coins);
}

TEST_F(RankCard, EveryTenthLevelIsARankUp) {
    // The save stands exactly at the start of level 8, so one level goal leads to level 9 with
    // nothing left over.
    vg::GameData::SetRankProgress(StarsTo(8));
    card.Setup();
    ASSERT_EQ(vg::RankStub::m_level, 8);
    card.IncrementStars(vg::RankData::Instance()->GetLevelGoal(8));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].level, 9);
    EXPECT_TRUE(shown[0].rankUp) << "level 9 is shown as 10";
    // Level 10 is shown as 11 and is an ordinary step. The next rank-up comes a full ten levels
    // after the last.
    card.IncrementStars(vg::RankData::Instance()->GetLevelGoal(9));
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_FALSE(shown[1].rankUp);
}

// The card's title after a level is reached is the title a card set up afresh on the same save
// shows, and the rank the rank-up dialog names: a hub reopened later does not rename the rank.
TEST_F(RankCard, ALevelReachedShowsTheTitleTheNextSetUpAndTheDialogShow) {
    English english;
    auto data = vg::RankData::Instance();
    ASSERT_TRUE(data);
    UiTestKit kit{world};
    engine::SceneObject& canvas = kit.CreateCanvas("Canvas");
    // Builds the least a card can bind to: a root with a child named Title that holds a text. The
    // return type is written out because the lambda would otherwise return a copy of the text
    // instead of a reference.
    auto title = [&](const char* name) -> engine::ui::Text& {
        engine::SceneObject& root = kit.CreateElement(name, canvas);
        return kit.CreateElement("Title", root).AddComponent<engine::ui::Text>();
    };
    auto& text = title("Card");
    card.Bind(text.Owner().Parent());
    vg::RankStub fresh;
    auto& freshText = title("FreshCard");
    fresh.Bind(freshText.Owner().Parent());
    // Into the second rank (its first level), the tenth level (a rank-up), and the eleventh.
    for (int from : {4, 8, 9}) {
        SCOPED_TRACE(from);
        shown.clear();
        vg::GameData::SetRankProgress(StarsTo(from));
        card.Setup();
        card.IncrementStars(data->GetLevelGoal(from));
        // Checked before the second card is set up. The level is static and shared by both cards,
        // so fresh.Setup would overwrite what this card's flight left.
        ASSERT_EQ(vg::RankStub::m_level, from + 1);
        ASSERT_EQ(shown.size(), 1u);
        // The flight alone moves only the card, so the save is brought to the same level by hand
        // before the other card reads it.
        vg::GameData::SetRankProgress(StarsTo(from + 1));
        fresh.Setup();
        EXPECT_FALSE(text.GetText().empty());
        EXPECT_EQ(text.GetText(), freshText.GetText());
        if (shown[0].rankUp) {
            std::string message = vg::RankStub::LevelUpMessage(shown[0]);
            // The card's title is in capitals while the message has its own spelling, so the
            // message is raised to capitals before the search.
            std::string upper = message;
            // The cast to unsigned char is required, since toupper is undefined for the negative
            // values that bytes beyond ASCII can have.
            for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            EXPECT_NE(upper.find(text.GetText()), std::string::npos) << message;
        }
    }
}

// On the game-over screen the hub opens each level reached in the mission dialog, one after
// another, its option showing the level's reward with its icon, and grants each reward as its
// dialog closes; a hub that goes first grants the rest.
TEST_F(RankCard, TheHubShowsEachLevelUpInTurnAndGrantsItOnClose) {
    English english;
    // The dialogs open and close by animation clips, and a reward is granted on closing, so the
    // clips have to be there before the HUD is built.
    engine::anim::Install();
    world.Create("Global").AddComponent<vg::Global>();
    engine::SceneObject& hud = world.Instantiate("res:Gruvel/Screens/HUD");
    world.Step();
    HubPanel* hub = UiTestKit::Find(hud, "GameOverScreen/Margins/HubPanel").GetComponent<HubPanel>();
    ASSERT_TRUE(hub) << "the hub sits on the game-over screen";
    UiTestKit::Find(hud, "GameOverScreen").SetActive(true);
    hub->Owner().SetActive(true);
    world.Step();
    vg::GameOverScreen* over = vg::GameOverScreen::instance.Get();
    ASSERT_TRUE(over && over->missionSystemDialog);
    vg::DynamicDialog* dialog = over->missionSystemDialog.get();
    ASSERT_TRUE(dialog->Popup());
    engine::SceneObject& option = UiTestKit::Find(hud, "GameOverScreen/MissionCompletePopup/Dialog/Options/Option0");
    auto* icon = UiTestKit::Find(option, "Reward/Icon").GetComponent<engine::ui::Image>();
    auto* line = UiTestKit::Find(option, "Reward/Text").GetComponent<engine::ui::Text>();
    ASSERT_TRUE(icon && line);
    // The level-ups borrow the dialog that the mission popups use and change its icon. The
    // original is kept here to check that it is put back.
    const auto coin = icon->GetSprite();
    auto data = vg::RankData::Instance();
    // The option of level n's dialog: "+" and the amount of the reward of level n - 1, its icon.
    auto expectReward = [&](int level) {
        SCOPED_TRACE(level);
        // A level is paid from the table entry one below it: level 1's dialog shows the reward of
        // entry 0.
        auto reward = data->GetLevelReward(level - 1);
        ASSERT_TRUE(reward);
        EXPECT_FALSE(UiTestKit::Find(option, "Label").ActiveInHierarchy());
        EXPECT_TRUE(line->Owner().ActiveInHierarchy());
        EXPECT_EQ(line->GetText(), "+" + std::to_string(reward->amount));
        auto wanted = vg::hub::LoadSprite(reward->icon);
        ASSERT_TRUE(wanted && icon->GetSprite());
        // The textures are compared and not the sprites, since loading a sprite again may give
        // another object over the same picture.
        EXPECT_EQ(icon->GetSprite()->texture.handle, wanted->texture.handle) << reward->icon;
    };
    std::vector<int> granted;
    // Three levels arrive together, as they can after a long run. They share a single dialog, so
    // the hub has to queue them.
    for (int level : {1, 2, 3}) hub->ShowLevelUp({level, false}, [&granted, level] { granted.push_back(level); });
    world.Step();
    EXPECT_TRUE(dialog->Active());
    expectReward(1);
    EXPECT_TRUE(granted.empty()) << "nothing before the dialog closes";
    // The level being shown still counts as pending until its dialog has closed, so this is 3 and
    // not 2.
    EXPECT_EQ(hub->PendingLevelUps(), 3u);
    dialog->Popup()->DismissWithResult(0);
    // One second covers the closing animation. In it the first level is granted and the dialog
    // opens again for the second, in that order.
    world.RunFor(1.0);
    EXPECT_EQ(granted, (std::vector<int>{1}));
    EXPECT_TRUE(dialog->Active()) << "the next level's dialog follows";
    EXPECT_TRUE(dialog->Popup()->IsOpen());
    expectReward(2);
    EXPECT_EQ(hub->PendingLevelUps(), 2u);
    dialog->Popup()->DismissWithResult(0);
    world.RunFor(1.0);
    EXPECT_EQ(granted, (std::vector<int>{1, 2}));
    expectReward(3);
    dialog->Popup()->DismissWithResult(0);
    world.RunFor(1.0);
    EXPECT_EQ(granted, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(icon->GetSprite(), coin) << "the mission popups' coin is back once the last closes";
    // A hub that goes while a level's dialog is still to come grants it with the screen gone.
    hub->ShowLevelUp({4, false}, [&granted] { granted.push_back(4); });
    // Level 4 has the dialog by the next frame and level 5 is still waiting, so the destruction
    // catches one of each kind.
    hub->ShowLevelUp({5, false}, [&granted] { granted.push_back(5); });
    world.Step();
    engine::SceneObject::Destroy(&hub->Owner());
    world.Step();
    // Both rewards are granted, and in order, although neither dialog was closed by the player.
    // Dropping them would cost the player what the levels had earned.
    EXPECT_EQ(granted, (std::vector<int>{1, 2, 3, 4, 5})) << "the rest is granted with the screen gone";
    vg::HUDManager::ResetForTests();  // the HUD's screen state is the process's
}

// ---- offer cards ----

struct OfferCards : vgtest::Economy {
    UiTestKit kit{world};
    engine::SceneObject* canvas = nullptr;
    std::vector<std::string> codes{"XQ", "ZT", "QD", "OB", "JG", "VG", "Wayfell"};
    void SetUp() override {
        Economy::SetUp();
        // The rotation is a static list that carries on from one hub to the next, so a list left
        // by another test would change which offers are still due.
        vg::OfferStub::showingOffers.clear();
        canvas = &kit.CreateCanvas("Canvas");
    }
    // Builds an offer card by hand, with one child for each code and, if an id is given, one more
    // that sells that vehicle. The stub chooses what to show in its first frame, so the offers
    // have to be filled in before the step.
    vg::OfferStub& Card(const std::string& ownedVehicleOffer = {}) {
        auto& root = kit.CreateElement("Offers", *canvas);
        auto& stub = root.AddComponent<vg::OfferStub>();
        for (const std::string& code : codes) {
            auto& card = kit.CreateElement(code, root);
            kit.CreateButton("Button", card, {0, 0}, {50, 50});
            vg::OfferStub::Offer o;
            o.xForm = &card;
            stub.offers.push_back(o);
        }
        if (!ownedVehicleOffer.empty()) {
            auto& card = kit.CreateElement("Vehicle", root);
            kit.CreateButton("Button", card, {0, 0}, {50, 50});
            vg::OfferStub::Offer o;
            o.xForm = &card;
            // The vehicle is marked as a purchase and carries its id, which is what the stub can
            // compare with the vehicles the player owns.
            o.isIAP = true;
            o.ID = ownedVehicleOffer;
            stub.offers.push_back(o);
        }
        world.Step();
        return stub;
    }
    std::string Shown(vg::OfferStub& s) {
        // A shown offer of -1 means that no card is up. It has to be tested before the cast, which
        // would turn it into a huge index.
        return s.ShownOffer() < 0 ? "-" : s.offers[static_cast<size_t>(s.ShownOffer())].xForm.Get()->Name();
    }
};

TEST_F(OfferCards, FiveVisitsShowFiveDifferentOffersThenTheRotationStartsAgain) {
    std::set<std::string> seen;
    for (int visit = 0; visit < 5; ++visit) {
        auto& card = Card();
        std::string name = Shown(card);
        // Two of the seven codes never come up here, which leaves five in the rotation and
        // explains the five visits.
        EXPECT_NE(name, "VG");
        EXPECT_NE(name, "Wayfell");
        // insert reports whether the name was new, so a repeat fails on the very visit where it
        // happens.
        EXPECT_TRUE(seen.insert(name).second) << name << " came twice";
        // Each visit to the hub builds a new card. Only the static list remembers what has been
        // shown, so the old card can go.
        engine::SceneObject::DestroyImmediate(&card.Owner());
    }
    EXPECT_EQ(seen.size(), 5u);
    // The fifth visit took the last entry, and the list is not refilled until the next card needs
    // one.
    EXPECT_TRUE(vg::OfferStub::showingOffers.empty());
    auto& sixth = Card();
    EXPECT_NE(Shown(sixth), "-") << "refilled";
}

TEST_F(OfferCards, AnEmptyRotationShowsNoCardAndAnOwnedVehicleIsNeverOffered) {
    // Only the two codes that are not shown remain, so the owned vehicle added below is the sole
    // offer that could still appear.
    codes = {"VG", "Wayfell"};
    auto set = vg::VehicleInfoSet::Instance();
    ASSERT_TRUE(set);
    // The loop keeps the last vehicle the player owns; which one it is does not matter. The
    // assertion stops the test if there is none, since -1 is no valid index.
    int owned = -1;
    for (int i = 0; i < set->Count(); ++i)
        if (vg::GameData::GetVehicleAvailable(i)) owned = i;
    ASSERT_GE(owned, 0);
    auto& card = Card(set->GetData(owned)->id);
    EXPECT_EQ(card.ShownOffer(), -1);
    // The index alone does not prove that nothing is visible, so each card's object is checked to
    // be off as well.
    for (const auto& o : card.offers) EXPECT_FALSE(o.xForm.Get()->ActiveSelf());
}

}  // namespace
