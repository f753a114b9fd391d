#pragma once

#include <memory>

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/RefFields.h"

namespace engine {
class Template;
}

namespace vg {

class ItemPreview;
class ItemPreviewRack;

// A scene made for looking (`--scene ItemGallery`): every catalogue item's icon in a grid of
// tiles at the shop tile size, a live preview cycling through them, and the preview rack gliding
// along the vehicles.
class ItemGallery : public engine::Component {
public:
    static void Describe(engine::Fields<ItemGallery>& f);
    std::shared_ptr<engine::Template> tile;
    engine::Ref<engine::SceneObject> grid;
    engine::Ref<ItemPreview> preview;

protected:
    void Start() override;
    void Update() override;

private:
    void ShowInPreview(int item);
    engine::Ref<ItemPreviewRack> rack;
    int shownItem = -1;
    float rackPosition = 0;
};

}  // namespace vg

namespace vg {

// Opens the collection book it sits on when its scene starts (the book's looking scene).
class CollectionBookOpener : public engine::Component {
public:
    static void Describe(engine::Fields<CollectionBookOpener>&) {}

protected:
    void Start() override;
};

}  // namespace vg

namespace vg {

// Shows the vehicle trial offer it sits on when its scene starts (the offer's looking scene).
class TrialOfferOpener : public engine::Component {
public:
    static void Describe(engine::Fields<TrialOfferOpener>&) {}

protected:
    void Start() override;
};

}  // namespace vg
