/*
 * Works out which input device is driving the UI (touch, TV remote, controller or keyboard) and
 * answers button and axis queries through that device's tables. Create puts the one instance on
 * the app root. Tick then works at most once a frame: it lists the devices, makes one with a held
 * key or a deflected axis current, and lets a touch or Escape fall back to the default table. It
 * also passes the current device's mappings to the event system's input module, or clears them
 * when no device is in use. The tables in Maps() are copied into the instance and its devices, so
 * they must be loaded before the instance is made.
 */
#include "ui/Gamepad.h"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

#include "core/Global.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/resources/Resources.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/time/Time.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Selectable.h"

namespace vg {

using engine::Input;
using engine::KeyCode;
using engine::ui::EventSystem;
using engine::ui::Selectable;

ENGINE_REGISTER_COMPONENT(Gamepad, "Gamepad");

namespace {

// Short name that keeps the key tables below readable; it marks a button the device has no key
// for.
constexpr KeyCode U = Gamepad::BUTTON_NOT_BOUND;

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// An empty needle matches nothing. A plain find would accept it everywhere, and one empty entry in
// remoteNames would then turn every controller into a remote.
bool ContainsNoCase(const std::string& haystack, const std::string& needle) {
    return !needle.empty() && Lower(haystack).find(Lower(needle)) != std::string::npos;
}

// A selectable that can take the selection: on an active object, enabled and interactable.
bool Usable(const Selectable* s) { return s && s->IsActiveAndEnabled() && s->IsInteractable(); }

// The position of a name here is its slot in a KeyTable, and the queries index the same table by
// the Button value, so the two orders must agree. "BACK", for example, is slot 5, where the
// built-in default table holds Escape.
constexpr std::array<std::string_view, Gamepad::kButtons> kButtonNames{
    "UP", "DOWN", "LEFT", "RIGHT", "ACTION", "BACK", "CAMERA", "MENU", "SCREENSHOT"};

// Fills a local table and copies it to out only at the end, so a bad entry leaves the caller's
// table untouched and error names the place.
bool ReadKeyTable(const nlohmann::json& j, const std::string& where, Gamepad::KeyTable& out, std::string& error) {
    if (!j.is_object()) {
        error = where + ": expected an object of button names to key names";
        return false;
    }
    Gamepad::KeyTable table;
    // Every slot starts unbound, so a button the object leaves out ends up without a key; it does
    // not keep the built-in one.
    table.fill(U);
    for (const auto& [button, key] : j.items()) {
        auto it = std::find(kButtonNames.begin(), kButtonNames.end(), button);
        if (it == kButtonNames.end()) {
            error = where + ": unknown button \"" + button + "\"";
            return false;
        }
        if (!key.is_string()) {
            error = where + "." + button + ": expected a key name";
            return false;
        }
        auto code = engine::KeyCodeFromName(key.get<std::string>());
        if (!code) {
            error = where + "." + button + ": unknown key \"" + key.get<std::string>() + "\"";
            return false;
        }
        // The key name for None is accepted as an explicit way to leave a button unbound.
        table[static_cast<size_t>(it - kButtonNames.begin())] = *code == KeyCode::None ? U : *code;
    }
    out = table;
    return true;
}

}  // namespace

void Gamepad::Describe(engine::Fields<Gamepad>& f) {
    f.Field("bHighlightSelected", &Gamepad::bHighlightSelected);
}

// ---- device maps ----

const Gamepad::DeviceMaps& Gamepad::BuiltInMaps() {
    // Built once on the first call and constant afterwards; ParseDeviceMaps and Maps() work on
    // copies of it.
    static const DeviceMaps maps = [] {
        DeviceMaps m;
        // Touch screen and phone keys: only back and menu.
        m.defaultKeys = {U, U, U, U, U, KeyCode::Escape, U, KeyCode::Menu, U};
        m.remoteKeys = {KeyCode::UpArrow, KeyCode::DownArrow, KeyCode::LeftArrow, KeyCode::RightArrow,
                        KeyCode::KeypadEnter, KeyCode::Escape, U, KeyCode::Menu, U};
        // The four directions stay unbound because a controller gives them through its axes.
        // DirectionPadIsButtons is therefore false for this table, and GetAxis reads the axis
        // names below.
        m.controllerKeys = {U, U, U, U, engine::JoystickButton(0), engine::JoystickButton(1), engine::JoystickButton(3),
                            KeyCode::Menu, engine::JoystickButton(2)};
        m.controllerAxes = {"X axis", "Y axis", "3rd axis", "4th axis", "5th axis", "6th axis"};
        // One flag for each vertical axis: left stick, right stick, D-pad. GetAxisInversion picks
        // among them.
        m.controllerInversion = {true, true, true};
        // Our desktop keyboard: the arrows, Return, Escape and Menu, like a remote.
        m.keyboardKeys = {KeyCode::UpArrow, KeyCode::DownArrow, KeyCode::LeftArrow, KeyCode::RightArrow,
                          KeyCode::Return, KeyCode::Escape, U, KeyCode::Menu, U};
        m.remoteNames = {"Google Nexus Player Remote", "Android TV Remote", "Amazon Fire TV Remote"};
        return m;
    }();
    return maps;
}

bool Gamepad::ParseDeviceMaps(std::string_view text, DeviceMaps& out, std::string& error) {
    // With exceptions turned off, malformed text comes back as a discarded value, which the next
    // check reports as an ordinary error.
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        error = "not a JSON object";
        return false;
    }
    // Starts from the built-in tables, so a section the text does not mention keeps its built-in
    // values. Within a key table that is given, however, missing buttons become unbound.
    DeviceMaps maps = BuiltInMaps();
    for (const auto& [key, value] : j.items()) {
        if (key == "default") {
            if (!ReadKeyTable(value, key, maps.defaultKeys, error)) return false;
        } else if (key == "remote") {
            if (!ReadKeyTable(value, key, maps.remoteKeys, error)) return false;
        } else if (key == "keyboard") {
            if (!ReadKeyTable(value, key, maps.keyboardKeys, error)) return false;
        } else if (key == "controller") {
            if (!value.is_object()) {
                error = "controller: expected an object";
                return false;
            }
            for (const auto& [field, v] : value.items()) {
                if (field == "keys") {
                    if (!ReadKeyTable(v, "controller.keys", maps.controllerKeys, error)) return false;
                } else if (field == "axes") {
                    // Exactly kAxes names are needed, since the Axis value is the index. An empty
                    // name is allowed and means the device lacks that axis.
                    if (!v.is_array() || v.size() != kAxes) {
                        error = "controller.axes: expected 6 axis names";
                        return false;
                    }
                    for (size_t i = 0; i < kAxes; ++i) {
                        if (!v[i].is_string()) {
                            error = "controller.axes: expected 6 axis names";
                            return false;
                        }
                        maps.controllerAxes[i] = v[i].get<std::string>();
                    }
                } else if (field == "invert") {
                    if (!v.is_array() || v.size() != 3 || !std::all_of(v.begin(), v.end(), [](auto& b) { return b.is_boolean(); })) {
                        error = "controller.invert: expected 3 flags (left stick y, right stick y, D-pad y)";
                        return false;
                    }
                    for (size_t i = 0; i < 3; ++i) maps.controllerInversion[i] = v[i].get<bool>();
                } else {
                    error = "controller: unknown field \"" + field + "\"";
                    return false;
                }
            }
        } else if (key == "remoteNames") {
            if (!value.is_array() || !std::all_of(value.begin(), value.end(), [](auto& s) { return s.is_string(); })) {
                error = "remoteNames: expected a list of names";
                return false;
            }
            // The given list replaces the built-in names; it does not add to them.
            maps.remoteNames.clear();
            for (const auto& s : value) maps.remoteNames.push_back(s.get<std::string>());
        } else if (key == "keyboardDevice") {
            if (!value.is_boolean()) {
                error = "keyboardDevice: expected true or false";
                return false;
            }
            maps.keyboardDevice = value.get<bool>();
        } else if (key != "comment") {
            // Unknown fields are errors, so a misspelt section is reported instead of silently
            // ignored. Only "comment" is let through, with a value of any kind.
            error = "unknown field \"" + key + "\"";
            return false;
        }
    }
    // Reached only when every field was valid; after any failure above, out still holds what the
    // caller passed in.
    out = std::move(maps);
    return true;
}

