// Bonus periods from server message items: which items are taken, and a period's life on the
// server clock (popup once, the tray notification while active, the save record's doubling).
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "data/EconomyFixture.h"
#include "engine/prefs/Prefs.h"
#include "platform/Settings.h"
#include "services/TimeChecker.h"
#include "store/BonusPeriodHandler.h"

using vg::BonusPeriodHandler;
using vg::GameData;

namespace {

using Item = std::map<std::string, std::string>;

// Parses server message items into bonus periods and moves each through its life by shifting the
// clock and calling Process. A period's state is spread over the static periods map, a stored
// answer in the preferences, the notification tray and the doubling flags in GameData, so the
// fixture clears what a test may leave behind. The popup reaches the player through a hook, which
// tests install with HookDialog and then answer by calling the button's action.
struct BonusPeriods : vgtest::Economy {
    std::shared_ptr<vg::TavrelMessages::Popup> shown;
    int dialogs = 0;

    void SetUp() override {
        Economy::SetUp();
        BonusPeriodHandler::ResetForTests();
        vg::TavrelMessages::ClearNotifications();
        engine::Prefs::DeleteKey("offer.period.weekend");
        GameData::ActivateBonusPeriodHandlers();
    }
    void TearDown() override {
        BonusPeriodHandler::ResetForTests();
        vg::TavrelMessages::ClearNotifications();
        engine::Prefs::DeleteKey("offer.period.weekend");
        Economy::TearDown();
    }
    // Takes the place of the real dialog: it keeps the popup so that a test can press its button,
    // and counts calls so that a repeated popup is noticed.
    void HookDialog() {
        BonusPeriodHandler::onShowDialog = [this](std::shared_ptr<vg::TavrelMessages::Popup> p) {
            shown = std::move(p);
            ++dialogs;
        };
    }
    // A complete item that ParseBonus accepts, so a test can spoil one field and know what caused
    // a refusal. Its id is also the end of the preference key that SetUp and TearDown delete;
    // another id would need its own key cleared.
    Item Weekend(const std::string& type = "coins") {
        return {{"id", "weekend"},
                {"version", "1.0"},
                {"type", type},
                {"time-start", "7/03/2026 12:00:00"},  // day before month
                {"time-end", "8/03/2026 18:30:00"},
                {"header", "Double coins weekend"},
                {"body", "Every coin counts twice."},
                {"title", "weekend-note"},
                {"subtitle", "Double coins all weekend"},
                {"product-bundle", platform::Settings::String("/packageId")}};
    }
};

TEST_F(BonusPeriods, OnlyWholeItemsOfAKnownVersionAreStored) {
    struct Case {
        const char* what;
        Item change;
        const char* dropKey;
        bool stored;
    } cases[] = {
        {"version 1.0", {{"version", "1.0"}}, nullptr, true},
        {"an older version 0.9", {{"version", "0.9"}}, nullptr, true},
        {"four parts 1.0.0.0", {{"version", "1.0.0.0"}}, nullptr, true},
        {"a newer version 1.1", {{"version", "1.1"}}, nullptr, false},
        {"a newer version 2.0", {{"version", "2.0"}}, nullptr, false},
        {"one part", {{"version", "1"}}, nullptr, false},
        {"five parts", {{"version", "1.0.0.0.0"}}, nullptr, false},
        {"not numbers", {{"version", "one.zero"}}, nullptr, false},
        {"no version", {}, "version", false},
        {"no type", {}, "type", false},
        {"no id", {}, "id", false},
        {"an unreadable start", {{"time-start", "31/02/2026"}}, nullptr, false},
        {"no window at all", {}, "time-start", true},
    };
    for (const Case& c : cases) {
        BonusPeriodHandler::ResetForTests();
        Item item = Weekend();
        for (const auto& [k, v] : c.change) item[k] = v;
        if (c.dropKey) item.erase(c.dropKey);
        EXPECT_EQ(BonusPeriodHandler::ParseBonus(item), c.stored) << c.what;
        EXPECT_EQ(BonusPeriodHandler::periods.count("weekend"), c.stored ? 1u : 0u) << c.what;
    }
}

TEST_F(BonusPeriods, ASecondItemWithTheSameIdReplacesTheFirst) {
    ASSERT_TRUE(BonusPeriodHandler::ParseBonus(Weekend("coins")));
    ASSERT_TRUE(BonusPeriodHandler::ParseBonus(Weekend("miles")));
    ASSERT_EQ(BonusPeriodHandler::periods.size(), 1u);
    EXPECT_EQ(BonusPeriodHandler::periods.at("weekend").type, "miles");
    // The day comes first in the item, so 7/03 becomes 7 March and not 3 July.
    EXPECT_EQ(BonusPeriodHandler::periods.at("weekend").start,
              engine::DateTime(2026, 3, 7, 12, 0, 0, 0, engine::DateTimeKind::Utc));
}

TEST_F(BonusPeriods, AnAcceptedPeriodDoublesCoinsInsideItsWindowOnTheServerClockAndEnds) {
    HookDialog();
    ASSERT_TRUE(BonusPeriodHandler::ParseBonus(Weekend("coins+miles")));

    // Before the window: nothing shows, nothing doubles.
    BonusPeriodHandler::Process("weekend", true);
    EXPECT_EQ(dialogs, 0);
    EXPECT_FALSE(GameData::doubleCoinsBonus);
    EXPECT_TRUE(vg::TavrelMessages::Notifications().empty());

    // The device clock is a day behind; the server clock is inside the window.
    vg::TimeChecker::cachedDifference = engine::TimeSpan::FromHours(24 * 6 + 3);
    BonusPeriodHandler::Process("weekend", false);
    ASSERT_EQ(dialogs, 1);
    // The stored answer is -1 while nothing is recorded, 0 once the popup has been shown and 1
    // after acceptance. It is what keeps the next Process call from showing the popup again.
    EXPECT_EQ(BonusPeriodHandler::StoredAnswer("weekend"), 0) << "popup seen";
    EXPECT_EQ(vg::TavrelMessages::Notifications().size(), 1u);
    EXPECT_FALSE(GameData::doubleCoinsBonus) << "not yet accepted";

    // Nothing changed: processing again shows no second popup.
    BonusPeriodHandler::Process("weekend", false);
    EXPECT_EQ(dialogs, 1);

    // The player accepts.
    ASSERT_TRUE(shown && shown->buttons && shown->buttons->size() == 1);
    ASSERT_TRUE((*shown->buttons)[0].action);
    (*shown->buttons)[0].action();
    EXPECT_EQ(BonusPeriodHandler::StoredAnswer("weekend"), 1);
    EXPECT_TRUE(GameData::doubleCoinsBonus);
    EXPECT_TRUE(GameData::doubleMilesBonus);

    // Past the end on the server clock.
    vg::TimeChecker::cachedDifference = engine::TimeSpan::FromHours(24 * 8);
    BonusPeriodHandler::Process("weekend", false);
    EXPECT_FALSE(GameData::doubleCoinsBonus);
    EXPECT_FALSE(GameData::doubleMilesBonus);
    EXPECT_TRUE(vg::TavrelMessages::Notifications().empty());
    EXPECT_EQ(BonusPeriodHandler::StoredAnswer("weekend"), -1);
}

TEST_F(BonusPeriods, AnotherGamesPeriodOffersOnlyADoNothingButton) {
    Item item = Weekend();
    item["product-bundle"] = "com.example.other";
    ASSERT_TRUE(BonusPeriodHandler::ParseBonus(item));
    const auto& period = BonusPeriodHandler::periods.at("weekend");
    EXPECT_FALSE(period.thisGame);
    ASSERT_TRUE(period.popup->buttons && period.popup->buttons->size() == 1);
    // The button exists but its action is empty, so pressing it has nothing to run. The period
    // itself is still stored.
    EXPECT_FALSE((*period.popup->buttons)[0].action);
}

TEST_F(BonusPeriods, WithoutADialogHookAnActivePeriodStaysInactive) {
    ASSERT_TRUE(BonusPeriodHandler::ParseBonus(Weekend()));
    now = engine::DateTime(2026, 3, 8, 9, 0, 0, 0, engine::DateTimeKind::Utc);
    BonusPeriodHandler::Process("weekend", false);
    EXPECT_FALSE(BonusPeriodHandler::periods.at("weekend").active);
    // The popup could not be shown, so it is not recorded as seen either, even though the clock is
    // inside the window.
    EXPECT_EQ(BonusPeriodHandler::StoredAnswer("weekend"), -1);
    EXPECT_FALSE(GameData::doubleCoinsBonus);
}

}  // namespace
