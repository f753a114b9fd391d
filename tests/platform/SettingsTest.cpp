/*
 * Checks how settings are layered and read, that identifiers stay out of the log, and that JSON
 * files survive interrupted and queued saves. Settings come from the package, then a user file in
 * the device's data folder, then test overrides, and Settings::Reset makes a changed user file
 * count. JsonFile keeps the version before the last save beside the file as ".old", which is what
 * a load falls back on. Background saves run in the order asked, and their callbacks are counted
 * only after the writes are flushed and polled.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "PlatformWorld.h"
#include "engine/core/Log.h"
#include "engine/device/Device.h"
#include "engine/io/Files.h"
#include "engine/resources/BackgroundJobs.h"
#include "platform/JsonFile.h"
#include "platform/Services.h"
#include "platform/ads/AdNetwork.h"
#include "platform/analytics/GameAnalytics.h"
#include "platform/attribution/Attribution.h"

using namespace platform;

TEST(Settings, PackagedThenUserFileThenTestOverrides) {
    tests::PlatformWorld w;
    EXPECT_EQ(Settings::LoadProblem(), "");
    EXPECT_EQ(Settings::String("/packageId"), "com.vornygruvel.game");
    EXPECT_FALSE(Settings::String("/ads/sdkKey").empty()) << "development values are packaged";
    EXPECT_DOUBLE_EQ(Settings::Number("/ads/loadSeconds"), 0.5);

    ASSERT_TRUE(engine::Files::WriteAllText(engine::Device::PersistentDataPath() + "/platform.json",
                                            R"({"ads": {"loadSeconds": 2.0, "fillRate": 0.5}})"));
    // Settings already read are kept in memory, so the file just written is seen only after this.
    Settings::Reset();
    EXPECT_DOUBLE_EQ(Settings::Number("/ads/loadSeconds"), 2.0) << "the user file wins over the package";
    EXPECT_EQ(Settings::String("/ads/units/rewarded"), "dev-rewarded-unit-0001") << "merged, not replaced";
    // An override replaces only the keys it names: fillRate goes from 0.5 to 0.25, while
    // loadSeconds keeps the user file's 2.0.
    Settings::Override({{"ads", {{"fillRate", 0.25}}}});
    EXPECT_DOUBLE_EQ(Settings::Number("/ads/fillRate"), 0.25) << "tests win over the user file";
    EXPECT_DOUBLE_EQ(Settings::Number("/ads/loadSeconds"), 2.0);

    // Three ways a read can miss: the path does not exist, it leads to an object instead of a
    // number, or the text is not a JSON pointer because it lacks the leading slash. Each must give
    // the fallback and not throw.
    struct Read {
        const char* pointer;
        double fallback;
    } reads[] = {{"/nothing/here", 7}, {"/ads/units", 3}, {"not a pointer", 4}};
    for (const auto& r : reads) EXPECT_DOUBLE_EQ(Settings::Number(r.pointer, r.fallback), r.fallback) << r.pointer;

    // A file that does not parse is dropped whole, so loadSeconds returns from 2.0 to the packaged
    // 0.5, and the reason stays readable through LoadProblem.
    ASSERT_TRUE(engine::Files::WriteAllText(engine::Device::PersistentDataPath() + "/platform.json", "{ broken"));
    Settings::Reset();
    EXPECT_NE(Settings::LoadProblem().find("not a JSON object"), std::string::npos);
    EXPECT_DOUBLE_EQ(Settings::Number("/ads/loadSeconds"), 0.5) << "a malformed user file is ignored";
}

TEST(Settings, NoKeyOrIdentifierEverReachesTheLog) {
    std::vector<std::string> lines;
    // Installed before the world is made, so that lines logged during start-up are caught too.
    engine::SetLogSink([&](engine::LogLevel, std::string_view m) { lines.emplace_back(m); });
    {
        // Keys missing where they are needed, and present where others are logged about.
        tests::PlatformWorld w(nlohmann::json{{"ads", {{"sdkKey", ""}}}, {"analytics", {{"game", {{"secretKey", ""}}}}}});
        Services::Get<AdNetwork>().Initialise();
        Services::Get<GameAnalytics>().Initialise();
        auto& attribution = Services::Get<Attribution>();
        attribution.Initialise(Settings::String("/attribution/devKey"), Settings::String("/attribution/appId"));
        attribution.Start();
        w.world.RunFor(2);
        // Each of these must be non-empty, since searching a line for an empty string matches at
        // position 0 and would fail the test for no reason.
        const std::vector<std::string> secrets = {Settings::String("/attribution/devKey"),
                                                  Settings::String("/analytics/game/gameKey"),
                                                  Settings::String("/ads/units/rewarded"),
                                                  Settings::String("/android/advertisingId")};
        // Without this, a run that logged nothing would pass the loop below without checking a
        // single line.
        EXPECT_GE(lines.size(), 2u) << "the missing keys are reported";
        for (const auto& line : lines)
            for (const auto& secret : secrets) EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
    // The sink writes into the local `lines`, so it is replaced before that goes away. The world
    // has already ended with its block, so its last messages were still collected.
    engine::SetLogSink({});
}

TEST(JsonFile, AnInterruptedSaveIsRecoveredFromThePreviousVersion) {
    tests::PlatformWorld w;
    const std::string path = w.world.DataDir() + "/doc.json";
    JsonFile file(path);
    ASSERT_TRUE(file.Save({{"n", 1}}));
    ASSERT_TRUE(file.Save({{"n", 2}}));
    // After two saves the file holds 2 and ".old" holds 1, which is the state the deletion below
    // starts from.
    EXPECT_EQ(file.Load().doc["n"], 2);
    ASSERT_TRUE(engine::Files::Delete(path));  // stopped after keeping ".old", before the new file
    auto loaded = file.Load();
    EXPECT_TRUE(loaded.ok);
    EXPECT_TRUE(loaded.recovered);
    EXPECT_EQ(loaded.doc["n"], 1);

    // The top level must be an object, so an array is refused. The load then reports ok as false
    // but still hands back the ".old" document with n = 1, and the refused text is kept in the
    // file named by setAside.
    ASSERT_TRUE(engine::Files::WriteAllText(path, "[1, 2]"));  // valid JSON, not a document
    auto wrong = file.Load();
    EXPECT_FALSE(wrong.ok);
    EXPECT_EQ(wrong.doc["n"], 1);
    EXPECT_EQ(engine::Files::ReadAllText(wrong.setAside), "[1, 2]");
}

TEST(JsonFile, BackgroundSavesOfOneFileLeaveTheLastAskedAndAQuitWaitsForThem) {
    tests::PlatformWorld w;
    const std::string path = w.world.DataDir() + "/queued.json";
    JsonFile file(path);
    ASSERT_TRUE(file.Save({{"n", 0}}));
    int saved = 0, failed = 0;
    // The padding makes these documents much longer than the next batch, and each callback adds to
    // one of the two counters.
    for (int n = 1; n <= 40; ++n) file.SaveInBackground({{"n", n}, {"pad", std::string(2000, 'x')}}, [&](bool ok) { ++(ok ? saved : failed); });
    // Read back at once, as a service made again at start-up would: the load waits for the queue.
    EXPECT_EQ(file.Load().doc["n"], 40);

    // These documents are shorter than the padded ones, so any tail left from an earlier write
    // would break the parse below.
    for (int n = 41; n <= 60; ++n) file.SaveInBackground({{"n", n}}, [&](bool ok) { ++(ok ? saved : failed); });
    // Flushing finishes the writes but does not run the callbacks; Poll does that on this thread.
    // Only after both can the count be 60, from 40 and 20 saves.
    engine::BackgroundJobs::FlushWrites();  // what a quit does before the process ends
    engine::BackgroundJobs::Poll();   // and the answers reach the main thread
    EXPECT_EQ(saved, 60);
    EXPECT_EQ(failed, 0);
    auto text = engine::Files::ReadAllText(path);
    ASSERT_TRUE(text);
    EXPECT_EQ(nlohmann::json::parse(*text)["n"], 60) << "the last save asked is the one on disk";
    // A value of 59 shows that the last two saves were each written in turn and not merged into
    // one.
    auto old = engine::Files::ReadAllText(path + ".old");
    ASSERT_TRUE(old);
    EXPECT_EQ(nlohmann::json::parse(*old)["n"], 59) << "each save replaced the file safely, keeping the one before";
    for (const auto& entry : std::filesystem::directory_iterator(w.world.DataDir())) {
        const std::string name = entry.path().filename().string();
        // Matches names that start with "queued.json", so a temporary file with an added ending is
        // caught as well.
        if (name.rfind("queued.json", 0) == 0) {
            EXPECT_TRUE(name == "queued.json" || name == "queued.json.old") << "no half-written file is left: " << name;
        }
    }
}

TEST(Settings, ValuesOfTheWrongTypeOrRangeGiveTheFallbackNeverACast) {
    tests::PlatformWorld w;
    // Each entry tempts a conversion: 1e300 is beyond an int, 2.5 would lose its half, "7" and
    // "0.5" are text, 1 is not a boolean and 3 is not a string. Only 42 is a whole number in
    // range, so it alone is returned by Int.
    Settings::Override({{"odd", {{"huge", 1e300}, {"half", 2.5}, {"text", "7"}, {"whole", 42}, {"flag", 1},
                                 {"number", "0.5"}, {"name", 3}}}});
    EXPECT_EQ(Settings::Int("/odd/huge", 5), 5);
    EXPECT_EQ(Settings::Int("/odd/half", 5), 5);
    EXPECT_EQ(Settings::Int("/odd/text", 5), 5);
    EXPECT_EQ(Settings::Int("/odd/whole", 5), 42);
    EXPECT_EQ(Settings::Flag("/odd/flag", false), false);
    EXPECT_DOUBLE_EQ(Settings::Number("/odd/number", 1.5), 1.5);
    // The range depends on the type asked for: the same entry gives the fallback as an int but its
    // own value as a double.
    EXPECT_DOUBLE_EQ(Settings::Number("/odd/huge", 1.5), 1e300) << "a double holds it";
    EXPECT_EQ(Settings::String("/odd/name", "x"), "x");
}
