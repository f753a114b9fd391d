// The save record's reader, on a plain (deciphered) record.
#include "FuzzSupport.h"
#include "data/GameData.h"
#include "engine/io/Stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Engine();
    engine::MemoryStream stream(fuzz::Bytes(data, size), false);
    vg::GameData record;
    if (record.LoadData(stream)) {
        engine::MemoryStream out;
        record.SaveData(out);
    }
    return 0;
}
