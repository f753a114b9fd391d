#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "engine/time/Time.h"
#include "engine/ui/CanvasUpdate.h"
#include "engine/ui/Image.h"
#include "engine/ui/LayoutFitters.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/LayoutRebuilder.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiTestKit.h"

using namespace engine;
using namespace engine::ui;

namespace {

RectTransform& R(SceneObject& o) { return dynamic_cast<RectTransform&>(o.GetTransform()); }

// Box of a child in its parent's space, measured from the parent's top-left (y down), as a
// layout author thinks of it.
Rect FromTopLeft(SceneObject& child) {
    RectTransform& c = R(child);
    RectTransform& p = R(*child.Parent());
    Rect pr = p.GetRect();
    auto corners = c.GetLocalCorners();
    glm::vec3 lo = c.LocalPosition() + corners[0];  // no rotation or scale in these tests
    glm::vec3 hi = c.LocalPosition() + corners[2];
    return {lo.x - pr.x, (pr.y + pr.height) - hi.y, hi.x - lo.x, hi.y - lo.y};
}

struct Fixture {
    engine::testing::World world;
    UiTestKit kit{world};
    SceneObject& canvas = kit.CreateCanvas("Canvas");
    SceneObject& panel = kit.CreateElement("Panel", canvas, {0, 0}, {400, 300});
    SceneObject& Child(const std::string& name, glm::vec2 size) { return kit.CreateElement(name, panel, {0, 0}, size); }
};

TEST(LayoutGroupTest, HorizontalGroupPaddingSpacingAndExpansion) {
    Fixture f;
    auto& h = f.panel.AddComponent<HorizontalLayoutGroup>();
    h.padding = {10, 20, 5, 15};
    h.spacing = 10;
    h.childControlWidth = h.childControlHeight = true;
    h.childForceExpandWidth = h.childForceExpandHeight = true;
    SceneObject& a = f.Child("A", {0, 0});
    SceneObject& b = f.Child("B", {0, 0});
    auto& le = b.AddComponent<LayoutElement>();
    le.preferredWidth = 100;
    LayoutRebuilder::ForceRebuildLayoutImmediate(R(f.panel));
    // Inner width 370 minus 10 spacing; preferred 0 + 100, the surplus 260 shared by flexibility 1:1.
    struct Case {
        SceneObject* child;
        Rect expected;
    };
    const Case cases[] = {{&a, {10, 5, 130, 280}}, {&b, {150, 5, 230, 280}}};
    for (const auto& c : cases) {
        Rect r = FromTopLeft(*c.child);
        EXPECT_NEAR(r.x, c.expected.x, 1e-3f) << c.child->Name();
        EXPECT_NEAR(r.y, c.expected.y, 1e-3f) << c.child->Name();
        EXPECT_NEAR(r.width, c.expected.width, 1e-3f) << c.child->Name();
        EXPECT_NEAR(r.height, c.expected.height, 1e-3f) << c.child->Name();
    }
}

TEST(LayoutGroupTest, VerticalGroupWithoutControlAlignsAndSkipsInactiveAndIgnored) {
    Fixture f;
    auto& v = f.panel.AddComponent<VerticalLayoutGroup>();
    v.childControlWidth = v.childControlHeight = false;
    v.childForceExpandWidth = v.childForceExpandHeight = false;
    v.childAlignment = TextAnchor::UpperCenter;
    v.spacing = 5;
    SceneObject& a = f.Child("A", {100, 40});
    SceneObject& hidden = f.Child("Hidden", {100, 40});
    hidden.SetActive(false);
    SceneObject& ignored = f.Child("Ignored", {10, 10});
    ignored.AddComponent<LayoutElement>().ignoreLayout = true;
    SceneObject& b = f.Child("B", {200, 60});
    CanvasUpdate::Force();
    EXPECT_EQ(FromTopLeft(a), (Rect{150, 0, 100, 40}));
    EXPECT_EQ(FromTopLeft(b), (Rect{100, 45, 200, 60}));
    EXPECT_FLOAT_EQ(v.PreferredHeight(), 105);
    // Turning a child on lays it out at the next pass.
    hidden.SetActive(true);
    CanvasUpdate::Force();
    EXPECT_EQ(FromTopLeft(hidden), (Rect{150, 45, 100, 40}));
    EXPECT_EQ(FromTopLeft(b), (Rect{100, 90, 200, 60}));
}

TEST(LayoutGroupTest, GridConstraintsCornersAndContentSizeFitter) {
    Fixture f;
    auto& g = f.panel.AddComponent<GridLayoutGroup>();
    g.cellSize = {50, 40};
    g.spacing = {10, 5};
    g.padding = {4, 4, 6, 6};
    g.constraint = GridLayoutGroup::Constraint::FixedColumnCount;
    g.constraintCount = 3;
    auto& fit = f.panel.AddComponent<ContentSizeFitter>();
    fit.horizontalFit = ContentSizeFitter::FitMode::PreferredSize;
    fit.verticalFit = ContentSizeFitter::FitMode::PreferredSize;
    std::vector<SceneObject*> cells;
    for (int i = 0; i < 7; ++i) cells.push_back(&f.Child("C" + std::to_string(i), {1, 1}));
    LayoutRebuilder::ForceRebuildLayoutImmediate(R(f.panel));
    // 3 columns: 4 + 3*50 + 2*10 + 4; 3 rows: 6 + 3*40 + 2*5 + 6.
    EXPECT_EQ(R(f.panel).GetRect().Size(), glm::vec2(178, 142));
    EXPECT_EQ(FromTopLeft(*cells[0]), (Rect{4, 6, 50, 40}));
    EXPECT_EQ(FromTopLeft(*cells[2]), (Rect{124, 6, 50, 40}));
    EXPECT_EQ(FromTopLeft(*cells[3]), (Rect{4, 51, 50, 40}));
    EXPECT_EQ(FromTopLeft(*cells[6]), (Rect{4, 96, 50, 40}));

    g.constraint = GridLayoutGroup::Constraint::FixedRowCount;
    g.constraintCount = 2;
    g.startCorner = GridLayoutGroup::Corner::UpperRight;
    LayoutRebuilder::ForceRebuildLayoutImmediate(R(f.panel));
    // 2 rows of 4 columns, filled right to left.
    EXPECT_EQ(R(f.panel).GetRect().Size(), glm::vec2(238, 97));
    EXPECT_EQ(FromTopLeft(*cells[0]), (Rect{184, 6, 50, 40}));
    EXPECT_EQ(FromTopLeft(*cells[4]), (Rect{184, 51, 50, 40}));
}

TEST(LayoutGroupTest, TextWishesDriveAFittedRow) {
    Fixture f;
    auto& h = f.panel.AddComponent<HorizontalLayoutGroup>();
    h.childControlWidth = h.childControlHeight = true;
    h.childForceExpandWidth = h.childForceExpandHeight = false;
    h.spacing = 8;
    f.panel.AddComponent<ContentSizeFitter>().horizontalFit = ContentSizeFitter::FitMode::PreferredSize;
    auto& t1 = f.kit.CreateText("T1", f.panel, "Reward", {10, 10}, 24);
    auto& t2 = f.kit.CreateText("T2", f.panel, "Reward Reward", {10, 10}, 24);
    t1.SetHorizontalOverflow(HorizontalWrapMode::Overflow);
    t2.SetHorizontalOverflow(HorizontalWrapMode::Overflow);
    LayoutRebuilder::ForceRebuildLayoutImmediate(R(f.panel));
    float w1 = t1.PreferredWidth(), w2 = t2.PreferredWidth();
    EXPECT_GT(w1, 40);
    EXPECT_GT(w2, 2 * w1);
    EXPECT_NEAR(R(t1.Owner()).GetRect().width, w1, 1e-3f);
    EXPECT_NEAR(R(f.panel).GetRect().width, w1 + 8 + w2, 1e-3f);
    // A longer text widens the row on the next pass, without a call.
    t1.SetText("Rewards and more");
    f.world.Step();
    EXPECT_NEAR(R(f.panel).GetRect().width, t1.PreferredWidth() + 8 + w2, 1e-3f);
}

TEST(LayoutGroupTest, AspectRatioFitter) {
    Fixture f;
    SceneObject& pic = f.Child("Picture", {200, 10});
    auto& a = pic.AddComponent<AspectRatioFitter>();
    a.aspectRatio = 2;
    a.aspectMode = AspectRatioFitter::AspectMode::WidthControlsHeight;
    CanvasUpdate::Force();
    EXPECT_EQ(R(pic).GetRect().Size(), glm::vec2(200, 100));
    a.aspectMode = AspectRatioFitter::AspectMode::FitInParent;  // 400x300 parent
    CanvasUpdate::Force();
    EXPECT_EQ(R(pic).GetRect().Size(), glm::vec2(400, 200));
    a.aspectMode = AspectRatioFitter::AspectMode::EnvelopeParent;
    CanvasUpdate::Force();
    EXPECT_EQ(R(pic).GetRect().Size(), glm::vec2(600, 300));
}

}  // namespace

