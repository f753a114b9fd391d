// Animation clips and animator controllers, from the same input.
#include "FuzzSupport.h"
#include "engine/anim/AnimationClip.h"
#include "engine/anim/AnimatorController.h"

// Parsing with exceptions off turns malformed text into a discarded value, so only well-formed
// JSON reaches the two readers. Both get the same document, and the clip's length is asked for
// only after a successful parse.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Engine();
    auto json = engine::Json::parse(fuzz::Text(data, size), nullptr, false);
    if (json.is_discarded()) return 0;
    std::string error;
    engine::AnimationClip clip;
    if (engine::AnimationClip::Parse("fuzz.anim.json", json, clip, error)) clip.Length();
    engine::AnimatorController controller;
    engine::AnimatorController::Parse("fuzz.controller.json", json, controller, error);
    return 0;
}
