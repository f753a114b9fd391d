// The road's look: section meshes that meet their markers and each other, the chase camera, and
// a real offscreen frame of the preview scene.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <glm/geometric.hpp>

#include "world/look/PropBakes.h"
#include "RoadFixture.h"
#include "engine/app/Player.h"
#include "engine/core/Log.h"
#include "engine/render/Device.h"
#include "engine/render/Image.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/testing/TestWorld.h"
#include "core/TavrelBezierSpline.h"
#include "engine/physics/Physics.h"
#include "world/Pickup.h"
#include "world/PickupManager.h"
#include "world/RoadCameraFollow.h"
#include "world/WorldBuilder.h"
#include "world/WorldSection.h"

namespace {

using engine::render::Mesh;
using engine::render::MeshFilter;

// Paths the seam test walks. The first entry supplies the terrain profile that the rest are
// measured against. The list is kept by hand, so a new section joins that test only once its path
// is added here.
const std::vector<std::string> kSections = {
    "Gruvel/Sections/AnimalField",    "Gruvel/Sections/BendLeft",     "Gruvel/Sections/BendRight",
    "Gruvel/Sections/Bridge",         "Gruvel/Sections/CoinRow",      "Gruvel/Sections/FlipRamp",
    "Gruvel/Sections/FogDip",         "Gruvel/Sections/GentleDownhill", "Gruvel/Sections/JumpRamp",
    "Gruvel/Sections/LampStraight",   "Gruvel/Sections/Loop",         "Gruvel/Sections/SteepDownhill", "Gruvel/Sections/Straight",
    "Gruvel/Sections/StraightLong",   "Gruvel/Sections/TrafficCrossing", "Gruvel/Scenes/StartSection"};

// Section-space vertices of the mesh on `path` under the section root.
std::vector<glm::vec3> VerticesOf(engine::SceneObject& section, const std::string& path) {
    // Only the child's position relative to the section is added to each vertex, so the result
    // holds for meshes that are neither turned nor scaled. A missing child, filter or mesh gives
    // an empty list, which is why callers check for emptiness first.
    std::vector<glm::vec3> out;
    engine::SceneObject* child = section.Find(path);
    if (!child) return out;
    auto* filter = child->GetComponent<MeshFilter>();
    if (!filter || !filter->mesh) return out;
    glm::vec3 offset = child->GetTransform().Position() - section.GetTransform().Position();
    for (const glm::vec3& v : filter->mesh->vertices) out.push_back(v + offset);
    return out;
}

// Heights (relative to the road at that end) of the vertices lying on a seam, by rounded x.
std::map<int, float> SeamProfile(const std::vector<glm::vec3>& vertices, float z, float roadY) {
    // Keys are tenths of a unit, so x = -12.34 is stored under -123 and tiny differences between
    // sections still land on the same key. If two seam vertices share a key, the later one wins.
    // Taking off roadY lets the low exit of a downhill section compare with its entry.
    std::map<int, float> profile;
    for (const glm::vec3& v : vertices)
        if (std::abs(v.z - z) < 1e-3f) profile[static_cast<int>(std::lround(v.x * 10))] = v.y - roadY;
    return profile;
}

// Resets the process-wide world state on both sides of each test. The world is made only when a
// test first asks for it, so the screenshot test can let the player run without one from the
// fixture.
class RoadLook : public ::testing::Test {
protected:
    void SetUp() override { worldtest::ResetWorldState(); }
    void TearDown() override {
        // The world goes first, so its objects are gone before the statics they may use are reset.
        world.reset();
        worldtest::ResetWorldState();
    }
    engine::testing::World& World() {
        if (!world) world = std::make_unique<engine::testing::World>();
        return *world;
    }
    std::unique_ptr<engine::testing::World> world;
};

}  // namespace

