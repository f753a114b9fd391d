/*
 * Queues input events and turns them into one snapshot per frame, which the game then queries. The
 * Feed functions only append to a queue; Input::Sync, which nearly all the getters call first,
 * clears the last frame's edges once per frame and then applies events in order until one would
 * cancel an edge already set in this frame. That event and those behind it wait for the next
 * frame, so a quick tap is still seen as a press and then a release. Axes are advanced once per
 * frame, after the events. The static State is shared without a lock, so feeding and asking must
 * not overlap between threads.
 */
#include "engine/input/Input.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/app/Engine.h"
#include "engine/core/Log.h"
#include "engine/input/Screen.h"
#include "engine/input/SdlInput.h"
#include "engine/render/RenderSystem.h"
#include "engine/resources/Resources.h"
#include "engine/time/Time.h"
#include "engine/io/JsonRead.h"

namespace engine {

namespace {

// Bounds Joystick::axes; FeedJoystickAxis events, GetJoystickAxis and LoadAxes each check an axis
// number against it before it is used as an index.
constexpr int kMaxJoystickAxes = 16;

// A slot in State::joysticks. Its place in the list is the joystick's number (slot 0 is joystick
// 1), so a slot is blanked and reused rather than erased. Events find it by instanceId instead,
// and only while it is connected.
struct Joystick {
    int instanceId = -1;
    std::string name;
    bool connected = false;
    std::array<float, kMaxJoystickAxes> axes{};
    std::array<bool, kJoystickButtonCount> buttons{};
};

// One queued event of any kind; which fields count depends on `kind`, and the rest keep their
// defaults.
struct Pending {
    enum class Kind { Key, MouseMove, MouseButton, MouseScroll, MousePresent, TouchBegan, TouchMoved, TouchEnded,
                      JoyAdded, JoyRemoved, JoyButton, JoyAxis, Focus };
    Kind kind = Kind::Key;
    int id = 0;       // key code, button, finger, joystick instance
    int index = 0;    // joystick button or axis
    // Down for keys and buttons, present for the mouse, cancelled for an ended touch, focused for
    // Focus.
    bool flag = false;
    // In pixels or whatever unit the feeder uses; a MouseScroll carries its delta here rather than
    // a place.
    glm::vec2 position{0};
    float value = 0;
    std::string name;
    TouchType touchType = TouchType::Direct;
};

// Events fed and not yet applied, oldest first; its storage is kept from frame to frame (the
// autopilot and a held stick feed events every frame).
class PendingQueue {
public:
    // `head` equals the size only when both are 0, since pop_front clears the list as it takes the
    // last event.
    bool empty() const { return head == items.size(); }
    const Pending& front() const { return items[head]; }
    void push_back(Pending e) { items.push_back(std::move(e)); }
    // Moves `head` along instead of erasing at each pop, which would shift the whole vector every
    // time. Must not be called on an empty queue.
    void pop_front() {
        if (++head == items.size()) {
            items.clear();
            // Passed events are dropped once they are at least 64 and half of the list, so a queue
            // that never quite empties stays bounded. With 100 events, the pop that brings head to
            // 64 erases those 64 and leaves 36.
            head = 0;
        } else if (head >= 64 && head * 2 >= items.size()) {
            items.erase(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(head));
            head = 0;
        }
    }
    void swap(PendingQueue& other) noexcept {
        items.swap(other.items);
        std::swap(head, other.head);
    }

private:
    std::vector<Pending> items;
    size_t head = 0;  // the front
};

// Edge tracking for mouse and joystick axes, which have no key whose edge could be asked. Only the
// magnitude counts: going from 0.2 to 0.6 is a down edge, while jumping from -0.8 to 0.8 within a
// frame is none.
struct AxisState {
    bool above = false;      // analogue magnitude >= 0.5 last frame
    bool downEdge = false;
    bool upEdge = false;
};

// Everything Input knows. Reset replaces it whole, so a field added here needs a default that
// suits a fresh session.
struct State {
    // The Time::frameCount that Sync last began; -1 makes the next Sync start a new frame.
    int64_t appliedFrame = -1;
    // Indexed by key code. `held` lasts until the release, while `down` and `up` are cleared by
    // NewFrame. Mouse and joystick buttons are mirrored here as key codes.
    std::bitset<kKeyCodeCount> held, down, up;
    glm::vec2 mouse{0}, mouseDelta{0}, scroll{0};
    std::array<bool, 3> mouseHeld{}, mouseDown{}, mouseUp{};
    bool mousePresent = true;
    bool mouseAsTouch = true;
    // Set by the first real touch and kept until Reset; from then on the mouse no longer plays a
    // finger.
    bool touchDevice = false;
    std::vector<Touch> touches;
    std::vector<Joystick> joysticks;
    std::vector<InputAxis> axes;
    // Parallel to `axes`: the same index means the same axis.
    std::vector<AxisState> axisStates;
    bool axesLoaded = false;
    double axisTime = 0;
    glm::vec3 acceleration{0};
    KeyCode tiltLeft = KeyCode::None, tiltRight = KeyCode::None;
    bool focused = true;
    PendingQueue queue;
};

// Built on first use, so a call made during another file's static initialisation still finds it
// ready.
State& S() {
    static State s;
    return s;
}

// Applies the queued events at the start of every frame (the pump phase), so that an edge shows
// in the frame after it was fed even when nobody asked in between.
// With a renderer: its window's events come here, and the screen is its size.
class InputFrameSystem : public EngineSystem {
public:
    void Pump() override {
        render::RenderSystem* r = render::RenderSystem::Instance();
        // The renderer can appear, change or go while the engine runs. The old subscription is
        // dropped first, so that events never arrive twice through two subscriptions.
        if (r != renderer) {
            events.Reset();
            renderer = r;
            if (r) {
                events = render::RenderSystem::NativeEvents().Subscribe([](const void* e) { sdlinput::HandleEvent(e); });
                if (r->BackendName().find("SDL") != std::string::npos) sdlinput::InitControllers();
            }
        }
        // A size of zero is passed over, and Screen then keeps the last usable one.
        if (r && r->ScreenWidth() > 0 && r->ScreenHeight() > 0) Screen::SetSize(r->ScreenWidth(), r->ScreenHeight());
        Input::Sync();
    }
    // The subscription ends before the SDL side shuts down, so no window event reaches HandleEvent
    // afterwards. Without a renderer nothing was started here, and nothing is shut down.
    void Shutdown() override {
        events.Reset();
        if (renderer) sdlinput::Shutdown();
        renderer = nullptr;
    }

private:
    render::RenderSystem* renderer = nullptr;
    Subscription events;
};

// Called from each feed and each Sync, so nobody has to register the system by hand. The weak
// pointer does not keep it alive: once its last owner lets go, as when an engine session ends, the
// next call registers a new one. Before the engine is initialised it does nothing.
void EnsureFrameSystem() {
    static std::weak_ptr<InputFrameSystem> system;
    if (!system.expired() || !Engine::Initialised()) return;
    auto s = std::make_shared<InputFrameSystem>();
    system = s;
    Engine::AddSystem(s);
}

// A new engine session restarts the frame counter: start from a clean slate.
void CheckSession() {
    State& s = S();
    // For example, a last applied frame of 500 against a counter back at 0. Within a session the
    // counter never falls below appliedFrame, which was copied from it.
    if (s.appliedFrame > Time::frameCount) {
        PendingQueue keep;
        // Reset wipes the queue along with the rest, so the queue is set aside and put back:
        // events already fed for the new session are not lost.
        keep.swap(s.queue);
        Input::Reset();
        s.queue.swap(keep);
    }
}

// The pointer is into State::touches and holds only until a touch is added or removed. Touches
// that ended in this frame are found too, so callers check the phase.
Touch* FindTouch(int fingerId) {
    for (auto& t : S().touches)
        if (t.fingerId == fingerId) return &t;
    return nullptr;
}

// Turns a key code into an index for the bitsets. Codes of 0 or less and those past the table give
// false and leave `index` unset, so test the result before using it.
bool KeyIndex(KeyCode key, size_t& index) {
    int k = static_cast<int>(key);
    if (k <= 0 || k >= kKeyCodeCount) return false;
    index = static_cast<size_t>(k);
    return true;
}

// Only connected slots match, so late events from a joystick already removed give -1 and are
// dropped by the callers.
int JoystickSlot(int instanceId) {
    auto& js = S().joysticks;
    for (size_t i = 0; i < js.size(); ++i)
        if (js[i].connected && js[i].instanceId == instanceId) return static_cast<int>(i);
    return -1;
}

// Returns false when the event must wait for the next frame (it would undo an edge of this one).
bool ApplyKey(KeyCode key, bool isDown) {
    // A press and release fed together show the rule: the press sets held and down, the release
    // then finds down set and waits. In the next frame NewFrame has cleared down, so the release
    // clears held and sets up.
    State& s = S();
    size_t k;
    if (!KeyIndex(key, k)) return true;
    if (isDown) {
        // A repeated press of a held key is used up without a second down edge.
        if (s.held[k]) return true;
        if (s.up[k]) return false;
        s.held[k] = true;
        s.down[k] = true;
    } else {
        if (!s.held[k]) return true;
        if (s.down[k]) return false;
        s.held[k] = false;
        s.up[k] = true;
    }
    return true;
}

// False asks for a retry in the next frame, as with ApplyKey. An ended touch stays in the list
// until NewFrame, so a finger that returns within the same frame waits, and the list never holds
// one finger id twice.
bool BeginTouch(int fingerId, glm::vec2 position, TouchType type) {
    State& s = S();
    if (Touch* t = FindTouch(fingerId)) {
        if (t->phase == TouchPhase::Ended || t->phase == TouchPhase::Cancelled) return false;
        return true;  // already down
    }
    Touch t;
    t.fingerId = fingerId;
    t.position = t.rawPosition = position;
    t.phase = TouchPhase::Began;
    t.type = type;
    t.deltaTime = Time::unscaledDeltaTime;
    s.touches.push_back(t);
    return true;
}

void MoveTouch(int fingerId, glm::vec2 position) {
    Touch* t = FindTouch(fingerId);
    if (!t || t->phase == TouchPhase::Ended || t->phase == TouchPhase::Cancelled) return;
    // Several moves in a frame add up: from x 0 to 3 and then to 5 gives a delta of 5.
    t->deltaPosition += position - t->position;
    t->position = position;
    // A touch that began in this frame stays Began even if it moves, so that its start is not
    // hidden; the delta still shows the move.
    if (t->phase != TouchPhase::Began) t->phase = TouchPhase::Moved;
}

// Unknown or already ended fingers count as handled, otherwise the event would block the queue for
// good.
bool EndTouch(int fingerId, glm::vec2 position, bool cancelled) {
    Touch* t = FindTouch(fingerId);
    if (!t) return true;
    if (t->phase == TouchPhase::Began) return false;  // let the touch be seen down for a frame
    if (t->phase == TouchPhase::Ended || t->phase == TouchPhase::Cancelled) return true;
    // The way to the lifting point belongs to this frame's delta, so a fast flick keeps its last
    // stretch.
    t->deltaPosition += position - t->position;
    t->position = position;
    t->phase = cancelled ? TouchPhase::Cancelled : TouchPhase::Ended;
    return true;
}

// True while the mouse is to stand in for a finger: the setting is on and no real touch has
// arrived.
bool MouseIsFinger() { return S().mouseAsTouch && !S().touchDevice; }
// Real touches may use the same id; BeginTouch keeps the two apart in time.
constexpr int kMouseFinger = 0;

// Applies one event to the state. False means that it was not applied and stays at the head of the
// queue, so a branch must decide to wait before it changes anything the retry relies on. Events
// that are out of range or name an unknown device return true and vanish.
bool Apply(const Pending& e) {
    State& s = S();
    switch (e.kind) {
        case Pending::Kind::Key:
            return ApplyKey(static_cast<KeyCode>(e.id), e.flag);
        case Pending::Kind::MouseMove:
            // The delta is taken before the old position is overwritten, and adds up over the
            // frame's moves.
            s.mouseDelta += e.position - s.mouse;
            s.mouse = e.position;
            if (MouseIsFinger() && s.mouseHeld[0]) MoveTouch(kMouseFinger, e.position);
            return true;
        case Pending::Kind::MouseButton: {
            if (e.id < 0 || e.id > 2) return true;
            auto b = static_cast<size_t>(e.id);
            if (e.flag) {
                if (s.mouseHeld[b]) return true;
                if (s.mouseUp[b]) return false;
                // The touch comes before the button is marked held: if the finger must wait, the
                // button has not changed, and the retry goes through the same checks again.
                if (b == 0 && MouseIsFinger() && !BeginTouch(kMouseFinger, s.mouse, TouchType::Direct)) return false;
                s.mouseHeld[b] = s.mouseDown[b] = true;
            } else {
                if (!s.mouseHeld[b]) return true;
                if (s.mouseDown[b]) return false;
                if (b == 0 && MouseIsFinger() && !EndTouch(kMouseFinger, s.mouse, false)) return false;
                s.mouseHeld[b] = false;
                s.mouseUp[b] = true;
            }
            // Mirrors the button as a key, so GetKey and key axes can use the mouse too.
            ApplyKey(static_cast<KeyCode>(static_cast<int>(KeyCode::Mouse0) + e.id), e.flag);
            return true;
        }
        case Pending::Kind::MouseScroll:
            s.scroll += e.position;
            return true;
        case Pending::Kind::MousePresent:
            s.mousePresent = e.flag;
            return true;
        case Pending::Kind::TouchBegan:
            if (!s.touchDevice) {
                // A real touch screen: the mouse finger, if any, leaves.
                if (MouseIsFinger()) {
                    // The cancelled finger stays listed for the rest of this frame, so that
                    // whoever followed it sees the end.
                    if (Touch* t = FindTouch(kMouseFinger)) t->phase = TouchPhase::Cancelled;
                }
                // Set only after the mouse finger has been dealt with, since MouseIsFinger reads
                // this flag. If the new touch has id 0 as well, BeginTouch makes it wait a frame
                // for the cancelled one to leave; on the retry this block is skipped.
                s.touchDevice = true;
            }
            return BeginTouch(e.id, e.position, e.touchType);
        case Pending::Kind::TouchMoved:
            MoveTouch(e.id, e.position);
            return true;
        case Pending::Kind::TouchEnded:
            return EndTouch(e.id, e.position, e.flag);
        case Pending::Kind::JoyAdded: {
            Joystick j;
            j.instanceId = e.id;
            j.name = e.name;
            j.connected = true;
            // Reuse the first free slot so that the other joysticks keep their numbers.
            for (auto& slot : s.joysticks) {
                if (!slot.connected) {
                    slot = j;
                    return true;
                }
            }
            s.joysticks.push_back(j);
            return true;
        }
        case Pending::Kind::JoyRemoved: {
            int slot = JoystickSlot(e.id);
            if (slot < 0) return true;
            Joystick& j = s.joysticks[static_cast<size_t>(slot)];
            for (int b = 0; b < kJoystickButtonCount; ++b) {
                if (j.buttons[static_cast<size_t>(b)]) {
                    ApplyKey(JoystickButton(b), false);
                    if (slot < 4) ApplyKey(JoystickButton(slot + 1, b), false);
                }
            }
            // Blanked, not erased: erasing would shift the joysticks behind it to other numbers.
            j = Joystick{};
            return true;
        }
        case Pending::Kind::JoyButton: {
            int slot = JoystickSlot(e.id);
            if (slot < 0 || e.index < 0 || e.index >= kJoystickButtonCount) return true;
            Joystick& j = s.joysticks[static_cast<size_t>(slot)];
            bool& held = j.buttons[static_cast<size_t>(e.index)];
            // A repeat of the known state is dropped. This is also why `held` may change only
            // after the check for waiting: changed earlier, the retry would look like a repeat and
            // the button's edge would be lost.
            if (held == e.flag) return true;
            size_t anyKey;
            KeyIndex(JoystickButton(e.index), anyKey);
            if (e.flag ? s.up[anyKey] : s.down[anyKey]) return false;
            held = e.flag;
            ApplyKey(JoystickButton(e.index), e.flag);
            // Each button has a key for any joystick and, for the first four slots, one of its
            // own: button 2 on slot 0 sets JoystickButton(2) and JoystickButton(1, 2).
            if (slot < 4) ApplyKey(JoystickButton(slot + 1, e.index), e.flag);
            return true;
        }
        case Pending::Kind::JoyAxis: {
            int slot = JoystickSlot(e.id);
            if (slot < 0 || e.index < 0 || e.index >= kMaxJoystickAxes) return true;
            s.joysticks[static_cast<size_t>(slot)].axes[static_cast<size_t>(e.index)] = std::clamp(e.value, -1.0f, 1.0f);
            return true;
        }
        case Pending::Kind::Focus:
            s.focused = e.flag;
            return true;
    }
    return true;
}

void EnsureAxes() {
    State& s = S();
    if (s.axesLoaded) return;
    // Set before the loading, so that a missing or broken settings file is tried and logged once
    // rather than every frame. The axis list then stays empty and every name reads as 0.
    s.axesLoaded = true;
    if (!Resources::Exists("ProjectSettings/input")) return;
    auto text = Resources::Load<TextAsset>("ProjectSettings/input");
    std::string error;
    if (!text || !Input::LoadAxes(text->Text(), error))
        LogError("input settings: " + (text ? error : std::string("cannot read ProjectSettings/input")));
}

// The axis's value right now, before any smoothing. Opposite keys held together cancel to 0, and
// two keys for the same side still count as 1.
float RawOf(const InputAxis& a) {
    State& s = S();
    float v = 0;
    switch (a.kind) {
        case InputAxis::Kind::Keys: {
            auto held = [&](KeyCode k) {
                size_t i;
                return KeyIndex(k, i) && s.held[i];
            };
            if (held(a.positive) || held(a.altPositive)) v += 1;
            if (held(a.negative) || held(a.altNegative)) v -= 1;
            break;
        }
        case InputAxis::Kind::Mouse:
            if (a.axis == 0) v = s.mouseDelta.x * a.sensitivity;
            else if (a.axis == 1) v = s.mouseDelta.y * a.sensitivity;
            else v = s.scroll.y * a.sensitivity;
            break;
        case InputAxis::Kind::Joystick:
            // This getter calls Sync again, also when Sync itself came here through AdvanceAxes.
            // It does not recurse further, because appliedFrame is already the current frame.
            v = Input::GetJoystickAxis(a.joystick, a.axis);
            if (std::abs(v) < a.dead) v = 0;
            break;
    }
    return a.invert ? -v : v;
}

// Any of the four keys gives the edge, the negative side included. Other kinds of axis have their
// edges in AxisState.
bool KeyAxisEdge(const InputAxis& a, bool down) {
    if (a.kind != InputAxis::Kind::Keys) return false;
    auto edge = [&](KeyCode k) { return down ? Input::GetKeyDown(k) : Input::GetKeyUp(k); };
    return edge(a.positive) || edge(a.negative) || edge(a.altPositive) || edge(a.altNegative);
}

// Never overshoots: from 0.9 towards 1 with a step of 0.3 gives exactly 1.
float MoveTowards(float from, float to, float step) {
    if (std::abs(to - from) <= step) return to;
    return from + (to > from ? step : -step);
}

// Ends what belonged to the last frame: edges, deltas and finished touches. Held keys and buttons
// and the mouse position carry over. It must run before the new events are applied, or it would
// wipe their edges.
void NewFrame() {
    State& s = S();
    s.down.reset();
    s.up.reset();
    s.mouseDown.fill(false);
    s.mouseUp.fill(false);
    s.scroll = {0, 0};
    s.mouseDelta = {0, 0};
    std::erase_if(s.touches, [](const Touch& t) {
        return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Cancelled;
    });
    for (auto& t : s.touches) {
        // Touches still down start as Stationary; a move applied later in this frame makes them
        // Moved.
        t.phase = TouchPhase::Stationary;
        t.deltaPosition = {0, 0};
        t.deltaTime = Time::unscaledDeltaTime;
    }
}

// Moves every axis on by the time since the last call. Unscaled time keeps controls responsive
// when the game is slowed or paused; a clock that went back counts as 0.
void AdvanceAxes() {
    State& s = S();
    float dt = static_cast<float>(std::max(0.0, Time::unscaledTime - s.axisTime));
    s.axisTime = Time::unscaledTime;
    s.axisStates.resize(s.axes.size());
    for (size_t i = 0; i < s.axes.size(); ++i) {
        InputAxis& a = s.axes[i];
        float raw = RawOf(a);
        if (a.kind == InputAxis::Kind::Keys) {
            if (raw == 0) {
                // With no key held the value falls back to 0 by `gravity` per second: from 0.5
                // with gravity 3 and a frame of 0.02 s it goes to 0.44.
                a.value = MoveTowards(a.value, 0, a.gravity * dt);
            } else {
                // With snap, turning round starts from 0: at 0.4 with the opposite key down,
                // sensitivity 3 and 0.02 s, the value becomes -0.06 instead of 0.34.
                if (a.snap && a.value * raw < 0) a.value = 0;
                a.value = MoveTowards(a.value, raw, a.sensitivity * dt);
            }
        } else {
            a.value = raw;
            AxisState& st = s.axisStates[i];
            bool above = std::abs(raw) >= 0.5f;
            // Both edges compare with the last frame's `above`, so it is updated only after them.
            st.downEdge = above && !st.above;
            st.upEdge = !above && st.above;
            st.above = above;
        }
    }
}

template <class Fn>
void ForAxis(std::string_view name, Fn&& fn) {
    // Several axes may share a name, say one for keys and one for a stick, and `fn` is called for
    // each of them. An unknown name calls nothing, so the getters give 0 or false.
    Input::Sync();
    EnsureAxes();
    State& s = S();
    for (size_t i = 0; i < s.axes.size(); ++i)
        if (s.axes[i].name == name) fn(s.axes[i], i);
}

Pending Ev(Pending::Kind kind, int id = 0, int index = 0, bool flag = false) {
    Pending e;
    e.kind = kind;
    e.id = id;
    e.index = index;
    e.flag = flag;
    return e;
}

// Nothing is applied yet: the event takes effect at the next Sync, which may be a getter's later
// in this same frame.
void Queue(Pending e) {
    CheckSession();
    EnsureFrameSystem();
    S().queue.push_back(std::move(e));
}

}  // namespace

// Brings the state up to the current frame. Repeated calls within a frame apply only events fed
// since, and neither clear edges nor advance the axes again.
void Input::Sync() {
    CheckSession();
    EnsureFrameSystem();
    State& s = S();
    bool newFrame = s.appliedFrame != Time::frameCount;
    if (newFrame) {
        // Marked before the rest of the work, because the axis code calls getters that come back
        // into Sync.
        s.appliedFrame = Time::frameCount;
        NewFrame();
    }
    while (!s.queue.empty()) {
        // Stops at the first event that must wait instead of skipping it, so the order of feeding
        // is kept, for example a move between a press and its release.
        if (!Apply(s.queue.front())) break;
        s.queue.pop_front();
    }
    if (newFrame) {
        EnsureAxes();
        // After the events, so the axes see this frame's keys, and once per frame, so a ramp does
        // not depend on how often input is asked.
        AdvanceAxes();
    }
}

// Drops queued events and settings too: tilt keys, the mouse-as-touch choice and axes given to
// SetAxes. The settings file is read again at the next Sync.
void Input::Reset() {
    State& s = S();
    s = State{};
    s.appliedFrame = -1;
}

// ---- touches ----
int Input::TouchCount() { return static_cast<int>(Touches().size()); }
// Throws for a bad index, unlike the key and mouse getters, which answer false.
const Touch& Input::GetTouch(int index) {
    const auto& t = Touches();
    if (index < 0 || index >= static_cast<int>(t.size())) throw std::out_of_range("touch index out of range");
    return t[static_cast<size_t>(index)];
}
// The list itself, not a copy: a later Sync may add or remove touches, so do not keep the
// reference or pointers into it across frames.
const std::vector<Touch>& Input::Touches() {
    Sync();
    return S().touches;
}
bool Input::TouchSupported() {
    Sync();
    return S().touchDevice || S().mouseAsTouch;
}
bool Input::MouseActsAsTouch() { return MouseIsFinger(); }
void Input::SetMouseActsAsTouch(bool value) { S().mouseAsTouch = value; }

// ---- mouse ----
bool Input::MousePresent() {
    Sync();
    return S().mousePresent;
}
glm::vec2 Input::MousePosition() {
    Sync();
    return S().mouse;
}
glm::vec2 Input::MouseScrollDelta() {
    Sync();
    return S().scroll;
}
bool Input::GetMouseButton(int b) {
    Sync();
    return b >= 0 && b < 3 && S().mouseHeld[static_cast<size_t>(b)];
}
bool Input::GetMouseButtonDown(int b) {
    Sync();
    return b >= 0 && b < 3 && S().mouseDown[static_cast<size_t>(b)];
}
bool Input::GetMouseButtonUp(int b) {
    Sync();
    return b >= 0 && b < 3 && S().mouseUp[static_cast<size_t>(b)];
}

// ---- keys ----
bool Input::GetKey(KeyCode key) {
    Sync();
    size_t i;
    return KeyIndex(key, i) && S().held[i];
}
bool Input::GetKeyDown(KeyCode key) {
    Sync();
    size_t i;
    return KeyIndex(key, i) && S().down[i];
}
bool Input::GetKeyUp(KeyCode key) {
    Sync();
    size_t i;
    return KeyIndex(key, i) && S().up[i];
}
// Covers mouse and joystick buttons as well, since they are mirrored as keys.
bool Input::AnyKey() {
    Sync();
    return S().held.any();
}
bool Input::AnyKeyDown() {
    Sync();
    return S().down.any();
}

// ---- axes ----
float Input::GetAxis(std::string_view name) {
    float best = 0;
    ForAxis(name, [&](const InputAxis& a, size_t) {
        if (std::abs(a.value) > std::abs(best)) best = a.value;
    });
    return best;
}
// Worked out afresh from the present state, so a key counts fully at once, without the ramp of
// GetAxis.
float Input::GetAxisRaw(std::string_view name) {
    float best = 0;
    ForAxis(name, [&](const InputAxis& a, size_t) {
        float v = RawOf(a);
        if (std::abs(v) > std::abs(best)) best = v;
    });
    return best;
}
bool Input::GetButton(std::string_view name) {
    bool held = false;
    ForAxis(name, [&](const InputAxis& a, size_t) { held |= RawOf(a) != 0; });
    return held;
}
bool Input::GetButtonDown(std::string_view name) {
    bool edge = false;
    ForAxis(name, [&](const InputAxis& a, size_t i) {
        edge |= a.kind == InputAxis::Kind::Keys ? KeyAxisEdge(a, true)
                                               : (i < S().axisStates.size() && S().axisStates[i].downEdge);
    });
    return edge;
}
bool Input::GetButtonUp(std::string_view name) {
    bool edge = false;
    ForAxis(name, [&](const InputAxis& a, size_t i) {
        edge |= a.kind == InputAxis::Kind::Keys ? KeyAxisEdge(a, false)
                                               : (i < S().axisStates.size() && S().axisStates[i].upEdge);
    });
    return edge;
}
bool Input::HasAxis(std::string_view name) {
    bool found = false;
    ForAxis(name, [&](const InputAxis&, size_t) { found = true; });
    return found;
}

// All or nothing: the axes are gathered in a local list and handed to SetAxes at the end, so on an
// error the axes in use stay as they were and `error` names the entry, such as "axes[2].positive".
bool Input::LoadAxes(std::string_view text, std::string& error) {
    // Parsing without exceptions: broken text gives a discarded value, which the next check turns
    // away.
    nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object() || !doc.contains("axes") || !doc["axes"].is_array()) {
        error = "expected an object with an \"axes\" array";
        return false;
    }
    std::vector<InputAxis> axes;
    for (size_t i = 0; i < doc["axes"].size(); ++i) {
        const auto& j = doc["axes"][i];
        std::string where = "axes[" + std::to_string(i) + "]";
        if (!j.is_object() || !j.contains("name") || !j["name"].is_string()) {
            error = where + ": needs a \"name\"";
            return false;
        }
        InputAxis a;
        a.name = j["name"].get<std::string>();
        std::string kind = "keys";
        if (j.contains("type") && !JsonTo(j["type"], kind)) {
            error = where + ".type: expected \"keys\", \"mouse\" or \"joystick\"";
            return false;
        }
        if (kind == "keys") a.kind = InputAxis::Kind::Keys;
        else if (kind == "mouse") a.kind = InputAxis::Kind::Mouse;
        else if (kind == "joystick") a.kind = InputAxis::Kind::Joystick;
        else {
            error = where + ": unknown type \"" + kind + "\"";
            return false;
        }
        for (auto [field, out] : {std::pair{"negative", &a.negative}, std::pair{"positive", &a.positive},
                                  std::pair{"altNegative", &a.altNegative}, std::pair{"altPositive", &a.altPositive}}) {
            // A key that is not given keeps the default of InputAxis.
            if (!j.contains(field)) continue;
            if (!j[field].is_string()) {
                error = where + "." + field + ": expected a key name";
                return false;
            }
            auto key = KeyCodeFromName(j[field].get<std::string>());
            if (!key) {
                error = where + "." + field + ": unknown key \"" + j[field].get<std::string>() + "\"";
                return false;
            }
            *out = *key;
        }
        {
            BasicJsonMembers<std::decay_t<decltype(j)>> m(j, where);
            // Must come before the reads, so that a sensitivity in the file still replaces this
            // default.
            if (a.kind != InputAxis::Kind::Keys) a.sensitivity = 1.0f;
            m.Read("gravity", a.gravity);
            m.Read("sensitivity", a.sensitivity);
            m.Read("dead", a.dead);
            m.Read("snap", a.snap);
            m.Read("invert", a.invert);
            m.Read("axis", a.axis);
            m.Read("joystick", a.joystick);
            if (!m.Ok()) {
                error = m.Error();
                return false;
            }
        }
        // Keeps RawOf within the axis array. Joystick 0 stands for any joystick, and 1 and up are
        // slots.
        if (a.axis < 0 || a.axis >= kMaxJoystickAxes || a.joystick < 0 || a.joystick > 16) {
            error = where + ": axis or joystick out of range";
            return false;
        }
        axes.push_back(std::move(a));
    }
    SetAxes(std::move(axes));
    return true;
}

