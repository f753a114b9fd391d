/*
 * Converts between JSON data and the registered fields of engine objects, and resolves the object
 * references and event bindings that the data contains. A field list looks up a reader for a key
 * found in the data, and the codecs turn single values into C++ types, reporting problems to the
 * shared reader instead of throwing. The reader's location is pushed and popped around nested
 * values, so the two calls must stay paired. References travel as text: the writer emits a path
 * below its root or an index into a list of outside objects, and the reader turns either form back
 * into an object. Work that was put off while reading runs only when the deferred list is
 * resolved.
 */
#include "engine/scene/Fields.h"

#include "engine/core/Log.h"
#include "engine/scene/RefFields.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"

namespace engine {

// Only collects the message, so reading goes on and one pass can gather several problems. The text
// is "source: location: what", or "source: what" while no location is pushed.
void FieldReader::Error(const std::string& what) {
    errors.push_back(source + (location.empty() ? "" : ": " + location) + ": " + what);
}

void FieldReader::ResolveDeferred() {
    // The list is moved out before it runs, because a callback gets this reader and may defer more
    // work. Such additions land in the emptied list and wait for another call instead of
    // disturbing this loop.
    auto pending = std::move(deferred);
    deferred.clear();
    for (auto& fn : pending) fn(*this);
}

// Takes the reference without its leading "@". "#12" is built digit by digit (1, then 1 * 10 + 2)
// and picks entry 12 of the externals; a non-digit or an index past the end gives null. Other text
// is a path from the root, or goes to the resolver when there is no root.
SceneObject* FieldReader::ResolveObject(const std::string& reference) {
    if (!reference.empty() && reference[0] == '#') {
        size_t index = 0;
        for (size_t i = 1; i < reference.size(); ++i) {
            if (reference[i] < '0' || reference[i] > '9') return nullptr;
            index = index * 10 + static_cast<size_t>(reference[i] - '0');
        }
        return index < externals.size() ? externals[index].Get() : nullptr;
    }
    if (!root) return resolver ? resolver(reference) : nullptr;
    if (reference == "." || reference == "/") return root;
    return root->Find(reference);
}

namespace {
// Climbs from the target to the root, so names arrive innermost first and are joined in reverse:
// Hand, Arm becomes "Arm/Hand". The root's own name is left out, and the root itself gives ".".
std::string PathFrom(const SceneObject* root, const SceneObject* target) {
    std::vector<const std::string*> steps;
    for (const SceneObject* o = target; o && o != root; o = o->Parent()) steps.push_back(&o->Name());
    std::string path;
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
        if (!path.empty()) path += "/";
        path += **it;
    }
    return path.empty() ? "." : path;
}
}  // namespace

Json FieldWriter::ReferenceTo(const SceneObject* target, const std::string& typeName) const {
    if (!target) return Json();
    std::string ref;
    if (!root || !target->IsChildOf(root)) {
        // An object outside the root has no path from it, so it is appended and referred to by
        // position: the third entry becomes "@#2". Duplicates are not merged, and the order of the
        // list must be kept for the indexes to stay valid.
        externals.emplace_back(const_cast<SceneObject*>(target));
        ref = "@#";
        ref += std::to_string(externals.size() - 1);
    } else {
        ref = "@";
        ref += PathFrom(root, target);
    }
    if (!typeName.empty()) ref += ":" + typeName;
    return ref;
}

const FieldInfo* FieldList::FindField(std::string_view name) const {
    // Later registrations win, so a subclass can re-register a base field.
    for (auto it = fields.rbegin(); it != fields.rend(); ++it)
        if (it->name == name) return &*it;
    return nullptr;
}

const OperationInfo* FieldList::FindOperation(std::string_view name) const {
    for (auto it = operations.rbegin(); it != operations.rend(); ++it)
        if (it->name == name) return &*it;
    return nullptr;
}

// The data drives the loop: fields absent from it keep their current value, and an unknown key is
// reported without stopping the rest. Ignored keys are skipped before the lookup, so they raise no
// error.
void FieldList::ReadObject(void* object, const Json& data, FieldReader& reader,
                           const std::vector<std::string_view>& ignored) const {
    for (auto it = data.begin(); it != data.end(); ++it) {
        const std::string& key = it.key();
        bool skip = false;
        for (auto ig : ignored) skip |= key == ig;
        if (skip) continue;
        reader.Push(key);
        if (const FieldInfo* f = FindField(key)) {
            f->read(object, it.value(), reader);
        } else {
            reader.Error("unknown field");
        }
        reader.Pop();
    }
}

Json FieldList::WriteObject(const void* object, FieldWriter& writer) const {
    Json out = Json::object();
    // Runs in registration order, so when a name was registered twice the later entry overwrites
    // the earlier one, the same winner that FindField picks.
    for (const auto& f : fields) out[f.name] = f.write(object, writer);
    return out;
}

