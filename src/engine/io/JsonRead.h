#pragma once

// The one checked read of a JSON value into a C++ value, for everything read from files and the
// network. A value of the wrong type, outside the target's range or not finite is refused, never
// cast: `1e300` is no int, `"1"` is no number, `1` is no bool.
//
//   bool            true or false
//   integers        a JSON integer, or a number with an integral value, inside the type's range
//   float, double   a finite number inside the type's range
//   std::string     a string
//
// JsonMembers reads the members of one object and keeps the first error, naming the file and the
// key ("store_ledger.json: \"orderCounter\" must be an integer in [0, 9223372036854775807]"), so
// a caller can treat the whole file as damaged.

#include <cmath>
#include <concepts>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include <nlohmann/json.hpp>

namespace engine {

template <class T>
concept JsonReadable = std::same_as<T, bool> || std::same_as<T, std::string> || std::is_arithmetic_v<T>;

// False (and `out` untouched) when the value is not a T; see above.
template <JsonReadable T, class J>
bool JsonTo(const J& v, T& out) {
    if constexpr (std::is_same_v<T, bool>) {
        if (!v.is_boolean()) return false;
        out = v.template get<bool>();
        return true;
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (!v.is_string()) return false;
        out = v.template get_ref<const std::string&>();
        return true;
    } else if constexpr (std::is_integral_v<T>) {
        if (v.is_number_unsigned()) {
            auto u = v.template get<uint64_t>();
            if (u > static_cast<uint64_t>(std::numeric_limits<T>::max())) return false;
            out = static_cast<T>(u);
            return true;
        }
        if (v.is_number_integer()) {
            auto i = v.template get<int64_t>();
            if constexpr (std::is_unsigned_v<T>) {
                if (i < 0 || static_cast<uint64_t>(i) > static_cast<uint64_t>(std::numeric_limits<T>::max())) return false;
            } else {
                if (i < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
                    i > static_cast<int64_t>(std::numeric_limits<T>::max()))
                    return false;
            }
            out = static_cast<T>(i);
            return true;
        }
        if (v.is_number_float()) {
            double d = v.template get<double>();
            // Compared as doubles: the bounds of 64-bit types round up, hence the strict upper test.
            if (!std::isfinite(d) || d != std::floor(d) || d < static_cast<double>(std::numeric_limits<T>::min()) ||
                d >= static_cast<double>(std::numeric_limits<T>::max()) + 1.0)
                return false;
            out = static_cast<T>(d);
            return true;
        }
        return false;
    } else {
        if (!v.is_number()) return false;
        double d = v.template get<double>();
        if (!std::isfinite(d) || std::fabs(d) > static_cast<double>(std::numeric_limits<T>::max())) return false;
        out = static_cast<T>(d);
        return true;
    }
}

// The value as a T, or nothing; see JsonTo.
template <JsonReadable T, class J>
std::optional<T> JsonAs(const J& v) {
    T out{};
    if (!JsonTo(v, out)) return std::nullopt;
    return out;
}

// What JsonTo wants for a T, for error messages: "an integer in [0, 255]", "a finite number".
template <JsonReadable T>
std::string JsonExpected() {
    if constexpr (std::is_same_v<T, bool>) {
        return "true or false";
    } else if constexpr (std::is_same_v<T, std::string>) {
        return "a string";
    } else if constexpr (std::is_integral_v<T>) {
        return "an integer in [" + std::to_string(std::numeric_limits<T>::min()) + ", " +
               std::to_string(std::numeric_limits<T>::max()) + "]";
    } else {
        return "a finite number";
    }
}

// The members of one JSON object of a file, read through JsonTo.
template <class J = nlohmann::json>
class BasicJsonMembers {
public:
    // `object` need not be an object: reading from anything else is the first error.
    BasicJsonMembers(const J& object, std::string file) : object(object), file(std::move(file)) {
        if (!object.is_object()) error = this->file + ": expected a JSON object";
    }

    // The member, or null when absent (or when this is no object).
    const J* Find(std::string_view key) const {
        if (!object.is_object()) return nullptr;
        auto it = object.find(key);
        return it == object.end() ? nullptr : &*it;
    }
    bool Has(std::string_view key) const { return Find(key) != nullptr; }

    // An optional member: absent (or null) keeps `out`; present and not a T is an error.
    template <JsonReadable T>
    bool Read(std::string_view key, T& out) {
        const J* v = Find(key);
        if (!v || v->is_null()) return true;
        if (JsonTo(*v, out)) return true;
        Fail(key, "must be " + JsonExpected<T>());
        return false;
    }
    // The same, with a range check after the type check.
    template <JsonReadable T>
        requires std::is_arithmetic_v<T>
    bool Read(std::string_view key, T& out, T min, T max) {
        const J* v = Find(key);
        if (!v || v->is_null()) return true;
        T value{};
        if (JsonTo(*v, value) && value >= min && value <= max) {
            out = value;
            return true;
        }
        Fail(key, std::string("must be ") + (std::is_integral_v<T> ? "an integer" : "a number") + " in [" +
                      std::to_string(min) + ", " + std::to_string(max) + "]");
        return false;
    }
    // A member that must be there.
    template <JsonReadable T>
    bool Require(std::string_view key, T& out) {
        const J* v = Find(key);
        if (!v) {
            Fail(key, "is missing");
            return false;
        }
        return Read(key, out);
    }
    // The member's value, `fallback` when absent or wrong (the error is kept).
    template <JsonReadable T>
    T Get(std::string_view key, T fallback) {
        Read(key, fallback);
        return fallback;
    }
    std::string Get(std::string_view key, const char* fallback) { return Get<std::string>(key, fallback); }

    // A member that must be an array or an object when present; null when absent or wrong.
    const J* Array(std::string_view key) { return Kind(key, true); }
    const J* Object(std::string_view key) { return Kind(key, false); }

    void Fail(std::string_view key, const std::string& what) {
        if (error.empty()) error = file + ": \"" + std::string(key) + "\" " + what;
    }
    bool Ok() const { return error.empty(); }
    const std::string& Error() const { return error; }
    const std::string& File() const { return file; }

private:
    const J* Kind(std::string_view key, bool array) {
        const J* v = Find(key);
        if (!v || v->is_null()) return nullptr;
        if (array ? v->is_array() : v->is_object()) return v;
        Fail(key, array ? "must be an array" : "must be an object");
        return nullptr;
    }
    const J& object;
    std::string file;
    std::string error;
};

using JsonMembers = BasicJsonMembers<nlohmann::json>;
using OrderedJsonMembers = BasicJsonMembers<nlohmann::ordered_json>;

}  // namespace engine
