#include <gtest/gtest.h>

#include "RoadFixture.h"
#include "engine/physics/Colliders.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/resources/BackgroundJobs.h"
#include "engine/resources/Resources.h"
#include "engine/resources/Template.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "world/ObjectPool.h"

namespace {

// Counts creation-time set-up and remembers the object name it saw when enabled.
class SetupProbe : public engine::Component {
public:
    static inline int awakes = 0;
    std::string nameAtEnable;

protected:
    void Awake() override { ++awakes; }
    void OnEnable() override { nameAtEnable = Owner().Name(); }
};
ENGINE_REGISTER_COMPONENT(SetupProbe, "PoolSetupProbe");

struct Pool : ::testing::Test {
    worldtest::TestAssets assets;
    std::unique_ptr<engine::testing::World> world;
    vg::ObjectPool* pool = nullptr;

    void SetUp() override {
        worldtest::ResetWorldState();
        SetupProbe::awakes = 0;
        for (const char* name : {"Alpha", "Beta"}) {
            assets.WriteJson(std::string("TestRoad/PoolThings/") + name + ".json",
                             {{"name", name}, {"components", worldtest::Json::array({{{"type", "PoolSetupProbe"}}})}});
        }
        assets.WriteJson("TestRoad/Other/Alpha.json", {{"name", "Alpha"}});
        WriteGround();
        world = std::make_unique<engine::testing::World>(engine::testing::WorldOptions{.extraAssetRoots = {assets.dir}});
        pool = &world->Create("Pool").AddComponent<vg::ObjectPool>();
    }
    void TearDown() override {
        world.reset();
        worldtest::ResetWorldState();
    }
    // A 6 x 6 m ridged ground as a section's collision mesh.
    void WriteGround() {
        worldtest::Json vertices = worldtest::Json::array(), triangles = worldtest::Json::array();
        for (int z = 0; z < 4; ++z)
            for (int x = 0; x < 4; ++x) vertices.push_back(worldtest::Json::array({x * 2.0f, 0.1f * ((x + z) % 2), z * 2.0f}));
        for (int z = 0; z < 3; ++z)
            for (int x = 0; x < 3; ++x) {
                int a = z * 4 + x;
                for (int i : {a, a + 4, a + 1, a + 1, a + 4, a + 5}) triangles.push_back(i);
            }
        assets.WriteJson("TestRoad/Grounds/Ground.json",
                         {{"name", "Ground"},
                          {"components", worldtest::Json::array({{{"type", "MeshCollider"}, {"vertices", vertices}, {"triangles", triangles}}})}});
    }
    vg::ObjectPool::TemplateList Things() { return engine::Resources::LoadAll<engine::Template>("TestRoad/PoolThings"); }
};

}  // namespace

TEST_F(Pool, PrewarmMakesOneIdleInstancePerTemplateWithItsSetUpRunAndNoCheckouts) {
    EXPECT_FALSE(pool->HasCheckouts()) << "before initialisation";
    pool->Init(Things(), true);
    EXPECT_EQ(SetupProbe::awakes, 2);
    EXPECT_FALSE(pool->HasCheckouts());
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(pool->IdleCount(i), 1u);
        EXPECT_EQ(pool->CheckoutCount(i), 0);
    }
    ASSERT_EQ(pool->Owner().ChildCount(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        engine::SceneObject* idle = pool->Owner().Child(i);
        EXPECT_FALSE(idle->ActiveSelf());
        EXPECT_EQ(idle->Name(), i == 0 ? "Alpha" : "Beta") << "named exactly like the template";
    }
}

TEST_F(Pool, HandsOutLastInFirstOutAndGrowsWithoutCap) {
    pool->Init(Things(), false);
    EXPECT_EQ(pool->GetObjectIndex("Beta"), 1);
    EXPECT_EQ(pool->GetObjectIndex("Gamma"), -1);
    EXPECT_EQ(pool->GetTemplate("Gamma"), nullptr);
    EXPECT_EQ(pool->GetTemplate("Alpha")->Name(), "Alpha");

    engine::SceneObject* a = pool->GetObject("Alpha");
    engine::SceneObject* b = pool->GetObject("Alpha");
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    EXPECT_EQ(SetupProbe::awakes, 2) << "a new instance is set up when made";
    EXPECT_FALSE(a->ActiveSelf()) << "handed out inactive";
    EXPECT_EQ(a->Parent(), nullptr);
    EXPECT_EQ(pool->CheckoutCount(0), 2);
    EXPECT_TRUE(pool->HasCheckouts());

    a->GetTransform().SetLocalPosition({1, 2, 3});
    pool->ReleaseObject(a);
    pool->ReleaseObject(b);
    EXPECT_EQ(a->Parent(), &pool->Owner());
    EXPECT_EQ(a->GetTransform().LocalPosition(), glm::vec3(1, 2, 3)) << "local values kept";
    EXPECT_FALSE(pool->HasCheckouts());
    EXPECT_EQ(pool->GetObject("Alpha"), b) << "the last returned goes out first";
    EXPECT_EQ(pool->GetObject("Alpha"), a);
    EXPECT_EQ(SetupProbe::awakes, 2) << "reuse makes nothing";
    EXPECT_EQ(a->GetComponent<SetupProbe>()->nameAtEnable, "Alpha");

    EXPECT_EQ(pool->GetObject("Gamma"), nullptr);
    EXPECT_EQ(pool->CheckoutCount(0), 2) << "an absent name changes no count";
}

