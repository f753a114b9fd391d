/*
 * Turns controller JSON into an `AnimatorController` whose states, parameters and transitions
 * refer to each other by index. Parameters are read first, then each layer's states, then that
 * layer's transitions, because each step looks up names the earlier ones stored. One reader is
 * passed through the helpers; a helper returns false at its first error, and `Parse` reports the
 * first error on record. The loader splits the job in two: `read` only decodes the JSON text,
 * while `finish` runs `Parse`, which may load further clips.
 */
#include "engine/anim/AnimatorController.h"
#include "engine/io/JsonRead.h"

namespace engine {

namespace {

// Shared by all the helpers of one parse, so errors gather in one list and `Push`/`Pop` keep one
// path to the current element. Most failing branches return without popping; that does no harm
// because the whole parse ends there and the reader is dropped.
struct Reader {
    FieldReader r;
    explicit Reader(const std::string& source) : r(source, nullptr) {}

    // Callers treat false as the end of the parse, so a misspelt key is rejected and not silently
    // ignored.
    bool Known(const Json& obj, std::initializer_list<const char*> names) { return CheckKnownKeys(obj, names, r); }
    // Callers put the default into `out` beforehand and count on an absent optional key leaving it
    // alone: `mode` starts as "if", `entry` as the first state's name.
    template <class T>
    bool Get(const Json& obj, const char* key, T& out, bool required = false) {
        return ReadMember(obj, key, out, r, required);
    }
};

// Matches exactly, case included; on false `out` keeps its old value and the caller reports the
// error.
bool ParseParameterType(const std::string& s, AnimatorParameterType& out) {
    if (s == "float") out = AnimatorParameterType::Float;
    else if (s == "int") out = AnimatorParameterType::Int;
    else if (s == "bool") out = AnimatorParameterType::Bool;
    else if (s == "trigger") out = AnimatorParameterType::Trigger;
    else return false;
    return true;
}

bool ParseMode(const std::string& s, ConditionMode& out) {
    static const std::pair<const char*, ConditionMode> modes[] = {
        {"if", ConditionMode::If},         {"ifNot", ConditionMode::IfNot},   {"greater", ConditionMode::Greater},
        {"less", ConditionMode::Less},     {"equals", ConditionMode::Equals}, {"notEquals", ConditionMode::NotEquals}};
    for (auto& [name, mode] : modes) {
        if (s == name) {
            out = mode;
            return true;
        }
    }
    return false;
}

// Resolves the target state and the parameters to indices, so `c.parameters` must be complete and
// `stateList` already checked by the first pass of `ParseLayer`. On false `out` may be half
// filled, and the caller must discard it.
bool ParseTransition(Reader& in, const Json& t, const AnimatorController& c, const AnimatorLayer& layer,
                     const Json& stateList, AnimatorTransition& out) {
    auto& r = in.r;
    if (!t.is_object()) {
        r.Error("expected a transition { to, conditions, exitTime, duration }");
        return false;
    }
    if (!in.Known(t, {"to", "conditions", "exitTime", "duration", "fixedDuration", "offset", "canTransitionToSelf"}))
        return false;
    std::string to;
    if (!in.Get(t, "to", to, true)) return false;
    // The raw JSON list is searched, but the index also holds for `layer.states`, which was filled
    // in the same order without gaps. The loop has no early exit; names are unique by now, so at
    // most one entry matches.
    out.to = -1;
    for (size_t i = 0; i < stateList.size(); ++i) {
        if (stateList[i].is_object() && stateList[i].value("name", std::string()) == to) out.to = static_cast<int>(i);
    }
    if (out.to < 0) {
        r.Push("to");
        r.Error("no state \"" + to + "\" in layer \"" + layer.name + "\"");
        r.Pop();
        return false;
    }
    // The key's presence decides, not its value: `"exitTime": 0` still makes this a transition
    // with an exit time.
    if (t.contains("exitTime")) {
        out.hasExitTime = true;
        if (!in.Get(t, "exitTime", out.exitTime)) return false;
        if (out.exitTime < 0) {
            r.Error("exitTime cannot be negative");
            return false;
        }
    }
    if (!in.Get(t, "duration", out.duration) || !in.Get(t, "fixedDuration", out.fixedDuration) ||
        !in.Get(t, "offset", out.offset) || !in.Get(t, "canTransitionToSelf", out.canTransitionToSelf))
        return false;
    if (out.duration < 0) {
        r.Error("duration cannot be negative");
        return false;
    }
    if (t.contains("conditions")) {
        const Json& list = t["conditions"];
        r.Push("conditions");
        if (!list.is_array()) {
            r.Error("expected a list of conditions");
            return false;
        }
        for (size_t i = 0; i < list.size(); ++i) {
            r.Push(std::to_string(i));
            const Json& cj = list[i];
            // The object test comes first, so `Known` never sees another kind of value. Only that
            // case adds a message here; a failed key check is left to `CheckKnownKeys` to report.
            if (!cj.is_object() || !in.Known(cj, {"parameter", "mode", "threshold"})) {
                if (!cj.is_object()) r.Error("expected a condition { parameter, mode, threshold }");
                return false;
            }
            AnimatorCondition cond;
            // With "if" as the default, `{ "parameter": "Open" }` is enough for a bool or trigger.
            // The same short form on a float parameter fails the type check below.
            std::string param, mode = "if";
            if (!in.Get(cj, "parameter", param, true) || !in.Get(cj, "mode", mode) ||
                !in.Get(cj, "threshold", cond.threshold))
                return false;
            cond.parameter = c.FindParameter(param);
            if (cond.parameter < 0) {
                r.Error("no parameter \"" + param + "\"");
                return false;
            }
            if (!ParseMode(mode, cond.mode)) {
                r.Error("unknown mode \"" + mode + "\" (if, ifNot, greater, less, equals, notEquals)");
                return false;
            }
            // Bools and triggers must pair with if/ifNot, and numbers with the other modes. An int
            // with "equals" passes, since both flags are false and the type is Int; a float with
            // "equals" fails the second test; a bool with "greater" fails the first, as `flag` is
            // true and `modeFlag` false.
            auto type = c.parameters[static_cast<size_t>(cond.parameter)].type;
            bool flag = type == AnimatorParameterType::Bool || type == AnimatorParameterType::Trigger;
            bool modeFlag = cond.mode == ConditionMode::If || cond.mode == ConditionMode::IfNot;
            bool modeEq = cond.mode == ConditionMode::Equals || cond.mode == ConditionMode::NotEquals;
            if (flag != modeFlag || (modeEq && type != AnimatorParameterType::Int)) {
                r.Error("mode \"" + mode + "\" does not apply to parameter \"" + param + "\"");
                return false;
            }
            out.conditions.push_back(cond);
            r.Pop();
        }
        r.Pop();
    }
    // Tested after the list is read, so an empty `"conditions": []` counts as having none.
    if (!out.hasExitTime && out.conditions.empty()) {
        r.Error("a transition needs an exitTime or at least one condition");
        return false;
    }
    return true;
}

// A list of transitions (of one state, or from any state), appended to `into`.
bool ParseTransitionList(Reader& in, const Json& list, const AnimatorController& c, const AnimatorLayer& layer,
                         const Json& stateList, std::vector<AnimatorTransition>& into) {
    if (!list.is_array()) {
        in.r.Error("expected a list of transitions");
        return false;
    }
    for (size_t k = 0; k < list.size(); ++k) {
        in.r.Push(std::to_string(k));
        AnimatorTransition t;
        // A transition joins the list only once it has parsed completely; those before a failing
        // one stay in `into`, which belongs to a controller that is then thrown away.
        if (!ParseTransition(in, list[k], c, layer, stateList, t)) return false;
        into.push_back(t);
        in.r.Pop();
    }
    return true;
}

// Goes over the states twice, first to build them and then to read their transitions, so that "to"
// may name a state further down the list. Expects an empty `layer` and a controller whose
// parameters are already read.
bool ParseLayer(Reader& in, const Json& l, const AnimatorController& c, AnimatorLayer& layer) {
    auto& r = in.r;
    if (!l.is_object()) {
        r.Error("expected a layer { name, entry, states, anyState }");
        return false;
    }
    // "parameters" is allowed because a controller with a single layer passes its whole document
    // here, and `Parse` has already read that key.
    if (!in.Known(l, {"name", "entry", "states", "anyState", "weight", "parameters", "layers"})) return false;
    if (!in.Get(l, "name", layer.name)) return false;
    if (!l.contains("states") || !l["states"].is_array() || l["states"].empty()) {
        r.Error("a layer needs a list of \"states\"");
        return false;
    }
    const Json& states = l["states"];
    r.Push("states");
    for (size_t i = 0; i < states.size(); ++i) {
        r.Push(std::to_string(i));
        const Json& s = states[i];
        if (!s.is_object()) {
            r.Error("expected a state { name, clip, speed, transitions }");
            return false;
        }
        if (!in.Known(s, {"name", "clip", "speed", "speedParameter", "transitions"})) return false;
        AnimatorState state;
        if (!in.Get(s, "name", state.name, true) || !in.Get(s, "speed", state.speed)) return false;
        // Only the states added so far are searched, so the second of two equal names is the one
        // reported. Transitions and the entry look states up by name and need them unique.
        if (layer.FindState(state.name) >= 0) {
            r.Error("two states are named \"" + state.name + "\"");
            return false;
        }
        if (s.contains("speedParameter")) {
            std::string p;
            if (!in.Get(s, "speedParameter", p)) return false;
            state.speedParameter = c.FindParameter(p);
            // The sign test must stay first: it keeps a -1 from being used as an index into
            // `parameters`.
            if (state.speedParameter < 0 ||
                c.parameters[static_cast<size_t>(state.speedParameter)].type != AnimatorParameterType::Float) {
                r.Error("speedParameter \"" + p + "\" is not a float parameter");
                return false;
            }
        }
        // A string names a clip resource and an object is a clip written in place. Null is treated
        // like a missing key: the state has no clip.
        if (s.contains("clip")) {
            const Json& clip = s["clip"];
            r.Push("clip");
            if (clip.is_string()) {
                std::string path = clip.get<std::string>();
                // `rfind` with position 0 can match only at the start, so this is a prefix test.
                // "res:Props/Chest/Closed" becomes "Props/Chest/Closed", and a path without the
                // prefix is used as written.
                if (path.rfind("res:", 0) == 0) path.erase(0, 4);
                state.clip = Resources::Load<AnimationClip>(path);
                if (!state.clip) {
                    r.Error("no animation clip at \"" + path + "\"");
                    return false;
                }
            } else if (clip.is_object()) {
                // An inline clip is created for this state alone and does not go through
                // `Resources`. The source and location are handed to the clip parser so that it
                // can tell where in the controller the clip stands.
                auto inline_clip = std::make_shared<AnimationClip>();
                std::string why;
                if (!AnimationClip::Parse(r.Source() + ": " + r.Location(), clip, *inline_clip, why)) {
                    r.Error(why);
                    return false;
                }
                // Set after `Parse`, so the state's name is the one that stays.
                inline_clip->name = state.name;
                state.clip = inline_clip;
            } else if (!clip.is_null()) {
                r.Error("expected \"res:Path\" of a clip, or a clip");
                return false;
            }
            r.Pop();
        }
        // Each entry is either appended or ends the parse, which keeps position i in the JSON
        // equal to index i in `layer.states`. The second pass and the transition targets depend on
        // this.
        layer.states.push_back(std::move(state));
        r.Pop();
    }
    // Transitions once every state is known.
    for (size_t i = 0; i < states.size(); ++i) {
        if (!states[i].contains("transitions")) continue;
        r.Push(std::to_string(i));
        r.Push("transitions");
        // The last argument refers into `layer.states`, so that vector must not grow during this
        // call; the transition parser only reads the layer.
        if (!ParseTransitionList(in, states[i]["transitions"], c, layer, states, layer.states[i].transitions))
            return false;
        r.Pop();
        r.Pop();
    }
    r.Pop();
    if (l.contains("anyState")) {
        r.Push("anyState");
        if (!ParseTransitionList(in, l["anyState"], c, layer, states, layer.anyState)) return false;
        r.Pop();
    }
    // The first state is the default entry; `front()` is valid because an empty list was refused
    // above.
    std::string entry = layer.states.front().name;
    if (!in.Get(l, "entry", entry)) return false;
    layer.entry = layer.FindState(entry);
    if (layer.entry < 0) {
        r.Push("entry");
        r.Error("no state \"" + entry + "\"");
        r.Pop();
        return false;
    }
    return true;
}

}  // namespace

// Exact, case-sensitive search that returns the first match, or -1 when there is none. Callers
// must test for -1 before indexing.
int AnimatorLayer::FindState(std::string_view stateName) const {
    for (size_t i = 0; i < states.size(); ++i)
        if (states[i].name == stateName) return static_cast<int>(i);
    return -1;
}

// Also used while the list is still being filled, where it sees only the parameters read so far;
// that is how duplicates are found.
int AnimatorController::FindParameter(std::string_view parameterName) const {
    for (size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i].name == parameterName) return static_cast<int>(i);
    return -1;
}

