// The journey driver itself: what its scripts may say, and that a failed step fails the player
// with the script's line and what was on screen.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/testing/TestWorld.h"
#include "run/Journey.h"

namespace {

// Checks journey scripts at two levels: the JourneyScript tests call the parser in this process
// and look at the steps or the error it returns, while the JourneyPlayer tests run the built
// player as a child process through PlayScript. PlayScript writes the script to a temporary
// folder, runs the player headless on it, and hands back the exit status and the printed text as a
// PlayerRun. The tests expect status 0 for a passed journey, 1 for one that failed while running
// and 2 for a script the parser refused.
struct PlayerRun {
    // Stays -1 when there is no exit code to report: the pipe could not be opened, or the child
    // did not end by exiting.
    int status = -1;
    std::string output;
};

PlayerRun PlayScript(const std::string& script, const std::string& extra = "") {
    std::string dir = engine::testing::MakeTempDir("vg-journey-driver");
    std::string path = dir + "/test.journey";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the player opens it.
    std::ofstream(path) << script;
    PlayerRun run;
    // The shell splits this line into words, so extra can carry several options. Stderr is joined
    // to stdout because popen's pipe carries only stdout.
    std::string command = std::string(VG_BINARY_DIR) + "/vornygruvel --headless --width 320 --height 180 --script " + path + " " +
                          extra + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    // The output is drained to its end before pclose: a player blocked on a full pipe would never
    // exit while pclose waits for it.
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) run.output.append(buffer, n);
    // pclose gives a wait status, not the exit code itself, so the code has to be unpacked before
    // a test can compare it with 0, 1 or 2.
    int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::filesystem::remove_all(dir);
    return run;
}

TEST(JourneyScript, ReadsCommandsCommentsQuotedWordsAndPartsBetweenRelaunches) {
    std::string error;
    auto parts = vg::Journey::Parse(
        "# a comment\n"
        "until age-question within 20   # waits\n"
        "tap \"Play # now\"\n"
        "\n"
        "quit\n"
        "relaunch\n"
        "expect coins = noted before\n"
        "quit signal\n",
        error);
    ASSERT_TRUE(parts) << error;
    ASSERT_EQ(parts->size(), 2u);
    // The until, the tap and the plain quit are steps; the comment, the blank line and the
    // relaunch add none.
    ASSERT_EQ((*parts)[0].steps.size(), 3u);
    EXPECT_EQ((*parts)[0].steps[0].line, 2);
    EXPECT_EQ((*parts)[0].steps[0].words, (std::vector<std::string>{"until", "age-question", "within", "20"}));
    // Inside quotes a # is text and spaces don't split; the quotes themselves are dropped.
    EXPECT_EQ((*parts)[0].steps[1].words, (std::vector<std::string>{"tap", "Play # now"}));
    EXPECT_FALSE((*parts)[0].endsBySignal);
    EXPECT_TRUE((*parts)[1].endsBySignal);
}

TEST(JourneyScript, RefusesWhatItCannotDoNamingTheLine) {
    struct Case {
        const char* script;
        const char* says;
    } cases[] = {
        {"fly away\n", "1: unknown command \"fly\""},
        {"wait\n", "1: wait takes"},
        {"wait -1\n", "1: wait takes"},
        {"key nokey\n", "1: key takes a key name"},
        {"hold left 0\n", "1: hold takes"},
        {"pad x\n", "1: pad takes"},
        {"tap\n", "1: tap takes"},
        {"tap \"open\n", "1: a quoted text is not closed"},
        {"until screen Start within\n", "1: until ... within S"},
        {"calendar tomorrow\n", "1: calendar takes"},
        {"window 10x10\n", "1: window takes"},
        {"window minimised\n", "1: window takes"},
        {"second-launch\n", "1: second-launch takes a vornygruvel:// link"},
        {"second-launch https://example.com\n", "1: second-launch takes a vornygruvel:// link"},
        {"second-launch vornygruvel://a vornygruvel://b\n", "1: second-launch takes"},
        {"present-taken now\n", "1: present-taken takes nothing"},
        {"orientation sideways\n", "1: orientation takes"},
        {"store maybe\n", "1: store takes"},
        {"ad watch\n", "1: ad takes"},
        {"autopilot fast\n", "1: autopilot takes"},
        {"screenshot shot.bmp\n", "1: screenshot takes"},
        {"quit now\n", "1: quit takes"},
        {"server\n", "1: server takes a folder"},
        {"server a b\n", "1: server takes a folder"},
        {"seed -3\n", "1: seed takes a whole number"},
        {"seed 1.5\n", "1: seed takes a whole number"},
        {"quit signal\nwait 1\n", "2: nothing can follow quit signal"},
        {"# nothing\n\n", "0: the script has no commands"},
    };
    for (const Case& c : cases) {
        // A fresh string for each case, so one case's message can't satisfy the next.
        std::string error;
        EXPECT_FALSE(vg::Journey::Parse(c.script, error)) << c.script;
        // rfind from position 0 can match only at the start, so each entry is a prefix: the line
        // number must come first, and the wording after the prefix is free.
        EXPECT_EQ(error.rfind(c.says, 0), 0u) << c.script << " said: " << error;
    }
}

