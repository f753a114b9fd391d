// The season calendar on an injected local clock: strict windows, start and end actions once per
// player across launches, the packaged seasons with their notifications, locations and themes,
// and the theme rotation the seasons feed.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "EconomyFixture.h"
#include "data/GruvelThemeInfo.h"
#include "data/SeasonsBase.h"
#include "data/ThemeMapDatabase.h"
#include "core/Translation.h"
#include "engine/prefs/Prefs.h"
#include "services/TavrelMessages.h"

using vg::GruvelSeason;
using vg::GruvelThemeInfo;
using vg::SeasonsBase;
using vg::TavrelMessages;
using engine::DateTime;

namespace {

// Runs the season calendar on a clock that the tests set by hand. Seasons made by Coded write
// their callbacks into calls in the order they happen, and the save handler counts into saves, so
// a test can move the time, call Update and compare the log. Seasons, messages and the theme
// rotation are static state, which is why they are reset both before and after a test.
struct Calendar : vgtest::Economy {
    DateTime local{2030, 1, 1, 12, 0, 0};
    std::vector<std::string> calls;
    std::vector<SeasonsBase::Completion> held;  // start or end actions waiting to complete
    // When set, an action keeps its completion in held instead of calling it, like a start or end
    // that takes a while to finish.
    bool holdActions = false;
    int saves = 0;

    void SetUp() override {
        Economy::SetUp();
        SeasonsBase::ResetForTests();
        TavrelMessages::ResetForTests();
        GruvelThemeInfo::ResetRotation();
        // Reads the member on each call, so assigning to local is enough to move the time for the
        // next Update.
        SeasonsBase::localNow = [this] { return local; };
        // Each key is the stored mark that a season's start has run. One left by an earlier test
        // would suppress the start action, so a test that uses a new identifier has to add it
        // here.
        for (const char* key : {"Test", "Christmas", "ChristmasGifts", "Halloween", "Retro", "A", "B"}) engine::Prefs::DeleteKey(key);
        // The value -1 stands for no preferred theme.
        vg::ThemeInfo::SetThemePreference(-1);
    }
    void TearDown() override {
        SeasonsBase::ResetForTests();
        TavrelMessages::ResetForTests();
        GruvelThemeInfo::ResetRotation();
        vg::ThemeInfo::SetThemePreference(-1);
        Economy::TearDown();
    }
    // Builds a season that logs what happens to it. Its callbacks hold a pointer to this fixture,
    // so they must not be called after the test is over.
    std::shared_ptr<SeasonsBase::Season> Coded(const std::string& name, DateTime start, DateTime end) {
        // Makes the start or end action from a label: step("start") for Test logs "start Test",
        // then completes at once or hands the completion to held.
        auto step = [this, name](const char* what) {
            return [this, name, what](SeasonsBase::Completion done) {
                calls.push_back(std::string(what) + " " + name);
                if (holdActions) held.push_back(std::move(done));
                else done();
            };
        };
        // Setup and teardown take no completion, so they are finished when they return.
        return std::make_shared<SeasonsBase::Season>(name, start, end, false, step("start"), step("end"),
                                                       [this, name] { calls.push_back("setup " + name); },
                                                       [this, name] { calls.push_back("teardown " + name); });
    }
    // Stands for one launch of the game. Calling it again in a test is the next launch: the
    // seasons are built anew while the stored preferences remain.
    void InitWith(std::vector<std::shared_ptr<SeasonsBase::Season>> coded) {
        SeasonsBase::Init(std::move(coded), [this] {
            ++saves;
            return true;
        });
    }
    // Fills in a season asset from JSON. A missing key becomes an empty string or false, and
    // BuildSeason comes last because the season is built from these fields.
    static std::shared_ptr<GruvelSeason> Asset(const std::string& json) {
        auto s = std::make_shared<GruvelSeason>();
        nlohmann::json j = nlohmann::json::parse(json);
        s->identifier = j.value("identifier", "");
        s->startDate = j.value("startDate", "");
        s->endDate = j.value("endDate", "");
        s->stomped = j.value("stomped", false);
        s->earlyStart = j.value("earlyStart", false);
        s->BuildSeason();
        return s;
    }
};

}  // namespace

TEST_F(Calendar, TheWindowIsStrictOnBothEnds) {
    DateTime start(2030, 2, 1), end(2030, 2, 10);
    InitWith({Coded("Test", start, end)});
    // The start moment itself is outside and one second later is inside. One second before the end
    // is still inside and the end moment is not.
    struct Case {
        DateTime at;
        bool active;
    } cases[] = {{start, false}, {start.AddSeconds(1), true}, {end.AddSeconds(-1), true}, {end, false}};
    for (const auto& c : cases) {
        local = c.at;
        SeasonsBase::Update();
        EXPECT_EQ(SeasonsBase::IsActive("Test"), c.active) << c.at.ToString();
    }
    // An unknown name gives a plain false or a null pointer, so a caller of Get has to check the
    // result.
    EXPECT_FALSE(SeasonsBase::IsActive("Unknown"));
    EXPECT_EQ(SeasonsBase::Get("Unknown"), nullptr);
}

