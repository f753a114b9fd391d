#pragma once

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <variant>
#include <vector>

#include "engine/io/JsonRead.h"
#include "engine/math/Color.h"
#include "engine/scene/Ref.h"

namespace engine {

using Json = nlohmann::ordered_json;

// Declarations are enough for the pointers and Ref handles named here; the full SceneObject type
// is needed only where a Ref is built from a pointer, because that constructor casts to Object.
class SceneObject;
class Component;

// The argument of an operation called by name (messages, event lists, animation events).
using MessageArg = std::variant<std::monostate, int, float, std::string, Ref<SceneObject>>;

// Context of reading fields from data: resolves "@Child/Path" references once the whole copy
// exists, loads "res:" resources, and collects errors with their place in the file.
class FieldReader {
public:
    // The root is kept as a plain pointer, so the reader neither owns it nor keeps it alive.
    FieldReader(std::string source, SceneObject* root) : source(std::move(source)), root(root) {}

    void Error(const std::string& what);
    const std::vector<std::string>& Errors() const { return errors; }
    const std::string& Source() const { return source; }

    // The JSON location being read, for error messages ("/children/2/components/0/speed").
    // The path is kept as one text that grows and shrinks with the reading, so reading a copy's
    // fields makes no text of each step.
    void Push(std::string_view segment) {
        if (marks.empty() && location.capacity() < 96) {
            location.reserve(96);  // deep enough for most copies' paths, in one allocation
            marks.reserve(8);
        }
        marks.push_back(location.size());
        location += '/';
        location += segment;
    }
    void Pop() {
        location.resize(marks.back());
        marks.pop_back();
    }
    std::string Location() const { return location; }

    SceneObject* Root() const { return root; }
    void SetRoot(SceneObject* r) { root = r; }
    // Resolves "@A/B" against the copy's root after the whole copy is built.
    void Defer(std::function<void(FieldReader&)> fn) {
        if (deferred.empty()) deferred.reserve(8);
        deferred.push_back(std::move(fn));
    }
    void ResolveDeferred();
    SceneObject* ResolveObject(const std::string& reference);
    // Resolves references when there is no single root (scene files: "@Root/Child").
    std::function<SceneObject*(const std::string&)> resolver;
    // Objects outside the copied hierarchy that a live copy keeps pointing at ("@#N").
    std::vector<Ref<SceneObject>> externals;
    // The shared resources the fields read named ("res:"), with their types, in reading order.
    void Hold(std::shared_ptr<void> resource, const std::type_info& type) {
        if (held.empty()) held.reserve(8);  // a copy holds a handful: one allocation for them
        held.push_back({std::move(resource), &type});
    }
    struct HeldResource {
        std::shared_ptr<void> resource;
        const std::type_info* type;
    };
    std::vector<HeldResource> TakeHeld() {
        auto out = std::move(held);
        held.clear();
        return out;
    }

private:
    std::string source;
    SceneObject* root;
    std::string location;       // "/children/2/components/0/speed"
    std::vector<size_t> marks;  // the location's length before each segment pushed
    std::vector<std::string> errors;
    std::vector<std::function<void(FieldReader&)>> deferred;
    std::vector<HeldResource> held;
};

// Context of writing fields back to data: object references become child paths from the root.
class FieldWriter {
public:
    explicit FieldWriter(const SceneObject* root) : root(root) {}
    // "@A/B" for an object inside the written hierarchy, null for one outside it.
    Json ReferenceTo(const SceneObject* target, const std::string& typeName = "") const;
    // Targets outside the hierarchy, kept by index so a live copy still points at them.
    mutable std::vector<Ref<SceneObject>> externals;

private:
    const SceneObject* root;
};

// How one value type is read from and written to data. Specialise for new field types.
template <class T, class Enable = void>
struct FieldCodec;

// A field with its type erased. The object pointer must address the very type whose FieldList
// holds the entry: the closures cast straight from void, so a pointer to another class, even a
// base at a different offset, is undefined behaviour.
struct FieldInfo {
    std::string name;
    std::function<bool(void* object, const Json& value, FieldReader& reader)> read;
    std::function<Json(const void* object, FieldWriter& writer)> write;
};

// An operation behind one common signature. The closures made by Fields convert the argument
// themselves and substitute zero, an empty string or null when it does not fit, so the caller gets
// no sign of a mismatch.
struct OperationInfo {
    std::string name;
    std::function<void(void* object, const MessageArg& arg)> call;
};

// The registered fields and operations of one type.
struct FieldList {
    std::vector<FieldInfo> fields;
    std::vector<OperationInfo> operations;
    const FieldInfo* FindField(std::string_view name) const;
    const OperationInfo* FindOperation(std::string_view name) const;
    // Reads every member of a JSON object that names a field; unknown names are errors.
    void ReadObject(void* object, const Json& data, FieldReader& reader,
                    const std::vector<std::string_view>& ignored = {}) const;
    Json WriteObject(const void* object, FieldWriter& writer) const;
};

// Declared early because DescribeArg below has to name it in a function pointer type.
template <class T>
class Fields;

namespace detail {
// Also true for a class that merely inherits Describe, since the lookup finds a base's static
// function; DescribeArg tells the two cases apart.
template <class T>
concept Describable = requires { &T::Describe; };
template <class F>
struct DescribeArg;
// Recovers the class named in the parameter of Describe. For a derived type without a Describe of
// its own this is the base that declared it.
template <class B>
struct DescribeArg<void (*)(Fields<B>&)> {
    using type = B;
};

inline bool ArgTo(const MessageArg& arg, int& out) {
    if (auto* v = std::get_if<int>(&arg)) return out = *v, true;
    if (auto* f = std::get_if<float>(&arg)) {
        // Casting a float outside the range of int is undefined, so the test comes first. The
        // upper bound is strict because 2147483648 is exact as a float while the largest int is
        // not. Negating the whole condition makes NaN fail, as its comparisons are false.
        if (!(*f >= -2147483648.0f && *f < 2147483648.0f)) return false;  // NaN and out of range
        return out = static_cast<int>(*f), true;
    }
    return false;
}
// An int beyond 24 bits may be rounded, for example 16777217 becomes 16777216.
inline bool ArgTo(const MessageArg& arg, float& out) {
    if (auto* v = std::get_if<float>(&arg)) return out = *v, true;
    if (auto* i = std::get_if<int>(&arg)) return out = static_cast<float>(*i), true;
    return false;
}
// Numbers are not formatted as text; only a string argument is accepted.
inline bool ArgTo(const MessageArg& arg, std::string& out) {
    if (auto* v = std::get_if<std::string>(&arg)) return out = *v, true;
    return false;
}
}  // namespace detail

// Declared ahead because Inherit calls it, while its definition further down needs Fields to be
// complete.
template <class T>
const FieldList& FieldsOf();

// Registers a type's fields and operations; a type describes itself in `static void Describe(Fields<T>&)`.
template <class T>
class Fields {
public:
    explicit Fields(FieldList& list) : list(list) {}

