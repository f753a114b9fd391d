/*
 * Logs events through the three analytics services and checks what each event holds, when it
 * reaches the disk and what happens when a write fails. Each service has an AnalyticsRecorder,
 * which keeps recent events in memory and counts the lines still waiting for its file. Lines leave
 * it through Flush, on a pause or quit notice, or in the background once kFlushEvery of them are
 * waiting. To make writes fail, tests create a directory under the file's name and delete it again
 * before the retry.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "PlatformWorld.h"
#include "engine/app/Engine.h"
#include "engine/io/Files.h"
#include "engine/resources/BackgroundJobs.h"
#include "platform/Services.h"
#include "platform/analytics/LocalAnalytics.h"

using namespace platform;

TEST(Analytics, EachServiceAppendsItsOwnShapesAndFlushesOnPauseAndQuit) {
    tests::PlatformWorld w;
    auto& engineA = dynamic_cast<LocalEngineAnalytics&>(Services::Get<EngineAnalytics>());
    auto& app = dynamic_cast<LocalAppAnalytics&>(Services::Get<AppAnalytics>());
    auto& game = dynamic_cast<LocalGameAnalytics&>(Services::Get<GameAnalytics>());

    game.DesignEvent("Run:Start", std::nullopt, {});
    EXPECT_EQ(game.Dropped(), 1) << "the game-analytics SDK drops events before Initialise";
    // Initialise records an event of its own at index 0. That is why the three game calls below
    // give a count of 4 and the resource event sits at index 1.
    game.Initialise();

    engineA.CustomEvent("game_start");
    // The value types are spelled out so that each parameter is stored as an integer, text,
    // boolean or decimal, as the checks further down read them back.
    engineA.CustomEvent("run_end", {{"distance", int64_t{1234}}, {"vehicle", std::string("van")}, {"best", true}, {"speed", 12.5}});
    engineA.Transaction("noads", 2.99, "AUD", "LOCAL.1", "sig");
    app.LogEvent("level_up", {{"level", int64_t{3}}, {"ratio", 0.5}, {"name", std::string("x")}});
    game.ResourceEvent(GameAnalytics::FlowType::Sink, "coins", 1500, "vehicle", "van");
    game.BusinessEvent("AUD", 299, "noads", "noads", "shop", "receipt", "");
    game.DesignEvent("Run:End", 42.0, {{"theme", std::string("desert")}});

    struct Expect {
        AnalyticsRecorder* recorder;
        size_t count;
    } services[] = {{&engineA.Recorder(), 3}, {&app.Recorder(), 1}, {&game.Recorder(), 4}};
    for (const auto& s : services) {
        EXPECT_EQ(s.recorder->Events().size(), s.count) << s.recorder->FilePath();
        EXPECT_FALSE(engine::Files::Exists(s.recorder->FilePath())) << "nothing written before a flush";
    }
    const auto& runEnd = engineA.Recorder().Events()[1];
    EXPECT_EQ(runEnd["data"]["distance"], 1234);
    EXPECT_EQ(runEnd["data"]["vehicle"], "van");
    EXPECT_EQ(runEnd["data"]["best"], true);
    EXPECT_DOUBLE_EQ(runEnd["data"]["speed"].get<double>(), 12.5);
    EXPECT_EQ(app.Recorder().Events()[0]["parameters"]["level"], 3);
    EXPECT_EQ(game.Recorder().Events()[1]["flow"], "Sink");
    EXPECT_EQ(game.Recorder().Events()[2]["amount"], 299);

    engine::Engine::NotifyPause(false);  // resuming does not flush
    EXPECT_FALSE(engine::Files::Exists(app.Recorder().FilePath()));
    // The files are read straight after this call with no frame run between, so the pause must
    // have written every waiting line before it returns.
    engine::Engine::NotifyPause(true);
    for (const auto& s : services) {
        auto lines = JsonLinesFile::ReadAll(s.recorder->FilePath());
        EXPECT_EQ(lines.size(), s.count) << s.recorder->FilePath();
        EXPECT_EQ(s.recorder->Unflushed(), 0u);
    }
    // Index 2 is the third engine event, so the file keeps the order in which the events were
    // logged.
    EXPECT_EQ(JsonLinesFile::ReadAll(engineA.Recorder().FilePath())[2]["type"], "transaction");

    // The first event is already in the file. Quitting must add this one after it, giving two
    // lines.
    app.LogEvent("second", {});
    engine::Engine::NotifyQuit();
    auto lines = JsonLinesFile::ReadAll(app.Recorder().FilePath());
    ASSERT_EQ(lines.size(), 2u) << "appended, not replaced";
    EXPECT_EQ(lines[1]["name"], "second");
    EXPECT_TRUE(lines[1].contains("time"));
}

TEST(Analytics, AFailedFlushKeepsTheEventsForTheNext) {
    tests::PlatformWorld w;
    auto& app = dynamic_cast<LocalAppAnalytics&>(Services::Get<AppAnalytics>());
    const std::string path = app.Recorder().FilePath();
    ASSERT_TRUE(engine::Files::CreateDirectories(path));  // something else took the name
    app.LogEvent("kept", {});
    // A failed flush returns false and leaves the event counted as unflushed, so nothing is lost
    // while the name is taken.
    EXPECT_FALSE(app.Recorder().Flush());
    EXPECT_EQ(app.Recorder().Unflushed(), 1u);
    ASSERT_TRUE(engine::Files::DeleteDirectory(path));
    EXPECT_TRUE(app.Recorder().Flush());
    // One line, not two: the failed attempt left no copy behind.
    ASSERT_EQ(JsonLinesFile::ReadAll(path).size(), 1u);
}

// A session of many runs never pauses: the events it keeps in memory and the lines waiting for
// the file stay within their bounds, the latest events in order, while the file gets every one.
TEST(Analytics, ALongSessionKeepsItsLatestEventsInMemoryAndEveryEventInTheFile) {
    tests::PlatformWorld w;
    auto& app = dynamic_cast<LocalAppAnalytics&>(Services::Get<AppAnalytics>());
    const AnalyticsRecorder& r = app.Recorder();
    // Seven times kKept is far above the memory bound of 2 * kKept, so old events must be dropped
    // more than once. The extra 3 end the run away from a round multiple.
    const int total = static_cast<int>(AnalyticsRecorder::kKept) * 7 + 3;
    size_t most = 0, mostUnflushed = 0;
    for (int i = 0; i < total; ++i) {
        app.LogEvent("pickup", {{"n", int64_t{i}}});
        most = std::max(most, r.Events().size());
        mostUnflushed = std::max(mostUnflushed, r.Unflushed());
        // Checked after every event, so dropping old ones must not disturb the newest.
        ASSERT_EQ(r.Events().back()["parameters"]["n"], i);
    }
    EXPECT_LE(most, 2 * AnalyticsRecorder::kKept);
    // Strictly less, because the event that fills a batch hands it over within the same LogEvent
    // call.
    EXPECT_LT(mostUnflushed, AnalyticsRecorder::kFlushEvery) << "the lines went to the writer as the session went on";
    ASSERT_GE(r.Events().size(), AnalyticsRecorder::kKept);
    // Consecutive numbers prove that events were dropped from the front only, with no gap in those
    // kept.
    for (size_t i = 1; i < r.Events().size(); ++i)
        EXPECT_EQ(r.Events()[i]["parameters"]["n"].get<int>(), r.Events()[i - 1]["parameters"]["n"].get<int>() + 1);
    // Only the part of a batch left at the end still waits. With batches of 4, for example, 10
    // events would leave 2.
    EXPECT_EQ(r.Unflushed(), static_cast<size_t>(total) % AnalyticsRecorder::kFlushEvery);
    // The file is read right after this, so Flush must return only when the batches handed over
    // earlier are in the file too, ahead of the rest.
    ASSERT_TRUE(app.Recorder().Flush());
    auto lines = JsonLinesFile::ReadAll(r.FilePath());
    ASSERT_EQ(lines.size(), static_cast<size_t>(total));
    for (int i = 0; i < total; ++i) EXPECT_EQ(lines[static_cast<size_t>(i)]["parameters"]["n"], i);
}

// The writer could not write the lines it was handed (something else holds the file's name):
// none is lost, and once the name is free the next flush writes every one, in order.
TEST(Analytics, LinesTheWriterCouldNotWriteGoWithTheNextFlush) {
    tests::PlatformWorld w;
    auto& app = dynamic_cast<LocalAppAnalytics&>(Services::Get<AppAnalytics>());
    const AnalyticsRecorder& r = app.Recorder();
    const std::string path = r.FilePath();
    ASSERT_TRUE(engine::Files::CreateDirectories(path));
    // Two full batches go to the writer and fail, while the last 5 events have not been handed
    // over yet.
    const int total = static_cast<int>(AnalyticsRecorder::kFlushEvery) * 2 + 5;
    for (int i = 0; i < total; ++i) app.LogEvent("pickup", {{"n", int64_t{i}}});
    // The queued writes are finished first and their outcome is collected by Poll, so the count
    // below is read after both failures are known.
    engine::BackgroundJobs::FlushWrites();
    engine::BackgroundJobs::Poll();
    EXPECT_EQ(r.Unflushed(), static_cast<size_t>(total)) << "both failed writes handed their lines back";
    ASSERT_TRUE(engine::Files::DeleteDirectory(path));
    ASSERT_TRUE(app.Recorder().Flush());
    EXPECT_EQ(r.Unflushed(), 0u);
    auto lines = JsonLinesFile::ReadAll(path);
    ASSERT_EQ(lines.size(), static_cast<size_t>(total));
    // Lines that came back must go ahead of the 5 that never left, or the numbers would be out of
    // order.
    for (int i = 0; i < total; ++i) EXPECT_EQ(lines[static_cast<size_t>(i)]["parameters"]["n"], i);
}