TEST_F(Calendar, TheStartActionRunsOncePerPlayerAndTheEndOnceAfterTheWindow) {
    DateTime start(2030, 2, 1), end(2030, 2, 10);
    InitWith({Coded("Test", start, end)});
    local = DateTime(2030, 2, 2);
    SeasonsBase::Update();
    // A second Update at the same time must add nothing to the log.
    SeasonsBase::Update();
    EXPECT_EQ(calls, (std::vector<std::string>{"setup Test", "start Test"}));
    EXPECT_EQ(engine::Prefs::GetInt("Test", 0), 1) << "the flag that the start ran";

    // The next launch inside the window: the notification comes back, the start does not.
    calls.clear();
    // Setup has to run again because a launch starts without the notification. The stored flag is
    // what holds back the start action.
    InitWith({Coded("Test", start, end)});
    SeasonsBase::Update();
    EXPECT_EQ(calls, (std::vector<std::string>{"setup Test"}));

    calls.clear();
    local = DateTime(2030, 2, 11);
    SeasonsBase::Update();
    SeasonsBase::Update();
    EXPECT_EQ(calls, (std::vector<std::string>{"end Test", "teardown Test"})) << "end action first, then the teardown";
    // With the flag gone, a later launch sees a season that never started, which the next step
    // relies on.
    EXPECT_FALSE(engine::Prefs::HasKey("Test"));

    // A season whose window passed before it ever started gets neither action.
    calls.clear();
    InitWith({Coded("Test", start, end)});
    SeasonsBase::Update();
    EXPECT_TRUE(calls.empty());
}

// An action may finish long after the Update that started it. The test holds the completion back
// to look at the state in between, then turns to save requests, which wait for the next Update.
TEST_F(Calendar, APendingActionKeepsASecondCallAwayAndSavesComeAtTheEndOfTheUpdate) {
    holdActions = true;
    InitWith({Coded("Test", DateTime(2030, 2, 1), DateTime(2030, 2, 10))});
    local = DateTime(2030, 2, 2);
    SeasonsBase::Update();
    SeasonsBase::Update();
    ASSERT_EQ(held.size(), 1u) << "activating keeps the second evaluation from starting again";
    // The flag is written when the action completes, not when it begins, so a start cut short by
    // closing the game is not taken for done.
    EXPECT_FALSE(engine::Prefs::HasKey("Test"));
    held[0]();
    EXPECT_EQ(engine::Prefs::GetInt("Test", 0), 1);

    // Asking for a save just marks it. The handler is called from the next Update, which also
    // clears the mark.
    SeasonsBase::SaveGame();
    EXPECT_EQ(saves, 0);
    SeasonsBase::Update();
    EXPECT_EQ(saves, 1);
    SeasonsBase::Update();
    EXPECT_EQ(saves, 1) << "one save per request";
    SeasonsBase::saveHandler = nullptr;
    SeasonsBase::SaveGame();
    SeasonsBase::Update();
    EXPECT_FALSE(SeasonsBase::needsSave) << "without a handler the request is dropped";
}

TEST_F(Calendar, AssetDatesStompedEarlyStartAndNoEnd) {
    local = DateTime(2030, 6, 15);
    // Against 15 June 2030, stomped switches a season off inside its window and earlyStart opens
    // one that begins on 1 July. A missing end keeps a season off, while a missing start leaves it
    // open until the end. The last case gives its end as year, month and day, which does not make
    // a usable window.
    struct Case {
        const char* json;
        bool active;
    } cases[] = {
        {R"({"identifier":"A","startDate":"01/06/2030","endDate":"30/06/2030 18:30"})", true},
        {R"({"identifier":"A","startDate":"01/06/2030","endDate":"30/06/2030","stomped":true})", false},
        {R"({"identifier":"A","startDate":"01/07/2030","endDate":"30/07/2030","earlyStart":true})", true},
        {R"({"identifier":"A","startDate":"01/06/2030"})", false},
        {R"({"identifier":"A","endDate":"16/06/2030"})", true},
        {R"({"identifier":"A","startDate":"06/01/2030","endDate":"2030-06-30"})", false},
    };
    for (const auto& c : cases) {
        auto s = Asset(c.json);
        ASSERT_TRUE(s->season);
        // Asks the season's own rule with a given time, so neither Init nor the stored flags play
        // a part.
        EXPECT_EQ(s->season->shouldActivate(local), c.active) << c.json;
    }
    auto asset = Asset(R"({"identifier":"A","startDate":"02/03/2030 07:45","endDate":"04/03/2030"})");
    EXPECT_EQ(asset->startDateObj, DateTime(2030, 3, 2, 7, 45, 0)) << "day before month";
    EXPECT_EQ(asset->NOTIFICATION_ID, "A_NOTIFICATION");
    // Pins the number made from a name, so a change in how it is computed shows here.
    EXPECT_EQ(SeasonsBase::Season::IdentifierOf("Halloween"), 5375517442871398881);
}