    // C is deduced apart from T because a pointer to an inherited member names the base class in
    // its type. The closures capture only the member pointer, so one entry serves every object of
    // type T. Entries are appended in call order with no check for a repeated name.
    template <class C, class M>
        requires std::is_base_of_v<C, T>
    Fields& Field(std::string name, M C::*member) {
        list.fields.push_back(
            {std::move(name),
             [member](void* object, const Json& value, FieldReader& reader) {
                 T* self = static_cast<T*>(object);
                 return FieldCodec<M>::Read(value, self->*member, reader);
             },
             [member](const void* object, FieldWriter& writer) {
                 const T* self = static_cast<const T*>(object);
                 return FieldCodec<M>::Write(self->*member, writer);
             }});
        return *this;
    }

    // Takes over a base type's fields and operations.
    template <class B>
        requires std::is_base_of_v<B, T>
    Fields& Inherit() {
        // This builds the base list if nothing has asked for it yet. Its entries are copied in at
        // this point, so calling Inherit before Field puts the base fields first.
        const FieldList& base = FieldsOf<B>();
        for (const FieldInfo& f : base.fields) {
            list.fields.push_back({f.name,
                                   [inner = f.read](void* o, const Json& v, FieldReader& r) {
                                       // The pointer must become T before it becomes B: with
                                       // multiple inheritance the B part can lie at an offset,
                                       // which a direct cast from void to B would miss.
                                       return inner(static_cast<B*>(static_cast<T*>(o)), v, r);
                                   },
                                   [inner = f.write](const void* o, FieldWriter& w) {
                                       return inner(static_cast<const B*>(static_cast<const T*>(o)), w);
                                   }});
        }
        for (const OperationInfo& op : base.operations) {
            list.operations.push_back({op.name, [inner = op.call](void* o, const MessageArg& a) {
                                           inner(static_cast<B*>(static_cast<T*>(o)), a);
                                       }});
        }
        return *this;
    }

