/*
 * Plants posts along the road at leaderboard distances and lays a line on the ground at each. The
 * manager requests scores at run start, sorts the reply highest first and walks it from the lowest
 * up through nextScore. Active sections are filled when the reply comes, and others through the
 * WorldSection::AddScoreMarker hook, so both paths share that one cursor. Each copy is then
 * parented to its section, snapped to the ground by raycast and destroyed when the section is torn
 * down.
 */
#include "world/ScoreMarker.h"

#include <algorithm>

#include "engine/physics/Physics.h"
#include "engine/render/LineRenderer.h"
#include "engine/resources/ResourceFields.h"
#include "engine/resources/Template.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/Layers.h"
#include "engine/scene/RefFields.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/ui/Text.h"
#include "replay/GruvelReplay.h"
#include "replay/GruvelReplayManager.h"
#include "run/GameManager.h"
#include "services/GameServicesConfig.h"
#include "world/WorldBuilder.h"
#include "world/WorldSection.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(vg::ScoreMarker, "ScoreMarker");
ENGINE_REGISTER_COMPONENT(vg::ScoreMarkerManager, "ScoreMarkerManager");

// ---------------------------------------------------------------- ScoreMarker

void ScoreMarker::Describe(engine::Fields<ScoreMarker>& f) {
    f.Field("layerMask", &ScoreMarker::layerMask);
    f.Field("yBias", &ScoreMarker::yBias);
    f.Field("displayText", &ScoreMarker::displayText);
}

void ScoreMarker::Awake() {
    if (layerMask == 0) {
        int ground = engine::Layers::NameToLayer("Ground");
        if (ground >= 0) layerMask = 1u << ground;
    }
    // Always this copy's own text: a reference kept from another copy would rename that one.
    if (engine::Transform* t = GetTransform().Find("Canvas/UserMarker/Text")) displayText = t->Owner().GetComponent<engine::ui::Text>();
}

std::string ScoreMarker::ShownName(const std::string& name) {
    // Names come from other players: only printable characters, cut at a character boundary.
    std::string out;
    size_t chars = 0;
    for (size_t i = 0; i < name.size() && chars < kMaxNameLength;) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        // The lead byte gives the length of a UTF-8 character: 0xC3 >> 5 is 6, so two bytes. A
        // stray continuation byte gives 0 and ends the name there, as does a character running
        // past the end of the string.
        size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > name.size()) break;
        // Control characters are dropped without counting toward kMaxNameLength.
        bool control = len == 1 && (c < 0x20 || c == 0x7f);
        if (!control) {
            out.append(name, i, len);
            ++chars;
        }
        i += len;
    }
    return out;
}

void ScoreMarker::Setup(WorldSection& section, float z, const std::string& name) {
    if (engine::ui::Text* text = displayText.Get()) text->SetText(ShownName(name));
    Owner().SetParent(&section.Owner(), true);
    engine::Ref<ScoreMarker> self(this);
    // The section's callback holds a Ref, not a bare pointer, because the marker may be gone
    // before the section is torn down.
    section.OnTearDown([self] {
        if (self) self->TearDown();
    });
    // Calc casts from the current position, so x and z must be set first.
    GetTransform().SetPosition({0, 0, z});
    Calc();
}

void ScoreMarker::Calc() {
    engine::Transform& t = GetTransform();
    engine::RaycastHit hit;
    // The ray runs from 1000 above the marker to 1000 below it. On a miss the marker stays where
    // Setup put it and its line is left untouched.
    if (!engine::Physics::Raycast(t.Position() + glm::vec3(0, 1000, 0), {0, -1, 0}, &hit, 2000, layerMask,
                                  engine::QueryTriggerInteraction::Ignore))
        return;
    t.SetPosition(hit.point);
    glm::vec3 p = t.Position();
    std::vector<glm::vec3> points;
    for (int i = 0; i <= 16; ++i) {
        // dx runs from 16 down to -16. Heights are stored relative to the snapped marker: ground
        // at 12 under a marker at 10 gives 2 + yBias. A ray that misses adds no point, so the line
        // can have fewer than 17.
        float dx = (8 - i) * 2.0f;
        engine::RaycastHit ground;
        if (engine::Physics::Raycast({p.x + dx, p.y + 100, p.z}, {0, -1, 0}, &ground, 200, layerMask,
                                     engine::QueryTriggerInteraction::Ignore))
            points.emplace_back(dx, ground.point.y - p.y + yBias, 0);
    }
    if (engine::Transform* line = t.Find("GroundLine"))
        if (auto* renderer = line->Owner().GetComponent<engine::render::LineRenderer>()) renderer->SetPositions(points);
}

