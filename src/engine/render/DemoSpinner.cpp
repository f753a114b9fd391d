/*
 * Rotates its object by degreesPerSecond times deltaTime each Update, so speed is independent of
 * frame rate: 45 over 0.02 seconds turns 0.9 degrees.
 */
#include "engine/render/DemoSpinner.h"

#include "engine/scene/Transform.h"
#include "engine/time/Time.h"

namespace engine::render {

void DemoSpinner::Describe(Fields<DemoSpinner>& f) { f.Field("degreesPerSecond", &DemoSpinner::degreesPerSecond); }

void DemoSpinner::Update() { GetTransform().Rotate(degreesPerSecond * Time::deltaTime); }

ENGINE_REGISTER_COMPONENT(DemoSpinner, "DemoSpinner");

}  // namespace engine::render
