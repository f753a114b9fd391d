#include <gtest/gtest.h>

#include <any>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "core/BitMask.h"
#include "core/FilledGraphicItem.h"
#include "core/TavrelExtensions.h"
#include "engine/random/Random.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Renderer.h"
#include "engine/resources/Resources.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "ui/SdfImage.h"
#include "engine/scene/SceneObject.h"
#include "engine/testing/TestWorld.h"

namespace {

// Stand-ins for UI element kinds: a label, a button, and a label subclass the table must skip.
struct Label : engine::Component {
    std::string text = "initial";
};
// Adds nothing to Label, so Label's fill would work on it; only a lookup by exact type leaves it
// alone.
struct FancyLabel : Label {};
struct Button : engine::Component {
    // Each fill appends a listener and keeps the earlier ones, so the size tells how many fills
    // reached this button.
    std::vector<std::function<void()>> onClick;
};
struct Marker : engine::Component {};

// Gives every test its own tree of Marker objects, with one inactive branch and one active leaf,
// so lookups can be checked against both states.
struct Extensions : ::testing::Test {
    engine::testing::World world;
    // Non-owning, and null until SetUp creates the object in world.
    engine::SceneObject* root = nullptr;
    void SetUp() override {
        // The pointer form of any_cast yields null on a type mismatch instead of throwing, so
        // content that is not a std::string empties the text.
        vg::TavrelExtensions::RegisterFill<Label>([](Label& l, const std::any& content) {
            const std::string* s = std::any_cast<std::string>(&content);
            l.text = s ? *s : "";
        });
        // The value form of any_cast throws on a mismatch, so a Button accepts only a
        // std::function<void()>, not a bare lambda.
        vg::TavrelExtensions::RegisterFill<Button>([](Button& b, const std::any& content) {
            b.onClick.push_back(std::any_cast<std::function<void()>>(content));
        });
        // Root
        //   Panel (inactive)   Marker
        //     Row              Marker
        //   Footer             Marker
        root = &world.Create("Root");
        root->AddComponent<Marker>();
        auto* panel = engine::SceneObject::Create("Panel", root);
        panel->AddComponent<Marker>();
        engine::SceneObject::Create("Row", panel)->AddComponent<Marker>();
        engine::SceneObject::Create("Footer", root)->AddComponent<Marker>();
        // Only Panel is switched off. Row keeps its own flag but is inactive through its parent,
        // which separates checks of the whole hierarchy from checks of one object.
        panel->SetActive(false);
    }
};

}  // namespace

TEST_F(Extensions, LookupsByPathFindInactiveChildren) {
    // Without a path the lookup stays on the object itself.
    EXPECT_EQ(vg::TavrelExtensions::Get<Marker>(*root), root->GetComponent<Marker>());
    EXPECT_NE(vg::TavrelExtensions::Get<Marker>(*root, "Panel/Row"), nullptr) << "inactive parent";
    EXPECT_EQ(vg::TavrelExtensions::Get<Marker>(*root, "Panel/Nothing"), nullptr);
    EXPECT_EQ(vg::TavrelExtensions::Get<Label>(*root, "Footer"), nullptr);
    Marker* found = nullptr;
    // TryGet takes the component type from the pointer passed in, so the variable's declaration
    // decides what is searched for.
    EXPECT_TRUE(vg::TavrelExtensions::TryGet(*root, found));
    Label* label = nullptr;
    EXPECT_FALSE(vg::TavrelExtensions::TryGet(*root, label));
}

