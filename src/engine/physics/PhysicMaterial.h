#pragma once

#include "engine/scene/Fields.h"

namespace engine {

// How the friction or bounciness of two touching colliders combine. When the two ask for
// different modes, the later one in this list wins.
enum class PhysicCombine { Average = 0, Minimum = 1, Multiply = 2, Maximum = 3 };

// Surface properties of a collider. Bullet has one friction coefficient per contact: the dynamic
// friction is used while sliding and resting alike; staticFriction is kept for data only.
struct PhysicMaterial {
    static void Describe(Fields<PhysicMaterial>& f);

    float dynamicFriction = 0.6f;
    float staticFriction = 0.6f;
    float bounciness = 0;
    PhysicCombine frictionCombine = PhysicCombine::Average;
    PhysicCombine bounceCombine = PhysicCombine::Average;

    static float Combine(float a, PhysicCombine ma, float b, PhysicCombine mb);
};

}  // namespace engine
