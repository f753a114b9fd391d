/*
 * Builds object trees from JSON templates and from live objects, and checks the references, field
 * values, calls and resources of the copies. Parse turns inline text into a template labelled
 * test.json, the label the expected error messages carry, and Instantiate makes a copy from it.
 * Tests of bad data keep a log sink in place across both calls and then search the collected
 * messages. Tests of resource lifetime destroy the copy, step the world, run an unload and look
 * through weak pointers at what survived, so that order of calls matters.
 */
#include <gtest/gtest.h>

#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "engine/resources/BackgroundJobs.h"
#include "engine/resources/ResourceFields.h"
#include "engine/resources/Template.h"
#include "engine/scene/RefFields.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/testing/TestWorld.h"
#include "support/CallLog.h"

namespace {

// Carries fields of several kinds and two operations, so one component type serves the tests of
// references, numbers, colours, event lists and calls by name.
class Pointer : public engine::Component {
public:
    // The strings given here are the keys the JSON uses for fields and the names by which event
    // lists and messages call operations. Renaming one means changing the test data as well.
    static void Describe(engine::Fields<Pointer>& f) {
        f.Field("target", &Pointer::target);
        f.Field("other", &Pointer::other);
        f.Field("speed", &Pointer::speed);
        f.Field("tint", &Pointer::tint);
        f.Field("onHit", &Pointer::onHit);
        f.Field("hits", &Pointer::hits);
        f.Operation("Hit", &Pointer::Hit);
        f.Operation("Add", &Pointer::Add);
    }
    engine::Ref<engine::SceneObject> target;
    engine::Ref<Pointer> other;
    float speed = 1;
    engine::Color tint;
    engine::EventList onHit;
    // Serves both as the integer field of the range test and as the counter that shows which
    // operations ran.
    int hits = 0;
    void Hit() { ++hits; }
    // The number comes from the "arg" of an event list entry, so 5 there adds 5.
    void Add(int n) { hits += n; }
};
ENGINE_REGISTER_COMPONENT(Pointer, "Pointer");

// A parse failure is recorded with the parser's message but does not stop the test, and null is
// returned. Callers use the result at once, so they must pass text that parses; bad values inside
// well-formed JSON are fine.
std::shared_ptr<engine::Template> Parse(const std::string& text) {
    std::string error;
    auto t = engine::Template::Parse(text, "test.json", "Test/Inline", error);
    EXPECT_TRUE(t) << error;
    return t;
}

}  // namespace

TEST(Templates, ReferencesInsideTheTemplatePointIntoEachCopy) {
    engine::testing::World world;
    // A reference starts with @ and a path, here leading down from Car. "@Body/Wheel" names an
    // object, while ":Pointer" after the path picks that component on the object.
    auto t = Parse(R"({ "name": "Car", "components": [ { "type": "Pointer", "target": "@Body/Wheel", "other": "@Body:Pointer" } ],
        "children": [ { "name": "Body", "components": [ { "type": "Pointer", "speed": 3 } ],
                        "children": [ { "name": "Wheel" } ] } ] })");
    auto* a = engine::Instantiate(*t);
    // With two copies alive, a reference that pointed into the wrong tree would show up in the
    // checks below.
    auto* b = engine::Instantiate(*t);
    auto* pa = a->GetComponent<Pointer>();
    auto* pb = b->GetComponent<Pointer>();
    EXPECT_EQ(pa->target.Get(), a->Find("Body/Wheel"));
    EXPECT_EQ(pb->target.Get(), b->Find("Body/Wheel"));
    EXPECT_EQ(pa->other.Get(), a->Find("Body")->GetComponent<Pointer>());
    // Only Body sets speed to 3; Car's own Pointer keeps the default 1, so the value tells the two
    // components apart.
    EXPECT_FLOAT_EQ(pa->other->speed, 3);
    // The root's name gets the suffix, while objects below it keep theirs, so paths such as
    // "Body/Wheel" still work in a copy.
    EXPECT_EQ(a->Name(), "Car(Clone)");
    EXPECT_EQ(a->Find("Body")->Name(), "Body");
}