// Builds a local controller and moves it to `out` at the very end, so a failed parse leaves `out`
// untouched. `error` is written only on failure.
bool AnimatorController::Parse(const std::string& source, const Json& data, AnimatorController& out,
                               std::string& error) {
    Reader in(source);
    auto& r = in.r;
    // The first error is the one nearest the cause. The fallback text covers a helper that
    // returned false without recording anything.
    auto fail = [&] {
        error = r.Errors().empty() ? source + ": malformed controller" : r.Errors().front();
        return false;
    };
    if (!data.is_object()) {
        r.Error("an animator controller is a JSON object");
        return fail();
    }
    AnimatorController c;
    if (data.contains("parameters")) {
        const Json& list = data["parameters"];
        r.Push("parameters");
        if (!list.is_array()) {
            r.Error("expected a list of parameters");
            return fail();
        }
        for (size_t i = 0; i < list.size(); ++i) {
            r.Push(std::to_string(i));
            const Json& p = list[i];
            if (!p.is_object()) {
                r.Error("expected a parameter { name, type, default }");
                return fail();
            }
            if (!in.Known(p, {"name", "type", "default"})) return fail();
            AnimatorParameter param;
            std::string type;
            if (!in.Get(p, "name", param.name, true) || !in.Get(p, "type", type, true)) return fail();
            if (!ParseParameterType(type, param.type)) {
                r.Error("unknown parameter type \"" + type + "\" (float, int, bool, trigger)");
                return fail();
            }
            if (c.FindParameter(param.name) >= 0) {
                r.Error("two parameters are named \"" + param.name + "\"");
                return fail();
            }
            if (p.contains("default")) {
                const Json& d = p["default"];
                // All parameter types share one float default, so true is stored as 1 and false as
                // 0. A number must also convert to float, or it is refused like a string would be.
                if (d.is_boolean()) param.defaultValue = d.get<bool>() ? 1.0f : 0.0f;
                else if (float f = 0; d.is_number() && JsonTo(d, f)) param.defaultValue = f;
                else {
                    r.Error("a default is a number or a bool");
                    return fail();
                }
            }
            // The position in this list becomes the index that conditions and `speedParameter`
            // store, so the order must not change afterwards.
            c.parameters.push_back(param);
            r.Pop();
        }
        r.Pop();
    }
    if (data.contains("layers")) {
        if (data.contains("states")) {
            r.Error("give either \"layers\" or one layer's \"states\", not both");
            return fail();
        }
        // With a layer list, keys such as "entry" or "anyState" at the top level would belong to
        // no layer, so only these two are accepted.
        if (!in.Known(data, {"parameters", "layers"})) return fail();
        const Json& list = data["layers"];
        r.Push("layers");
        if (!list.is_array() || list.empty()) {
            r.Error("expected a list of layers");
            return fail();
        }
        for (size_t i = 0; i < list.size(); ++i) {
            r.Push(std::to_string(i));
            AnimatorLayer layer;
            if (!ParseLayer(in, list[i], c, layer)) return fail();
            // Unnamed layers are named by position: index 0 becomes "Base", index 2 becomes "Layer
            // 2".
            if (layer.name.empty()) layer.name = i == 0 ? "Base" : "Layer " + std::to_string(i);
            c.layers.push_back(std::move(layer));
            r.Pop();
        }
        r.Pop();
    } else {
        // The document itself is the layer. Its keys are checked by `ParseLayer`, and no path is
        // pushed since its members sit at the top level.
        AnimatorLayer layer;
        if (!ParseLayer(in, data, c, layer)) return fail();
        if (layer.name.empty()) layer.name = "Base";
        c.layers.push_back(std::move(layer));
    }
    out = std::move(c);
    return true;
}

