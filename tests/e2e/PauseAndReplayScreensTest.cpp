// The run's own screens in the real game scene: the pause screen's sound and music switches act
// through the audio manager, show their state and agree with the settings screen; leaving photo
// mode while a replay is watched returns to the crash screen.
#include <gtest/gtest.h>

#include "e2e/RunLoop.h"
#include "engine/audio/AudioListener.h"
#include "engine/prefs/Prefs.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "run/AudioManager.h"

namespace {

using vg::AudioManager;
using vg::GameOverScreen;
using vg::HUDManager;

engine::ui::Button* ButtonAt(engine::SceneObject* root, const char* path) {
    engine::SceneObject* o = root ? root->Find(path) : nullptr;
    return o ? o->GetComponent<engine::ui::Button>() : nullptr;
}

const engine::ui::Sprite* IconOf(HUDManager::Screen screen, const char* path) {
    engine::SceneObject* o = HUDManager::GetScreen(screen)->Find(path);
    auto* image = o ? o->GetComponent<engine::ui::Image>() : nullptr;
    return image ? image->GetSprite().get() : nullptr;
}

TEST(PauseAndReplayScreens, PauseSoundAndMusicSwitchTheAudioShowTheirStateAndAgreeWithSettings) {
    e2e::RunLoop loop({.date = engine::DateTime(2026, 6, 1, 9, 0, 0, 0, engine::DateTimeKind::Utc)});
    loop.MakeAppRoot();
    loop.MakeSession();
    loop.LoadGameScene();
    for (int i = 0; i < 60 * 10 && !(vg::GameManager::gameStarted && HUDManager::CurrentScreen() == HUDManager::Game); ++i)
        loop.Frame();
    ASSERT_EQ(HUDManager::CurrentScreen(), HUDManager::Game);
    ASSERT_NE(AudioManager::instance.Get(), nullptr);
    ASSERT_TRUE(AudioManager::IsSoundEnabled());
    ASSERT_TRUE(AudioManager::IsMusicEnabled());

    vg::GameManager::instance.Get()->Pause();
    loop.Frame();
    ASSERT_EQ(HUDManager::CurrentScreen(), HUDManager::Pause);
    engine::SceneObject* pause = HUDManager::GetScreen(HUDManager::Pause);
    const engine::ui::Sprite* soundOnIcon = IconOf(HUDManager::Pause, "Margins/Grid/Sound/Image");
    const engine::ui::Sprite* musicOnIcon = IconOf(HUDManager::Pause, "Margins/Grid/Music/Image");
    ASSERT_NE(soundOnIcon, nullptr) << "the sound switch shows its state";
    ASSERT_NE(musicOnIcon, nullptr) << "the music switch shows its state";

    // Sound off: the listener is silent, the choice is saved, the icon changes; and back on.
    ButtonAt(pause, "Margins/Grid/Sound")->Press();
    EXPECT_FALSE(AudioManager::IsSoundEnabled());
    EXPECT_EQ(engine::AudioListener::volume, 0.0f);
    EXPECT_EQ(engine::Prefs::GetInt("sound_off", 0), 1);
    const engine::ui::Sprite* soundOffIcon = IconOf(HUDManager::Pause, "Margins/Grid/Sound/Image");
    EXPECT_NE(soundOffIcon, soundOnIcon);

    // Music off: the music object goes quiet and the choice is saved.
    ButtonAt(pause, "Margins/Grid/Music")->Press();
    EXPECT_FALSE(AudioManager::IsMusicEnabled());
    EXPECT_EQ(engine::Prefs::GetInt("Music", 1), 0);
    if (engine::SceneObject* music = AudioManager::instance.Get()->music.Get()) { EXPECT_FALSE(music->ActiveSelf()); }
    EXPECT_NE(IconOf(HUDManager::Pause, "Margins/Grid/Music/Image"), musicOnIcon);

    // The settings screen shows the same two states.
    HUDManager::GoToScreen(HUDManager::Settings);
    loop.Frame();
    engine::SceneObject* settings = HUDManager::GetScreen(HUDManager::Settings);
    ASSERT_NE(settings, nullptr);
    EXPECT_FALSE(settings->Find("Grid/Sound/On")->ActiveSelf());
    EXPECT_TRUE(settings->Find("Grid/Sound/Off")->ActiveSelf());
    EXPECT_FALSE(settings->Find("Grid/Music/On")->ActiveSelf());
    EXPECT_TRUE(settings->Find("Grid/Music/Off")->ActiveSelf());
    // Switched back on there, the pause screen shows them on again.
    ButtonAt(settings, "Grid/Sound")->Press();
    ButtonAt(settings, "Grid/Music")->Press();
    EXPECT_TRUE(AudioManager::IsSoundEnabled());
    EXPECT_EQ(engine::AudioListener::volume, 1.0f);
    EXPECT_TRUE(AudioManager::IsMusicEnabled());
    HUDManager::GoToScreen(HUDManager::Pause);
    loop.Frame();
    EXPECT_EQ(IconOf(HUDManager::Pause, "Margins/Grid/Sound/Image"), soundOnIcon);
    EXPECT_EQ(IconOf(HUDManager::Pause, "Margins/Grid/Music/Image"), musicOnIcon);
}

TEST(PauseAndReplayScreens, LeavingPhotoModeWhileAReplayIsWatchedReturnsToTheCrashScreen) {
    vg::GruvelReplayManager::ResetForTests();  // recording, whatever an earlier revive left
    e2e::RunLoop loop({.date = engine::DateTime(2026, 6, 1, 9, 0, 0, 0, engine::DateTimeKind::Utc)});
    loop.MakeAppRoot();
    loop.MakeSession();
    loop.LoadGameScene();

    // A run to the progress panel, then its Replay.
    bool pressed = false;
    for (long frame = 0; frame < 60L * 60 * 5 && !pressed; ++frame) {
        loop.Frame();
        loop.CrashPast(60);
        GameOverScreen* s = GameOverScreen::instance.Get();
        if (!s || !s->Owner().ActiveInHierarchy()) continue;
        engine::ui::Button* replay = s->watchReplayButton.Get();
        if (s->state == GameOverScreen::State::Progress && replay && replay->Owner().ActiveInHierarchy()) {
            for (int i = 0; i < 90; ++i) loop.Frame();  // the panel grows in
            replay->Press();
            pressed = true;
            break;
        }
        GameOverScreen::AdvanceForAutopilot();
    }
    ASSERT_TRUE(pressed) << "the run's replay can be watched";
    for (int i = 0; i < 60 * 10 && !(vg::GruvelReplayManager::PlayingReplay(false) && vg::GameManager::gameStarted); ++i)
        loop.Frame();
    ASSERT_TRUE(vg::GruvelReplayManager::PlayingReplay(false));
    for (int i = 0; i < 60; ++i) loop.Frame();
    ASSERT_TRUE(vg::GruvelReplayManager::PlayingReplay(false));

    vg::GameManager* m = vg::GameManager::instance.Get();
    m->ScreenshotMode();
    loop.Frame();
    EXPECT_EQ(HUDManager::CurrentScreen(), HUDManager::Screenshot);
    m->ScreenshotMode();
    loop.Frame();
    EXPECT_EQ(HUDManager::CurrentScreen(), HUDManager::Crashed);
}

}  // namespace
