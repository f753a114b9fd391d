// The small trigger, relay, switch and follow components the road's and menus' scenes carry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../run/RunFixture.h"
#include "data/ThemeInfo.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/resources/Resources.h"
#include "engine/physics/Colliders.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/resources/Template.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/Layers.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/testing/TestWorld.h"
#include "run/Cutscene.h"
#include "run/GameManager.h"
#include "world/Motion.h"
#include "world/RoadTriggers.h"
#include "world/SceneSwitches.h"
#include "world/WorldSection.h"
#include "world/hazards/Thrower.h"
#include "world/look/ThemeObjects.h"

namespace {

// Counts the messages it receives by name.
class MessageLog : public engine::Component {
public:
    // Tests reach these operations by the registered strings, through message fields and event
    // bindings, so the names must match on both sides.
    static void Describe(engine::Fields<MessageLog>& f) {
        f.Operation("Ping", &MessageLog::Ping);
        f.Operation("Awoken", &MessageLog::Awoken);
        f.Operation("Enabled", &MessageLog::Enabled);
        f.Operation("Started", &MessageLog::Started);
        f.Operation("Disabled", &MessageLog::Disabled);
    }
    // One list for all receivers, which lets a test check the order of messages across different
    // objects.
    static inline std::vector<std::string> log;
    // Carries the owner's name because several objects receive this one in the same test. The
    // other four need no name, as a single object receives them.
    void Ping() { log.push_back(Owner().Name() + ":ping"); }
    void Awoken() { log.push_back("awake"); }
    void Enabled() { log.push_back("enable"); }
    void Started() { log.push_back("start"); }
    void Disabled() { log.push_back("disable"); }
};
ENGINE_REGISTER_COMPONENT(MessageLog, "SceneComponentsTestMessageLog");

// A trigger box at the origin and a kinematic body with one sphere, moved through it.
struct Crossing {
    engine::testing::World world;
    engine::SceneObject* zone = nullptr;
    engine::SceneObject* body = nullptr;
    engine::SceneObject* part = nullptr;
    // The tag goes on the part that holds the collider and not on the body, so a trigger has to
    // look at the collider's own object to tell the two cases apart.
    explicit Crossing(const std::string& tag) {
        MessageLog::log.clear();
        zone = &world.Create("Zone");
        // Stays inactive until Arm(), so a test can add the component under test and fill in its
        // fields before it is first enabled.
        zone->SetActive(false);
        auto& box = zone->AddComponent<engine::BoxCollider>();
        box.SetIsTrigger(true);
        box.SetSize({4, 4, 4});
        body = &world.Create("Body");
        // The box reaches from -2 to 2 and the sphere's radius is 0.3, so the body starts 3.7
        // short of it.
        body->GetTransform().SetPosition({0, 0, -6});
        part = &world.Create("Part", body);
        part->SetTag(tag);
        part->AddComponent<engine::SphereCollider>().SetRadius(0.3f);
        part->AddComponent<MessageLog>();
        body->AddComponent<engine::Rigidbody>().SetIsKinematic(true);
    }
    // Call once the zone's component has its settings, and before Through().
    void Arm() { zone->SetActive(true); }
    void Through() {
        // One step with the body still outside, so that the move that follows is a real entry.
        world.Step();
        // The body stops at the centre of the box and does not come out on the far side, so tests
        // built on this see an entry but no exit.
        body->GetComponent<engine::Rigidbody>()->MovePosition({0, 0, 0});
        world.Step(3);
    }
};

}  // namespace

