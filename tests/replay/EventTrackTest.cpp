/*
 * Checks the recorded event tracks of a replay: when their events fire, and what survives being
 * written to bytes and read back. The tests share one pattern: fill a track, rewind it or pass it
 * through Written and ReadInto, then move the time on and compare what the callbacks collected. A
 * track that was just filled has its cursor at the end, so it stays silent until Reset, while a
 * freshly read copy can play at once.
 */
#include <gtest/gtest.h>

#include "engine/io/BinaryReader.h"
#include "engine/io/BinaryWriter.h"
#include "engine/io/Stream.h"
#include "replay/RecordingSystems.h"

using vg::FxRecordingSystem;
using vg::GenericRecordingSystem;
using vg::PickupRecordingSystem;

namespace {

template <class Track>
std::vector<uint8_t> Written(const Track& track) {
    engine::MemoryStream out;
    engine::BinaryWriter writer(out);
    track.Write(writer);
    return out.ToVector();
}

// The track is not cleared first, so a test can fill it beforehand to see what a read does to
// existing items.
template <class Track>
void ReadInto(Track& track, const std::vector<uint8_t>& bytes) {
    engine::MemoryStream in(bytes, false);
    engine::BinaryReader reader(in);
    track.Read(reader);
}

// The track's callback keeps the pointer, so `fired` must outlive the track.
GenericRecordingSystem<bool> DayNight(std::vector<bool>* fired) {
    return GenericRecordingSystem<bool>([fired](bool v) { fired->push_back(v); },
                                        [](engine::BinaryReader& r) { return r.ReadBool(); },
                                        [](engine::BinaryWriter& w, bool v) { w.WriteBool(v); });
}

}  // namespace

TEST(EventTracks, EventsFireOnceTheTimeIsStrictlyPastThem) {
    std::vector<bool> fired;
    auto track = DayNight(&fired);
    track.AddItem(1.0f, true);
    track.AddItem(1.0f, false);
    track.AddItem(2.5f, true);
    EXPECT_EQ(track.current, 3) << "adding moves the cursor";
    track.Update(5.0f);
    EXPECT_TRUE(fired.empty()) << "nothing fires before a rewind";
    track.Reset();
    struct Step {
        float time;
        size_t firedSoFar;
    } steps[] = {{0.9f, 0}, {1.0f, 0}, {1.05f, 2}, {3.0f, 3}};
    // The counts are running totals. At 1.0 the two events stamped 1.0 still wait; at 1.05 both
    // fire in one update.
    for (auto [t, n] : steps) {
        track.Update(t);
        EXPECT_EQ(fired.size(), n) << "at " << t;
    }
    EXPECT_EQ(fired, (std::vector<bool>{true, false, true})) << "in recorded order";

    std::vector<bool> readFired;
    auto copy = DayNight(&readFired);
    ReadInto(copy, Written(track));
    ASSERT_EQ(copy.items.size(), 3u);
    EXPECT_EQ(copy.items[1].data, false);
    EXPECT_NEAR(copy.items[2].timestamp, 2.5f, 1e-4f);
}

TEST(EventTracks, EmptyTracksHaveTheirFixedSizes) {
    std::vector<bool> fired;
    // These sizes pin the stored format: a change to what an empty track writes fails here.
    EXPECT_EQ(Written(DayNight(&fired)).size(), 4u);
    EXPECT_EQ(Written(FxRecordingSystem(nullptr)).size(), 4u);
    EXPECT_EQ(Written(PickupRecordingSystem(nullptr)).size(), 6u);
    // A track read from an empty block keeps what it had.
    FxRecordingSystem fx(nullptr);
    fx.AddFxItem(2, 1.0f, glm::vec3(1), glm::quat(1, 0, 0, 0));
    ReadInto(fx, Written(FxRecordingSystem(nullptr)));
    EXPECT_EQ(fx.items.size(), 1u);
}

