#include "ui/PopupDialog.h"

#include <cmath>
#include <string>

#include "engine/anim/AnimatedProperties.h"
#include "engine/anim/Animator.h"
#include "engine/input/Input.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/SceneObject.h"
#include "engine/time/Time.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "ui/Gamepad.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(PopupDialog, "PopupDialog");
ENGINE_REGISTER_COMPONENT(TimedPopupDialog, "TimedPopupDialog");

namespace {
// Popup clips fade the whole popup through its canvas group.
[[maybe_unused]] const bool groupAlphaAnimated = [] {
    engine::anim::AnimatedProperties::Register<engine::ui::CanvasGroup>(
        "alpha", [](engine::ui::CanvasGroup& g, float v) { g.alpha = v; },
        [](const engine::ui::CanvasGroup& g) { return g.alpha; });
    return true;
}();
}  // namespace

void PopupDialog::Describe(engine::Fields<PopupDialog>& f) {
    f.Field("onResult", &PopupDialog::onResult);
    f.Field("firstSelected", &PopupDialog::firstSelected);
    f.Field("immediateResult", &PopupDialog::immediateResult);
    f.Field("dismissIdx", &PopupDialog::dismissIdx);
    f.Operation("Show", static_cast<void (PopupDialog::*)()>(&PopupDialog::Show));
    f.Operation("Dismiss", &PopupDialog::Dismiss);
    f.Operation("DismissWithResult", &PopupDialog::DismissWithResult);
    f.Operation("DisableSelf", &PopupDialog::DisableSelf);
}

void PopupDialog::Awake() { animator = GetComponent<engine::Animator>(); }

bool PopupDialog::HasCloseAnimation() const {
    auto* a = animator.Get();
    return a && a->controller && a->HasParameter("Closed");
}

void PopupDialog::Show(std::function<void(int)> onClosedCallback) {
    if (onClosedCallback) onClosed.Subscribe(std::move(onClosedCallback));
    opening = !counted;  // shown again while open or closing: no second count
    Owner().SetActive(true);
    if (auto* a = animator.Get(); a && a->controller) a->SetBool("Closed", false);
    closing = false;
}

void PopupDialog::OnEnable() {
    if (opening && !counted) {
        counted = true;
        ++numberOfActivePopups;
        openTime = engine::Time::unscaledTime;
        PushNavigation();  // only on the closed -> open transition
        onPopupShow.Raise(*this);
    }
    opening = false;
}

void PopupDialog::Dismiss() {
    if (closing) return;
    result = dismissIdx;
    closing = true;
    if (HasCloseAnimation()) animator->SetBool("Closed", true);  // the close clip calls DisableSelf
    else DisableSelf();
}

void PopupDialog::DismissWithResult(int r) {
    if (closing) return;
    result = r;
    if (!HasCloseAnimation()) {
        DisableSelf();  // results are delivered by the disable handler
        return;
    }
    animator->SetBool("Closed", true);
    closing = true;
    if (immediateResult && onClosed.HasListeners()) onClosed.TakeAndCall(r);
}

void PopupDialog::DisableSelf() {
    closing = true;
    Owner().SetActive(false);
}

void PopupDialog::OnDisable() {
    // A popup hidden with its screen (no Dismiss) is settled too, as a plain dismissal: otherwise
    // it would stay counted as open for good and screens would ignore the back key.
    if (!closing && !counted) return;
    if (!closing) result = dismissIdx;
    if (result >= 0 && result < static_cast<int>(onResult.size())) onResult[static_cast<size_t>(result)].Invoke();
    onClosed.TakeAndCall(result);
    PopNavigation();
    float openFor = static_cast<float>(engine::Time::unscaledTime - openTime);
    if (counted) {
        counted = false;
        onPopupDismiss.Raise(*this, result, openFor);
        --numberOfActivePopups;
    }
    closing = false;
}

void PopupDialog::CheckBackKey() {
    // Every open popup answers the same press, so one press closes them all.
    if (engine::Input::GetKeyDown(engine::KeyCode::Escape) || Gamepad::GetButtonDown(Gamepad::Button::BACK)) Dismiss();
}

void PopupDialog::Update() { CheckBackKey(); }

// Controller navigation: the popup's first button leads while it is open; the one before comes
// back when it closes. Pushed once per opening and popped once per closing.
void PopupDialog::PushNavigation() {
    auto* first = firstSelected.Get();
    if (!first || navigationPushed) return;
    navigationPushed = true;
    Gamepad::PushFirstButtonForNavigation(first->GetComponent<engine::ui::Selectable>());
}

void PopupDialog::PopNavigation() {
    if (!navigationPushed) return;
    navigationPushed = false;
    Gamepad::PopFirstButtonForNavigation();
}

// ---- timed ----

void TimedPopupDialog::Describe(engine::Fields<TimedPopupDialog>& f) {
    f.Inherit<PopupDialog>();
    f.Field("timerImage", &TimedPopupDialog::timerImage);
    f.Field("timerText", &TimedPopupDialog::timerText);
    f.Field("timer", &TimedPopupDialog::timer);
    f.Field("timerMax", &TimedPopupDialog::timerMax);
    f.Operation("SetTimeout", &TimedPopupDialog::SetTimeout);
}

void TimedPopupDialog::Awake() {
    PopupDialog::Awake();
    auto bind = [this](const char* path, int r) {
        auto* object = Owner().Find(path);
        auto* button = object ? object->GetComponent<engine::ui::Button>() : nullptr;
        if (!button) return;
        button->onClick.SubscribeForever([self = engine::Ref<TimedPopupDialog>(this), r] {
            if (auto* p = self.Get()) p->DismissWithResult(r);
        });
    };
    bind("Dialog/Options/Confirm", 1);
    bind("Dialog/Options/Dismiss", 0);
}

void TimedPopupDialog::OnEnable() {
    // Each opening counts down afresh; a popup shown again after running out would never close.
    if (!IsOpen() && timer <= 0 && timerMax > 0) timer = timerMax;
    PopupDialog::OnEnable();
}

void TimedPopupDialog::Update() {
    CheckBackKey();
    if (timer <= 0) return;
    timer -= engine::Time::unscaledDeltaTime;
    if (timer <= 0) {
        DismissWithResult(-1);
        return;
    }
    if (auto* o = timerImage.Get()) {
        if (auto* image = o->GetComponent<engine::ui::Image>()) image->SetFillAmount(timerMax > 0 ? timer / timerMax : 0);
    }
    if (auto* o = timerText.Get()) {
        if (auto* text = o->GetComponent<engine::ui::Text>()) text->SetText(std::to_string(static_cast<int>(timer) + 1));
    }
}

// ---- info ----

InfoPopup::InfoPopup(engine::SceneObject& root) {
    popup = root.GetComponent<PopupDialog>();
    if (auto* message = root.Find("Dialog/Message")) messageTxt = message->GetComponent<engine::ui::Text>();
}

void InfoPopup::Show(const std::string& message, std::function<void(int)> onResult) {
    if (auto* t = messageTxt.Get()) t->SetText(message);
    if (auto* p = popup.Get()) p->Show(std::move(onResult));
}

}  // namespace vg
