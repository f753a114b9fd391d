#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/ui/CanvasGroup.h"
#include "engine/ui/CanvasUpdate.h"
#include "engine/ui/Image.h"
#include "engine/ui/MeshEffect.h"
#include "engine/ui/RectMask.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiTestKit.h"

using namespace engine;
using namespace engine::ui;

namespace {

float Area(const VertexHelper& vh) {
    float a = 0;
    for (size_t i = 0; i + 2 < vh.indices.size(); i += 3) {
        glm::vec2 p0 = vh.vertices[vh.indices[i]].position, p1 = vh.vertices[vh.indices[i + 1]].position,
                  p2 = vh.vertices[vh.indices[i + 2]].position;
        a += std::abs((p1.x - p0.x) * (p2.y - p0.y) - (p2.x - p0.x) * (p1.y - p0.y)) / 2;
    }
    return a;
}

glm::vec2 Centroid(const VertexHelper& vh) {
    glm::vec2 sum{0};
    float total = 0;
    for (size_t i = 0; i + 2 < vh.indices.size(); i += 3) {
        glm::vec2 p0 = vh.vertices[vh.indices[i]].position, p1 = vh.vertices[vh.indices[i + 1]].position,
                  p2 = vh.vertices[vh.indices[i + 2]].position;
        float a = std::abs((p1.x - p0.x) * (p2.y - p0.y) - (p2.x - p0.x) * (p1.y - p0.y)) / 2;
        sum += (p0 + p1 + p2) / 3.0f * a;
        total += a;
    }
    return total > 0 ? sum / total : glm::vec2(0);
}

std::shared_ptr<Sprite> TestSprite(glm::vec2 size, glm::vec4 border = glm::vec4(0)) {
    UiTexture tex{std::make_shared<int>(1), static_cast<int>(size.x), static_cast<int>(size.y)};
    return Sprite::Create(tex, {0, 0, size.x, size.y}, {0.5f, 0.5f}, border);
}

struct Scene {
    engine::testing::World world;
    UiTestKit kit{world};
    SceneObject& canvas = kit.CreateCanvas("Canvas");
};

TEST(ImageTest, FilledAreasByMethodOriginAndDirection) {
    Scene s;
    Image& img = s.kit.CreateImage("Fill", s.canvas, {0, 0}, {100, 100});
    img.SetType(Image::Type::Filled);
    struct Case {
        Image::FillMethod method;
        int origin;
        bool clockwise;
        float amount;
        float area;
        glm::vec2 centroidSign;  // -1, 0 or 1 per axis
    };
    const Case cases[] = {
        {Image::FillMethod::Horizontal, 0, true, 0.25f, 2500, {-1, 0}},
        {Image::FillMethod::Horizontal, 1, true, 0.25f, 2500, {1, 0}},
        {Image::FillMethod::Vertical, 0, true, 0.5f, 5000, {0, -1}},
        {Image::FillMethod::Vertical, 1, true, 0.1f, 1000, {0, 1}},
        {Image::FillMethod::Radial360, 0, true, 0.25f, 2500, {-1, -1}},   // from the bottom towards the left
        {Image::FillMethod::Radial360, 0, false, 0.25f, 2500, {1, -1}},   // towards the right
        {Image::FillMethod::Radial360, 2, true, 0.5f, 5000, {1, 0}},      // from the top, the right half
        {Image::FillMethod::Radial360, 0, true, 0.125f, 1250, {-1, -1}},
        {Image::FillMethod::Radial360, 0, true, 1.0f, 10000, {0, 0}},
        {Image::FillMethod::Radial90, 0, true, 0.5f, 5000, {-1, 1}},      // from the bottom-left corner, the upper-left triangle
        {Image::FillMethod::Radial180, 0, true, 0.5f, 5000, {-1, 0}},     // from the bottom edge, the left half
        {Image::FillMethod::Radial360, 0, true, 0.0f, 0, {0, 0}},
    };
    for (const auto& c : cases) {
        img.SetFillMethod(c.method);
        img.SetFillOrigin(c.origin);
        img.SetFillClockwise(c.clockwise);
        img.SetFillAmount(c.amount);
        const VertexHelper& mesh = img.Mesh();
        std::string what = "method " + std::to_string(static_cast<int>(c.method)) + " origin " + std::to_string(c.origin) +
                           (c.clockwise ? " cw " : " ccw ") + std::to_string(c.amount);
        EXPECT_NEAR(Area(mesh), c.area, 1) << what;
        glm::vec2 centroid = Centroid(mesh);
        for (int a = 0; a < 2; ++a) {
            float sign = c.centroidSign[a];
            if (sign == 0) EXPECT_NEAR(centroid[a], 0, 1) << what << " axis " << a;
            else EXPECT_GT(centroid[a] * sign, 5) << what << " axis " << a;
        }
    }
    img.SetFillAmount(3);
    EXPECT_EQ(img.FillAmount(), 1);
}

TEST(ImageTest, SlicedSimpleAndPreserveAspect) {
    Scene s;
    Image& img = s.kit.CreateImage("Panel", s.canvas, {0, 0}, {200, 100});
    img.SetSprite(TestSprite({30, 30}, {10, 10, 10, 10}));
    img.SetType(Image::Type::Sliced);
    const VertexHelper& sliced = img.Mesh();
    EXPECT_EQ(sliced.vertices.size(), 9u * 4);
    EXPECT_NEAR(Area(sliced), 200 * 100, 1e-2f);
    // The corner keeps its 10 pixels whatever the size; its uv is the sprite's corner.
    EXPECT_EQ(glm::vec2(sliced.vertices[2].position), glm::vec2(-90, -40));
    EXPECT_NEAR(sliced.vertices[2].uv0.x, 10.0f / 30, 1e-5f);
    img.SetFillCenter(false);
    EXPECT_EQ(img.Mesh().vertices.size(), 8u * 4);
    EXPECT_NEAR(Area(img.Mesh()), 200 * 100 - 180 * 80, 1e-2f);

    img.SetType(Image::Type::Simple);
    img.SetSprite(TestSprite({100, 50}));
    dynamic_cast<RectTransform&>(img.Owner().GetTransform()).SetSizeDelta({100, 100});
    img.SetPreserveAspect(true);
    Rect drawn = img.DrawingRect();
    EXPECT_EQ(drawn, (Rect{-50, -25, 100, 50}));
    img.SetNativeSize();
    EXPECT_EQ(dynamic_cast<RectTransform&>(img.Owner().GetTransform()).GetRect().Size(), glm::vec2(100, 50));
}

TEST(DrawListTest, OrderBatchingGroupsClipsAndClampedColours) {
    Scene s;
    SceneObject& top = s.kit.CreateCanvas("Top", 2);
    auto sprite = TestSprite({8, 8});
    Image& a = s.kit.CreateImage("A", s.canvas, {-100, 0}, {50, 50});
    Image& b = s.kit.CreateImage("B", s.canvas, {100, 0}, {50, 50});
    a.SetSprite(sprite);
    b.SetSprite(sprite);
    Image& bright = s.kit.CreateImage("Bright", top, {0, 0}, {10, 10});
    bright.SetColor({2.5f, 0.5f, 1, 1});
    SceneObject& faded = s.kit.CreateElement("Faded", top, {0, 100}, {100, 100});
    faded.AddComponent<CanvasGroup>().alpha = 0.5f;
    faded.AddComponent<RectMask>();
    s.kit.CreateImage("Inside", faded, {0, 0}, {300, 10});
    CanvasUpdate::Force();
    const auto& lists = CanvasUpdate::DrawLists();
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(lists[0].canvas, &Get<Canvas>(s.canvas));
    EXPECT_EQ(lists[1].canvas, &Get<Canvas>(top));
    // Two images with one texture in a row: one batch.
    ASSERT_EQ(lists[0].commands.size(), 1u);
    EXPECT_EQ(lists[0].commands[0].indexCount, 12u);
    EXPECT_EQ(lists[0].commands[0].texture.handle, sprite->texture.handle);
    // Vertices in screen pixels.
    EXPECT_EQ(glm::vec2(lists[0].vertices[0].position), glm::vec2(640 - 125, 360 - 25));
    // Colours clamp at the end; group alpha multiplies; the mask clips its children.
    const UiDrawList& t = lists[1];
    ASSERT_EQ(t.commands.size(), 2u);
    EXPECT_EQ(t.vertices[0].color, (Color32{255, 128, 255, 255}));
    EXPECT_FALSE(t.commands[0].clip);
    EXPECT_TRUE(t.commands[1].clip);
    EXPECT_EQ(t.commands[1].clipRect, (Rect{590, 410, 100, 100}));
    EXPECT_EQ(t.vertices[t.indices[t.commands[1].firstIndex]].color.a, 128);

    // A shadow draws a copy behind, offset.
    auto& shadow = bright.Owner().AddComponent<Shadow>();
    shadow.effectDistance = {2, -2};
    CanvasUpdate::Force();
    EXPECT_EQ(CanvasUpdate::DrawLists()[1].commands[0].indexCount, 12u);
    // Nothing drawn from a hidden object or at zero alpha.
    faded.GetComponent<CanvasGroup>()->alpha = 0;
    top.Find("Bright")->SetActive(false);
    CanvasUpdate::Force();
    EXPECT_TRUE(CanvasUpdate::DrawLists()[1].commands.empty());
}

}  // namespace