TEST(Templates, NumbersOutsideTheirFieldsRangeAreErrorsNeverCasts) {
    // Messages are matched as parts of a log line, so only the first case spells out the limits.
    // 2147483648 is one more than an int can hold, 1e300 fits a double but neither a float nor an
    // int, 2.5 is not whole, and "3" is text.
    struct Case {
        const char* fields;
        const char* message;
    } cases[] = {
        {R"("hits": 1e300)", "/components/0/hits: expected an integer in [-2147483648, 2147483647]"},
        {R"("hits": 2147483648)", "/components/0/hits: expected an integer in"},
        {R"("hits": 2.5)", "/components/0/hits: expected an integer in"},
        {R"("hits": "3")", "/components/0/hits: expected an integer in"},
        {R"("speed": 1e300)", "/components/0/speed: expected a number within range"},
        {R"("tint": [1, 1e300, 0])", "/components/0/tint: expected colour channels as finite numbers"},
    };
    for (const auto& c : cases) {
        engine::testing::World world;
        std::vector<std::string> messages;
        engine::SetLogSink([&](engine::LogLevel, std::string_view m) { messages.emplace_back(m); });
        // The case's field is pasted into the component, and the tail closes the component, the
        // array and the root. The layer is out of range in every case, which shows that one bad
        // value does not hide the report of another.
        auto t = Parse(std::string(R"({ "name": "Odd", "layer": 1e300, "components": [ { "type": "Pointer", )") +
                       c.fields + " } ] }");
        auto* o = engine::Instantiate(*t);
        engine::SetLogSink(nullptr);
        ASSERT_NE(o, nullptr) << c.fields;
        ASSERT_NE(o->GetComponent<Pointer>(), nullptr);
        EXPECT_EQ(o->GetComponent<Pointer>()->hits, 0) << c.fields << ": the default stays";
        EXPECT_EQ(o->Layer(), 0);
        auto has = [&](const std::string& text) {
            return std::any_of(messages.begin(), messages.end(), [&](auto& m) { return m.find(text) != std::string::npos; });
        };
        EXPECT_TRUE(has(std::string("test.json: ") + c.message)) << c.fields;
        EXPECT_TRUE(has("test.json: /layer: expected a layer name or a number 0..31"));
    }
}

TEST(Templates, NestedTemplatesTakeOverrides) {
    engine::testing::World world;
    // Both children use the same nested template, but only Left overrides it. An override is keyed
    // by a path inside the nested tree, then by component type, with SceneObject standing for the
    // object's own settings, and last by field.
    auto t = Parse(R"({ "name": "Row", "children": [
        { "template": "res:Test/Tree", "name": "Left", "transform": { "position": [-2, 0, 0] },
          "override": { "A": { "SceneObject": { "active": false } }, "": { "Logger": { "tag": "left" } } } },
        { "template": "res:Test/Tree", "name": "Right" } ] })");
    auto* row = engine::Instantiate(*t);
    auto* left = row->Find("Left");
    ASSERT_NE(left, nullptr);
    EXPECT_FALSE(left->Find("A")->ActiveSelf());
    // Right comes from the same template without overrides. Its A still being active shows that
    // Left's changes went to one copy and not to the shared template.
    EXPECT_TRUE(row->Find("Right/A")->ActiveSelf());
    EXPECT_EQ(left->GetComponent<vgtest::Logger>()->tag, "left");
    EXPECT_EQ(row->Find("Right")->GetComponent<vgtest::Logger>()->tag, "root");
    EXPECT_FLOAT_EQ(left->GetTransform().LocalPosition().x, -2);
}

