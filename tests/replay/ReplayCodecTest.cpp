/*
 * Checks the replay file's number codecs: fixed point values, blocks of times, positions,
 * velocities and rotations, the packed rotation with angular velocity, and counted lists. Values
 * are written to a memory buffer and read back from a copy of it; tests then compare exact codes
 * and byte counts, which fix the file layout, or the largest error over many random values. The
 * random generators have fixed seeds, so the inputs repeat from run to run. A change to a codec
 * that alters sizes or codes also alters what saved replays mean.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>

#include "engine/io/BinaryReader.h"
#include "engine/io/BinaryWriter.h"
#include "engine/io/Stream.h"
#include "replay/ReplayFunctions.h"

using vg::ReplayFunctions;

namespace {

// Bytes written by `write`, and a reader over them.
struct Buffer {
    // The writer refers to the stream, so the stream has to be declared, and thereby built, first.
    engine::MemoryStream stream;
    engine::BinaryWriter writer{stream};
    std::vector<uint8_t> Bytes() const { return stream.ToVector(); }
    // Gives a new stream at the start of a copy of the bytes. Callers keep it in a variable
    // because the reader works on it.
    engine::MemoryStream ReadBack() const { return engine::MemoryStream(stream.ToVector(), false); }
};

float AngleBetween(const glm::quat& a, const glm::quat& b) {
    // q and -q are the same rotation, so the sign of the dot product is dropped.
    float d = std::fabs(glm::dot(glm::normalize(a), glm::normalize(b)));
    // Rounding can push the dot product just above 1, where acos gives NaN; the cap turns that
    // into an angle of 0.
    return 2.0f * std::acos(std::min(1.0f, d));
}

}  // namespace

// Signed codes are the value times 32768, so 0.5 gives 16384. 1.0 would need 32768, one more than
// 16 bits hold, and would wrap to -1; it is held at 32767. NaN becomes 0, so one bad value can't
// turn into an arbitrary code.
TEST(ReplayCodecs, FixedPointSaturatesAtTheEdgesInsteadOfWrapping) {
    struct Case {
        float value;
        int code;
        float decoded;
    } signedCases[] = {
        {0.0f, 0, 0.0f},
        {0.5f, 16384, 0.5f},
        {-1.0f, -32768, -1.0f},
        {1.0f, 32767, 32767.0f / 32768},  // full right lock stays right, not -1
        {1.5f, 32767, 32767.0f / 32768},
        {-1.5f, -32768, -1.0f},
        {-0.25f, -8192, -0.25f},
        {NAN, 0, 0.0f},
        {INFINITY, 32767, 32767.0f / 32768},
        {-INFINITY, -32768, -1.0f},
    };
    for (const auto& c : signedCases) {
        EXPECT_EQ(ReplayFunctions::ToFixedPoint(c.value), c.code) << "signed " << c.value;
        EXPECT_FLOAT_EQ(ReplayFunctions::FromFixedPoint(ReplayFunctions::ToFixedPoint(c.value)), c.decoded)
            << "signed " << c.value;
    }
    // Unsigned codes are the value times 65536, held between 0 and 65535. 0.99999 gives 65535.3
    // and so the same code as 1.0.
    struct UCase {
        float value;
        int code;
    } unsignedCases[] = {
        {0.0f, 0}, {0.5f, 32768}, {1.0f, 65535},  // the bound's own axis stays at the maximum
        {-0.3f, 0}, {2.0f, 65535}, {NAN, 0}, {0.99999f, 65535},
    };
    for (const auto& c : unsignedCases)
        EXPECT_EQ(ReplayFunctions::ToUnsignedFixedPoint(c.value), c.code) << "unsigned " << c.value;
    // The top code stands for 65535/65536, so 1.0 comes back one step short.
    EXPECT_NEAR(ReplayFunctions::FromUnsignedFixedPoint(ReplayFunctions::ToUnsignedFixedPoint(1.0f)), 1.0f, 1.0f / 65536);
}

TEST(ReplayCodecs, TimestampBlockLayoutAndRoundTrip) {
    {
        Buffer b;
        // Three floats and two 16-bit codes make 12 + 4 = 16 bytes. The codes hold how far each
        // time is from even spacing. Two times have no such deviation, so range and codes are 0,
        // and decoding has to cope with a range of 0.
        ReplayFunctions::EncodeTimestamps(b.writer, {0.0f, 0.1f});
        auto bytes = b.Bytes();
        ASSERT_EQ(bytes.size(), 16u) << "start, span, range and two codes";
        auto in = b.ReadBack();
        engine::BinaryReader r(in);
        EXPECT_EQ(r.ReadFloat(), 0.0f);
        EXPECT_FLOAT_EQ(r.ReadFloat(), 0.1f);
        EXPECT_EQ(r.ReadFloat(), 0.0f);
        EXPECT_EQ(r.ReadU16(), 0);
        EXPECT_EQ(r.ReadU16(), 0);
        auto in2 = b.ReadBack();
        engine::BinaryReader r2(in2);
        auto times = ReplayFunctions::DecodeTimestamps(r2, 2);
        EXPECT_FLOAT_EQ(times[0], 0.0f);
        EXPECT_FLOAT_EQ(times[1], 0.1f);
    }
    {
        Buffer b;
        ReplayFunctions::EncodeTimestamps(b.writer, {3.25f});
        // With one time there is no span to divide, so it is stored as it is, and the reader must
        // know the count to choose this layout.
        EXPECT_EQ(b.Bytes().size(), 4u) << "one time: one float, no bounds";
        auto in = b.ReadBack();
        engine::BinaryReader r(in);
        EXPECT_EQ(ReplayFunctions::DecodeTimestamps(r, 1), std::vector<float>{3.25f});
    }
    {
        Buffer b;
        // An empty list has no start time to write, so it is refused.
        EXPECT_THROW(ReplayFunctions::EncodeTimestamps(b.writer, {}), vg::ReplayFormatError);
    }
    // Frames 0.1 s or a little more apart over three minutes.
    std::mt19937 rng(7);
    // Uneven steps add up to a real deviation from even spacing, which the two-frame case above
    // can't show.
    std::uniform_real_distribution<float> jitter(0.0f, 0.02f);
    std::vector<float> times{0};
    while (times.size() < 1800) times.push_back(times.back() + 0.1f + jitter(rng));
    Buffer b;
    ReplayFunctions::EncodeTimestamps(b.writer, times);
    EXPECT_EQ(b.Bytes().size(), 12 + 2 * times.size());
    auto in = b.ReadBack();
    engine::BinaryReader r(in);
    auto decoded = ReplayFunctions::DecodeTimestamps(r, static_cast<int>(times.size()));
    float worst = 0;
    for (size_t i = 0; i < times.size(); ++i) worst = std::max(worst, std::fabs(decoded[i] - times[i]));
    // The range is split into 65536 steps, so a step reaches 0.001 s only when the range is about
    // 65 s.
    EXPECT_LT(worst, 0.001f) << "the deviations span well under 65 s";
}

TEST(ReplayCodecs, PositionVelocityAndRotationBlocksStayWithinTheirSteps) {
    std::mt19937 rng(11);
    std::normal_distribution<float> noise(0, 1);
    std::vector<float> times;
    std::vector<glm::vec3> positions, velocities;
    std::vector<glm::quat> rotations;
    glm::vec3 p(0, 1, 0);
    for (int i = 0; i < 600; ++i) {
        times.push_back(i * 0.1f);
        // z covers 1800 m. Split into 65536 steps that would be 0.027 m each, too coarse for the
        // limit below; the codes cover only the deviation from an even course, which is far
        // smaller.
        p += glm::vec3(noise(rng) * 0.2f, noise(rng) * 0.05f, 3.0f);
        positions.push_back(p);
        velocities.push_back(glm::vec3(noise(rng), noise(rng), 30 + noise(rng)));
        // Four normal values, normalized, give rotations in all directions, including negative w
        // and w near 0.
        rotations.push_back(glm::normalize(glm::quat(noise(rng), noise(rng), noise(rng), noise(rng))));
    }
    Buffer b;
    ReplayFunctions::EncodePositions(b.writer, times, positions);
    ReplayFunctions::EncodeVelocities(b.writer, velocities);
    ReplayFunctions::EncodeRotations(b.writer, times, rotations);
    // Each frame takes three 16-bit codes, 6 bytes. Positions and rotations carry nine floats
    // ahead of them, velocities only six.
    EXPECT_EQ(b.Bytes().size(), (36 + 6 * 600) + (24 + 6 * 600) + (36 + 6 * 600));
    auto in = b.ReadBack();
    engine::BinaryReader r(in);
    // The blocks hold neither a length nor a tag, so they must be read in the order they were
    // written and with the same times and count.
    auto pos = ReplayFunctions::DecodePositions(r, times);
    auto vel = ReplayFunctions::DecodeVelocities(r, 600);
    auto rot = ReplayFunctions::DecodeRotations(r, times);
    float posErr = 0, velErr = 0, rotErr = 0;
    for (int i = 0; i < 600; ++i)
        for (int a = 0; a < 3; ++a) {
            posErr = std::max(posErr, std::fabs(pos[i][a] - positions[i][a]));
            velErr = std::max(velErr, std::fabs(vel[i][a] - velocities[i][a]));
        }
    for (int i = 0; i < 600; ++i) rotErr = std::max(rotErr, AngleBetween(rot[i], rotations[i]));
    EXPECT_LT(posErr, 0.01f);
    EXPECT_LT(velErr, 0.001f);
    // w is rebuilt from x, y, z: its step is coarsest for half turns (w near 0).
    EXPECT_LT(rotErr, 0.02f);
    std::printf("precision: position %.5f m, velocity %.5f m/s, rotation block %.5f rad over 600 frames\n", posErr,
                velErr, rotErr);

    // Two positions: no deviation at all.
    Buffer two;
    // With both points on the line between them every deviation range is 0, and the ends must
    // still come back almost exactly.
    ReplayFunctions::EncodePositions(two.writer, {0.0f, 0.1f}, {glm::vec3(1, 2, 3), glm::vec3(4, 5, 6)});
    auto twoIn = two.ReadBack();
    engine::BinaryReader r2(twoIn);
    auto decoded = ReplayFunctions::DecodePositions(r2, {0.0f, 0.1f});
    EXPECT_NEAR(glm::length(decoded[0] - glm::vec3(1, 2, 3)), 0, 1e-5f);
    EXPECT_NEAR(glm::length(decoded[1] - glm::vec3(4, 5, 6)), 0, 1e-5f);
}

TEST(ReplayCodecs, RotationPackCodesAndPrecision) {
    // The three codes lie on 2048 + 2047 times the value, so 0 has a code of its own and decodes
    // without error. 1.2 would give 4504, more than the 12 bits of a field.
    EXPECT_EQ(ReplayFunctions::RotationCode(1.0f), 4095u);
    EXPECT_EQ(ReplayFunctions::RotationCode(-1.0f), 1u);
    EXPECT_EQ(ReplayFunctions::RotationCode(0.0f), 2048u);
    EXPECT_EQ(ReplayFunctions::RotationCode(1.2f), 4095u) << "saturates, never spills into the next field";
    EXPECT_EQ(ReplayFunctions::AngularCode(5.0f, -5.0f, 5.0f), 4095u);
    // Equal bounds leave no extent to divide by; the code is then 0.
    EXPECT_EQ(ReplayFunctions::AngularCode(1.0f, 1.0f, 1.0f), 0u);

    std::mt19937 rng(3);
    std::normal_distribution<float> noise(0, 1);
    glm::vec3 minAng(-8, -6, -4), maxAng(8, 6, 4);
    float rotErr = 0, rotErrUpright = 0, angErr = 0;
    for (int i = 0; i < 2000; ++i) {
        glm::quat q = glm::normalize(glm::quat(noise(rng), noise(rng), noise(rng), noise(rng)));
        glm::vec3 w(noise(rng) * 3, noise(rng) * 2, noise(rng));
        // Values outside the bounds have no code, and clamping them first keeps them from being
        // counted as coding errors.
        w = glm::clamp(w, minAng, maxAng);
        Buffer b;
        ReplayFunctions::EncodeRotAndAngVel(b.writer, q, w, minAng, maxAng);
        // Six fields of 12 bits are 72 bits, 9 bytes. w is not among them; it is rebuilt from x, y
        // and z.
        ASSERT_EQ(b.Bytes().size(), 9u);
        auto in = b.ReadBack();
        engine::BinaryReader r(in);
        glm::quat dq;
        glm::vec3 dw;
        ReplayFunctions::DecodeRotAndAngVel(r, dq, dw, minAng, maxAng);
        // The rebuilt w is a square root and can't be negative, so a rotation with negative w has
        // to be stored with all signs turned.
        EXPECT_GE(dq.w, 0.0f);
        rotErr = std::max(rotErr, AngleBetween(dq, q));
        // w is the cosine of half the angle, so 0.7 corresponds to about 91 degrees.
        if (std::fabs(q.w) >= 0.7f) rotErrUpright = std::max(rotErrUpright, AngleBetween(dq, q));
        // Measured as a share of each axis's extent, so one limit fits all three axes.
        for (int a = 0; a < 3; ++a) angErr = std::max(angErr, std::fabs(dw[a] - w[a]) / (maxAng[a] - minAng[a]));
    }
    // 12-bit components: about 0.1 degree within a quarter turn of the start, a few degrees at
    // half turns where w is rebuilt from a small radicand.
    EXPECT_LT(rotErrUpright, 0.004f);
    // Near w = 0 an error of 0.001 in the radicand gives w = 0.03, and the angle is off by twice
    // that, about 0.06 rad.
    EXPECT_LT(rotErr, 0.08f);
    EXPECT_LE(angErr, 1.0f / 4095 + 1e-6f);
    std::printf("precision: rotation pack %.5f rad (%.5f within a quarter turn), angular velocity %.6f of its extent\n",
                rotErr, rotErrUpright, angErr);

    // w < 0 decodes to the same orientation with w > 0; the bound's maximum decodes to itself.
    glm::quat negative(-0.5f, 0.5f, 0.5f, 0.5f);
    Buffer b;
    // The quaternion comes back as (0.5, -0.5, -0.5, -0.5). The angular velocity sits on the upper
    // bound, whose code 4095 has to decode to it exactly, hence the comparison without tolerance
    // below.
    ReplayFunctions::EncodeRotAndAngVel(b.writer, negative, maxAng, minAng, maxAng);
    auto in = b.ReadBack();
    engine::BinaryReader r(in);
    glm::quat dq;
    glm::vec3 dw;
    ReplayFunctions::DecodeRotAndAngVel(r, dq, dw, minAng, maxAng);
    EXPECT_GT(dq.w, 0);
    EXPECT_LT(AngleBetween(dq, negative), 0.005f);
    EXPECT_EQ(dw, maxAng);
}

TEST(ReplayCodecs, CrushedQuaternionRebuildsW) {
    Buffer b;
    ReplayFunctions::WriteVector3(glm::vec3(0.1f, 0.2f, 0.3f), b.writer, true);
    auto in = b.ReadBack();
    engine::BinaryReader r(in);
    glm::quat q = ReplayFunctions::ReadQuaternion(r, true, true);
    // 1 - 0.01 - 0.04 - 0.09 = 0.86. A stored component is off by at most half a step of 1/32768,
    // which is the 1/65536 allowed for x.
    EXPECT_NEAR(q.w, std::sqrt(0.86f), 1.0f / 65536 * 2);
    EXPECT_NEAR(q.x, 0.1f, 1.0f / 65536);
}

TEST(ReplayCodecs, ListsRefuseWhatTheFormatCannotHold) {
    Buffer b;
    // Values are checked against the element type: 256 exceeds a byte and 40000 exceeds 32767. The
    // third list fails by its length, since 70000 doesn't fit the 16-bit count.
    EXPECT_THROW(ReplayFunctions::WriteUInt8List(b.writer, {1, 256}), vg::ReplayFormatError);
    EXPECT_THROW(ReplayFunctions::WriteInt16List(b.writer, {40000}), vg::ReplayFormatError);
    EXPECT_THROW(ReplayFunctions::WriteInt32List(b.writer, std::vector<int>(70000)), vg::ReplayFormatError);
    Buffer ok;
    ReplayFunctions::WriteInt32List(ok.writer, {-5, 7});
    ReplayFunctions::WriteBoolList(ok.writer, {true, false, true});
    auto in = ok.ReadBack();
    engine::BinaryReader r(in);
    std::vector<int> ints{99};
    std::vector<bool> bools;
    ReplayFunctions::ReadInt32List(r, ints);
    ReplayFunctions::ReadBoolList(r, bools);
    EXPECT_EQ(ints, (std::vector<int>{99, -5, 7})) << "read lists are appended";
    EXPECT_EQ(bools, (std::vector<bool>{true, false, true}));
    // A count that runs past the data is an error, not zeros.
    engine::MemoryStream shortStream(std::vector<uint8_t>{5, 0, 1, 2}, false);
    // The first two bytes are the count, low byte first, so 5 values are announced and only two
    // follow.
    engine::BinaryReader shortReader(shortStream);
    std::vector<int> bytes;
    EXPECT_THROW(ReplayFunctions::ReadUInt8List(shortReader, bytes), vg::ReplayFormatError);
}
