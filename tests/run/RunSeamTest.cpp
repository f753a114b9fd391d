/*
 * Checks GameManager's static functions in a bare test world, with no scene loaded: which theme
 * the next scene gets, and how muting lowers and restores the frame rate. Both tests reset the
 * manager first, because its state outlives a test.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "data/GruvelThemeInfo.h"
#include "data/ThemeInfo.h"
#include "engine/testing/TestWorld.h"
#include "engine/time/Time.h"
#include "run/GameManager.h"

TEST(RunManagerSeam, NextSceneTakesThePreferredThemeOnceForANewLevel) {
    engine::testing::World world;
    vg::GameManager::ResetForTests();
    vg::GameManager::gameLoaded = true;
    vg::ThemeInfo::SetTheme(2);
    vg::ThemeInfo::SetThemePreference(4);
    vg::GameManager::ConfigureNextScene(false);
    // The preference for 4 is still pending here, which lets the next call take it.
    EXPECT_EQ(vg::ThemeInfo::currentIndex(), 2) << "not a new level: only a ghost's theme applies";
    vg::GameManager::ConfigureNextScene(true);
    EXPECT_EQ(vg::ThemeInfo::currentIndex(), 4);
    EXPECT_EQ(vg::ThemeInfo::GetThemePreference(), -1) << "used once";
    vg::GameManager::ConfigureNextScene(true);
    const auto& rotation = vg::GruvelThemeInfo::GetUnlockedThemes();
    EXPECT_NE(std::find(rotation.begin(), rotation.end(), vg::ThemeInfo::currentIndex()), rotation.end())
        << "no choice pending: the next world in the rotation";
    // The theme index is static too, so it goes back to 0 for later tests.
    vg::ThemeInfo::SetTheme(0);
    vg::GameManager::ResetForTests();
}

TEST(RunManagerSeam, MuteOnceAndUnmuteRestoresTheFrameRate) {
    engine::testing::World world;
    vg::GameManager::ResetForTests();
    engine::Time::targetFrameRate = 60;
    vg::GameManager::UnmuteGame();  // not muted: nothing
    EXPECT_EQ(engine::Time::targetFrameRate, 60);
    vg::GameManager::MuteGame();
    EXPECT_EQ(engine::Time::targetFrameRate, 10);
    vg::GameManager::MuteGame();  // already muted: it must not remember 10 as the rate to restore
    EXPECT_TRUE(vg::GameManager::Muted());
    vg::GameManager::UnmuteGame();
    EXPECT_FALSE(vg::GameManager::Muted());
    // Had the second mute saved the current rate, this would read 10.
    EXPECT_EQ(engine::Time::targetFrameRate, 60);
}
