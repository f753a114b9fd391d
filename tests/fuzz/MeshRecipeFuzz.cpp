// Mesh recipes: our JSON primitives, built into meshes.
#include "FuzzSupport.h"
#include "engine/render/MeshRecipe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Engine();
    std::string error;
    engine::render::BuildMeshFromText(fuzz::Text(data, size), "fuzz.mesh.json", error);
    return 0;
}
