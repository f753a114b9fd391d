// Contact data is gathered and delivered only where a component listens; a listener that arrives
// on a resting pair hears it from the next step on, with its contact points.
#include "PhysicsScene.h"

namespace physics_test {

namespace {

class HearsEnterOnly : public Component {
public:
    static void Describe(Fields<HearsEnterOnly>&) {}

protected:
    void OnCollisionEnter(const Collision&) override {}
};

class HearsEnterAndStay : public HearsEnterOnly {
public:
    static void Describe(Fields<HearsEnterAndStay>&) {}
    std::vector<Collision> stays;
    void OnCollisionStay(const Collision& c) override { stays.push_back(c); }
};

}  // namespace

TEST(ContactHooks, AreReadFromTheTypeIncludingInheritedAndProtectedOverrides) {
    using C = Component;
    struct Case {
        const char* what;
        uint8_t hooks, expected;
    } cases[] = {
        {"Transform", C::ContactHooksOf<Transform>(), 0},
        {"Rigidbody", C::ContactHooksOf<Rigidbody>(), 0},
        {"BoxCollider", C::ContactHooksOf<BoxCollider>(), 0},
        {"a protected override", C::ContactHooksOf<HearsEnterOnly>(), C::kCollisionEnter},
        {"an inherited one and a public one", C::ContactHooksOf<HearsEnterAndStay>(),
         C::kCollisionEnter | C::kCollisionStay},
        {"every hook", C::ContactHooksOf<Recorder>(), C::kCollisionHooks | C::kTriggerHooks},
    };
    for (const auto& c : cases) EXPECT_EQ(c.hooks, c.expected) << c.what;
}

TEST_F(PhysicsTest, AListenerAddedToARestingPairHearsItsContactsFromTheNextStep) {
    Ground();
    SceneObject& box = Box("Box", {0, 0.5f, 0});
    Steps(30);  // resting on the ground, nobody listening
    auto& late = box.AddComponent<HearsEnterAndStay>();
    Steps(2);
    ASSERT_FALSE(late.stays.empty());
    const Collision& c = late.stays.back();
    EXPECT_EQ(c.gameObject->Name(), "Ground");
    ASSERT_FALSE(c.contacts.empty());
    EXPECT_NEAR(c.contacts.front().point.y, 0, 0.05f);
    EXPECT_GT(c.contacts.front().normal.y, 0.9f);
    EXPECT_GT(c.impulse.y, 0);  // the ground holds the box up
}

// The physics world reads an object's hooks from the mask it keeps as components come and go.
TEST_F(PhysicsTest, AnObjectsContactHooksFollowItsComponentsBothWays) {
    SceneObject& box = Box("Box", {0, 0.5f, 0});
    EXPECT_EQ(box.ContactHooks(), 0);
    auto& stay = box.AddComponent<HearsEnterAndStay>();
    auto& enter = box.AddComponent<HearsEnterOnly>();
    EXPECT_EQ(box.ContactHooks(), Component::kCollisionEnter | Component::kCollisionStay);
    SceneObject::DestroyImmediate(&stay);
    EXPECT_EQ(box.ContactHooks(), Component::kCollisionEnter);
    SceneObject::Destroy(&enter);
    Steps(1);  // a component destroyed in a step goes at its end
    EXPECT_EQ(box.ContactHooks(), 0);
}

TEST_F(PhysicsTest, StaticCollidersFollowTheirTransformsAndCentresOnlyWhenTheyChange) {
    SceneObject& wall = Box("Wall", {0, 0, 10}, glm::vec3(1), 1, false);
    SceneObject& parent = world.Create("Parent");
    SceneObject& post = Box("Post", {0, 0, 20}, glm::vec3(1), 1, false);
    post.SetParent(&parent);
    Steps(2);
    auto hitZ = [&](float x) {
        RaycastHit hit;
        return Physics::Raycast({x, 0, 0}, {0, 0, 1}, &hit, 100) ? hit.point.z : -1.0f;
    };
    EXPECT_NEAR(hitZ(0), 9.5f, 1e-3f);
    wall.GetComponent<BoxCollider>()->SetCenter({0, 0, -2});  // the transform stays put
    Steps(1);
    EXPECT_NEAR(hitZ(0), 7.5f, 1e-3f);
    parent.GetTransform().SetPosition({5, 0, 0});  // a parent moves its child's collider
    Steps(1);
    EXPECT_NEAR(hitZ(5), 19.5f, 1e-3f);
    EXPECT_NEAR(hitZ(0), 7.5f, 1e-3f);
}

}  // namespace physics_test
