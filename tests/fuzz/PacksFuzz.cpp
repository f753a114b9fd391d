// A purchase pack file: the signed text as downloaded, and its payload once the signature held.
#include "FuzzSupport.h"
#include "store/PurchasePacks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Engine();
    std::string text = fuzz::Text(data, size);
    vg::PurchasePacks::ParsePack(text);
    if (auto pack = vg::PurchasePacks::ParsePackPayload(text, text)) {
        if (pack->productId.empty()) __builtin_trap();
        pack->isValid();
    }
    return 0;
}