// Stops at the first unknown key, so at most one error is reported per call.
bool CheckKnownKeys(const Json& object, std::initializer_list<const char*> known, FieldReader& reader) {
    for (auto it = object.begin(); it != object.end(); ++it) {
        bool ok = false;
        for (const char* k : known) ok |= it.key() == k;
        if (!ok) {
            reader.Push(it.key());
            reader.Error("unknown field");
            reader.Pop();
            return false;
        }
    }
    return true;
}

bool FieldCodec<bool>::Read(const Json& v, bool& out, FieldReader& r) {
    if (v.is_boolean()) {
        out = v.get<bool>();
        return true;
    }
    // Integers count as flags: 0 is false, any other value true. A number written as 1.0 is not an
    // integer in JSON terms and is refused.
    if (v.is_number_integer()) {
        out = v.get<int64_t>() != 0;
        return true;
    }
    r.Error("expected true or false");
    return false;
}

bool FieldCodec<std::string>::Read(const Json& v, std::string& out, FieldReader& r) {
    if (v.is_string()) {
        out = v.get<std::string>();
        return true;
    }
    if (v.is_null()) {
        out.clear();
        return true;
    }
    r.Error("expected a string");
    return false;
}

namespace {
template <int N>
bool ReadFloats(const Json& v, float* out, FieldReader& r) {
    if (!v.is_array() || v.size() != N) {
        r.Error("expected an array of " + std::to_string(N) + " numbers");
        return false;
    }
    // Gathered in a local array first, so a bad element halfway leaves the output untouched.
    float read[N];
    for (int i = 0; i < N; ++i) {
        if (!JsonTo(v[i], read[i])) {
            r.Error("expected an array of " + std::to_string(N) + " finite numbers");
            return false;
        }
    }
    for (int i = 0; i < N; ++i) out[i] = read[i];
    return true;
}
}  // namespace

bool FieldCodec<glm::vec2>::Read(const Json& v, glm::vec2& out, FieldReader& r) {
    float f[2];
    if (!ReadFloats<2>(v, f, r)) return false;
    out = {f[0], f[1]};
    return true;
}
bool FieldCodec<glm::vec3>::Read(const Json& v, glm::vec3& out, FieldReader& r) {
    float f[3];
    if (!ReadFloats<3>(v, f, r)) return false;
    out = {f[0], f[1], f[2]};
    return true;
}
bool FieldCodec<glm::vec4>::Read(const Json& v, glm::vec4& out, FieldReader& r) {
    float f[4];
    if (!ReadFloats<4>(v, f, r)) return false;
    out = {f[0], f[1], f[2], f[3]};
    return true;
}

bool FieldCodec<glm::quat>::Read(const Json& v, glm::quat& out, FieldReader& r) {
    if (v.is_array() && v.size() == 4) {
        float f[4];
        if (!ReadFloats<4>(v, f, r)) return false;
        // Data holds x, y, z, w while the glm constructor takes w first, hence f[3] in front.
        // Normalising keeps it a rotation: [0, 0, 0, 2] becomes the identity.
        out = glm::normalize(glm::quat(f[3], f[0], f[1], f[2]));
        return true;
    }
    float e[3];
    if (!ReadFloats<3>(v, e, r)) return false;
    out = EulerToQuat({e[0], e[1], e[2]});
    return true;
}

// Writes the three-angle form even if the value was read from four numbers; Read accepts both.
Json FieldCodec<glm::quat>::Write(const glm::quat& v, FieldWriter&) {
    glm::vec3 e = QuatToEuler(v);
    return Json::array({e.x, e.y, e.z});
}

bool FieldCodec<Color>::Read(const Json& v, Color& out, FieldReader& r) {
    if (v.is_string()) {
        if (auto c = Color::FromHex(v.get<std::string>())) {
            out = *c;
            return true;
        }
        r.Error("expected a colour \"#rrggbb\" or \"#rrggbbaa\"");
        return false;
    }
    if (v.is_array() && (v.size() == 3 || v.size() == 4)) {
        // Alpha starts at 1, so a three-channel array such as [1, 0.5, 0] reads as opaque.
        float f[4] = {0, 0, 0, 1};
        for (size_t i = 0; i < v.size(); ++i) {
            if (!JsonTo(v[i], f[i])) {
                r.Error("expected colour channels as finite numbers");
                return false;
            }
        }
        out = {f[0], f[1], f[2], f[3]};
        return true;
    }
    r.Error("expected a colour \"#rrggbb\" or \"#rrggbbaa\"");
    return false;
}

// ---- references and event lists ----