// The tables in force, which Create may replace. Devices and the instance hold copies, so a later
// change here does not reach a joystick that MapDevices has already cached.
Gamepad::DeviceMaps& Gamepad::Maps() {
    static DeviceMaps maps = BuiltInMaps();
    return maps;
}

// ---- life ----

Gamepad::Gamepad() { currentKeyMapping = Maps().defaultKeys; }

Gamepad::~Gamepad() = default;

// Makes the instance once; further calls do nothing while it exists. It needs the app root, and
// without one it logs an error and leaves no instance.
void Gamepad::Create() {
    if (instance) return;
    if (!Global::instance) {
        engine::LogError("Gamepad: no app root to live on");
        return;
    }
    // Starts again from the built-in tables, so a resource that cannot be read or parsed leaves
    // these in force and not those of an earlier load.
    Maps() = BuiltInMaps();
    if (engine::Resources::Exists("Common/Input/DeviceMaps")) {
        auto text = engine::Resources::Load<engine::TextAsset>("Common/Input/DeviceMaps");
        std::string error;
        DeviceMaps maps;
        if (text && ParseDeviceMaps(text->Text(), maps, error)) Maps() = std::move(maps);
        else engine::LogError("Common/Input/DeviceMaps: " + (text ? error : std::string("cannot read")) + "; built-in tables used");
    }
    // Must come after the tables are settled, because the constructor copies Maps().defaultKeys as
    // its first key mapping.
    instance = engine::Ref<Gamepad>(&Global::instance->Owner().AddComponent<Gamepad>());
    bAlreadyDisabledInputModule = false;
}

