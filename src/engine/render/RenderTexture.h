#pragma once

#include <memory>

#include "engine/render/GpuObject.h"
#include "engine/render/Image.h"

namespace engine::render {

// An offscreen target: RGBA colour plus an optional 16- or 24-bit depth buffer, optionally
// multisampled (resolved when read or sampled). Cameras render into it through `targetTexture`.
class RenderTexture {
public:
    RenderTexture(int width, int height, int depthBits = 24, int samples = 1);

    int Width() const { return width; }
    int Height() const { return height; }
    int DepthBits() const { return depthBits; }
    int Samples() const { return samples; }
    // Changes the size or sample count; the contents are lost.
    void Reset(int width, int height, int samples = 1);

    // Reads the colour into a CPU picture (rows from the top). False when no drawing back end
    // is running (the null renderer) or the read failed.
    bool ReadPixels(Image& out) const;

    // The target later draws (UI, on-demand camera renders without a target) go to; null is the
    // screen. Set returns the previous one so callers can restore it.
    static std::shared_ptr<RenderTexture> Active();
    static std::shared_ptr<RenderTexture> SetActive(std::shared_ptr<RenderTexture> target);

    mutable GpuSlot gpu;

private:
    int width, height, depthBits, samples;
};

}  // namespace engine::render