TEST_F(Calendar, ThePackagedChristmasBringsItsWorldItsPresentsAndItsNotifications) {
    local = DateTime(2026, 12, 28, 9, 0, 0);
    // Gives the save some finished runs, unlike the brand-new profile tested further down.
    G().runs = 5;
    // Loads the packaged seasons, where InitWith uses seasons made in code.
    vg::Seasons::Init();
    for (const char* name : {"Christmas", "ChristmasGifts", "Halloween", "Retro"}) EXPECT_NE(SeasonsBase::Get(name), nullptr) << name;
    SeasonsBase::Update();
    EXPECT_TRUE(SeasonsBase::IsActive("Christmas"));
    EXPECT_TRUE(SeasonsBase::IsActive("ChristmasGifts"));
    EXPECT_FALSE(SeasonsBase::IsActive("Halloween"));
    EXPECT_FALSE(SeasonsBase::IsActive("Retro")) << "stomped";
    EXPECT_TRUE(SeasonsBase::usingPresents);
    EXPECT_EQ(SeasonsBase::getPresentsSeasonIdentifier(), SeasonsBase::Season::IdentifierOf("ChristmasGifts"));

    auto db = vg::ThemeMapDatabase::instance();
    ASSERT_TRUE(db);
    // Looks the two places up by name, so the check of the replacement does not depend on their
    // positions in the database.
    int village = db->GetMapIndex(std::string("themename.wintervillage"));
    int peaks = db->GetMapIndex(std::string("themename.snowypeaks"));
    // While Christmas is active, snowypeaks is replaced by wintervillage. A theme the season does
    // not replace comes back unchanged, as 0 does.
    EXPECT_EQ(vg::Seasons::ApplyThemeHijack(peaks), village);
    EXPECT_EQ(vg::Seasons::ApplyThemeHijack(0), 0);
    EXPECT_EQ(vg::ThemeInfo::GetThemePreference(), 16) << "the season's world comes next";

    auto note = TavrelMessages::GetNotification("Christmas_NOTIFICATION");
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->image.sdf);
    EXPECT_EQ(note->image.url, "res:Common/NotificationIcons/Christmas");
    std::vector<std::string> shown;
    // The text is copied inside the callback, so the checks after the tap do not rely on the popup
    // still existing. A failed ASSERT here leaves the callback, not the test.
    auto sub = TavrelMessages::showPopup.Subscribe([&](const TavrelMessages::Popup* p) {
        shown.push_back(p->GetBody());
        ASSERT_TRUE(p->buttons);
        EXPECT_EQ(p->buttons->size(), 2u) << "show me and okay";
    });
    // Calls the tap action directly, with no screen involved, and expects exactly one popup from
    // it.
    note->tapAction();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find(vg::Translation::Get("themes.wintervillage")), std::string::npos) << shown[0];
    EXPECT_NE(TavrelMessages::GetNotification("ChristmasGifts_NOTIFICATION"), nullptr);

    // After the holidays: both notifications go, the preference is handed back while unused.
    local = DateTime(2027, 1, 10);
    // A single Update ends both seasons, and the preference moves from 16 back to 0.
    SeasonsBase::Update();
    EXPECT_EQ(TavrelMessages::GetNotification("Christmas_NOTIFICATION"), nullptr);
    EXPECT_EQ(TavrelMessages::GetNotification("ChristmasGifts_NOTIFICATION"), nullptr);
    EXPECT_EQ(vg::ThemeInfo::GetThemePreference(), 0) << "the furthest unlocked place of a fresh save";
    EXPECT_FALSE(engine::Prefs::HasKey("Christmas"));
}

// The counterpart of the Christmas case: there the season's theme was still waiting when the
// season ended and was replaced, here it has already been taken. The end must leave the -1 alone,
// or the player would be sent to a place nobody chose.
TEST_F(Calendar, TheEndLeavesAPreferenceTheRunAlreadyUsed) {
    local = DateTime(2027, 10, 25);
    G().runs = 5;
    vg::Seasons::Init();
    SeasonsBase::Update();
    ASSERT_TRUE(SeasonsBase::IsActive("Halloween"));
    EXPECT_EQ(vg::ThemeInfo::GetThemePreference(), 11);
    vg::ThemeInfo::SetThemePreference(-1);  // the next level took it
    local = DateTime(2027, 11, 10);
    SeasonsBase::Update();
    EXPECT_EQ(vg::ThemeInfo::GetThemePreference(), -1);
}

