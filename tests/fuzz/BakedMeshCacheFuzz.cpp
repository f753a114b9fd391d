// The baked-mesh cache file ("<theme>.vfm" in the temporary cache): every entry read back into
// meshes until the first damaged one.
#include "FuzzSupport.h"
#include "engine/io/Stream.h"
#include "engine/resources/Resources.h"
#include "world/look/VertexBakeConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Engine();
    // The packaged configuration, whose table is emptied before each input.
    static auto config = engine::Resources::Load<vg::VertexBakeConfig>("Gruvel/VertexBakeConfig");
    if (!config) return 0;
    config->UnloadCurrent();
    // Through the reader the game reads the file with, over memory.
    const std::vector<uint8_t> bytes = fuzz::Bytes(data, size);
    engine::SpanStream stream(bytes.data(), bytes.size());
    config->LoadAllMeshes(stream);
    if (config->EndOfCache() > static_cast<int64_t>(size)) __builtin_trap();  // never past the input
    return 0;
}