// ---- queries ----

bool Gamepad::UsingGamepad() {
    // True for TV remotes as well as controllers, since MapRemote and MapController set the same
    // class. With no current device the class is empty and the comparison is false.
    return instance && instance->currentDeviceReadableName == kGamepadClass;
}
bool Gamepad::UsingKeyboard() {
    return instance && instance->currentDeviceReadableName == kKeyboardClass;
}
bool Gamepad::UsingGamepadOrKeyboard() { return instance && (UsingGamepad() || UsingKeyboard()); }

std::optional<std::string> Gamepad::DeviceName() {
    return instance ? instance->currentDeviceName : std::nullopt;
}

// The unbound marker is filtered out here, so Tick can pass every slot of a key table without
// checking it first.
bool Gamepad::Held(KeyCode key) { return key != BUTTON_NOT_BOUND && Input::GetKey(key); }

engine::KeyCode Gamepad::GetKeyCodeFromButton(Button b) const {
    auto i = static_cast<size_t>(b);
    return i < kButtons ? currentKeyMapping[i] : BUTTON_NOT_BOUND;
}

// Gives nothing when the device has no axis table or the name in it is empty; GetAxis then falls
// back to the direction buttons for the D-pad.
std::optional<std::string> Gamepad::GetAxisNameFromMapping(Axis a) const {
    auto i = static_cast<size_t>(a);
    if (!currentAxisMapping || i >= kAxes || (*currentAxisMapping)[i].empty()) return std::nullopt;
    return (*currentAxisMapping)[i];
}

// The current table answers whatever the device class: the default one binds only the phone's
// own keys (BACK is Escape, MENU the menu key), so Escape goes back from the first press on, also
// for a player who never touched the keyboard or a controller before.
// The default table's keys answer as well while a controller's table is current: Escape held
// hands the layer back to the default table, but only in the routine after this frame's updates,
// so without this a screen polling BACK would miss the very press that ends controller mode.
namespace {
// Asks the current table first, then the default table's Escape. With the built-in controller
// table, BACK answers to joystick button 1 and to Escape. The comparison with k avoids asking
// about the same key twice, and a default binding other than Escape is not consulted here.
template <class Pressed>
bool ButtonKey(Gamepad& pad, Gamepad::Button b, Pressed pressed) {
    KeyCode k = pad.GetKeyCodeFromButton(b);
    if (k != Gamepad::BUTTON_NOT_BOUND && pressed(k)) return true;
    auto i = static_cast<size_t>(b);
    KeyCode own = i < Gamepad::kButtons ? Gamepad::Maps().defaultKeys[i] : Gamepad::BUTTON_NOT_BOUND;
    return own == KeyCode::Escape && own != k && pressed(own);
}
}  // namespace