// The run count stays at its default here, so a profile with no finished run must follow the
// season too. The preference, the current index and the front of the rotation all have to agree on
// 16.
TEST_F(Calendar, ABrandNewProfileDuringASeasonStartsInTheSeasonsWorld) {
    local = DateTime(2026, 12, 28, 9, 0, 0);
    vg::Seasons::Init();
    SeasonsBase::Update();
    ASSERT_TRUE(SeasonsBase::IsActive("Christmas"));
    EXPECT_EQ(vg::ThemeInfo::GetThemePreference(), 16) << "no finished run yet, and the season's world comes next";
    EXPECT_EQ(vg::ThemeInfo::currentIndex(), 16);
    EXPECT_EQ(GruvelThemeInfo::GetUnlockedThemes().front(), 16) << "the season's world leads the rotation";
}

TEST_F(Calendar, TheRotationKeepsSeasonThemesInFrontAndFollowsTheSeasonsThatChange) {
    vg::Seasons::Init();
    local = DateTime(2027, 6, 1);  // no season
    SeasonsBase::Update();

    // A fresh save begins with theme 0.
    const auto& fresh = GruvelThemeInfo::GetUnlockedThemes();
    // Compared as sets because the order is shuffled. For a fresh save just the first place is
    // fixed.
    EXPECT_EQ(std::set<int>(fresh.begin(), fresh.end()), (std::set<int>{0, 2, 16}));
    EXPECT_EQ(fresh.front(), 0);

    G().runs = 3;
    // Drops the rotation built for the fresh save, so the next draw builds one for a profile with
    // three runs.
    GruvelThemeInfo::ResetRotation();
    std::vector<int> first;
    // Six draws from three themes make two rounds. The first three draws hold each theme once, and
    // the next three must repeat them in the same order.
    for (int i = 0; i < 6; ++i) first.push_back(GruvelThemeInfo::GetRandomTheme());
    EXPECT_EQ(std::set<int>(first.begin(), first.begin() + 3), (std::set<int>{0, 2, 16}));
    EXPECT_TRUE(std::equal(first.begin(), first.begin() + 3, first.begin() + 3)) << "the shuffle repeats in its order";

    local = DateTime(2027, 10, 25);  // Halloween starts: its world joins at the front
    // The draws above have moved through the old list. After the change the next draw has to start
    // at the front again, or the season's theme would wait its turn.
    SeasonsBase::Update();
    const auto& halloween = GruvelThemeInfo::GetUnlockedThemes();
    // The three themes from before and the season's own.
    ASSERT_EQ(halloween.size(), 4u);
    EXPECT_EQ(halloween.front(), 11);
    EXPECT_EQ(GruvelThemeInfo::GetRandomTheme(), 11) << "the next theme taken is the season's";

    // The season over, its world leaves the rotation again.
    local = DateTime(2027, 11, 10);
    SeasonsBase::Update();
    const auto& after = GruvelThemeInfo::GetUnlockedThemes();
    EXPECT_EQ(std::count(after.begin(), after.end(), 11), 0) << "an ended season's world leaves the rotation";
}

TEST_F(Calendar, ASeasonThemeReplacingAnotherOfTheSameLengthRebuildsTheRotation) {
    vg::Seasons::Init();
    local = DateTime(2027, 10, 25);
    SeasonsBase::Update();
    ASSERT_EQ(GruvelThemeInfo::GetUnlockedThemes().front(), 11);
    // Halloween's world changes to another place while the list keeps its length.
    for (auto& asset : SeasonsBase::loadedSeasons) {
        // The list holds seasons through a base pointer and the theme belongs to GruvelSeason, so
        // the cast gives null for another kind and the check below skips it.
        auto* s = dynamic_cast<GruvelSeason*>(asset.get());
        // The field is changed directly, with no Update to announce it, so the next
        // GetUnlockedThemes call has to notice the difference by itself.
        if (s && s->identifier == "Halloween") s->themeForSeason = vg::ThemeMapDatabase::instance()->content[5].theme;
    }
    const auto& rebuilt = GruvelThemeInfo::GetUnlockedThemes();
    // Still four themes as before the swap, so comparing lengths would have kept the old list with
    // 11 in front.
    ASSERT_EQ(rebuilt.size(), 4u);
    EXPECT_EQ(rebuilt.front(), 5) << "rebuilt on content, not only on length";
}