bool detail::SplitReference(const Json& v, std::string& path, std::string& typeName, FieldReader& r) {
    // Null and empty text mean "no reference": they succeed and leave path and typeName as the
    // caller set them.
    if (v.is_null()) return true;
    if (!v.is_string()) {
        r.Error("expected a reference \"@Child/Path\"");
        return false;
    }
    std::string text = v.get<std::string>();
    if (text.empty()) return true;
    if (text[0] != '@') {
        r.Error("a reference starts with \"@\"");
        return false;
    }
    text.erase(0, 1);
    // The type name is copied before the text is cut at the colon. "@Arm/Hand:Light" gives path
    // "Arm/Hand" and type "Light"; "@:Light" gives path ".", the root itself.
    auto colon = text.find(':');
    if (colon != std::string::npos) {
        typeName = text.substr(colon + 1);
        text.resize(colon);
    }
    path = text.empty() ? "." : text;
    return true;
}

// The object must not be null: it is used unchecked once the type name is found. An unregistered
// name gives null.
Component* detail::FindComponentByName(SceneObject* object, const std::string& typeName) {
    const ComponentType* type = ComponentRegistry::Find(typeName);
    if (!type) return nullptr;
    return object->GetComponent(*type);
}

void EventBinding::Invoke() const {
    SceneObject* o = target.Get();
    if (!o) return;
    // Without a type the call goes out as a message to the whole object, and a missing receiver is
    // accepted.
    if (type.empty()) {
        o->SendMessage(call, arg, false);
        return;
    }
    // Indexes and re-reads the size because an operation may add components, which could
    // invalidate iterators. The name must match exactly, so subclasses registered under another
    // name are passed over, and several components of the type are all called.
    for (size_t i = 0; i < o->Components().size(); ++i) {
        Component* c = o->Components()[i].get();
        if (!c->IsAlive() || c->Type().name != type) continue;
        if (const OperationInfo* op = c->Type().fields->FindOperation(call)) {
            Guarded("event binding", [&] { op->call(c, arg); });
        } else {
            LogWarning(type + " has no operation " + call);
        }
    }
}

// The order of the tests decides the type held: booleans become the int 1 or 0, and an integer
// that JsonTo cannot fit in an int falls through to float. Text starting with "@" is taken as an
// object reference before plain strings are considered.
bool FieldCodec<MessageArg>::Read(const Json& v, MessageArg& out, FieldReader& r) {
    if (v.is_null()) {
        out = std::monostate{};
    } else if (v.is_boolean()) {
        out = v.get<bool>() ? 1 : 0;
    } else if (int i = 0; v.is_number_integer() && JsonTo(v, i)) {
        out = i;
    } else if (float f = 0; v.is_number() && JsonTo(v, f)) {
        out = f;
    } else if (v.is_string() && !v.get<std::string>().empty() && v.get<std::string>()[0] == '@') {
        Ref<SceneObject> ref;
        // The variant must hold a reference before std::get can hand out its address; the codec
        // then fills the one inside the argument, not a local copy.
        out = ref;
        auto* slot = &std::get<Ref<SceneObject>>(out);
        return FieldCodec<Ref<SceneObject>>::Read(v, *slot, r);
    } else if (v.is_string()) {
        out = v.get<std::string>();
    } else {
        r.Error("expected a number, a string or a reference");
        return false;
    }
    return true;
}

Json FieldCodec<MessageArg>::Write(const MessageArg& v, FieldWriter& w) {
    if (auto* i = std::get_if<int>(&v)) return *i;
    if (auto* f = std::get_if<float>(&v)) return *f;
    if (auto* s = std::get_if<std::string>(&v)) return *s;
    if (auto* o = std::get_if<Ref<SceneObject>>(&v)) return w.ReferenceTo(o->Get());
    return Json();
}

bool FieldCodec<EventBinding>::Read(const Json& v, EventBinding& out, FieldReader& r) {
    if (!v.is_object()) {
        r.Error("expected an event binding object");
        return false;
    }
    // Failures add up instead of returning early, so one bad binding can report its target, call
    // and argument together. The output may then be partly filled.
    bool ok = true;
    if (auto it = v.find("target"); it != v.end()) {
        r.Push("target");
        ok &= FieldCodec<Ref<SceneObject>>::Read(*it, out.target, r);
        r.Pop();
    }
    if (auto it = v.find("type"); it != v.end() && it->is_string()) out.type = it->get<std::string>();
    if (auto it = v.find("call"); it != v.end() && it->is_string()) {
        out.call = it->get<std::string>();
    } else {
        r.Error("an event binding needs \"call\"");
        ok = false;
    }
    if (auto it = v.find("arg"); it != v.end()) {
        r.Push("arg");
        ok &= FieldCodec<MessageArg>::Read(*it, out.arg, r);
        r.Pop();
    }
    return ok;
}

Json FieldCodec<EventBinding>::Write(const EventBinding& v, FieldWriter& w) {
    Json o = Json::object();
    o["target"] = w.ReferenceTo(v.target.Get());
    // An empty type and an empty argument are left out, which Read takes as leaving those members
    // unchanged.
    if (!v.type.empty()) o["type"] = v.type;
    o["call"] = v.call;
    if (!std::holds_alternative<std::monostate>(v.arg)) o["arg"] = FieldCodec<MessageArg>::Write(v.arg, w);
    return o;
}

}  // namespace engine