bool Gamepad::GetButton(Button b) {
    return instance && ButtonKey(*instance, b, [](KeyCode k) { return Input::GetKey(k); });
}
bool Gamepad::GetButtonDown(Button b) {
    return instance && ButtonKey(*instance, b, [](KeyCode k) { return Input::GetKeyDown(k); });
}
bool Gamepad::GetButtonUp(Button b) {
    return instance && ButtonKey(*instance, b, [](KeyCode k) { return Input::GetKeyUp(k); });
}

// Only odd axis numbers, the vertical ones, have a flag, and (i - 1) / 2 turns them into its
// index: 1 gives 0, 3 gives 1 and 5 gives 2. Even numbers are horizontal and are never inverted.
bool Gamepad::GetAxisInversion(Axis a) {
    int i = static_cast<int>(a);
    if (!instance || i % 2 == 0 || i >= static_cast<int>(kAxes) || !instance->currentAxisInversionMapping) return false;
    return (*instance->currentAxisInversionMapping)[static_cast<size_t>((i - 1) / 2)];
}

float Gamepad::GetAxis(Axis a) {
    if (!instance) return 0;
    if (auto name = instance->GetAxisNameFromMapping(a)) {
        float v = Input::GetAxis(*name);
        return GetAxisInversion(a) ? -v : v;
    }
    // A device without a D-pad axis, such as a remote or the keyboard, builds one from its
    // direction buttons. LEFT alone gives -1, RIGHT alone 1, and both together cancel to 0.
    if (a == Axis::D_PAD_X) return (GetButton(Button::LEFT) ? -1.0f : 0.0f) + (GetButton(Button::RIGHT) ? 1.0f : 0.0f);
    if (a == Axis::D_PAD_Y) {
        float v = (GetButton(Button::DOWN) ? -1.0f : 0.0f) + (GetButton(Button::UP) ? 1.0f : 0.0f);
        return GetAxisInversion(Axis::D_PAD_Y) ? -v : v;
    }
    return 0;
}

// ---- navigation ----

void Gamepad::SetFirstButtonForNavigation(Selectable* button) {
    // The button is remembered in touch mode too. The highlight flag then makes Tick select it
    // once a gamepad or keyboard is in use and the button can take the selection.
    if (!instance) return;
    instance->firstSelectedButtonForNavigation = engine::Ref<Selectable>(button);
    instance->bHighlightSelected = true;
    if (UsingGamepadOrKeyboard()) SetCurrentlySelected(button);
}

// Saves the present first button, which may be none, and installs the new one. With A set, pushing
// B makes B first, and the matching pop selects A again. Each push needs one pop, or an outer
// screen gets the wrong button back.
void Gamepad::PushFirstButtonForNavigation(Selectable* button) {
    if (!instance) return;
    instance->firstSelectedButtonForNavigationStack.push_back(instance->firstSelectedButtonForNavigation);
    SetFirstButtonForNavigation(button);
}

void Gamepad::PopFirstButtonForNavigation() {
    if (!instance) return;
    // An unmatched pop leaves no first button rather than failing.
    Selectable* popped = nullptr;
    if (!instance->firstSelectedButtonForNavigationStack.empty()) {
        // The stack holds references, not plain pointers; an empty one passes null on, which
        // clears the first button and, with a device in use, the selection.
        popped = instance->firstSelectedButtonForNavigationStack.back().Get();
        instance->firstSelectedButtonForNavigationStack.pop_back();
    }
    SetFirstButtonForNavigation(popped);
}

// Gives nothing in touch mode even when a button is stored, so callers cannot tell that case from
// no button being set.
Selectable* Gamepad::GetFirstButtonForNavigation() {
    return UsingGamepadOrKeyboard() ? instance->firstSelectedButtonForNavigation.Get() : nullptr;
}

engine::SceneObject* Gamepad::GetCurrentlySelected() {
    EventSystem* es = EventSystem::Current();
    return es ? es->CurrentSelectedGameObject() : nullptr;
}