// Checks each listed section alone, then its terrain against one shared profile. If every seam
// matches the same reference, any two sections can be laid end to end without a step in the
// ground.
TEST_F(RoadLook, EverySectionsRoadMeetsItsMarkersAndItsTerrainTilesWithEveryOther) {
    // Index 0 is the left terrain and 1 the right, in the order of `sides` below.
    std::map<int, float> reference[2];
    bool haveReference = false;
    for (const std::string& path : kSections) {
        SCOPED_TRACE(path);
        engine::SceneObject& section = World().Instantiate(path);
        // Local positions, because VerticesOf also gives its vertices relative to the section
        // root.
        glm::vec3 start = section.Find("StartPoint")->GetTransform().LocalPosition();
        glm::vec3 end = section.Find("EndPoint")->GetTransform().LocalPosition();

        // The strip reaches exactly from the entry to the exit, at their heights, centred on x = 0.
        std::vector<glm::vec3> strip = VerticesOf(section, "Road/Strip");
        ASSERT_FALSE(strip.empty()) << "no strip mesh";
        float minZ = 1e9f, maxZ = -1e9f;
        for (const glm::vec3& v : strip) {
            minZ = std::min(minZ, v.z);
            maxZ = std::max(maxZ, v.z);
        }
        EXPECT_NEAR(minZ, start.z, 0.01f);
        EXPECT_NEAR(maxZ, end.z, 0.01f);
        int atEnds = 0;
        for (const glm::vec3& v : strip) {
            if (std::abs(v.z - start.z) < 1e-3f || std::abs(v.z - end.z) < 1e-3f) {
                // Each end has its own height: with a start at y 0 and an end at y -5, a vertex on
                // the exit edge is held to -5. Vertices between the ends are not checked for
                // height.
                float y = std::abs(v.z - start.z) < 1e-3f ? start.y : end.y;
                EXPECT_NEAR(v.y, y, 0.02f) << "at z " << v.z << " x " << v.x;
                EXPECT_LE(std::abs(v.x), 4.0f);
                ++atEnds;
            }
        }
        // Without this the height checks could pass by never running, since the 1e-3 match on z is
        // tighter than the 0.01 allowed for the strip's reach.
        EXPECT_GT(atEnds, 0);
        for (const char* kerb : {"Road/Kerb_L", "Road/Kerb_R"}) EXPECT_FALSE(VerticesOf(section, kerb).empty()) << kerb;

        // Both seams of both terrain sides have one cross profile, the same in every section.
        const char* sides[2] = {"Meshes/Terrain_L", "Meshes/Terrain_R"};
        for (int s = 0; s < 2; ++s) {
            std::vector<glm::vec3> terrain = VerticesOf(section, sides[s]);
            ASSERT_FALSE(terrain.empty()) << sides[s];
            auto entry = SeamProfile(terrain, start.z, start.y), exit = SeamProfile(terrain, end.z, end.y);
            ASSERT_GT(entry.size(), 10u) << sides[s];
            // The first section's entry seam becomes the reference, so comparing it with itself
            // proves nothing, but its exit seam is already a real check.
            if (!haveReference) reference[s] = entry;
            for (const auto* seam : {&entry, &exit}) {
                // Equal sizes together with every key being found below mean that both profiles
                // have the same x positions, with none extra and none lacking.
                ASSERT_EQ(seam->size(), reference[s].size()) << sides[s];
                for (const auto& [x, y] : *seam) {
                    auto it = reference[s].find(x);
                    ASSERT_NE(it, reference[s].end()) << sides[s] << " x " << x / 10.0f;
                    EXPECT_NEAR(y, it->second, 0.02f) << sides[s] << " x " << x / 10.0f;
                }
            }
        }
        // Set only after both sides are done. Setting it inside the side loop would leave the
        // right side's reference empty.
        haveReference = true;
        engine::SceneObject::Destroy(&section);
        World().Step();
    }
}

// Reads the prop folders from disk, so a new template is covered without touching the test. Each
// must show a mesh of 4 to 1999 vertices.
TEST_F(RoadLook, EveryPropTemplateHasAMesh) {
    for (const std::string folder : {"Common/Props", "Gruvel/Props"}) {
        std::string dir = std::string(VG_ASSETS_DIR) + "/" + folder;
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            if (entry.path().extension() != ".json") continue;
            std::string path = folder + "/" + entry.path().stem().string();
            SCOPED_TRACE(path);
            engine::SceneObject& prop = World().Instantiate(path);
            auto* filter = prop.GetComponent<MeshFilter>();
            // A baked prop shows its mesh on the baked child in place of its own.
            if (prop.GetComponent<vg::BakedPropMesh>()) {
                engine::SceneObject* baked = prop.FindChild("BakedProps_LOD0");
                ASSERT_TRUE(baked) << "baked for the theme";
                filter = baked->GetComponent<MeshFilter>();
            }
            ASSERT_TRUE(filter && filter->mesh);
            EXPECT_GT(filter->mesh->vertices.size(), 3u);
            EXPECT_LT(filter->mesh->vertices.size(), 2000u) << "keep props low-poly";
            ++count;
        }
        // Guards against a folder that is empty or has moved, where the loop would check nothing
        // and pass.
        EXPECT_GT(count, 5) << folder;
    }
}

