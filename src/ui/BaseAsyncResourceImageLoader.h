#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/Component.h"

namespace vg {

// Shows a packaged image on its object's image, loaded in the background once per path. For now
// it loads the bytes; decoding them into the image's sprite comes with the UI's images.
class BaseAsyncResourceImageLoader : public engine::Component {
public:
    static void Describe(engine::Fields<BaseAsyncResourceImageLoader>& f);

    std::string OverrideImageName;  // used as {0} in place of the object's name when not empty

    // The resource path, with {0} for the image name; empty for none.
    virtual std::string GetResourceFormat() { return ""; }
    // The path this loader resolved at its first frame.
    const std::string& ResolvedPath() const { return path; }
    // The loaded bytes (empty while loading or when the resource is missing).
    std::shared_ptr<const std::vector<uint8_t>> Bytes() const;

protected:
    void Start() override;

private:
    engine::Routine Load();
    std::string path;
};

}  // namespace vg
