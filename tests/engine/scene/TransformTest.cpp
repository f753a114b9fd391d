// Transforms as every kind of writer moves them, and components found by the type asked for.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/quaternion.hpp>
#include <functional>
#include <string>

#include "engine/scene/RectTransform.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/testing/TestWorld.h"

namespace {

using engine::SceneObject;
using engine::Transform;

// Compares each axis with a tolerance of 1e-4, since positions that pass through several float
// matrices and rotations seldom agree to the last bit.
void ExpectNear(const glm::vec3& a, const glm::vec3& b, const std::string& what) {
    EXPECT_NEAR(a.x, b.x, 1e-4f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-4f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-4f) << what;
}

// The world matrix worked out level by level from the local values, as the engine defines it.
glm::mat4 Expected(const Transform& t) {
    // Read from the right: scale, then rotation, then translation, with the parent's matrix
    // applied last. Using only stored local values makes this independent of any world pose the
    // transforms hold. With the root at rest, a middle at (0,2,0) and a leaf at (1,0,3) give
    // (1,2,3).
    glm::mat4 local = glm::translate(glm::mat4(1), t.LocalPosition()) * glm::mat4_cast(t.LocalRotation()) *
                      glm::scale(glm::mat4(1), t.LocalScale());
    return t.Parent() ? Expected(*t.Parent()) * local : local;
}

TEST(Transform, EveryWriterMovesTheChildrenAndWhatReadsThemSeesTheNewPose) {
    engine::testing::World world;
    SceneObject& root = world.Create("Root");
    SceneObject& middle = world.Create("Middle", &root);
    SceneObject& leaf = world.Create("Leaf", &middle);
    // Stays apart until the SetParent entry below puts Root under it.
    SceneObject& other = world.Create("Other");
    middle.GetTransform().SetLocalPosition({0, 2, 0});
    leaf.GetTransform().SetLocalPosition({1, 0, 3});
    Transform& t = root.GetTransform();

    struct Writer {
        const char* name;
        std::function<void()> write;
    };
    // The entries run in order on the same root without a reset, so each starts from the pose the
    // previous one left. The last one depends on SetParent just before it, since moving Other
    // reaches the leaf only once Root is its child.
    const Writer writers[] = {
        {"SetLocalPosition", [&] { t.SetLocalPosition({4, 1, -2}); }},
        {"SetLocalRotation", [&] { t.SetLocalRotation(engine::EulerToQuat({0, 30, 0})); }},
        {"SetLocalScale", [&] { t.SetLocalScale({2, 1, 0.5f}); }},
        {"SetLocalPose", [&] { t.SetLocalPose({-3, 0, 7}, engine::EulerToQuat({10, 0, 5})); }},
        {"SetLocalEulerAngles", [&] { t.SetLocalEulerAngles({0, 90, 0}); }},
        {"SetPosition", [&] { t.SetPosition({1, 2, 3}); }},
        {"SetRotation", [&] { t.SetRotation(engine::EulerToQuat({0, -45, 0})); }},
        {"SetPositionAndRotation", [&] { t.SetPositionAndRotation({0, 5, 0}, engine::EulerToQuat({20, 0, 0})); }},
        {"Translate", [&] { t.Translate({0, 0, 2}); }},
        {"Rotate", [&] { t.Rotate({0, 15, 0}); }},
        {"RotateAround", [&] { t.RotateAround({0, 0, 0}, {0, 1, 0}, 40); }},
        {"LookAt", [&] { t.LookAt({10, 0, 10}); }},
        {"SetForward", [&] { t.SetForward({1, 0, 1}); }},
        {"SetParent", [&] { root.SetParent(&other, false); }},
        {"the parent moving", [&] { other.GetTransform().SetLocalPosition({0, -1, 5}); }},
    };
    for (const Writer& w : writers) {
        // Every level read before the write, so nothing is left to be worked out anyway.
        leaf.GetTransform().Position();
        // Read on the leaf, two levels below the written transform, so a change that stopped at
        // the direct child would be noticed.
        const uint32_t before = leaf.GetTransform().WorldVersion();
        w.write();
        // Only a difference is required, not a certain step. A write of an unchanged pose leaves
        // the version alone, so a writer added to the table must really move something.
        EXPECT_NE(leaf.GetTransform().WorldVersion(), before) << w.name;
        const glm::mat4 expected = Expected(leaf.GetTransform());
        ExpectNear(leaf.GetTransform().Position(), glm::vec3(expected[3]), w.name);
        ExpectNear(leaf.GetTransform().TransformPoint({0, 0, 1}), glm::vec3(expected * glm::vec4(0, 0, 1, 1)), w.name);
        // Placing in world space goes through the parent's inverse, which must be the new one.
        leaf.GetTransform().SetPosition({7, 7, 7});
        ExpectNear(leaf.GetTransform().Position(), {7, 7, 7}, std::string(w.name) + ", then placed in world space");
        // Checks the way back as well: the world position taken into the parent's space has to
        // give the leaf's local position.
        ExpectNear(middle.GetTransform().InverseTransformPoint(leaf.GetTransform().Position()),
                   leaf.GetTransform().LocalPosition(), w.name);
        // Restores the leaf's offset, so the next writer again acts on a leaf at (1,0,3) and not
        // on one placed at (7,7,7).
        leaf.GetTransform().SetLocalPosition({1, 0, 3});
    }
}

TEST(Transform, WritingThePoseItAlreadyHasMovesNothing) {
    engine::testing::World world;
    SceneObject& parent = world.Create("Parent");
    SceneObject& child = world.Create("Child", &parent);
    Transform& p = parent.GetTransform();
    p.SetLocalPose({1, 2, 3}, engine::EulerToQuat({0, 45, 0}));
    p.SetLocalScale({2, 2, 2});
    child.GetTransform().SetLocalPosition({0, 0, 1});
    const glm::vec3 world0 = child.GetTransform().Position();
    // Taken after the child's position was read, so the poses set above are already worked out and
    // cannot change the versions later.
    const uint32_t parentVersion = p.WorldVersion(), childVersion = child.GetTransform().WorldVersion();

    // Each setter gets back the value it already holds, and SetLocalPose gets two such values at
    // once. None of them may count as a move, for the parent or for the child.
    p.SetLocalPosition(p.LocalPosition());
    p.SetLocalRotation(p.LocalRotation());
    p.SetLocalScale(p.LocalScale());
    p.SetLocalPose(p.LocalPosition(), p.LocalRotation());
    child.GetTransform().SetLocalPosition({0, 0, 1});
    EXPECT_EQ(p.WorldVersion(), parentVersion);
    EXPECT_EQ(child.GetTransform().WorldVersion(), childVersion);
    // Exact equality is right here, because nothing was moved and so the result should be the same
    // to the last bit.
    EXPECT_EQ(child.GetTransform().Position(), world0);

    // A value that differs only in the sign of a zero is a write: the bits are what is kept.
    p.SetLocalPosition({1, 2, 3});
    child.GetTransform().SetLocalPosition({-0.0f, 0, 1});
    EXPECT_NE(child.GetTransform().WorldVersion(), childVersion);
    // An ordinary comparison treats -0 and 0 as equal, so only the sign bit can show that the new
    // value was stored.
    EXPECT_TRUE(std::signbit(child.GetTransform().LocalPosition().x));
    // And a real change still reaches the child.
    p.SetLocalPosition({1, 2, 4});
    EXPECT_NE(p.WorldVersion(), parentVersion);
    // The parent moves by 1 in z and has no parent of its own, so the child moves by exactly that
    // much. The parent's turn of 45 degrees and scale of 2 act on the child's offset, not on this
    // step.
    EXPECT_NEAR(child.GetTransform().Position().z - world0.z, 1, 1e-5f);
}

TEST(Transform, NestedRectanglesFollowTheirParentsSize) {
    engine::testing::World world;
    // The last argument asks for a rectangle transform, which is what makes the cast on the next
    // line valid.
    SceneObject& canvas = *SceneObject::Create("Canvas", nullptr, true);
    auto& root = static_cast<engine::RectTransform&>(canvas.GetTransform());
    root.SetRootSize({400, 200});
    root.SetAnchors({0, 0}, {1, 1});
    root.SetSizeDelta({0, 0});
    SceneObject& panel = *SceneObject::Create("Panel", &canvas, true);
    auto& rect = static_cast<engine::RectTransform&>(panel.GetTransform());
    // Anchors from (0,0) to (1,1) stretch the panel over its whole parent, and the size delta is
    // then added to that size.
    rect.SetAnchors({0, 0}, {1, 1});
    rect.SetSizeDelta({-20, -20});
    SceneObject& plain = world.Create("Plain", &panel);  // a plain transform among rectangles
    SceneObject& inner = *SceneObject::Create("Inner", &plain, true);
    auto& innerRect = static_cast<engine::RectTransform&>(inner.GetTransform());
    innerRect.SetAnchors({0, 0}, {1, 1});
    innerRect.SetSizeDelta({0, 0});
    EXPECT_TRUE(rect.IsRect());
    EXPECT_FALSE(plain.GetTransform().IsRect());
    // 400 - 20 gives 380, and for the height 200 - 20 gives 180.
    EXPECT_EQ(rect.GetRect().width, 380);
    EXPECT_EQ(rect.GetRect().height, 180);
    // Under a plain transform the rectangle takes its own root size, not the panel's.
    EXPECT_EQ(innerRect.GetRect().width, 0);
    root.SetRootSize({800, 400});
    // Nothing was written to the panel itself; its width follows the new root size, 800 - 20.
    EXPECT_EQ(rect.GetRect().width, 780);
    inner.SetParent(&panel, false);
    // Directly under the panel the same anchors now stretch over 780, and the size delta of 0
    // changes nothing.
    EXPECT_EQ(innerRect.GetRect().width, 780);
}

// Components found as what they are, as any base they have, and as a second base (whose pointer
// differs from the component's).
class Shape : public engine::Component {
public:
    static void Describe(engine::Fields<Shape>&) {}
    int sides = 0;
};
// Not derived from Component, so it can be asked for only through a component class that also has
// it as a base.
class Tagged {
public:
    virtual ~Tagged() = default;
    std::string label = "tag";
};
// Tagged is the second base, so a Square seen as Tagged has a different address. A lookup that
// returned the component's address unchanged would read label from the wrong place.
class Square : public Shape, public Tagged {
public:
    static void Describe(engine::Fields<Square>&) {}
    Square() { sides = 4; }
};
class Circle : public Shape {
public:
    static void Describe(engine::Fields<Circle>&) {}
};
ENGINE_REGISTER_COMPONENT(Shape, "TransformTestShape");
ENGINE_REGISTER_COMPONENT(Square, "TransformTestSquare");
ENGINE_REGISTER_COMPONENT(Circle, "TransformTestCircle");

TEST(Transform, ComponentsAreFoundAsEveryTypeTheyAreAndNoOther) {
    engine::testing::World world;
    SceneObject& a = world.Create("A");
    SceneObject& b = world.Create("B");
    Circle& circle = a.AddComponent<Circle>();
    Square& square = a.AddComponent<Square>();
    Square& square2 = b.AddComponent<Square>();
    // Asked twice each, so the second answer is the one kept from the first.
    for (int round = 0; round < 2; ++round) {
        // Both components are Shapes, and the circle is the answer because it was added first.
        EXPECT_EQ(a.GetComponent<Shape>(), &circle);
        EXPECT_EQ(a.GetComponent<Square>(), &square);
        EXPECT_EQ(a.GetComponent<Circle>(), &circle);
        Tagged* tagged = a.GetComponent<Tagged>();
        ASSERT_EQ(tagged, static_cast<Tagged*>(&square));
        // Makes sure the two addresses really differ here; if they were equal, the check above
        // could not catch a missing adjustment.
        EXPECT_NE(static_cast<void*>(tagged), static_cast<void*>(&square));
        EXPECT_EQ(tagged->label, "tag");
        EXPECT_EQ(b.GetComponent<Tagged>(), static_cast<Tagged*>(&square2));
        EXPECT_EQ(b.GetComponent<Circle>(), nullptr);
        EXPECT_EQ(b.GetComponent<Transform>(), &b.GetTransform());
        EXPECT_EQ(b.GetComponent<engine::RectTransform>(), nullptr);
        // The base type finds the circle and the square, while Tagged, which only the square has,
        // finds one.
        EXPECT_EQ(a.GetComponents<Shape>().size(), 2u);
        EXPECT_EQ(a.GetComponents<Tagged>().size(), 1u);
        // The object's transform counts as a component too, so the circle and the square make
        // three.
        EXPECT_EQ(a.GetComponents<engine::Component>().size(), 3u);
    }
    // Takes effect without a step. The answers kept from the rounds above must not outlive the
    // circle: Shape has to move on to the square, and Circle has to find nothing.
    SceneObject::DestroyImmediate(&circle);
    EXPECT_EQ(a.GetComponent<Shape>(), &square);
    EXPECT_EQ(a.GetComponent<Circle>(), nullptr);
}

}  // namespace
