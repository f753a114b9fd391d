/*
 * Translates SDL events into the engine's own input, screen and application notices. PumpEvents
 * drains SDL's queue into HandleEvent, which converts key numbers, button numbers and coordinates
 * and passes the results to the Input feed calls, Screen or Engine. Positions are flipped from
 * SDL's top-left origin to a bottom-left one using the current Screen size. Two pieces of state
 * live here: the open controllers, keyed by SDL instance id, and a background flag that keeps
 * pause and resume notices paired. InitControllers turns controller support on, and Shutdown
 * closes what HandleEvent opened.
 */
#include "engine/input/SdlInput.h"

#include "engine/app/Engine.h"
#include "engine/render/RenderSystem.h"

#include <SDL.h>

#include <map>

#include "engine/input/Input.h"
#include "engine/input/Screen.h"

namespace engine::sdlinput {

namespace {

// Owns the open handles: each entry holds one SDL reference, released on removal or in Shutdown.
// The key is the instance id, which button, axis and removal events carry, and not the device
// index of an added event.
std::map<SDL_JoystickID, SDL_GameController*>& Controllers() {
    static std::map<SDL_JoystickID, SDL_GameController*> c;
    return c;
}

// Gives KeyCode::None for keys the engine has no number for, which HandleEvent then drops.
KeyCode FromSdl(SDL_Keycode k) {
    // SDL uses the ASCII code for these keys, as KeyCode does, so the number carries over
    // unchanged.
    if ((k >= SDLK_a && k <= SDLK_z) || (k >= SDLK_0 && k <= SDLK_9)) return static_cast<KeyCode>(k);
    switch (k) {
        case SDLK_BACKSPACE: return KeyCode::Backspace;
        case SDLK_TAB: return KeyCode::Tab;
        case SDLK_RETURN: return KeyCode::Return;
        case SDLK_PAUSE: return KeyCode::Pause;
        case SDLK_ESCAPE: return KeyCode::Escape;
        case SDLK_AC_BACK: return KeyCode::Escape;  // phone and TV remote back
        case SDLK_SPACE: return KeyCode::Space;
        case SDLK_QUOTE: return KeyCode::Quote;
        case SDLK_COMMA: return KeyCode::Comma;
        case SDLK_MINUS: return KeyCode::Minus;
        case SDLK_PERIOD: return KeyCode::Period;
        case SDLK_SLASH: return KeyCode::Slash;
        case SDLK_SEMICOLON: return KeyCode::Semicolon;
        case SDLK_EQUALS: return KeyCode::Equals;
        case SDLK_LEFTBRACKET: return KeyCode::LeftBracket;
        case SDLK_BACKSLASH: return KeyCode::Backslash;
        case SDLK_RIGHTBRACKET: return KeyCode::RightBracket;
        case SDLK_BACKQUOTE: return KeyCode::BackQuote;
        case SDLK_DELETE: return KeyCode::Delete;
        case SDLK_KP_0: return KeyCode::Keypad0;
        case SDLK_KP_1: return KeyCode::Keypad1;
        case SDLK_KP_2: return KeyCode::Keypad2;
        case SDLK_KP_3: return KeyCode::Keypad3;
        case SDLK_KP_4: return KeyCode::Keypad4;
        case SDLK_KP_5: return KeyCode::Keypad5;
        case SDLK_KP_6: return KeyCode::Keypad6;
        case SDLK_KP_7: return KeyCode::Keypad7;
        case SDLK_KP_8: return KeyCode::Keypad8;
        case SDLK_KP_9: return KeyCode::Keypad9;
        case SDLK_KP_PERIOD: return KeyCode::KeypadPeriod;
        case SDLK_KP_DIVIDE: return KeyCode::KeypadDivide;
        case SDLK_KP_MULTIPLY: return KeyCode::KeypadMultiply;
        case SDLK_KP_MINUS: return KeyCode::KeypadMinus;
        case SDLK_KP_PLUS: return KeyCode::KeypadPlus;
        case SDLK_KP_ENTER: return KeyCode::KeypadEnter;
        case SDLK_SELECT: return KeyCode::KeypadEnter;  // TV remote centre button
        case SDLK_KP_EQUALS: return KeyCode::KeypadEquals;
        case SDLK_UP: return KeyCode::UpArrow;
        case SDLK_DOWN: return KeyCode::DownArrow;
        case SDLK_RIGHT: return KeyCode::RightArrow;
        case SDLK_LEFT: return KeyCode::LeftArrow;
        case SDLK_INSERT: return KeyCode::Insert;
        case SDLK_HOME: return KeyCode::Home;
        case SDLK_END: return KeyCode::End;
        case SDLK_PAGEUP: return KeyCode::PageUp;
        case SDLK_PAGEDOWN: return KeyCode::PageDown;
        case SDLK_RSHIFT: return KeyCode::RightShift;
        case SDLK_LSHIFT: return KeyCode::LeftShift;
        case SDLK_RCTRL: return KeyCode::RightControl;
        case SDLK_LCTRL: return KeyCode::LeftControl;
        case SDLK_RALT: return KeyCode::RightAlt;
        case SDLK_LALT: return KeyCode::LeftAlt;
        case SDLK_PRINTSCREEN: return KeyCode::Print;
        case SDLK_MENU:
        case SDLK_APPLICATION: return KeyCode::Menu;
        default: break;
    }
    // SDL numbers F1 to F12 in sequence, and so does KeyCode: F5 is 282 + 4 = 286. F13 and above
    // aren't covered.
    if (k >= SDLK_F1 && k <= SDLK_F12) return static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + (k - SDLK_F1));
    return KeyCode::None;
}

// Controller buttons as joystick button numbers: A 0, B 1, X 2, Y 3, shoulders 4 and 5, back 6,
// start 7, stick presses 8 and 9, guide 10, D-pad up, down, left, right 11 to 14.
int ButtonNumber(Uint8 b) {
    switch (b) {
        case SDL_CONTROLLER_BUTTON_A: return 0;
        case SDL_CONTROLLER_BUTTON_B: return 1;
        case SDL_CONTROLLER_BUTTON_X: return 2;
        case SDL_CONTROLLER_BUTTON_Y: return 3;
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return 4;
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return 5;
        case SDL_CONTROLLER_BUTTON_BACK: return 6;
        case SDL_CONTROLLER_BUTTON_START: return 7;
        case SDL_CONTROLLER_BUTTON_LEFTSTICK: return 8;
        case SDL_CONTROLLER_BUTTON_RIGHTSTICK: return 9;
        case SDL_CONTROLLER_BUTTON_GUIDE: return 10;
        case SDL_CONTROLLER_BUTTON_DPAD_UP: return 11;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return 12;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return 13;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return 14;
        default: return -1;
    }
}

// Axes: left x 0, left y 1 (down positive), left trigger 2, right x 3, right y 4, right trigger 5,
// D-pad x 6 and y 7 (up positive), from the D-pad buttons.
int AxisNumber(Uint8 a) {
    switch (a) {
        case SDL_CONTROLLER_AXIS_LEFTX: return 0;
        case SDL_CONTROLLER_AXIS_LEFTY: return 1;
        case SDL_CONTROLLER_AXIS_TRIGGERLEFT: return 2;
        case SDL_CONTROLLER_AXIS_RIGHTX: return 3;
        case SDL_CONTROLLER_AXIS_RIGHTY: return 4;
        case SDL_CONTROLLER_AXIS_TRIGGERRIGHT: return 5;
        default: return -1;
    }
}

// Reads all four directions from the controller instead of tracking single events, so releasing
// one direction while the opposite is held gives the right value. Right alone is 1 - 0 = 1, and
// left and right together cancel to 0.
void UpdateDpadAxes(SDL_JoystickID id, SDL_GameController* c) {
    auto held = [&](SDL_GameControllerButton b) { return SDL_GameControllerGetButton(c, b) ? 1.0f : 0.0f; };
    Input::FeedJoystickAxis(id, 6, held(SDL_CONTROLLER_BUTTON_DPAD_RIGHT) - held(SDL_CONTROLLER_BUTTON_DPAD_LEFT));
    Input::FeedJoystickAxis(id, 7, held(SDL_CONTROLLER_BUTTON_DPAD_UP) - held(SDL_CONTROLLER_BUTTON_DPAD_DOWN));
}

// SDL counts y downwards from the top row, the engine upwards from the bottom row. With a height
// of 720, y = 0 becomes 719 and y = 719 becomes 0. The -1 keeps the result within the rows of the
// screen.
glm::vec2 MousePoint(int x, int y) {
    return {static_cast<float>(x), static_cast<float>(Screen::Height() - 1 - y)};
}

}  // namespace