// Drives the camera through three cases in turn, each starting from the state the last one left:
// first placement, a sideways move, and the shift of the world's origin.
TEST_F(RoadLook, CameraSnapsBehindItsTargetThenEasesAndRidesTheOriginShift) {
    engine::SceneObject& target = World().Create("RoadTarget");
    target.GetTransform().SetPosition({0, 0.5f, 100});
    engine::SceneObject& cam = World().Create("Camera");
    auto& follow = cam.AddComponent<vg::RoadCameraFollow>();
    // This world has no road to take a height from, so the expected positions follow from the
    // target and the offset alone.
    follow.followRoadHeight = false;
    follow.offset = {0, 4, -10};
    follow.lookAhead = {0, 0, 10};
    follow.smoothing = 2;
    World().Step();
    glm::vec3 p = cam.GetTransform().Position();
    EXPECT_NEAR(glm::distance(p, glm::vec3(0, 4.5f, 90)), 0, 1e-3f);  // first frame: placed at once
    glm::vec3 forward = cam.GetTransform().Forward();
    // From the camera at (0, 4.5, 90) to the target plus lookAhead at (0, 0.5, 110) is (0, -4,
    // 20), about 0.98 along z once normalised, so 0.9 leaves some slack.
    EXPECT_GT(forward.z, 0.9f);
    EXPECT_LT(forward.y, 0);  // looking down the road

    // A sideways step of the target is followed gradually, along the road at once.
    target.GetTransform().SetPosition({3, 0.5f, 101});
    World().Step();
    p = cam.GetTransform().Position();
    // After one frame x must have left 0 without reaching 3, which rules out both a stuck camera
    // and a snap. Along z it must already be at 101 - 10 = 91.
    EXPECT_GT(p.x, 0.0f);
    EXPECT_LT(p.x, 3.0f);
    EXPECT_NEAR(p.z, 91, 1e-3f);
    World().RunFor(5);
    EXPECT_NEAR(cam.GetTransform().Position().x, 3, 0.01f);

    // The origin shift moves target and view together: no swoop back along the road.
    glm::vec3 before = cam.GetTransform().Position();
    // The target is moved and the event raised before the same step, so the camera meets both in
    // one frame. Easing across the 25000 units instead would leave it far from the expected place.
    target.GetTransform().SetPosition({3, 0.5f, 101 - 25000});
    vg::WorldBuilder::OnZeroSections.Raise(25000);
    World().Step();
    // The tolerance is wider than before because floats of this size are about 0.002 apart.
    EXPECT_NEAR(glm::distance(cam.GetTransform().Position(), before - glm::vec3(0, 0, 25000)), 0, 0.05f);
}

// Plays the preview scene on a fixed seed while collecting logged errors, sampling the camera's
// height over the road as the road descends.
TEST_F(RoadLook, PreviewSceneLoadsCleanlyAndItsCameraRidesTheRoadDownhill) {
    std::vector<std::string> errors;
    engine::SetLogSink([&](engine::LogLevel level, std::string_view m) {
        if (level == engine::LogLevel::Error) errors.emplace_back(m);
    });
    // Called only to create the world, as the lines below use the `world` member directly.
    World();
    // Set before the scene loads, so the road is built from it. The downhill check at the end
    // depends on this seed.
    vg::WorldBuilder::rngSeed = 7;
    // The preview is not in the build table: it joins it as the player's --scene does.
    engine::SceneManager::SetBuildTable({{"RoadPreview", "Scenes/RoadPreview"}});
    engine::SceneManager::LoadScene("RoadPreview");
    world->Step(2);
    engine::SceneObject* target = engine::SceneObject::FindByName("RoadTarget");
    engine::SceneObject* cam = engine::SceneObject::FindByName("Main Camera");
    ASSERT_TRUE(target && cam && vg::WorldBuilder::instance);
    auto* follow = cam->GetComponent<vg::RoadCameraFollow>();
    ASSERT_TRUE(follow);
    // The road's height under a point, from the section's own markers.
    auto roadY = [](float z) {
        vg::WorldSection* s = vg::WorldBuilder::instance->GetSectionAtWorldZ(z);
        glm::vec3 a = s->GetStartPoint()->Position(), b = s->GetEndPoint()->Position();
        // The markers are ordered by z so that the interpolation works whichever way round they
        // lie. Between (z 100, y -2) and (z 150, y -7), a point at z 120 is 0.4 of the way along
        // and gets -4.
        if (a.z > b.z) std::swap(a, b);
        return a.y + (b.y - a.y) * std::clamp((z - a.z) / (b.z - a.z), 0.0f, 1.0f);
    };
    float lowest = 0, worst = 0;
    for (int i = 0; i < 40; ++i) {
        world->RunFor(2);
        glm::vec3 t = target->GetTransform().Position(), c = cam->GetTransform().Position();
        float above = c.y - roadY(t.z);
        // Keeps the largest departure from the expected height in either direction. With an
        // offset.y of 4 the camera should be 4.5 above the road, so at 6 above it is 1.5 off.
        worst = std::max(worst, std::abs(above - (follow->offset.y + 0.5f)));
        lowest = std::min(lowest, roadY(t.z));
        EXPECT_NEAR(c.z - t.z, follow->offset.z, 0.01f);
    }
    // Shows that the road really fell away. On a flat road the height check below would pass even
    // for a camera that ignored the road.
    EXPECT_LT(lowest, -10) << "this seed's first two kilometres go downhill";
    EXPECT_LT(worst, 2.5f) << "the view stays at its height over the road while the target does not";
    // The sink's lambda refers to the local `errors`, so it is removed before that vector goes out
    // of scope and before failures are reported.
    engine::SetLogSink({});
    for (const auto& e : errors) ADD_FAILURE() << e;
}