namespace {

// The root canvases come in draw order: by sorting order, and among equals in the order they
// were enabled; a nested canvas or a switched-off one is not a root. Filled into a kept list, they
// come the same, whatever the list held before.
TEST(DrawListTest, RootCanvasesComeBySortingOrderAndAmongEqualsAsEnabled) {
    Scene s;  // "Canvas", at order 0
    SceneObject& late = s.kit.CreateCanvas("Late", 5);
    SceneObject& first = s.kit.CreateCanvas("First", -3);
    SceneObject& alsoZero = s.kit.CreateCanvas("AlsoZero", 0);
    SceneObject& off = s.kit.CreateCanvas("Off", 1);
    s.kit.CreateCanvas("Nested", -9, &late);
    SceneObject& lateToo = s.kit.CreateCanvas("LateToo", 5);
    off.SetActive(false);
    auto names = [](const std::vector<Canvas*>& roots) {
        std::vector<std::string> out;
        for (Canvas* c : roots) out.push_back(c->Owner().Name());
        return out;
    };
    const std::vector<std::string> expected = {"First", "Canvas", "AlsoZero", "Late", "LateToo"};
    EXPECT_EQ(names(CanvasUpdate::RootCanvasesInOrder()), expected);
    std::vector<Canvas*> kept = {first.GetComponent<Canvas>(), first.GetComponent<Canvas>()};
    CanvasUpdate::RootCanvasesInOrder(kept);
    EXPECT_EQ(names(kept), expected);
    alsoZero.GetComponent<Canvas>()->sortingOrder = 7;
    lateToo.GetComponent<Canvas>()->sortingOrder = -3;
    CanvasUpdate::RootCanvasesInOrder(kept);
    EXPECT_EQ(names(kept), (std::vector<std::string>{"First", "LateToo", "Canvas", "Late", "AlsoZero"}));
}

TEST(DrawListTest, AGraphicOnAnObjectWithoutARectangleIsReportedAndSkipped) {
    Scene s;
    SceneObject* plain = SceneObject::Create("Plain", &s.canvas, false);
    plain->AddComponent<Image>();
    s.kit.CreateImage("Fine", s.canvas, {0, 0}, {10, 10});
    s.world.Step(2);
    CanvasUpdate::Force();
    ASSERT_EQ(CanvasUpdate::DrawLists().size(), 1u);
    EXPECT_EQ(CanvasUpdate::DrawLists()[0].commands.size(), 1u);
}


const UiDrawList* ListOf(const SceneObject& canvas) {
    for (const UiDrawList& l : CanvasUpdate::DrawLists())
        if (l.canvas == canvas.GetComponent<Canvas>()) return &l;
    return nullptr;
}

// A canvas whose graphics did not change keeps last frame's lists (same version, same vertices);
// any change to what it draws builds it again, and only it, with the change in its vertices.
TEST(DrawListTest, OnlyACanvasWhoseContentChangedIsBuiltAgain) {
    Scene s;
    SceneObject& still = s.kit.CreateCanvas("Still", 1);
    s.kit.CreateImage("Quiet", still, {-50, 0}, {20, 20});
    s.kit.CreateText("Label", still, "Same", {100, 30});
    Image& box = s.kit.CreateImage("Box", s.canvas, {10, 10}, {40, 20});
    SceneObject& panel = s.kit.CreateElement("Panel", s.canvas, {0, -40}, {100, 40});
    panel.AddComponent<CanvasGroup>();
    Image& inner = s.kit.CreateImage("Inner", panel, {0, 0}, {30, 30});
    Text& text = s.kit.CreateText("Count", s.canvas, "12 m", {100, 30});
    s.world.Step(2);

    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const std::vector<Case> cases = {
        {"colour", [&] { box.SetColor({1, 0, 0, 1}); }},
        {"text", [&] { text.SetText("13 m"); }},
        {"moved", [&] { dynamic_cast<RectTransform&>(box.Owner().GetTransform()).SetAnchoredPosition({12, 10}); }},
        {"resized", [&] { dynamic_cast<RectTransform&>(inner.Owner().GetTransform()).SetSizeDelta({32, 30}); }},
        {"parent scaled", [&] { panel.GetTransform().SetLocalScale({2, 2, 1}); }},
        {"group alpha set directly", [&] { panel.GetComponent<CanvasGroup>()->alpha = 0.5f; }},
        {"hidden", [&] { inner.Owner().SetActive(false); }},
        {"shown", [&] { inner.Owner().SetActive(true); }},
        {"disabled", [&] { box.SetEnabled(false); }},
        {"enabled", [&] { box.SetEnabled(true); }},
        {"reordered", [&] { box.Owner().SetSiblingIndex(3); }},
        {"tint", [&] { box.CrossFadeColor({0, 0, 1, 1}, 0, true, true); }},
        {"material set directly", [&] { inner.material = std::make_shared<UiMaterial>(); }},
        {"added", [&] { s.kit.CreateImage("New", s.canvas, {0, 40}, {10, 10}); }},
        {"sort order set directly", [&] { s.canvas.GetComponent<Canvas>()->sortingOrder = 2; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s.world.Step();
        ASSERT_TRUE(ListOf(still) && ListOf(s.canvas));
        const uint64_t stillVersion = ListOf(still)->version, version = ListOf(s.canvas)->version;
        const std::vector<UiVertex> stillVertices = ListOf(still)->vertices;
        const std::vector<UiVertex> before = ListOf(s.canvas)->vertices;
        const std::vector<UiDrawCommand> commandsBefore = ListOf(s.canvas)->commands;
        s.world.Step();
        EXPECT_EQ(ListOf(s.canvas)->version, version) << "nothing changed: the lists stay";
        c.change();
        s.world.Step();
        ASSERT_TRUE(ListOf(still) && ListOf(s.canvas));
        EXPECT_EQ(ListOf(still)->version, stillVersion) << "the other canvas did not change";
        EXPECT_EQ(ListOf(still)->vertices.size(), stillVertices.size());
        EXPECT_NE(ListOf(s.canvas)->version, version);
        const UiDrawList& after = *ListOf(s.canvas);
        bool differs = after.vertices.size() != before.size() || after.commands.size() != commandsBefore.size() ||
                       after.sortOrder != 0;
        for (size_t i = 0; !differs && i < before.size(); ++i)
            differs = after.vertices[i].position != before[i].position || !(after.vertices[i].color == before[i].color) ||
                      after.vertices[i].uv0 != before[i].uv0;
        for (size_t i = 0; !differs && i < commandsBefore.size(); ++i)
            differs = after.commands[i].material != commandsBefore[i].material;
        EXPECT_TRUE(differs) << "the change shows in the new list";
    }
}

}  // namespace

// ---- images in templates ----

#include "engine/resources/Template.h"
#include "engine/ui/Image.h"

namespace {

TEST(ImageInTemplates, TakesItsSpriteAndSliceBorderAndCopiesKeepThem) {
    engine::testing::World world;
    std::string error;
    auto t = engine::Template::Parse(R"({ "name": "Panel", "rect": {}, "components": [
        { "type": "Image", "imageType": 1, "sprite": { "path": "res:UI/Sprites/PanelRounded", "border": [20, 20, 20, 20] } } ],
        "children": [ { "name": "Icon", "rect": {}, "components": [ { "type": "Image", "sprite": "res:UI/Sprites/Coin" } ] } ] })",
                                     "test.json", "Test/Panel", error);
    ASSERT_TRUE(t) << error;
    engine::SceneObject* panel = engine::Instantiate(*t);
    ASSERT_NE(panel, nullptr);
    auto* image = panel->GetComponent<engine::ui::Image>();
    ASSERT_TRUE(image->GetSprite());
    EXPECT_EQ(image->GetType(), engine::ui::Image::Type::Sliced);
    EXPECT_EQ(image->GetSprite()->border, glm::vec4(20));
    EXPECT_EQ(image->GetSprite()->Size(), glm::vec2(64, 64));
    engine::SceneObject* copy = engine::Instantiate(*panel);  // a live copy writes and reads the fields
    ASSERT_TRUE(copy->GetComponent<engine::ui::Image>()->GetSprite());
    EXPECT_EQ(copy->GetComponent<engine::ui::Image>()->GetSprite()->border, glm::vec4(20));
    EXPECT_TRUE(copy->Find("Icon")->GetComponent<engine::ui::Image>()->GetSprite());