// Also marks the axes as loaded, so the settings file will not replace a list set by code. Fresh
// edge states keep old edges from landing on whichever axis now has that index.
void Input::SetAxes(std::vector<InputAxis> axes) {
    S().axes = std::move(axes);
    S().axisStates.assign(S().axes.size(), {});
    S().axesLoaded = true;
}
const std::vector<InputAxis>& Input::Axes() {
    Sync();
    EnsureAxes();
    return S().axes;
}

// ---- joysticks ----
std::vector<std::string> Input::GetJoystickNames() {
    std::vector<std::string> names;
    GetJoystickNames(names);
    return names;
}
// Names line up with joystick numbers: index 0 is joystick 1, and a free slot gives an empty
// string instead of being left out. A caller that passes the same list again reuses its storage.
void Input::GetJoystickNames(std::vector<std::string>& names) {
    Sync();
    const auto& joysticks = S().joysticks;
    names.resize(joysticks.size());
    for (size_t i = 0; i < joysticks.size(); ++i) {
        if (joysticks[i].connected)
            names[i] = joysticks[i].name;
        else
            names[i].clear();
    }
}
float Input::GetJoystickAxis(int joystick, int axis) {
    Sync();
    if (axis < 0 || axis >= kMaxJoystickAxes) return 0;
    const auto& js = S().joysticks;
    // Above 0 it means one slot, and a free or unknown slot reads 0. Otherwise the strongest
    // deflection of all connected joysticks wins: -0.7 and 0.4 give -0.7.
    if (joystick > 0) {
        auto slot = static_cast<size_t>(joystick - 1);
        return slot < js.size() && js[slot].connected ? js[slot].axes[static_cast<size_t>(axis)] : 0.0f;
    }
    float best = 0;
    for (const auto& j : js) {
        float v = j.connected ? j.axes[static_cast<size_t>(axis)] : 0.0f;
        if (std::abs(v) > std::abs(best)) best = v;
    }
    return best;
}

