/*
 * Runs layered state machines over animation clips and writes the sampled result to the object
 * hierarchy. Setters store parameters as floats, and the first use after a controller change
 * rebuilds that run state. Evaluate advances each layer, queueing the clip events passed and
 * starting any transition that has become ready; ApplyPose then samples the active states into one
 * value per bound key and applies them, and the queued events are sent last. Bindings from clips
 * to scene objects are cached per clip, while key slots last as long as the animator's pose lists.
 */
#include "engine/anim/Animator.h"

#include <algorithm>
#include <cmath>

#include "engine/anim/AnimatedProperties.h"
#include "engine/core/KeptScratch.h"
#include "engine/core/Log.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/time/Time.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(Animator, "Animator");


// One curve of a clip, bound to what it drives on this animator's hierarchy.
struct Animator::Resolved {
    enum class Kind { Property, Active, Enabled, Euler } kind = Kind::Property;
    // Points into the clip's own curve list, so that list must not be reallocated or freed while
    // the binding is cached.
    const AnimationCurve* curve = nullptr;
    Ref<Component> component;  // Property, Enabled, Euler (the Transform)
    Ref<SceneObject> object;   // Active
    const anim::AnimatedProperty* property = nullptr;
    int axis = 0;              // Euler
    std::string key;           // the same target and property in two clips share a key
    size_t slot = 0;           // the key's place in the animator's list of keys
};

struct Animator::PoseLists {
    // A pose pass: the value of each key sampled (later layers override), and what it sets.
    struct Pass {
        struct Sample {
            const Resolved* binding = nullptr;
            float value = 0;
        };
        struct Euler {
            Transform* transform;
            glm::vec3 angles;
            int mask;
        };
        std::vector<Sample> samples;  // by slot
        // A sample counts only when its stamp equals the current pass number. Starting a pass
        // therefore costs one increment instead of clearing each slot, and a value left from an
        // earlier pass is never mistaken for a new one.
        std::vector<uint32_t> stamp;  // by slot: the pass that set it
        uint32_t pass = 0;
        std::vector<size_t> touched;  // the slots set in this pass
        std::vector<Euler> euler;
        std::vector<std::pair<Ref<SceneObject>, bool>> activity;  // applied last: it runs callbacks
    };
    std::unordered_map<std::string, size_t> slots;  // key -> slot
    // Pointers to the map's keys stay valid because unordered_map does not move its elements when
    // it rehashes.
    std::vector<const std::string*> names;          // by slot (the map's own keys)
    std::vector<uint32_t> rank;                     // by slot: its place among the keys in text order
    KeptScratch<Pass> passes;  // a callback a pass runs may ask for another pass
};

// Gives a key its permanent slot, adding one when the key is new. Slots are not removed when
// bindings are cleared, so a rebuilt binding finds its old slot. A new key can fall anywhere in
// text order, so all ranks are worked out again: "b" then "a" get slots 0 and 1, but ranks 1 and
// 0.
size_t Animator::SlotOf(const std::string& key) {
    if (!pose) pose = std::make_shared<PoseLists>();
    auto [it, added] = pose->slots.emplace(key, pose->names.size());
    if (added) {
        pose->names.push_back(&it->first);
        std::vector<size_t> order(pose->names.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return *pose->names[a] < *pose->names[b]; });
        pose->rank.resize(order.size());
        for (size_t i = 0; i < order.size(); ++i) pose->rank[order[i]] = static_cast<uint32_t>(i);
    }
    return it->second;
}

void Animator::Describe(Fields<Animator>& f) {
    f.Field("controller", &Animator::controller);
    f.Field("speed", &Animator::speed);
    f.Field("updateMode", &Animator::updateMode);
    f.Operation("SetTrigger", &Animator::SetTrigger);
    f.Operation("ResetTrigger", &Animator::ResetTrigger);
}

// Constructor and destructor are defined here, where Resolved is a complete type, because the
// cached binding lists need its definition to destroy their elements.
Animator::Animator() = default;
Animator::~Animator() = default;

std::vector<Ref<Animator>>& Animator::Active() {
    static std::vector<Ref<Animator>> list;
    return list;
}

// Drops handles whose animator is gone before adding this one. The binding cache is emptied too,
// so the next pose looks up targets afresh and picks up objects or components added to the
// hierarchy since.
void Animator::OnEnable() {
    auto& list = Active();
    list.erase(std::remove_if(list.begin(), list.end(), [](const Ref<Animator>& a) { return !a; }), list.end());
    list.emplace_back(this);
    // Enabling starts again from the entry states (with the parameters as they are).
    for (auto& l : layers) l = LayerRun{};
    bindings.clear();
}

