// Replay files (ghosts and shared replays): the reader and every check the inspector makes.
#include "FuzzSupport.h"
#include "replay/ReplayExamination.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Engine();
    vg::ReplayExamination::Inspect(fuzz::Bytes(data, size));
    return 0;
}
