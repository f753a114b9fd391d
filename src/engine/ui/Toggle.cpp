/*
 * An on/off control, and a group that turns its other members off when one goes on. Clicks and
 * submits pass through InternalToggle to Set, which may refuse to switch off the last active
 * member, then stores the state, lets the group update the others, fades the graphic and raises
 * the events last. Toggles join their group in OnEnable and leave it in OnDisable, so a disabled
 * one takes no part in these decisions.
 */
#include "engine/ui/Toggle.h"

#include <algorithm>

#include "engine/ui/Graphic.h"

namespace engine::ui {

ENGINE_REGISTER_COMPONENT(Toggle, "Toggle");
ENGINE_REGISTER_COMPONENT(ToggleGroup, "ToggleGroup");

void Toggle::Describe(Fields<Toggle>& f) {
    f.Inherit<Selectable>();
    f.Field("isOn", &Toggle::isOn);
    f.Field("toggleTransition", &Toggle::toggleTransition);
    f.Field("graphic", &Toggle::graphic);
    f.Field("group", &Toggle::group);
    f.Field("onValueChanged", &Toggle::onValueChangedBindings);
    f.Operation("SetIsOn", &Toggle::SetIsOn);
}

void Toggle::SetIsOn(bool value) { Set(value, true); }
void Toggle::SetIsOnWithoutNotify(bool value) { Set(value, false); }

void Toggle::SetGroup(ToggleGroup* value) {
    if (ToggleGroup* old = group.Get()) old->UnregisterToggle(*this);
    group = Ref<ToggleGroup>(value);
    // An inactive toggle only remembers the group; OnEnable registers it later.
    if (value && IsActive()) {
        value->RegisterToggle(*this);
        if (isOn) value->NotifyToggleOn(*this);
    }
}

void Toggle::Set(bool value, bool notify) {
    if (isOn == value) return;
    ToggleGroup* g = group.Get();
    bool grouped = g && IsActive();
    // A strict group never ends up with none on.
    if (grouped && !value && !g->allowSwitchOff) {
        auto on = g->ActiveToggles();
        // This toggle is still on here, so a count of one means it is the last. The call ends
        // before any state changes, and no event is raised.
        if (on.size() <= 1) return;
    }
    isOn = value;
    // The state is stored first, so the group already sees this toggle as on. The others go off,
    // and raise their events, before this one raises its own.
    if (grouped && isOn) g->NotifyToggleOn(*this, notify);
    PlayEffect(toggleTransition == ToggleTransition::None);
    if (notify) {
        onValueChanged.Raise(isOn);
        onValueChangedBindings.Invoke();
    }
}

void Toggle::PlayEffect(bool instant) {
    if (Graphic* g = graphic.Get()) g->CrossFadeAlpha(isOn ? 1.0f : 0.0f, instant ? 0.0f : 0.1f, true);
}

void Toggle::InternalToggle() {
    // Guards player input only: SetIsOn from code also works on a toggle that is not interactable.
    if (!IsActive() || !IsInteractable()) return;
    SetIsOn(!isOn);
}

void Toggle::OnPointerClick(PointerEventData& data) {
    if (data.button != PointerEventData::InputButton::Left) return;
    InternalToggle();
}
void Toggle::OnSubmit(BaseEventData&) { InternalToggle(); }

void Toggle::Start() { PlayEffect(true); }

void Toggle::OnEnable() {
    Selectable::OnEnable();
    if (ToggleGroup* g = group.Get()) {
        g->RegisterToggle(*this);
        // Silent, so enabling raises no change events. If several members start on, each one
        // enabled turns off those before it, and the last stays on.
        if (isOn) g->NotifyToggleOn(*this, false);
    }
    PlayEffect(true);
}

void Toggle::OnDisable() {
    // isOn is kept, so a toggle that was on claims the group again when it is enabled.
    if (ToggleGroup* g = group.Get()) g->UnregisterToggle(*this);
    Selectable::OnDisable();
}

void ToggleGroup::Describe(Fields<ToggleGroup>& f) { f.Field("allowSwitchOff", &ToggleGroup::allowSwitchOff); }

void ToggleGroup::RegisterToggle(Toggle& t) {
    // SetGroup and OnEnable can both register the same toggle; a second entry would make
    // ActiveToggles count it twice and defeat the last-one check in Set.
    for (auto& r : toggles)
        if (r.Get() == &t) return;
    toggles.push_back(Ref<Toggle>(&t));
}

void ToggleGroup::UnregisterToggle(Toggle& t) {
    // Also drops entries whose toggle no longer exists.
    std::erase_if(toggles, [&](const Ref<Toggle>& r) { return !r.Get() || r.Get() == &t; });
}

void ToggleGroup::NotifyToggleOn(Toggle& toggle, bool notify) {
    for (auto& r : toggles) {
        Toggle* t = r.Get();
        if (!t || t == &toggle || !t->isOn) continue;
        // Written directly rather than through Set, which would run the strict-group check and
        // call back into the group's logic.
        t->isOn = false;
        t->PlayEffect(t->toggleTransition == Toggle::ToggleTransition::None);
        if (notify) {
            t->onValueChanged.Raise(false);
            t->onValueChangedBindings.Invoke();
        }
    }
}

bool ToggleGroup::AnyTogglesOn() const {
    return std::any_of(toggles.begin(), toggles.end(), [](const Ref<Toggle>& r) { return r.Get() && r.Get()->IsOn(); });
}

std::vector<Toggle*> ToggleGroup::ActiveToggles() const {
    std::vector<Toggle*> on;
    for (const auto& r : toggles)
        if (r.Get() && r.Get()->IsOn()) on.push_back(r.Get());
    return on;
}

void ToggleGroup::SetAllTogglesOff(bool notify) {
    bool old = allowSwitchOff;
    // Lifted for the loop, because Set would otherwise refuse to turn off the last member that is
    // on; the old setting returns afterwards.
    allowSwitchOff = true;
    for (auto& r : toggles)
        if (Toggle* t = r.Get()) t->Set(false, notify);
    allowSwitchOff = old;
}

void ToggleGroup::EnsureValidState() {
    // Acts only on a strict group that has members and none on. The earliest registered one is
    // then turned on, with events.
    if (allowSwitchOff || AnyTogglesOn() || toggles.empty()) return;
    if (Toggle* first = toggles.front().Get()) first->SetIsOn(true);
}

}  // namespace engine::ui
