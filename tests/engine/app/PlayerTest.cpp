#include <gtest/gtest.h>

#include "engine/app/Player.h"

TEST(Player, CommandLine) {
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
    };
    for (auto& c : cases) {
        std::string error;
        auto o = engine::ParsePlayerArguments(c.args, error);
        std::string joined;
        for (auto& a : c.args) joined += a + " ";
        EXPECT_EQ(o.has_value(), c.ok) << joined << error;
        if (o && c.check) c.check(*o);
        if (!o) {
            EXPECT_FALSE(error.empty()) << joined;
        }
    }
}