    // The argument is dropped, so an operation without parameters can be called with any
    // MessageArg.
    template <class C>
        requires std::is_base_of_v<C, T>
    Fields& Operation(std::string name, void (C::*fn)()) {
        list.operations.push_back(
            {std::move(name), [fn](void* o, const MessageArg&) { (static_cast<T*>(o)->*fn)(); }});
        return *this;
    }

    // A failed conversion does not prevent the call: a string or an empty argument reaches fn as 0
    // or false.
    template <class C, class A>
        requires std::is_base_of_v<C, T> &&
                 (std::is_same_v<A, int> || std::is_same_v<A, float> || std::is_same_v<A, bool>)
    Fields& Operation(std::string name, void (C::*fn)(A)) {
        list.operations.push_back({std::move(name), [fn](void* o, const MessageArg& arg) {
                                       // MessageArg has no bool alternative, so the value travels
                                       // as an int. A 2 passes true, while a float of 0.5 is cut
                                       // to 0 and passes false.
                                       if constexpr (std::is_same_v<A, bool>) {
                                           int v = 0;
                                           detail::ArgTo(arg, v);
                                           (static_cast<T*>(o)->*fn)(v != 0);
                                       } else {
                                           A v{};
                                           detail::ArgTo(arg, v);
                                           (static_cast<T*>(o)->*fn)(v);
                                       }
                                   }});
        return *this;
    }

    // An argument that is not a string calls fn with an empty one. The string is local to the
    // closure, so fn must copy it if it needs the text after returning.
    template <class C, class A>
        requires std::is_base_of_v<C, T> &&
                 (std::is_same_v<A, const std::string&> || std::is_same_v<A, std::string>)
    Fields& Operation(std::string name, void (C::*fn)(A)) {
        list.operations.push_back({std::move(name), [fn](void* o, const MessageArg& arg) {
                                       std::string v;
                                       detail::ArgTo(arg, v);
                                       (static_cast<T*>(o)->*fn)(v);
                                   }});
        return *this;
    }

    // The target is null both when the argument is no reference and when the referenced object has
    // been destroyed, so fn can receive null.
    template <class C>
        requires std::is_base_of_v<C, T>
    Fields& Operation(std::string name, void (C::*fn)(SceneObject*)) {
        list.operations.push_back({std::move(name), [fn](void* o, const MessageArg& arg) {
                                       SceneObject* target = nullptr;
                                       if (auto* r = std::get_if<Ref<SceneObject>>(&arg)) target = r->Get();
                                       (static_cast<T*>(o)->*fn)(target);
                                   }});
        return *this;
    }

private:
    // Not owned; FieldsOf declares the list before this builder, so it outlives it.
    FieldList& list;
};

template <class T>
const FieldList& FieldsOf() {
    // The static local is initialised once, on the first call, even with several threads, and
    // later calls return the same list. Describe must not ask for FieldsOf of its own type,
    // because re-entering this initialisation is undefined.
    static const FieldList list = [] {
        FieldList l;
        // A type without Describe gets an empty list instead of a compile error.
        if constexpr (detail::Describable<T>) {
            using B = typename detail::DescribeArg<decltype(&T::Describe)>::type;
            Fields<T> f(l);
            // An inherited Describe expects Fields<B>, to which f cannot bind, so the other branch
            // copies B's entries with the pointer casts added.
            if constexpr (std::is_same_v<B, T>) {
                T::Describe(f);
            } else {
                f.template Inherit<B>();  // described by a base class only
            }
        }
        return l;
    }();
    return list;
}

// ---- codecs of the common field types ----

template <>
struct FieldCodec<bool> {
    static bool Read(const Json& v, bool& out, FieldReader& r);
    static Json Write(const bool& v, FieldWriter&) { return v; }
};

// bool counts as integral too, so it is ruled out here in favour of its own codec.
template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static bool Read(const Json& v, T& out, FieldReader& r) {
        if (JsonTo(v, out)) return true;
        r.Error("expected " + JsonExpected<T>());
        return false;
    }
    static Json Write(const T& v, FieldWriter&) { return v; }
};

template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_floating_point_v<T>>> {
    static bool Read(const Json& v, T& out, FieldReader& r) {
        if (JsonTo(v, out)) return true;
        // Separates a number that does not fit the type from a value that is no number at all.
        r.Error(v.is_number() ? "expected a number within range" : "expected a number");
        return false;
    }
    static Json Write(const T& v, FieldWriter&) { return v; }
};