void Gamepad::SetCurrentlySelected(Selectable* button) {
    if (!UsingGamepadOrKeyboard()) return;
    EventSystem* es = EventSystem::Current();
    // A call that arrives while the event system is already changing its selection is dropped, not
    // nested inside that change.
    if (!es || es->AlreadySelecting()) return;
    es->SetSelectedGameObject(button ? &button->Owner() : nullptr);
}

// Chains the active buttons from left to right by position, whatever their order in the list.
// Buttons at x 30, 10 and 20 are linked as 10, 20, 30. The two ends are not joined, so the
// navigation does not wrap round.
void Gamepad::LinkButtonsHorizontally(const std::vector<Selectable*>& buttons) {
    std::vector<std::pair<float, Selectable*>> kept;
    for (Selectable* b : buttons) {
        if (!b || !b->Owner().ActiveSelf()) continue;
        float x = b->GetTransform().Position().x;
        // Of several buttons at exactly the same x, the first in the list is kept and the others
        // get no new links, as they have no left-to-right order among themselves.
        if (std::any_of(kept.begin(), kept.end(), [x](const auto& k) { return k.first == x; })) continue;
        kept.emplace_back(x, b);
    }
    std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<engine::ui::Navigation> navs;
    for (auto& [x, b] : kept) {
        // Works on a copy of each button's navigation and writes it back at the end, so the links
        // not set here, up and down and the outer sides of the two end buttons, keep their values.
        navs.push_back(b->GetNavigation());
        navs.back().mode = engine::ui::Navigation::Mode::Explicit;
    }
    for (size_t i = 0; i + 1 < kept.size(); ++i) {
        navs[i].selectOnRight = engine::Ref<Selectable>(kept[i + 1].second);
        navs[i + 1].selectOnLeft = engine::Ref<Selectable>(kept[i].second);
    }
    for (size_t i = 0; i < kept.size(); ++i) kept[i].second->SetNavigation(navs[i]);
}

// ---- the per-frame routine ----

bool Gamepad::ModuleLive() const {
    // Checks the destroyed flag as well as the reference, so a module that is being torn down
    // counts as gone.
    TavrelStandaloneInputModule* m = inputModule.Get();
    return m && !m->EngineState().destroyed;
}

// One frame's work, in an order that matters: find the module, list the devices, switch, fall
// back, then update the module from the result. The frame check makes a second call in the same
// frame harmless; it would otherwise advance the code sequence twice.
void Gamepad::Tick() {
    if (tickedFrame == engine::Time::frameCount) return;
    tickedFrame = engine::Time::frameCount;

    // Taken before any switch below, so UpdateUIInputMappings can tell whether the device changed
    // during this frame.
    std::optional<std::string> previous = currentDeviceName;
    if (!ModuleLive()) {
        inputModule.Reset();
        // Forgetting the previous device makes the mappings count as changed, so a newly found
        // module receives them although the player is still on the same device.
        previous.reset();
        EventSystem* es = EventSystem::Current();
        auto now = static_cast<float>(engine::Time::unscaledTime);
        // While there is no live module, the component lookup is spaced out by the poll time and
        // not repeated every frame.
        if (es && now > nextGamepadCheck + GAMEPAD_POLL_TIME) {
            nextGamepadCheck = now + GAMEPAD_POLL_TIME;
            if (auto* m = es->Owner().GetComponent<TavrelStandaloneInputModule>()) {
                inputModule = engine::Ref<TavrelStandaloneInputModule>(m);
                // Forced, because the flag may still say "already cleared" from the module before
                // this one.
                DisableInputModule(true);
            }
        }
    }

    MapDevices();
    // The loop does not stop at the first match, so when several devices match, the last in the
    // list stays current. Two controllers share the same key and axis names, so input from either
    // one selects the later entry.
    for (const InputDevice& d : mInputDevices) {
        if (d.keyMapping) {
            for (KeyCode k : *d.keyMapping) {
                if (Held(k)) {
                    SwitchToDevice(d);
                    break;
                }
            }
        }
        if (d.axisMapping) {
            for (const std::string& name : *d.axisMapping) {
                // Half deflection is required, so a stick that rests slightly off centre does not
                // take over from touch.
                if (!name.empty() && std::abs(Input::GetAxis(name)) > 0.5f) {
                    SwitchToDevice(d);
                    break;
                }
            }
        }
    }
    // Runs after the switching, so a touch or Escape wins over a device used in the same frame. In
    // the built-in remote and keyboard tables BACK is Escape: holding it makes the device current
    // in the loop, and this call drops it again.
    CheckForReturnToDefault();

    TavrelStandaloneInputModule* module = inputModule.Get();
    if (UsingGamepadOrKeyboard() && module) {
        Selectable* first = firstSelectedButtonForNavigation.Get();
        EventSystem* es = EventSystem::Current();
        if (!module->Enabled()) {
            module->SetEnabled(true);
            if (first && es && !es->AlreadySelecting()) {
                es->SetSelectedGameObject(&first->Owner());
                module->HighlightSelected();
            }
        }
        module->DisableMouse();
        engine::SceneObject* selected = es ? es->CurrentSelectedGameObject() : nullptr;
        Selectable* control = selected ? selected->GetComponent<Selectable>() : nullptr;
        // The selection counts as lost when nothing is selected, or when the selected object has
        // no selectable, is hidden, or cannot be used. Without this, closing a panel would leave
        // the player with nothing to navigate from.
        bool lost = !selected || !control || !selected->ActiveInHierarchy() || !Usable(control);
        if ((lost || bHighlightSelected) && Usable(first) && es && !es->AlreadySelecting()) {
            es->SetSelectedGameObject(&first->Owner());
            module->HighlightSelected();
            // Cleared only once the selection was really made, so a request for a button that is
            // not usable yet waits for a later frame.
            bHighlightSelected = false;
        }
        UpdateUIInputMappings(previous);
    } else if (module) {
        // Called on every frame without a device, but does its work only once, until
        // SwitchToDevice resets the flag.
        DisableInputModule(false);
    }

    if (bListenForTavrelSecretCode) ListenForTavrelSecretCode();
}