TEST(Templates, BadDataIsReportedWithFileAndLocationAndBuildsWhatItCan) {
    engine::testing::World world;
    std::vector<std::string> messages;
    engine::SetLogSink([&](engine::LogLevel, std::string_view m) { messages.emplace_back(m); });
    // Several faults of different kinds sit in one template, so the test also shows that building
    // goes on after each of them.
    auto t = Parse(R"({ "name": "Broken", "layer": "NoSuchLayer", "components": [
        { "type": "NoSuchType" }, { "type": "Pointer", "speed": "fast", "tint": "#12345", "target": "@Missing" } ],
        "children": [ 7, { "template": "res:Test/Nowhere" } ] })");
    auto* o = engine::Instantiate(*t);
    engine::SetLogSink(nullptr);
    ASSERT_NE(o, nullptr);
    // Pointer is still built, although the component listed before it has an unknown type and
    // three of its own fields are bad.
    EXPECT_NE(o->GetComponent<Pointer>(), nullptr);
    // Each text is looked for anywhere in a message. The numbers in the locations are array
    // positions from 0, so /components/1 is the Pointer after the unknown type.
    std::vector<std::string> expected = {
        "test.json: /layer: unknown layer \"NoSuchLayer\"",
        "test.json: /components/0: unknown component type \"NoSuchType\"",
        "test.json: /components/1/speed: expected a number",
        "test.json: /components/1/tint: expected a colour",
        "test.json: /children/0: expected an object",
        "test.json: /children/1/template: no template at \"res:Test/Nowhere\"",
        "/components/1/target: no object at \"Missing\"",
    };
    for (const auto& e : expected) {
        bool found = std::any_of(messages.begin(), messages.end(), [&](auto& m) { return m.find(e) != std::string::npos; });
        EXPECT_TRUE(found) << "missing message: " << e;
    }
}

TEST(Templates, MalformedTemplateFilesFailToLoadCleanly) {
    // "[1,2]" and "\"text\"" are valid JSON but not objects, so a template needs more than text
    // that parses.
    for (const char* text : {"", "{", "[1,2]", "\"text\"", "{\"name\": }"}) {
        // Made anew for each text, so a message left over from the previous one cannot satisfy the
        // check.
        std::string error;
        EXPECT_EQ(engine::Template::Parse(text, "bad.json", "Bad", error), nullptr) << text;
        EXPECT_FALSE(error.empty());
    }
}

TEST(Templates, LiveCopiesKeepFieldsAndInternalAndExternalReferences) {
    engine::testing::World world;
    auto& outside = world.Create("Outside");
    auto& original = world.Create("Original");
    auto& child = world.Create("Child", &original);
    auto& p = original.AddComponent<Pointer>();
    p.speed = 7;
    p.target = &child;
    p.other = &outside.AddComponent<Pointer>();
    // The two references are treated differently. Child is inside the copied tree, so target must
    // lead to the copy's own Child; Outside is not copied, so other must still lead to the same
    // component.
    auto* copy = engine::Instantiate(original);
    auto* cp = copy->GetComponent<Pointer>();
    EXPECT_EQ(copy->Name(), "Original(Clone)");
    EXPECT_FLOAT_EQ(cp->speed, 7);
    EXPECT_EQ(cp->target.Get(), copy->Find("Child"));
    EXPECT_EQ(cp->other.Get(), outside.GetComponent<Pointer>());
}

TEST(Templates, ACopyBesideItsOriginalKeepsItsLocalPoseEvenUnderAParentScaledToNothing) {
    engine::testing::World world;
    auto& list = world.Create("List");
    auto& item = world.Create("Item", &list);
    item.GetTransform().SetLocalPosition({3, 4, 5});
    item.GetTransform().SetLocalScale({2, 2, 2});
    // A scale of 0 has no inverse, so a local pose worked out from the world pose would be lost.
    // Scale 1 is the ordinary case that has to give the same result.
    for (float scale : {1.0f, 0.0f}) {
        SCOPED_TRACE(scale);
        list.GetTransform().SetLocalPosition({10, 0, 0});
        list.GetTransform().SetLocalScale(glm::vec3(scale));  // an entry animation's first frame at 0
        auto* copy = engine::Instantiate(item, &list);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->Parent(), &list);
        const glm::vec3 p = copy->GetTransform().LocalPosition();
        EXPECT_FLOAT_EQ(p.x, 3);
        EXPECT_FLOAT_EQ(p.y, 4);
        EXPECT_FLOAT_EQ(p.z, 5);
        EXPECT_FLOAT_EQ(copy->GetTransform().LocalScale().x, 2);
        // Growing the parent back makes the world position meaningful again: 10 from the list plus
        // 3 from the item gives 13 in x, and 0 plus 5 gives 5 in z.
        list.GetTransform().SetLocalScale(glm::vec3(1));
        const glm::vec3 w = copy->GetTransform().Position();
        EXPECT_FLOAT_EQ(w.x, 13) << "it shows where the original shows once the parent has grown";
        EXPECT_FLOAT_EQ(w.z, 5);
    }
}

