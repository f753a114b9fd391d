/*
 * Fills the scroll list below the owner in Awake: each row gets an image, a fixed preferred
 * height, a button and a child label that carries both the text and its counter. A click runs the
 * handler stored in the button, which raises the label's DemoCounter and then writes the row's
 * caption over the bare number that Increment has just put there.
 */
#include "engine/ui/DemoUi.h"

#include <string>

#include "engine/scene/RectTransform.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/LayoutElement.h"
#include "engine/ui/Text.h"

namespace engine::ui {

ENGINE_REGISTER_COMPONENT(DemoUi, "DemoUi");
ENGINE_REGISTER_COMPONENT(DemoCounter, "DemoCounter");

void DemoUi::Describe(Fields<DemoUi>& f) { f.Field("rows", &DemoUi::rows); }

void DemoUi::Awake() {
    SceneObject* content = Owner().Find("Panel/Scroll View/Viewport/Content");
    if (!content) return;
    for (int i = 0; i < rows; ++i) {
        SceneObject* row = SceneObject::Create("Row " + std::to_string(i + 1), content, true);
        row->AddComponent<Image>().SetColor({0.2f, 0.25f, 0.3f, 1});
        row->AddComponent<LayoutElement>().preferredHeight = 40;
        SceneObject* label = SceneObject::Create("Label", row, true);
        auto& rect = dynamic_cast<RectTransform&>(label->GetTransform());
        rect.SetAnchors({0, 0}, {1, 1});
        rect.SetSizeDelta({0, 0});
        auto& text = label->AddComponent<Text>();
        text.SetText("Item " + std::to_string(i + 1));
        text.SetAlignment(TextAnchor::MiddleCenter);
        text.raycastTarget = false;
        auto& counter = label->AddComponent<DemoCounter>();
        // The handler keeps a Ref and resolves it at each click, so a click after the label is
        // destroyed does nothing. The index is copied: the first row has i = 0 and reads "Item 1 ×
        // 1" after one click.
        row->AddComponent<Button>().onClick.SubscribeForever([ref = Ref<DemoCounter>(&counter), i] {
            if (DemoCounter* c = ref.Get()) {
                c->Increment();
                if (auto* t = c->GetComponent<Text>()) t->SetText("Item " + std::to_string(i + 1) + " × " + std::to_string(c->count));
            }
        });
    }
}

void DemoCounter::Describe(Fields<DemoCounter>& f) { f.Operation("Increment", &DemoCounter::Increment); }

void DemoCounter::Increment() {
    ++count;
    if (auto* t = GetComponent<Text>()) t->SetText(std::to_string(count));
}

}  // namespace engine::ui