// Only a collider with the right tag sets each trigger off, and each does what it says.
TEST(RoadTriggers, TeleportTriggerEnableAndMessagesActForTheTaggedColliderOnly) {
    // The second tag is the control: the same crossing must then have no effect. Each block builds
    // its own Crossing, so no state carries over.
    for (const char* tag : {"Player", "Untagged"}) {
        SCOPED_TRACE(tag);
        const bool player = std::string(tag) == "Player";
        {  // Teleport moves the collider's parent to the reference point.
            Crossing c(tag);
            auto& ref = c.world.Create("Ref");
            ref.GetTransform().SetPosition({40, 2, 5});
            c.zone->AddComponent<vg::Teleport>().refPoint = &ref.GetTransform();
            c.Arm();
            c.Through();
            // The collider is on the child, yet it is the parent's position that is compared.
            // Without a teleport the body ends near the origin, about 40 away from the reference
            // point, so the comparison is false as expected.
            EXPECT_EQ(glm::length(c.body->GetTransform().Position() - glm::vec3(40, 2, 5)) < 0.01f, player);
        }
        {  // TriggerEnable switches its objects off at start and on when entered.
            Crossing c(tag);
            auto& a = c.world.Create("A");
            auto& b = c.world.Create("B");
            auto& t = c.zone->AddComponent<vg::TriggerEnable>();
            t.objectsToEnable = {&a, &b};
            t.disableOnStart = true;
            c.Arm();
            // Checked before any step, so the objects must go off while the zone is being enabled
            // and not on a later frame.
            EXPECT_FALSE(a.ActiveSelf());
            EXPECT_FALSE(b.ActiveSelf());
            c.Through();
            EXPECT_EQ(a.ActiveSelf(), player);
            EXPECT_EQ(b.ActiveSelf(), player);
        }
        {  // MessageTrigger: to the collider, to active targets, to the receiver found by name.
            Crossing c(tag);
            auto& on = c.world.Create("TargetOn");
            on.AddComponent<MessageLog>();
            auto& off = c.world.Create("TargetOff");
            off.AddComponent<MessageLog>();
            // Its missing entry in the expected list shows that an inactive target is skipped.
            off.SetActive(false);
            auto& named = c.world.Create("Receiver");
            named.AddComponent<MessageLog>();
            auto& t = c.zone->AddComponent<vg::MessageTrigger>();
            t.message = "Ping";
            // Accounts for the "Part:ping" entry, as the collider's object is the part.
            t.messageOther = true;
            t.targets = {&on, &off};
            t.defaultRecieverName = "Receiver";
            c.Arm();
            c.world.Step();
            c.Through();
            // The order counts: collider first, then targets, then the named receiver. The body
            // stays inside for several steps, so the exact match also shows that one entry sends
            // one round of messages.
            std::vector<std::string> want = player ? std::vector<std::string>{"Part:ping", "TargetOn:ping", "Receiver:ping"}
                                                   : std::vector<std::string>{};
            EXPECT_EQ(MessageLog::log, want);
        }
    }
}