void Animator::OnDisable() {
    auto& list = Active();
    list.erase(std::remove_if(list.begin(), list.end(), [this](const Ref<Animator>& a) { return !a || a.Get() == this; }),
               list.end());
}

void Animator::SetController(std::shared_ptr<AnimatorController> value) {
    controller = std::move(value);
    Restart();
}

// Takes the controller as the one in use and sizes values and layers to match it. Parameter and
// layer indexes are positions in that controller's lists, so everything indexed by them has to be
// rebuilt together. With no controller all lists stay empty.
void Animator::Restart() {
    bound = controller;
    values.clear();
    layers.clear();
    bindings.clear();
    if (!bound) return;
    for (const auto& p : bound->parameters) values.push_back(p.defaultValue);
    layers.resize(bound->layers.size());
}

// The controller field can also be filled from data without SetController, so a change is noticed
// here by comparison. Code that changes parameters or steps layers must call this first; otherwise
// its indexes could belong to the previous controller.
bool Animator::Ready() {
    if (bound != controller) Restart();
    return bound != nullptr;
}

// Gives the parameter's index, or -1. A parameter of another type counts as missing, so SetBool on
// a trigger logs a warning and changes nothing.
int Animator::Param(const std::string& name, AnimatorParameterType type, const char* what) const {
    if (!controller) return -1;
    int i = controller->FindParameter(name);
    if (i < 0 || controller->parameters[static_cast<size_t>(i)].type != type) {
        LogWarning("animator on " + Owner().Name() + ": no " + what + " parameter \"" + name + "\"");
        return -1;
    }
    return i;
}

void Animator::SetTrigger(const std::string& name) {
    if (!Ready()) return;
    if (int i = Param(name, AnimatorParameterType::Trigger, "trigger"); i >= 0) values[static_cast<size_t>(i)] = 1;
}
void Animator::ResetTrigger(const std::string& name) {
    if (!Ready()) return;
    if (int i = Param(name, AnimatorParameterType::Trigger, "trigger"); i >= 0) values[static_cast<size_t>(i)] = 0;
}
void Animator::SetBool(const std::string& name, bool value) {
    if (!Ready()) return;
    if (int i = Param(name, AnimatorParameterType::Bool, "bool"); i >= 0) values[static_cast<size_t>(i)] = value ? 1.f : 0.f;
}
void Animator::SetFloat(const std::string& name, float value) {
    if (!Ready()) return;
    if (int i = Param(name, AnimatorParameterType::Float, "float"); i >= 0) values[static_cast<size_t>(i)] = value;
}
void Animator::SetInteger(const std::string& name, int value) {
    if (!Ready()) return;
    if (int i = Param(name, AnimatorParameterType::Int, "int"); i >= 0) values[static_cast<size_t>(i)] = static_cast<float>(value);
}
// The getters are const and cannot rebuild the run state. Until a setter, Play or Evaluate has
// taken up a changed controller they give false or 0 without a warning, since the stored values
// still belong to the old one.
bool Animator::GetBool(const std::string& name) const {
    int i = bound == controller ? Param(name, AnimatorParameterType::Bool, "bool") : -1;
    return i >= 0 && values[static_cast<size_t>(i)] != 0;
}
float Animator::GetFloat(const std::string& name) const {
    int i = bound == controller ? Param(name, AnimatorParameterType::Float, "float") : -1;
    return i >= 0 ? values[static_cast<size_t>(i)] : 0.f;
}
int Animator::GetInteger(const std::string& name) const {
    int i = bound == controller ? Param(name, AnimatorParameterType::Int, "int") : -1;
    return i >= 0 ? static_cast<int>(values[static_cast<size_t>(i)]) : 0;
}
bool Animator::HasParameter(const std::string& name) const { return controller && controller->FindParameter(name) >= 0; }