// The three items cover a velocity left out, a real one and an explicit zero.
TEST(EventTracks, EffectsKeepKindPositionRotationAndOnlyARealVelocity) {
    int fired = 0;
    FxRecordingSystem fx([&](int, const glm::vec3&, const glm::quat&) { ++fired; });
    glm::quat tilted = glm::normalize(glm::quat(0.9f, 0.1f, 0.3f, 0.2f));
    fx.AddFxItem(3, 0.5f, glm::vec3(1, 2, 300), tilted);
    fx.AddFxItem(5, 0.7f, glm::vec3(-4, 0, 12), glm::quat(1, 0, 0, 0), glm::vec3(0.25f, 0.5f, 0.75f));
    fx.AddFxItem(1, 0.9f, glm::vec3(0), glm::quat(1, 0, 0, 0), glm::vec3(0));
    EXPECT_EQ(fx.current, 3);
    // Nothing fires even at 10, well past all three items, because adding left the cursor behind
    // the last one.
    fx.Update(10);
    EXPECT_EQ(fired, 0);

    FxRecordingSystem read([&](int, const glm::vec3&, const glm::quat&) { ++fired; });
    ReadInto(read, Written(fx));
    ASSERT_EQ(read.items.size(), 3u);
    EXPECT_EQ(read.items[0].type, 3);
    EXPECT_EQ(read.items[0].position, glm::vec3(1, 2, 300));
    // A quaternion and its negation are the same rotation, so the sign of the dot product is
    // ignored.
    EXPECT_NEAR(std::fabs(glm::dot(read.items[0].rotation, tilted)), 1.0f, 1e-4f);
    EXPECT_NEAR(read.items[1].velocity.y, 0.5f, 1.0f / 65536);
    EXPECT_EQ(read.items[2].velocity, glm::vec3(0)) << "no velocity stored";
    // The copy fires all three without a Reset, unlike the track that was filled by hand.
    read.Update(10);
    EXPECT_EQ(fired, 3);

    FxRecordingSystem bad(nullptr);
    // Adding takes the kind unchecked; the error comes on writing, as 300 is above a byte's limit
    // of 255.
    bad.AddFxItem(300, 0.1f, glm::vec3(0), glm::quat(1, 0, 0, 0));
    engine::MemoryStream out;
    engine::BinaryWriter writer(out);
    EXPECT_THROW(bad.Write(writer), vg::ReplayFormatError) << "a kind that does not fit a byte";
    FxRecordingSystem unknown(nullptr);
    // Kinds count from 0, so kindCount is the first value past the valid ones.
    unknown.AddFxItem(FxRecordingSystem::kindCount, 0.1f, glm::vec3(0), glm::quat(1, 0, 0, 0));
    FxRecordingSystem target(nullptr);
    EXPECT_THROW(ReadInto(target, Written(unknown)), vg::ReplayFormatError) << "a kind this build does not have";
}

TEST(EventTracks, PickupsHandOutSpawnedKindsAndApplyClaimsByTime) {
    std::vector<std::pair<int, float>> applied;
    PickupRecordingSystem pickups([&](int index, float duration) { applied.emplace_back(index, duration); });
    for (int kind : {3, 0, 5}) pickups.AddPickup(kind);
    pickups.AddClaimedPickup(2.0f, 4, 8.5f);
    pickups.Reset();
    // Kinds come back in the order they were added; after the last one each further call gives -1.
    EXPECT_EQ(pickups.GetNextPickup(), 3);
    EXPECT_EQ(pickups.GetNextPickup(), 0);
    EXPECT_EQ(pickups.GetNextPickup(), 5);
    EXPECT_EQ(pickups.GetNextPickup(), -1);
    EXPECT_EQ(pickups.GetNextPickup(), -1);
    // Claims follow the same strict rule as the other events: at exactly 2.0 the claim waits, at
    // 2.01 it is applied.
    pickups.UpdateClaimedPickups(2.0f);
    EXPECT_TRUE(applied.empty());
    pickups.UpdateClaimedPickups(2.01f);
    EXPECT_EQ(applied, (std::vector<std::pair<int, float>>{{4, 8.5f}}));

    PickupRecordingSystem read(nullptr);
    // Added before the read, so the result shows whether reading replaces the list or extends it.
    read.AddPickup(1);
    ReadInto(read, Written(pickups));
    EXPECT_EQ(read.pickupsOnField, (std::vector<int>{1, 3, 0, 5})) << "spawned kinds are appended";
    ASSERT_EQ(read.pickupsClaimed.size(), 1u);
    EXPECT_FLOAT_EQ(read.pickupsClaimed[0].duration, 8.5f);

    PickupRecordingSystem hostile(nullptr);
    hostile.AddPickup(7);  // no eighth kind
    PickupRecordingSystem victim(nullptr);
    EXPECT_THROW(ReadInto(victim, Written(hostile)), vg::ReplayFormatError);
    // The failed read must leave no kind behind in the track.
    EXPECT_TRUE(victim.pickupsOnField.empty());
}
