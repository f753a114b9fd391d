// Materials ("*.mat.json").
#include "FuzzSupport.h"
#include "engine/render/Material.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Engine();
    // The ordered JSON type keeps members in file order, and malformed text comes back as
    // discarded instead of throwing.
    auto json = nlohmann::ordered_json::parse(fuzz::Text(data, size), nullptr, false);
    if (json.is_discarded()) return 0;
    std::string error;
    engine::render::Material::FromJson(json, "fuzz.mat.json", error);
    return 0;
}
