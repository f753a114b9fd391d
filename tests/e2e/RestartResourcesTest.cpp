#include <gtest/gtest.h>

#include <set>

#include "e2e/RunLoop.h"
#include "engine/audio/AudioClip.h"
#include "engine/render/Mesh.h"
#include "engine/render/Texture.h"
#include "engine/resources/Resources.h"
#include "engine/ui/Image.h"
#include "engine/ui/RenderBridge.h"
#include "run/Driver.h"
#include "run/HeadlessRuns.h"
#include "ui/CoinBlinger.h"

namespace {

// The textures the pool's coins show in their child `child` ("Coin" or "Star").
std::set<const void*> TexturesOf(const vg::CoinBlinger& blinger, const char* child) {
    std::set<const void*> out;
    for (const auto& coin : blinger.Coins()) {
        if (!coin) continue;
        engine::SceneObject* o = coin->Owner().FindChild(child);
        auto* image = o ? o->GetComponent<engine::ui::Image>() : nullptr;
        if (image && image->GetSprite()) out.insert(image->GetSprite()->texture.handle.get());
    }
    return out;
}

const void* CachedTexture(const char* path) {
    auto picture = engine::Resources::Load<engine::render::Sprite>(path);
    return picture ? engine::ui::ToUiSprite(*picture)->texture.handle.get() : nullptr;
}

// The real start-up with a headless session of `count` autopilot runs from seed 3, kept open after.
void PlaySeedThree(e2e::RunLoop& loop, int count) {
    loop.MakeAppRoot();
    auto& runs = loop.MakeSession().AddComponent<vg::HeadlessRuns>();
    runs.seed = 3;
    runs.runs = count;
    runs.quitWhenDone = false;
    vg::HeadlessRuns::SeedRun(3);
}

}  // namespace

// The start screen's unload of what the scene before left comes between the pool's first coin and
// the next (on a restart the run launches at the frame after the game scene's first): every coin
// of the HUD's pool still shows the one picture, read once, and the cache still has it, in the
// first game scene and in the one a restart loads.
TEST(RestartResources, TheHudsCoinsKeepTheirPicturesThroughTheStartScreensUnload) {
    e2e::RunLoop loop({});
    PlaySeedThree(loop, 2);
    int checked = 0;
    const vg::CoinBlinger* last = nullptr;
    loop.LoadGameScene();
    for (int frame = 0; frame < 60 * 600 && checked < 2; ++frame) {
        loop.Frame();
        e2e::RunLoop::CrashPast(40);
        vg::CoinBlinger* blinger = vg::CoinBlinger::Instance();
        if (!blinger || blinger == last || !vg::CoinBlinger::Ready()) continue;
        SCOPED_TRACE(checked == 0 ? "the first game scene" : "after a restart");
        ASSERT_EQ(blinger->Coins().size(), size_t(vg::CoinBlinger::POOL_SIZE));
        for (const char* child : {"Coin", "Star"}) {
            SCOPED_TRACE(child);
            const std::set<const void*> textures = TexturesOf(*blinger, child);
            ASSERT_EQ(textures.size(), 1u) << "one picture for the whole pool";
            const std::string path = std::string("UI/Sprites/") + child;
            EXPECT_EQ(CachedTexture(path.c_str()), *textures.begin()) << "the cached picture is the one shown";
        }
        last = blinger;
        ++checked;
    }
    EXPECT_EQ(checked, 2) << "both runs' pools looked at";
}

// The stars shown over the rider at rest (the game over's frame) are read ahead while the game
// scene loads: when the rider comes to rest, their mesh and sound come from the cache.
TEST(RestartResources, TheRestsStarsAreReadBeforeTheRiderComesToRest) {
    e2e::RunLoop loop({});
    PlaySeedThree(loop, 1);
    bool rested = false;
    size_t cachedBefore = 0, cachedAfter = 0;
    auto atRest = vg::Driver::onStopRecordingGhost.Subscribe([&] { rested = true; });
    loop.LoadGameScene();
    for (int frame = 0; frame < 60 * 600 && !rested; ++frame) {
        loop.Frame();
        e2e::RunLoop::CrashPast(40);
        vg::Vehicle* v = e2e::RunLoop::Vehicle();
        if (cachedBefore == 0 && v && v->crashed) {
            engine::BackgroundJobs::DrainUnwaited();
            cachedBefore = engine::Resources::CachedCount();
            EXPECT_TRUE(engine::Resources::Load<engine::render::Mesh>("Gruvel/Meshes/Effects/DizzyStars"));
            EXPECT_TRUE(engine::Resources::Load<engine::AudioClip>("Audio/Sfx/DizzyTweets"));
            cachedAfter = engine::Resources::CachedCount();
        }
    }
    ASSERT_TRUE(rested);
    ASSERT_GT(cachedBefore, 0u) << "the crash seen";
    EXPECT_EQ(cachedAfter, cachedBefore) << "the stars' mesh and sound were read already";
}