TEST_F(Pool, DoubleAndForeignReleasesAreHandledWithoutHarm) {
    pool->Init(Things(), false);
    engine::SceneObject* a = pool->GetObject("Alpha");
    pool->ReleaseObject(a);
    pool->ReleaseObject(a);  // ignored
    EXPECT_EQ(pool->IdleCount(0), 1u);
    EXPECT_EQ(pool->CheckoutCount(0), 0);

    engine::Ref<engine::SceneObject> stranger(&world->Create("Stranger"));
    pool->ReleaseObject(stranger.Get());  // no template of that name: destroyed
    EXPECT_FALSE(stranger->IsAlive());

    engine::Ref<engine::SceneObject> lookalike(&world->Create("Beta"));
    pool->ReleaseObject(lookalike.Get());  // never handed out by this pool
    EXPECT_FALSE(lookalike->IsAlive());
    EXPECT_EQ(pool->IdleCount(1), 0u);
    EXPECT_EQ(pool->CheckoutCount(1), 0);
    world->Step();
}

TEST_F(Pool, DuplicateNamesKeepTheFirstTemplate) {
    auto other = engine::Resources::LoadAll<engine::Template>("TestRoad/Other");
    pool->Init(std::vector<vg::ObjectPool::TemplateList>{Things(), other}, true);
    EXPECT_EQ(pool->TemplateCount(), 2u);
    EXPECT_EQ(pool->GetTemplate("Alpha")->Path(), "TestRoad/PoolThings/Alpha");
}

TEST_F(Pool, InitialisesItselfFromTemplatesSetInData) {
    engine::SceneObject& o = world->Create("DataPool");
    o.SetActive(false);
    auto& p = o.AddComponent<vg::ObjectPool>();
    p.objects = Things();
    o.SetActive(true);
    EXPECT_TRUE(p.Initialised());
    EXPECT_EQ(p.TemplateCount(), 2u);
    EXPECT_EQ(p.IdleCount(), 0u) << "no pre-warm";
}

// A pooled section's collision mesh is ready while it waits: placing it builds no triangle tree,
// and every copy of one template shares one tree.
TEST_F(Pool, PooledCopiesHaveTheirCollisionTreesBeforeTheyArePlaced) {
    pool->Init(engine::Resources::LoadAll<engine::Template>("TestRoad/Grounds"), true);
    ASSERT_EQ(pool->Owner().ChildCount(), 1u);
    auto* waiting = pool->Owner().Child(0)->GetComponent<engine::MeshCollider>();
    ASSERT_NE(waiting, nullptr);
    const auto* tree = waiting->State().shape.get();
    ASSERT_NE(tree, nullptr) << "the prewarmed copy has its tree";

    engine::SceneObject* placed = pool->GetObject("Ground");
    engine::SceneObject* second = pool->GetObject("Ground");  // the pool grows: a new copy
    ASSERT_NE(second, placed);
    EXPECT_EQ(second->GetComponent<engine::MeshCollider>()->State().shape.get(), tree) << "one tree for both copies";
    placed->SetActive(true);
    second->SetActive(true);
    second->GetTransform().SetPosition({0, 0, 20});
    world->Step(1);
    EXPECT_EQ(placed->GetComponent<engine::MeshCollider>()->State().shape.get(), tree) << "placing built nothing";
    engine::RaycastHit hit;
    ASSERT_TRUE(engine::Physics::Raycast({3, 5, 3}, {0, -1, 0}, &hit));
    EXPECT_EQ(hit.collider, placed->GetComponent<engine::MeshCollider>());
    ASSERT_TRUE(engine::Physics::Raycast({3, 5, 23}, {0, -1, 0}, &hit));
    EXPECT_EQ(hit.collider, second->GetComponent<engine::MeshCollider>());
}