void ScoreMarker::TearDown() { engine::SceneObject::Destroy(&Owner()); }

// ---------------------------------------------------------------- ScoreMarkerManager

void ScoreMarkerManager::Describe(engine::Fields<ScoreMarkerManager>& f) {
    f.Field("marker", &ScoreMarkerManager::marker);
}

void ScoreMarkerManager::Start() {
    instance = this;
    // The launch asks the leaderboards for the markers' scores: their names are read now, on the
    // scene's first frames, not on the frame the run starts.
    GameServicesConfig::instance();
    onGameStarted = GameManager::onGameStarted.Subscribe([this] { OnGameStarted(); });
    // A marker's z = value / 1000 - 2000 holds only before the first origin shift; the shifts are
    // summed so friends beyond 25 km still get their markers.
    onZeroSections = WorldBuilder::OnZeroSections.Subscribe([this](float shift) { shiftedDistance += shift; });
    engine::Ref<ScoreMarkerManager> self(this);
    WorldSection::AddScoreMarker = [self](WorldSection& section) {
        if (self) self->AddMarkers(section);
    };
}

void ScoreMarkerManager::OnDestroy() {
    // Only the current instance clears the hook, so a manager that was already replaced cannot
    // unhook its successor.
    if (instance.Get() == this) {
        instance = nullptr;
        WorldSection::AddScoreMarker = {};
    }
    onGameStarted = {};
    onZeroSections = {};
}

float ScoreMarkerManager::ScoreZ(int64_t value) const {
    // Values are thousandths of a distance unit, and distance 0 lies at z -2000. A value of
    // 3500000 gives 1500, or 500 once the road has shifted by 1000.
    return static_cast<float>(static_cast<double>(value) / 1000.0 - 2000.0 - shiftedDistance);
}

void ScoreMarkerManager::OnGameStarted() {
    // With scores empty, AddMarkers does nothing until the new reply arrives.
    scores.reset();
    nextScore = -1;
    // A revive keeps the road (and its shifts) of the run in progress.
    if (!GameManager::reviving()) shiftedDistance = 0;
    engine::Ref<ScoreMarkerManager> self(this);
    Leaderboards::GetScores(LEADERBOARD_ID, true, GKLeaderboardTimeScope::AllTime, 0, 25,
                            [self](std::optional<std::vector<LeaderboardScore>> rows) {
                                if (self) self->OnScoresReceived(std::move(rows));
                            });
}

void ScoreMarkerManager::OnScoresReceived(std::optional<std::vector<LeaderboardScore>> rows) {
    // A failed or empty reply leaves scores unset, so no markers are planted from it.
    if (!rows || rows->empty()) return;
    if (GruvelReplayManager::ChallengingReplay(false))
        if (auto ghost = GruvelReplayManager::ghostReplay()) {
            LeaderboardScore row;
            row.player.displayName = "Ghost";
            // Scaled to the leaderboard's unit so that ScoreZ treats the ghost like any other row.
            row.value = static_cast<int64_t>(static_cast<double>(ghost->distance) * 1000.0);
            rows->push_back(row);
        }
    // AddMarkers relies on this order. On a tie the ghost, appended last, stays behind its equals
    // and is therefore planted first.
    std::stable_sort(rows->begin(), rows->end(), [](const LeaderboardScore& a, const LeaderboardScore& b) { return a.value > b.value; });
    scores = std::move(rows);
    nextScore = static_cast<int>(scores->size()) - 1;
    if (WorldBuilder* builder = WorldBuilder::instance)
        builder->ForEachActiveSection([this](WorldSection& section) { AddMarkers(section); });
}

void ScoreMarkerManager::AddMarkers(WorldSection& section) {
    if (!scores || !marker) return;
    engine::Transform* exit = section.GetEndPoint();
    if (!exit) return;
    while (nextScore >= 0) {
        const LeaderboardScore& score = (*scores)[nextScore];
        float z = ScoreZ(score.value);
        // Rows only get farther from here on, so the first one past the section's end stops the
        // loop and waits for a later section. With the end at 600 and rows at 500, 580 and 900,
        // two are planted and nextScore stays on the third.
        if (z > exit->Position().z) break;
        engine::SceneObject* copy = engine::Instantiate(*marker);
        // A failed copy leaves nextScore alone, so the next call tries the same row again.
        if (!copy) break;
        if (auto* m = copy->GetComponent<ScoreMarker>()) m->Setup(section, z, score.player.displayName);
        --nextScore;
    }
}

}  // namespace vg
