#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "core/Global.h"
#include "engine/render/Image.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/resources/Resources.h"
#include "engine/testing/TestWorld.h"
#include "engine/time/Time.h"
#include "engine/ui/Image.h"
#include "engine/ui/UiTestKit.h"
#include "ui/BaseAsyncResourceImageLoader.h"

namespace fs = std::filesystem;

namespace {

class PictureLoader : public vg::BaseAsyncResourceImageLoader {
public:
    std::optional<std::string> GetResourceFormat() override { return "Pictures/{0}.png"; }
};

class BackdropLoader : public vg::BaseAsyncResourceTextureLoader {
public:
    std::vector<std::string> folders;
    std::optional<std::string> GetResourceFormat() override { return "{0}/Backdrops/{1}.png"; }
    std::optional<std::vector<std::string>> GetFolders() override { return folders; }
    std::optional<std::string> GetShaderName() override { return "Unlit/Texture"; }
};

// Packaged pictures of a test's own, written as PNG files under an extra resource folder.
struct LoaderWorld {
    std::string root = engine::testing::MakeTempDir("vg-pictures");
    std::unique_ptr<engine::testing::World> world;
    LoaderWorld() {
        for (const char* file : {"Pictures/Banner.png", "Pictures/Plain.png", "Theme/Backdrops/Sunset.png"}) {
            fs::create_directories(fs::path(root) / fs::path(file).parent_path());
            engine::render::Image img(8, 4, engine::Color(0.2f, 0.6f, 1));
            std::string error;
            EXPECT_TRUE(img.WritePng((fs::path(root) / file).string(), error)) << error;
        }
        engine::testing::WorldOptions o;
        o.extraAssetRoots = {root};
        world = std::make_unique<engine::testing::World>(o);
        world->Create("Global").AddComponent<vg::Global>();
        vg::BaseAsyncResourceImageLoader::data.clear();
        vg::BaseAsyncResourceTextureLoader::data.clear();
        vg::PackagedPictureLoads::backgroundLoads = 0;
    }
    ~LoaderWorld() {
        world.reset();
        fs::remove_all(root);
    }
    // Background loads finish on worker threads in real time: frames until `done`, a little
    // real time between them (a frame bound for cached cases).
    template <class T>
    bool StepUntil(T&& done, int frames = 3000) {
        for (int i = 0; i < frames && !done(); ++i) {
            world->Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
};

TEST(PackagedPictures, TwoConcurrentLoadsBothDeliverAndTheCacheKeepsOne) {
    LoaderWorld w;
    engine::ui::UiTestKit kit(*w.world);
    auto& canvas = kit.CreateCanvas("Canvas");
    auto& a = kit.CreateImage("Banner", canvas, {0, 0}, {80, 40});
    auto& b = kit.CreateImage("Banner", canvas, {0, 0}, {80, 40});
    a.Owner().AddComponent<PictureLoader>();
    b.Owner().AddComponent<PictureLoader>();
    w.world->Step();
    EXPECT_FALSE(a.Enabled());  // disabled until the picture arrives
    ASSERT_TRUE(w.StepUntil([&] { return a.Enabled() && b.Enabled(); }));
    EXPECT_EQ(vg::PackagedPictureLoads::backgroundLoads, 2);  // both asked before either had loaded
    EXPECT_EQ(vg::BaseAsyncResourceImageLoader::data.size(), 1u);
    ASSERT_NE(a.GetSprite(), nullptr);
    EXPECT_EQ(a.GetSprite()->rect.width, 8);
    EXPECT_EQ(a.GetSprite()->pivot, glm::vec2(0, 0));

    // Shown again: the cached bytes, decoded without another load.
    auto& c = kit.CreateImage("Banner", canvas, {0, 0}, {80, 40});
    c.Owner().AddComponent<PictureLoader>();
    ASSERT_TRUE(w.StepUntil([&] { return c.Enabled(); }, 3));
    EXPECT_EQ(vg::PackagedPictureLoads::backgroundLoads, 2);

    // Without a format, the resource named exactly like the object.
    auto& plain = kit.CreateImage("Pictures/Plain", canvas, {0, 0}, {80, 40});
    plain.Owner().AddComponent<vg::BaseAsyncResourceImageLoader>();
    ASSERT_TRUE(w.StepUntil([&] { return plain.Enabled(); }));
}

TEST(PackagedPictures, ADestroyedRequesterDropsTheResultAndAMissingPictureLeavesTheImageOff) {
    LoaderWorld w;
    engine::ui::UiTestKit kit(*w.world);
    auto& canvas = kit.CreateCanvas("Canvas");
    auto& gone = kit.CreateImage("Banner", canvas, {0, 0}, {80, 40});
    gone.Owner().AddComponent<PictureLoader>();
    w.world->Step();
    engine::SceneObject::Destroy(&gone.Owner());
    ASSERT_TRUE(w.StepUntil([] { return !vg::BaseAsyncResourceImageLoader::data.empty(); }));  // bytes still cached
    w.world->Step(3);

    auto& missing = kit.CreateImage("NoSuchBanner", canvas, {0, 0}, {80, 40});
    missing.Owner().AddComponent<PictureLoader>();
    w.world->Step(30);
    EXPECT_FALSE(missing.Enabled());
    EXPECT_EQ(missing.GetSprite(), nullptr);

    // The static form fills any image (here through the same cache).
    auto& any = kit.CreateImage("Any", canvas, {0, 0}, {80, 40});
    vg::BaseAsyncResourceImageLoader::LoadImage(&any, "Pictures/Banner.png");
    ASSERT_TRUE(w.StepUntil([&] { return any.Enabled(); }, 3));
    EXPECT_NE(any.GetSprite(), nullptr);
}

TEST(PackagedPictures, TextureLoaderFallsBackToTheNextFolderOneFrameLater) {
    // Frames after the loader starts until the renderer shows the picture. The found path's bytes
    // are cached first, so that only the folder walk takes frames.
    auto framesFor = [](std::vector<std::string> folders) {
        LoaderWorld w;
        {
            // Load the picture once through a first loader, to cache its bytes.
            auto& first = w.world->Create("Sunset");
            auto& r = first.AddComponent<engine::render::MeshRenderer>();
            first.AddComponent<BackdropLoader>().folders = {"Theme"};
            w.world->Step();
            EXPECT_TRUE(w.StepUntil([&] { return r.Enabled(); }));
        }
        auto& o = w.world->Create("Sunset");
        auto& renderer = o.AddComponent<engine::render::MeshRenderer>();
        o.AddComponent<BackdropLoader>().folders = std::move(folders);
        w.world->Step();  // the loader starts in this frame
        int frames = 0;
        while (!renderer.Enabled() && frames < 100) {
            w.world->Step();
            ++frames;
        }
        EXPECT_TRUE(renderer.Enabled());
        EXPECT_EQ(vg::PackagedPictureLoads::backgroundLoads, 1);  // the second loader used the cache
        auto material = renderer.SharedMaterial();
        EXPECT_TRUE(material && material->ShaderName() == "Unlit/Texture");
        return frames;
    };
    int direct = framesFor({"Theme"});
    int fallback = framesFor({"Common", "Theme"});  // "Common" has no such picture
    EXPECT_EQ(direct, 0);
    EXPECT_EQ(fallback, 1);
}

}  // namespace
