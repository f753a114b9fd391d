/*
 * Turns the JSON of an animation clip into curves and time-ordered events, and supplies the
 * resource loader for such files. The loader parses the bytes, hands the document to Parse and
 * names the finished clip after its path. Parse is strict: an unknown key, a wrong type or a
 * missing required member rejects the whole clip. The reader tracks the current place by Push and
 * Pop, which must stay paired on the paths that go on reading.
 */
#include "engine/anim/AnimationClip.h"
#include "engine/io/JsonRead.h"

#include <algorithm>

namespace engine {

namespace {

std::string FirstError(const FieldReader& r) { return r.Errors().empty() ? "malformed clip" : r.Errors().front(); }

}  // namespace

bool AnimationClip::Parse(const std::string& source, const Json& data, AnimationClip& out, std::string& error) {
    FieldReader r(source, nullptr);
    // Failing paths may return without popping, because the reader is local and is dropped with
    // them. Only the first error is passed on.
    auto fail = [&] {
        error = FirstError(r);
        return false;
    };
    if (!data.is_object()) {
        r.Error("an animation clip is a JSON object");
        return fail();
    }
    if (!CheckKnownKeys(data, {"length", "loop", "curves", "events"}, r)) return fail();
    // Everything is read into a local clip, so a failure leaves the caller's clip untouched.
    AnimationClip clip;
    bool hasLength = data.contains("length");
    if (hasLength) {
        r.Push("length");
        bool ok = FieldCodec<float>::Read(data["length"], clip.length, r);
        if (ok && clip.length < 0) {
            r.Error("the length cannot be negative");
            ok = false;
        }
        r.Pop();
        if (!ok) return fail();
    }
    if (data.contains("loop")) {
        r.Push("loop");
        bool ok = FieldCodec<bool>::Read(data["loop"], clip.loop, r);
        r.Pop();
        if (!ok) return fail();
    }
    // The latest curve key or event time seen so far, used as the length when the file gives none.
    float last = 0;
    if (data.contains("curves")) {
        const Json& curves = data["curves"];
        r.Push("curves");
        if (!curves.is_array()) {
            r.Error("expected a list of curves");
            return fail();
        }
        for (size_t i = 0; i < curves.size(); ++i) {
            r.Push(std::to_string(i));
            const Json& c = curves[i];
            if (!c.is_object()) {
                r.Error("expected a curve binding { path, type, property, curve }");
                return fail();
            }
            if (!CheckKnownKeys(c, {"path", "type", "property", "curve"}, r)) return fail();
            AnimationBinding b;
            if (!ReadMember(c, "path", b.path, r, false) || !ReadMember(c, "type", b.type, r, false) ||
                !ReadMember(c, "property", b.property, r, true))
                return fail();
            // A binding without a type drives the Transform, except "active", which keeps its type
            // empty.
            if (b.type.empty() && b.property != "active") b.type = "Transform";
            if (!c.contains("curve")) {
                r.Error("missing \"curve\"");
                return fail();
            }
            r.Push("curve");
            if (!FieldCodec<AnimationCurve>::Read(c["curve"], b.curve, r)) return fail();
            r.Pop();
            // Taken before the binding is moved into the list, since its curve may be empty
            // afterwards.
            last = std::max(last, b.curve.LastKeyTime());
            clip.curves.push_back(std::move(b));
            r.Pop();
        }
        r.Pop();
    }
    if (data.contains("events")) {
        const Json& events = data["events"];
        r.Push("events");
        if (!events.is_array()) {
            r.Error("expected a list of events");
            return fail();
        }
        for (size_t i = 0; i < events.size(); ++i) {
            r.Push(std::to_string(i));
            const Json& e = events[i];
            if (!e.is_object()) {
                r.Error("expected an event { time, call, arg }");
                return fail();
            }
            if (!CheckKnownKeys(e, {"time", "call", "arg"}, r)) return fail();
            AnimationEvent ev;
            if (!e.contains("time") || !JsonTo(e["time"], ev.time) || ev.time < 0) {
                r.Error("an event needs a \"time\" of at least 0");
                return fail();
            }
            if (!ReadMember(e, "call", ev.call, r, true)) return fail();
            if (ev.call.empty()) {
                r.Error("an event needs an operation name in \"call\"");
                return fail();
            }
            if (e.contains("arg")) {
                const Json& a = e["arg"];
                int i = 0;
                float f = 0;
                // Whole numbers are tried first, so 3 becomes an int and 3.0 a float. An integer
                // that does not convert to int is tried as a float, and null leaves the argument
                // unset.
                if ((a.is_number_integer() || a.is_number_unsigned()) && JsonTo(a, i)) ev.arg = i;
                else if (a.is_number() && JsonTo(a, f)) ev.arg = f;
                else if (a.is_string()) ev.arg = a.get<std::string>();
                else if (!a.is_null()) {
                    r.Push("arg");
                    r.Error("an event argument is an int, a float or a string");
                    return fail();
                }
            }
            last = std::max(last, ev.time);
            clip.events.push_back(std::move(ev));
            r.Pop();
        }
        r.Pop();
        // Events may stand in any order in the file. The stable sort keeps those with equal times
        // in the order they were written.
        std::stable_sort(clip.events.begin(), clip.events.end(),
                         [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
    }
    // With the last key at 1.5 and an event at 2, the length becomes 2. A length given in the file
    // is kept, even if keys or events lie beyond it.
    if (!hasLength) clip.length = last;
    out = std::move(clip);
    return true;
}

ResourceLoader AnimationClip::MakeLoader() {
    ResourceLoader loader;
    loader.extensions = {".anim.json"};
    loader.read = [](const ResourceFile& file, std::vector<uint8_t>&& bytes, std::string& error) -> std::shared_ptr<void> {
        // Exceptions are turned off here, so broken JSON comes back as a discarded value and is
        // reported through the error text.
        Json data = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
        if (data.is_discarded()) {
            error = file.file + ": not valid JSON";
            return nullptr;
        }
        auto clip = std::make_shared<AnimationClip>();
        std::string why;
        if (!Parse(file.file, data, *clip, why)) {
            error = why;
            return nullptr;
        }
        // The name is the last part of the path: "Cars/Idle" gives "Idle". Without a slash, rfind
        // gives npos, which wraps to 0 when 1 is added, so the whole path is used.
        clip->name = file.path.substr(file.path.rfind('/') + 1);
        return clip;
    };
    return loader;
}

}  // namespace engine