// Runs the player from its command-line options to a PNG, then samples pixels where road, grass
// and sky should be. Counting samples against a threshold leaves room for props in the view.
TEST_F(RoadLook, PreviewFrameShowsRoadVergesAndSky) {
    {
        std::string error;
        // A small trial device, made only to learn whether this machine can render offscreen.
        // Where it can't, the test is skipped rather than failed.
        if (!engine::render::CreateOffscreenDevice(8, 8, error)) GTEST_SKIP() << "no EGL offscreen OpenGL here: " << error;
    }
    std::string dir = engine::testing::MakeTempDir("vg-roadlook");
    std::string error;
    auto options = engine::ParsePlayerArguments({"--headless", "--scene", "RoadPreview", "--screenshot", dir + "/road.png",
                                                 "--at", "3", "--width", "192", "--height", "108", "--data-dir",
                                                 dir + "/data"},
                                                error);
    ASSERT_TRUE(options) << error;
    vg::WorldBuilder::rngSeed = 3;  // one road every run
    ASSERT_EQ(engine::RunPlayer(*options), 0);

    std::ifstream in(dir + "/road.png", std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    engine::render::Image shot;
    ASSERT_TRUE(shot.Decode(bytes.data(), bytes.size(), error)) << error;
    ASSERT_EQ(shot.Width(), 192);
    // Pixel rows count from the top here (the PNG's own order), as in the player's screenshot test.
    auto grey = [](engine::Color c) {
        // Near-equal channels of middling brightness: (0.35, 0.36, 0.40) passes, while the upper
        // bound on red keeps out white and pale sky.
        return std::abs(c.r - c.g) < 0.06f && std::abs(c.g - c.b) < 0.08f && c.r > 0.2f && c.r < 0.55f;
    };
    auto green = [](engine::Color c) { return c.g > c.r + 0.08f && c.g > c.b + 0.08f; };
    auto skyish = [](engine::Color c) { return c.b > c.r && c.b > 0.6f; };
    int roadGrey = 0, sideGreen = 0, topSky = 0;
    // Eight samples along one row near the bottom, of which seven must be grey, so a single
    // marking or object on the road is tolerated.
    for (int x = 80; x < 112; x += 4) roadGrey += grey(shot.GetPixel(x, 100)) ? 1 : 0;
    // Props stand on the verges too: most, not all, of each side's lower corner is grass.
    int sideSamples = 0;
    // Eight rows of seven columns, each mirrored to the other side by 191 - x, give 112 samples.
    // The 60 percent asked for below then means at least 68 green ones. The positions assume the
    // 192 by 108 picture requested above.
    for (int y = 66; y < 106; y += 5)
        for (int x = 2; x < 30; x += 4) {
            sideGreen += green(shot.GetPixel(x, y)) ? 1 : 0;
            sideGreen += green(shot.GetPixel(191 - x, y)) ? 1 : 0;
            sideSamples += 2;
        }
    // Sixteen samples across the third row from the top edge, of which 14 must look like sky.
    for (int x = 0; x < 192; x += 12) topSky += skyish(shot.GetPixel(x, 3)) ? 1 : 0;
    EXPECT_GE(roadGrey, 7) << "road at the bottom middle: " << shot.GetPixel(96, 100).ToHex();
    EXPECT_GE(sideGreen * 10, sideSamples * 6) << "verges at the sides: " << shot.GetPixel(6, 85).ToHex() << " "
                            << shot.GetPixel(185, 85).ToHex();
    EXPECT_GE(topSky, 14) << "sky at the top: " << shot.GetPixel(96, 3).ToHex();
    std::filesystem::remove_all(dir);
}

// Every section offers coins and a power-up where the car goes: each spawn point stands on the
// road's own surface between the kerbs (the strip, the ramp, the landing or the loop's track,
// under the point along its up axis), or, in the air over the jump, on the path the jump's spline
// carries the car along.
TEST_F(RoadLook, EverySectionsPickupsStandOnTheDrivingLine) {
    namespace fs = std::filesystem;
    std::vector<std::string> sections;
    for (const auto& e : fs::directory_iterator(fs::path(VG_ASSETS_DIR) / "Gruvel" / "Sections"))
        if (e.path().extension() == ".json") sections.push_back("Gruvel/Sections/" + e.path().stem().string());
    // Directory order is unspecified, so sorting makes the sections run in the same order
    // everywhere.
    std::sort(sections.begin(), sections.end());
    // An exact count, so adding or removing a section file means changing this number too.
    ASSERT_EQ(sections.size(), 17u);
    for (const std::string& path : sections) {
        SCOPED_TRACE(path);
        engine::SceneObject& section = World().Instantiate(path);
        World().Step();
        // Brings the colliders up to date with the section's transforms before any ray is cast.
        engine::Physics::SyncTransforms();
        vg::TavrelBezierSpline* jump = nullptr;
        // Stays null in a section without a jump spline, and there any point with no road beneath
        // it fails below.
        if (engine::SceneObject* s = section.Find("Hazards/JumpSpline")) jump = s->GetComponent<vg::TavrelBezierSpline>();
        int coins = 0, powerUps = 0;
        for (vg::PickupSpawn* spawn : section.GetComponentsInChildren<vg::PickupSpawn>(true)) {
            engine::Transform& t = spawn->Owner().GetTransform();
            SCOPED_TRACE(spawn->Owner().Name());
            (spawn->allowedSpawns == vg::PickupManager::CoinPickup ? coins : powerUps) += 1;
            // The tally above counts everything that isn't exactly CoinPickup as a power-up, zero
            // included, so a point offering nothing has to be caught here.
            EXPECT_NE(spawn->allowedSpawns, 0) << "a point that offers nothing";
            glm::vec3 p = t.Position(), up = t.Up();
            engine::RaycastHit hit;
            // The ray starts 2 above the point and is 2.4 long, so it reaches 0.4 below it.
            // Following the point's own up axis lets it meet the track where a loop stands upright
            // or overhead.
            bool onRoad = engine::Physics::Raycast(p + up * 2.0f, -up, &hit, 2.4f, engine::Physics::DefaultRaycastLayers,
                                                  engine::QueryTriggerInteraction::Ignore);
            if (onRoad) {
                // Accepts a surface from 0.3 above the point to 0.3 below. One 0.35 below is still
                // hit, so it is reported as a bad height and not as a missing road.
                EXPECT_NEAR(hit.distance, 2.0f, 0.3f) << "the point stands on the surface";
                engine::SceneObject* o = hit.Object();
                ASSERT_TRUE(o);
                // An object without a parent gives an empty name and fails, as does one under any
                // parent not called Road, such as terrain.
                EXPECT_EQ(o->GetTransform().Parent() ? o->GetTransform().Parent()->Owner().Name() : "", "Road") << o->Name();
                // rfind with position 0 tests only the start of the name, so Kerb_L and Kerb_R are
                // both refused.
                EXPECT_EQ(o->Name().rfind("Kerb", 0), std::string::npos) << "between the kerbs, not on them";
                continue;
            }
            ASSERT_TRUE(jump) << "no road under the point at " << p.x << ", " << p.y << ", " << p.z;
            float nearest = 1e9f;
            // Each segment is sampled at 51 places, both ends included. The nearest sample can
            // only be as far as the curve or farther, so the sampling never makes a point look
            // closer than it is.
            for (int seg = 0; seg < jump->GetSegmentCount(); ++seg)
                for (int i = 0; i <= 50; ++i) nearest = std::min(nearest, glm::distance(jump->GetPosition(seg, i / 50.0f), p));
            EXPECT_LT(nearest, 1.0f) << "off the jump's path at " << p.x << ", " << p.y << ", " << p.z;
        }
        // Counted afresh for each section, so one rich in coins can't make up for another that has
        // too few.
        EXPECT_GE(coins, 4) << "a row of coins";
        EXPECT_GE(powerUps, 1) << "a spot a power-up may take";
        engine::SceneObject::Destroy(&section);
        World().Step();
    }
}
