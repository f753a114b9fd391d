/*
 * Converts shared-resource fields between a path in data and a live pointer; writing finds the
 * path by searching the resource cache, so it depends on the resource still being cached.
 */
#pragma once

// Fields that hold shared resources are written "res:Path/Without/Extension" in data.

#include <memory>

#include "engine/resources/Resources.h"
#include "engine/scene/Fields.h"

namespace engine {

namespace detail {
template <class T>
concept LoadableResource = requires { Resources::LoaderOf<T>(); } && !std::is_base_of_v<Object, T>;
// Compares addresses over the whole cache, so the cost grows with its size; empty when no entry
// holds the resource.
std::string ResourcePathOf(const void* resource);
}  // namespace detail

template <class T>
struct FieldCodec<std::shared_ptr<T>, std::enable_if_t<detail::LoadableResource<T>>> {
    static bool Read(const Json& v, std::shared_ptr<T>& out, FieldReader& r) {
        if (v.is_null()) {
            out.reset();
            return true;
        }
        if (!v.is_string()) {
            r.Error("expected a resource \"res:Path\"");
            return false;
        }
        std::string_view path = v.get_ref<const std::string&>();  // the data's own text
        if (path.empty()) {
            out.reset();
            return true;
        }
        // The prefix is optional: "res:UI/Icon" and "UI/Icon" both load "UI/Icon".
        if (path.starts_with("res:")) path.remove_prefix(4);
        out = Resources::Load<T>(path);
        // By now the field's old value is gone, whereas a value that is not a string leaves it
        // untouched.
        if (!out) {
            r.Error("no resource of the right kind at \"" + std::string(path) + "\"");
            return false;
        }
        r.Hold(out, typeid(T));
        return true;
    }
    static Json Write(const std::shared_ptr<T>& v, FieldWriter&) {
        if (!v) return Json();
        std::string path = detail::ResourcePathOf(v.get());
        // A resource outside the cache is written as null, which reads back as an empty field.
        return path.empty() ? Json() : Json("res:" + path);
    }
};

}  // namespace engine
