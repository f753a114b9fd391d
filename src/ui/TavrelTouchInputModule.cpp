/*
 * Handles each touch as a press or release and then wipes all pointer state, so Process carries no
 * selection or record from one touch to the next. ShouldActivateModule decides from the touch
 * phases when the module takes over, and m_ForceModuleActive overrides both that test and the
 * hardware test.
 */
#include "ui/TavrelTouchInputModule.h"

#include <sstream>

#include "engine/ui/EventSystem.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(TavrelTouchInputModule, "TavrelTouchInputModule");

void TavrelTouchInputModule::Describe(engine::Fields<TavrelTouchInputModule>& f) {
    f.Field("m_ForceModuleActive", &TavrelTouchInputModule::m_ForceModuleActive);
}

bool TavrelTouchInputModule::IsModuleSupported() const { return m_ForceModuleActive || GetInput().TouchSupported(); }

bool TavrelTouchInputModule::ShouldActivateModule() const {
    if (!BaseInputModule::ShouldActivateModule()) return false;
    if (m_ForceModuleActive) return true;
    const auto& in = GetInput();
    // One finger that is down is enough. Touches that have just ended or been cancelled do not
    // activate the module, since nothing is left to follow.
    for (int i = 0; i < in.TouchCount(); ++i) {
        engine::TouchPhase p = in.GetTouch(i).phase;
        if (p == engine::TouchPhase::Began || p == engine::TouchPhase::Moved || p == engine::TouchPhase::Stationary) return true;
    }
    return false;
}

void TavrelTouchInputModule::DeactivateModule() { ClearSelection(); }

void TavrelTouchInputModule::Process() {
    const auto& in = GetInput();
    int count = in.TouchCount();
    for (int i = 0; i < count; ++i) {
        engine::Touch touch = in.GetTouch(i);
        bool pressed, released;
        engine::ui::PointerEventData& data = GetTouchPointerEventData(touch, pressed, released);
        // This is the only pointer step here; no move or drag step follows. The record behind data
        // is dropped right after it, so data must not be used later in the loop.
        ProcessTouchPress(data, pressed, released);
        // Nothing survives the touch's handling: pointer exits go out, the selection and every
        // record are dropped, and the next frame starts from a fresh press (so no drag starts).
        ClearSelection();
    }
}

std::string TavrelTouchInputModule::ToString() const {
    std::ostringstream out;
    out << "TavrelTouchInputModule";
    // Process leaves no records behind, so between frames this adds no lines.
    for (const auto& [id, data] : PointerData())
        out << "\npointer " << id << " at " << data->position.x << "," << data->position.y;
    return out.str();
}

}  // namespace vg
