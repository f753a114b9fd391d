/*
 * Gives economy tests a freshly loaded profile, a wall clock they control and a view of the
 * resource events they cause. SetUp clears the static state before loading, and TearDown clears
 * the profile and removes the clock override. A test moves time by assigning the clock member.
 */
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "data/GameData.h"
#include "data/ThemeInfo.h"
#include "engine/testing/TestWorld.h"
#include "engine/time/WallClock.h"
#include "missions/GruvelMissions.h"
#include "platform/Services.h"
#include "platform/analytics/LocalAnalytics.h"
#include "services/Achievements.h"
#include "services/Analytics.h"
#include "services/TimeChecker.h"
#include "store/GruvelOffers.h"

namespace vgtest {

// A fresh profile in a fresh process state, on a wall clock the test moves.
struct Economy : ::testing::Test {
    engine::testing::World world;
    engine::DateTime now{2026, 3, 1, 10, 0, 0, 0, engine::DateTimeKind::Utc};
    size_t engineEventsBefore = 0;

    void SetUp() override {
        // The callback reads the member on each call, so an assignment takes effect at once. It
        // holds a pointer to this fixture and must be cleared before the fixture dies.
        engine::WallClock::SetOverride([this] { return now; });
        vg::GameData::current.reset();
        vg::GameData::ResetClassState();
        vg::TimeChecker::cachedDifference = {};
        vg::Achievements::Clear();
        vg::GruvelMissions::Reset();
        vg::GruvelOffers::recordedPurchases.clear();
        vg::Analytics::Reset();
        vg::ThemeInfo::ResetCurrent();
        vg::GameData::Load();  // no file yet: a fresh profile
        // Taken last, so events sent while loading are not counted as the test's own.
        engineEventsBefore = EngineEvents().size();
    }
    void TearDown() override {
        vg::GameData::current.reset();
        vg::GameData::ResetClassState();
        vg::TimeChecker::cachedDifference = {};
        vg::ThemeInfo::ResetCurrent();
        engine::WallClock::ClearOverride();
    }
    // Valid only while a profile is loaded.
    vg::GameData& G() { return *vg::GameData::current; }

    // Refers to the recorder's own list, not a copy. The cast throws if another analytics service
    // is registered.
    static const std::vector<nlohmann::json>& EngineEvents() {
        return dynamic_cast<platform::LocalEngineAnalytics&>(platform::Services::Get<platform::EngineAnalytics>())
            .Recorder()
            .Events();
    }
    // "name id count" of the resource events this test sent.
    std::vector<std::string> ResourceEvents() const {
        std::vector<std::string> out;
        const auto& events = EngineEvents();
        for (size_t i = engineEventsBefore; i < events.size(); ++i) {
            const auto& e = events[i];
            std::string name = e.value("name", "");
            // Filtering comes first because the reads below need both data keys to be present.
            if (name.rfind("GainResource-", 0) != 0 && name.rfind("SpendResource-", 0) != 0) continue;
            out.push_back(name + " " + e["data"]["id"].get<std::string>() + " " +
                          std::to_string(e["data"]["count"].get<int64_t>()));
        }
        return out;
    }
};

}  // namespace vgtest
