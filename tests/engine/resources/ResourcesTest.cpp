#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "engine/core/FreeMemory.h"

#include "engine/resources/BackgroundJobs.h"
#include "engine/resources/DataAsset.h"
#include "engine/resources/Resources.h"
#include "engine/resources/Template.h"
#include "engine/testing/TestWorld.h"

namespace {

int destroyed = 0;

class TestCatalogue : public engine::DataAsset {
public:
    static void Describe(engine::Fields<TestCatalogue>& f) {
        f.Field("items", &TestCatalogue::items);
        f.Field("price", &TestCatalogue::price);
    }
    std::vector<std::string> items;
    int price = 0;
    size_t lookup = 0;  // built when enabled

protected:
    void OnEnable() override { lookup = items.size(); }
    void OnDestroy() override { ++destroyed; }
};
ENGINE_REGISTER_DATA_ASSET(TestCatalogue, "TestCatalogue");

// A data-only resource that notes the thread it is freed on.
std::vector<std::thread::id> freedOn;
int made = 0;
struct NotedText {
    NotedText() { ++made; }
    ~NotedText() { freedOn.push_back(std::this_thread::get_id()); }
    static engine::ResourceLoader MakeLoader() {
        engine::ResourceLoader loader;
        loader.extensions = {".txt", ".json"};
        loader.read = [](const engine::ResourceFile&, std::vector<uint8_t>&&, std::string&) -> std::shared_ptr<void> {
            return std::make_shared<NotedText>();
        };
        loader.dataOnly = true;
        return loader;
    }
};

// Runs frames until the operation is done, letting the unwaited worker finish between them.
bool StepUntilDone(engine::testing::World& world, const std::shared_ptr<engine::AsyncOperation>& op, int frames) {
    for (int i = 0; i < frames && !op->IsDone(); ++i) {
        world.Step();
        engine::BackgroundJobs::DrainUnwaited();
    }
    world.Step();
    return op->IsDone();
}

int shopsBuilt = 0;

// A catalogue kind of its own, asked for by some as itself and by others as a catalogue.
class TestShopCatalogue : public TestCatalogue {
public:
    static void Describe(engine::Fields<TestShopCatalogue>& f) {
        f.template Inherit<TestCatalogue>();
        f.Field("discount", &TestShopCatalogue::discount);
    }
    int discount = 0;

protected:
    void OnEnable() override {
        TestCatalogue::OnEnable();
        ++shopsBuilt;
    }
};
ENGINE_REGISTER_DATA_ASSET(TestShopCatalogue, "TestShopCatalogue");

}  // namespace

TEST(Resources, PathsAreConfinedToTheTree) {
    struct Case {
        const char* path;
        bool valid;
    } cases[] = {{"Test/Tree", true}, {"../etc/passwd", false}, {"/etc/passwd", false}, {"Test/../Test/Tree", false},
                 {"Test//Tree", false}, {"Test\\Tree", false}, {"", false}, {"Test/./Tree", false}, {"Test/", false}};
    for (auto& c : cases) EXPECT_EQ(engine::Resources::IsValidPath(c.path), c.valid) << c.path;
    engine::testing::World world;
    EXPECT_EQ(engine::Resources::Load<engine::TextAsset>("../CMakeLists"), nullptr);
    EXPECT_EQ(engine::Resources::Load<engine::TextAsset>("test/tree"), nullptr) << "case-sensitive";
    EXPECT_NE(engine::Resources::Load<engine::TextAsset>("Test/Tree"), nullptr);
}

TEST(Resources, DataAssetsLoadTypedCachedAndInNameOrder) {
    engine::testing::World world;
    auto alpha = engine::Resources::Load<TestCatalogue>("Test/Data/Alpha");
    ASSERT_TRUE(alpha);
    EXPECT_EQ(alpha->items, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(alpha->lookup, 2u) << "enabled notice after the fields";
    EXPECT_EQ(alpha->Name(), "Alpha");
    EXPECT_EQ(engine::Resources::Load<TestCatalogue>("Test/Data/Alpha"), alpha) << "cached by path";

    auto all = engine::Resources::LoadAll<TestCatalogue>("Test/Data");
    std::vector<std::string> names;
    for (auto& a : all) names.push_back(a->Name());
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "Beta"})) << "broken and non-catalogue files are left out";
    EXPECT_EQ(engine::Resources::Load<TestCatalogue>("Test/Data/Gamma"), nullptr);
}