TEST_F(Extensions, ChildListsFilterByActiveState) {
    // Only direct children count: Panel and Footer make 2, and Row, one level deeper, is not
    // included.
    EXPECT_EQ(vg::TavrelExtensions::GetChildren(*root, true).size(), 2u);
    auto active = vg::TavrelExtensions::GetChildren(*root, false);
    ASSERT_EQ(active.size(), 1u);
    EXPECT_EQ(active[0]->Name(), "Footer");
    EXPECT_EQ(vg::TavrelExtensions::GetChildren(root->GetTransform(), true).size(), 2u);

    // Taken before the second Marker is added, so self is certain to be the root's original
    // component.
    Marker& self = *root->GetComponent<Marker>();
    auto second = &root->AddComponent<Marker>();
    // The root component itself is left out; another Marker on the root object is not.
    auto all = vg::TavrelExtensions::GetChildren<Marker>(self, "", true);
    // Five Markers exist by now: self, second, Panel, Row and Footer. Leaving out self gives 4.
    EXPECT_EQ(all.size(), 4u);
    EXPECT_EQ(std::count(all.begin(), all.end(), &self), 0);
    EXPECT_EQ(std::count(all.begin(), all.end(), second), 1);
    EXPECT_EQ(vg::TavrelExtensions::GetChildren<Marker>(self, "", false).size(), 2u) << "second and Footer";
    // With a path the search starts at Panel and includes it, so Panel and Row give 2.
    EXPECT_EQ(vg::TavrelExtensions::GetChildren<Marker>(self, "Panel", true).size(), 2u);
}

TEST_F(Extensions, EnableOnly) {
    std::vector<engine::SceneObject*> items;
    // The name A is used twice on purpose, so that selecting by name has more than one match.
    for (const char* name : {"A", "B", "A"}) items.push_back(engine::SceneObject::Create(name, root));
    struct Case {
        // Position in items to leave on. The values 5 and -1 lie outside the three items and must
        // switch everything off without an error.
        int index;
        std::array<bool, 3> active;
    } cases[] = {{1, {false, true, false}}, {0, {true, false, false}}, {5, {false, false, false}}, {-1, {false, false, false}}};
    // The cases run on the same objects without a reset, so each one has to switch items both
    // ways: index 0 must turn the first A back on after index 1 turned it off.
    for (auto c : cases) {
        vg::TavrelExtensions::EnableOnly(items, c.index);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(items[i]->ActiveSelf(), c.active[i]) << "index " << c.index << " item " << i;
    }
    vg::TavrelExtensions::EnableOnly(items, "A");
    EXPECT_TRUE(items[0]->ActiveSelf() && !items[1]->ActiveSelf() && items[2]->ActiveSelf()) << "every match";
    // Panel starts inactive and Footer active, so both flags have to flip for the checks to pass.
    vg::TavrelExtensions::EnableOnlyChild(*root, "Panel");
    EXPECT_TRUE(root->Find("Panel")->ActiveSelf());
    EXPECT_FALSE(root->Find("Footer")->ActiveSelf());
}

TEST_F(Extensions, TheFillTableGoesByExactType) {
    auto& plain = engine::SceneObject::Create("Plain", root)->AddComponent<Label>();
    auto& fancy = engine::SceneObject::Create("Fancy", root)->AddComponent<FancyLabel>();
    auto& button = engine::SceneObject::Create("Button", root)->AddComponent<Button>();
    // Wrapped as std::string because std::any stores the exact type; a plain literal would be held
    // as const char* and count as a mismatch.
    EXPECT_TRUE(vg::TavrelExtensions::Set(plain, std::string("Play")));
    EXPECT_FALSE(vg::TavrelExtensions::Set(fancy, std::string("Play"))) << "a subclass is left alone";
    EXPECT_EQ(plain.text, "Play");
    EXPECT_EQ(fancy.text, "initial");
    vg::TavrelExtensions::Set(plain, 42);  // not a string: none
    EXPECT_EQ(plain.text, "");
    int clicks = 0;
    vg::TavrelExtensions::Set(button, std::function<void()>([&] { ++clicks; }));
    ASSERT_EQ(button.onClick.size(), 1u);
    button.onClick[0]();
    EXPECT_EQ(clicks, 1);

    plain.text = "kept";
    // An empty std::any means there is nothing to show: the owner is deactivated and the fill is
    // skipped. Had the fill run, the text would now be empty instead of "kept".
    vg::TavrelExtensions::SetActiveContent(plain, std::any{});
    EXPECT_FALSE(plain.Owner().ActiveSelf());
    EXPECT_EQ(plain.text, "kept") << "hidden, content left as it was";
    vg::TavrelExtensions::SetActiveContent(plain, std::string("Shown"));
    EXPECT_TRUE(plain.Owner().ActiveSelf());
    EXPECT_EQ(plain.text, "Shown");

    vg::FilledGraphicItem item(root);
    item.AddGraphic(&plain);
    // One graphic against two contents. The count is checked before the first fill, so a mismatch
    // cannot leave the item half updated.
    EXPECT_THROW(item.FillGraphics({std::string("a"), std::string("b")}), std::invalid_argument);
    EXPECT_EQ(plain.text, "Shown") << "nothing filled when the contents do not fit";
    item.FillGraphics({std::string("a")});
    EXPECT_EQ(plain.text, "a");
}