void Gamepad::MapDevices() {
    // The list is rebuilt on each call, so a device that is unplugged drops out on the next Tick.
    mInputDevices.clear();
    bool tv = false;
    try {
        tv = Global::UsingAndroidTV();
    } catch (...) {
        tv = false;  // the platform could not say: not a TV
    }
    // The remote is listed on a TV even when no joystick name reports one. The keyboard entry is
    // only for other platforms, and only when the tables allow it.
    if (tv) {
        InputDevice remote;
        remote.name = "remote";
        MapRemote(remote);
        mInputDevices.push_back(std::move(remote));
    } else if (Maps().keyboardDevice) {
        InputDevice keyboard;
        keyboard.name = "keyboard";
        MapKeyboard(keyboard);
        mInputDevices.push_back(std::move(keyboard));
    }
    Input::GetJoystickNames(joystickNames);
    for (const std::string& name : joystickNames) {
        if (name.empty()) continue;
        // Each joystick name is classified once and the result kept, so the name matching does not
        // run every frame. The key is the name as reported; the device itself carries it in lower
        // case.
        auto it = previousDevices.find(name);
        if (it == previousDevices.end()) {
            InputDevice d;
            d.name = Lower(name);
            bool remote = std::any_of(Maps().remoteNames.begin(), Maps().remoteNames.end(),
                                      [&](const std::string& r) { return ContainsNoCase(name, r); });
            if (remote) MapRemote(d);
            else MapController(d);
            it = previousDevices.emplace(name, std::move(d)).first;
        }
        mInputDevices.push_back(it->second);
    }
}

void Gamepad::SwitchToDevice(const InputDevice& d) {
    currentDeviceReadableName = d.readableName;
    // Raised on every call, also when the device stays the same, and Tick calls this each frame
    // while a key is held. At this point the class is already the new one, but currentDeviceName
    // is still the old.
    onDeviceSwitch.Raise(d.name);
    currentDeviceName = d.name;
    currentKeyMapping = d.keyMapping ? *d.keyMapping : Maps().defaultKeys;
    currentAxisMapping = d.axisMapping;
    currentAxisInversionMapping = d.axisInversionMapping;
    axisLogic1 = d.axisLogic1;
    axisLogic2 = d.axisLogic2;
    bAlreadyDisabledInputModule = false;
}

