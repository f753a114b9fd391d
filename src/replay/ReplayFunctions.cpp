/*
 * Packs numbers, lists and per-frame blocks (times, positions, velocities, rotations) into small
 * integer codes and unpacks them again. A block stores its bounds as floats, followed by codes
 * that divide the span between them into steps. Each decoder must read in exactly the order its
 * encoder wrote, and what a block does not hold, such as its count or the times that positions are
 * measured against, must come from the caller. Lists holding values they cannot store, bounds that
 * are not finite and data that ends early raise ReplayFormatError, whereas the numeric codes are
 * clamped to their range. The last functions blend two recorded states for playback.
 */
#include "replay/ReplayFunctions.h"

#include <cfloat>
#include <cmath>
#include <limits>

namespace vg {

namespace {

// Conversion to a 32-bit integer toward zero; NaN gives 0, and values beyond the range give its
// ends.
int32_t Trunc(float v) {
    // These tests must come before the cast, which is undefined for NaN and for values an int32
    // cannot hold. The constant 2147483647.0f rounds up to 2^31, the first float out of range, so
    // >= catches exactly what does not fit.
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0f) return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

uint16_t SaturateU16(int32_t v) { return static_cast<uint16_t>(v < 0 ? 0 : (v > 65535 ? 65535 : v)); }

// The 65535-step code of `value` over `range` (0 when the range is empty).
uint16_t StepCode(float value, float range) {
    if (range == 0) return 0;
    // Truncates, so a decoded value lies up to one step below the original: 0.5 over a range of 2
    // is 32767.5 * 0.5 = 16383.75, stored as 16383 and read back as about 0.49998. An offset that
    // rounding pushed slightly below 0 or above the range is saturated instead of wrapping round.
    return SaturateU16(Trunc((65535.0f / range) * value));
}

void WriteVec(engine::BinaryWriter& w, const glm::vec3& v) {
    w.WriteFloat(v.x);
    w.WriteFloat(v.y);
    w.WriteFloat(v.z);
}

glm::vec3 ReadVec(engine::BinaryReader& r) {
    glm::vec3 v;
    v.x = r.ReadFloat();
    v.y = r.ReadFloat();
    v.z = r.ReadFloat();
    return v;
}

bool Finite(float v) { return std::isfinite(v); }
bool Finite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Bounds enter the sum for each entry of a block, so one NaN or infinity there would spread
// through all of it.
void RequireFinite(bool finite, const char* what) {
    if (!finite) throw ReplayFormatError(std::string(what) + ": bounds are not finite numbers");
}

// Where a time lies between the first and the last, as a fraction clamped to 0..1 (0 when they
// coincide).
float TimeFraction(const std::vector<float>& times, size_t i) {
    // Needs at least one time. For times 2, 3 and 6 the middle one gives (3 - 2) / 4 = 0.25.
    float span = times.back() - times.front();
    if (!(span != 0)) return 0;
    return ReplayFunctions::Clamp01((times[i] - times.front()) / span);
}


}  // namespace

// Callers do a group of reads and then check once, so values just read must not be relied on
// before this has passed.
void ReplayFunctions::Require(const engine::BinaryReader& reader, const char* what) {
    if (!reader.ok()) throw ReplayFormatError(std::string(what) + ": the data ends early");
}

int16_t ReplayFunctions::ToFixedPoint(float v) {
    if (std::isnan(v)) return 0;
    // Full scale is 32768, one more than an int16 can hold: 0.5 gives 16384 and -1 gives -32768,
    // but 1 is clamped to 32767 and reads back slightly smaller.
    int32_t code = Trunc(v * 32768.0f);
    return static_cast<int16_t>(code < -32768 ? -32768 : (code > 32767 ? 32767 : code));
}

// Meant to run before memory is set aside for a count taken from the file, as the event track does
// with its timestamp block. The sign of `left` is tested first because a negative number cast to
// unsigned would pass as plenty of room.
void ReplayFunctions::RequireAvailable(engine::BinaryReader& reader, uint64_t bytes, const char* what) {
    Require(reader, what);
    auto& stream = reader.BaseStream();
    int64_t left = stream.Length() - stream.Position();
    if (left < 0 || bytes > static_cast<uint64_t>(left))
        throw ReplayFormatError(std::string(what) + ": needs " + std::to_string(bytes) + " bytes, " +
                                std::to_string(left < 0 ? 0 : left) + " left");
}

// 0.25 gives 16384; 1 would give 65536 and is held at 65535, and negative values become 0.
uint16_t ReplayFunctions::ToUnsignedFixedPoint(float v) { return SaturateU16(Trunc(v * 65536.0f)); }

// The stream does not record `crushed`, so the reader has to pass the same flag or it takes the
// wrong number of bytes and everything after it is misread.
void ReplayFunctions::WriteVector3(const glm::vec3& v, engine::BinaryWriter& writer, bool crushed) {
    if (!crushed) {
        WriteVec(writer, v);
        return;
    }
    for (int a = 0; a < 3; ++a) WriteUnsignedFixedPoint(writer, v[a]);
}

glm::vec3 ReplayFunctions::ReadVector3(engine::BinaryReader& reader, bool crushed) {
    if (!crushed) return ReadVec(reader);
    glm::vec3 v;
    for (int a = 0; a < 3; ++a) v[a] = ReadUnsignedFixedPoint(reader);
    return v;
}

void ReplayFunctions::WriteVector3(const glm::vec3& v, const glm::vec3& min, const glm::vec3& max,
                                   engine::BinaryWriter& writer) {
    for (int a = 0; a < 3; ++a) {
        float extent = max[a] - min[a];
        // Stores where the value lies between the bounds: 12.5 between 10 and 20 is 0.25. A flat
        // axis writes 0, which avoids dividing by zero, and reads back as `min`.
        WriteUnsignedFixedPoint(writer, extent == 0 ? 0.0f : (v[a] - min[a]) / extent);
    }
}

// The bounds are not part of these bytes; the caller must supply the very ones used for writing.
glm::vec3 ReplayFunctions::ReadVector3(engine::BinaryReader& reader, const glm::vec3& min, const glm::vec3& max) {
    glm::vec3 v;
    for (int a = 0; a < 3; ++a) v[a] = min[a] + (max[a] - min[a]) * ReadUnsignedFixedPoint(reader);
    return v;
}

// Neither flag is stored, so both must match on reading. With `compress` the w component is left
// out and worked out again from the other three.
void ReplayFunctions::WriteQuaternion(const glm::quat& q, engine::BinaryWriter& writer, bool fixedPoint,
                                      bool compress) {
    if (compress) {
        WriteVector3(QuaternionToFixed(q), writer, fixedPoint);
    } else if (fixedPoint) {
        WriteFixedPoint(writer, q.x);
        WriteFixedPoint(writer, q.y);
        WriteFixedPoint(writer, q.z);
        WriteFixedPoint(writer, q.w);
    } else {
        writer.WriteFloat(q.x);
        writer.WriteFloat(q.y);
        writer.WriteFloat(q.z);
        writer.WriteFloat(q.w);
    }
}

glm::quat ReplayFunctions::ReadQuaternion(engine::BinaryReader& reader, bool fixedPoint, bool compress) {
    if (compress) return FixedToQuaternion(ReadVector3(reader, fixedPoint));
    glm::quat q;
    if (fixedPoint) {
        q.x = ReadFixedPoint(reader);
        q.y = ReadFixedPoint(reader);
        q.z = ReadFixedPoint(reader);
        q.w = ReadFixedPoint(reader);
    } else {
        q.x = reader.ReadFloat();
        q.y = reader.ReadFloat();
        q.z = reader.ReadFloat();
        q.w = reader.ReadFloat();
    }
    return q;
}

// q and -q are the same rotation, so the sign is chosen to make w non-negative. That is what
// allows FixedToQuaternion to take the positive root without a stored sign.
glm::vec3 ReplayFunctions::QuaternionToFixed(const glm::quat& q) {
    glm::vec3 v(q.x, q.y, q.z);
    return q.w < 0 ? -v : v;
}

glm::quat ReplayFunctions::FixedToQuaternion(const glm::vec3& v) {
    // Relies on unit length: (0.6, 0, 0) gives w = sqrt(1 - 0.36) = 0.8. Rounded codes can push
    // the sum of squares just over 1, and w is then 0 instead of the NaN a negative root would
    // give.
    float radicand = 1.0f - v.x * v.x - v.y * v.y - v.z * v.z;
    return glm::quat(radicand < 0 ? 0.0f : std::sqrt(radicand), v.x, v.y, v.z);
}

// Only widens what it is given, so the caller's starting bounds matter: zeros keep 0 inside the
// range, while the FLT_MAX pair gives way to the first value. NaN fails both comparisons and
// leaves the bounds alone.
void ReplayFunctions::MinMax(glm::vec3& min, glm::vec3& max, const glm::vec3& v) {
    for (int a = 0; a < 3; ++a) {
        if (v[a] < min[a]) min[a] = v[a];
        if (v[a] > max[a]) max[a] = v[a];
    }
}

// ---- lists ----

void ReplayFunctions::WriteCount(engine::BinaryWriter& writer, size_t count) {
    // The count takes 16 bits; without the check 65537 entries would be written as a count of 1
    // and the reader would lose its place.
    if (count > static_cast<size_t>(kMaxCount))
        throw ReplayFormatError("a list of " + std::to_string(count) + " entries is longer than a replay can hold");
    writer.WriteU16(static_cast<uint16_t>(count));
}

void ReplayFunctions::WriteUInt8List(engine::BinaryWriter& writer, const std::vector<int>& list) {
    WriteCount(writer, list.size());
    for (int v : list) {
        // Refused and not cut down, since 256 would come back as 0. The count and the earlier
        // entries are already written by then, so output that ended in an exception must be thrown
        // away.
        if (v < 0 || v > 255) throw ReplayFormatError("a byte list holds " + std::to_string(v));
        writer.WriteU8(static_cast<uint8_t>(v));
    }
}

// Appends to whatever the list holds, so pass an empty one to get just the file's entries. The
// count is checked before it sizes the reservation. If the data ends early the exception leaves
// the list already extended; the other list readers behave the same way.
void ReplayFunctions::ReadUInt8List(engine::BinaryReader& reader, std::vector<int>& list) {
    int count = reader.ReadU16();
    Require(reader, "byte list");
    list.reserve(list.size() + count);
    for (int i = 0; i < count; ++i) list.push_back(reader.ReadU8());
    Require(reader, "byte list");
}

void ReplayFunctions::WriteUInt16List(engine::BinaryWriter& writer, const std::vector<int>& list) {
    WriteCount(writer, list.size());
    for (int v : list) {
        if (v < 0 || v > 65535) throw ReplayFormatError("a u16 list holds " + std::to_string(v));
        writer.WriteU16(static_cast<uint16_t>(v));
    }
}

void ReplayFunctions::ReadUInt16List(engine::BinaryReader& reader, std::vector<int>& list) {
    int count = reader.ReadU16();
    Require(reader, "u16 list");
    list.reserve(list.size() + count);
    for (int i = 0; i < count; ++i) list.push_back(reader.ReadU16());
    Require(reader, "u16 list");
}

void ReplayFunctions::WriteInt16List(engine::BinaryWriter& writer, const std::vector<int>& list) {
    WriteCount(writer, list.size());
    for (int v : list) {
        if (v < -32768 || v > 32767) throw ReplayFormatError("an i16 list holds " + std::to_string(v));
        writer.WriteI16(static_cast<int16_t>(v));
    }
}

void ReplayFunctions::ReadInt16List(engine::BinaryReader& reader, std::vector<int>& list) {
    int count = reader.ReadU16();
    Require(reader, "i16 list");
    list.reserve(list.size() + count);
    for (int i = 0; i < count; ++i) list.push_back(reader.ReadI16());
    Require(reader, "i16 list");
}

// An int always fits the four bytes here, so unlike the narrower lists this has no range check.
void ReplayFunctions::WriteInt32List(engine::BinaryWriter& writer, const std::vector<int>& list) {
    WriteCount(writer, list.size());
    for (int v : list) writer.WriteI32(v);
}

void ReplayFunctions::ReadInt32List(engine::BinaryReader& reader, std::vector<int>& list) {
    int count = reader.ReadU16();
    Require(reader, "i32 list");
    list.reserve(list.size() + count);
    for (int i = 0; i < count; ++i) list.push_back(reader.ReadI32());
    Require(reader, "i32 list");
}

void ReplayFunctions::WriteBoolList(engine::BinaryWriter& writer, const std::vector<bool>& list) {
    WriteCount(writer, list.size());
    for (bool v : list) writer.WriteBool(v);
}

void ReplayFunctions::ReadBoolList(engine::BinaryReader& reader, std::vector<bool>& list) {
    int count = reader.ReadU16();
    Require(reader, "bool list");
    list.reserve(list.size() + count);
    for (int i = 0; i < count; ++i) list.push_back(reader.ReadBool());
    Require(reader, "bool list");
}

// ---- timestamp block ----

void ReplayFunctions::EncodeTimestamps(engine::BinaryWriter& writer, const std::vector<float>& times) {
    size_t n = times.size();
    if (n == 0) throw ReplayFormatError("a timestamp block needs at least one time");
    // A single time is written as a bare float, because the ramp would divide by n - 1 = 0. The
    // decoder takes the same branch when its count is 1.
    if (n == 1) {
        writer.WriteFloat(times[0]);
        return;
    }
    float t0 = times[0];
    float span = times[n - 1] - t0;
    float last = static_cast<float>(n - 1);
    auto ramp = [&](size_t j) { return span * (static_cast<float>(j) / last); };
    float lo = 0, hi = 0;
    for (size_t j = 0; j < n; ++j) {
        float d = times[j] - (t0 + ramp(j));
        if (d < lo) lo = d;
        if (d > hi) hi = d;
    }
    // Lowering the start by the largest negative stray makes all offsets non-negative, as the
    // unsigned codes require.
    float start = t0 + lo;
    float range = hi - lo;
    writer.WriteFloat(start);
    writer.WriteFloat(span);
    writer.WriteFloat(range);
    for (size_t j = 0; j < n; ++j) writer.WriteU16(StepCode(times[j] - (start + ramp(j)), range));
}

std::vector<float> ReplayFunctions::DecodeTimestamps(engine::BinaryReader& reader, int count) {
    std::vector<float> times;
    if (count == 1) {
        times.push_back(reader.ReadFloat());
        Require(reader, "timestamps");
        RequireFinite(Finite(times[0]), "timestamps");
        return times;
    }
    float start = reader.ReadFloat();
    float span = reader.ReadFloat();
    float range = reader.ReadFloat();
    Require(reader, "timestamps");
    RequireFinite(Finite(start) && Finite(span) && Finite(range), "timestamps");
    // The three bounds have been consumed by now even when the count is 0; returning here keeps
    // the division below from running with a last index of -1.
    if (count <= 0) return times;
    times.reserve(count);
    float last = static_cast<float>(count - 1);
    // The inverse of the scale in StepCode: code 65535 gives back the whole range and code 0
    // nothing.
    float step = range / 65535.0f;
    for (int j = 0; j < count; ++j)
        times.push_back(start + span * (static_cast<float>(j) / last) + step * reader.ReadU16());
    Require(reader, "timestamps");
    return times;
}

// ---- position block ----

void ReplayFunctions::EncodePositions(engine::BinaryWriter& writer, const std::vector<float>& times,
                                      const std::vector<glm::vec3>& positions) {
    size_t n = times.size();
    if (n == 0 || positions.size() != n) throw ReplayFormatError("a position block needs one position per time");
    const glm::vec3& p0 = positions.front();
    const glm::vec3& pn = positions.back();
    glm::vec3 lo(0), hi(0);
    for (size_t i = 0; i < n; ++i) {
        float s = TimeFraction(times, i);
        MinMax(lo, hi, positions[i] - (p0 + (pn - p0) * s));
    }
    // Both ends of the line move down by `lo`, which keeps its slope and leaves offsets between 0
    // and `range`.
    glm::vec3 start = p0 + lo, end = pn + lo, range = hi - lo;
    WriteVec(writer, start);
    WriteVec(writer, end);
    WriteVec(writer, range);
    for (size_t i = 0; i < n; ++i) {
        float s = TimeFraction(times, i);
        for (int a = 0; a < 3; ++a)
            writer.WriteU16(StepCode(positions[i][a] - (start[a] + (end[a] - start[a]) * s), range[a]));
    }
}

std::vector<glm::vec3> ReplayFunctions::DecodePositions(engine::BinaryReader& reader,
                                                        const std::vector<float>& times) {
    glm::vec3 start = ReadVec(reader), end = ReadVec(reader), range = ReadVec(reader);
    Require(reader, "positions");
    RequireFinite(Finite(start) && Finite(end) && Finite(range), "positions");
    std::vector<glm::vec3> positions;
    positions.reserve(times.size());
    // An axis that keeps to the line has range 0 and therefore step 0, so its codes add nothing.
    glm::vec3 step = range / 65535.0f;
    for (size_t i = 0; i < times.size(); ++i) {
        float s = TimeFraction(times, i);
        glm::vec3 p;
        for (int a = 0; a < 3; ++a) p[a] = start[a] + (end[a] - start[a]) * s + step[a] * reader.ReadU16();
        positions.push_back(p);
    }
    Require(reader, "positions");
    return positions;
}

// ---- velocity block ----

void ReplayFunctions::EncodeVelocities(engine::BinaryWriter& writer, const std::vector<glm::vec3>& velocities) {
    // Velocities are coded directly between their smallest and largest value on each axis, with no
    // line taken off. The bounds start inside out so that the first finite value replaces them; an
    // empty list writes these starting values as they are.
    glm::vec3 min(FLT_MAX), max(-FLT_MAX);
    for (const auto& v : velocities) MinMax(min, max, v);
    WriteVec(writer, min);
    WriteVec(writer, max);
    for (const auto& v : velocities)
        for (int a = 0; a < 3; ++a) writer.WriteU16(StepCode(v[a] - min[a], max[a] - min[a]));
}

std::vector<glm::vec3> ReplayFunctions::DecodeVelocities(engine::BinaryReader& reader, int count) {
    glm::vec3 min = ReadVec(reader), max = ReadVec(reader);
    Require(reader, "velocities");
    std::vector<glm::vec3> velocities;
    // Leaves before the step is computed: the bounds of an empty list are the encoder's starting
    // values, and their difference overflows a float.
    if (count <= 0) return velocities;
    RequireFinite(Finite(min) && Finite(max), "velocities");
    velocities.reserve(count);
    glm::vec3 step = (max - min) / 65535.0f;
    for (int i = 0; i < count; ++i) {
        glm::vec3 v;
        for (int a = 0; a < 3; ++a) v[a] = min[a] + step[a] * reader.ReadU16();
        velocities.push_back(v);
    }
    Require(reader, "velocities");
    return velocities;
}

// ---- rotation pack ----

uint32_t ReplayFunctions::RotationCode(float component) {
    // Maps -1..1 to 1..4095 with 0 exactly on 2048, so a zero component survives unchanged. 0.5
    // becomes 3071.5, is cut to 3071 and reads back as 1023 / 2047, about 0.4998.
    int32_t q = Trunc(component * 2047.0f + 2048.0f);
    return static_cast<uint32_t>(q < 0 ? 0 : (q > 4095 ? 4095 : q));
}

uint32_t ReplayFunctions::AngularCode(float value, float min, float max) {
    float extent = max - min;
    // An axis with equal bounds has nothing to divide by; its code 0 decodes to `min`. Otherwise 0
    // between -1 and 3 is 0.25 * 4095 = 1023.75, stored as 1023.
    if (extent == 0) return 0;
    int32_t g = Trunc((value - min) / extent * 4095.0f);
    return static_cast<uint32_t>(g < 0 ? 0 : (g > 4095 ? 4095 : g));
}

void ReplayFunctions::EncodeRotAndAngVel(engine::BinaryWriter& writer, const glm::quat& rotation,
                                         const glm::vec3& angularVelocity, const glm::vec3& minAngVel,
                                         const glm::vec3& maxAngVel) {
    glm::vec3 r = QuaternionToFixed(rotation);
    // Six 12-bit codes make 72 bits, or nine bytes. Each word carries two of them, the first in
    // its low half: x and y of the rotation, then z with the angular x, then the angular y and z.
    uint32_t words[3] = {
        RotationCode(r.x) | RotationCode(r.y) << 12,
        RotationCode(r.z) | AngularCode(angularVelocity.x, minAngVel.x, maxAngVel.x) << 12,
        AngularCode(angularVelocity.y, minAngVel.y, maxAngVel.y) |
            AngularCode(angularVelocity.z, minAngVel.z, maxAngVel.z) << 12,
    };
    uint8_t bytes[9];
    // Taking bytes by shifting puts the low byte first whatever the machine's byte order; the top
    // byte of each word is empty and is not written.
    for (int w = 0; w < 3; ++w)
        for (int b = 0; b < 3; ++b) bytes[w * 3 + b] = static_cast<uint8_t>(words[w] >> (8 * b));
    writer.WriteBytes(bytes, sizeof bytes);
}

// Does not check the reader itself, so the caller has to call Require after reading its records.
// The angular bounds must be the ones used for encoding, since they are not in the nine bytes.
void ReplayFunctions::DecodeRotAndAngVel(engine::BinaryReader& reader, glm::quat& rotation,
                                         glm::vec3& angularVelocity, const glm::vec3& minAngVel,
                                         const glm::vec3& maxAngVel) {
    uint32_t words[3];
    for (auto& word : words) {
        // Separate declarators are initialised from left to right, so the bytes are read in order;
        // three reads inside one expression would have no fixed order.
        uint32_t b0 = reader.ReadU8(), b1 = reader.ReadU8(), b2 = reader.ReadU8();
        word = b0 | b1 << 8 | b2 << 16;
    }
    auto component = [](uint32_t code) { return (static_cast<float>(code) - 2048.0f) / 2047.0f; };
    rotation = FixedToQuaternion(
        glm::vec3(component(words[0] & 0xFFF), component(words[0] >> 12 & 0xFFF), component(words[1] & 0xFFF)));
    // The upper codes need no mask because a word put together from three bytes has nothing above
    // bit 23.
    uint32_t codes[3] = {words[1] >> 12, words[2] & 0xFFF, words[2] >> 12};
    for (int a = 0; a < 3; ++a)
        angularVelocity[a] =
            minAngVel[a] + (maxAngVel[a] - minAngVel[a]) * static_cast<float>(codes[a]) / 4095.0f;
}

// Puts x, y and z through the position block, which also refuses an empty list or one that does
// not match the times. Where w changes sign between frames the three components flip, so they
// stray further from the line and the steps get coarser for the whole block.
void ReplayFunctions::EncodeRotations(engine::BinaryWriter& writer, const std::vector<float>& times,
                                      const std::vector<glm::quat>& rotations) {
    std::vector<glm::vec3> fixed;
    fixed.reserve(rotations.size());
    for (const auto& q : rotations) fixed.push_back(QuaternionToFixed(q));
    EncodePositions(writer, times, fixed);
}

std::vector<glm::quat> ReplayFunctions::DecodeRotations(engine::BinaryReader& reader,
                                                        const std::vector<float>& times) {
    std::vector<glm::quat> rotations;
    for (const auto& v : DecodePositions(reader, times)) rotations.push_back(FixedToQuaternion(v));
    return rotations;
}

// ---- interpolation ----

glm::vec3 ReplayFunctions::ParabolicInterpolate(const glm::vec3& position0, const glm::vec3&,
                                                const glm::vec3& position1, const glm::vec3&, float t, float) {
    return position0 + (position1 - position0) * Clamp01(t);
}

glm::vec3 ReplayFunctions::Interpolate(const glm::vec3& position0, const glm::vec3& velocity0,
                                       const glm::vec3& position1, const glm::vec3& velocity1, float t,
                                       float frametime) {
    return ParabolicInterpolate(position0, velocity0, position1, velocity1, t, frametime);
}

glm::quat ReplayFunctions::Interpolate(const glm::quat& rotation0, const glm::vec3&, const glm::quat& rotation1,
                                       const glm::vec3&, float t, float) {
    return Nlerp(rotation0, rotation1, t);
}

glm::quat ReplayFunctions::Nlerp(const glm::quat& a, const glm::quat& b, float t) {
    t = Clamp01(t);
    // A negative dot product means the two lie on opposite sides although they may be nearly the
    // same rotation; negating one makes the blend take the shorter way.
    glm::quat to = glm::dot(a, b) < 0 ? -b : b;
    glm::quat q(a.w + (to.w - a.w) * t, a.x + (to.x - a.x) * t, a.y + (to.y - a.y) * t, a.z + (to.z - a.z) * t);
    float len = std::sqrt(glm::dot(q, q));
    // Blending component by component shortens the quaternion, so it is brought back to unit
    // length. A length of 0 or NaN fails the test and gives the identity rotation instead of a
    // division that spoils the result.
    return len > 0 ? q / len : glm::quat(1, 0, 0, 0);
}

}  // namespace vg
