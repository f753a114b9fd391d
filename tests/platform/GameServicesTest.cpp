/*
 * Exercises the local game services: sign-in, scores, screens, achievements and saved games.
 * Answers arrive by callback some frames after the request, so each test stores them in a variable
 * and runs the world until it is filled. Most work needs a signed-in player, which the SignIn
 * helper provides. Building a second LocalGameServices over the same stored data plays the part of
 * an app restart and shows what was really saved.
 */
#include <gtest/gtest.h>

#include "PlatformWorld.h"
#include "engine/io/Files.h"
#include "engine/time/WallClock.h"
#include "platform/Services.h"
#include "platform/games/LocalGameServices.h"

using namespace platform;

namespace {

// Gives the concrete local type, whose extras such as Screen() the tests need. The reference cast
// throws if another implementation is registered.
LocalGameServices& Games() { return dynamic_cast<LocalGameServices&>(Services::Get<GameServices>()); }

// Signs in and fails the calling test if that does not succeed within five seconds. It returns
// void because the ASSERT macros need that; a failed ASSERT leaves this helper only.
void SignIn(tests::PlatformWorld& w, GameServices& games) {
    bool done = false, ok = false;
    games.AuthenticateInteractive([&](bool r) {
        done = true;
        ok = r;
    });
    ASSERT_FALSE(done) << "not inside the call";
    ASSERT_TRUE(w.RunUntil([&] { return done; }, 5));
    ASSERT_TRUE(ok);
}

// Other players with scores on the board "distance", the first a friend.
const nlohmann::json kPlayers = {{"gameServices",
                                  {{"otherPlayers",
                                    {{{"id", "friend"}, {"name", "Fran"}, {"friend", true}, {"scores", {{"distance", 5000}}}},
                                     {{"id", "stranger"}, {"name", "Sam"}, {"scores", {{"distance", 9000}}}},
                                     {{"id", "slow"}, {"name", "Slo"}, {"scores", {{"distance", 100}}}}}}}}};

}  // namespace

TEST(GameServices, SignInSilentlyOnlyAfterAnInteractiveSignInAndAnnounceIt) {
    tests::PlatformWorld w;
    std::vector<bool> signedIn;
    {
        // The inner scope ends this object before the next one is built, so the second can know of
        // the sign-in only through the stored data.
        LocalGameServices games;
        auto sub = games.onSignedIn.Subscribe([&](bool s) { signedIn.push_back(s); });
        std::optional<SignInStatus> silent;
        games.AuthenticateSilently([&](SignInStatus s) { silent = s; });
        ASSERT_TRUE(w.RunUntil([&] { return silent.has_value(); }, 5));
        // A refused silent attempt also sends no onSignedIn notice, as the list compared at the
        // end shows.
        EXPECT_EQ(*silent, SignInStatus::Canceled) << "a first start needs the player";
        EXPECT_FALSE(games.IsAuthenticated());
        SignIn(w, games);
        EXPECT_TRUE(games.IsAuthenticated());
        EXPECT_EQ(games.LocalUser().id, Settings::String("/gameServices/player/id"));
    }
    LocalGameServices restarted;
    auto sub = restarted.onSignedIn.Subscribe([&](bool s) { signedIn.push_back(s); });
    std::optional<SignInStatus> silent;
    restarted.AuthenticateSilently([&](SignInStatus s) { silent = s; });
    ASSERT_TRUE(w.RunUntil([&] { return silent.has_value(); }, 5));
    EXPECT_EQ(*silent, SignInStatus::Success);
    restarted.SignOut();
    EXPECT_FALSE(restarted.IsAuthenticated());
    // Leaves time for late notices, so that the comparison would catch one too many as well as one
    // missing.
    w.world.Step(30);
    // One true for the interactive sign-in, one for the silent sign-in after the restart, then
    // false for the sign-out.
    EXPECT_EQ(signedIn, (std::vector<bool>{true, true, false}));
}