TEST(Resources, UnloadUnusedAssetsDropsWhatNothingHoldsAndNotifies) {
    engine::testing::World world;
    destroyed = 0;
    auto kept = engine::Resources::Load<TestCatalogue>("Test/Data/Alpha");
    engine::Resources::Load<TestCatalogue>("Test/Data/Beta");
    auto op = engine::Resources::UnloadUnusedAssets();
    EXPECT_FALSE(op->IsDone()) << "finishes at the next frame";
    world.Step();
    EXPECT_TRUE(op->IsDone());
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(engine::Resources::Load<TestCatalogue>("Test/Data/Alpha"), kept);
}

// Freed heap inside the allocator (below a block still held) stays resident until given back;
// the unload gives it back, so a session that drops a run's scene does not keep its memory.
// `framesBeforeDone`: the frames the operation takes at the least. An unload that does not give
// it back (`givesBack` false) leaves it resident, and the frame thread's unload after it does.
void ExpectTheFreedHeapGivenBack(const std::function<std::shared_ptr<engine::AsyncOperation>()>& unload,
                                 int framesBeforeDone, bool givesBack = true) {
    engine::testing::World world;  // 60 frames a second
    constexpr size_t kBlock = 32 * 1024, kBlocks = 2048;  // 64 MiB in blocks the heap itself serves
    std::vector<std::unique_ptr<char[]>> blocks;
    for (size_t i = 0; i < kBlocks; ++i) {
        blocks.emplace_back(new char[kBlock]);
        std::memset(blocks.back().get(), int(i), kBlock);  // resident
    }
    auto last = std::make_unique<char[]>(64);  // holds the heap's top, so freeing cannot shrink it
    blocks.clear();
    const size_t before = engine::ResidentBytes();
    ASSERT_GT(before, 0u);
    auto op = unload();
    for (int i = 0; i + 1 < framesBeforeDone; ++i) {
        world.Step();
        engine::BackgroundJobs::DrainUnwaited();
        EXPECT_FALSE(op->IsDone()) << "frame " << i;
    }
    ASSERT_TRUE(StepUntilDone(world, op, 100));
    if (!givesBack) {
        EXPECT_GT(engine::ResidentBytes() + 24u * 1024 * 1024, before) << "the heap was trimmed off the frame thread";
        op = engine::Resources::UnloadUnusedAssets();
        ASSERT_TRUE(StepUntilDone(world, op, 100));
    }
    const size_t after = engine::ResidentBytes();
    // Not all of it: the allocator keeps some of its pages and the test's own threads hold others.
    EXPECT_LT(after + 24u * 1024 * 1024, before) << "before " << before << " bytes, after " << after;

    // Memory still held is untouched: a second round of the same blocks is served again.
    for (size_t i = 0; i < kBlocks / 4; ++i) {
        blocks.emplace_back(new char[kBlock]);
        std::memset(blocks.back().get(), 7, kBlock);
    }
    op = unload();
    ASSERT_TRUE(StepUntilDone(world, op, 100));
    for (const auto& b : blocks) EXPECT_EQ(b[kBlock - 1], 7);
    EXPECT_EQ(last[0] = 1, 1);
}

TEST(Resources, UnloadUnusedAssetsGivesTheFreedHeapBackToTheSystem) {
    ExpectTheFreedHeapGivenBack([] { return engine::Resources::UnloadUnusedAssets(); }, 1);
}

// In the background the plain data is freed on a worker after the delay, and the operation says
// it finished only once it has; the heap's trim, which would hold the allocator's lock against the
// frame thread, waits for the next unload on the frame thread.
TEST(Resources, AnUnloadInTheBackgroundLeavesTheHeapsTrimToTheNextUnloadOnTheFrameThread) {
    ExpectTheFreedHeapGivenBack([] { return engine::Resources::UnloadUnusedAssetsInBackground(0.25f); }, 16, false);
}

// Reads nothing waits for, asked for one resource while the first is under way, read it once and
// all hear of the one instance; a read that frames wait for is never folded into them.
TEST(Resources, ReadsNothingWaitsForOfOneResourceUnderWayReadItOnce) {
    engine::testing::World world;
    engine::Resources::ClearCache();
    made = 0;
    std::vector<std::shared_ptr<void>> answers;
    auto ask = [&](bool unwaited) {
        engine::Resources::StartAsync(
            typeid(NotedText), engine::Resources::LoaderOf<NotedText>(), "Test/Data/Gamma",
            [&](std::shared_ptr<void> r, std::string error) {
                EXPECT_TRUE(r) << error;
                answers.push_back(std::move(r));
            },
            unwaited);
    };
    ask(true);
    ask(true);
    ask(false);
    ask(true);
    engine::BackgroundJobs::Drain();
    engine::BackgroundJobs::DrainUnwaited();
    ASSERT_EQ(answers.size(), 4u);
    EXPECT_EQ(made, 2) << "the three reads nothing waits for read it once, the waited one on its own";
    for (const auto& a : answers) EXPECT_EQ(a, answers.front());
    ask(true);
    engine::BackgroundJobs::DrainUnwaited();
    ASSERT_EQ(answers.size(), 5u);
    EXPECT_EQ(made, 2) << "read by now, it comes from the cache";
    EXPECT_EQ(answers.back(), answers.front());
    answers.clear();
    engine::Resources::ClearCache();
}

