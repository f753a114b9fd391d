/*
 * Walks the sound recipes on disk, loads the clip that belongs to each and measures its samples
 * against what the recipe asks for. The recipe tree decides what is checked, so a new recipe is
 * covered without a change here.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/audio/AudioClip.h"
#include "engine/resources/Resources.h"
#include "engine/testing/TestWorld.h"

using namespace engine;
namespace fs = std::filesystem;

// Every sound recipe has its generated clip, none reaches full scale, and loops join smoothly.
TEST(GeneratedSounds, EveryRecipeMakesACleanClip) {
    engine::testing::World world;
    const fs::path recipes = (fs::path(VG_TEST_FIXTURES_DIR) / ".." / ".." / "tools" / "assetgen" / "recipes" / "sounds").lexically_normal();
    ASSERT_TRUE(fs::is_directory(recipes)) << recipes;
    int checked = 0;
    for (const auto& entry : fs::recursive_directory_iterator(recipes)) {
        if (entry.path().extension() != ".json") continue;
        fs::path rel = fs::relative(entry.path(), recipes);
        rel.replace_extension();
        // The folder layout carries over: a recipe at Ui/Click.json is expected as
        // "Audio/Ui/Click".
        const std::string path = "Audio/" + rel.generic_string();
        std::ifstream in(entry.path());
        // Exceptions are turned off, so broken JSON comes back as a discarded value and the
        // failure can name the file.
        const auto recipe = nlohmann::json::parse(in, nullptr, false);
        ASSERT_FALSE(recipe.is_discarded()) << entry.path();

        auto clip = Resources::Load<AudioClip>(path);
        ASSERT_TRUE(clip) << path << " was not generated";
        // The checks below index straight into Samples(), so the clip has to be held decompressed.
        ASSERT_EQ(clip->GetLoadType(), AudioClip::LoadType::Decompressed) << path;
        const auto& s = clip->Samples();
        const int ch = clip->Channels();
        ASSERT_GT(clip->Frames(), 100) << path;
        EXPECT_NEAR(clip->Length(), recipe.value("length", 1.0), 0.01) << path;

        int peak = 0;
        // Widened to int before abs, since -32768 has no positive int16_t counterpart. The peak
        // must lie between about 6553 and 32111.
        for (int16_t v : s) peak = std::max(peak, std::abs(static_cast<int>(v)));
        EXPECT_LT(peak, 32767 * 0.98) << path << " clips";
        EXPECT_GT(peak, 32767 * 0.2) << path << " is nearly silent";

        EXPECT_EQ(clip->LoopHint(), recipe.value("loop", false)) << path << " is marked as a loop or not";
        if (recipe.value("loop", false)) {
            for (int c = 0; c < ch; ++c) {
                std::vector<int> steps;
                // Samples are interleaved, so frame i of channel c sits at i * ch + c, and a step
                // compares neighbours of one channel. The check for over 100 frames keeps this
                // list from being empty.
                for (int64_t i = 1; i < clip->Frames(); ++i)
                    steps.push_back(std::abs(s[static_cast<size_t>(i * ch + c)] - s[static_cast<size_t>((i - 1) * ch + c)]));
                std::sort(steps.begin(), steps.end());
                // The 99.9th percentile: of 44099 steps it takes index 44054, leaving 44 larger
                // ones out, so a few sharp jumps cannot loosen the limit for the join.
                const int typical = steps[steps.size() * 999 / 1000];
                const int join = std::abs(s[static_cast<size_t>(c)] - s[static_cast<size_t>((clip->Frames() - 1) * ch + c)]);
                EXPECT_LE(join, typical) << path << " jumps at its loop point (channel " << c << ")";
            }
        } else {
            // One-shots start and end at rest: no click when they begin or stop.
            for (int c = 0; c < ch; ++c) {
                EXPECT_LT(std::abs(s[static_cast<size_t>(c)]), 1200) << path << " starts with a click";
                // ch - c counts back from the end: in stereo, channel 0 is the second to last
                // sample and channel 1 the last.
                EXPECT_LT(std::abs(s[s.size() - static_cast<size_t>(ch - c)]), 1200) << path << " ends with a click";
            }
        }
        ++checked;
    }
    // Keeps the test from passing on an empty or nearly empty recipe folder.
    EXPECT_GE(checked, 10);
}
