// Ogg Vorbis audio clips, decoded whole and opened as a stream.
#include "FuzzSupport.h"
#include "engine/audio/AudioClip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using engine::AudioClip;
    std::string error;
    AudioClip::FromOgg("fuzz.ogg", fuzz::Bytes(data, size), error, AudioClip::StreamChoice::Decode);
    AudioClip::FromOgg("fuzz.ogg", fuzz::Bytes(data, size), error, AudioClip::StreamChoice::Stream);
    return 0;
}
