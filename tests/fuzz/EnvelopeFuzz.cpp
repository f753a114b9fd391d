// The enciphered envelope of saves and caches (IV, then AES-256-CBC with PKCS#7 padding).
#include "FuzzSupport.h"
#include "core/Persist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (auto plain = vg::Persist::Decipher(fuzz::Bytes(data, size))) {
        if (!vg::Persist::Encipher(*plain)) __builtin_trap();
    }
    return 0;
}
