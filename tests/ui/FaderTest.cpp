/*
 * Drives the screen fader frame by frame and compares the overlay's level and the master volume
 * with expected fractions of the fade. A default frame lasts 1/60 s, so a 0.25 s fade takes 15
 * steps of 1/15, the first of them inside the call that starts it. Fader, volume and time scale
 * are static state that outlives a test, so the fixture sets the last two around each one. The
 * final test covers a separate component that fades one image's colour.
 */
#include <gtest/gtest.h>

#include "engine/audio/AudioListener.h"
#include "engine/prefs/Prefs.h"
#include "engine/testing/TestWorld.h"
#include "engine/time/Time.h"
#include "engine/ui/Image.h"
#include "ui/Fader.h"

using vg::Fader;

namespace {

struct Fades : ::testing::Test {
    engine::testing::World world;
    void SetUp() override {
        engine::AudioListener::volume = 1;
        world.Step(2);  // the first frame has no length
        engine::Time::timeScale = 0;  // fades run on unscaled time
    }
    void TearDown() override { engine::Time::timeScale = 1; }

    // Steps frame by frame; the step (1-based) at which `done` became true, or -1.
    int StepsUntil(int max, const bool& done) {
        // done is a reference, so every pass rereads the flag that the fade's callback sets during
        // Step.
        for (int i = 1; i <= max; ++i) {
            world.Step();
            if (done) return i;
        }
        return -1;
    }
};

TEST_F(Fades, FadeOutStepsInsideTheCallHoldsThreeFramesAndCallsBackOnTheFourth) {
    bool done = false;
    Fader::FadeOut(0.25f, true, [&] { done = true; });
    EXPECT_NEAR(Fader::Level(), 1.0f / 15, 1e-5) << "first step inside the call";
    EXPECT_NEAR(engine::AudioListener::volume, 14.0f / 15, 1e-5);
    int blackAt = -1, doneAt = -1;
    for (int i = 1; i <= 30 && doneAt < 0; ++i) {
        world.Step();
        if (blackAt < 0 && Fader::Level() == 1) blackAt = i;
        if (done) doneAt = i;
        // Until black the level runs one step ahead of the loop count: i = 1 gives 2/15 and i = 13
        // gives 14/15.
        if (blackAt < 0) {
            EXPECT_NEAR(Fader::Level(), (i + 1) / 15.0f, 1e-5) << "step " << i;
        }
    }
    EXPECT_EQ(blackAt, 14) << "15 steps to black, the first inside the call";
    EXPECT_EQ(doneAt, blackAt + 4);
    EXPECT_EQ(engine::AudioListener::volume, 0.0f);
    EXPECT_TRUE(Fader::Active());

    // Fading in without sound: black for the call's frame and two more, clear over 15 frames,
    // the callback in the frame after clear; a silent fade leaves the master volume at full.
    done = false;
    Fader::FadeIn(0.25f, false, [&] { done = true; });
    // The fade-out left the volume at 0; the silent fade-in restores it within the call, before a
    // frame runs.
    EXPECT_EQ(engine::AudioListener::volume, 1.0f);
    int clearAt = -1;
    doneAt = -1;
    for (int i = 1; i <= 30 && doneAt < 0; ++i) {
        world.Step();
        if (i <= 2) {
            EXPECT_EQ(Fader::Level(), 1.0f) << "step " << i;
        }
        if (i == 3) {
            EXPECT_NEAR(Fader::Level(), 14.0f / 15, 1e-5);
        }
        if (clearAt < 0 && Fader::Level() == 0) clearAt = i;
        if (done) doneAt = i;
    }
    EXPECT_EQ(clearAt, 17);
    EXPECT_EQ(doneAt, 18);
    EXPECT_FALSE(Fader::Get().image->Enabled()) << "the overlay is no longer drawn";
    EXPECT_FALSE(Fader::Active());
}

TEST_F(Fades, ASlowFrameAdvancesByAtMostAThirtiethOfASecond) {
    Fader::FadeOut(0.25f, false, {});
    float before = Fader::Level();
    // Uncapped, half a second would finish this 0.25 s fade in one frame; capped at 1/30 s it adds
    // (1/30) / 0.25 = 2/15.
    world.Clock().Advance(0.5);  // a hitch
    world.Step();
    EXPECT_NEAR(Fader::Level() - before, 2.0f / 15, 1e-5);
}

TEST_F(Fades, ZeroTimeJumpsToTheEndOnTheFirstStep) {
    bool done = false;
    Fader::FadeOut(0, true, [&] { done = true; });
    EXPECT_EQ(Fader::Level(), 1.0f);
    EXPECT_EQ(StepsUntil(10, done), 4);
}

TEST_F(Fades, ANewFadeCompletesTheRunningOneFirst) {
    std::vector<std::string> order;
    Fader::FadeOut(0.25f, true, [&] {
        // The cast drops the fraction, so a callback run before full black would report level 0.
        order.push_back("out done at level " + std::to_string(static_cast<int>(Fader::Level())));
    });
    world.Step(3);
    // The fade-out stands at 4/15 here; this call finishes it and runs its callback before
    // returning, with no frame in between.
    Fader::FadeIn(0.25f, true, [&] { order.push_back("in done"); });
    EXPECT_EQ(order, (std::vector<std::string>{"out done at level 1"}));
    EXPECT_EQ(Fader::Level(), 1.0f) << "snapped to black, then the fade-in starts there";
    world.Step(30);
    EXPECT_EQ(order.size(), 2u);
    EXPECT_EQ(Fader::Level(), 0.0f);
    EXPECT_EQ(engine::AudioListener::volume, 1.0f);
}

TEST_F(Fades, TheMasterVolumeIsFullAfterAnySequenceThatDoesNotEndBlackWithSound) {
    struct Fade {
        bool in, sound;
    };
    const Fade kinds[] = {{false, true}, {false, false}, {true, true}, {true, false}};
    // All 64 orders of three fades run twice: first with 20 frames each, enough for a 0.1 s fade
    // of 6 steps to finish, then with 3, which cuts off the first two. Nothing resets the fader
    // between sequences, so each starts from the state the one before it left.
    for (int interrupted = 0; interrupted < 2; ++interrupted) {
        for (const Fade& a : kinds) {
            for (const Fade& b : kinds) {
                for (const Fade& c : kinds) {
                    for (const Fade& f : {a, b, c}) {
                        if (f.in) Fader::FadeIn(0.1f, f.sound, {});
                        else Fader::FadeOut(0.1f, f.sound, {});
                        world.Step(interrupted ? 3 : 20);
                    }
                    world.Step(20);
                    float expected = (!c.in && c.sound) ? 0.0f : 1.0f;
                    EXPECT_EQ(engine::AudioListener::volume, expected)
                        << (interrupted ? "interrupted " : "") << a.in << a.sound << " " << b.in << b.sound << " "
                        << c.in << c.sound;
                }
            }
        }
    }
}

TEST_F(Fades, WithSoundOffTheVolumeIsLeftAlone) {
    engine::Prefs::SetInt("sound_off", 1);
    engine::AudioListener::volume = 0;
    Fader::FadeOut(0.1f, true, {});
    world.Step(20);
    // A silent fade-in would otherwise raise the volume to 1, so the 0 below shows that the
    // setting wins.
    Fader::FadeIn(0.1f, false, {});
    world.Step(20);
    EXPECT_EQ(engine::AudioListener::volume, 0.0f);
    engine::Prefs::DeleteKey("sound_off");
}

TEST_F(Fades, FadeImageOverTimeStopsShortOfItsEndColour) {
    engine::Time::timeScale = 1;
    world.Clock().SetFrameTime(0.25);
    world.Step(2);
    auto& object = world.Create("Img");
    auto* ui = engine::SceneObject::Create("Ui", &object, true);
    auto& image = ui->AddComponent<engine::ui::Image>();
    // The object stays inactive while the component is added and given its colours, so it first
    // becomes active with both in place.
    ui->SetActive(false);
    auto& fade = ui->AddComponent<vg::FadeImageOverTime>();
    fade.startColor = {0, 0, 0, 0};
    fade.endColor = {1, 1, 1, 1};
    ui->SetActive(true);
    int frames = 0;
    while (fade.Enabled() && frames < 20) {
        world.Step();
        ++frames;
    }
    // Twelve frames of 0.25 s make 3 s; the colour is set from the time before each step is added,
    // so it ends at 2.75 / 3, about 0.917.
    EXPECT_EQ(frames, 12) << "the frame whose step reaches 3 s";
    EXPECT_TRUE(fade.fadeComplete);
    EXPECT_NEAR(image.GetColor().r, 2.75f / 3, 1e-5) << "the colour of the time before the last step";
}

}  // namespace
