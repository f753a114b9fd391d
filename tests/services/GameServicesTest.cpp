#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/Global.h"
#include "engine/scene/SceneObject.h"
#include "engine/testing/TestWorld.h"
#include "platform/Services.h"
#include "platform/Settings.h"
#include "platform/games/LocalGameServices.h"
#include "services/Achievements.h"
#include "services/GameServicesConfig.h"
#include "services/GameServicesManager.h"
#include "services/Leaderboards.h"

using vg::Achievements;
using vg::GameServicesConfig;
using vg::GameServicesManager;
using vg::Leaderboards;

namespace {

// A headless world with the app root and the local game services in a fresh data folder.
struct Services : ::testing::Test {
    engine::testing::World world;
    std::shared_ptr<platform::LocalGameServices> games;
    std::vector<bool> signedIn;
    engine::Subscription listening;

    void SetUp() override {
        // The manager, the configuration and the achievements are static and would carry over from
        // an earlier test.
        GameServicesManager::Reset();
        GameServicesConfig::Reset();
        Achievements::Clear();
        // The state file lies in this world's own data folder, so no earlier sign-in or score is
        // found.
        games = std::make_shared<platform::LocalGameServices>(world.DataDir() + "/games.json");
        platform::Services::Set<platform::GameServices>(games);
        engine::SceneObject::Create("Global")->AddComponent<vg::Global>();
        listening = GameServicesManager::SignedInEvent.Subscribe([this](bool v) { signedIn.push_back(v); });
    }
    void TearDown() override {
        // Released first, so that nothing in the rest of the tear-down reaches the fixture through
        // the event.
        listening = {};
        GameServicesManager::Reset();
        GameServicesConfig::Reset();
        platform::Settings::Reset();
    }
    // One virtual second, enough for the local service to deliver its delayed answers.
    void Settle() { world.RunFor(1.0); }
    // An unknown name throws, so a misspelt achievement stops the test. The reference points into
    // the configuration and is good only until that is reset.
    const GameServicesConfig::Achievement& Entry(const std::string& name) {
        return GameServicesConfig::instance().achievements.at(name);
    }
};

}  // namespace

TEST_F(Services, PackagedConfigurationNamesEveryAchievementAndTheBoardInOrder) {
    const auto& config = GameServicesConfig::instance();
    const std::vector<std::string> expected = {
        "runbronze",  "runsilver",  "rungold",  "distancebronze", "distancesilver", "distancegold",
        "flybronze",  "flysilver",  "flygold",  "coinbronze",     "coinsilver",     "coingold",
        "treebronze", "treesilver", "treegold", "flipbronze",     "flipsilver",     "flipgold"};
    EXPECT_EQ(config.AchievementOrder(), expected);
    for (size_t i = 0; i < expected.size(); ++i) {
        // An id is the position in the file, from 0 for "runbronze" to 17 for "flipgold". Moving
        // an entry in the file therefore changes the ids after it.
        EXPECT_EQ(config.achievements.at(expected[i]).id, static_cast<int>(i)) << expected[i];
        EXPECT_FALSE(config.achievements.at(expected[i]).gpgsID.empty()) << expected[i];
    }
    ASSERT_EQ(config.leaderboards.count(Leaderboards::DISTANCE_BOARD), 1u);
}

TEST(GameServicesConfigParse, ReadsInDocumentOrderAndSurvivesBrokenInput) {
    // The names are deliberately not in alphabetical order: a parser that sorted them would give
    // "alpha" the id 0 instead of "zeta".
    auto config = GameServicesConfig::Parse(
        R"({"achievements":{"zeta":{"gcID":"a","gpgsID":"A"},"alpha":{"gpgsID":"B"},"mid":{"gcID":"c","gpgsID":5}},
            "leaderboards":{"board":{"gpgsID":"L"}}})",
        "test");
    EXPECT_EQ(config.achievements.at("zeta").id, 0);
    EXPECT_EQ(config.achievements.at("alpha").id, 1);
    EXPECT_EQ(config.achievements.at("mid").id, 2);  // listed third
    EXPECT_EQ(config.achievements.at("mid").gpgsID, "");  // not a text: no id, nothing reported
    EXPECT_EQ(config.leaderboards.at("board").gpgsID, "L");

    // An empty text, an array, a section of the wrong type and broken JSON all end in an empty
    // configuration, without an exception.
    for (const char* broken : {"", "[1,2]", "{\"achievements\":3}", "{not json"}) {
        auto empty = GameServicesConfig::Parse(broken, "test");
        EXPECT_TRUE(empty.achievements.empty()) << broken;
        EXPECT_TRUE(empty.leaderboards.empty()) << broken;
    }
}

