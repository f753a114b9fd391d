/*
 * Checks that a reward shown as flying coins credits the screen with exactly its amount, however
 * the flight goes. SpawnBling splits an amount over pooled coins, which burst out and then move
 * on; their values end up in CommonScreen's coins, and SpendCoins counts that number down. The
 * calls are static and act on the one active CoinBlinger, whose pool is filled over several
 * frames, so most tests run MakePool first. Frames are stepped by hand, so a test can look at the
 * coins in mid-flight.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "engine/audio/AudioSource.h"
#include "engine/random/Random.h"
#include "engine/render/Texture.h"
#include "engine/resources/Resources.h"
#include "engine/resources/Template.h"
#include "engine/scene/RectTransform.h"
#include "engine/testing/TestWorld.h"
#include "engine/time/Time.h"
#include "engine/ui/Image.h"
#include "engine/ui/RenderBridge.h"
#include "engine/ui/UiTestKit.h"
#include "run/AudioManager.h"
#include "screens/run/CommonScreen.h"
#include "ui/CoinBlinger.h"

using vg::AudioManager;
using vg::BlingCoin;
using vg::CoinBlinger;
using vg::CommonScreen;

namespace {

struct Coins : ::testing::Test {
    engine::testing::World world;
    engine::ui::UiTestKit kit{world};
    engine::SceneObject* canvas = nullptr;
    CoinBlinger* blinger = nullptr;
    CommonScreen* screen = nullptr;

    void SetUp() override {
        // A fixed seed makes the random burst the same on each run.
        engine::Random::InitState(7);
        canvas = &kit.CreateCanvas("Overlay");
        auto& counter = kit.CreateElement("Counter", *canvas, {-560, 320}, {120, 40});
        auto& overlay = kit.CreateElement("CommonScreen", *canvas, {0, 0}, {0, 0}, {0, 0}, {1, 1});
        // Kept inactive while its fields are set, so that the component wakes with its target in
        // place. The blinger below is built the same way, because it makes its first coin from
        // blingCoin as soon as it starts.
        overlay.SetActive(false);
        screen = &overlay.AddComponent<CommonScreen>();
        screen->coinsObjectTarget = &counter;
        overlay.SetActive(true);
        auto& b = kit.CreateElement("CoinBlinger", *canvas, {0, 0}, {0, 0}, {0, 0}, {1, 1});
        b.SetActive(false);
        b.AddComponent<engine::AudioSource>();
        blinger = &b.AddComponent<CoinBlinger>();
        blinger->blingCoin = engine::Resources::Load<engine::Template>("Common/UI/BlingCoin");
        b.SetActive(true);
    }
    void MakePool() {
        world.Step(CoinBlinger::POOL_SIZE + 2);
        // A failing ASSERT in a helper returns from the helper only; the calling test goes on
        // without a full pool.
        ASSERT_TRUE(CoinBlinger::Ready());
    }
    std::vector<BlingCoin*> Flying() const {
        std::vector<BlingCoin*> out;
        for (const auto& c : blinger->Coins())
            if (c.Get() && c->Owner().ActiveSelf()) out.push_back(c.Get());
        return out;
    }
};

TEST_F(Coins, ARewardSplitsIntoAtMostTwentyCoinsWhoseValuesAddUp) {
    MakePool();
    // 47 over 20 coins is 2 each in whole numbers: 19 coins carry 38, and the last takes the
    // remaining 9, so that no part of the reward is lost to rounding.
    CoinBlinger::SpawnBling({0, 0, 0}, 47, false);
    world.Step(25);
    std::vector<BlingCoin*> flying = Flying();
    ASSERT_EQ(flying.size(), 20u);
    int total = 0, twos = 0;
    for (BlingCoin* c : flying) {
        total += c->coinValue;
        twos += c->coinValue == 2;
        EXPECT_LE(glm::length(glm::vec2(c->endPos)), 200.0f + 1e-3f) << "burst inside the spawn radius";
    }
    EXPECT_EQ(total, 47);
    EXPECT_EQ(twos, 19) << "19 coins of 2, the last carries 9";
    EXPECT_FLOAT_EQ(blinger->coinMoveADuration, 0.3f);
    // The times shrink as the reward grows. 47 lies 0.88 of the way from the values TimingBands
    // expects for 24 to those for 60: 1.155 - 0.1452 = 1.0098 here, and 0.022 - 0.0132 = 0.0088
    // for the delay below.
    EXPECT_NEAR(blinger->coinMoveBDuration, 1.155f - 0.165f * 0.88f, 1e-5);
    EXPECT_FLOAT_EQ(blinger->moveASequenceDelay, 0.004f);
    EXPECT_NEAR(blinger->moveBSequenceDelay, 0.022f - 0.015f * 0.88f, 1e-5);
    world.RunFor(3);
    EXPECT_EQ(screen->coins, 47);
    EXPECT_TRUE(blinger->SoundPlayed()) << "one landing sound from the blinger's own source";
}

TEST_F(Coins, TimingBands) {
    MakePool();
    // Between the rows for 5 and 15 the timings are blended. 12 sits 0.4 of the way: 0.25 + 0.4 *
    // 0.05 = 0.27 and 0.5 + 0.4 * 0.655 = 0.762. SpawnBling sets them before it returns, so no
    // frame is needed to read them.
    struct Case {
        int amount;
        float a, b, aseq, bseq;
    } cases[] = {
        {5, 0.25f, 0.5f, 0.1f, 0.15f},
        {12, 0.27f, 0.762f, 0.0616f, 0.0988f},
        {15, 0.3f, 1.155f, 0.004f, 0.022f},
        {24, 0.3f, 1.155f, 0.004f, 0.022f},
        {60, 0.3f, 0.99f, 0.004f, 0.007f},
    };
    for (const auto& c : cases) {
        CoinBlinger::SpawnBling({0, 0, 0}, c.amount, false);
        EXPECT_NEAR(blinger->coinMoveADuration, c.a, 1e-5) << c.amount;
        EXPECT_NEAR(blinger->coinMoveBDuration, c.b, 1e-5) << c.amount;
        EXPECT_NEAR(blinger->moveASequenceDelay, c.aseq, 1e-5) << c.amount;
        EXPECT_NEAR(blinger->moveBSequenceDelay, c.bseq, 1e-5) << c.amount;
        CoinBlinger::Clear();
    }
}

TEST_F(Coins, ASmallRewardFliesAColumnAndPlaysTheSmallAwardPerLanding) {
    MakePool();
    // The play counts are static and carry over between tests, so only the difference counts.
    int before = AudioManager::played[static_cast<int>(AudioManager::SoundType::PresentAwardSmall)];
    CoinBlinger::SpawnBling({100, -50, 0}, 5, false);
    world.Step(6);
    std::vector<float> ys;
    for (BlingCoin* c : Flying()) {
        EXPECT_EQ(c->coinValue, 1);
        EXPECT_EQ(c->endPos.x, 100.0f);
        // Adding 50 takes out the spawn height of -50 and leaves the offset within the column. The
        // list is sorted afterwards because the coins come in pool order, not by height.
        ys.push_back(c->endPos.y + 50);
    }
    std::sort(ys.begin(), ys.end());
    EXPECT_EQ(ys, (std::vector<float>{150, 175, 200, 225, 250}));
    world.RunFor(3);
    EXPECT_EQ(screen->coins, 5);
    EXPECT_EQ(AudioManager::played[static_cast<int>(AudioManager::SoundType::PresentAwardSmall)] - before, 5);
}

TEST_F(Coins, ZeroCoinsFinishInTheNextFrame) {
    MakePool();
    int finished = 0;
    auto sub = CoinBlinger::onFinishedBling.Subscribe([&] { ++finished; });
    CoinBlinger::SpawnBling({0, 0, 0}, 0, false);
    EXPECT_EQ(finished, 0);
    world.Step();
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(blinger->Blinging());
}

TEST_F(Coins, TwentyFiveCoinsCreditTwentyFiveWhateverInterruptsThem) {
    struct Case {
        const char* name;
        // Where a case ends by switching something off, no frame follows, so the outstanding value
        // must be credited inside SetActive(false) itself.
        std::function<void(Coins&)> interrupt;
    } cases[] = {
        {"uninterrupted", [](Coins& t) { t.world.RunFor(4); }},
        {"blinger switched off while spawning", [](Coins& t) {
             t.world.Step(5);
             t.blinger->Owner().SetActive(false);
         }},
        {"blinger switched off mid-flight", [](Coins& t) {
             t.world.Step(22);
             t.blinger->Owner().SetActive(false);
         }},
        {"cleared while spawning", [](Coins& t) {
             t.world.Step(8);
             CoinBlinger::Clear();
             t.world.RunFor(2);
         }},
        {"coins switched off one by one", [](Coins& t) {
             t.world.Step(22);
             for (BlingCoin* c : t.Flying()) c->Owner().SetActive(false);
         }},
    };
    MakePool();
    for (const auto& c : cases) {
        // The case before may have left the blinger switched off. The pool is made once and has to
        // survive that.
        blinger->Owner().SetActive(true);
        screen->coins = 0;
        CoinBlinger::SpawnBling({0, 0, 0}, 25, false);
        c.interrupt(*this);
        EXPECT_EQ(screen->coins, 25) << c.name;
        EXPECT_EQ(blinger->ActiveCoins(), 0) << c.name;
    }
}

TEST_F(Coins, AnExhaustedPoolCreditsTheRestAtOnce) {
    MakePool();
    for (int i = 0; i < 3; ++i) CoinBlinger::SpawnBling({0, 0, 0}, 25, false);  // 60 coins for 41
    world.Step(25);
    EXPECT_EQ(Flying().size(), 41u);
    // The three rewards ask for 60 coins, so 19 find no free one. Their value is credited without
    // a flight, which keeps the total at 3 * 25 = 75.
    world.RunFor(4);
    EXPECT_EQ(screen->coins, 75);
}

// An unload of unused assets between the pool's first coin and the rest (the start screen's, on a
// restart) leaves the pictures the coins show cached: every coin shows the one picture, read once.
TEST_F(Coins, AnUnloadWhileThePoolIsMadeLeavesTheCoinsOnePicture) {
    world.Step();  // the blinger starts and makes its first coin
    ASSERT_EQ(blinger->Coins().size(), 1u);
    auto unload = engine::Resources::UnloadUnusedAssets();
    MakePool();
    ASSERT_TRUE(unload->IsDone());
    for (const char* child : {"Coin", "Star"}) {
        SCOPED_TRACE(child);
        // Collects textures by address: a coin that read its picture again after the unload would
        // add a second address.
        std::set<const void*> textures;
        for (const auto& coin : blinger->Coins()) {
            auto* image = coin->Owner().FindChild(child)->GetComponent<engine::ui::Image>();
            ASSERT_TRUE(image && image->GetSprite());
            textures.insert(image->GetSprite()->texture.handle.get());
        }
        EXPECT_EQ(textures.size(), 1u) << "one picture for the whole pool";
        auto cached = engine::Resources::Load<engine::render::Sprite>(std::string("UI/Sprites/") + child);
        ASSERT_NE(cached, nullptr);
        EXPECT_EQ(engine::ui::ToUiSprite(*cached)->texture.handle.get(), *textures.begin()) << "not read again";
    }
}

TEST_F(Coins, CallsBeforeThePoolIsReadyWaitForIt) {
    CoinBlinger::SpawnBling({0, 0, 0}, 3, false);
    CoinBlinger::SpendCoins(2);
    // No frame has run yet, so both calls have to be held back. Once the pool is full they give 3
    // - 2 = 1.
    EXPECT_FALSE(CoinBlinger::Ready());
    world.RunFor(3);
    EXPECT_EQ(screen->coins, 1);
}

TEST_F(Coins, SpendingCountsDownInStepsOfATenth) {
    MakePool();
    struct Case {
        // A step is a tenth of the amount in whole numbers, but at least 1: 25 gives twelve steps
        // of 2 and a last one of 1, and 19 gives nineteen of 1. Zero and negative amounts change
        // nothing. Two steps in one frame would show up as one larger entry.
        int amount;
        std::vector<int> steps;
    } cases[] = {
        {25, {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 1}},
        {19, std::vector<int>(19, 1)},
        {0, {}},
        {-5, {}},
    };
    for (const auto& c : cases) {
        screen->coins = 100;
        std::vector<int> seen;
        int last = 100;
        CoinBlinger::SpendCoins(c.amount);
        for (int frame = 0; frame < 120; ++frame) {
            if (screen->coins != last) {
                seen.push_back(last - screen->coins);
                last = screen->coins;
            }
            world.Step();
        }
        EXPECT_EQ(seen, c.steps) << c.amount;
        EXPECT_EQ(screen->coins, 100 - std::max(c.amount, 0)) << c.amount;
    }
}

}  // namespace