// Cuts straight to a state: the reset drops any running transition on the layer. The start is a
// fraction of the state's length, so 0.5 in a two-second clip starts at 1 second. The pose itself
// changes only at the next Evaluate.
void Animator::Play(std::string_view state, int layer, float normalizedTime) {
    if (!Ready() || layer < 0 || layer >= static_cast<int>(layers.size())) return;
    const AnimatorLayer& l = bound->layers[static_cast<size_t>(layer)];
    int s = l.FindState(state);
    if (s < 0) {
        LogWarning("animator on " + Owner().Name() + ": no state \"" + std::string(state) + "\"");
        return;
    }
    LayerRun& run = layers[static_cast<size_t>(layer)];
    run = LayerRun{};
    run.current.state = s;
    run.current.time = normalizedTime * StateLength(l.states[static_cast<size_t>(s)]);
}

int Animator::LayerCount() const { return bound == controller && bound ? static_cast<int>(bound->layers.size()) : 0; }

std::string Animator::CurrentStateName(int layer) const {
    if (layer < 0 || layer >= LayerCount()) return {};
    const LayerRun& run = layers[static_cast<size_t>(layer)];
    const AnimatorLayer& l = bound->layers[static_cast<size_t>(layer)];
    // Before its first step a layer has no current state, so the entry state it is about to begin
    // in is reported.
    int s = run.current.state >= 0 ? run.current.state : l.entry;
    return l.states[static_cast<size_t>(s)].name;
}

bool Animator::IsInState(std::string_view state, int layer) const {
    return LayerCount() > layer && CurrentStateName(layer) == state;
}

float Animator::NormalizedTime(int layer) const {
    if (layer < 0 || layer >= LayerCount()) return 0;
    const LayerRun& run = layers[static_cast<size_t>(layer)];
    if (run.current.state < 0) return 0;
    const AnimatorLayer& l = bound->layers[static_cast<size_t>(layer)];
    // The time is not wrapped for looping clips: 2.5 means halfway through the third loop.
    return run.current.time / StateLength(l.states[static_cast<size_t>(run.current.state)]);
}

bool Animator::IsInTransition(int layer) const {
    return layer >= 0 && layer < LayerCount() && layers[static_cast<size_t>(layer)].next.state >= 0;
}

std::string Animator::NextStateName(int layer) const {
    if (!IsInTransition(layer)) return {};
    return bound->layers[static_cast<size_t>(layer)].states[static_cast<size_t>(layers[static_cast<size_t>(layer)].next.state)].name;
}

float Animator::StateLength(const AnimatorState& s) const {
    // A state without a clip (or with an empty one) lasts a second, so exit times still mean something.
    float len = s.clip ? s.clip->Length() : 0;
    // The result is above zero in every case, which lets callers divide by it to get normalized
    // time.
    return len > 0 ? len : 1.0f;
}

float Animator::StateSpeed(const AnimatorState& s) const {
    float v = s.speed;
    // The parameter multiplies the state's own speed: speed 2 with a parameter of 0.5 plays at 1.
    // Zero holds the state still, and a negative product runs it backwards.
    if (s.speedParameter >= 0) v *= values[static_cast<size_t>(s.speedParameter)];
    return v;
}

// Moves a state's time on and queues the events it passes. Time is left unwrapped and unclamped,
// because exit times and loop counting need the full value; ApplyPose maps it into the clip.
// Running backwards fires no events.
void Animator::StepState(const AnimatorLayer& layer, StateRun& run, float dt, std::vector<PendingEvent>& events) {
    const AnimatorState& s = layer.states[static_cast<size_t>(run.state)];
    const float prev = run.time;
    const float now = prev + dt * StateSpeed(s);
    const bool fresh = run.fresh;
    run.time = now;
    run.fresh = false;
    if (!s.clip || s.clip->events.empty() || now < prev) return;
    const AnimationClip& clip = *s.clip;
    const float len = clip.Length();
    // Fires each event once per pass whose time lies in (prev, now]; a fresh state includes prev.
    auto inWindow = [&](float t) { return (t > prev || (fresh && t >= prev)) && t <= now; };
    if (clip.Loop() && len > 0) {
        long firstPass = static_cast<long>(std::floor(prev / len));
        long lastPass = static_cast<long>(std::floor(now / len));
        // Each loop the step touches is searched, so a long step misses none. With a one-second
        // clip, an event at 0.25 and a step from 0.9 to 1.3, pass 0 gives 0.25, outside the
        // window, and pass 1 gives 1.25, which fires.
        for (long pass = firstPass; pass <= lastPass; ++pass) {
            for (const AnimationEvent& e : clip.events) {
                if (e.time > len) continue;
                if (inWindow(static_cast<float>(pass) * len + e.time)) events.push_back({e.call, e.arg});
            }
        }
    } else {
        if (prev > len && !fresh) return;
        for (const AnimationEvent& e : clip.events) {
            if (e.time > len) continue;
            if (inWindow(e.time)) events.push_back({e.call, e.arg});
        }
    }
}