TEST_F(Services, SilentSignInFailureWaitsForTheDialogThenSignsInInteractively) {
    // Makes the silent attempt fail. The dialog is not allowed yet, so the manager can only note
    // that an interactive sign-in is still wanted.
    platform::Settings::Override({{"gameServices", {{"silentSignIn", "never"}}}});
    GameServicesManager::Create();
    GameServicesManager::Create();  // a second call keeps the first component
    EXPECT_EQ(vg::Global::instance->Owner().GetComponents<GameServicesManager>().size(), 1u);
    Settle();
    EXPECT_EQ(signedIn, std::vector<bool>{false});
    EXPECT_TRUE(GameServicesManager::SignInPending());
    // Complete means that the attempt has ended, not that it worked; UserSignedIn tells that.
    EXPECT_TRUE(GameServicesManager::UserSignInComplete());
    EXPECT_FALSE(GameServicesManager::UserSignedIn());

    GameServicesManager::SetSignInDialogAllowed(true);  // starts the interactive sign-in at once
    // The pending request is used up and a new attempt is running, so complete goes back to false
    // until the answer comes.
    EXPECT_FALSE(GameServicesManager::SignInPending());
    EXPECT_FALSE(GameServicesManager::UserSignInComplete());
    Settle();
    EXPECT_EQ(signedIn, (std::vector<bool>{false, true}));
    EXPECT_TRUE(GameServicesManager::UserSignedIn());
}

TEST_F(Services, SilentFailureWithTheDialogAllowedGoesInteractiveAtOnce) {
    // One round in which the player accepts the dialog and one in which the dialog fails. Both
    // start from a failed silent attempt.
    struct Case {
        bool interactiveOk;
        bool expected;
    } cases[] = {{true, true}, {false, false}};
    for (auto c : cases) {
        signedIn.clear();
        GameServicesManager::Reset();
        // Subscribed again after the reset, so this round's events are sure to be recorded; the
        // assignment lets go of the old subscription.
        listening = GameServicesManager::SignedInEvent.Subscribe([this](bool v) { signedIn.push_back(v); });
        // A file for each round (games1.json, then games0.json), so the second does not find the
        // sign-in stored by the first.
        games = std::make_shared<platform::LocalGameServices>(world.DataDir() + "/games" + std::to_string(c.expected) + ".json");
        platform::Services::Set<platform::GameServices>(games);
        games->SetSignInDecider([c] { return c.interactiveOk; });
        platform::Settings::Override({{"gameServices", {{"silentSignIn", "error"}}}});
        // Must come after the reset and before Create, so that the silent failure already finds
        // the dialog allowed.
        GameServicesManager::SetSignInDialogAllowed(true);
        // Create keeps a component that is already there, so the old one has to go or the second
        // round would start no sign-in.
        for (auto* m : vg::Global::instance->Owner().GetComponents<GameServicesManager>()) engine::SceneObject::DestroyImmediate(m);
        GameServicesManager::Create();
        Settle();
        // Exactly one event: with the dialog allowed, the silent failure is not announced on its
        // own, only the final outcome.
        EXPECT_EQ(signedIn, std::vector<bool>{c.expected}) << c.interactiveOk;
        EXPECT_FALSE(GameServicesManager::SignInPending());
    }
}

TEST_F(Services, SignOutTellsListenersButThePlatformStillAnswers) {
    platform::Settings::Override({{"gameServices", {{"silentSignIn", "always"}}}});
    GameServicesManager::Create();
    Settle();
    ASSERT_EQ(signedIn, std::vector<bool>{true});
    GameServicesManager::SignOut();
    EXPECT_EQ(signedIn, (std::vector<bool>{true, false}));
    // UserSignedIn asks the platform, which SignOut leaves signed in. Code that needs to know
    // about the sign-out has to listen to the event.
    EXPECT_TRUE(GameServicesManager::UserSignedIn());
}