// The background unload drops from the cache what the unload at the next frame drops, at the same
// frame (or inside the call, when asked to drop now): what holds other resources or devices goes
// there and then, what holds plain data only waits for the delay and then goes a little each frame.
TEST(Resources, AnUnloadInTheBackgroundDropsWhatTheUnloadDropsAndFreesPlainDataLater) {
    struct Case {
        const char* name;
        bool background;
        bool now;
    } cases[] = {{"at the next frame", false, false}, {"in the background", true, false}, {"dropped now", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::testing::World world;
        destroyed = 0;
        made = 0;
        freedOn.clear();
        auto kept = engine::Resources::Load<TestCatalogue>("Test/Data/Alpha");
        auto keptText = engine::Resources::Load<NotedText>("Test/Data/Gamma");
        ASSERT_TRUE(engine::Resources::Load<TestCatalogue>("Test/Data/Beta"));
        ASSERT_TRUE(engine::Resources::Load<NotedText>("Test/Tree"));
        ASSERT_TRUE(engine::Resources::Load<engine::Template>("Test/Tree"));
        ASSERT_EQ(made, 2);
        auto op = c.now          ? engine::Resources::DropUnusedAssetsNowFreeLater(0.5f)
                  : c.background ? engine::Resources::UnloadUnusedAssetsInBackground(0.5f)
                                 : engine::Resources::UnloadUnusedAssets();
        if (c.now) {
            EXPECT_EQ(destroyed, 1) << "Beta, inside the call";
            EXPECT_EQ(made, 2);
            ASSERT_TRUE(engine::Resources::Load<NotedText>("Test/Tree"));
            EXPECT_EQ(made, 3) << "the tree's text went inside the call and is read again";
            EXPECT_TRUE(freedOn.empty()) << "its plain data waits for the delay";
        } else {
            ASSERT_TRUE(engine::Resources::Load<NotedText>("Test/Tree"));
            EXPECT_EQ(made, 2) << "nothing goes inside the call";
        }
        world.Step();
        EXPECT_EQ(destroyed, 1) << "Beta, on the main thread at the drop";
        EXPECT_EQ(engine::Resources::Load<TestCatalogue>("Test/Data/Alpha"), kept);
        EXPECT_EQ(engine::Resources::Load<NotedText>("Test/Data/Gamma"), keptText);
        if (c.background) {
            EXPECT_TRUE(freedOn.empty()) << "the plain data waits for the delay";
            world.RunFor(0.4);
            engine::BackgroundJobs::DrainUnwaited();
            EXPECT_TRUE(freedOn.empty()) << "the plain data waits for the delay";
            EXPECT_FALSE(op->IsDone());
            ASSERT_TRUE(StepUntilDone(world, op, 60));
            ASSERT_EQ(freedOn.size(), 1u);
            // On the frame thread: freed on a worker, the frees fought the frames for the allocator.
            EXPECT_EQ(freedOn[0], std::this_thread::get_id());
        } else {
            EXPECT_TRUE(op->IsDone());
            ASSERT_EQ(freedOn.size(), 1u);
            EXPECT_EQ(freedOn[0], std::this_thread::get_id());
        }
        EXPECT_TRUE(engine::Resources::Load<NotedText>("Test/Tree"));
        EXPECT_EQ(made, 3) << "what was dropped loads again";
        EXPECT_EQ(destroyed, 1);
        kept.reset();
        keptText.reset();
    }
}

// Under the player's allocator settings a large block goes back to the system as it is freed,
// even after a larger one was freed before it and with the heap's top held: by default the
// allocator would serve these blocks from the heap and keep their pages.
TEST(Resources, ThePlayersAllocatorGivesLargeBlocksBackAsTheyAreFreed) {
    engine::SetUpMemory();
    {
        auto big = std::make_unique<char[]>(4u * 1024 * 1024);
        std::memset(big.get(), 1, 4u * 1024 * 1024);
    }
    constexpr size_t kBlock = 1024 * 1024, kBlocks = 24;
    std::vector<std::unique_ptr<char[]>> blocks;
    for (size_t i = 0; i < kBlocks; ++i) {
        blocks.emplace_back(new char[kBlock]);
        std::memset(blocks.back().get(), int(i + 1), kBlock);
    }
    auto top = std::make_unique<char[]>(64);
    const size_t held = engine::ResidentBytes();
    ASSERT_GT(held, 0u);
    blocks.clear();
    const size_t freed = engine::ResidentBytes();
    EXPECT_LT(freed + 20u * kBlock, held) << "held " << held << " bytes, after freeing " << freed;
    EXPECT_EQ(top[0] = 2, 2);
}

TEST(Resources, BackgroundLoadsCompleteOnTheMainThreadNeverInsideTheCall) {
    engine::testing::World world;
    auto request = engine::Resources::LoadAsync<TestCatalogue>("Test/Data/Beta");
    auto missing = engine::Resources::LoadAsync<TestCatalogue>("Test/Data/Nowhere");
    auto cached = engine::Resources::LoadAsync<engine::TextAsset>("Test/Tree");
    EXPECT_FALSE(request->IsDone());
    EXPECT_FALSE(missing->IsDone());
    engine::BackgroundJobs::Drain();
    EXPECT_TRUE(request->IsDone());
    ASSERT_TRUE(request->Asset());
    EXPECT_EQ(request->Asset()->price, 5);
    EXPECT_TRUE(missing->IsDone());
    EXPECT_FALSE(missing->Asset());
    EXPECT_FALSE(missing->Error().empty());
    EXPECT_TRUE(cached->Asset());
}

// A file asked for as its own type and as a base type is read and built once, in either order and
// by a background load too; asked for as a type it is not, it is still refused.
TEST(Resources, ADataAssetAskedForAsTwoTypesIsOneInstance) {
    for (bool derivedFirst : {true, false}) {
        engine::testing::World world;
        shopsBuilt = 0;
        std::shared_ptr<TestShopCatalogue> shop;
        std::shared_ptr<TestCatalogue> catalogue;
        if (derivedFirst) shop = engine::Resources::Load<TestShopCatalogue>("Test/Shops/Corner");
        catalogue = engine::Resources::Load<TestCatalogue>("Test/Shops/Corner");
        if (!derivedFirst) shop = engine::Resources::Load<TestShopCatalogue>("Test/Shops/Corner");
        ASSERT_TRUE(shop) << derivedFirst;
        ASSERT_TRUE(catalogue) << derivedFirst;
        EXPECT_EQ(catalogue.get(), static_cast<TestCatalogue*>(shop.get())) << derivedFirst;
        EXPECT_EQ(shopsBuilt, 1) << derivedFirst;
        EXPECT_EQ(catalogue->items, (std::vector<std::string>{"d", "e", "f"}));
        EXPECT_EQ(catalogue->lookup, 3u);
        EXPECT_EQ(shop->discount, 2);

        auto request = engine::Resources::LoadAsync<TestShopCatalogue>("Test/Shops/Corner");
        engine::BackgroundJobs::Drain();
        EXPECT_EQ(request->Asset(), shop) << "a background load finds the same instance";

        auto alpha = engine::Resources::Load<TestCatalogue>("Test/Data/Alpha");
        ASSERT_TRUE(alpha);
        EXPECT_EQ(engine::Resources::Load<TestShopCatalogue>("Test/Data/Alpha"), nullptr) << "not a shop";
        EXPECT_EQ(engine::Resources::Load<TestCatalogue>("Test/Data/Alpha"), alpha);
    }
}

// The shared instance lives as long as the cache keeps it: cleared, the file is read anew; unloaded
// when only the cache's entries hold it, it goes once with its notice.
TEST(Resources, ASharedDataAssetIsReadAnewAfterTheCacheLetsItGo) {
    engine::testing::World world;
    shopsBuilt = 0;
    auto held = engine::Resources::Load<TestShopCatalogue>("Test/Shops/Corner");
    engine::Resources::ClearCache();
    auto fresh = engine::Resources::Load<TestCatalogue>("Test/Shops/Corner");
    ASSERT_TRUE(fresh);
    EXPECT_NE(fresh.get(), static_cast<TestCatalogue*>(held.get())) << "the cleared cache does not share";
    EXPECT_EQ(shopsBuilt, 2);
    EXPECT_EQ(engine::Resources::Load<TestShopCatalogue>("Test/Shops/Corner").get(), fresh.get());

    destroyed = 0;
    held.reset();
    fresh.reset();
    auto op = engine::Resources::UnloadUnusedAssets();
    world.Step();
    ASSERT_TRUE(op->IsDone());
    EXPECT_EQ(destroyed, 2) << "the held copy went with its holder, the shared one with the unload";
    engine::Resources::Load<TestCatalogue>("Test/Shops/Corner");
    EXPECT_EQ(shopsBuilt, 3) << "built anew after the unload";
}