// True when all conditions hold and, if there is an exit time, this step crossed it. prevN and
// newN are the source state's normalized times before and after the step. Without conditions the
// exit time alone decides; without either the transition is ready at once.
bool Animator::TransitionReady(const AnimatorTransition& t, const LayerRun& run, float prevN, float newN) const {
    for (const AnimatorCondition& c : t.conditions) {
        float v = values[static_cast<size_t>(c.parameter)];
        bool ok = false;
        switch (c.mode) {
            case ConditionMode::If: ok = v != 0; break;
            case ConditionMode::IfNot: ok = v == 0; break;
            case ConditionMode::Greater: ok = v > c.threshold; break;
            case ConditionMode::Less: ok = v < c.threshold; break;
            case ConditionMode::Equals: ok = static_cast<int>(v) == static_cast<int>(c.threshold); break;
            case ConditionMode::NotEquals: ok = static_cast<int>(v) != static_cast<int>(c.threshold); break;
        }
        if (!ok) return false;
    }
    if (t.hasExitTime) {
        const bool fresh = run.current.fresh;
        auto crossed = [&](float mark) { return (mark > prevN || (fresh && mark >= prevN)) && mark <= newN; };
        // An exit time below 1 recurs in each loop: with 0.75 and a step from 1.7 to 1.8, the mark
        // 1.75 is crossed. From 1 upwards it is a single point counted from the state's start, so
        // 2.5 is crossed once, in the third loop.
        if (t.exitTime < 1) {
            // Tested once on every loop of the source state.
            float first = std::floor(prevN);
            bool any = false;
            for (float k = first; k <= std::floor(newN) && !any; k += 1) any = crossed(k + t.exitTime);
            if (!any) return false;
        } else if (!crossed(t.exitTime)) {
            return false;
        }
    }
    return true;
}

void Animator::StartTransition(const AnimatorLayer& layer, LayerRun& run, const AnimatorTransition& t) {
    // Triggers are used up by the transition they fire.
    for (const AnimatorCondition& c : t.conditions) {
        // Only the triggers this transition tests are cleared. Another trigger that is set stays
        // set until a transition uses it or ResetTrigger is called.
        if (bound->parameters[static_cast<size_t>(c.parameter)].type == AnimatorParameterType::Trigger)
            values[static_cast<size_t>(c.parameter)] = 0;
    }
    const AnimatorState& target = layer.states[static_cast<size_t>(t.to)];
    StateRun next;
    next.state = t.to;
    next.time = t.offset * StateLength(target);
    // A duration that is not fixed is a fraction of the source state's length: 0.25 of a
    // two-second state blends for 0.5 seconds.
    float duration = t.fixedDuration
                         ? t.duration
                         : t.duration * StateLength(layer.states[static_cast<size_t>(run.current.state)]);
    if (duration <= 0) {
        // An instant change keeps the state it left for one pose. ApplyPose samples it before the
        // new state, so properties that only the old state animates still receive their value for
        // this step.
        run.left = run.current;
        run.current = next;
        run.next = StateRun{};
        run.elapsed = run.duration = 0;
        return;
    }
    run.next = next;
    run.elapsed = 0;
    run.duration = duration;
}

void Animator::Advance(size_t layerIndex, float dt, std::vector<PendingEvent>& events) {
    const AnimatorLayer& layer = bound->layers[layerIndex];
    LayerRun& run = layers[layerIndex];
    // The state left by an instant change is wanted for one pose only, so each step begins by
    // forgetting it.
    run.left = StateRun{};
    if (run.current.state < 0) {
        run.current = StateRun{};
        run.current.state = layer.entry;
    }
    const AnimatorState& cur = layer.states[static_cast<size_t>(run.current.state)];
    const float len = StateLength(cur);
    const float prevN = run.current.time / len;
    const bool wasFresh = run.current.fresh;
    StepState(layer, run.current, dt, events);
    const float newN = run.current.time / len;

    if (run.next.state >= 0) {
        StepState(layer, run.next, dt, events);
        // The absolute value lets a blend finish when the animator runs at a negative speed.
        run.elapsed += std::abs(dt);
        if (run.elapsed >= run.duration) {
            run.current = run.next;
            run.next = StateRun{};
            run.elapsed = run.duration = 0;
        }
        return;  // transitions are not interrupted
    }
    // The exit-time test needs to know whether the source state had begun before this step.
    LayerRun probe = run;
    probe.current.fresh = wasFresh;
    // Any-state transitions come before the state's own, and within each list the first ready one
    // wins, so list order is priority. At most one transition starts per layer in a step.
    for (const AnimatorTransition& t : layer.anyState) {
        if (t.to == run.current.state && !t.canTransitionToSelf) continue;
        if (TransitionReady(t, probe, prevN, newN)) {
            StartTransition(layer, run, t);
            return;
        }
    }
    for (const AnimatorTransition& t : cur.transitions) {
        if (TransitionReady(t, probe, prevN, newN)) {
            StartTransition(layer, run, t);
            return;
        }
    }
}

