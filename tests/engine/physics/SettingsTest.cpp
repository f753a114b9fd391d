/*
 * Checks that loading physics settings is all or nothing: a refused file leaves gravity, layer
 * pairs and the trigger flag at their defaults, while a good one replaces them. The fixture writes
 * JSON files into a temporary asset folder, which the test's own world then reads by resource
 * name.
 */
#include <filesystem>
#include <fstream>

#include "PhysicsScene.h"

namespace physics_test {

class SettingsTest : public ::testing::Test {
protected:
    std::string dir = engine::testing::MakeTempDir("vg-physics-settings");
    void Write(const std::string& name, const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(dir) / "Settings");
        // The stream is a temporary, so the file is flushed and closed when this statement ends.
        std::ofstream(std::filesystem::path(dir) / "Settings" / (name + ".json")) << text;
    }
    ~SettingsTest() override { std::filesystem::remove_all(dir); }
};

TEST_F(SettingsTest, BadSettingsAreRefusedAndChangeNothing) {
    Write("Broken", "{ \"gravity\": [0, -3");
    Write("WrongGravity", R"({ "gravity": [0, "down", 0], "ignoreLayerCollisions": [["Vehicle", "Ground"]] })");
    Write("WrongPairs", R"({ "gravity": [0, -3, 0], "ignoreLayerCollisions": [["Vehicle"]] })");
    Write("Good", R"({ "gravity": [0, -3, 0], "queriesHitTriggers": false,
                       "ignoreLayerCollisions": [["Vehicle", "Ground"], ["NoSuchLayer", "Ground"]] })");
    engine::testing::World world(StepOptions({dir}));
    int vehicle = Layers::NameToLayer("Vehicle"), ground = Layers::NameToLayer("Ground");
    // The refused files come before the good one, since the checks expect untouched defaults.
    // WrongPairs has a usable gravity of -3, so still reading -9.81 shows that nothing is applied
    // halfway.
    for (const char* bad : {"Settings/Broken", "Settings/WrongGravity", "Settings/WrongPairs", "Settings/Missing"}) {
        EXPECT_FALSE(Physics::LoadSettings(bad)) << bad;
        EXPECT_NEAR(Physics::Gravity().y, -9.81f, 1e-5f) << bad;
        EXPECT_FALSE(Physics::GetIgnoreLayerCollision(vehicle, ground)) << bad;
        EXPECT_TRUE(Physics::QueriesHitTriggers()) << bad;
    }
    EXPECT_TRUE(Physics::LoadSettings("Settings/Good")) << "an unknown layer name is only a warning";
    EXPECT_NEAR(Physics::Gravity().y, -3.0f, 1e-5f);
    // Asked in the reverse order of the file's pair: the matrix is symmetric.
    EXPECT_TRUE(Physics::GetIgnoreLayerCollision(ground, vehicle));
    EXPECT_FALSE(Physics::QueriesHitTriggers());
    EXPECT_FALSE(Physics::GetIgnoreLayerCollision(Layers::NameToLayer("HamsterBall"), Layers::NameToLayer("HamsterBall")))
        << "loading replaces the whole matrix";
}

}  // namespace physics_test
