/*
 * Checks how tweens turn a progress value into positions, scales, pivots, layout values and
 * colours. Most tests add a tween with automatic play switched off and call SetProgress
 * themselves, so the result depends on the configured ends and curve and not on frame timing. The
 * trigger and physics tests let the world run instead, because they are about cooldown, restarting
 * and the update list a tween joins.
 */
#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "engine/scene/RectTransform.h"
#include "engine/time/Time.h"
#include "engine/ui/Image.h"
#include "engine/ui/LayoutElement.h"
#include "ui/PropertyTweens.h"

using vgtest::AddConfigured;

namespace {

struct Props : ::testing::Test {
    engine::testing::World world;
};

// An end marked as an offset is added to the other end's raw value. With from (0, 10, 0) and to
// (5, 0, 0), an offset from starts at (5, 10, 0) and an offset to ends there. With both marked the
// ends coincide and nothing moves.
TEST_F(Props, PositionOffsetsPickTheirEnds) {
    struct Case {
        const char* name;
        bool fromIsOffset, toIsOffset;
        glm::vec3 start, end;
    } cases[] = {
        {"absolute", false, false, {0, 10, 0}, {5, 0, 0}},
        {"from is an offset", true, false, {5, 10, 0}, {5, 0, 0}},
        {"to is an offset", false, true, {0, 10, 0}, {5, 10, 0}},
        {"both offsets", true, true, {5, 10, 0}, {5, 10, 0}},
    };
    for (const auto& c : cases) {
        auto& object = world.Create(c.name);
        auto& t = AddConfigured<vg::TweenPosition>(object, [&](vg::TweenPosition& p) {
            p.from = {0, 10, 0};
            p.to = {5, 0, 0};
            p.fromIsOffset = c.fromIsOffset;
            p.toIsOffset = c.toIsOffset;
            // Automatic play is off so that SetProgress alone decides the position.
            p.playOnAwake = false;
        });
        t.SetProgress(0);
        EXPECT_EQ(object.GetTransform().LocalPosition(), c.start) << c.name;
        t.SetProgress(1);
        EXPECT_EQ(object.GetTransform().LocalPosition(), c.end) << c.name;
    }
}

TEST_F(Props, PositionOnAUiRectangleSetsTheAnchoredPositionAndLocalZ) {
    auto& object = world.Create("Rect");
    auto* ui = engine::SceneObject::Create("UiRect", &object, true);
    // Casting to a reference throws if the object has no rectangle transform, so a wrong setup
    // fails here and not in a later check.
    auto& rect = dynamic_cast<engine::RectTransform&>(ui->GetTransform());
    auto& t = AddConfigured<vg::TweenPosition>(*ui, [](vg::TweenPosition& p) {
        p.from = {0, 0, 3};
        p.to = {100, 50, 3};
        p.playOnAwake = false;
    });
    // Halfway from (0, 0) to (100, 50) is (50, 25). Depth is not part of the anchored position, so
    // the 3 has to arrive through the local position.
    t.SetProgress(0.5f);
    EXPECT_EQ(rect.AnchoredPosition(), glm::vec2(50, 25));
    EXPECT_EQ(rect.LocalPosition().z, 3.0f);
}

TEST_F(Props, OvershootExtrapolatesExceptThePivot) {
    auto& object = world.Create("Overshoot");
    auto* ui = engine::SceneObject::Create("UiRect", &object, true);
    // The curve rises to 1.1 at time 0.7 and falls back to 1 at the end, so at 0.7 a tween is
    // asked to go a tenth past its target.
    engine::AnimationCurve overshoot({{0, 0, 0, 0}, {0.7f, 1.1f, 0, 0}, {1, 1, 0, 0}});
    auto& scale = AddConfigured<vg::TweenScale>(*ui, [&](vg::TweenScale& s) {
        s.from = {1, 1, 1};
        s.to = {2, 2, 2};
        s.curve = overshoot;
        s.playOnAwake = false;
    });
    auto& pivot = AddConfigured<vg::TweenUIPivot>(*ui, [&](vg::TweenUIPivot& p) {
        p.fromPivot = {0, 0};
        p.toPivot = {1, 1};
        p.curve = overshoot;
        p.playOnAwake = false;
    });
    scale.SetProgress(0.7f);
    pivot.SetProgress(0.7f);
    // 1 + 1.1 * (2 - 1) = 2.1: the scale follows the curve beyond its end value.
    EXPECT_NEAR(ui->GetTransform().LocalScale().x, 2.1f, 1e-5);
    // The same 1.1 would put the pivot at (1.1, 1.1); it is held at (1, 1).
    EXPECT_EQ(dynamic_cast<engine::RectTransform&>(ui->GetTransform()).Pivot(), glm::vec2(1, 1));
}

TEST_F(Props, LayoutPriorityIsTruncatedAndMissingTargetsAreLeftAlone) {
    auto& object = world.Create("Layout");
    auto* ui = engine::SceneObject::Create("UiRect", &object, true);
    auto& element = ui->AddComponent<engine::ui::LayoutElement>();
    auto& t = AddConfigured<vg::TweenLayoutElement>(*ui, [](vg::TweenLayoutElement& l) {
        l.layoutPriorityFrom = 1;
        l.layoutPriorityTo = 2;
        l.preferredSizeFrom = {0, 0};
        l.preferredSizeTo = {200, 40};
        l.playOnAwake = false;
    });
    // The priority comes to 1 + 0.99 = 1.99 and is cut to 1, not rounded to 2, so it changes only
    // when progress reaches the end. The width is a float and follows smoothly: 200 * 0.99 = 198.
    t.SetProgress(0.99f);
    EXPECT_EQ(element.layoutPriority, 1);
    EXPECT_NEAR(element.preferredWidth, 198, 1e-3);
    t.SetProgress(1);
    EXPECT_EQ(element.layoutPriority, 2);

    // Colour, fill and alpha tweens on an object with none of their targets do nothing.
    auto& bare = world.Create("Bare");
    auto& color = AddConfigured<vg::TweenColor>(bare, [](vg::TweenColor& c) { c.playOnAwake = false; });
    auto& fill = AddConfigured<vg::TweenImageFill>(bare, [](vg::TweenImageFill& c) { c.playOnAwake = false; });
    auto& alpha = AddConfigured<vg::TweenGroupAlpha>(bare, [](vg::TweenGroupAlpha& c) { c.playOnAwake = false; });
    // Nothing is compared after these calls; the test passes if they return without a target to
    // write to.
    color.SetProgress(0.5f);
    fill.SetProgress(0.5f);
    alpha.SetProgress(0.5f);
}

TEST_F(Props, ColourAndGradientReachTheGraphic) {
    auto& object = world.Create("Canvasless");
    auto* ui = engine::SceneObject::Create("Img", &object, true);
    auto& image = ui->AddComponent<engine::ui::Image>();
    auto& color = AddConfigured<vg::TweenColor>(*ui, [](vg::TweenColor& c) {
        c.from = {1, 0, 0, 1};
        c.to = {0, 0, 1, 0};
        c.playOnAwake = false;
    });
    // A quarter of the way, red and alpha have both gone from 1 to 0.75, which shows that alpha is
    // blended along with the colour.
    color.SetProgress(0.25f);
    EXPECT_NEAR(image.GetColor().r, 0.75f, 1e-6);
    EXPECT_NEAR(image.GetColor().a, 0.75f, 1e-6);
    auto& gradient = AddConfigured<vg::TweenGradient>(*ui, [](vg::TweenGradient& g) {
        g.gradient.keys = {{0, {0, 0, 0, 1}}, {0.5f, {1, 1, 1, 1}}, {1, {1, 0, 0, 1}}};
        g.playOnAwake = false;
    });
    // 0.75 lies midway between the white key at 0.5 and the red key at 1. Green falls from 1 to 0
    // there and so reads 0.5, while red would stay at 1 and prove nothing.
    gradient.SetProgress(0.75f);
    EXPECT_NEAR(image.GetColor().g, 0.5f, 1e-6);
}

TEST_F(Props, TriggerRespectsItsCooldownInGameTime) {
    auto& target = world.Create("Target");
    auto& t = AddConfigured<vg::TweenScale>(target, [](vg::TweenScale& s) {
        s.to = {2, 2, 2};
        // The tween has to outlast the cooldown, so that the last Fire meets one that is still
        // playing.
        s.duration = 10;
        s.playOnAwake = false;
    });
    auto& triggerObject = world.Create("Trigger");
    auto& trigger = AddConfigured<vg::TweenTrigger>(triggerObject, [&](vg::TweenTrigger& tr) {
        tr.tweenTargets = {engine::Ref<engine::SceneObject>(&target)};
        tr.cooldown = 2;
    });
    int starts = 0;
    auto sub = t.onTweenStart.Subscribe([&] { ++starts; });
    trigger.Fire();
    world.RunFor(1.0);
    // The tween's own clock shows whether a Fire was accepted, since an accepted one sets it back
    // to 0.
    float timeAfterOne = t.time;
    trigger.Fire();  // 1 s later: still cooling down
    EXPECT_EQ(t.time, timeAfterOne);
    // 1.0 + 1.05 = 2.05 s since the accepted Fire, just over the cooldown of 2.
    world.RunFor(1.05);
    trigger.Fire();  // past 2 s: restarts from the beginning while playing
    EXPECT_EQ(t.time, 0.0f);
    EXPECT_TRUE(t.IsPlaying());
    // Restarting a tween that is already playing rewinds it without raising the start event again.
    EXPECT_EQ(starts, 1);
}

}  // namespace

#include "engine/physics/Rigidbody.h"

namespace {

TEST_F(Props, TweensThatMoveABodyDoItInThePhysicsStep) {
    auto& object = world.Create("Body");
    // The body is added before the tween, which picks its update type from it; the test does not
    // set that type itself.
    object.AddComponent<engine::Rigidbody>().SetIsKinematic(true);
    auto& t = AddConfigured<vg::TweenPosition>(object, [](vg::TweenPosition& p) {
        p.to = {0, 5, 0};
        p.mode = vg::TweenMode::Loop;
    });
    EXPECT_EQ(t.updateType, vg::BaseTween::UpdateType::PhysicsStep);
    EXPECT_TRUE(t.IsPlaying());
    // No frame has run yet, so the tween must have chosen the physics list before it registered.
    EXPECT_EQ(vg::TweenManager::Instance()->CountPlaying(vg::BaseTween::UpdateType::PhysicsStep), 1)
        << "already registered in the physics list at its first play";
    world.RunFor(0.5);
    // Only a lower bound is checked: the body has to have moved, not to have reached an exact
    // height.
    EXPECT_GT(object.GetTransform().Position().y, 1.0f);
}

}  // namespace