// Returns whether controller support is running. Calling it again is harmless, since an
// initialised subsystem is left as it is. SDL announces controllers that are already plugged in as
// added events, so they are opened in HandleEvent and not here.
bool InitControllers() {
    float ddpi = 0;
    // Display 0's diagonal dpi replaces the stored value, including one set earlier by hand.
    // Without video, or when SDL can't tell, the stored value stays.
    if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetDisplayDPI(0, &ddpi, nullptr, nullptr) == 0 && ddpi > 0) Screen::SetDpi(ddpi);
    if (SDL_WasInit(SDL_INIT_GAMECONTROLLER)) return true;
    return SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
}

// Must run while SDL's controller subsystem is still up, because the handles belong to it. The map
// is cleared so that no closed handle can be found later. Input isn't told of the removals, and
// the subsystem itself keeps running.
void Shutdown() {
    for (auto& [id, c] : Controllers()) SDL_GameControllerClose(c);
    Controllers().clear();
}

namespace {
bool background = false;
// One pause notice when the app goes to the background, one resume notice when it comes back.
void SetBackground(bool away) {
    // Several events can report the same change, such as a minimise together with the system's
    // background notice. This also ignores the shown event of a window that was never away.
    if (away == background) return;
    // Stored before the notice goes out, so InBackground already gives the new answer to code that
    // runs inside it.
    background = away;
    Engine::NotifyPause(away);
}
}  // namespace