TEST(GameServices, ScoresComeBackInRankOrderByCollectionSpanAndLimit) {
    tests::PlatformWorld w(kPlayers);
    engine::DateTime now = engine::DateTime::FromUnixSeconds(1'800'000'000);
    // The clock reads now by reference, so changing the variable moves the time the services see.
    engine::WallClock::SetOverride([&] { return now; });
    auto& games = Games();
    SignIn(w, games);
    int reported = 0;
    for (int64_t score : {3000, 7000}) {
        games.ReportScore(score, "distance", [&](bool ok) { reported += ok; });
        now = now + engine::TimeSpan(2, 0, 0, 0);  // two days apart: the 3000 is older than a day
    }
    // From a start T the loop leaves the clock at T + 4 days. Going back a day and a half gives T
    // + 2 days 12 hours: the 7000, reported at T + 2 days, is half a day old and the 3000 is two
    // and a half.
    now = now - engine::TimeSpan(1, 12, 0, 0);
    ASSERT_TRUE(w.RunUntil([&] { return reported == 2; }, 5));

    struct Case {
        const char* name;
        LeaderboardStart start;
        int rows;
        LeaderboardCollection collection;
        LeaderboardTimeSpan span;
        // Expected user ids, best score first.
        std::vector<std::string> users;
        // The player's place in the whole collection, not in the returned rows. The player-centred
        // case returns a single row, yet its rank is 2, because the stranger's 9000 still stands
        // above 7000.
        int64_t playerRank;
    } cases[] = {
        {"public top", LeaderboardStart::TopScores, 10, LeaderboardCollection::Public, LeaderboardTimeSpan::AllTime,
         {"stranger", Settings::String("/gameServices/player/id"), "friend", "slow"}, 2},
        {"limit", LeaderboardStart::TopScores, 2, LeaderboardCollection::Public, LeaderboardTimeSpan::AllTime,
         {"stranger", Settings::String("/gameServices/player/id")}, 2},
        {"friends", LeaderboardStart::TopScores, 10, LeaderboardCollection::Social, LeaderboardTimeSpan::AllTime,
         {Settings::String("/gameServices/player/id"), "friend"}, 1},
        {"player centred", LeaderboardStart::PlayerCentered, 1, LeaderboardCollection::Public, LeaderboardTimeSpan::Daily,
         {Settings::String("/gameServices/player/id")}, 2},
    };
    // On the public board the order is 9000, 7000, 5000, 100, so the player is second. Among
    // friends the 9000 drops out and the player is first.
    for (const auto& c : cases) {
        std::optional<LeaderboardData> data;
        games.LoadScores("distance", c.start, c.rows, c.collection, c.span, [&](const LeaderboardData& d) { data = d; });
        ASSERT_TRUE(w.RunUntil([&] { return data.has_value(); }, 5)) << c.name;
        EXPECT_TRUE(data->valid) << c.name;
        std::vector<std::string> users;
        for (const auto& r : data->rows) users.push_back(r.userId);
        EXPECT_EQ(users, c.users) << c.name;
        // Starts at the second row to compare neighbours: values may not rise and ranks must go up
        // by one. A single row passes without a check.
        for (size_t i = 1; i < data->rows.size(); ++i) {
            EXPECT_GE(data->rows[i - 1].value, data->rows[i].value) << c.name;
            EXPECT_EQ(data->rows[i].rank, data->rows[i - 1].rank + 1) << c.name;
        }
        // The player's own score comes along with every query here, apart from the rows.
        ASSERT_TRUE(data->playerScore.has_value()) << c.name;
        EXPECT_EQ(data->playerScore->value, 7000) << c.name << ": the best score counts";
        EXPECT_EQ(data->playerScore->formattedValue, "7,000") << c.name;
        EXPECT_EQ(data->playerScore->rank, c.playerRank) << c.name;
    }
    std::vector<PlayerProfile> profiles;
    games.LoadUsers({"friend", "nobody", "stranger"}, [&](const std::vector<PlayerProfile>& p) { profiles = p; });
    ASSERT_TRUE(w.RunUntil([&] { return !profiles.empty(); }, 5));
    // Three ids were asked for and two came back: an unknown id is left out, not returned as an
    // empty profile, so results can't be matched to requests by index.
    ASSERT_EQ(profiles.size(), 2u);
    EXPECT_EQ(profiles[0].userName, "Fran");
    engine::WallClock::ClearOverride();
}

TEST(GameServices, NothingWithoutSignInAndScreensReportTheirStatus) {
    tests::PlatformWorld w(nlohmann::json{{"gameServices", {{"screenSeconds", 1.0}}}});
    auto& games = Games();
    std::vector<UIStatus> statuses;
    std::optional<LeaderboardData> data;
    std::optional<bool> reported;
    games.ShowAchievementsUI([&](UIStatus s) { statuses.push_back(s); });
    games.LoadScores("distance", LeaderboardStart::TopScores, 10, LeaderboardCollection::Public, LeaderboardTimeSpan::AllTime,
                     [&](const LeaderboardData& d) { data = d; });
    games.ReportScore(10, "distance", [&](bool ok) { reported = ok; });
    // Requests made without a sign-in must still call back, or a game waiting for them would hang.
    ASSERT_TRUE(w.RunUntil([&] { return data && reported && !statuses.empty(); }, 5));
    EXPECT_EQ(statuses[0], UIStatus::NotAuthorized);
    // The numeric value is checked besides the name, so renumbering the enum fails here.
    EXPECT_EQ(static_cast<int>(statuses[0]), -3);
    EXPECT_FALSE(data->valid);
    EXPECT_FALSE(*reported);

    SignIn(w, games);
    // Drops the earlier status, so that the count of two below covers the next two screens only.
    statuses.clear();
    games.ShowLeaderboardUI("", [&](UIStatus s) { statuses.push_back(s); });
    // The screen is up as soon as the call returns, without a frame in between.
    ASSERT_NE(games.Screen(), nullptr);
    EXPECT_EQ(games.Screen()->kind, GameServicesScreen::Kind::AllLeaderboards);
    games.ShowAchievementsUI([&](UIStatus s) { statuses.push_back(s); });
    ASSERT_TRUE(w.RunUntil([&] { return statuses.size() == 2; }, 5));
    // The statuses arrive in the reverse order of the calls. The second request is turned away
    // because a screen is open, and the first reports Valid when its screen closes after the one
    // second set above.
    EXPECT_EQ(statuses, (std::vector<UIStatus>{UIStatus::UiBusy, UIStatus::Valid})) << "busy at once, valid when closed";
    EXPECT_EQ(games.Screen(), nullptr);
}

TEST(GameServices, AchievementsAndSavedGamesAreKeptInTheLocalStore) {
    tests::PlatformWorld w;
    // Both service objects below get this path, so the second one reads what the first one wrote.
    const std::string path = w.world.DataDir() + "/games.json";
    {
        LocalGameServices games(path);
        SignIn(w, games);
        int acks = 0;
        games.ReportProgress("drive-far", 40, [&](bool ok) { acks += ok; });
        // The lower value is acknowledged like the others, so acks reaches 3, but the stored 40
        // stays.
        games.ReportProgress("drive-far", 20, [&](bool ok) { acks += ok; });  // progress never goes back
        games.ReportProgress("first-crash", 100, [&](bool ok) { acks += ok; });
        std::optional<SavedGameMetadata> opened, committed;
        games.OpenSavedGame("slot1", SavedGameSource::ReadCacheOrNetwork, ConflictPolicy::UseLongestPlaytime,
                            [&](SavedGameStatus s, const SavedGameMetadata& m) {
                                EXPECT_EQ(s, SavedGameStatus::Success);
                                opened = m;
                            });
        ASSERT_TRUE(w.RunUntil([&] { return opened.has_value() && acks == 3; }, 5));
        // Takes the metadata from the open call; the commit stores description, play time and
        // bytes together and hands back metadata that is no longer open.
        games.CommitSavedGame(*opened, {std::string("Day 3"), 120.0}, {1, 2, 3, 250},
                              [&](SavedGameStatus s, const SavedGameMetadata& m) {
                                  EXPECT_EQ(s, SavedGameStatus::Success);
                                  committed = m;
                              });
        ASSERT_TRUE(w.RunUntil([&] { return committed.has_value(); }, 5));
        EXPECT_FALSE(committed->isOpen);
    }
    LocalGameServices games(path);
    EXPECT_EQ(games.Problem(), "");
    SignIn(w, games);
    std::vector<Achievement> achievements;
    games.LoadAchievements([&](const std::vector<Achievement>& a) { achievements = a; });
    ASSERT_TRUE(w.RunUntil([&] { return !achievements.empty(); }, 5));
    ASSERT_EQ(achievements.size(), 2u);
    EXPECT_EQ(achievements[0].id, "drive-far");
    EXPECT_DOUBLE_EQ(achievements[0].percentCompleted, 40);
    EXPECT_FALSE(achievements[0].completed);
    EXPECT_TRUE(achievements[1].completed);

    std::optional<SavedGameMetadata> opened;
    games.OpenSavedGame("slot1", SavedGameSource::ReadNetworkOnly, ConflictPolicy::UseMostRecentlySaved,
                        [&](SavedGameStatus, const SavedGameMetadata& m) { opened = m; });
    ASSERT_TRUE(w.RunUntil([&] { return opened.has_value(); }, 5));
    EXPECT_EQ(opened->description, "Day 3");
    EXPECT_DOUBLE_EQ(opened->totalPlaySeconds, 120);
    std::optional<std::vector<uint8_t>> bytes;
    games.ReadSavedGame(*opened, [&](SavedGameStatus s, const std::vector<uint8_t>& b) {
        EXPECT_EQ(s, SavedGameStatus::Success);
        bytes = b;
    });
    ASSERT_TRUE(w.RunUntil([&] { return bytes.has_value(); }, 5));
    // The value 250 does not fit a signed byte, so storing the data as signed numbers or plain
    // text would show up here.
    EXPECT_EQ(*bytes, (std::vector<uint8_t>{1, 2, 3, 250}));
    games.DeleteSavedGame(*opened);
    // Without the reset the wait below would be satisfied at once by the old metadata.
    opened.reset();
    games.OpenSavedGame("slot1", SavedGameSource::ReadNetworkOnly, ConflictPolicy::UseOriginal,
                        [&](SavedGameStatus, const SavedGameMetadata& m) { opened = m; });
    ASSERT_TRUE(w.RunUntil([&] { return opened.has_value(); }, 5));
    // Opening a deleted slot still gives metadata, but as a new slot without the old description.
    EXPECT_EQ(opened->description, "") << "deleted";
}

TEST(GameServices, ACorruptStoreIsReportedAndKept) {
    tests::PlatformWorld w;
    const std::string path = w.world.DataDir() + "/games.json";
    // JSON cut off in the middle, as an interrupted write might leave it.
    const std::string garbage = "{\"achievements\": {\"drive-far\": ";
    ASSERT_TRUE(engine::Files::WriteAllText(path, garbage));
    LocalGameServices games(path);
    EXPECT_NE(games.Problem().find("corrupt"), std::string::npos);
    // The unreadable file is moved aside, not copied: the original path is free and the content
    // stays under ".bad".
    EXPECT_FALSE(engine::Files::Exists(path));
    EXPECT_EQ(engine::Files::ReadAllText(path + ".bad"), garbage);
    SignIn(w, games);  // writes a fresh store
    EXPECT_TRUE(engine::Files::Exists(path));
    // Saving the new store must not touch the copy that was set aside.
    EXPECT_EQ(engine::Files::ReadAllText(path + ".bad"), garbage);
}
