/*
 * Builds a small scene in code, renders it and hands the pixels back so that tests can compare
 * colours. SetUp makes the world and then the renderer. A test adds cameras and meshes, changes
 * scene, material or quality settings, and calls Frame(), which steps the world and reads the
 * screen. Near() then judges single pixels with a small tolerance.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "engine/render/Camera.h"
#include "engine/render/Image.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRecipe.h"
#include "engine/render/Renderer.h"
#include "engine/render/RenderSystem.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/Transform.h"
#include "engine/testing/TestWorld.h"

namespace engine::render::testing {

// A headless world drawing offscreen through EGL into a small frame. Skips (does not fail) the
// test when this machine cannot make an EGL OpenGL 3.3 context.
class OffscreenTest : public ::testing::Test {
protected:
    static constexpr int kSize = 64;

    void SetUp() override {
        engine::testing::WorldOptions options;
        options.extraAssetRoots = {VG_TEST_FIXTURES_DIR};
        world = std::make_unique<engine::testing::World>(options);
        std::string error;
        RenderOptions o;
        o.backend = Backend::Offscreen;
        o.width = kSize;
        o.height = kSize;
        // A null back end would leave no pixels to check, so a failed start has to come back as a
        // null pointer, which becomes the skip below.
        o.fallBackToNull = false;
        rs = Install(o, &error);
        if (!rs) GTEST_SKIP() << "no EGL offscreen OpenGL here, rendering tests skipped: " << error;
    }
    // GoogleTest runs this after a skipped SetUp too.
    void TearDown() override { world.reset(); }

    Scene& ActiveScene() { return *SceneManager::GetActiveScene(); }

    Camera& AddCamera(glm::vec3 position = {0, 0, -5}, ClearFlags clear = ClearFlags::Color,
                      Color background = Color::Black()) {
        SceneObject& o = world->Create("Camera");
        o.GetTransform().SetLocalPosition(position);
        Camera& c = o.AddComponent<Camera>();
        c.clearFlags = clear;
        c.backgroundColor = background;
        return c;
    }

    // A mesh object built from an inline recipe, drawn with the given material.
    SceneObject& AddMesh(const std::string& recipe, std::shared_ptr<Material> material,
                         glm::vec3 position = {0, 0, 0}) {
        std::string error;
        auto mesh = BuildMeshFromText(recipe, "test", error);
        // A bad recipe fails the test but does not stop it: the object is still made, with a null
        // mesh, because ASSERT_TRUE cannot be used in a function that returns a value.
        EXPECT_TRUE(mesh) << error;
        SceneObject& o = world->Create("Mesh");
        o.GetTransform().SetLocalPosition(position);
        o.AddComponent<MeshFilter>().mesh = mesh;
        o.AddComponent<MeshRenderer>().materials = {std::move(material)};
        // Kept so that a test can reach the mesh it just added through meshes.back() and edit its
        // vertex data.
        meshes.push_back(mesh);
        return o;
    }

    // Each call makes a new material, so recolouring one object leaves the others alone. The
    // shader may be any name, lit ones included.
    static std::shared_ptr<Material> Unlit(Color c = Color::White(), const char* shader = "Unlit/VertexColor") {
        auto m = std::make_shared<Material>(shader);
        m->SetMainColor(c);
        return m;
    }

    // Every call advances the world one step, so changes made since the last call show in the
    // picture. The image has the current screen size, which is kSize only until a test changes it.
    Image Frame() {
        world->Step();
        Image img;
        EXPECT_TRUE(rs->ReadPixels(nullptr, img));
        return img;
    }

    std::unique_ptr<engine::testing::World> world;
    RenderSystem* rs = nullptr;
    std::vector<std::shared_ptr<Mesh>> meshes;
};

// Compares the largest channel difference and ignores alpha. The default lets 8-bit channels
// differ by two steps but not three: 0.5 read back as 128/255 is off by about 0.002 and passes.
inline ::testing::AssertionResult Near(const Color& actual, const Color& expected, float tolerance = 2.5f / 255) {
    float d = std::max({std::abs(actual.r - expected.r), std::abs(actual.g - expected.g),
                        std::abs(actual.b - expected.b)});
    if (d <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "colour " << actual.ToHex() << " is not near " << expected.ToHex();
}

}  // namespace engine::render::testing