// A collision sound plays at a pitch in its range and a volume by the hit's speed; a sleeping
// body that the player touches lets the player's collider through from then on.
TEST(RoadTriggers, CollisionSoundAndCollisionWithThePlayer) {
    engine::testing::World world;
    auto& ground = world.Create("Ground");
    ground.AddComponent<engine::BoxCollider>().SetSize({20, 1, 20});
    // Puts the top face at height 0, as the box is 1 thick.
    ground.GetTransform().SetPosition({0, -0.5f, 0});
    auto& crate = world.Create("Crate");
    crate.GetTransform().SetPosition({0, 3, 0});
    crate.AddComponent<engine::BoxCollider>().SetSize({1, 1, 1});
    auto& body = crate.AddComponent<engine::Rigidbody>();
    auto& source = crate.AddComponent<engine::AudioSource>();
    source.clip = engine::Resources::Load<engine::AudioClip>("Audio/Sfx/Impact");
    ASSERT_TRUE(source.clip);
    auto& sound = crate.AddComponent<vg::CollisionSound>();
    // The range leaves out 1, the value the pitch is set to before the fall, so any pitch the
    // component picks can be told from the starting one.
    sound.lowPitchRange = 0.7f;
    sound.highPitchRange = 0.8f;
    sound.velToVol = 0.1f;
    world.Step();
    // Starts the crate downwards at 4, so that it lands with a clear speed inside the 60 steps.
    body.SetVelocity({0, -4, 0});
    float hitSpeed = 0;
    source.pitch = 1;
    for (int i = 0; i < 60 && source.pitch == 1; ++i) {
        // Read before each step, so when the loop ends this holds the speed just before the step
        // that registered the hit.
        hitSpeed = glm::length(body.Velocity());
        world.Step();
    }
    // (This world has no mixer to play through: the pitch and volume the hit set are what it played with.)
    ASSERT_NE(source.pitch, 1) << "the landing was heard";
    EXPECT_GE(source.pitch, 0.7f);
    EXPECT_LE(source.pitch, 0.8f);
    // Volume is speed times velToVol, so a hit at 6 gives 0.6. The tolerance of 0.12 equals 1.2 in
    // speed and covers what changes within the step of the hit.
    EXPECT_NEAR(source.volume, hitSpeed * 0.1f, 0.12f) << "louder the harder";

    auto& prop = world.Create("Prop");
    prop.GetTransform().SetPosition({4, 0.5f, 0});
    auto& propBox = prop.AddComponent<engine::BoxCollider>();
    propBox.SetSize({1, 1, 1});
    prop.AddComponent<engine::Rigidbody>();
    prop.AddComponent<vg::DisableCollisionWithOther>();
    auto& player = world.Create("Player");
    player.SetTag("Player");
    // The faces are 1.5 apart: the player's is at 2 and the prop's at 3.5. They do not touch until
    // the player is given a velocity.
    player.GetTransform().SetPosition({1.5f, 0.5f, 0});
    auto& playerBox = player.AddComponent<engine::BoxCollider>();
    playerBox.SetSize({1, 1, 1});
    auto& playerBody = player.AddComponent<engine::Rigidbody>();
    world.Step();
    // Guards the later check: the pair must still collide before the touch, or the final result
    // would prove nothing.
    EXPECT_FALSE(engine::Physics::GetIgnoreCollision(playerBox, propBox));
    // At 6 per second the gap of 1.5 takes about a quarter of a second, friction aside.
    playerBody.SetVelocity({6, 0, 0});
    world.Step(20);
    EXPECT_TRUE(engine::Physics::GetIgnoreCollision(playerBox, propBox)) << "the player's collider passes through from then on";
}

// Under a shield the props' solid colliders are off while they are enabled, and back on after.
TEST(RoadTriggers, PropsLetAShieldedVehicleThroughAndHoldAgainAfter) {
    runtest::RunWorld run;
    ASSERT_TRUE(run.Launch());
    // Builds the same prop for both cases, one solid child and one trigger child, and hands it
    // back inactive. The caller sets the shield count first and enables the prop after, since the
    // count is looked at on enabling.
    auto make = [&] {
        auto& prop = run.world->Create("Fence");
        prop.SetActive(false);
        auto& solid = run.world->Create("Solid", &prop);
        solid.AddComponent<engine::BoxCollider>();
        auto& sensor = run.world->Create("Sensor", &prop);
        sensor.AddComponent<engine::BoxCollider>().SetIsTrigger(true);
        prop.AddComponent<vg::DisableCollidersOnShieldActive>();
        return &prop;
    };
    engine::SceneObject* plain = make();
    plain->SetActive(true);
    EXPECT_TRUE(plain->Find("Solid")->GetComponent<engine::Collider>()->Enabled()) << "no shield: solid";
    // A static count, raised after the first prop was enabled, so just the second one is enabled
    // under a shield.
    vg::GameManager::collisionDisableCount = 1;  // armour, shield or hamster ball on
    engine::SceneObject* shielded = make();
    shielded->SetActive(true);
    EXPECT_FALSE(shielded->Find("Solid")->GetComponent<engine::Collider>()->Enabled());
    EXPECT_TRUE(shielded->Find("Sensor")->GetComponent<engine::Collider>()->Enabled()) << "triggers stay";
    shielded->SetActive(false);
    // The count is still 1 here, so it is the disabling of the prop that gives the collider back
    // and not the end of the shield.
    EXPECT_TRUE(shielded->Find("Solid")->GetComponent<engine::Collider>()->Enabled()) << "back on when disabled";
    // The count is static and would carry over into later tests.
    vg::GameManager::collisionDisableCount = 0;
}

