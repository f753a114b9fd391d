// Escape is the back key on every screen, as a player presses it in the window: the screens of
// the game scene's HUD each go back from the start screen they were opened over, the run pauses
// and a second Escape resumes it, and after the run the hub leaves for the garage, whose own
// Escape brings the player back to the game scene.
#include <gtest/gtest.h>

#include <string>

#include "e2e/RunLoop.h"
#include "engine/input/Input.h"
#include "engine/ui/Button.h"
#include "screens/run/ReviveScreen.h"
#include "ui/Gamepad.h"

namespace {

using vg::HUDManager;

class EscapeBack : public ::testing::Test {
protected:
    void SetUp() override {
        loop = std::make_unique<e2e::RunLoop>(e2e::RunLoop::Options{});
        vg::StartScreenServices::identitySelected = [] { return true; };  // the profile's own driver
        loop->MakeAppRoot();
        vg::Gamepad::Create();  // the controller layer, as the start-up brings it up
    }
    void TearDown() override {
        vg::StartScreenServices::Reset();
        loop.reset();
    }
    template <class F>
    bool FramesUntil(double seconds, F done) {
        const double until = engine::Time::unscaledTime + seconds;
        while (!done()) {
            if (engine::Time::unscaledTime > until) return false;
            loop->Frame();
        }
        return true;
    }
    // Escape down for a frame and up again, as the window's key events give it.
    void Escape() {
        engine::Input::FeedKey(engine::KeyCode::Escape, true);
        loop->Frame();
        engine::Input::FeedKey(engine::KeyCode::Escape, false);
        loop->Frame();
    }
    static std::string ActiveScene() {
        auto* s = engine::SceneManager::GetActiveScene();
        return s ? s->Name() : "";
    }
    std::unique_ptr<e2e::RunLoop> loop;
};

TEST_F(EscapeBack, EveryMenuScreenOfTheGameSceneGoesBack) {
    loop->LoadGameScene();
    ASSERT_TRUE(FramesUntil(20, [] { return HUDManager::CurrentScreen() == HUDManager::Start; }));
    for (HUDManager::Screen screen : {HUDManager::Missions, HUDManager::Settings, HUDManager::Credits, HUDManager::Tavrel,
                                      HUDManager::GameServices, HUDManager::Garage, HUDManager::IAPShop}) {
        SCOPED_TRACE(std::string(HUDManager::ScreenName(screen)));
        ASSERT_TRUE(FramesUntil(5, [] { return HUDManager::CurrentScreen() == HUDManager::Start; }));
        loop->world->RunFor(0.5);
        HUDManager::GoToScreen(screen);
        loop->world->RunFor(1);  // the screen's entry
        ASSERT_EQ(HUDManager::CurrentScreen(), screen);
        Escape();
        EXPECT_TRUE(FramesUntil(3, [&] { return HUDManager::CurrentScreen() != screen; })) << "Escape left it";
        // Back where it was opened from (the credits go back through the settings).
        if (HUDManager::CurrentScreen() == HUDManager::Settings) Escape();
        if (HUDManager::CurrentScreen() == HUDManager::Home) HUDManager::GoToScreen(HUDManager::Start);
        EXPECT_TRUE(FramesUntil(3, [] { return HUDManager::CurrentScreen() == HUDManager::Start; }))
            << "now on " << HUDManager::ScreenName(HUDManager::CurrentScreen());
    }
}

TEST_F(EscapeBack, ARunPausesAndResumesThenTheHubAndTheGarageGoBack) {
    loop->MakeSession();
    loop->LoadGameScene();
    ASSERT_TRUE(FramesUntil(30, [] { return vg::GameManager::gameStarted && HUDManager::CurrentScreen() == HUDManager::Game; }));
    loop->world->RunFor(1);
    Escape();
    EXPECT_EQ(HUDManager::CurrentScreen(), HUDManager::Pause);
    ASSERT_TRUE(vg::GameManager::instance.Get());
    EXPECT_TRUE(vg::GameManager::instance.Get()->paused);
    loop->world->RunFor(0.5);
    Escape();
    EXPECT_EQ(HUDManager::CurrentScreen(), HUDManager::Game) << "the second Escape resumes";
    EXPECT_FALSE(vg::GameManager::instance.Get()->paused);

    // The run ends; past the revive offer and the progress panel to the hub.
    ASSERT_TRUE(FramesUntil(120, [&] {
        loop->CrashPast(100);
        vg::GameOverScreen* s = vg::GameOverScreen::instance.Get();
        if (!s || !s->Owner().ActiveInHierarchy()) return false;
        if (vg::ReviveScreen* revive = s->reviveScreen.Get(); revive && revive->active && revive->Pending()) {
            if (auto* no = revive->cancelButton.Get(); no && no->Owner().ActiveInHierarchy() && no->IsInteractable()) no->Press();
            return false;
        }
        if (s->state == vg::GameOverScreen::State::Progress)
            if (auto* next = s->nextButton.Get(); next && next->Owner().ActiveInHierarchy() && next->IsInteractable()) next->Press();
        engine::SceneObject* hub = s->hubPanel.Get();
        return HUDManager::CurrentScreen() == HUDManager::GameOver && s->state == vg::GameOverScreen::State::Hub && hub &&
               hub->ActiveInHierarchy();
    }));
    loop->world->RunFor(2);  // the hub's entry
    Escape();
    EXPECT_TRUE(FramesUntil(20, [] { return ActiveScene() != "Game"; })) << "Escape left the hub";
    ASSERT_TRUE(FramesUntil(20, [] { return ActiveScene() == "Customization"; })) << ActiveScene();
    loop->world->RunFor(2);
    Escape();
    EXPECT_TRUE(FramesUntil(20, [] { return ActiveScene() == "Game"; })) << "the garage's Escape, now on " << ActiveScene();
}

}  // namespace