// Names of an enumeration's values 0..N-1 in data: specialise with
//     template <> struct EnumNames<MyEnum> { static constexpr std::array names{"a", "b"}; };
// Enumerations without names are written as their number.
template <class E>
struct EnumNames {};

namespace detail {
// Holds only for specialised enumerations, since the primary EnumNames template has no names
// member.
template <class E>
concept NamedEnum = requires { EnumNames<E>::names; };
}  // namespace detail

template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_enum_v<T>>> {
    // With names "a" and "b", both "b" and 1 give the value 1, while "c", 2 and -1 are errors.
    // Names must match exactly, and out changes only on success.
    static bool Read(const Json& v, T& out, FieldReader& r) {
        using Raw = std::underlying_type_t<T>;
        if constexpr (detail::NamedEnum<T>) {
            const auto& names = EnumNames<T>::names;
            if (v.is_string()) {
                for (size_t i = 0; i < names.size(); ++i)
                    if (v.get<std::string>() == names[i]) return out = static_cast<T>(i), true;
            } else if (v.is_number_integer() && v.get<int64_t>() >= 0 &&
                       v.get<int64_t>() < static_cast<int64_t>(names.size())) {
                return out = static_cast<T>(v.get<int64_t>()), true;
            }
            // Wrong types, unknown names and indexes outside the table all end here. For names a
            // and b the message reads: expected one of "a", "b".
            std::string expected = "expected one of";
            for (size_t i = 0; i < names.size(); ++i) expected += std::string(i ? ", \"" : " \"") + names[i] + "\"";
            r.Error(expected);
            return false;
        } else {
            // Without names, any number the underlying type's codec accepts goes through, even one
            // that has no enumerator. Reading into raw first keeps out unchanged on failure.
            Raw raw{};
            if (!FieldCodec<Raw>::Read(v, raw, r)) return false;
            out = static_cast<T>(raw);
            return true;
        }
    }
    static Json Write(const T& v, FieldWriter&) {
        if constexpr (detail::NamedEnum<T>) {
            // The unsigned conversion turns a negative value into a huge index, so a single
            // comparison rules out both ends; such values are written as their number.
            auto i = static_cast<size_t>(v);
            if (i < EnumNames<T>::names.size()) return EnumNames<T>::names[i];
        }
        return static_cast<std::underlying_type_t<T>>(v);
    }
};

template <>
struct FieldCodec<std::string> {
    static bool Read(const Json& v, std::string& out, FieldReader& r);
    static Json Write(const std::string& v, FieldWriter&) { return v; }
};

template <>
struct FieldCodec<glm::vec2> {
    static bool Read(const Json& v, glm::vec2& out, FieldReader& r);
    static Json Write(const glm::vec2& v, FieldWriter&) { return Json::array({v.x, v.y}); }
};
template <>
struct FieldCodec<glm::vec3> {
    static bool Read(const Json& v, glm::vec3& out, FieldReader& r);
    static Json Write(const glm::vec3& v, FieldWriter&) { return Json::array({v.x, v.y, v.z}); }
};
template <>
struct FieldCodec<glm::vec4> {
    static bool Read(const Json& v, glm::vec4& out, FieldReader& r);
    static Json Write(const glm::vec4& v, FieldWriter&) { return Json::array({v.x, v.y, v.z, v.w}); }
};
// Rotations are Euler angles in degrees, or [x, y, z, w] quaternions.
template <>
struct FieldCodec<glm::quat> {
    static bool Read(const Json& v, glm::quat& out, FieldReader& r);
    static Json Write(const glm::quat& v, FieldWriter&);
};
template <>
struct FieldCodec<Color> {
    static bool Read(const Json& v, Color& out, FieldReader& r);
    static Json Write(const Color& v, FieldWriter&) { return v.ToHex(); }
};

template <class T>
struct FieldCodec<std::vector<T>> {
    static bool Read(const Json& v, std::vector<T>& out, FieldReader& r) {
        if (!v.is_array()) {
            r.Error("expected an array");
            return false;
        }
        // Clearing before resizing gives every item a fresh default value. With resize alone, old
        // items would survive, and a record with members absent from the data would keep stale
        // ones.
        out.clear();
        out.resize(v.size());
        // The loop goes on after a bad item, so one pass reports the errors of all items; the
        // result is false if at least one failed.
        bool ok = true;
        for (size_t i = 0; i < v.size(); ++i) {
            // The zero-based index becomes a path segment, so an error in the third item is
            // located under 2.
            r.Push(std::to_string(i));
            // std::vector<bool> hands out a proxy rather than a bool reference, so the value is
            // read into a local and then stored.
            if constexpr (std::is_same_v<T, bool>) {
                bool b = false;
                ok &= FieldCodec<bool>::Read(v[i], b, r);
                out[i] = b;
            } else {
                ok &= FieldCodec<T>::Read(v[i], out[i], r);
            }
            r.Pop();
        }
        return ok;
    }
    static Json Write(const std::vector<T>& v, FieldWriter& w) {
        Json a = Json::array();
        for (const auto& item : v) a.push_back(FieldCodec<T>::Write(item, w));
        return a;
    }
};

