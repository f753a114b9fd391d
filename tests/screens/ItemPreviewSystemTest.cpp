// Item icons through the real capture rig drawn offscreen: every catalogue item gives a filled,
// centred icon; the memory and disk caches serve later requests without rendering; damaged or
// cut-short icon files are rendered again; eviction follows insertion order.
#include "screens/items/ItemPreviewSystem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "data/CostumeItemInfo.h"
#include "data/VehicleInfo.h"
#include "engine/app/Engine.h"
#include "engine/device/Device.h"
#include "engine/io/Files.h"
#include "engine/render/Image.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "engine/scene/SceneObject.h"
#include "engine/testing/TestWorld.h"
#include "engine/ui/Sprite.h"
#include "screens/items/ItemPreviewObject.h"

namespace {

using vg::ItemPreviewSystem;
using Kind = ItemPreviewSystem::ItemType;

// The cast is unchecked, so the sprite must hold a Texture2D. The result is a reference into what
// the sprite's handle points to, so keep the sprite alive while using it.
const engine::render::Texture2D& TextureOf(const engine::ui::Sprite& sprite) {
    return *std::static_pointer_cast<engine::render::Texture2D>(sprite.texture.handle);
}

// Share of covered pixels and the covered pixels' centre, in 0..1 of the picture.
struct Coverage {
    double share = 0;
    double cx = 0, cy = 0;
};
// Counts a pixel as covered when its alpha is above one half: byte 128 counts, 127 does not.
// Covered pixels all weigh the same, so soft edges do not pull the centre. A picture with nothing
// covered skips the division and reports share 0 and centre (0, 0), which fails the centring
// checks too.
Coverage Measure(const engine::render::Image& img) {
    Coverage c;
    double weight = 0;
    for (int y = 0; y < img.Height(); ++y)
        for (int x = 0; x < img.Width(); ++x) {
            double a = img.Row(y)[x * 4 + 3] / 255.0;
            if (a <= 0.5) continue;
            weight += 1;
            // The half steps to the middle of the pixel, so a fully covered picture averages to
            // exactly 0.5. Without it a 128-pixel row would average about 0.496.
            c.cx += (x + 0.5) / img.Width();
            c.cy += (y + 0.5) / img.Height();
        }
    if (weight > 0) {
        c.cx /= weight;
        c.cy /= weight;
    }
    c.share = weight / (double(img.Width()) * img.Height());
    return c;
}

class ItemPreviewSystemTest : public ::testing::Test {
protected:
    // Memory size and icon limit are set before the rig exists, so nothing cached by an earlier
    // test carries over. A failed assertion here keeps the test body from running, so tests may
    // use system without checking it.
    void SetUp() override {
        engine::Device::SetTotalMemoryMB(4096);
        ItemPreviewSystem::ResetMaxCachedSprites();
        world = std::make_unique<engine::testing::World>();
        engine::render::RenderOptions o;
        o.backend = engine::render::Backend::Offscreen;
        o.width = 64;
        o.height = 64;
        // With the fallback off, a missing offscreen backend shows up as a null result, and that
        // is how drawing learns whether real pictures can be expected.
        o.fallBackToNull = false;
        std::string error;
        drawing = engine::render::Install(o, &error) != nullptr;
        if (!drawing) {
            // Layout and caching still run on the null renderer; the picture checks skip.
            o.backend = engine::render::Backend::Null;
            engine::render::Install(o, &error);
        }
        rig = &world->Instantiate("Gruvel/Previews/ItemPreviewRig");
        world->Step();
        system = rig->GetComponent<ItemPreviewSystem>();
        ASSERT_NE(system, nullptr);
    }
    // The world goes first, taking the rig and its system with it. The limit is then cleared so
    // that the next test works it out afresh.
    void TearDown() override {
        world.reset();
        engine::Device::SetTotalMemoryMB(0);
        ItemPreviewSystem::ResetMaxCachedSprites();
    }

    // Takes the requested size, not the size of the picture inside: the two differ on small
    // devices.
    std::string CacheFile(Kind kind, int index, int size) const {
        return system->DiskCache()->GetPath() + "/" + ItemPreviewSystem::GenerateFilename(kind, index, size);
    }

