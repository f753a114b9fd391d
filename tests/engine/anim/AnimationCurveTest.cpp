/*
 * Checks a keyframe curve from both sides: the value it gives at a time, and the JSON it is read
 * from and written to. Curves built in code pin down the arithmetic between, before and after the
 * keys. Curves parsed from text then use known values to show that tangents, steps and wrap modes
 * were understood. Bad text must give an error that names its source, and a curve must also load
 * as a field of a larger record.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/anim/AnimationCurve.h"

using namespace engine;

namespace {
AnimationCurve Parse(const char* text, std::string* error = nullptr) {
    FieldReader reader("curve.json", nullptr);
    AnimationCurve curve;
    bool ok = FieldCodec<AnimationCurve>::Read(Json::parse(text), curve, reader);
    // Keeps only the first error. A read that fails without reporting one gives "?", so a silent
    // failure can't pass for success, which is the empty string.
    if (error) *error = ok ? "" : reader.Errors().empty() ? "?" : reader.Errors().front();
    return curve;
}
}  // namespace

TEST(AnimationCurve, EvaluatesHermiteSegmentsWithTheirTangents) {
    const AnimationCurve linear = AnimationCurve::Linear(0, 0, 2, 4);
    // With flat ends this is 3t² - 2t³: at 0.25 that is 0.1875 - 0.03125 = 0.15625.
    const AnimationCurve ease = AnimationCurve::EaseInOut(0, 0, 1, 1);
    // Slope 3 leaving 0 and arriving at 1 over one second: h10 + h11 terms.
    const AnimationCurve steep({{0, 0, 0, 3}, {1, 1, 3, 0}});
    // Each key is time, value, in tangent, out tangent. An infinite out tangent holds the key's
    // value up to the next key, so 0.99 still gives 1 and the jump to 5 comes exactly at 1.
    const AnimationCurve step({{0, 1, 0, std::numeric_limits<float>::infinity()}, {1, 5, 0, 0}});
    const AnimationCurve three({{0, 0, 0, 0}, {1, 10, 0, 0}, {3, 0, 0, 0}});
    struct Case {
        const char* name;
        const AnimationCurve& curve;
        float t, value;
    } cases[] = {
        {"linear start", linear, 0, 0},     {"linear middle", linear, 0.5f, 1},   {"linear end", linear, 2, 4},
        {"linear before", linear, -1, 0},   {"linear after", linear, 9, 4},       {"ease middle", ease, 0.5f, 0.5f},
        {"ease quarter", ease, 0.25f, 0.15625f},                                   {"steep quarter", steep, 0.25f, 0.15625f + 3 * 0.140625f - 3 * 0.046875f},
        {"step holds", step, 0.99f, 1},     {"step lands", step, 1, 5},           {"second segment", three, 2, 5},
        {"first key", three, 1, 10},
    };
    for (const auto& c : cases) EXPECT_NEAR(c.curve.Evaluate(c.t), c.value, 1e-5) << c.name;
    EXPECT_FLOAT_EQ(three.LastKeyTime(), 3);
    // A curve without keys gives 0, and one with a single key gives that key's value at any time.
    EXPECT_FLOAT_EQ(AnimationCurve().Evaluate(3), 0);
    EXPECT_FLOAT_EQ(AnimationCurve({{2, 7, 0, 0}}).Evaluate(-5), 7);
}

TEST(AnimationCurve, WrapsBeforeAndAfterItsKeys) {
    AnimationCurve c = AnimationCurve::Linear(0, 0, 1, 1);
    struct Case {
        CurveWrap wrap;
        float t, value;
    } cases[] = {
        {CurveWrap::Clamp, 1.25f, 1},    {CurveWrap::Loop, 1.25f, 0.25f}, {CurveWrap::Loop, 3.75f, 0.75f},
        {CurveWrap::PingPong, 1.25f, 0.75f}, {CurveWrap::PingPong, 2.25f, 0.25f}, {CurveWrap::Loop, -0.25f, 0.75f},
    };
    for (auto [wrap, t, value] : cases) {
        // Both ends get the same mode because the cases fall on either side of the keys: -0.25
        // goes through preWrap and loops to 0.75, while 2.25 goes through postWrap and, on its
        // third pass, ping-pongs to 0.25.
        c.preWrap = c.postWrap = wrap;
        EXPECT_NEAR(c.Evaluate(t), value, 1e-5) << "wrap " << static_cast<int>(wrap) << " at " << t;
    }
}

TEST(AnimationCurve, ReadsEveryDataFormAndWritesItBack) {
    std::string error;
    AnimationCurve pairs = Parse("[[0, 0], [1, 2]]", &error);
    ASSERT_EQ(error, "");
    EXPECT_NEAR(pairs.Evaluate(0.5f), 1, 1e-5) << "two keys without tangents make a line";

    AnimationCurve smooth = Parse("[[0, 0], [1, 1], [2, 0]]", &error);
    EXPECT_FLOAT_EQ(smooth.Keys()[1].outTangent, 0) << "the middle key takes its neighbours' slope";
    // An end key has one neighbour, so its slope is that of its only segment: (1 - 0) / (1 - 0) =
    // 1.
    EXPECT_FLOAT_EQ(smooth.Keys()[0].outTangent, 1);

    AnimationCurve full = Parse(R"({ "keys": [ {"time": 0, "value": 1, "in": 0, "out": "step"}, [2, 3, 0.5, 0.5] ],
                                     "preWrap": "clamp", "postWrap": "pingPong" })",
                                &error);
    ASSERT_EQ(error, "");
    // "step" reads as an infinite tangent, so the first key's 1 still holds just before the second
    // key at 2.
    EXPECT_FLOAT_EQ(full.Evaluate(1.9f), 1);
    EXPECT_EQ(full.postWrap, CurveWrap::PingPong);

    FieldWriter writer(nullptr);
    Json written = FieldCodec<AnimationCurve>::Write(full, writer);
    FieldReader reader("again", nullptr);
    AnimationCurve again;
    ASSERT_TRUE(FieldCodec<AnimationCurve>::Read(written, again, reader));
    ASSERT_EQ(again.KeyCount(), 2u);
    // JSON has no number for infinity, so the step has to survive the round trip in another form.
    EXPECT_TRUE(std::isinf(again.Keys()[0].outTangent));
    EXPECT_EQ(again.postWrap, CurveWrap::PingPong);
    // 2.5 lies past the last key at 2 and ping-pongs back to 1.5, so this covers the written wrap
    // mode and the step together.
    EXPECT_FLOAT_EQ(again.Evaluate(2.5f), full.Evaluate(2.5f));
}

TEST(AnimationCurve, MalformedCurvesAreErrorsWithTheirPlace) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"3", "expected a curve"},
        {"[[0]]", "expected a key"},
        {"[[0, 1], [\"a\", 2]]", "/1: expected a key"},
        {"[[1, 0], [0, 1]]", "time order"},
        {R"({ "keys": [[0, 1]], "postWrap": "bounce" })", "unknown wrap mode"},
        {R"({ "keys": [[0, 1]], "wrap": "loop" })", "unknown curve field"},
        {R"([ { "time": 0, "value": 1, "in": 0 } ])", "both tangents"},
        {"[[0, 1, 0, \"up\"]]", "expected a tangent"},
    };
    for (auto& c : cases) {
        std::string error;
        Parse(c.text, &error);
        EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " -> " << error;
        // Searching backwards from position 0 can match only at the start, so the message must
        // begin with the name given to the reader.
        EXPECT_EQ(error.rfind("curve.json", 0), 0u) << error;
    }
}

namespace {
// A data record holding a curve, as a data asset or a component would.
struct Tuning {
    static void Describe(Fields<Tuning>& f) { f.Field("lift", &Tuning::lift); }
    AnimationCurve lift;
};
}  // namespace

TEST(AnimationCurve, IsAFieldTypeOfRecords) {
    Tuning t;
    FieldReader reader("tuning.json", nullptr);
    // Keys with and without tangents may be mixed in one list; the middle one sets its own flat
    // tangents.
    FieldsOf<Tuning>().ReadObject(&t, Json::parse(R"({ "lift": [[0, 0], [0.5, 1, 0, 0], [1, 0]] })"), reader);
    ASSERT_TRUE(reader.Errors().empty()) << reader.Errors().front();
    EXPECT_FLOAT_EQ(t.lift.Evaluate(0.5f), 1);
    EXPECT_FLOAT_EQ(t.lift.LastKeyTime(), 1);
}
