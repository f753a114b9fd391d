// PNG and JPEG pictures (packaged, and downloaded sprites).
#include "FuzzSupport.h"
#include "engine/render/Image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    engine::render::Image image;
    std::string error;
    image.Decode(data, size, error);
    return 0;
}
