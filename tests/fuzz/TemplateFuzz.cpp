// Object templates: parsed, copied into the scene and destroyed again.
#include "FuzzSupport.h"
#include "engine/resources/Template.h"
#include "engine/scene/SceneObject.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto& world = fuzz::Engine();
    std::string error;
    auto t = engine::Template::Parse(fuzz::Text(data, size), "fuzz.json", "Fuzz/Template", error);
    if (!t) return 0;
    if (engine::SceneObject* copy = engine::Instantiate(*t)) engine::SceneObject::Destroy(copy);
    world.Step();
    return 0;
}