// Empties the queue and returns how many events HandleEvent recognised. Events it doesn't
// recognise are taken off the queue too, so nothing else can poll them afterwards.
int PumpEvents() {
    SDL_PumpEvents();
    SDL_Event e;
    int used = 0;
    while (SDL_PollEvent(&e) == 1)
        if (HandleEvent(&e)) ++used;
    return used;
}

// raw must point to an SDL_Event. True means the event type is dealt with here, even if nothing
// was fed, as for a repeated key or an unmapped button.
bool HandleEvent(const void* raw) {
    const SDL_Event& e = *static_cast<const SDL_Event*>(raw);
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            // A held key makes SDL send more key-down events. Dropping them leaves one press and
            // one release per keystroke.
            if (e.key.repeat) return true;
            KeyCode k = FromSdl(e.key.keysym.sym);
            if (k != KeyCode::None) Input::FeedKey(k, e.type == SDL_KEYDOWN);
            return true;
        }
        case SDL_MOUSEMOTION:
            // SDL also imitates a mouse from touches. The finger events below already carry those,
            // so letting the imitation through would report one touch twice.
            if (e.motion.which == SDL_TOUCH_MOUSEID) return true;
            Input::FeedMouseMove(MousePoint(e.motion.x, e.motion.y));
            return true;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (e.button.which == SDL_TOUCH_MOUSEID) return true;
            // SDL orders the buttons left, middle, right, while the engine has right as 1 and
            // middle as 2. Extra buttons give -1 and just move the pointer.
            int b = e.button.button == SDL_BUTTON_LEFT ? 0 : e.button.button == SDL_BUTTON_RIGHT ? 1
                    : e.button.button == SDL_BUTTON_MIDDLE ? 2 : -1;
            // Fed before the button, because events take effect in order: the press then happens
            // at the place of the click even if no motion event came first.
            Input::FeedMouseMove(MousePoint(e.button.x, e.button.y));
            if (b >= 0) Input::FeedMouseButton(b, e.type == SDL_MOUSEBUTTONDOWN);
            return true;
        }
        case SDL_MOUSEWHEEL:
            if (e.wheel.which == SDL_TOUCH_MOUSEID) return true;
            Input::FeedMouseScroll({static_cast<float>(e.wheel.x), static_cast<float>(e.wheel.y)});
            return true;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            // Finger coordinates run from 0 to 1 across the window, with y downwards. On 1280 by
            // 720, (0.5, 0.25) becomes (640, 540).
            glm::vec2 p{e.tfinger.x * static_cast<float>(Screen::Width()),
                        (1.0f - e.tfinger.y) * static_cast<float>(Screen::Height())};
            // SDL's finger ids have 64 bits. Keeping the low 31 gives a non-negative int, and
            // down, motion and up share the line, so a finger keeps its id from start to end.
            int id = static_cast<int>(e.tfinger.fingerId & 0x7fffffff);
            if (e.type == SDL_FINGERDOWN) Input::FeedTouchBegan(id, p);
            else if (e.type == SDL_FINGERMOTION) Input::FeedTouchMoved(id, p);
            else Input::FeedTouchEnded(id, p);
            return true;
        }
        case SDL_CONTROLLERDEVICEADDED: {
            // In this event, which is a device index, valid for opening. The other controller
            // events carry the instance id, so that is fetched from the opened handle.
            SDL_GameController* c = SDL_GameControllerOpen(e.cdevice.which);
            if (!c) return true;
            SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
            // The controller is already open, and opening it again raised SDL's reference count.
            // Closing gives back that extra reference and leaves the stored handle usable.
            if (Controllers().count(id)) {
                SDL_GameControllerClose(c);
                return true;
            }
            Controllers()[id] = c;
            const char* name = SDL_GameControllerName(c);
            // SDL may have no name for a controller and return null, which a std::string can't be
            // built from.
            Input::FeedJoystickAdded(id, name ? name : "");
            return true;
        }
        case SDL_CONTROLLERDEVICEREMOVED: {
            auto it = Controllers().find(e.cdevice.which);
            if (it != Controllers().end()) {
                SDL_GameControllerClose(it->second);
                Controllers().erase(it);
            }
            // Sent even if no handle was stored, so Input hears of each removal SDL reports.
            Input::FeedJoystickRemoved(e.cdevice.which);
            return true;
        }
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            int b = ButtonNumber(e.cbutton.button);
            if (b >= 0) Input::FeedJoystickButton(e.cbutton.which, b, e.type == SDL_CONTROLLERBUTTONDOWN);
            auto it = Controllers().find(e.cbutton.which);
            // Numbers 11 to 14 are the D-pad, which is fed twice: as buttons above and as axes 6
            // and 7 here, so axis entries can read it as well. Reading its state needs the open
            // handle.
            if (it != Controllers().end() && b >= 11) UpdateDpadAxes(it->first, it->second);
            return true;
        }
        case SDL_CONTROLLERAXISMOTION: {
            int a = AxisNumber(e.caxis.axis);
            // Scales SDL's 16-bit value so that full deflection, 32767, is 1 and 16384 is about
            // 0.5. Triggers start at 0 when released. The sign of the y axes is kept, so down is
            // positive.
            if (a >= 0) Input::FeedJoystickAxis(e.caxis.which, a, static_cast<float>(e.caxis.value) / 32767.0f);
            return true;
        }
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    // In pixels of the frame (the drawable), as the cameras and the UI scale use it;
                    // the event's own size is in window units, which differ on high-density screens.
                    if (auto* r = render::RenderSystem::Instance(); r && r->ScreenWidth() > 0) {
                        Screen::SetSize(r->ScreenWidth(), r->ScreenHeight());
                    } else {
                        // Used when there is no renderer or it has no size yet, so the screen
                        // still follows the window.
                        Screen::SetSize(e.window.data1, e.window.data2);
                    }
                    return true;
                // Minimised is the desktop's background: the app pauses, and restoring resumes it.
                case SDL_WINDOWEVENT_MINIMIZED:
                    SetBackground(true);
                    return true;
                case SDL_WINDOWEVENT_RESTORED:
                // A window can come back as restored or as shown. Whichever arrives second finds
                // the flag already cleared and sends nothing.
                case SDL_WINDOWEVENT_SHOWN:
                    SetBackground(false);
                    return true;
                // Losing the focus (another window in front) only stops reading input here.
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    Input::FeedFocus(true);
                    return true;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    Input::FeedFocus(false);
                    return true;
                // Counted as handled without feeding anything, so the last mouse position stays in
                // force while the pointer is outside.
                case SDL_WINDOWEVENT_LEAVE:
                    return true;
                default:
                    return false;
            }
        // The system's own notices where it gives them (phones, tablets).
        case SDL_APP_WILLENTERBACKGROUND:
            SetBackground(true);
            return true;
        case SDL_APP_DIDENTERFOREGROUND:
            SetBackground(false);
            return true;
        case SDL_APP_LOWMEMORY:
            Engine::NotifyLowMemory();
            return true;
        default:
            return false;
    }
}

bool InBackground() { return background; }

// Imitates a minimise or restore of the window. With a render system the event goes out through
// its native event list, like one from the window, and otherwise straight to HandleEvent. The
// event is a local variable, so a listener mustn't keep the pointer after the call.
void DeliverWindowEvent(bool minimised) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = minimised ? SDL_WINDOWEVENT_MINIMIZED : SDL_WINDOWEVENT_RESTORED;
    if (render::RenderSystem::Instance()) render::RenderSystem::NativeEvents().Raise(&e);
    else HandleEvent(&e);
}

}  // namespace engine::sdlinput
