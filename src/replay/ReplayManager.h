#pragma once

#include <functional>

#include <glm/vec2.hpp>

#include "engine/scene/Component.h"

namespace engine {
class RectTransform;
}

namespace vg {

// The platform's screen recorder, behind a static facade. This platform has none: the flags are
// plain stored values, nothing is ever starting, and every operation does nothing (no callback
// is called).
class ReplayManager : public engine::Component {
public:
    static inline bool canRecord = false;
    static inline bool isRecording = false;
    static inline bool hasRecording = false;

    static bool IsStarting() { return false; }
    static void StartRecording(bool enableMic) { (void)enableMic; }
    static void StopRecording() {}
    static void ShowUI(engine::RectTransform* anchor, const std::function<void()>& callback);
    static void ShowUI(const glm::vec2& position, const glm::vec2& size, const std::function<void()>& callback) {
        (void)position, (void)size, (void)callback;
    }
    static void Discard() {}
};

}  // namespace vg