// A cutscene switch answers the intro's own event it names and no other; None listens to nothing.
TEST(SceneSwitches, CutsceneSwitchAnswersOnlyItsOwnCutsceneEvent) {
    using E = vg::SetStateOnCutsceneEvent;
    // The order must match the enum's values, as entry 0 belongs to value 1, entry 1 to value 2
    // and entry 2 to value 3.
    engine::Event<>* raised[] = {&vg::Cutscene::onCutSceneStarted, &vg::Cutscene::onCameraChanged, &vg::Cutscene::onCutSceneEnded};
    for (E::CutsceneEvent chosen : {E::None, E::Started, E::CameraChanged, E::Ended}) {
        for (int which = 0; which < 3; ++which) {
            SCOPED_TRACE(testing::Message() << "listens to " << chosen << ", event " << which + 1);
            // A new world for each of the twelve combinations, so each starts with a fresh switch.
            engine::testing::World world;
            auto& o = world.Create("Switched");
            auto& s = o.AddComponent<E>();
            s.theEvent = chosen;
            s.isActive = false;
            // The component was added to an active object, before its event was chosen. Turning
            // the object off and on makes it subscribe again with the chosen one.
            o.SetActive(false);
            o.SetActive(true);  // subscribes now, with its settings
            raised[which]->Raise();
            // The object goes off when the raised event is the chosen one. With CameraChanged (2)
            // and which = 1, 2 equals 1 + 1, so it must be off; with which = 0 it must still be
            // on.
            EXPECT_EQ(o.ActiveSelf(), static_cast<int>(chosen) != which + 1);
        }
    }
}

// The relays do what their clip events ask, and the switches act when they are enabled.
TEST(SceneSwitches, RelaysAndEnableSwitches) {
    engine::testing::World world;
    MessageLog::log.clear();
    auto& a = world.Create("A");
    auto& other = world.Create("Other");
    auto& self = a.AddComponent<vg::AE_DisableObject>();
    // Selects the listed object as the one to switch off; the component's own object stays on.
    self.self = false;
    self.theObject = &other;
    self.DisableObject();
    EXPECT_FALSE(other.ActiveSelf());
    EXPECT_TRUE(a.ActiveSelf());
    // The listed object is still set, but with this flag the component's owner goes off instead.
    self.self = true;
    self.DisableObject();
    EXPECT_FALSE(a.ActiveSelf());

    auto& receiver = world.Create("Receiver");
    receiver.AddComponent<MessageLog>();
    auto& sender = world.Create("Sender").AddComponent<vg::AE_SendMessage>();
    sender.reciever = &receiver;
    sender.message = "Ping";
    sender.Send();
    EXPECT_EQ(MessageLog::log, std::vector<std::string>{"Receiver:ping"});

    // Children come back on every enable; the listed objects go off.
    auto& parent = world.Create("Parent");
    parent.SetActive(false);
    auto& c1 = world.Create("C1", &parent);
    auto& c2 = world.Create("C2", &parent);
    auto& gone = world.Create("Gone");
    parent.AddComponent<vg::EnableChildrenOnEnable>().disableList = {&gone};
    // Switched off by its own flag, so enabling the parent would not bring it back by itself; the
    // component has to do it.
    c2.SetActive(false);
    parent.SetActive(true);
    EXPECT_TRUE(c1.ActiveSelf());
    EXPECT_TRUE(c2.ActiveSelf());
    EXPECT_FALSE(gone.ActiveSelf());
    // Switched off while the parent is on, so the next enable has something to undo and a
    // component that acted just once would fail.
    c1.SetActive(false);
    parent.SetActive(false);
    parent.SetActive(true);
    EXPECT_TRUE(c1.ActiveSelf()) << "again at the next enable";

    // The listener raises its four events at creation, enabling, start and disabling.
    MessageLog::log.clear();
    // A separate object that stays active, so it can still receive the disable message when the
    // host goes off.
    auto& listened = world.Create("Listened");
    listened.AddComponent<MessageLog>();
    auto& host = world.Create("Host");
    // Inactive while the events are bound, because the first two are due as soon as the host is
    // activated.
    host.SetActive(false);
    auto& listener = host.AddComponent<vg::MonoEventListener>();
    // Makes an event list with one binding, which calls the named operation on the listening
    // object.
    auto bind = [&](const char* call) {
        engine::EventList l;
        l.bindings.push_back({&listened, "", call, {}});
        return l;
    };
    listener.onAwake = bind("Awoken");
    listener.onEnable = bind("Enabled");
    listener.onStart = bind("Started");
    listener.onDisable = bind("Disabled");
    host.SetActive(true);
    world.Step();
    host.SetActive(false);
    // The exact match also shows that each event was raised once.
    EXPECT_EQ(MessageLog::log, (std::vector<std::string>{"awake", "enable", "start", "disable"}));
}

