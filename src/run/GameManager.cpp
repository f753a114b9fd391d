#include "run/GameManager.h"

#include "core/BridgeScene.h"
#include "data/GameData.h"
#include "data/ThemeInfo.h"
#include "replay/GruvelReplayManager.h"
#include "engine/scene/SceneManager.h"
#include "engine/time/Time.h"
#include "ui/Fader.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(GameManager, "GameManager");

void GameManager::Awake() {
    instance = this;
    gameStarted = false;
    if (!gameLoaded) {
        // A game scene that wakes without a save goes back through the start-up.
        LoadSaveGame();
        engine::SceneManager::LoadScene(0);
    }
}

void GameManager::OnApplicationPause(bool paused) { onApplicationPause.Raise(paused); }

void GameManager::OnDestroy() {
    if (instance == this) instance = nullptr;
}

void GameManager::LoadSaveGame() {
    if (gameLoaded) return;
    GameData::Load();
    gameLoaded = true;
}

void GameManager::ConfigureNextScene(bool asNewLevel) {
    int ghostTheme = GruvelReplayManager::GetThemeForGhost();
    if (ghostTheme >= 0) {
        ThemeInfo::SetTheme(ghostTheme);
        return;
    }
    if (!asNewLevel) return;
    if (ThemeInfo::GetThemePreference() != -1) {
        ThemeInfo::SetTheme(ThemeInfo::GetThemePreference());
        ThemeInfo::SetThemePreference(-1);
    } else if (!gameLoaded && GameData::IsNewSaveGame()) {
        ThemeInfo::SetTheme(0);
    }
    // Otherwise the season's rotation picks the next theme; until the seasons are built the
    // current theme stays.
}

void GameManager::GoToScene(int scene) {
    Fader::FadeOut(0.15f, true, [scene] {
        ConfigureNextScene(true);
        BridgeScene::LoadNext(scene);
    });
}

void GameManager::MuteGame() {
    if (muted) return;
    muted = true;
    frameRateBeforeMute = engine::Time::targetFrameRate;
    engine::Time::targetFrameRate = 10;
}

void GameManager::UnmuteGame() {
    if (!muted) return;
    muted = false;
    engine::Time::targetFrameRate = frameRateBeforeMute;
}

void GameManager::ResetForTests() {
    gameStarted = gameOver = gameLoaded = gameVersionLocked = false;
    if (muted) UnmuteGame();
}

}  // namespace vg