TEST(JourneyScript, ReadsTheWindowsMinimiseAndRestoreASecondLaunchAndATakenPresent) {
    std::string error;
    auto parts = vg::Journey::Parse(
        "window minimise\nwindow restore\nwindow 800x600\nsecond-launch vornygruvel://replay/abc\npresent-taken\n", error);
    ASSERT_TRUE(parts) << error;
    ASSERT_EQ((*parts)[0].steps.size(), 5u);
    EXPECT_EQ((*parts)[0].steps[3].words, (std::vector<std::string>{"second-launch", "vornygruvel://replay/abc"}));
}

TEST(JourneyPlayer, AFailedStepPrintsItsLineAndWhatWasSeenAndThePlayerExitsWithOne) {
    PlayerRun run = PlayScript("until age-question within 20\nexpect screen Start\n");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("test.journey:2: failed: expect screen Start"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("seen: screen None; scene Splash"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("How old are you?"), std::string::npos) << run.output;
}

TEST(JourneyPlayer, AWaitThatNeverEndsFailsWithItsConditionAndAGoodScriptPasses) {
    // The scene is still Splash when the 2 seconds run out, so the limit ends the wait.
    PlayerRun never = PlayScript("until scene Shop within 2\n");
    EXPECT_EQ(never.status, 1) << never.output;
    EXPECT_NE(never.output.find("failed: until scene Shop within 2"), std::string::npos) << never.output;
    EXPECT_NE(never.output.find("not within 2 s: scene Splash"), std::string::npos) << never.output;

    PlayerRun good = PlayScript("until age-question within 20\nwait 0.5 unscaled\nexpect not screen Start\n");
    EXPECT_EQ(good.status, 0) << good.output;
    EXPECT_NE(good.output.find("passed"), std::string::npos) << good.output;
}

TEST(JourneyPlayer, EachPartIsAPlayerOfItsOwnOnOneDataFolderAndABadScriptIsRefused) {
    // The second part sees what the first noted in the data folder; a second player on the same
    // folder at once would be refused by its lock, so the parts run one after the other.
    PlayerRun run = PlayScript(
        "until age-question within 20\nnote first coins\nquit\nrelaunch\nuntil age-question within 20\nexpect coins = noted first\nquit signal\n");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("part 1 of 2"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("part 2 of 2"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("failed"), std::string::npos) << run.output;

    PlayerRun bad = PlayScript("tap\n");
    // Status 2 tells a refused script from a failed step, which gives 1.
    EXPECT_EQ(bad.status, 2) << bad.output;
    EXPECT_NE(bad.output.find("test.journey:1: tap takes"), std::string::npos) << bad.output;

    // The script is valid here; the added option alone must keep the run from ending with 0.
    PlayerRun windowed = PlayScript("wait 1\n", "--autopilot");
    EXPECT_NE(windowed.status, 0) << windowed.output;
}

TEST(JourneyPlayer, AServedFolderThatIsNotThereStopsTheJourneyBeforeItsFirstPart) {
    PlayerRun run = PlayScript("server no-such-folder\nuntil age-question within 20\n");
    // The script parses, so this is a failure with status 1, not a refusal with 2.
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("no folder"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("no-such-folder"), std::string::npos) << run.output;
    // No part heading was printed, which shows the folder is checked before a part begins.
    EXPECT_EQ(run.output.find("part 1 of"), std::string::npos) << run.output;
}

}  // namespace
