#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include "engine/app/Engine.h"
#include "engine/input/Input.h"
#include "engine/input/SdlInput.h"
#include "engine/input/Screen.h"
#include "engine/testing/TestWorld.h"

using namespace engine;

namespace {

// The bridge translates SDL's events; they are built by hand here, no window needed.
TEST(SdlInputTest, KeysMouseFingersAndWindowEvents) {
    engine::testing::World world;
    Input::Reset();
    Screen::Reset();
    world.Step();
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_AC_BACK;  // a phone's or TV remote's back button
    EXPECT_TRUE(sdlinput::HandleEvent(&e));
    e.key.keysym.sym = SDLK_UP;
    sdlinput::HandleEvent(&e);
    e.key.keysym.sym = SDLK_MENU;
    sdlinput::HandleEvent(&e);
    e.key.keysym.sym = SDLK_PERIOD;
    e.key.repeat = 1;  // key repeat is not a new press
    sdlinput::HandleEvent(&e);
    world.Step();
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::Escape));
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::UpArrow));
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::Menu));
    EXPECT_FALSE(Input::GetKey(KeyCode::Period));

    // Mouse rows count from the top in SDL, from the bottom here.
    Input::SetMouseActsAsTouch(false);
    SDL_Event m{};
    m.type = SDL_MOUSEMOTION;
    m.motion.x = 100;
    m.motion.y = 0;
    sdlinput::HandleEvent(&m);
    world.Step();
    EXPECT_EQ(Input::MousePosition(), glm::vec2(100, 719));

    SDL_Event f{};
    f.type = SDL_FINGERDOWN;
    f.tfinger.fingerId = 5;
    f.tfinger.x = 0.25f;
    f.tfinger.y = 0.25f;
    sdlinput::HandleEvent(&f);
    world.Step();
    ASSERT_EQ(Input::TouchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).fingerId, 5);
    EXPECT_EQ(Input::GetTouch(0).position, glm::vec2(320, 540));

    SDL_Event w{};
    w.type = SDL_WINDOWEVENT;
    w.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    w.window.data1 = 720;
    w.window.data2 = 1280;
    sdlinput::HandleEvent(&w);
    EXPECT_EQ(Screen::Width(), 720);
    EXPECT_EQ(Screen::Height(), 1280);
    w.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    sdlinput::HandleEvent(&w);
    world.Step();
    EXPECT_FALSE(Input::ApplicationFocused());

    SDL_Event other{};
    other.type = SDL_USEREVENT;
    EXPECT_FALSE(sdlinput::HandleEvent(&other));
}

// Minimising is the desktop's background: one pause notice when the window goes, one resume
// notice when it comes back (however many restore or show events follow); focus alone pauses
// nothing. The system's background and low-memory notices arrive the same way.
TEST(SdlInputTest, MinimiseAndRestoreAreThePauseNoticesAndTheSystemsLowMemoryIsOne) {
    engine::testing::World world;
    std::vector<std::string> notices;
    auto paused = Engine::onPause.Subscribe([&](bool p) { notices.push_back(p ? "pause" : "resume"); });
    auto low = Engine::onLowMemory.Subscribe([&] { notices.push_back("low memory"); });
    auto send = [](Uint32 type, Uint8 window = 0) {
        SDL_Event e{};
        e.type = type;
        e.window.event = window;
        return sdlinput::HandleEvent(&e);
    };
    EXPECT_TRUE(send(SDL_WINDOWEVENT, SDL_WINDOWEVENT_FOCUS_LOST));
    EXPECT_TRUE(send(SDL_WINDOWEVENT, SDL_WINDOWEVENT_MINIMIZED));
    EXPECT_TRUE(sdlinput::InBackground());
    EXPECT_TRUE(send(SDL_WINDOWEVENT, SDL_WINDOWEVENT_MINIMIZED));
    EXPECT_TRUE(send(SDL_WINDOWEVENT, SDL_WINDOWEVENT_RESTORED));
    EXPECT_TRUE(send(SDL_WINDOWEVENT, SDL_WINDOWEVENT_SHOWN));
    EXPECT_FALSE(sdlinput::InBackground());
    EXPECT_TRUE(send(SDL_WINDOWEVENT, SDL_WINDOWEVENT_FOCUS_GAINED));
    EXPECT_TRUE(send(SDL_APP_WILLENTERBACKGROUND));
    EXPECT_TRUE(send(SDL_APP_DIDENTERFOREGROUND));
    EXPECT_TRUE(send(SDL_APP_LOWMEMORY));
    EXPECT_EQ(notices, (std::vector<std::string>{"pause", "resume", "pause", "resume", "low memory"}));
}

}  // namespace
