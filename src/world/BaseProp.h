#pragma once

#include <string>

#include "engine/scene/Component.h"

namespace vg {

// Shared part of the props that expand an axiom of the prop rules.
class BaseProp : public engine::Component {
public:
    static void Describe(engine::Fields<BaseProp>& f);

    std::string axiom;                 // the prop-rules symbol to expand
    bool destructibleCounted = false;  // set by the missions when a destroyed prop was counted
};

}  // namespace vg
