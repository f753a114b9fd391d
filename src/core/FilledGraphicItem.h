#pragma once

#include <any>
#include <stdexcept>
#include <vector>

#include "core/TavrelExtensions.h"
#include "engine/scene/Ref.h"

namespace vg {

// The base of popup and panel items filled from an ordered list of contents: graphic i gets
// content i through the UI fill table.
class FilledGraphicItem {
public:
    explicit FilledGraphicItem(engine::SceneObject* root) : root(root) {}
    virtual ~FilledGraphicItem() = default;

    void AddGraphic(engine::Component* graphic) { graphics.emplace_back(graphic); }

    // Throws, filling nothing, when there are more contents than graphics.
    virtual void FillGraphics(const std::vector<std::any>& contents) {
        if (contents.size() > graphics.size()) throw std::invalid_argument("more contents than graphics");
        for (size_t i = 0; i < contents.size(); ++i) {
            if (auto* g = graphics[i].Get()) TavrelExtensions::Set(*g, contents[i]);
        }
    }

    void SetActive(bool on) {
        if (auto* r = root.Get()) r->SetActive(on);
    }
    bool Active() const {
        auto* r = root.Get();
        return r && r->ActiveSelf();
    }
    engine::SceneObject* Root() const { return root.Get(); }

protected:
    engine::Ref<engine::SceneObject> root;
    std::vector<engine::Ref<engine::Component>> graphics;
};

}  // namespace vg
