#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/Ref.h"
#include "services/TavrelMessages.h"

namespace engine {
class SceneObject;
namespace ui {
class Button;
class Image;
class Text;
struct Sprite;
}  // namespace ui
}  // namespace engine

namespace vg {

class PopupDialog;
struct CacheSprite;
class SdfImage;

// Turns one popup layout into a message box whose header, message, picture and option buttons
// are filled when it is shown: errors, notices, offers and the popups server messages ask for.
// The layout: the panel "Margins/Dialog" (or "Dialog") with "Header", "Content/Text",
// "Content/ImageField" (children "Image" and "SDF") and "Options" holding the buttons, button n
// bound to PopupDialog::DismissWithResult(n), each with an optional "ImageField".
class DynamicDialog {
public:
    using Sprite = std::shared_ptr<engine::ui::Sprite>;
    using Callback = std::function<void(int)>;

    // A picture slot: a plain image and a distance-field one, one of them drawn.
    class ImageField {
    public:
        ImageField() = default;
        explicit ImageField(engine::SceneObject* root);
        void Set(const Sprite& sprite, float scale, bool isSdf);
        void Clear() { Set(nullptr, 1, true); }
        bool Exists() const { return obj.Get() != nullptr; }
        engine::SceneObject* Object() const { return obj.Get(); }

    private:
        engine::Ref<engine::SceneObject> obj;
        engine::Ref<engine::ui::Image> img;
        engine::Ref<SdfImage> sdf;
    };

    explicit DynamicDialog(engine::SceneObject& root);
    DynamicDialog(const DynamicDialog&) = delete;  // pictures on their way point into this one
    DynamicDialog& operator=(const DynamicDialog&) = delete;

    void Show(const std::string& header, const std::string& message, const Sprite& image, bool sdf, Callback result,
              const std::vector<std::string>& options);
    void Show(const std::string& header, const std::string& message, Callback result,
              const std::vector<std::string>& options);
    void Show(const TavrelMessages::Popup& popup, Callback onClosedCallback = {});

    // The popup object exists and is itself active.
    bool Active() const;
    PopupDialog* Popup() const { return popupDialog.Get(); }
    size_t ButtonCount() const { return buttonObjs.size(); }

    // Where remote pictures come from: the message-image cache unless a test or tool says otherwise.
    using FetchSpriteFn = std::function<void(const std::string& url, std::function<void(Sprite)> done)>;
    static inline FetchSpriteFn fetchSprite;
    // A remote picture the way the dialogs fetch theirs (the tray's cards use it too); the
    // callback gets nothing when it cannot be had.
    static void FetchMessageImage(const std::string& url, std::function<void(Sprite)> done);
    // A downloaded or packaged picture as the UI draws it; nothing for none.
    static Sprite FromCache(const std::shared_ptr<CacheSprite>& cached);

private:
    void FetchInto(const std::string& url, ImageField& field, float scale, bool isSdf);

    engine::Ref<PopupDialog> popupDialog;
    engine::Ref<engine::ui::Text> messageText;
    engine::Ref<engine::ui::Text> headerTxt;
    engine::Ref<engine::SceneObject> headerObj;
    ImageField messageImg;
    std::vector<engine::Ref<engine::SceneObject>> buttonObjs;
    std::vector<engine::Ref<engine::ui::Text>> buttonTxts;
    std::vector<engine::Ref<engine::ui::Button>> buttonBtns;
    std::vector<ImageField> buttonImgs;
    // Each show gets a new number; a picture fetched for an older show is dropped on arrival.
    std::shared_ptr<uint64_t> generation = std::make_shared<uint64_t>(0);
};

}  // namespace vg