    std::unique_ptr<engine::testing::World> world;
    // Neither rig nor system is owned here. Both point into the world and dangle once the world is
    // reset or the rig is destroyed.
    engine::SceneObject* rig = nullptr;
    ItemPreviewSystem* system = nullptr;
    bool drawing = false;
};

TEST_F(ItemPreviewSystemTest, FileNamesNameTheKindTheIndexAndTheRequestedSize) {
    EXPECT_EQ(ItemPreviewSystem::GenerateFilename(Kind::Vehicle, 12, 256), "Vehicle_12_256.png");
    EXPECT_EQ(ItemPreviewSystem::GenerateFilename(Kind::FemaleCostume, 3, 128), "FemaleCostume_3_128.png");
    EXPECT_EQ(ItemPreviewSystem::GenerateFilename(Kind::MaleCostume, 0, 64), "MaleCostume_0_64.png");
    EXPECT_EQ(ItemPreviewSystem::CostumeType(0), Kind::MaleCostume);
    EXPECT_EQ(ItemPreviewSystem::CostumeType(1), Kind::FemaleCostume);
}

TEST_F(ItemPreviewSystemTest, MemoryLimitFollowsTheDevicesMemory) {
    struct Case {
        int mb, limit;
    };
    // The pairs sit on the edges of the steps, whose upper ends are inclusive: 512 MB still gives
    // 20 icons and 513 gives 30, while 2048 gives 40 and 2049 gives 80.
    for (Case c : {Case{512, 20}, Case{513, 30}, Case{1024, 30}, Case{2048, 40}, Case{2049, 80}}) {
        engine::Device::SetTotalMemoryMB(c.mb);
        ItemPreviewSystem::ResetMaxCachedSprites();
        EXPECT_EQ(ItemPreviewSystem::MAX_CACHED_SPRITES(), c.limit) << c.mb << " MB";
        // Fixed for the process once asked.
        engine::Device::SetTotalMemoryMB(8000);
        EXPECT_EQ(ItemPreviewSystem::MAX_CACHED_SPRITES(), c.limit);
    }
}

TEST_F(ItemPreviewSystemTest, EveryCatalogueItemRendersAFilledCentredIcon) {
    if (!drawing) GTEST_SKIP() << "no offscreen OpenGL here";
    auto vehicles = vg::VehicleInfoSet::Instance();
    auto costumes = vg::CostumeInfoSet::Instance();
    ASSERT_TRUE(vehicles && costumes);
    ASSERT_GT(vehicles->Count(), 0);
    ASSERT_GT(costumes->Count(), 0);
    // A failed ASSERT inside the lambda leaves only the lambda, so the loops below go on to the
    // next item and one bad icon does not hide the others.
    auto check = [&](Kind kind, int index) {
        auto sprite = system->CreateItemSprite(kind, index, 128);
        ASSERT_NE(sprite, nullptr);
        const auto& img = TextureOf(*sprite).Level(0);
        ASSERT_EQ(img.Width(), 128);
        ASSERT_EQ(img.Height(), 128);
        Coverage c = Measure(img);
        std::string what = ItemPreviewSystem::GenerateFilename(kind, index, 128);
        // The item fills a good part of the tile and stands in its middle, with room around it.
        EXPECT_GT(c.share, 0.12) << what;
        EXPECT_LT(c.share, 0.85) << what;
        // At 128 pixels the centre may be off by about 15 pixels across and 19 down.
        EXPECT_NEAR(c.cx, 0.5, 0.12) << what;
        EXPECT_NEAR(c.cy, 0.5, 0.15) << what;
        // The corners stay clear: the icon shows the item alone.
        EXPECT_EQ(img.Row(0)[3], 0) << what;
        // 127 * 4 + 3 = 511 is the last byte of a row of four-byte pixels, the alpha of the bottom
        // right corner. With the check above, two opposite corners are tested.
        EXPECT_EQ(img.Row(127)[127 * 4 + 3], 0) << what;
    };
    for (int i = 0; i < vehicles->Count(); ++i) check(Kind::Vehicle, i);
    // The index runs over the whole costume list. The driver picks only the kind, so male and
    // female costumes share one numbering.
    for (int i = 0; i < costumes->Count(); ++i)
        check(ItemPreviewSystem::CostumeType(costumes->data[size_t(i)].driver), i);
}

TEST_F(ItemPreviewSystemTest, SecondRequestsComeFromTheCachesWithoutRendering) {
    auto first = system->CreateItemSprite(Kind::Vehicle, 0, 128);
    ASSERT_NE(first, nullptr);
    int renders = system->RenderCount();
    // Exactly one render means that neither cache held this icon when the test began.
    EXPECT_EQ(renders, 1);
    // Compares pointers: a memory hit hands back the same sprite, not an equal copy.
    EXPECT_EQ(system->CreateItemSprite(Kind::Vehicle, 0, 128), first);
    EXPECT_EQ(system->TryGetSprite(Kind::Vehicle, 0, 128), first);
    EXPECT_EQ(system->RenderCount(), renders);

    // Another size is another icon with its own file.
    auto big = system->CreateItemSprite(Kind::Vehicle, 0, 256);
    EXPECT_NE(big, first);
    EXPECT_EQ(system->RenderCount(), renders + 1);
    if (!drawing) return;  // nothing is written without a picture
    EXPECT_TRUE(engine::Files::Exists(CacheFile(Kind::Vehicle, 0, 128)));
    EXPECT_TRUE(engine::Files::Exists(CacheFile(Kind::Vehicle, 0, 256)));
    EXPECT_FALSE(engine::Files::Exists(CacheFile(Kind::Vehicle, 0, 128) + ".part"));

    // After a low-memory notice the icons come from the disk, not from rendering.
    engine::Engine::NotifyLowMemory();
    EXPECT_EQ(system->CachedSpriteCount(), 0u);
    // TryGetSprite looks in memory only. The file is still on disk at this point, yet the answer
    // is null.
    EXPECT_EQ(system->TryGetSprite(Kind::Vehicle, 0, 128), nullptr);
    auto again = system->CreateItemSprite(Kind::Vehicle, 0, 128);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(system->RenderCount(), renders + 1);
    // The test's own pointer keeps the first sprite alive through the low-memory notice, so its
    // pixels are still there to compare.
    EXPECT_EQ(TextureOf(*again).Level(0).Pixels(), TextureOf(*first).Level(0).Pixels());
}

TEST_F(ItemPreviewSystemTest, DamagedOrCutShortIconFilesAreRenderedAgain) {
    if (!drawing) GTEST_SKIP() << "no offscreen OpenGL here";
    auto good = system->CreateItemSprite(Kind::Vehicle, 1, 128);
    ASSERT_NE(good, nullptr);
    std::string file = CacheFile(Kind::Vehicle, 1, 128);
    auto bytes = engine::Files::ReadAllBytes(file);
    // More than 64 bytes means that the half kept below has at least 32, enough to hold the PNG
    // signature. That case therefore differs from plain garbage.
    ASSERT_TRUE(bytes && bytes->size() > 64);

    struct Damage {
        const char* what;
        std::vector<uint8_t> content;
    };
    std::vector<uint8_t> cut(bytes->begin(), bytes->begin() + long(bytes->size() / 2));
    std::vector<uint8_t> garbage(bytes->size(), 0x5a);
    // A valid PNG that decodes without error, so only a check of its dimensions can reject it.
    engine::render::Image wrongSize(16, 16, engine::Color::White());
    for (const Damage& d : {Damage{"cut short", cut}, Damage{"garbage", garbage}, Damage{"empty", {}},
                            Damage{"another size", wrongSize.EncodePng()}}) {
        // Empties the memory cache first. Otherwise the request would be answered from there and
        // the damaged file never read.
        engine::Engine::NotifyLowMemory();
        ASSERT_TRUE(engine::Files::WriteAllBytes(file, d.content));
        int renders = system->RenderCount();
        auto sprite = system->CreateItemSprite(Kind::Vehicle, 1, 128);
        ASSERT_NE(sprite, nullptr) << d.what;
        EXPECT_EQ(system->RenderCount(), renders + 1) << d.what;
        EXPECT_EQ(TextureOf(*sprite).Level(0).Pixels(), TextureOf(*good).Level(0).Pixels()) << d.what;
        // The file is whole again.
        EXPECT_EQ(engine::Files::ReadAllBytes(file), bytes) << d.what;
    }
}

TEST_F(ItemPreviewSystemTest, SmallDevicesRenderTheStandardSizeAtSixtyFourPixels) {
    // Set after the rig was built with 4096 MB, so the picture size has to follow the memory at
    // the time of the request.
    engine::Device::SetTotalMemoryMB(512);
    auto vehicles = vg::VehicleInfoSet::Instance();
    ASSERT_TRUE(vehicles && vehicles->Count() > 0);
    int v = vehicles->Count() - 1;
    auto small = system->CreateItemSprite(Kind::Vehicle, v, 128);
    auto large = system->CreateItemSprite(Kind::Vehicle, v, 256);
    ASSERT_TRUE(small && large);
    // Only the 128 request is reduced; 256 keeps its full size on the same device.
    EXPECT_EQ(TextureOf(*small).Width(), 64);
    EXPECT_EQ(TextureOf(*large).Width(), 256);
    if (!drawing) return;
    engine::render::Image onDisk;
    // The file name still says 128 although the picture inside is 64 wide.
    auto bytes = engine::Files::ReadAllBytes(CacheFile(Kind::Vehicle, v, 128));
    ASSERT_TRUE(bytes);
    std::string error;
    ASSERT_TRUE(onDisk.Decode(bytes->data(), bytes->size(), error)) << error;
    EXPECT_EQ(onDisk.Width(), 64);
    // Read back from the disk as the small picture it is, not as damage.
    engine::Engine::NotifyLowMemory();
    int renders = system->RenderCount();
    EXPECT_EQ(TextureOf(*system->CreateItemSprite(Kind::Vehicle, v, 128)).Width(), 64);
    EXPECT_EQ(system->RenderCount(), renders);
}

TEST_F(ItemPreviewSystemTest, TheMemoryCacheEvictsTheOldestInsertedIconEvenWhenItWasAskedForAgain) {
    engine::Device::SetTotalMemoryMB(512);  // 20 icons
    ItemPreviewSystem::ResetMaxCachedSprites();
    ASSERT_EQ(ItemPreviewSystem::MAX_CACHED_SPRITES(), 20);
    // Twenty sizes of one vehicle are twenty icons.
    for (int size = 100; size < 120; ++size) ASSERT_NE(system->CreateItemSprite(Kind::Vehicle, 0, size), nullptr);
    EXPECT_NE(system->CreateItemSprite(Kind::Vehicle, 0, 100), nullptr);  // a hit does not refresh it
    EXPECT_EQ(system->CachedSpriteCount(), 20u);
    // Sizes 100 to 119 fill the twenty places, so 120 pushes one out. Insertion order drops 100,
    // while dropping the least recently used would have dropped 101, as 100 was just asked for.
    system->CreateItemSprite(Kind::Vehicle, 0, 120);
    EXPECT_EQ(system->CachedSpriteCount(), 20u);
    EXPECT_EQ(system->TryGetSprite(Kind::Vehicle, 0, 100), nullptr);
    EXPECT_NE(system->TryGetSprite(Kind::Vehicle, 0, 101), nullptr);
    EXPECT_NE(system->TryGetSprite(Kind::Vehicle, 0, 120), nullptr);
}

TEST_F(ItemPreviewSystemTest, RenderingALentObjectReturnsItToItsPoolAndFreesTheVehicleCopy) {
    auto* obj = system->GetPreviewObject(Kind::Vehicle, 0);
    ASSERT_NE(obj, nullptr);
    auto* vehicle = dynamic_cast<vg::VehiclePreviewObject*>(obj);
    ASSERT_NE(vehicle, nullptr);
    ASSERT_NE(vehicle->vehicle.Get(), nullptr);
    EXPECT_TRUE(obj->Owner().ActiveSelf());
    // The display copy is inert and drawn only by the preview cameras.
    int preview = 20;
    for (auto* r : vehicle->vehicle->GetComponentsInChildren<engine::render::Renderer>(true))
        EXPECT_EQ(r->Owner().Layer(), preview);
    // This overload draws an object that is already lent and also ends the loan: the object is
    // switched off and its vehicle copy destroyed, so the caller must not go on using that copy.
    system->CreateItemSprite(*obj, 64);
    EXPECT_FALSE(obj->Owner().ActiveSelf());
    EXPECT_EQ(vehicle->vehicle.Get(), nullptr);
    // The pool lends the same object again, dressed anew.
    auto* again = system->GetPreviewObject(Kind::Vehicle, 1);
    EXPECT_EQ(again, obj);
    EXPECT_EQ(again->SkinnedIndex(), 1);
    // Lending another while it is out makes a second object.
    auto* second = system->GetPreviewObject(Kind::Vehicle, -1);
    EXPECT_NE(second, obj);
    // Both objects are out on loan here and the pool still counts two, so it keeps lent objects in
    // its list and does not remove them.
    EXPECT_EQ(system->Pool(Kind::Vehicle)->pool.size(), 2u);
}

TEST_F(ItemPreviewSystemTest, ANewAppVersionStartsWithAnEmptyFolder) {
    system->CreateItemSprite(Kind::Vehicle, 0, 64);
    // Copied into a string while the system is alive, because the path is needed after the rig is
    // gone.
    std::string root = system->DiskCache()->CachePath();
    std::string old = root + "/0.9.0";
    ASSERT_TRUE(engine::Files::CreateDirectories(old));
    ASSERT_TRUE(engine::Files::WriteAllBytes(old + "/Vehicle_0_64.png", std::vector<uint8_t>{1, 2, 3}));
    // The next scene's system opens the cache of this version and removes the others.
    engine::SceneObject::DestroyImmediate(rig);
    auto& next = world->Instantiate("Gruvel/Previews/ItemPreviewRig");
    world->Step();
    auto* nextSystem = next.GetComponent<ItemPreviewSystem>();
    ASSERT_NE(nextSystem, nullptr);
    nextSystem->CreateItemSprite(Kind::Vehicle, 0, 64);
    EXPECT_FALSE(engine::Files::DirectoryExists(old));
    // The shared instance must point to the new system, not to the destroyed one.
    EXPECT_EQ(ItemPreviewSystem::instance.Get(), next.GetComponent<ItemPreviewSystem>());
}

}  // namespace
