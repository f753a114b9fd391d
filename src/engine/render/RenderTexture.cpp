/*
 * Clamps the settings of an offscreen target and holds the one process-wide pointer to the target
 * that is currently active.
 */
#include "engine/render/RenderTexture.h"

#include <algorithm>

#include "engine/render/RenderSystem.h"

namespace engine::render {

namespace {
std::shared_ptr<RenderTexture>& ActiveTarget() {
    static std::shared_ptr<RenderTexture> active;
    return active;
}
}  // namespace

// Depth snaps to a supported size: 0 or less gives none, 1 to 16 gives 16, and more gives 24, so
// 20 becomes 24.
RenderTexture::RenderTexture(int w, int h, int depth, int s)
    : width(std::clamp(w, 1, 16384)), height(std::clamp(h, 1, 16384)), depthBits(depth <= 0 ? 0 : depth <= 16 ? 16 : 24),
      samples(std::clamp(s, 1, 16)) {}

void RenderTexture::Reset(int w, int h, int s) {
    width = std::clamp(w, 1, 16384);
    height = std::clamp(h, 1, 16384);
    samples = std::clamp(s, 1, 16);
    gpu.Touch();
}

bool RenderTexture::ReadPixels(Image& out) const {
    auto* rs = RenderSystem::Instance();
    return rs && rs->ReadPixels(this, out);
}

std::shared_ptr<RenderTexture> RenderTexture::Active() { return ActiveTarget(); }

std::shared_ptr<RenderTexture> RenderTexture::SetActive(std::shared_ptr<RenderTexture> target) {
    // The swap leaves the old target in the parameter, which is then returned.
    std::swap(ActiveTarget(), target);
    return target;
}

}  // namespace engine::render
