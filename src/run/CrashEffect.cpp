#include "run/CrashEffect.h"

#include <array>

namespace vg {

namespace {
constexpr const auto& kNames = engine::EnumNames<CrashEffect::Effect>::names;
}

CrashEffect::Effect CrashEffect::FromName(std::string_view name) {
    for (size_t i = 0; i < kNames.size(); ++i)
        if (name == kNames[i]) return static_cast<Effect>(i);
    return None;
}

const char* CrashEffect::Name(Effect effect) {
    auto i = static_cast<size_t>(effect);
    return i < kNames.size() ? kNames[i] : "None";
}

}  // namespace vg