// ---- accelerometer ----
glm::vec3 Input::Acceleration() {
    Sync();
    glm::vec3 a = S().acceleration;
    // The tilt keys lean the answer by 0.5 to either side without changing the stored value, and
    // both together cancel out.
    if (GetKey(S().tiltLeft)) a.x -= 0.5f;
    if (GetKey(S().tiltRight)) a.x += 0.5f;
    return a;
}
// Takes effect at once, without the queue: a steady reading has no edge to protect.
void Input::SetAcceleration(const glm::vec3& value) { S().acceleration = value; }
void Input::SetTiltKeys(KeyCode left, KeyCode right) {
    S().tiltLeft = left;
    S().tiltRight = right;
}

bool Input::ApplicationFocused() {
    Sync();
    return S().focused;
}

// ---- feeding ----
void Input::FeedKey(KeyCode key, bool down) { Queue(Ev(Pending::Kind::Key, static_cast<int>(key), 0, down)); }
void Input::FeedMouseMove(glm::vec2 position) {
    Pending e = Ev(Pending::Kind::MouseMove);
    e.position = position;
    Queue(e);
}
void Input::FeedMouseButton(int button, bool down) { Queue(Ev(Pending::Kind::MouseButton, button, 0, down)); }
void Input::FeedMouseScroll(glm::vec2 delta) {
    Pending e = Ev(Pending::Kind::MouseScroll);
    e.position = delta;
    Queue(e);
}
void Input::FeedMousePresent(bool present) { Queue(Ev(Pending::Kind::MousePresent, 0, 0, present)); }
void Input::FeedTouchBegan(int fingerId, glm::vec2 position, TouchType type) {
    Pending e = Ev(Pending::Kind::TouchBegan, fingerId);
    e.position = position;
    e.touchType = type;
    Queue(e);
}
void Input::FeedTouchMoved(int fingerId, glm::vec2 position) {
    Pending e = Ev(Pending::Kind::TouchMoved, fingerId);
    e.position = position;
    Queue(e);
}
void Input::FeedTouchEnded(int fingerId, glm::vec2 position, bool cancelled) {
    Pending e = Ev(Pending::Kind::TouchEnded, fingerId, 0, cancelled);
    e.position = position;
    Queue(e);
}
// The id is the device's own and must match in later button, axis and removal events; the number
// the game sees is the slot.
void Input::FeedJoystickAdded(int instanceId, std::string name) {
    Pending e = Ev(Pending::Kind::JoyAdded, instanceId);
    e.name = std::move(name);
    Queue(e);
}
void Input::FeedJoystickRemoved(int instanceId) { Queue(Ev(Pending::Kind::JoyRemoved, instanceId)); }
void Input::FeedJoystickButton(int instanceId, int button, bool down) {
    Queue(Ev(Pending::Kind::JoyButton, instanceId, button, down));
}
void Input::FeedJoystickAxis(int instanceId, int axis, float value) {
    Pending e = Ev(Pending::Kind::JoyAxis, instanceId, axis);
    e.value = value;
    Queue(e);
}
void Input::FeedFocus(bool focused) { Queue(Ev(Pending::Kind::Focus, 0, 0, focused)); }

}  // namespace engine
