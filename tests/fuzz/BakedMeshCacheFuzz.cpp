// The baked-mesh cache file ("<theme>.vfm" in the temporary cache): every entry read back into
// meshes until the first damaged one.
#include "FuzzSupport.h"
#include "engine/io/Stream.h"
#include "world/look/VertexBakeConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Engine();
    vg::VertexBakeConfig config;
    engine::MemoryStream stream(fuzz::Bytes(data, size), false);
    config.LoadAllMeshes(stream);
    if (config.EndOfCache() < 0 || config.EndOfCache() > static_cast<int64_t>(size)) __builtin_trap();
    return 0;
}
