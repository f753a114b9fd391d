// The "InputGallery" scene driven by SDL's virtual controller through the real event path, drawn
// by the offscreen renderer; the pictures go to build/pictures for looking at.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <filesystem>

#include "core/Global.h"
#include "engine/anim/Animator.h"
#include "engine/anim/AnimatorSystem.h"
#include "engine/input/Input.h"
#include "engine/input/Screen.h"
#include "engine/input/SdlInput.h"
#include "engine/render/Image.h"
#include "engine/render/RenderSystem.h"
#include "engine/scene/SceneManager.h"
#include "engine/testing/TestWorld.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/ScrollRect.h"
#include "ui/Gamepad.h"
#include "ui/InputGallery.h"
#include "ui/ScrollItemFocus.h"

namespace {

class GalleryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
        world = std::make_unique<engine::testing::World>();
        engine::Input::Reset();
        engine::Screen::Reset();
        engine::render::RenderOptions o;
        o.backend = engine::render::Backend::Offscreen;
        o.width = 1280;
        o.height = 720;
        o.fallBackToNull = false;
        std::string error;
        rs = engine::render::Install(o, &error);
        if (!rs) GTEST_SKIP() << "no EGL offscreen OpenGL here: " << error;
        engine::anim::Install();
        auto table = engine::SceneManager::BuildTable();
        table.push_back({"InputGallery", "Scenes/InputGallery"});
        engine::SceneManager::SetBuildTable(table);
        engine::SceneManager::LoadScene("InputGallery");
        Frame(2);
    }
    void TearDown() override {
        pad.reset();
        world.reset();
        engine::sdlinput::Shutdown();
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }
    void Frame(int n = 1) {
        for (int i = 0; i < n; ++i) {
            engine::sdlinput::PumpEvents();
            world->Step();
        }
    }
    // A D-pad or face button pressed for a few frames, then released, then a pause.
    void Press(SDL_GameControllerButton b) {
        SDL_JoystickSetVirtualButton(joystick, b, 1);
        Frame(3);
        SDL_JoystickSetVirtualButton(joystick, b, 0);
        Frame(12);
    }
    void Picture(const std::string& name) {
        engine::render::Image img;
        ASSERT_TRUE(rs->ReadPixels(nullptr, img));
        std::filesystem::create_directories(VG_BINARY_DIR "/pictures");
        std::string error;
        EXPECT_TRUE(img.WritePng(VG_BINARY_DIR "/pictures/" + name + ".png", error)) << error;
    }
    std::string Selected() {
        engine::SceneObject* s = vg::Gamepad::GetCurrentlySelected();
        return s ? s->Name() : "";
    }
    void AttachPad() {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.name = "Gallery Pad";
        int index = SDL_JoystickAttachVirtualEx(&desc);
        ASSERT_GE(index, 0) << SDL_GetError();
        joystick = SDL_JoystickOpen(index);
        pad = std::shared_ptr<SDL_Joystick>(joystick, [](SDL_Joystick* j) {
            SDL_JoystickID id = SDL_JoystickInstanceID(j);
            SDL_JoystickClose(j);
            for (int i = 0; i < SDL_NumJoysticks(); ++i)
                if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
        });
        Frame(2);
    }

    std::unique_ptr<engine::testing::World> world;
    engine::render::RenderSystem* rs = nullptr;
    SDL_Joystick* joystick = nullptr;
    std::shared_ptr<SDL_Joystick> pad;
};

TEST_F(GalleryTest, ControllerDrivesTheMenuListCarouselAndFlyout) {
    ASSERT_NE(vg::Gamepad::instance, nullptr);
    Picture("input-gallery-touch");
    EXPECT_EQ(Selected(), "");  // touch: nothing selected

    AttachPad();
    world->RunFor(1.2);  // the layer finds the scene's input module
    // The first press makes the pad current, which selects the first button (and does not also
    // move on from it); the next ones move.
    Press(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    EXPECT_TRUE(vg::Gamepad::UsingGamepad());
    EXPECT_EQ(Selected(), "Play");
    Press(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    Press(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    EXPECT_EQ(Selected(), "Missions");
    Picture("input-gallery-menu");

    // Into the list and down it: the view glides to keep the selected row in sight.
    Press(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
    EXPECT_EQ(Selected().rfind("Row", 0), 0u) << Selected();
    for (int i = 0; i < 9; ++i) Press(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    Frame(30);
    std::string row = Selected();
    EXPECT_EQ(row.rfind("Row", 0), 0u) << row;
    engine::SceneObject* gallery = engine::SceneObject::FindByName("Gallery");
    ASSERT_NE(gallery, nullptr);
    auto* list = gallery->Find("List")->GetComponent<engine::ui::ScrollRect>();
    EXPECT_LT(list->VerticalNormalizedPosition(), 0.9f);  // scrolled down from the top
    Picture("input-gallery-list");

    // To the carousel: right steps the cards.
    Press(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
    EXPECT_EQ(Selected(), "Carousel");
    Press(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
    Press(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
    Frame(40);
    auto* strip = gallery->GetComponent<vg::InputGallery>()->Carousel();
    EXPECT_EQ(strip->index, 2);
    Picture("input-gallery-carousel");

    // Back to the menu and down to the flyout's button; A opens the tray.
    Press(SDL_CONTROLLER_BUTTON_DPAD_LEFT);
    Press(SDL_CONTROLLER_BUTTON_DPAD_LEFT);
    for (int i = 0; i < 6 && Selected() != "Base"; ++i) Press(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    EXPECT_EQ(Selected(), "Base");
    Press(SDL_CONTROLLER_BUTTON_A);
    Frame(30);
    auto* animator = gallery->Find("Flyout")->GetComponent<engine::Animator>();
    EXPECT_TRUE(animator->IsInState("Shown"));
    Picture("input-gallery-flyout");
}

}  // namespace
