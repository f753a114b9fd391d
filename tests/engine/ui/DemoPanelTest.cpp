// The small demo screen (a panel with a translated-looking title, a button that counts clicks and
// a scroll list) driven by mouse, keyboard and controller through the real input path.
#include <gtest/gtest.h>

#include "engine/input/Input.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/LayoutElement.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiTestKit.h"

using namespace engine;
using namespace engine::ui;

namespace {

class DemoClickCounter : public Component {
public:
    static void Describe(Fields<DemoClickCounter>& f) { f.Operation("Increment", &DemoClickCounter::Increment); }
    void Increment() {
        ++count;
        if (auto* t = GetComponent<Text>()) t->SetText(std::to_string(count));
    }
    int count = 0;
};
ENGINE_REGISTER_COMPONENT(DemoClickCounter, "DemoClickCounter");

struct Demo {
    engine::testing::World world;
    UiTestKit kit{world};
    SceneObject& root = world.Instantiate("res:UiTests/DemoPanel");
    SceneObject& button = UiTestKit::Find(root, "Panel/Button");
    SceneObject& count = UiTestKit::Find(root, "Panel/Count");
    SceneObject& content = UiTestKit::Find(root, "Panel/Scroll View/Viewport/Content");
    std::vector<Button*> rows;
    Demo() {
        for (int i = 0; i < 30; ++i) {
            SceneObject* row = SceneObject::Create("Row " + std::to_string(i), &content, true);
            row->AddComponent<Image>().SetColor({0.2f, 0.25f, 0.3f, 1});
            rows.push_back(&row->AddComponent<Button>());
            row->AddComponent<LayoutElement>().preferredHeight = 40;
            SceneObject* label = SceneObject::Create("Label", row, true);
            auto& rt = dynamic_cast<RectTransform&>(label->GetTransform());
            rt.SetAnchors({0, 0}, {1, 1});
            rt.SetSizeDelta({0, 0});
            auto& t = label->AddComponent<Text>();
            t.SetText("Item " + std::to_string(i + 1));
            t.raycastTarget = false;
        }
        world.Step(2);
    }
    float ContentY() { return dynamic_cast<RectTransform&>(content.GetTransform()).AnchoredPosition().y; }
};

TEST(DemoPanelTest, MouseKeyboardAndControllerAllWork) {
    Demo d;
    EXPECT_EQ(UiTestKit::ReadText(d.count), "0");
    // Mouse (as the one finger of a desktop).
    glm::vec2 c = UiTestKit::ScreenCentre(d.button);
    Input::FeedMouseMove(c);
    Input::FeedMouseButton(0, true);
    d.world.Step();
    Input::FeedMouseButton(0, false);
    d.world.Step();
    EXPECT_EQ(UiTestKit::ReadText(d.count), "1");
    // Keyboard: the press selected the button; Return submits it.
    ASSERT_EQ(d.kit.Events().CurrentSelectedGameObject(), &d.button);
    d.kit.PressKey(KeyCode::Return);
    EXPECT_EQ(UiTestKit::ReadText(d.count), "2");
    // Controller: A submits, the D-pad moves down into the list.
    Input::FeedJoystickAdded(1, "Xbox Controller");
    d.kit.PressControllerButton(0);
    EXPECT_EQ(UiTestKit::ReadText(d.count), "3");
    Input::FeedJoystickAxis(1, 7, -1);  // D-pad down
    d.world.Step();
    Input::FeedJoystickAxis(1, 7, 0);
    d.world.Step();
    EXPECT_EQ(d.kit.Events().CurrentSelectedGameObject(), &d.rows[0]->Owner());
    // The list scrolls by dragging and settles inside its bounds.
    glm::vec2 list = UiTestKit::ScreenCentre(UiTestKit::Find(d.root, "Panel/Scroll View"));
    d.kit.Drag(list, list + glm::vec2(0, 150), 10);
    d.world.RunFor(3);
    float y = d.ContentY();
    float contentHeight = dynamic_cast<RectTransform&>(d.content.GetTransform()).GetRect().height;
    EXPECT_NEAR(contentHeight, 8 + 30 * 40 + 29 * 6 + 8, 0.5f);
    EXPECT_GT(y, 100);
    EXPECT_LE(y, contentHeight - 320 + 0.5f);
    // The title fits its line at a size best fit chose.
    const TextLayout& title = Get<Text>(UiTestKit::Find(d.root, "Panel/Title")).LastLayout();
    EXPECT_EQ(title.missingGlyphs, 0);
    EXPECT_FALSE(title.truncated);
}

}  // namespace
