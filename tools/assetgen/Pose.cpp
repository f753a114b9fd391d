// "pose" recipes: an animation clip (.anim.json) written as a few whole-body poses in time order.
//
//   { "output": "Gruvel/Animations/RideCentre", "length": 1.6, "loop": true,
//     "keys": [ { "time": 0,   "pose": { "Pelvis/Chest": [12, 0, 0], "Pelvis/Chest/ArmLeftUpper": [-70, 0, -14] } },
//               { "time": 0.8, "pose": { "Pelvis/Chest": [16, 0, 0], "Pelvis/Chest/ArmLeftUpper": [-66, 0, -14] } } ],
//     "positions": { "Pelvis/Chest": [[0, [0, 0.1, 0]], [0.8, [0, 0.06, 0]]] } }
//
// Every key names the same limbs (paths under the animated object) with their local Euler angles
// in degrees; each limb becomes three curves (localEulerAngles.x/y/z) through its keys. A looping
// clip closes on its first key at `length`, so the cycle runs on without a jump. "positions" adds
// localPosition curves for the limbs named there, keyed the same way.
#include <array>
#include <cmath>
#include <map>
#include <set>

#include "Kinds.h"

namespace assetgen {

namespace {

using Keys = std::vector<std::pair<float, std::array<float, 3>>>;

std::array<float, 3> Vec3At(const Json& v, const std::string& where) {
    if (!v.is_array() || v.size() != 3 || !v[0].is_number() || !v[1].is_number() || !v[2].is_number())
        throw RecipeError{where, "expected three numbers [x, y, z]"};
    return {v[0].get<float>(), v[1].get<float>(), v[2].get<float>()};
}

float Round(float v) { return std::round(v * 1000.0f) / 1000.0f; }

// Adds the curves of one limb's keys, closing a loop on the first key.
void AddCurves(Json& curves, const std::string& path, const std::string& property, Keys keys, float length, bool loop) {
    if (loop && keys.back().first < length) keys.push_back({length, keys.front().second});
    for (int axis = 0; axis < 3; ++axis) {
        Json curve = Json::array();
        for (const auto& [t, v] : keys) curve.push_back(Json::array({Round(t), Round(v[axis])}));
        curves.push_back({{"path", path}, {"type", "Transform"}, {"property", property + "." + "xyz"[axis]}, {"curve", curve}});
    }
}

void GeneratePose(const Json& recipe, const std::filesystem::path& outRoot) {
    const std::string output = OutputOf(recipe);
    const float length = NumberAt(recipe, "length", 0);
    if (!(length > 0)) throw RecipeError{"/length", "expected the clip's length in seconds (above 0)"};
    const bool loop = recipe.value("loop", false);
    if (!recipe.contains("keys") || !recipe["keys"].is_array() || recipe["keys"].empty())
        throw RecipeError{"/keys", "expected a list of keys: { \"time\": seconds, \"pose\": { limb: [x, y, z] } }"};

    std::map<std::string, Keys> limbs;
    std::set<std::string> firstLimbs;
    float last = -1;
    for (size_t k = 0; k < recipe["keys"].size(); ++k) {
        const Json& key = recipe["keys"][k];
        const std::string where = "/keys/" + std::to_string(k);
        if (!key.is_object() || !key.contains("time") || !key["time"].is_number() || !key.contains("pose") ||
            !key["pose"].is_object())
            throw RecipeError{where, "expected { \"time\": seconds, \"pose\": { limb: [x, y, z] } }"};
        float t = key["time"].get<float>();
        if (t <= last || t < 0 || t > length)
            throw RecipeError{where + "/time", "keys go forward in time, from 0 to the clip's length"};
        last = t;
        std::set<std::string> named;
        for (const auto& [limb, angles] : key["pose"].items()) {
            named.insert(limb);
            limbs[limb].push_back({t, Vec3At(angles, where + "/pose/" + limb)});
        }
        if (k == 0) firstLimbs = named;
        else if (named != firstLimbs)
            throw RecipeError{where + "/pose", "every key names the same limbs as the first one"};
    }

    Json clip = {{"length", length}, {"loop", loop}, {"curves", Json::array()}};
    for (auto& [limb, keys] : limbs) AddCurves(clip["curves"], limb, "localEulerAngles", keys, length, loop);
    if (recipe.contains("positions")) {
        const Json& positions = recipe["positions"];
        if (!positions.is_object()) throw RecipeError{"/positions", "expected { limb: [[time, [x, y, z]], ...] }"};
        for (const auto& [limb, list] : positions.items()) {
            const std::string where = "/positions/" + limb;
            if (!list.is_array() || list.empty()) throw RecipeError{where, "expected [[time, [x, y, z]], ...]"};
            Keys keys;
            for (size_t i = 0; i < list.size(); ++i) {
                const Json& item = list[i];
                if (!item.is_array() || item.size() != 2 || !item[0].is_number())
                    throw RecipeError{where + "/" + std::to_string(i), "expected [time, [x, y, z]]"};
                float t = item[0].get<float>();
                if ((!keys.empty() && t <= keys.back().first) || t < 0 || t > length)
                    throw RecipeError{where + "/" + std::to_string(i), "keys go forward in time, from 0 to the clip's length"};
                keys.push_back({t, Vec3At(item[1], where + "/" + std::to_string(i))});
            }
            AddCurves(clip["curves"], limb, "localPosition", keys, length, loop);
        }
    }
    WriteText(outRoot / (output + ".anim.json"), clip.dump(1) + "\n");
}

RegisterKind pose("pose", GeneratePose);

}  // namespace

}  // namespace assetgen
