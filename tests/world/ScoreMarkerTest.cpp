#include <gtest/gtest.h>

#include "../run/RunFixture.h"
#include "engine/render/LineRenderer.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/ui/Text.h"
#include "world/ScoreMarker.h"
#include "world/WorldBuilder.h"
#include "world/WorldSection.h"

namespace {

vg::LeaderboardScore Row(const std::string& name, double distance) {
    vg::LeaderboardScore row;
    row.player.displayName = name;
    row.value = static_cast<int64_t>((distance + 2000) * 1000);
    return row;
}

std::vector<vg::ScoreMarker*> Markers() {
    std::vector<vg::ScoreMarker*> out;
    vg::WorldBuilder::instance->ForEachActiveSection([&](vg::WorldSection& s) {
        for (auto* m : s.Owner().GetComponentsInChildren<vg::ScoreMarker>()) out.push_back(m);
    });
    return out;
}

}  // namespace

// A score of 1000 x (d + 2000) stands at z = d on the road as it was built, and after one and two
// origin shifts at the same distance from the start.
TEST(ScoreMarker, ScorePositionFollowsTheOriginShifts) {
    vg::ScoreMarkerManager manager;
    struct Case { double distance; float shifted; float z; } cases[] = {
        {100, 0, 100}, {-50, 0, -50}, {30000, 25000, 5000}, {60000.5, 50000, 10000.5f}, {25000, 25000, 0},
    };
    for (const Case& c : cases) {
        manager.shiftedDistance = c.shifted;
        EXPECT_NEAR(manager.ScoreZ(Row("x", c.distance).value), c.z, 0.01f) << c.distance << " after " << c.shifted;
    }
}

TEST(ScoreMarker, NamesAreShownAsPlainShortText) {
    EXPECT_EQ(vg::ScoreMarker::ShownName("Orvik"), "Orvik");
    EXPECT_EQ(vg::ScoreMarker::ShownName("a\nb\tc"), "abc");
    EXPECT_EQ(vg::ScoreMarker::ShownName(std::string(40, 'x')).size(), vg::ScoreMarker::kMaxNameLength);
    EXPECT_EQ(vg::ScoreMarker::ShownName("Żółw\xff"), "Żółw") << "a broken byte ends the name";
}

// Friends' markers stand in the sections that reach them, on the ground with a line across the
// road; one beyond every built section waits for the road to get there; no rows, no markers.
TEST(ScoreMarker, MarkersArePlantedAsTheRoadReachesThem) {
    runtest::RunWorld run;
    ASSERT_TRUE(run.Launch());
    auto* manager = vg::ScoreMarkerManager::instance.Get();
    ASSERT_NE(manager, nullptr);
    ASSERT_TRUE(manager->marker) << "the marker template loads";
    manager->OnScoresReceived(std::vector<vg::LeaderboardScore>{});
    EXPECT_TRUE(Markers().empty());

    float car = run.Body().Position().z;
    double start = car;  // a score's distance is its z before any shift
    manager->OnScoresReceived(std::vector<vg::LeaderboardScore>{Row("Near", start + 40), Row("Far", start + 400), Row("Behind", start - 5)});
    auto markers = Markers();
    ASSERT_EQ(markers.size(), 2u) << "the far one waits";
    for (auto* m : markers) {
        std::string name = m->displayText->GetText();
        glm::vec3 p = m->GetTransform().Position();
        EXPECT_NEAR(p.z, name == "Near" ? car + 40 : car - 5, 0.01f) << name;
        auto* line = m->GetTransform().Find("GroundLine")->Owner().GetComponent<engine::render::LineRenderer>();
        EXPECT_GE(line->PositionCount(), 9u) << "the line follows the ground across the road";
    }
    run.RunWhile(30, [&] { return Markers().size() < 3; });
    markers = Markers();
    ASSERT_EQ(markers.size(), 3u);
    EXPECT_EQ(manager->nextScore, -1);
}