// Followers and look-at pieces, each after one frame.
TEST(Motion, FollowersAndLookAtsTakeTheirTargetsPose) {
    engine::testing::World world;
    auto& target = world.Create("Target");
    target.GetTransform().SetPosition({10, 2, 0});
    // Turned by 90 degrees so that a copied rotation differs clearly from the unturned default.
    target.GetTransform().SetRotation(engine::EulerToQuat({0, 90, 0}));
    auto& anchor = world.Create("Anchor");
    anchor.GetTransform().SetPosition({0, 2, 0});

    auto& looker = world.Create("Looker");
    looker.AddComponent<vg::Lookat>().target = &target.GetTransform();
    auto& offsetLooker = world.Create("OffsetLooker");
    auto& ol = offsetLooker.AddComponent<vg::Lookat>();
    ol.target = &target.GetTransform();
    ol.useOffset = true;
    // Added to the target's (10, 2, 0) this gives the point (0, 2, 10), straight ahead of and a
    // little above the looker at the origin.
    ol.offset = {-10, 0, 10};

    auto& rope = world.Create("Rope");
    // Built inactive because this component switches its object off if it is created without a
    // target, as the last check in this test shows.
    rope.SetActive(false);
    auto& sl = rope.AddComponent<vg::ScalingLengthLookAt>();
    sl.target = &target.GetTransform();
    sl.anchor = &anchor.GetTransform();
    sl.useParentUp = false;
    sl.widthScale = 0.2f;
    sl.lengthScale = 0.5f;
    rope.SetActive(true);

    auto& follower = world.Create("Follower");
    auto& of = follower.AddComponent<vg::OffsetFromOtherTransform>();
    // Found by name and not by pointer, so an object with this exact name must exist in the world.
    of.otherName = "Target";
    of.offset = {0, 1, 0};

    auto& copy = world.Create("Copy");
    auto& ct = copy.AddComponent<vg::CopyTransform>();
    ct.targetName = "Target";
    // Applied along the world's axes: the expected position is (10, 2, 3). Along the target's
    // turned axes it would shift x instead of z.
    ct.offset = {0, 0, 3};

    auto& copyPos = world.Create("CopyPositionOnly");
    auto& cp = copyPos.AddComponent<vg::CopyTransform>();
    cp.target = &target.GetTransform();
    // The target is turned, so this object's unturned rotation at the end shows that the flag was
    // respected.
    cp.copyRotation = false;

    auto& pusher = world.Create("Pusher");
    pusher.GetTransform().SetPosition({-3, 1, 4});
    auto& pushed = world.Create("Pushed");
    // Works the other way round from the followers: the component's own position is written onto
    // the other object.
    pusher.AddComponent<vg::SetTransformPosition>().otherObject = &pushed.GetTransform();

    auto& setter = world.Create("Setter");
    setter.GetTransform().SetPosition({5, 5, 5});
    setter.GetTransform().SetRotation(engine::EulerToQuat({0, 45, 0}));
    setter.GetTransform().SetLocalScale({2, 2, 2});
    auto& set = world.Create("Set");
    auto& so = setter.AddComponent<vg::SetObjectTransform>();
    so.otherObject = &set.GetTransform();
    // Position and scale are selected and rotation is not, although the setter is turned by 45
    // degrees, so an unwanted copy would show.
    so.setPosition = true;
    so.setScale = true;

    world.Step(2);
    auto near = [](glm::vec3 a, glm::vec3 b) { return glm::length(a - b) < 1e-3f; };
    // From the origin to (10, 2, 0) the direction is (1, 0.2, 0) scaled to length 1. A dot product
    // near 1 means both directions agree.
    EXPECT_GT(glm::dot(looker.GetTransform().Forward(), glm::vec3(1, 0.2f, 0) / glm::length(glm::vec3(1, 0.2f, 0))), 0.999f);
    EXPECT_GT(glm::dot(offsetLooker.GetTransform().Forward(), glm::normalize(glm::vec3(0, 2, 10))), 0.999f) << "at target + offset";
    EXPECT_TRUE(near(rope.GetTransform().Position(), {0, 2, 0})) << "from the anchor";
    EXPECT_GT(glm::dot(rope.GetTransform().Forward(), glm::vec3(1, 0, 0)), 0.999f) << "along to the target";
    // Anchor and target are 10 apart, so the length is 10 * 0.5 = 5 along z. The width scale goes
    // to x, and y keeps 1.
    EXPECT_TRUE(near(rope.GetTransform().LocalScale(), {0.2f, 1, 5})) << "half the distance long";
    EXPECT_TRUE(near(follower.GetTransform().Position(), {10, 3, 0}));
    EXPECT_TRUE(near(copy.GetTransform().Position(), {10, 2, 3}));
    // The absolute value is needed because a quaternion and its negative stand for the same
    // rotation.
    EXPECT_GT(std::abs(glm::dot(copy.GetTransform().Rotation(), target.GetTransform().Rotation())), 0.9999f);
    EXPECT_TRUE(near(copyPos.GetTransform().Position(), {10, 2, 0}));
    // An unturned quaternion has w = 1, while the target's 90 degree turn has about 0.707.
    EXPECT_GT(std::abs(copyPos.GetTransform().Rotation().w), 0.9999f) << "rotation left alone";
    EXPECT_TRUE(near(pushed.GetTransform().Position(), {-3, 1, 4}));
    EXPECT_TRUE(near(set.GetTransform().Position(), {5, 5, 5}));
    EXPECT_TRUE(near(set.GetTransform().LocalScale(), {2, 2, 2}));
    // A copied 45 degree turn would give w of about 0.924 and fail.
    EXPECT_GT(std::abs(set.GetTransform().Rotation().w), 0.9999f) << "rotation not selected";

    // Targets that move are followed the next frame; a named one that appears late is found then.
    target.GetTransform().SetPosition({0, 0, 20});
    auto& late = world.Create("Late");
    auto& lateCopy = world.Create("LateCopy");
    // No object has this name yet, so the component goes through a step without a target before
    // the rename. It has to look again later instead of giving up.
    lateCopy.AddComponent<vg::CopyTransform>().targetName = "Later";
    world.Step();
    late.SetName("Later");
    late.GetTransform().SetPosition({7, 7, 7});
    world.Step(2);
    // The target's new (0, 0, 20) plus the offset (0, 1, 0).
    EXPECT_TRUE(near(follower.GetTransform().Position(), {0, 1, 20}));
    EXPECT_TRUE(near(lateCopy.GetTransform().Position(), {7, 7, 7}));
    // A stretch piece without a target switches its object off when created.
    auto& loose = world.Create("Loose");
    // Added to an active object with no target set, so the object is already off when this call
    // returns; no step is run before the check.
    loose.AddComponent<vg::ScalingLengthLookAt>();
    EXPECT_FALSE(loose.ActiveSelf());
}