TEST(Templates, MessagesAndEventListsCallOperationsByName) {
    engine::testing::World world;
    auto t = Parse(R"({ "name": "Button", "components": [ { "type": "Pointer",
        "onHit": [ { "target": "@Lamp", "type": "Pointer", "call": "Add", "arg": 5 }, { "target": "@Lamp", "call": "Hit" } ] } ],
        "children": [ { "name": "Lamp", "components": [ { "type": "Pointer" } ] } ] })");
    auto* button = engine::Instantiate(*t);
    auto* lamp = button->Find("Lamp")->GetComponent<Pointer>();
    button->GetComponent<Pointer>()->onHit.Invoke();
    // Add brings 5 and Hit brings 1. The second entry names no component type and still reaches
    // the lamp's Pointer.
    EXPECT_EQ(lamp->hits, 6);
    // A broadcast reaches the object itself and those below it: the lamp goes from 6 to 7, and the
    // button from 0 to 1, since its event list had called only the lamp.
    button->BroadcastMessage("Hit");
    EXPECT_EQ(lamp->hits, 7);
    EXPECT_EQ(button->GetComponent<Pointer>()->hits, 1);
    button->SendMessage("NoSuchOperation");  // no receiver is not an error
}

namespace {

// Holds a template through an ordinary field, which lets a test tell a named template from other
// resources a copy uses.
class Spawner : public engine::Component {
public:
    static void Describe(engine::Fields<Spawner>& f) { f.Field("spawns", &Spawner::spawns); }
    std::shared_ptr<engine::Template> spawns;
};
ENGINE_REGISTER_COMPONENT(Spawner, "Spawner");

}  // namespace

// The unload at the next frame, done.
static void UnloadNow(engine::testing::World& world) {
    // This only asks for the unload; the step after it carries it out.
    auto op = engine::Resources::UnloadUnusedAssets();
    world.Step();
    // A failed ASSERT leaves this helper only, and the calling test carries on.
    ASSERT_TRUE(op->IsDone());
}

// A template keeps what its last copy was built with, nested templates' resources included, so
// that the next copy finds them after the copies are gone and an unload came between; it keeps
// no template, not even one a field of its copy names, so templates never keep each other. The
// template gone, the unload lets everything go.
TEST(Templates, ATemplateKeepsTheResourcesItsLastCopyUsedButNoTemplate) {
    engine::testing::World world;
    auto unload = [&] { UnloadNow(world); };
    auto outer = Parse(R"({"name": "Outer",
        "components": [{"type": "MeshFilter", "mesh": "res:RenderTests/Box"},
                       {"type": "Spawner", "spawns": "res:Test/Tree"}],
        "children": [{"template": "res:Test/Kept/Inner"}]})");
    engine::SceneObject* copy = engine::Instantiate(*outer);
    ASSERT_NE(copy, nullptr);
    // Weak pointers watch the resources without holding them, so the test does not keep alive what
    // it checks.
    std::weak_ptr<engine::render::Mesh> own = copy->GetComponent<engine::render::MeshFilter>()->mesh;
    std::weak_ptr<engine::render::Mesh> nested = copy->Find("Inner")->GetComponent<engine::render::MeshFilter>()->mesh;
    std::weak_ptr<engine::Template> named = copy->GetComponent<Spawner>()->spawns;
    // The shared pointer returned here is gone at the end of the statement, so the test itself
    // does not hold the inner template.
    std::weak_ptr<engine::Template> inner = engine::Resources::Load<engine::Template>("Test/Kept/Inner");
    ASSERT_FALSE(own.expired() || nested.expired() || named.expired() || inner.expired());
    // The Box mesh and the mesh of Inner make two; the template in the spawns field is not
    // counted.
    EXPECT_EQ(outer->KeptForCopies(), 2u) << "the two meshes";

    // The copy holds the resources too, so it has to be gone before the unload. Otherwise their
    // survival would say nothing about the template.
    engine::SceneObject::Destroy(copy);
    world.Step();
    unload();
    EXPECT_FALSE(own.expired());
    EXPECT_FALSE(nested.expired()) << "a nested template's resources are the copy's too";
    EXPECT_TRUE(named.expired()) << "a template a field names is not kept";
    EXPECT_TRUE(inner.expired()) << "nor a nested one";

    engine::SceneObject* again = engine::Instantiate(*outer);
    ASSERT_NE(again, nullptr);
    // If the mesh had been let go, lock() would give null and the new copy's mesh would not match.
    // Equality therefore proves it is the same object, not one read again.
    EXPECT_EQ(again->GetComponent<engine::render::MeshFilter>()->mesh, own.lock());
    EXPECT_EQ(again->Find("Inner")->GetComponent<engine::render::MeshFilter>()->mesh, nested.lock());
    engine::SceneObject::Destroy(again);
    world.Step();
    // The last copy and the template must both be gone before this unload, as either would still
    // hold the meshes.
    outer.reset();
    unload();
    EXPECT_TRUE(own.expired());
    EXPECT_TRUE(nested.expired());
}