TEST(RandomPicks, EdgeSizesAndShuffleDraws) {
    engine::testing::World world;
    std::vector<int> none;
    std::vector<int> one{7};
    EXPECT_EQ(vg::TavrelExtensions::RandomIndex(none), -1);
    EXPECT_EQ(vg::TavrelExtensions::RandomElement(none), nullptr);
    EXPECT_EQ(vg::TavrelExtensions::Last(none), nullptr);

    // One element: index 0 without a draw, so the generator's sequence is untouched.
    engine::Random::InitState(1234);
    // The first draw after seeding serves as a probe: if a later call consumed a draw, the same
    // request would return the next number in the sequence.
    int expected = engine::Random::Range(0, 1000);
    engine::Random::InitState(1234);
    EXPECT_EQ(vg::TavrelExtensions::RandomIndex(one), 0);
    EXPECT_EQ(*vg::TavrelExtensions::RandomElement(one), 7);
    vg::TavrelExtensions::Shuffle(one);
    EXPECT_EQ(one, std::vector<int>{7});
    EXPECT_EQ(engine::Random::Range(0, 1000), expected);

    // n elements: exactly n draws over the whole range.
    std::array<int, 5> items{1, 2, 3, 4, 5};
    engine::Random::InitState(99);
    std::array<int, 5> byHand = items;
    // Repeats the shuffle by hand: position i swaps with an index drawn from 0 to 4, the upper
    // bound being exclusive. The swap order and range must match Shuffle exactly for the arrays to
    // agree.
    for (size_t i = 0; i < byHand.size(); ++i) std::swap(byHand[i], byHand[engine::Random::Range(0, 5)]);
    int next = engine::Random::Range(0, 1000);
    engine::Random::InitState(99);
    vg::TavrelExtensions::Shuffle(items);
    EXPECT_EQ(items, byHand);
    // Equal next values show that both shuffles used the same number of draws; one more or fewer
    // would shift the sequence.
    EXPECT_EQ(engine::Random::Range(0, 1000), next);
    EXPECT_EQ(*vg::TavrelExtensions::Last(items), items[4]);
    for (int i = 0; i < 200; ++i) {
        int k = vg::TavrelExtensions::RandomIndex(items);
        EXPECT_TRUE(vg::MathS::Within(k, 0, 4)) << k;
    }
}

TEST(BitMask, GrowsToCoverTheBitAndReadsLeastSignificantFirst) {
    vg::BitMask empty;
    EXPECT_FALSE(empty.Has(20));
    // Asking about a bit also grows the mask: bit 20 sits in byte 20 / 8 = 2, so three bytes are
    // needed.
    EXPECT_EQ(empty.mask.size(), 3u);
    vg::BitMask one{{0x00}};
    one.Set(7, true);
    EXPECT_EQ(one.mask, std::vector<uint8_t>{0x80});
    // Bit 8 is the lowest bit of the second byte, so the mask grows by 0x01; bit 0 then turns 0x80
    // into 0x81.
    one.Set(8, true);
    one.Set(0, true);
    EXPECT_EQ(one.mask, (std::vector<uint8_t>{0x81, 0x01}));
    one.Set(7, false);
    EXPECT_EQ(one.mask, (std::vector<uint8_t>{0x01, 0x01}));
    EXPECT_TRUE(one.Has(8));
    EXPECT_FALSE(one.Has(9));
    // Both bounds are inclusive, so a range of a single value contains that value.
    EXPECT_TRUE(vg::MathS::Within(2, 2, 2));
    EXPECT_FALSE(vg::MathS::Within(2.5f, 0.0f, 2.0f));
}

