/*
 * Takes the place of a graphics device when nothing can or should be drawn: drawing calls do
 * nothing, while the size it was given or last resized to is kept for callers that lay out by it.
 */
#include "engine/render/Device.h"

namespace engine::render {

namespace {
// Draws nothing; sizes and targets still behave so layout and camera maths work.
class NullDevice : public Device {
public:
    NullDevice(int w, int h) : width(w), height(h) {}
    std::string Name() const override { return "null"; }
    bool Draws() const override { return false; }
    int Width() const override { return width; }
    int Height() const override { return height; }
    void Resize(int w, int h) override {
        width = w;
        height = h;
    }
    void BeginTarget(const RenderTexture*) override {}
    void EndTarget(const RenderTexture*) override {}
    void SetViewport(int, int, int, int) override {}
    void SetScissor(const std::optional<Rect>&) override {}
    void Clear(bool, bool, const Color&) override {}
    void SetGlobals(const ViewGlobals&) override {}
    void Draw(const DrawCall&) override {}
    void DrawSky(const Material&) override {}
    bool ReadPixels(const RenderTexture*, Image&) override { return false; }
    void Present() override {}

private:
    int width, height;
};
}  // namespace

std::unique_ptr<Device> CreateNullDevice(int width, int height) {
    // At least one pixel each way, so code that divides by the size at start meets no zero: a
    // request for 0 by 0 becomes 1 by 1.
    return std::make_unique<NullDevice>(std::max(1, width), std::max(1, height));
}

}  // namespace engine::render