// A picture a UI image names is held like any resource a field names: the template keeps it for
// its next copy through an unload, which would otherwise read it again (and make a second texture).
TEST(Templates, ATemplateKeepsThePicturesItsLastCopyShowed) {
    engine::testing::World world;
    auto unload = [&] { UnloadNow(world); };
    auto badge = Parse(R"({"name": "Badge", "components": [{"type": "Image", "sprite": "res:UI/Sprites/Coin"}]})");
    engine::SceneObject* copy = engine::Instantiate(*badge);
    ASSERT_NE(copy, nullptr);
    std::weak_ptr<engine::render::Sprite> picture = engine::Resources::Load<engine::render::Sprite>("UI/Sprites/Coin");
    ASSERT_FALSE(picture.expired());
    // The sprite is the one resource this template's copy uses.
    EXPECT_EQ(badge->KeptForCopies(), 1u);
    engine::SceneObject::Destroy(copy);
    world.Step();
    unload();
    EXPECT_FALSE(picture.expired()) << "kept by the template for its next copy";
    // The copy was already gone at the previous unload, so the template is the one holder removed
    // between the two, which shows that it kept the picture.
    badge.reset();
    unload();
    EXPECT_TRUE(picture.expired()) << "the template gone, the unload lets it go";
}

// An unload in the background frees a parsed template later, but what the template kept for its
// copies goes at the drop: meshes and textures hold device objects, freed with the drop that let
// them go rather than whenever the template's plain data goes.
TEST(Templates, AnUnloadInTheBackgroundLetsGoOfWhatATemplateKeptOnTheMainThread) {
    engine::testing::World world;
    std::weak_ptr<engine::render::Mesh> mesh;
    std::weak_ptr<engine::Template> inner;
    {
        // The enclosing block ends the life of this pointer, so from there on the test holds the
        // template only weakly.
        auto t = engine::Resources::Load<engine::Template>("Test/Kept/Inner");
        ASSERT_NE(t, nullptr);
        inner = t;
        engine::SceneObject* copy = engine::Instantiate(*t);
        ASSERT_NE(copy, nullptr);
        mesh = copy->GetComponent<engine::render::MeshFilter>()->mesh;
        engine::SceneObject::Destroy(copy);
        world.Step();
    }
    ASSERT_FALSE(mesh.expired()) << "kept by the cached template";
    auto op = engine::Resources::UnloadUnusedAssetsInBackground(0.5f);
    // This single step separates the two lifetimes: the mesh goes in it, while the template's own
    // data is still there afterwards.
    world.Step();
    EXPECT_TRUE(mesh.expired()) << "let go at the drop";
    EXPECT_FALSE(inner.expired()) << "the template itself waits for the worker";
    // Bounded, so an unload that does not finish fails the check below rather than hanging the
    // test.
    for (int i = 0; i < 120 && !op->IsDone(); ++i) {
        world.Step();
        engine::BackgroundJobs::DrainUnwaited();
    }
    world.Step();
    EXPECT_TRUE(op->IsDone());
    EXPECT_TRUE(inner.expired());
}