// Finds a clip's targets once and caches the result, including what was left out: a part added to
// the hierarchy later stays undriven until OnEnable or Restart empties the cache.
const std::vector<Animator::Resolved>& Animator::Bindings(const AnimationClip& clip) {
    auto it = bindings.find(&clip);
    if (it != bindings.end()) return it->second;
    std::vector<Resolved> out;
    for (const AnimationBinding& b : clip.curves) {
        SceneObject* target = b.path.empty() ? &Owner() : Owner().Find(b.path);
        if (!target) continue;  // missing parts of the hierarchy are skipped, as a partial rig would be
        Resolved r;
        r.curve = &b.curve;
        r.key = b.path + "|" + b.type + "|" + b.property;
        r.slot = SlotOf(r.key);
        if (b.property == "active" && b.type.empty()) {
            r.kind = Resolved::Kind::Active;
            r.object = target;
            out.push_back(std::move(r));
            continue;
        }
        const ComponentType* type = ComponentRegistry::Find(b.type);
        Component* c = type ? target->GetComponent(*type) : nullptr;
        if (!c) continue;
        r.component = c;
        if (b.property == "enabled") {
            r.kind = Resolved::Kind::Enabled;
        } else if (dynamic_cast<Transform*>(c) && b.property.rfind("localEulerAngles.", 0) == 0 &&
                   b.property.size() == 18 && b.property[17] >= 'x' && b.property[17] <= 'z') {
            r.kind = Resolved::Kind::Euler;
            r.axis = b.property[17] - 'x';
        } else {
            r.property = anim::AnimatedProperties::Find(*c, b.property);
            if (!r.property) {
                LogWarning("animation clip " + clip.name + ": " + b.type + " has no animatable property \"" +
                           b.property + "\"");
                continue;
            }
        }
        out.push_back(std::move(r));
    }
    return bindings.emplace(&clip, std::move(out)).first->second;
}