TEST(ScrollTarget, ClampsToTheContentAndKeepsAxesThatDoNotScroll) {
    engine::testing::World world;
    // The last argument gives the object a RectTransform. The static_cast below is unchecked, so
    // it relies on that argument.
    auto* viewObject = engine::SceneObject::Create("Viewport", nullptr, true);
    auto& viewport = static_cast<engine::RectTransform&>(viewObject->GetTransform());
    viewport.SetAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
    viewport.SetPivot({0.5f, 0.5f});
    viewport.SetSizeDelta({400, 300});
    auto* contentObject = engine::SceneObject::Create("Content", viewObject, true);
    auto& content = static_cast<engine::RectTransform&>(contentObject->GetTransform());
    content.SetAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
    content.SetPivot({0.5f, 0.5f});
    content.SetSizeDelta({1000, 300});
    content.SetAnchoredPosition({0, 20});

    // Half range (1000 - 400) / 2 = 300; the viewport's minimum x is -200, so the offset is -100.
    struct Case {
        float localX;
        // Expected x: the negated local x, clamped to -300..300, plus the -100 offset. For 450
        // that is -450, clamped to -300, giving -400; for -100 it is 100 - 100 = 0.
        float targetX;
    } cases[] = {{300, -400}, {450, -400}, {-100, 0}, {-900, 200}};
    for (auto c : cases) {
        // The target takes a world point, so the local one is converted through the content's
        // current transform.
        glm::vec3 world = content.TransformPoint({c.localX, 50, 0});
        glm::vec2 t = vg::TavrelExtensions::GetContentScrollPositionTarget(viewport, content, true, false, world);
        EXPECT_NEAR(t.x, c.targetX, 1e-3) << c.localX;
        EXPECT_NEAR(t.y, 20, 1e-3) << "vertical scrolling off keeps the current y";
    }
    vg::TavrelExtensions::CenterOn(viewport, content, true, true, content.TransformPoint({300, 0, 0}));
    EXPECT_NEAR(content.LocalPosition().x, -400, 1e-3);
    // The viewport's minimum y is -150 and half of it is -75, the same rule that gives -100 on x.
    EXPECT_NEAR(content.LocalPosition().y, -75, 1e-3) << "equal heights: no range, the viewport's y offset";

    content.SetSizeDelta({200, 300});  // smaller than the viewport: nothing to scroll
    glm::vec2 t = vg::TavrelExtensions::GetContentScrollPositionTarget(viewport, content, true, false,
                                                                       content.TransformPoint({80, 0, 0}));
    // With content narrower than the viewport the range is zero, so the point at 80 has no effect
    // and only the offset remains.
    EXPECT_NEAR(t.x, -100, 1e-3);
}

TEST(RendererBounds, CoverActiveRenderersAndLeaveOutParticles) {
    engine::testing::World world;
    auto mesh = engine::Resources::Load<engine::render::Mesh>("Common/Meshes/Pedestal");
    ASSERT_NE(mesh, nullptr);
    auto& root = world.Create("Prop");
    auto addMesh = [&](const char* name, glm::vec3 at) {
        auto* o = engine::SceneObject::Create(name, &root);
        o->GetTransform().SetPosition(at);
        o->AddComponent<engine::render::MeshFilter>().mesh = mesh;
        return &o->AddComponent<engine::render::MeshRenderer>();
    };
    EXPECT_EQ(vg::TavrelExtensions::GetRendererBounds(root).Size(), glm::vec3(0)) << "nothing yet";

    auto* a = addMesh("A", {0, 0, 0});
    auto* b = addMesh("B", {10, 0, 0});
    b->SetEnabled(false);  // a disabled renderer still counts
    // Placed far to the left so that counting it would visibly pull the minimum x away from the
    // expected box.
    addMesh("Hidden", {-50, 0, 0})->Owner().SetActive(false);
    auto* sparks = engine::SceneObject::Create("Sparks", &root);
    sparks->GetTransform().SetPosition({0, 80, 0});
    sparks->AddComponent<engine::render::ParticleSystem>();

    // Built from A and B only; the inactive mesh at x -50 and the particles at y 80 would each
    // stretch the box if included.
    engine::render::Bounds expected = a->WorldBounds();
    expected.Encapsulate(b->WorldBounds());
    engine::render::Bounds got = vg::TavrelExtensions::GetRendererBounds(root);
    EXPECT_NEAR(glm::distance(got.Min(), expected.Min()), 0, 1e-4);
    EXPECT_NEAR(glm::distance(got.Max(), expected.Max()), 0, 1e-4);

    auto& onlySparks = world.Create("OnlySparks");
    onlySparks.AddComponent<engine::render::ParticleSystem>();
    onlySparks.GetTransform().SetPosition({5, 5, 5});
    engine::render::Bounds none = vg::TavrelExtensions::GetRendererBounds(onlySparks);
    // With only particles the result is an empty box at the origin, not at the object's position
    // of 5, 5, 5.
    EXPECT_EQ(none.center, glm::vec3(0));
    EXPECT_EQ(none.extents, glm::vec3(0));

    auto& particles = engine::Get<engine::render::ParticleSystem>(onlySparks);
    // Besides storing the vector, this switches the velocity module on and sets it to world space,
    // so the direction does not follow the object's rotation.
    vg::TavrelExtensions::SetVelocity(particles, {0, 2, -1});
    EXPECT_TRUE(particles.velocityOverLifetimeEnabled);
    EXPECT_EQ(particles.velocityOverLifetimeSpace, engine::render::SimulationSpace::World);
    EXPECT_EQ(particles.velocityOverLifetime, glm::vec3(0, 2, -1));
}