ResourceLoader AnimatorController::MakeLoader() {
    ResourceLoader loader;
    loader.extensions = {".controller.json"};
    loader.read = [](const ResourceFile& file, std::vector<uint8_t>&& bytes, std::string& error) -> std::shared_ptr<void> {
        // The final false turns exceptions off: malformed text yields a discarded value, which is
        // tested next.
        auto data = std::make_shared<Json>(Json::parse(bytes.begin(), bytes.end(), nullptr, false));
        if (data->is_discarded()) {
            error = file.file + ": not valid JSON";
            return nullptr;
        }
        return data;
    };
    // Clips load through the resource cache, on the main thread.
    loader.finish = [](const ResourceFile& file, std::shared_ptr<void> read, std::string& error) -> std::shared_ptr<void> {
        // `read` arrives as an untyped pointer, so the cast below is right only while the `read`
        // step keeps storing a `Json`.
        auto controller = std::make_shared<AnimatorController>();
        if (!Parse(file.file, *std::static_pointer_cast<Json>(read), *controller, error)) return nullptr;
        // Keeps the part after the last slash: "Props/Chest" gives "Chest". Without a slash
        // `rfind` returns `npos`, and adding 1 wraps to 0, so the whole path is kept.
        controller->name = file.path.substr(file.path.rfind('/') + 1);
        return controller;
    };
    return loader;
}

}  // namespace engine
