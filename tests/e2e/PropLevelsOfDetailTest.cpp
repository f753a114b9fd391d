// The verge's trees, bushes and rocks in a real run switch their level of detail by their size on
// the screen: the game scene loaded with the autopilot driving, the real renderer drawing every
// frame through the run's own camera.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "e2e/RunLoop.h"
#include "engine/render/Camera.h"
#include "engine/render/LODGroup.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Renderer.h"
#include "run/GameManager.h"
#include "world/look/PropBakes.h"

namespace {

// The level a group shows after the last frame: the one whose renderers the renderer left shown
// while it hid all the others (-1: none or not one level alone).
int ShownLevel(const engine::render::LODGroup& group) {
    int shown = -1;
    for (size_t i = 0; i < group.levels.size(); ++i) {
        bool all = !group.levels[i].renderers.empty(), none = true;
        for (const auto& ref : group.levels[i].renderers) {
            const engine::render::Renderer* r = ref.Get();
            const bool drawn = r && r->lodHiddenPass == 0;
            all &= drawn;
            none &= !drawn;
        }
        if (all) {
            if (shown >= 0) return -1;
            shown = int(i);
        } else if (!none) {
            return -1;
        }
    }
    return shown;
}

}  // namespace

TEST(PropLevelsOfDetail, PlacedPropsShowTheirLowerLevelsFarAwayAndTheFullMeshClose) {
    e2e::RunLoop loop(e2e::RunLoop::Options{});
    engine::render::RenderOptions o;
    o.backend = engine::render::Backend::Offscreen;
    o.width = 320;
    o.height = 180;
    o.fallBackToNull = false;
    std::string error;
    engine::render::RenderSystem* renderer = engine::render::Install(o, &error);
    if (!renderer) GTEST_SKIP() << "no EGL offscreen OpenGL here: " << error;
    loop.MakeAppRoot();
    loop.MakeSession();
    loop.LoadGameScene();
    for (int i = 0; i < 600 && !(vg::GameManager::gameStarted && e2e::RunLoop::Vehicle()); ++i) loop.Frame();
    ASSERT_TRUE(vg::GameManager::gameStarted);

    // Per placed prop: the nearest distance it showed a lower level at, the farthest it showed
    // its full mesh at, and whether it went from a lower level to the full one.
    struct Seen {
        float nearestLow = 1e9f, farthestFull = -1;
        int lastLevel = -1;
        bool cameNear = false;
    };
    std::map<const engine::render::LODGroup*, Seen> seen;
    int levelsSeen[3] = {};
    for (int frame = 0; frame < 60 * 8 && !e2e::RunLoop::Vehicle()->crashed; ++frame) {
        loop.Frame();
        const engine::render::Camera* camera = engine::render::Camera::Main();
        ASSERT_TRUE(camera);
        const glm::vec3 eye = camera->GetTransform().Position();
        for (const engine::render::LODGroup* group : engine::render::LODGroup::All()) {
            if (!group->Owner().GetComponent<vg::LodFilter>() || group->levels.size() != 3) continue;
            const int level = ShownLevel(*group);
            ASSERT_GE(level, 0) << group->Owner().Name() << ": one level shows at a time";
            ++levelsSeen[level];
            const float distance = glm::distance(group->GetTransform().Position(), eye);
            Seen& s = seen[group];
            if (level == 0) s.farthestFull = std::max(s.farthestFull, distance);
            else s.nearestLow = std::min(s.nearestLow, distance);
            if (level == 0 && s.lastLevel > 0) s.cameNear = true;
            s.lastLevel = level;
        }
    }
    EXPECT_GT(levelsSeen[0], 0) << "props close by show their full mesh";
    EXPECT_GT(levelsSeen[1], 0) << "props further off show their first lower level";
    EXPECT_GT(levelsSeen[2], 0) << "far props show their lightest level";
    int cameNear = 0;
    for (const auto& [group, s] : seen) {
        cameNear += s.cameNear;
        EXPECT_LT(s.farthestFull, s.nearestLow) << group->Owner().Name() << ": the full mesh only nearer than any lower level";
    }
    EXPECT_GT(cameNear, 5) << "props the car comes up to switch to their full mesh";
}