namespace {
struct PlainSubImage : engine::ui::Image {};  // a further subclass: not in the table
}  // namespace

TEST(UiFillTable, FillsTheEngineElementsByExactType) {
    engine::testing::World world;
    auto& canvas = world.Create("Canvas");
    auto make = [&](const char* name) { return engine::SceneObject::Create(name, &canvas, true); };
    auto& button = make("Button")->AddComponent<engine::ui::Button>();
    auto& toggle = make("Toggle")->AddComponent<engine::ui::Toggle>();
    auto& text = make("Text")->AddComponent<engine::ui::Text>();
    auto& image = make("Image")->AddComponent<engine::ui::Image>();
    auto& sdf = make("Sdf")->AddComponent<vg::SdfImage>();
    auto& sub = make("Sub")->AddComponent<PlainSubImage>();

    int clicks = 0;
    std::vector<bool> flips;
    EXPECT_TRUE(vg::TavrelExtensions::Set(button, std::function<void()>([&] { ++clicks; })));
    // The toggle's listener takes the new state, so its content must be a
    // std::function<void(bool)>; the parameterless form is rejected further down with
    // invalid_argument.
    EXPECT_TRUE(vg::TavrelExtensions::Set(toggle, std::function<void(bool)>([&](bool on) { flips.push_back(on); })));
    button.onClick.Raise();
    toggle.onValueChanged.Raise(true);
    EXPECT_EQ(clicks, 1) << "the listener outlives the call that added it";
    EXPECT_EQ(flips, std::vector<bool>{true});
    EXPECT_THROW(vg::TavrelExtensions::Set(toggle, std::function<void()>([] {})), std::invalid_argument);

    vg::TavrelExtensions::Set(text, std::string("Play"));
    EXPECT_EQ(text.GetText(), "Play");
    vg::TavrelExtensions::Set(text, 7);
    EXPECT_EQ(text.GetText(), "");

    auto sprite = engine::ui::Sprite::Create({}, {0, 0, 8, 8});
    EXPECT_TRUE(vg::TavrelExtensions::Set(image, sprite));
    EXPECT_TRUE(vg::TavrelExtensions::Set(sdf, sprite));
    EXPECT_FALSE(vg::TavrelExtensions::Set(sub, sprite));
    EXPECT_EQ(image.GetSprite(), sprite);
    EXPECT_EQ(sdf.GetSprite(), sprite);
    EXPECT_EQ(sub.GetSprite(), nullptr);
    // Unlike the toggle, an image treats content of the wrong type as no sprite and clears the one
    // it had.
    vg::TavrelExtensions::Set(image, std::string("not a sprite"));
    EXPECT_EQ(image.GetSprite(), nullptr);
}
