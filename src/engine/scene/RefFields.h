#pragma once

// Codecs for references to objects and components inside a template: "@Child/Path" or
// "@Child/Path:TypeName" (first component of that type; the type part is optional when the
// field's type says it). Resolved after the whole copy is built, so they point into the copy.

#include "engine/scene/SceneObject.h"

namespace engine {

namespace detail {
bool SplitReference(const Json& v, std::string& path, std::string& typeName, FieldReader& r);
Component* FindComponentByName(SceneObject* object, const std::string& typeName);
}  // namespace detail

template <>
struct FieldCodec<Ref<SceneObject>> {
    static bool Read(const Json& v, Ref<SceneObject>& out, FieldReader& r) {
        std::string path, typeName;
        if (!detail::SplitReference(v, path, typeName, r)) return false;
        if (path.empty()) {
            out.Reset();
            return true;
        }
        std::string where = r.Location();
        r.Defer([&out, path, where](FieldReader& reader) {
            SceneObject* target = reader.ResolveObject(path);
            if (!target) reader.Error(where + ": no object at \"" + path + "\"");
            out = Ref<SceneObject>(target);
        });
        return true;
    }
    static Json Write(const Ref<SceneObject>& v, FieldWriter& w) { return w.ReferenceTo(v.Get()); }
};

template <class T>
struct FieldCodec<Ref<T>, std::enable_if_t<std::is_base_of_v<Component, T>>> {
    static bool Read(const Json& v, Ref<T>& out, FieldReader& r) {
        std::string path, typeName;
        if (!detail::SplitReference(v, path, typeName, r)) return false;
        if (path.empty()) {
            out.Reset();
            return true;
        }
        std::string where = r.Location();
        r.Defer([&out, path, typeName, where](FieldReader& reader) {
            SceneObject* target = reader.ResolveObject(path);
            T* component = nullptr;
            if (target) {
                if (!typeName.empty()) {
                    component = dynamic_cast<T*>(detail::FindComponentByName(target, typeName));
                } else {
                    component = target->GetComponent<T>();
                }
            }
            if (!component) reader.Error(where + ": no matching component at \"" + path + "\"");
            out = Ref<T>(component);
        });
        return true;
    }
    static Json Write(const Ref<T>& v, FieldWriter& w) {
        T* c = v.Get();
        // Qualified: a component class may declare a member of its own named Type (ui::Image does).
        return c ? w.ReferenceTo(&c->Owner(), c->Component::Type().name) : Json();
    }
};

// A list of calls bound in data: { "target": "@Path", "type": "TypeName", "call": "Operation", "arg": 2 }.
struct EventBinding {
    Ref<SceneObject> target;
    std::string type;  // empty: every component of the target that has the operation
    std::string call;
    MessageArg arg;
    void Invoke() const;
};

struct EventList {
    std::vector<EventBinding> bindings;
    void Invoke() const {
        for (const auto& b : bindings) b.Invoke();
    }
    bool Empty() const { return bindings.empty(); }
};

template <>
struct FieldCodec<MessageArg> {
    static bool Read(const Json& v, MessageArg& out, FieldReader& r);
    static Json Write(const MessageArg& v, FieldWriter& w);
};

template <>
struct FieldCodec<EventBinding> {
    static bool Read(const Json& v, EventBinding& out, FieldReader& r);
    static Json Write(const EventBinding& v, FieldWriter& w);
};

template <>
struct FieldCodec<EventList> {
    static bool Read(const Json& v, EventList& out, FieldReader& r) {
        return FieldCodec<std::vector<EventBinding>>::Read(v, out.bindings, r);
    }
    static Json Write(const EventList& v, FieldWriter& w) {
        return FieldCodec<std::vector<EventBinding>>::Write(v.bindings, w);
    }
};

}  // namespace engine