template <class T, size_t N>
struct FieldCodec<std::array<T, N>> {
    // A shorter array is accepted and leaves the rest alone: with N = 4, reading [1, 2] sets the
    // first two items and the last two keep their values. A longer one is refused before anything
    // is written.
    static bool Read(const Json& v, std::array<T, N>& out, FieldReader& r) {
        if (!v.is_array() || v.size() > N) {
            r.Error("expected an array of at most " + std::to_string(N) + " items");
            return false;
        }
        bool ok = true;
        for (size_t i = 0; i < v.size(); ++i) {
            r.Push(std::to_string(i));
            ok &= FieldCodec<T>::Read(v[i], out[i], r);
            r.Pop();
        }
        return ok;
    }
    // Writes all N items, including those a shorter input left at their earlier values.
    static Json Write(const std::array<T, N>& v, FieldWriter& w) {
        Json a = Json::array();
        for (const auto& item : v) a.push_back(FieldCodec<T>::Write(item, w));
        return a;
    }
};

template <class T>
struct FieldCodec<std::map<std::string, T>> {
    // Merges into the map: keys already in out but absent from the data remain, unlike the vector
    // codec, which starts afresh.
    static bool Read(const Json& v, std::map<std::string, T>& out, FieldReader& r) {
        if (!v.is_object()) {
            r.Error("expected an object");
            return false;
        }
        bool ok = true;
        for (auto it = v.begin(); it != v.end(); ++it) {
            r.Push(it.key());
            // The index operator creates a default entry for a new key before its value is read,
            // so the entry exists even if that read fails.
            ok &= FieldCodec<T>::Read(it.value(), out[it.key()], r);
            r.Pop();
        }
        return ok;
    }
    // The map iterates in key order and Json keeps insertion order, so the output is sorted by key
    // whatever order the data had.
    static Json Write(const std::map<std::string, T>& v, FieldWriter& w) {
        Json o = Json::object();
        for (const auto& [k, item] : v) o[k] = FieldCodec<T>::Write(item, w);
        return o;
    }
};

// Plain records that describe their own fields nest as JSON objects.
template <class T>
struct FieldCodec<T, std::enable_if_t<detail::Describable<T> && !std::is_base_of_v<Object, T>>> {
    // ReadObject returns nothing, so true only means that the value was an object; problems with
    // its members have to be looked up in the reader's errors.
    static bool Read(const Json& v, T& out, FieldReader& r) {
        if (!v.is_object()) {
            r.Error("expected an object");
            return false;
        }
        FieldsOf<T>().ReadObject(&out, v, r);
        return true;
    }
    static Json Write(const T& v, FieldWriter& w) { return FieldsOf<T>().WriteObject(&v, w); }
};

// Reading JSON objects field by field outside a registered type (asset formats with their own
// layout): reject names the format does not know, and read one member through its codec.
bool CheckKnownKeys(const Json& object, std::initializer_list<const char*> known, FieldReader& reader);

// A missing optional key counts as success and leaves out alone, so the caller's default stands. A
// missing required key is reported at the enclosing location, because the key has not been pushed
// yet. A key holding null is present and goes to the codec.
template <class T>
bool ReadMember(const Json& object, const char* key, T& out, FieldReader& reader, bool required = false) {
    if (!object.contains(key)) {
        if (required) reader.Error(std::string("missing \"") + key + "\"");
        return !required;
    }
    reader.Push(key);
    // The const index operator of the JSON library requires the key to exist, which the contains
    // test above has established.
    bool ok = FieldCodec<T>::Read(object[key], out, reader);
    reader.Pop();
    return ok;
}

// Raw JSON passes through unchanged.
template <>
struct FieldCodec<Json> {
    // Copies the whole subtree, so out stays usable after the source document is gone.
    static bool Read(const Json& v, Json& out, FieldReader&) {
        out = v;
        return true;
    }
    static Json Write(const Json& v, FieldWriter&) { return v; }
};

}  // namespace engine