void Gamepad::CheckForReturnToDefault() {
    // With no device this runs every frame and just restores the same defaults. The return to the
    // default table does not raise onDeviceSwitch, so listeners of that event are not told about
    // it.
    if (Input::TouchCount() > 0 || Input::GetKey(KeyCode::Escape) || !currentDeviceName) {
        currentDeviceName.reset();
        // The class goes with the device: a touch ends controller mode until a device is used again.
        currentDeviceReadableName.reset();
        currentAxisMapping.reset();
        axisLogic1 = nullptr;
        axisLogic2 = nullptr;
        currentAxisInversionMapping.reset();
        currentKeyMapping = Maps().defaultKeys;
    }
}

// Copies the current device's mappings into the module when the device changed during this Tick.
// An empty previous name counts as a change, which covers both the first use after touch and a
// newly found module.
void Gamepad::UpdateUIInputMappings(const std::optional<std::string>& previousInputDevice) {
    TavrelStandaloneInputModule* m = inputModule.Get();
    if (!m || !currentDeviceName) return;
    if (previousInputDevice && *previousInputDevice == *currentDeviceName) return;
    if (currentAxisMapping) {
        const AxisTable& axes = *currentAxisMapping;
        m->m_HorizontalAxis = axes[static_cast<size_t>(Axis::L_JOYSTICK_X)];
        m->m_VerticalAxis = axes[static_cast<size_t>(Axis::L_JOYSTICK_Y)];
        m->m_HorizontalAxis2 = axes[static_cast<size_t>(Axis::D_PAD_X)];
        m->m_VerticalAxis2 = axes[static_cast<size_t>(Axis::D_PAD_Y)];
    }
    // The module takes two vertical axes, the left stick (flag 0) and the D-pad (flag 2); the
    // right stick's flag 1 has no use here.
    m->verticalAxisInvert = currentAxisInversionMapping ? (*currentAxisInversionMapping)[0] : false;
    m->verticalAxis2Invert = currentAxisInversionMapping ? (*currentAxisInversionMapping)[2] : false;
    // The whole key table is handed over, not just the four directions, so the module must index
    // it in Button order.
    if (DirectionPadIsButtons(currentKeyMapping)) m->m_navigationPad = std::vector<KeyCode>(currentKeyMapping.begin(), currentKeyMapping.end());
    else m->m_navigationPad.reset();
    m->axis1Logic = axisLogic1;
    m->axis2Logic = axisLogic2;
    KeyCode action = currentKeyMapping[static_cast<size_t>(Button::ACTION)];
    // The named submit button is emptied when a key takes its place. A device without an ACTION
    // key leaves both settings alone.
    if (action != BUTTON_NOT_BOUND) {
        m->m_SubmitButton.clear();
        m->m_SubmitButton_KC = action;
    }
    // The stick or D-pad press that made this device current has done its work by selecting.
    m->TreatHeldDirectionAsMoved();
}

// Clears what UpdateUIInputMappings set, once per return to touch unless first_on forces it. The
// module itself stays enabled.
void Gamepad::DisableInputModule(bool first_on) {
    if (bAlreadyDisabledInputModule && !first_on) return;
    bAlreadyDisabledInputModule = true;
    TavrelStandaloneInputModule* m = inputModule.Get();
    if (!m) return;
    m->verticalAxisInvert = false;
    m->verticalAxis2Invert = false;
    m->axis1Logic = nullptr;
    m->axis2Logic = nullptr;
    m->m_navigationPad.reset();
    m->m_HorizontalAxis.clear();
    m->m_VerticalAxis.clear();
    m->m_HorizontalAxis2.clear();
    m->m_VerticalAxis2.clear();
    m->DEADZONE = 0.25f;
    EventSystem* es = m->GetEventSystem();
    if (engine::SceneObject* selected = es ? es->CurrentSelectedGameObject() : nullptr) {
        engine::ui::BaseEventData data(es);
        // Only the object's OnDeselect handler is run; the event system's selection is not changed
        // here, so Tick can go on from the same control when a device is used again.
        engine::ui::ExecuteEvents::Execute<engine::ui::IDeselectHandler, engine::ui::BaseEventData>(
            selected, data, &engine::ui::IDeselectHandler::OnDeselect);
        m->DisableMouse();
    }
}