// Theme-only objects: on in their themes, off in the others; the snowball thrower by the lamp
// straight stands in the winter worlds only.
TEST(ThemeObjects, ThemeOnlyObjectsShowInTheirThemesOnly) {
    engine::testing::World world;
    auto set = vg::ThemeInfoSet::instance();
    ASSERT_TRUE(set);
    struct Case {
        int theme;
        bool on;
    } cases[] = {{0, false}, {2, true}, {6, false}, {8, true}, {16, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.theme);
        // The current theme is global, so it is set before the host is enabled and the section is
        // created, as both are checked right afterwards without a step.
        vg::ThemeInfo::SetTheme(c.theme);
        auto& host = world.Create("Host");
        // Held back until the theme slots and the target are filled in, as the choice is made on
        // enabling.
        host.SetActive(false);
        auto& other = world.Create("Other");
        auto& e = host.AddComponent<vg::ThemeEnableObject>();
        e.themeEnableStates.frostySteeps = true;  // the slots of themes 2, 8 and 16
        e.themeEnableStates.japanTheme = true;
        e.themeEnableStates.fallTheme = true;
        e.target = &other;
        host.SetActive(true);
        EXPECT_EQ(other.ActiveSelf(), c.on) << "its target";
        // With a target set, the object that carries the component is left on, even in themes that
        // switch the target off.
        EXPECT_TRUE(host.ActiveSelf());
        engine::SceneObject* section = engine::Instantiate("Gruvel/Sections/LampStraight");
        ASSERT_NE(section, nullptr);
        engine::SceneObject* thrower = section->Find("Hazards/WinterOnly");
        ASSERT_NE(thrower, nullptr);
        EXPECT_EQ(thrower->ActiveSelf(), c.on);
        // Looked for in each case, so the thrower must be found in themes where its object is off
        // too; it is hidden there, not removed.
        EXPECT_NE(section->GetComponentInChildren<vg::ThrowingHazardProp>(true), nullptr);
        engine::SceneObject::Destroy(section);
    }
    // Puts the global theme back for the tests that follow.
    vg::ThemeInfo::SetTheme(0);
}

