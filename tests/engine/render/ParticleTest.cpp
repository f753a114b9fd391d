// Particle systems, lines, trails and LOD groups: simulation on the null renderer, drawing offscreen.
#include "RenderFixture.h"

#include "engine/render/LODGroup.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "engine/resources/Template.h"
#include "engine/time/Time.h"

namespace engine::render::testing {

// Sets fields on particle, trail, line and LOD components in a fresh world, moves time on with
// Step, RunFor or Simulate, and reads counts, particles or levels back. The tests on the
// OffscreenTest fixture draw a frame instead and look at single pixels. A particle system starts
// playing by itself, so tests that need a known set of particles call Stop and Clear before Emit.
// Fields are read while the system runs, so they can be changed between steps.
TEST(ParticleSystem, EmitsByRateAndBurstsUpToTheLimitAndDiesAfterItsLifetime) {
    engine::testing::World world;
    SceneObject& o = world.Create("Fountain");
    auto& ps = o.AddComponent<ParticleSystem>();
    ps.rateOverTime = 60;
    // Half a second outlasts both of the first two checks, at 0.2 s and 0.3 s, so no particle has
    // died yet and the counts simply add up.
    ps.startLifetime = FloatRange(0.5f);
    ps.bursts = {{0, 5}, {0.25f, 7}};
    ps.duration = 1;
    ps.looping = false;
    EXPECT_TRUE(ps.IsPlaying());  // plays on awake
    world.RunFor(0.2);
    // 0.2 s at 60 a second plus the first burst.
    EXPECT_NEAR(double(ps.ParticleCount()), 12 + 5, 1);
    // At 0.3 s the rate has given 18 particles and the second burst, due at 0.25 s, has added its
    // 7.
    world.RunFor(0.1);
    EXPECT_NEAR(double(ps.ParticleCount()), 18 + 5 + 7, 1);
    ps.maxParticles = 10;
    ps.Clear();
    // Emit obeys maxParticles too: the call asks for 50, and the emptied system takes 10.
    ps.Emit(50);
    EXPECT_EQ(ps.ParticleCount(), 10u);
    ps.Stop();
    EXPECT_TRUE(ps.IsPlaying());  // live particles still finish
    // Longer than the 0.5 s lifetime, so the last particles are gone and the system no longer
    // counts as playing.
    world.RunFor(0.6);
    EXPECT_EQ(ps.ParticleCount(), 0u);
    EXPECT_FALSE(ps.IsPlaying());
}

// A session that draws nothing keeps every system's play and emission timing but makes no
// particles; one that draws (or the same process afterwards) makes them as before.
TEST(ParticleSystem, ASessionThatDrawsNothingKeepsTheTimingAndMakesNoParticles) {
    // One session's record: which systems were emitting after each frame, and the highest particle
    // count either of them reached.
    struct Seen {
        std::vector<int> emitting;
        size_t most = 0;
    };
    auto play = [](bool drawnNowhere) {
        // The flag is static and so shared by all particle systems. It is set before the world
        // exists and put back before returning, so that it does not carry over into later sessions
        // or tests.
        ParticleSystem::drawnNowhere = drawnNowhere;
        engine::testing::World world;
        SceneObject& o = world.Create("Sparks");
        auto& once = o.AddComponent<ParticleSystem>();
        once.rateOverTime = 40;
        once.bursts = {{0.1f, 6}};
        once.duration = 0.5f;
        once.looping = false;
        once.simulationSpace = SimulationSpace::World;
        SceneObject& p = world.Create("Smoke");
        auto& looping = p.AddComponent<ParticleSystem>();
        looping.duration = 0.3f;
        looping.bursts = {{0.05f, 3}};
        Seen seen;
        // Sixty frames are about one second, so the one-shot system ends near the middle. Stopping
        // and restarting the looping one, and emitting by hand after the one-shot has ended, make
        // both runs pass through the same changes of state.
        for (int frame = 0; frame < 60; ++frame) {
            if (frame == 20) looping.Stop();
            if (frame == 30) looping.Play();
            if (frame == 40) once.Emit(5);
            world.Step();
            // Packs both answers into one number: 1 for the one-shot, 2 for the looping system, 3
            // for both and 0 for neither. Comparing the two lists then compares the timing frame
            // by frame.
            seen.emitting.push_back(int(once.IsEmitting()) + 2 * int(looping.IsEmitting()));
            seen.most = std::max({seen.most, once.ParticleCount(), looping.ParticleCount()});
        }
        ParticleSystem::drawnNowhere = false;
        return seen;
    };
    const Seen drawn = play(false);
    const Seen nowhere = play(true);
    EXPECT_EQ(nowhere.emitting, drawn.emitting);
    // Shows that the drawn run really made particles; without it, the zero expected from the other
    // run would prove little.
    EXPECT_GT(drawn.most, 5u);
    EXPECT_EQ(nowhere.most, 0u);
    EXPECT_NE(std::count(drawn.emitting.begin(), drawn.emitting.end(), 2), 0);  // the one-shot ended
    // A drawn session after the undrawn one reaches the same peak, so the flag leaves nothing
    // behind.
    EXPECT_EQ(play(false).most, drawn.most);
}

TEST(ParticleSystem, GravityVelocityOverLifeAndSimulationSpaceMoveParticles) {
    engine::testing::World world;
    SceneObject& o = world.Create("Emitter");
    auto& ps = o.AddComponent<ParticleSystem>();
    ps.Stop();
    ps.Clear();
    // A point shape, no start speed and a long lifetime take chance out of the result, leaving
    // gravity and the set velocity as the causes of movement.
    ps.shape = EmitShape::Point;
    ps.startSpeed = FloatRange(0);
    ps.startLifetime = FloatRange(10);
    ps.simulationSpace = SimulationSpace::World;
    o.GetTransform().SetLocalPosition({5, 0, 0});
    // The particle is born while the emitter is at x = 5. Gravity and velocity are set afterwards
    // and still act on it, because they are applied during simulation, not at birth.
    ps.Emit(1);
    ps.gravityModifier = 1;
    ps.velocityOverLifetimeEnabled = true;
    ps.velocityOverLifetimeSpace = SimulationSpace::World;
    ps.velocityOverLifetime = {2, 0, 0};
    ps.Simulate(0.5f);
    // The buffer may be larger than the live set; GetParticles returns how many entries it filled.
    std::vector<Particle> live(4);
    ASSERT_EQ(ps.GetParticles(live), 1u);
    EXPECT_NEAR(live[0].position.x, 5 + 1, 1e-4);            // born at the emitter, moved by 2 m/s
    // Velocity is updated before position: after 0.5 s the speed is -4.905, and moving at that
    // speed for the whole step gives -2.4525. The exact parabola would give half of that, so
    // changing the order or splitting the step changes this number.
    EXPECT_NEAR(live[0].position.y, -9.81f * 0.5f * 0.5f, 1e-4);  // one step of gravity
    // The emitter moving does not drag world-space particles along.
    o.GetTransform().SetLocalPosition({0, 0, 0});
    ps.GetParticles(live);
    EXPECT_NEAR(live[0].position.x, 6, 1e-4);
    // Writing particles back replaces the live set.
    live[0].position = {1, 2, 3};
    // The count says how many entries to take, so the other three in the buffer do not become
    // particles.
    ps.SetParticles(live, 1);
    ps.GetParticles(live);
    EXPECT_EQ(live[0].position, glm::vec3(1, 2, 3));
}

TEST(ParticleSystem, StartColourRangeAndChildSystems) {
    engine::testing::World world;
    SceneObject& parent = world.Create("Parent");
    SceneObject& child = world.Create("Child", &parent);
    auto& a = parent.AddComponent<ParticleSystem>();
    auto& b = child.AddComponent<ParticleSystem>();
    a.Stop();
    b.Stop();
    world.Step();
    a.Clear();
    EXPECT_EQ(b.ParticleCount(), 0u);
    a.startColor = ColorRange(Color(1, 0, 0), Color(0, 0, 1));
    a.Emit(200);
    std::vector<Particle> live(200);
    a.GetParticles(live);
    float minR = 1, maxR = 0;
    for (auto& p : live) {
        // A single random amount blends the two colours as a whole. At a quarter of the way the
        // colour is (0.75, 0, 0.25), and red and blue still add up to 1; picking each channel
        // separately would break that sum.
        EXPECT_NEAR(p.startColor.r + p.startColor.b, 1, 1e-5);
        minR = std::min(minR, p.startColor.r);
        maxR = std::max(maxR, p.startColor.r);
    }
    // With 200 particles, the reds must come close to both ends of the range rather than gather in
    // the middle.
    EXPECT_LT(minR, 0.1f);
    EXPECT_GT(maxR, 0.9f);
    a.Play();  // with children
    EXPECT_TRUE(b.IsEmitting());
    // Passing false stops this system alone, while Play above also started the child.
    a.Stop(false);
    EXPECT_FALSE(a.IsEmitting());
    EXPECT_TRUE(b.IsEmitting());
}

TEST(TrailRenderer, KeepsPointsForItsTimeAndClears) {
    engine::testing::World world;
    SceneObject& o = world.Create("Missile");
    auto& trail = o.AddComponent<TrailRenderer>();
    trail.time = 0.5f;
    // Moving on each frame lays down a new point each time, and 30 steps last as long as the trail
    // keeps its points.
    for (int i = 0; i < 30; ++i) {
        o.GetTransform().SetLocalPosition({0, 0, float(i)});
        world.Step();
    }
    // 60 frames a second: half a second holds about 30 points.
    EXPECT_NEAR(double(trail.PointCount()), 30, 2);
    for (int i = 0; i < 60; ++i) world.Step();  // standing still: the old points expire
    EXPECT_LE(trail.PointCount(), 1u);
    // With emitting off, even a long jump must not add a point.
    trail.emitting = false;
    o.GetTransform().SetLocalPosition({0, 0, 100});
    world.Step();
    EXPECT_LE(trail.PointCount(), 1u);
    trail.Clear();
    EXPECT_EQ(trail.PointCount(), 0u);
}

TEST(LODGroup, PicksTheLevelByScreenHeight) {
    engine::testing::World world;
    auto& group = world.Create("Tree").AddComponent<LODGroup>();
    // Each level holds the smallest share of the screen height at which it is still used, from
    // largest to smallest. A share of 0.2 is below 0.5 but above 0.1 and gives level 1; below the
    // last limit the answer is -1, meaning no level.
    group.levels = {{0.5f, {}}, {0.1f, {}}, {0.01f, {}}};
    EXPECT_EQ(group.LevelFor(0.8f), 0);
    EXPECT_EQ(group.LevelFor(0.2f), 1);
    EXPECT_EQ(group.LevelFor(0.05f), 2);
    EXPECT_EQ(group.LevelFor(0.001f), -1);
}

TEST(NullRenderer, RunsTheFrameWithoutDrawingAndCanvasesStillRun) {
    engine::testing::World world;
    RenderOptions o;
    o.backend = Backend::Null;
    RenderSystem* rs = Install(o);
    ASSERT_TRUE(rs);
    EXPECT_FALSE(rs->Draws());
    SceneObject& camObject = world.Create("Camera");
    Camera& cam = camObject.AddComponent<Camera>();
    int drawn = 0;
    // The callback counts its calls, so the test can tell that canvas code runs once per frame
    // even though the backend draws nothing.
    auto layer = rs->AddCanvasLayer(0, [&](UiPainter& p) {
        ++drawn;
        EXPECT_EQ(p.Width(), 1280);
    });
    world.Step(3);
    EXPECT_EQ(drawn, 3);
    Image img;
    // There is no picture to read, so capturing must report failure, and the screenshot call below
    // must also give a reason.
    EXPECT_FALSE(rs->CaptureScreen(img));
    std::string why;
    EXPECT_FALSE(rs->WriteScreenshot("/tmp/never-written.png", why));
    EXPECT_FALSE(why.empty());
    // Camera maths still work against the screen size.
    EXPECT_NEAR(cam.WorldToScreenPoint({0, 0, 10}).x, 640, 1e-3);
}

TEST(RenderComponents, ReadTheirFieldsFromTemplates) {
    engine::testing::WorldOptions options;
    // Adds the folder of test fixtures to the asset search, so the "res:" name below can be found.
    options.extraAssetRoots = {VG_TEST_FIXTURES_DIR};
    engine::testing::World world(options);
    SceneObject& o = world.Instantiate("res:RenderTests/Props");
    Camera& cam = Get<Camera>(*o.Find("Camera"));
    EXPECT_EQ(cam.clearFlags, ClearFlags::Depth);
    EXPECT_FLOAT_EQ(cam.fieldOfView, 40);
    EXPECT_TRUE(cam.cullingMask.Contains(5));
    EXPECT_FALSE(cam.cullingMask.Contains(0));
    EXPECT_FLOAT_EQ(cam.layerCullDistances[14], 300);
    SceneObject& box = *o.Find("Box");
    auto& filter = Get<MeshFilter>(box);
    ASSERT_TRUE(filter.mesh);
    EXPECT_EQ(filter.mesh->VertexCount(), 24u);
    auto& renderer = Get<MeshRenderer>(box);
    // The size is asserted first because the next line reads element 0.
    ASSERT_EQ(renderer.materials.size(), 1u);
    EXPECT_EQ(renderer.materials[0]->ShaderName(), "Unlit/VertexColor");
    EXPECT_FALSE(renderer.castShadows);
    auto& ps = Get<ParticleSystem>(*o.Find("Sparks"));
    EXPECT_FLOAT_EQ(ps.startSpeed.min, 2);
    EXPECT_FLOAT_EQ(ps.startSpeed.max, 4);
    EXPECT_EQ(ps.shape, EmitShape::Sphere);
    ASSERT_EQ(ps.bursts.size(), 1u);
    EXPECT_EQ(ps.bursts[0].count, 30);
    auto& lod = Get<LODGroup>(o);
    ASSERT_EQ(lod.levels.size(), 2u);
    // The template's reference must lead to the renderer of this very instance, so the addresses
    // are compared.
    EXPECT_EQ(lod.levels[0].renderers[0].Get(), &renderer);
    auto& line = Get<LineRenderer>(*o.Find("Beam"));
    EXPECT_EQ(line.PositionCount(), 2u);
    // Gives this renderer a material of its own in its slot. Changing the colour therefore leaves
    // the shared material from Resources untouched, and the last check shows that the two are
    // different objects.
    Material* own = renderer.InstanceMaterial();
    own->SetMainColor(Color(0, 1, 0));
    EXPECT_NE(renderer.materials[0], Resources::Load<Material>("RenderTests/Red"));
}

// Drawn: particles facing the camera, a line between two points.
TEST_F(OffscreenTest, ParticlesAndLinesAreDrawnFacingTheCamera) {
    AddCamera({0, 0, -5});
    SceneObject& o = world->Create("Puff");
    auto& ps = o.AddComponent<ParticleSystem>();
    ps.Stop();
    ps.Clear();
    // Without speed, and with a long lifetime, the particle stays at the origin, in the middle of
    // the picture, until the frame is drawn.
    ps.startSpeed = FloatRange(0);
    ps.startSize = FloatRange(2);
    ps.startLifetime = FloatRange(100);
    ps.shape = EmitShape::Point;
    ps.startColor = ColorRange(Color(1, 1, 0));
    auto additive = std::make_shared<Material>("Particles/Additive");
    ps.materials = {additive};
    ps.Emit(1);
    Image img = Frame();
    Color centre = img.GetPixel(kSize / 2, kSize / 2);
    EXPECT_GT(centre.r, 0.8f);
    EXPECT_GT(centre.g, 0.8f);
    // Additive drawing over black shows the particle's own yellow, so blue stays near zero.
    EXPECT_LT(centre.b, 0.1f);
    EXPECT_TRUE(Near(img.GetPixel(2, 2), Color::Black()));
    // The yellow particle sits where the beam will cross, and its red would spoil the colour check
    // there.
    ps.Clear();

    SceneObject& beam = world->Create("Beam");
    auto& line = beam.AddComponent<LineRenderer>();
    // The line runs along x through the centre and is 0.5 wide, so it covers the middle pixel but
    // not the one near the edge of the same column.
    line.positions = {{-3, 0, 0}, {3, 0, 0}};
    line.startWidth = line.endWidth = 0.5f;
    line.startColor = line.endColor = Color(0, 1, 1);
    img = Frame();
    EXPECT_TRUE(Near(img.GetPixel(kSize / 2, kSize / 2), Color(0, 1, 1)));
    EXPECT_TRUE(Near(img.GetPixel(kSize / 2, 5), Color::Black()));
}

TEST_F(OffscreenTest, LodGroupShowsOneLevelByDistance) {
    Camera& cam = AddCamera({0, 0, -5});
    SceneObject& root = world->Create("Thing");
    auto& group = root.AddComponent<LODGroup>();
    group.size = 2;
    // Both boxes have the same size, so the colour of the centre pixel is what tells which level
    // was drawn.
    SceneObject& near = AddMesh(R"({ "parts": [ { "type": "box", "size": [2, 2, 2] } ] })", Unlit(Color(1, 0, 0)));
    SceneObject& far = AddMesh(R"({ "parts": [ { "type": "box", "size": [2, 2, 2] } ] })", Unlit(Color(0, 0, 1)));
    near.SetParent(&root);
    far.SetParent(&root);
    group.levels = {{0.3f, {Ref<Renderer>(near.GetComponent<MeshRenderer>())}},
                    {0.05f, {Ref<Renderer>(far.GetComponent<MeshRenderer>())}}};
    EXPECT_TRUE(Near(Frame().GetPixel(kSize / 2, kSize / 2), Color(1, 0, 0)));
    // The share of the screen height shrinks in proportion to distance: at 20 it is a quarter of
    // what it was at 5, and at 200 a fortieth. The three distances thus fall in level 0, in level
    // 1 and below the last limit.
    cam.GetTransform().SetLocalPosition({0, 0, -20});
    EXPECT_TRUE(Near(Frame().GetPixel(kSize / 2, kSize / 2), Color(0, 0, 1)));
    cam.GetTransform().SetLocalPosition({0, 0, -200});
    // The picture is not needed; the frame is drawn so that the statistics describe this camera
    // position.
    Frame();
    EXPECT_EQ(rs->Stats().drawCalls, 0);
}

}  // namespace engine::render::testing