void Animator::ApplyPose() {
    // The samples go by key in text order, each Euler angle's transform by address, as a sorted
    // map of them would: a pass sets the same things in the same order whatever lists it keeps.
    if (!pose) pose = std::make_shared<PoseLists>();
    // This copy keeps the lists alive until the pass ends, even if a callback it sets off destroys
    // the animator.
    const std::shared_ptr<PoseLists> lists = pose;
    const KeptScratch<PoseLists::Pass>::Use use(lists->passes);
    PoseLists::Pass& p = *use;
    if (++p.pass == 0) {  // the stamps wrapped: none may look set
        std::fill(p.stamp.begin(), p.stamp.end(), 0u);
        p.pass = 1;
    }
    p.touched.clear();
    auto sampleState = [&](const AnimatorLayer& layer, const StateRun& run, float weight, bool blend) {
        const AnimatorState& s = layer.states[static_cast<size_t>(run.state)];
        if (!s.clip) return;
        const AnimationClip& clip = *s.clip;
        float len = clip.Length();
        float t = run.time;
        // The double fmod also brings negative times into the clip: -0.25 in a one-second loop
        // becomes 0.75. Clips that do not loop hold their first or last pose.
        if (len > 0) t = clip.Loop() ? std::fmod(std::fmod(t, len) + len, len) : std::clamp(t, 0.0f, len);
        const std::vector<Resolved>& resolved = Bindings(clip);
        // This has to follow Bindings, which may have just added slots. New stamps start at 0,
        // which no running pass uses as its number, so new slots read as unset.
        if (p.samples.size() < lists->names.size()) {
            p.samples.resize(lists->names.size());
            p.stamp.resize(lists->names.size(), 0u);
        }
        for (const Resolved& r : resolved) {
            float v = r.curve->Evaluate(t);
            PoseLists::Pass::Sample& sample = p.samples[r.slot];
            if (p.stamp[r.slot] == p.pass) {
                // Blending starts from whatever this pass has already stored, which may come from
                // a lower layer: 10 towards 20 at weight 0.25 gives 12.5. A key that nothing has
                // set yet takes the incoming value in full.
                if (blend) {
                    sample.value += (v - sample.value) * weight;
                } else {
                    sample = {&r, v};
                }
            } else {
                p.stamp[r.slot] = p.pass;
                p.touched.push_back(r.slot);
                sample = {&r, v};
            }
        }
    };
    for (size_t i = 0; i < layers.size(); ++i) {
        const LayerRun& run = layers[i];
        if (run.current.state < 0) continue;
        const AnimatorLayer& layer = bound->layers[i];
        if (run.left.state >= 0) sampleState(layer, run.left, 1, false);
        sampleState(layer, run.current, 1, false);
        if (run.next.state >= 0) sampleState(layer, run.next, run.duration > 0 ? run.elapsed / run.duration : 1, true);
    }
    const std::vector<uint32_t>& rank = lists->rank;
    std::sort(p.touched.begin(), p.touched.end(), [&](size_t a, size_t b) { return rank[a] < rank[b]; });
    p.euler.clear();
    p.activity.clear();
    for (size_t slot : p.touched) {
        const PoseLists::Pass::Sample& s = p.samples[slot];
        const Resolved& r = *s.binding;
        switch (r.kind) {
            case Resolved::Kind::Property:
                if (Component* c = r.component.Get()) r.property->set(*c, s.value);
                break;
            case Resolved::Kind::Enabled:
                if (Component* c = r.component.Get()) {
                    if (c->Enabled() != (s.value > 0.5f)) c->SetEnabled(s.value > 0.5f);
                }
                break;
            case Resolved::Kind::Euler:
                if (auto* t = static_cast<Transform*>(r.component.Get())) {
                    auto found = std::find_if(p.euler.begin(), p.euler.end(), [t](const PoseLists::Pass::Euler& e) { return e.transform == t; });
                    if (found == p.euler.end()) found = p.euler.insert(p.euler.end(), {t, glm::vec3(0), 0});
                    found->angles[r.axis] = s.value;
                    found->mask |= 1 << r.axis;
                }
                break;
            case Resolved::Kind::Active:
                p.activity.emplace_back(r.object, s.value > 0.5f);
                break;
        }
    }
    std::sort(p.euler.begin(), p.euler.end(),
              [](const PoseLists::Pass::Euler& a, const PoseLists::Pass::Euler& b) { return std::less<Transform*>()(a.transform, b.transform); });
    for (const PoseLists::Pass::Euler& e : p.euler) {
        glm::vec3 angles = e.angles;
        // Mask 7 has the bits of all three axes. If only y is animated the mask is 2, and x and z
        // are read from the transform so that writing the angles leaves them as they were.
        if (e.mask != 7) {
            glm::vec3 current = e.transform->LocalEulerAngles();
            for (int a = 0; a < 3; ++a)
                if (!(e.mask & (1 << a))) angles[a] = current[a];
        }
        e.transform->SetLocalEulerAngles(angles);
    }
    for (auto& [object, active] : p.activity) {
        // Setting only on a difference avoids needless activation callbacks. An earlier callback
        // in this loop may have destroyed an object, so each handle is checked again.
        if (SceneObject* o = object.Get(); o && o->ActiveSelf() != active) o->SetActive(active);
    }
    p.activity.clear();  // it holds no handles between frames
}

// Steps all layers before posing once, so a parameter change made by an event handler affects
// transitions from the next call on. Handlers run after the pose and see the objects already
// moved.
void Animator::Evaluate(float deltaTime) {
    if (!Ready()) return;
    Ref<Animator> self(this);
    std::vector<PendingEvent> events;
    const float dt = deltaTime * speed;
    for (size_t i = 0; i < layers.size(); ++i) Advance(i, dt, events);
    ApplyPose();
    // Events call the named operation on every component of this animator's object.
    for (const PendingEvent& e : events) {
        if (!self) return;
        Owner().SendMessage(e.call, e.arg);
    }
}

}  // namespace engine