namespace {

// The layout runs only when something it reads changed: a frame with no change runs no pass, a
// change (through a setter or a field set directly) is laid out in the very next frame, and a
// label outside every group changing its text asks for nothing.
TEST(LayoutGroupTest, LayoutRunsOnlyWhenSomethingItReadsChanged) {
    Fixture f;
    auto& row = f.panel.AddComponent<HorizontalLayoutGroup>();
    row.childControlWidth = row.childControlHeight = true;
    row.childForceExpandWidth = false;
    SceneObject& a = f.Child("A", {0, 0});
    SceneObject& b = f.Child("B", {0, 0});
    auto& element = a.AddComponent<LayoutElement>();
    element.preferredWidth = 100;
    Text& word = f.kit.CreateText("Word", f.panel, "Hi", {0, 0});
    Text& loose = f.kit.CreateText("Loose", f.canvas, "12 m", {200, 40});
    auto& fitted = f.kit.CreateElement("Fitted", f.canvas, {0, 100}, {10, 10});
    auto& fitter = fitted.AddComponent<ContentSizeFitter>();
    fitted.AddComponent<LayoutElement>().preferredWidth = 70;
    f.world.Step(2);
    ASSERT_NEAR(FromTopLeft(b).x, 100, 1e-3f);

    struct Case {
        const char* what;
        std::function<void()> change;
        std::function<bool()> laidOut;  // the change shows in the rectangles
    };
    const std::vector<Case> cases = {
        {"element field set directly", [&] { element.preferredWidth = 120; }, [&] { return std::abs(FromTopLeft(b).x - 120) < 1e-3f; }},
        {"group spacing set directly", [&] { row.spacing = 8; }, [&] { return std::abs(FromTopLeft(b).x - 128) < 1e-3f; }},
        {"group padding set directly", [&] { row.padding.left = 4; }, [&] { return std::abs(FromTopLeft(a).x - 4) < 1e-3f; }},
        {"a child's text", [&] { word.SetText("Hello there"); },
         [&] { return FromTopLeft(word.Owner()).width > 60; }},
        {"a child switched off", [&] { a.SetActive(false); }, [&] { return std::abs(FromTopLeft(b).x - 4) < 1e-3f; }},
        {"a child switched on", [&] { a.SetActive(true); }, [&] { return std::abs(FromTopLeft(b).x - 132) < 1e-3f; }},
        {"fitter mode set directly", [&] { fitter.horizontalFit = ContentSizeFitter::FitMode::PreferredSize; },
         [&] { return std::abs(R(fitted).GetRect().width - 70) < 1e-3f; }},
        {"fitted element's field set directly", [&] { fitted.GetComponent<LayoutElement>()->preferredWidth = 90; },
         [&] { return std::abs(R(fitted).GetRect().width - 90) < 1e-3f; }},
        {"group resized", [&] { R(f.panel).SetSizeDelta({500, 300}); }, [&] { return R(b).GetRect().height == 300; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        f.world.Step();
        uint64_t passes = LayoutRebuilder::PassesRun();
        f.world.Step(3);
        EXPECT_EQ(LayoutRebuilder::PassesRun(), passes) << "nothing changed: no layout work";
        loose.SetText(loose.GetText() == "12 m" ? "13 m" : "12 m");
        f.world.Step();
        EXPECT_EQ(LayoutRebuilder::PassesRun(), passes) << "a label no group reads changed";
        c.change();
        f.world.Step();
        EXPECT_GT(LayoutRebuilder::PassesRun(), passes);
        EXPECT_TRUE(c.laidOut()) << "laid out in the frame of the change";
    }
}

}  // namespace

// A long session's rows come and go under a group (every run's HUD rows and screens): the layout
// keeps the elements of the objects its passes asked for lately, not of every object it ever met,
// and a group hidden meanwhile lays its children out again when it shows.
TEST(LayoutGroupTest, RowsThatCameAndWentAreNotKeptAndAHiddenGroupLaysOutWhenShown) {
    Fixture f;
    auto& h = f.panel.AddComponent<HorizontalLayoutGroup>();
    h.childControlWidth = h.childControlHeight = true;
    h.childForceExpandWidth = h.childForceExpandHeight = false;
    SceneObject& kept = f.Child("Kept", {0, 0});
    kept.AddComponent<LayoutElement>().preferredWidth = 50;
    SceneObject& hidden = f.kit.CreateElement("Hidden", f.canvas, {0, 0}, {400, 300});
    auto& hiddenGroup = hidden.AddComponent<HorizontalLayoutGroup>();
    hiddenGroup.childControlWidth = hiddenGroup.childControlHeight = true;
    hiddenGroup.childForceExpandWidth = hiddenGroup.childForceExpandHeight = false;
    SceneObject& inHidden = f.kit.CreateElement("InHidden", hidden, {0, 0}, {0, 0});
    auto& hiddenElement = inHidden.AddComponent<LayoutElement>();
    hiddenElement.preferredWidth = 70;
    LayoutRebuilder::ForceRebuildLayoutImmediate(R(f.panel));
    ASSERT_FLOAT_EQ(FromTopLeft(inHidden).width, 70);
    hidden.SetActive(false);

    SceneObject& away = f.kit.CreateElement("Away", f.canvas, {0, 0}, {10, 10});
    const int64_t startFrame = Time::frameCount;
    size_t most = 0;
    for (int round = 0; round < 100; ++round) {
        Time::frameCount += 30;  // half a second between rounds
        std::vector<SceneObject*> rows;
        for (int i = 0; i < 60; ++i) {
            rows.push_back(&f.Child("Row", {0, 0}));
            rows.back()->AddComponent<LayoutElement>().preferredWidth = 2;
        }
        LayoutRebuilder::ForceRebuildLayoutImmediate(R(f.panel));
        most = std::max(most, LayoutRebuilder::KeptElementLists());
        EXPECT_FLOAT_EQ(FromTopLeft(*rows.back()).x, 50 + 59 * 2) << "round " << round;
        // Put away where no pass asks for them; kept alive, so that no new row takes the address
        // of one gone (as the game's do, from run to run).
        for (SceneObject* row : rows) {
            row->SetParent(&away);
            row->SetActive(false);
        }
    }
    // 6,000 rows came and went; what is kept stays near the sweep's floor.
    EXPECT_LE(most, 1100u);
    EXPECT_FLOAT_EQ(FromTopLeft(kept).width, 50);

    hiddenElement.preferredWidth = 90;  // changed while hidden
    hidden.SetActive(true);
    LayoutRebuilder::ForceRebuildLayoutImmediate(R(hidden));
    EXPECT_FLOAT_EQ(FromTopLeft(inHidden).width, 90);
    Time::frameCount = startFrame;
}