    auto bad = engine::Template::Parse(R"({ "name": "Bad", "rect": {}, "components": [ { "type": "Image", "sprite": "res:No/Such/Picture" } ] })",
                                       "bad.json", "Test/Bad", error);
    ASSERT_TRUE(bad);
    std::vector<std::string> warnings;
    engine::SetLogSink([&](engine::LogLevel, std::string_view m) { warnings.emplace_back(m); });
    engine::SceneObject* built = engine::Instantiate(*bad);
    engine::SetLogSink({});
    ASSERT_NE(built, nullptr) << "built without its picture";
    EXPECT_FALSE(built->GetComponent<engine::ui::Image>()->GetSprite());
    ASSERT_FALSE(warnings.empty());
    EXPECT_NE(warnings.front().find("no picture"), std::string::npos) << warnings.front();
}

}  // namespace

namespace {

// The parts of two lists a painter draws from (their versions aside).
void ExpectSameTriangles(const UiDrawList& a, const UiDrawList& b) {
    ASSERT_EQ(a.vertices.size(), b.vertices.size());
    ASSERT_EQ(a.commands.size(), b.commands.size());
    EXPECT_EQ(a.indices, b.indices);
    for (size_t i = 0; i < a.vertices.size(); ++i) {
        EXPECT_EQ(a.vertices[i].position, b.vertices[i].position) << "vertex " << i;
        EXPECT_EQ(a.vertices[i].color, b.vertices[i].color) << "vertex " << i;
        EXPECT_EQ(a.vertices[i].uv0, b.vertices[i].uv0) << "vertex " << i;
    }
    for (size_t i = 0; i < a.commands.size(); ++i) {
        EXPECT_EQ(a.commands[i].firstIndex, b.commands[i].firstIndex);
        EXPECT_EQ(a.commands[i].indexCount, b.commands[i].indexCount);
        EXPECT_EQ(a.commands[i].atlas, b.commands[i].atlas);
    }
}

// A canvas whose change keeps its batches (a counter's digits, a needle turning, a colour) has
// only the changed graphics written over in place: the result is what a fresh build of the new
// state gives, the batches it did not touch keep their versions, and a change of shape (a longer
// number, a graphic more) builds the canvas again.
TEST(DrawListTest, AChangeThatKeepsTheBatchesRewritesOnlyTheBatchesItTouches) {
    Scene s;
    auto makeHud = [&](SceneObject& canvas, const std::string& count, glm::vec2 needleAt, Color needleColour) {
        s.kit.CreateImage("Panel", canvas, {-200, 0}, {60, 30});
        s.kit.CreateText("Count", canvas, count, {160, 40});
        Image& needle = s.kit.CreateImage("Needle", canvas, needleAt, {8, 40});
        needle.SetColor(needleColour);
    };
    SceneObject& patched = s.kit.CreateCanvas("Patched", 1);
    makeHud(patched, "1234", {200, 0}, Color::White());
    s.world.Step(2);
    const UiDrawList* before = ListOf(patched);
    ASSERT_TRUE(before);
    ASSERT_EQ(before->commands.size(), 3u) << "panel, digits, needle: three batches";
    const uint64_t listVersion = before->version;
    const std::vector<UiDrawCommand> commandsBefore = before->commands;

    // The digits change (as many glyphs) and the needle moves and takes a colour.
    patched.Find("Count")->GetComponent<Text>()->SetText("1239");
    patched.Find("Needle")->GetComponent<Image>()->SetColor({1, 0.5f, 0, 1});
    dynamic_cast<RectTransform&>(patched.Find("Needle")->GetTransform()).SetAnchoredPosition({210, 5});
    s.world.Step();
    const UiDrawList* after = ListOf(patched);
    ASSERT_TRUE(after);
    EXPECT_NE(after->version, listVersion) << "the list tells that its contents changed";
    ASSERT_EQ(after->commands.size(), 3u);
    EXPECT_EQ(after->commands[0].version, commandsBefore[0].version) << "the panel's batch is untouched";
    EXPECT_NE(after->commands[1].version, commandsBefore[1].version);
    EXPECT_NE(after->commands[2].version, commandsBefore[2].version);

    // A canvas built fresh in the new state draws the same triangles.
    SceneObject& fresh = s.kit.CreateCanvas("Fresh", 2);
    makeHud(fresh, "1239", {210, 5}, {1, 0.5f, 0, 1});
    s.world.Step();
    ASSERT_TRUE(ListOf(patched) && ListOf(fresh));
    ExpectSameTriangles(*ListOf(patched), *ListOf(fresh));

    // A number with one digit more changes the batches' shape: the canvas is built again.
    patched.Find("Count")->GetComponent<Text>()->SetText("12390");
    fresh.Find("Count")->GetComponent<Text>()->SetText("12390");
    s.world.Step();
    ASSERT_TRUE(ListOf(patched) && ListOf(fresh));
    EXPECT_NE(ListOf(patched)->commands[0].version, commandsBefore[0].version);
    ExpectSameTriangles(*ListOf(patched), *ListOf(fresh));

    // A graphic hidden and shown again, and one added, come out as a fresh build's.
    patched.Find("Needle")->SetActive(false);
    fresh.Find("Needle")->SetActive(false);
    s.world.Step();
    ASSERT_TRUE(ListOf(patched) && ListOf(fresh));
    ExpectSameTriangles(*ListOf(patched), *ListOf(fresh));
    s.kit.CreateImage("Coin", patched, {0, 60}, {20, 20});
    s.kit.CreateImage("Coin", fresh, {0, 60}, {20, 20});
    s.world.Step();
    ASSERT_TRUE(ListOf(patched) && ListOf(fresh));
    ExpectSameTriangles(*ListOf(patched), *ListOf(fresh));
}

}  // namespace