// The road's pool learns how many of each template one section takes and makes them ahead, on
// frames with nothing else to do, so that a section's dressing finds them ready made.
TEST_F(Pool, MakesAheadWhatOneSpanTookAndHandsOutTheOlderInstancesFirst) {
    pool->Init(Things(), false);
    EXPECT_EQ(pool->TopUp(100), 0u) << "nothing learnt yet";

    // One span takes three Alphas and a Beta; a second takes one Alpha.
    std::vector<engine::SceneObject*> taken;
    for (int i = 0; i < 3; ++i) taken.push_back(pool->GetObject("Alpha"));
    taken.push_back(pool->GetObject("Beta"));
    pool->MarkDemand();
    for (engine::SceneObject* o : taken) pool->ReleaseObject(o);
    engine::SceneObject* again = pool->GetObject("Alpha");
    pool->MarkDemand();
    EXPECT_EQ(pool->Demand(0), 3) << "the most one span took";
    EXPECT_EQ(pool->Demand(1), 1);

    // Two Alphas idle, one Beta idle: one more Alpha is due; the budget caps each call.
    const int awakesBefore = SetupProbe::awakes;
    EXPECT_EQ(pool->TopUp(0), 0u);
    EXPECT_EQ(pool->TopUp(1), 1u);
    EXPECT_EQ(SetupProbe::awakes, awakesBefore + 1) << "a new instance is set up when made";
    EXPECT_EQ(pool->TopUp(5), 0u) << "the idle ones cover the demand";
    EXPECT_EQ(pool->IdleCount(0), 3u);
    EXPECT_EQ(pool->IdleCount(1), 1u);
    EXPECT_EQ(pool->CheckoutCount(0), 1) << "making ahead hands nothing out";
    for (size_t i = 0; i < pool->Owner().ChildCount(); ++i) EXPECT_FALSE(pool->Owner().Child(i)->ActiveSelf());

    // Handed out as before making ahead: the instances returned (last first), then the new one.
    EXPECT_EQ(again, taken[2]);
    EXPECT_EQ(pool->GetObject("Alpha"), taken[1]);
    EXPECT_EQ(pool->GetObject("Alpha"), taken[0]);
    engine::SceneObject* made = pool->GetObject("Alpha");
    EXPECT_TRUE(made != taken[0] && made != taken[1] && made != taken[2]);
    EXPECT_EQ(made->Name(), "Alpha");
    EXPECT_EQ(made->Parent(), nullptr);
    EXPECT_EQ(SetupProbe::awakes, awakesBefore + 1) << "taking what was made ahead makes nothing";
}

// Demand known from the content raises what the pool makes ahead before any span of use, and
// never lowers what use has taught it.
TEST_F(Pool, ExpectedDemandIsMadeAheadBeforeAnyUseAndNeverLowersTheLearntOne) {
    pool->Init(Things(), false);
    pool->ExpectDemand(pool->GetObjectIndex("Beta"), 2);
    pool->ExpectDemand(-1, 5);
    pool->ExpectDemand(7, 5);
    EXPECT_EQ(pool->Demand(0), 0);
    EXPECT_EQ(pool->Demand(1), 2);
    EXPECT_EQ(pool->TopUp(10), 2u) << "made before anything was handed out";
    EXPECT_EQ(pool->IdleCount(1), 2u);
    EXPECT_EQ(pool->CheckoutCount(1), 0);
    EXPECT_EQ(pool->TopUp(10), 0u);

    engine::SceneObject* a = pool->GetObject("Beta");
    engine::SceneObject* b = pool->GetObject("Beta");
    engine::SceneObject* c = pool->GetObject("Beta");
    pool->MarkDemand();
    EXPECT_EQ(pool->Demand(1), 3);
    pool->ExpectDemand(1, 1);
    EXPECT_EQ(pool->Demand(1), 3) << "a smaller expectation leaves the learnt demand";
    for (engine::SceneObject* o : {a, b, c}) pool->ReleaseObject(o);
}

// A pool whose templates have no copy yet reads what they name ahead on the background reader
// when it starts: the crow's mesh and its caw are read before the first crow is made, so making
// it loads only what the read-ahead leaves to the build (its material).
TEST_F(Pool, AStartingPoolReadsAheadWhatItsTemplatesWithoutACopyName) {
    engine::SceneObject& o = world->Create("Crows");
    o.SetActive(false);
    auto& crows = o.AddComponent<vg::ObjectPool>();
    crows.objects = {engine::Resources::Load<engine::Template>("Gruvel/Hazards/Crow")};
    ASSERT_TRUE(crows.objects[0]);
    const size_t before = engine::Resources::CachedCount();
    o.SetActive(true);
    world->Step();  // the pool's start
    engine::BackgroundJobs::DrainUnwaited();
    const size_t readAhead = engine::Resources::CachedCount();
    EXPECT_EQ(readAhead, before + 2) << "the crow's mesh and its caw";
    engine::SceneObject* crow = crows.GetObject("Crow");
    ASSERT_NE(crow, nullptr);
    EXPECT_EQ(engine::Resources::CachedCount(), readAhead + 1) << "only its material was read while it was made";
}