TEST_F(Services, AchievementsReportOnlyGrowthInPercentAndMirrorThePlatformAfterSignIn) {
    // Progress marks.
    Achievements::SetProgress("runbronze", 0.5f);
    EXPECT_TRUE(Achievements::Dirty(Entry("runbronze").id));
    Achievements::SetProgress("runbronze", 0.5f);
    // Nothing was reported in between, yet the mark is gone: it tells whether the latest call
    // raised the progress.
    EXPECT_FALSE(Achievements::Dirty(Entry("runbronze").id));
    // The form with a count and a goal divides and keeps the result within 0 and 1, so 12 of 10
    // gives 1 and -3 of 10 gives 0.
    Achievements::SetProgress("treegold", 12, 10);
    EXPECT_FLOAT_EQ(Achievements::Progress(Entry("treegold").id), 1.0f);
    Achievements::SetProgress("treesilver", -3, 10);
    EXPECT_FLOAT_EQ(Achievements::Progress(Entry("treesilver").id), 0.0f);
    Achievements::SetProgress("no-such-achievement", 1.0f);  // ignored
    EXPECT_FALSE(Achievements::IdIsValid("no-such-achievement"));

    // The platform has 40 % of "flysilver"; a sign-in mirrors it and nothing is owed.
    platform::Settings::Override({{"gameServices", {{"silentSignIn", "always"}}}});
    // Signs in on the platform directly, past the manager, so that progress can be stored there
    // before the game's own sign-in.
    games->AuthenticateInteractive(nullptr);
    Settle();
    // The platform counts in percent and Achievements in fractions, so these 40 come back as 0.4.
    games->ReportProgress(Entry("flysilver").gpgsID, 40, nullptr);
    Settle();
    GameServicesManager::Create();
    Settle();
    const int fly = Entry("flysilver").id;
    EXPECT_NEAR(Achievements::Progress(fly), 0.4f, 1e-6);
    EXPECT_FALSE(Achievements::Dirty(fly));
    EXPECT_FLOAT_EQ(Achievements::Progress(Entry("runbronze").id), 0.0f);  // cleared by the refresh

    // Below the mirrored 0.4, so there is nothing to report; 0.45 is above it and will be sent as
    // 45 percent.
    Achievements::SetProgress("flysilver", 0.3f);
    EXPECT_FALSE(Achievements::Dirty(fly));
    Achievements::SetProgress("flysilver", 0.45f);
    EXPECT_TRUE(Achievements::Dirty(fly));
    Achievements::SetProgress("coinbronze", 1.0f);
    Achievements::ReportAll();
    Settle();

    std::vector<platform::Achievement> loaded;
    games->LoadAchievements([&](const std::vector<platform::Achievement>& a) { loaded = a; });
    Settle();
    std::map<std::string, double> percent;
    // Keyed by the platform's id, which is why the lookups go through gpgsID.
    for (const auto& a : loaded) percent[a.id] = a.percentCompleted;
    EXPECT_NEAR(percent[Entry("flysilver").gpgsID], 45.0, 1e-3);
    EXPECT_NEAR(percent[Entry("coinbronze").gpgsID], 100.0, 1e-3);
    // Only the two raised after the sign-in are there. "treegold" had reached 1.0 before it, but
    // the refresh dropped that along with "runbronze".
    EXPECT_EQ(percent.size(), 2u);
}

TEST_F(Services, LeaderboardsUseThePlatformIdAndNameRowsFromProfiles) {
    // Two made-up players with scores on the distance board, filed under the platform's id for it.
    // The second has no name on purpose.
    platform::Settings::Override({{"gameServices",
                                   {{"silentSignIn", "always"},
                                    {"otherPlayers",
                                     {{{"id", "rival-1"}, {"name", "Rival One"}, {"friend", true}, {"scores", {{"CgkIvgLbDistance", 900000}}}},
                                      {{"id", "ghost-2"}, {"friend", true}, {"scores", {{"CgkIvgLbDistance", 400000}}}}}}}}});
    games->AuthenticateInteractive(nullptr);
    Settle();

    std::optional<bool> posted;
    Leaderboards::ReportScore(Leaderboards::DISTANCE_BOARD, 1234567, true, [&](bool ok) { posted = ok; });
    bool unknownCalled = false;
    // A board missing from the configuration is dropped without calling back, so a caller must not
    // wait for that answer.
    Leaderboards::ReportScore("no-such-board", 5, false, [&](bool) { unknownCalled = true; });
    Settle();
    EXPECT_EQ(posted, std::optional<bool>(true));
    EXPECT_FALSE(unknownCalled);
    // The post above passed true as its third argument, and the platform's default board is now
    // this one, under its own id and not the game's name.
    EXPECT_EQ(games->DefaultLeaderboard(), "CgkIvgLbDistance");

    // The outer optional says that the callback came, the inner one whether it brought rows. Both
    // are needed to tell a refusal from silence.
    std::optional<std::optional<std::vector<vg::LeaderboardScore>>> result;
    Leaderboards::GetScores(Leaderboards::DISTANCE_BOARD, true, vg::GKLeaderboardTimeScope::AllTime, 0, 25,
                            [&](std::optional<std::vector<vg::LeaderboardScore>> rows) { result = rows; });
    Settle();
    ASSERT_TRUE(result && *result);
    std::map<std::string, std::string> names;
    for (const auto& row : **result) names[row.player.id] = row.player.displayName;
    EXPECT_EQ(names["rival-1"], "Rival One");
    EXPECT_EQ(names["ghost-2"], "ghost-2");  // no name in the profile: the user id
    // The rows come best first: 1234567 stands before 900000 and 400000.
    EXPECT_EQ((**result).front().value, 1234567);  // the local player's post is the best

    // Signed out: the platform's answer is not valid and the caller gets nothing.
    games->SignOut();
    // Emptied first, or the rows of the earlier request would pass for the new answer.
    result.reset();
    Leaderboards::GetScores(Leaderboards::DISTANCE_BOARD, false, vg::GKLeaderboardTimeScope::Today, 0, 10,
                            [&](std::optional<std::vector<vg::LeaderboardScore>> rows) { result = rows; });
    Settle();
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->has_value());
}