namespace {

// An object's groups combine from the root down; a disabled group, or one on an object switched
// off, counts for nothing; a group that ignores the ones above starts again, and two groups on one
// object fold in their order on it.
TEST(CanvasGroupTest, AnObjectsGroupsCombineFromTheEnabledOnesAboveIt) {
    Scene s;
    SceneObject& outer = s.kit.CreateElement("Outer", s.canvas, {0, 0}, {100, 100});
    SceneObject& inner = s.kit.CreateElement("Inner", outer, {0, 0}, {50, 50});
    SceneObject& leaf = s.kit.CreateElement("Leaf", inner, {0, 0}, {10, 10});
    auto& top = outer.AddComponent<CanvasGroup>();
    top.alpha = 0.5f;
    auto& mid = inner.AddComponent<CanvasGroup>();
    mid.alpha = 0.5f;
    mid.interactable = false;
    s.world.Step();
    EXPECT_FLOAT_EQ(CanvasGroup::For(leaf).alpha, 0.25f);
    EXPECT_FALSE(CanvasGroup::For(leaf).interactable);
    EXPECT_TRUE(CanvasGroup::For(outer).interactable);

    mid.SetEnabled(false);
    EXPECT_FLOAT_EQ(CanvasGroup::For(leaf).alpha, 0.5f);
    EXPECT_TRUE(CanvasGroup::For(leaf).interactable);
    mid.SetEnabled(true);
    EXPECT_FLOAT_EQ(CanvasGroup::For(leaf).alpha, 0.25f);

    // A second group on the inner object that ignores the ones above: after the first on the
    // object it starts again from itself; the first one then still multiplies.
    auto& reset = inner.AddComponent<CanvasGroup>();
    reset.ignoreParentGroups = true;
    reset.alpha = 0.8f;
    s.world.Step();
    EXPECT_FLOAT_EQ(CanvasGroup::For(leaf).alpha, 0.4f);
    EXPECT_FALSE(CanvasGroup::For(leaf).interactable);
    mid.SetEnabled(false);
    EXPECT_FLOAT_EQ(CanvasGroup::For(leaf).alpha, 0.8f);
    EXPECT_TRUE(CanvasGroup::For(leaf).interactable);

    // Switched off with its object: nothing of it remains.
    inner.SetActive(false);
    EXPECT_FLOAT_EQ(CanvasGroup::For(leaf).alpha, 0.5f);
    outer.SetActive(false);
    EXPECT_FLOAT_EQ(CanvasGroup::For(leaf).alpha, 1.0f);
}

}  // namespace
