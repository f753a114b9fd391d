// WAV audio clips.
#include "FuzzSupport.h"
#include "engine/audio/AudioClip.h"

// The clip and the error text are both dropped; only a crash fails.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    engine::AudioClip::FromWav("fuzz.wav", std::span<const uint8_t>(data, size), error);
    return 0;
}