// Re-skinning a section recolours its ground and road meshes with the current theme's filters
// (a recoloured copy each), and leaves its props alone.
TEST(ThemeObjects, ReskinRecoloursTheSectionsGroundAndRoadForTheTheme) {
    engine::testing::World world;
    // Set before the section is created and reskinned, as the colours are taken from the current
    // theme.
    vg::ThemeInfo::SetTheme(2);  // snowy: its labels select colour filters
    engine::SceneObject* section = engine::Instantiate("Gruvel/Sections/Straight");
    ASSERT_NE(section, nullptr);
    auto* terrain = section->Find("Meshes/Terrain_L")->GetComponent<engine::render::MeshFilter>();
    auto* strip = section->Find("Road/Strip")->GetComponent<engine::render::MeshFilter>();
    ASSERT_TRUE(terrain && strip);
    // Keeps hold of the meshes from before, since Reskin() puts different ones into the same
    // filters.
    auto terrainBefore = terrain->mesh, stripBefore = strip->mesh;
    section->GetComponent<vg::WorldSection>()->Reskin();
    EXPECT_NE(terrain->mesh, terrainBefore) << "a recoloured copy";
    EXPECT_NE(strip->mesh, stripBefore);
    ASSERT_TRUE(terrain->mesh);
    // Recolouring must not add or drop vertices, so the copy has as many as the mesh it came from.
    EXPECT_EQ(terrain->mesh->vertices.size(), terrainBefore->vertices.size()) << "the same shape";
    vg::ThemeInfo::SetTheme(0);
}
