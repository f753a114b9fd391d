/*
 * Feeds a table of argument lists to the player's command line parser, and a few file names to the
 * function that picks a screenshot format. An accepted row can look into the parsed options; a
 * refused row must come with an error text. The refused rows are mostly values just outside what
 * an option takes, such as zero, a sign, a fraction, infinity or not-a-number.
 */
#include <gtest/gtest.h>

#include "engine/app/Player.h"
#include "engine/render/RenderSystem.h"

TEST(Player, CommandLine) {
    // `check` runs only on parsed options, so refused rows leave it null. The arguments do not
    // include a program name.
    struct Case {
        std::vector<std::string> args;
        bool ok;
        std::function<void(const engine::PlayerOptions&)> check;
    };
    std::vector<Case> cases = {
        {{}, true, [](auto& o) { EXPECT_FALSE(o.headless); }},
        {{"--headless", "--frames", "300"}, true, [](auto& o) {
             EXPECT_TRUE(o.headless);
             EXPECT_EQ(o.frames, 300);
         }},
        {{"--seconds", "2.5", "--data-dir", "/tmp/x", "--fixed-dt", "0.0333"}, true, [](auto& o) {
             // `seconds` and `fixedDeltaTime` are optionals, dereferenced here without a test
             // because this row passes both options.
             EXPECT_DOUBLE_EQ(*o.seconds, 2.5);
             EXPECT_EQ(o.dataDir, "/tmp/x");
             EXPECT_FLOAT_EQ(*o.fixedDeltaTime, 0.0333f);
         }},
        {{"--frames"}, false, nullptr},
        {{"--frames", "many"}, false, nullptr},
        {{"--frames", "-1"}, false, nullptr},
        {{"--fixed-dt", "0"}, false, nullptr},
        {{"--width", "10"}, false, nullptr},
        {{"--data-dir"}, false, nullptr},
        {{"--bogus"}, false, nullptr},
        // Counts are whole and positive, durations finite and positive.
        {{"--frames", "inf"}, false, nullptr},
        {{"--frames", "1e30"}, false, nullptr},
        {{"--frames", "nan"}, false, nullptr},
        {{"--frames", "2.5"}, false, nullptr},
        {{"--frames", "0"}, false, nullptr},
        {{"--frames", "+4"}, false, nullptr},
        {{"--seconds", "nan"}, false, nullptr},
        {{"--seconds", "inf"}, false, nullptr},
        {{"--seconds", "0"}, false, nullptr},
        {{"--fixed-dt", "nan"}, false, nullptr},
        {{"--width", "nan"}, false, nullptr},
        {{"--animation-speed", "nan"}, false, nullptr},
        // --at only says when to take a screenshot.
        {{"--at", "2"}, false, nullptr},
        {{"--at", "nan", "--screenshot", "a.png"}, false, nullptr},
        {{"--screenshot", "a.png", "--at", "2"}, true, [](auto& o) { EXPECT_DOUBLE_EQ(*o.at, 2.0); }},
        // The data folder is named, never empty.
        {{"--data-dir", ""}, false, nullptr},
        // The picture format follows the file name.
        {{"--screenshot", "x.bmp"}, false, nullptr},
        {{"--screenshot", "png"}, false, nullptr},
        {{"--screenshot", "dir.png/shot"}, false, nullptr},
        {{"--screenshot", "Shot.PNG"}, true, nullptr},
        {{"--screenshot", "shot.jpeg"}, true, nullptr},
        {{"--screenshot", "shot.jpg"}, true, nullptr},
        // Inspection runs: a theme by index, a held light, pictures under a prefix.
        {{"--theme", "16", "--lighting", "night", "--photos", "/tmp/p"}, true, [](auto& o) {
             EXPECT_EQ(o.theme, 16);
             EXPECT_EQ(o.lighting, "night");
             EXPECT_EQ(o.photos, "/tmp/p");
         }},
        {{"--theme", "-1"}, false, nullptr},
        {{"--theme", "2.5"}, false, nullptr},
        {{"--lighting", "dusk"}, false, nullptr},
        {{"--lighting"}, false, nullptr},
        {{"--photos", ""}, false, nullptr},
        // The slow-call log takes a threshold in milliseconds.
        {{"--slow-calls", "0.5"}, true, [](auto& o) { EXPECT_DOUBLE_EQ(*o.slowCalls, 0.5); }},
        {{}, true, [](auto& o) { EXPECT_FALSE(o.slowCalls); }},
        {{"--slow-calls", "0"}, false, nullptr},
        {{"--slow-calls", "-1"}, false, nullptr},
        {{"--slow-calls", "nan"}, false, nullptr},
        {{"--slow-calls"}, false, nullptr},
    };
    // The checks in the loop are not fatal, so one wrong row does not hide the others. The joined
    // arguments tell which row failed.
    for (auto& c : cases) {
        std::string error;
        auto o = engine::ParsePlayerArguments(c.args, error);
        std::string joined;
        for (auto& a : c.args) joined += a + " ";
        EXPECT_EQ(o.has_value(), c.ok) << joined << error;
        // Both tests are needed: a row meant to fail may parse by mistake and has no check to
        // call, and so do some accepted rows.
        if (o && c.check) c.check(*o);
        if (!o) {
            EXPECT_FALSE(error.empty()) << joined;
        }
    }
}

// Upper and lower case count the same, and the dot is required: "bjpeg" ends in the right letters
// but has no extension.
TEST(Player, ScreenshotFormatsByExtension) {
    using engine::render::ScreenshotFormat;
    EXPECT_EQ(engine::render::ScreenshotFormatOf("a/b.png"), ScreenshotFormat::Png);
    EXPECT_EQ(engine::render::ScreenshotFormatOf("b.JPG"), ScreenshotFormat::Jpeg);
    EXPECT_EQ(engine::render::ScreenshotFormatOf("b.jpeg"), ScreenshotFormat::Jpeg);
    EXPECT_EQ(engine::render::ScreenshotFormatOf("bjpeg"), ScreenshotFormat::Unknown);
    EXPECT_EQ(engine::render::ScreenshotFormatOf("b.bmp"), ScreenshotFormat::Unknown);
}
