// Signed texts from the server: the signature check in front of every downloaded text.
#include "FuzzSupport.h"
#include "core/TavrelKey.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Engine();
    vg::TavrelKey::GetVerifiedString(fuzz::Text(data, size));
    return 0;
}