// Either the left stick or the D-pad counts, past half deflection. Since GetAxis falls back to the
// direction buttons, remotes and keyboards can enter the sequence as well.
bool Gamepad::IsSecretCodeButtonDown(TavrelSecretCodeInput dir) {
    float lx = GetAxis(Axis::L_JOYSTICK_X), ly = GetAxis(Axis::L_JOYSTICK_Y);
    float dx = GetAxis(Axis::D_PAD_X), dy = GetAxis(Axis::D_PAD_Y);
    switch (dir) {
        case TavrelSecretCodeInput::UP: return ly > 0.5f || dy > 0.5f;
        case TavrelSecretCodeInput::DOWN: return ly < -0.5f || dy < -0.5f;
        case TavrelSecretCodeInput::LEFT: return lx < -0.5f || dx < -0.5f;
        case TavrelSecretCodeInput::RIGHT: return lx > 0.5f || dx > 0.5f;
    }
    return false;
}

// A step counts when the expected direction is released, not when it is pressed. Holding it sets
// the block flag, and the first frame without it advances the index. The same direction twice in a
// row therefore needs a release in between.
void Gamepad::ListenForTavrelSecretCode() {
    auto expected = TavrelSecretCodeInputArray[static_cast<size_t>(TavrelSecretCodeInputArrayNum)];
    if (IsSecretCodeButtonDown(expected)) {
        bBlockTavrelSecretCodeInput = true;
        return;
    }
    if (!bBlockTavrelSecretCodeInput) {
        for (auto dir : {TavrelSecretCodeInput::UP, TavrelSecretCodeInput::DOWN, TavrelSecretCodeInput::LEFT,
                         TavrelSecretCodeInput::RIGHT}) {
            // A wrong direction starts the sequence over, but only while the expected one is not
            // held, so a slightly diagonal press does no harm. If the wrong direction is also the
            // first step, it counts as that step from the next frame on.
            if (dir != expected && IsSecretCodeButtonDown(dir)) TavrelSecretCodeInputArrayNum = 0;
        }
        return;
    }
    bBlockTavrelSecretCodeInput = false;
    if (++TavrelSecretCodeInputArrayNum >= static_cast<int>(TavrelSecretCodeInputArray.size())) {
        // Wrapped back before the event is raised, so the index stays valid for the array and the
        // sequence can be entered again.
        TavrelSecretCodeInputArrayNum = 0;
        OnTavrelSecretCodeCode.Raise();
    }
}

// Has no axes, so GetAxis builds the D-pad from the arrow keys. The gamepad class makes
// UsingGamepad true for a remote.
void Gamepad::MapRemote(InputDevice& d) {
    d.keyMapping = Maps().remoteKeys;
    d.axisMapping.reset();
    d.axisInversionMapping.reset();
    d.readableName = std::string(kGamepadClass);
}

void Gamepad::MapController(InputDevice& d) {
    d.keyMapping = Maps().controllerKeys;
    d.axisMapping = Maps().controllerAxes;
    d.axisInversionMapping = Maps().controllerInversion;
    d.readableName = std::string(kGamepadClass);
}

// Mapped like a remote, but with a class of its own, so UsingGamepad stays false while
// UsingGamepadOrKeyboard is true.
void Gamepad::MapKeyboard(InputDevice& d) {
    d.keyMapping = Maps().keyboardKeys;
    d.axisMapping.reset();
    d.axisInversionMapping.reset();
    d.readableName = std::string(kKeyboardClass);
}

void Gamepad::ClearMappings(InputDevice& d) {
    d.name.clear();
    d.keyMapping.reset();
    d.axisMapping.reset();
    d.axisInversionMapping.reset();
    d.axisLogic1 = nullptr;
    d.axisLogic2 = nullptr;
    d.readableName.clear();
}

// All four directions must be bound; a table with only some of them is treated as having no button
// pad. The built-in remote table passes and the controller's does not.
bool Gamepad::DirectionPadIsButtons(const KeyTable& keys) {
    for (Button b : {Button::UP, Button::DOWN, Button::LEFT, Button::RIGHT})
        if (keys[static_cast<size_t>(b)] == BUTTON_NOT_BOUND) return false;
    return true;
}

}  // namespace vg
