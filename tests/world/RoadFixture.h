#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/Global.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/testing/TestWorld.h"
#include "world/GenerationRules.h"
#include "world/WorldBuilder.h"
#include "world/WorldHooks.h"

namespace worldtest {

using Json = nlohmann::ordered_json;

// A resource tree of its own for one test ("ResourceRoot" names "TestRoad"), searched before the
// packaged assets, and the process-wide world state reset around it.
class TestAssets {
public:
    TestAssets() : dir(engine::testing::MakeTempDir("vg-world")) { Write("ResourceRoot.txt", "TestRoad"); }
    ~TestAssets() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    void Write(const std::string& path, const std::string& text) const {
        std::filesystem::path p = std::filesystem::path(dir) / path;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
    }
    void WriteJson(const std::string& path, const Json& j) const { Write(path, j.dump(1)); }
    const std::string dir;
};

inline void ResetWorldState() {
    vg::WorldBuilder::ResetStatics();
    vg::WorldHooks::Reset();
    vg::GenerationRules::ClearRulesCache();
    vg::Global::ResetCaches();
}

inline Json Point(const std::string& name, float x, float y, float z) {
    return {{"name", name}, {"transform", {{"position", {x, y, z}}}}};
}

// A straight section `length` long with the given extra children.
inline Json Section(const std::string& name, float length, std::vector<Json> extra = {}, float dy = 0) {
    Json children = Json::array({Point("StartPoint", 0, 0, 0), Point("EndPoint", 0, dy, length)});
    for (auto& e : extra) children.push_back(std::move(e));
    return {{"name", name}, {"components", Json::array({{{"type", "WorldSection"}}})}, {"children", children}};
}

inline Json Prop(const std::string& name) {
    return {{"name", name}, {"children", Json::array({{{"name", "Mesh"}}})}};
}

inline Json RandomPropAt(const std::string& name, float x, float z, const std::string& axiom, float minScale = 1,
                         float maxScale = 2, bool randomScale = true) {
    return {{"name", name},
            {"transform", {{"position", {x, 0, z}}}},
            {"components",
             Json::array({{{"type", "RandomProp"}, {"axiom", axiom}, {"randomScale", randomScale},
                           {"minScale", minScale}, {"maxScale", maxScale}}})}};
}

// The packaged road on seed 2, built ahead of a bare target that tests move along the road.
struct PackagedRoadTest : ::testing::Test {
    std::unique_ptr<engine::testing::World> world;
    vg::WorldBuilder* builder = nullptr;
    engine::SceneObject* target = nullptr;
    void SetUp() override {
        ResetWorldState();
        world = std::make_unique<engine::testing::World>();
        world->Instantiate("Gruvel/Scenes/StartSection").SetName("StartSection");
        vg::WorldBuilder::rngSeed = 2;
        target = &world->Create("Target");
        builder = &world->Create("WorldBuilder").AddComponent<vg::WorldBuilder>();
        world->Step();
        builder->StartBuild(&target->GetTransform());
    }
    void TearDown() override {
        world.reset();
        ResetWorldState();
    }
    // One frame with the target moved down the road at `metresPerSecond`.
    void Step(float metresPerSecond) {
        target->GetTransform().Translate({0, 0, metresPerSecond / 60.0f}, engine::Space::World);
        world->Step();
    }
};

}  // namespace worldtest
