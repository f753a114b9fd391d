/*
 * Fills a popup's header, text, picture and option buttons, opens it through PopupDialog and
 * routes the chosen index back to callbacks. The constructor looks up the widgets once and keeps
 * the button parts in parallel vectors, where one index means one button. A server popup goes
 * through the plain Show first; its pictures follow, set at once or fetched through FetchInto. The
 * generation counter, raised by Show, tells a late download that its message has been replaced.
 */
#include "ui/DynamicDialog.h"

#include "core/CacheSprite.h"
#include "core/DownloadCache.h"
#include "core/Translation.h"
#include "engine/render/Image.h"
#include "engine/render/Texture.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RenderBridge.h"
#include "engine/ui/Text.h"
#include "ui/PopupDialog.h"
#include "ui/SdfImage.h"

namespace vg {

namespace {

// A downloaded picture as the UI draws it. Both hold their rows top first (the texture's own
// origin, bottom left, is applied when it is sampled), so the rows are copied as they are.
DynamicDialog::Sprite ToUiSprite(const std::shared_ptr<CacheSprite>& cached) {
    if (!cached || !cached->texture || cached->texture->width <= 0) return nullptr;
    const CacheTexture& tex = *cached->texture;
    engine::render::Image image(tex.width, tex.height);
    size_t bytes = static_cast<size_t>(tex.width) * static_cast<size_t>(tex.height) * 4;
    // Pixels take four bytes each. A buffer shorter than that gives no sprite, since the copy
    // would read past its end.
    if (tex.pixels.size() < bytes) return nullptr;
    std::copy_n(tex.pixels.data(), bytes, image.Pixels().data());
    auto texture = std::make_shared<engine::render::Texture2D>(std::move(image));
    engine::Rect rect{cached->x, cached->y, cached->width, cached->height};
    // The cached pivot is measured in the rectangle's own units and becomes a fraction here: 16 in
    // a width of 64 gives 0.25. An empty side uses its middle.
    glm::vec2 pivot{cached->width > 0 ? cached->pivotX / cached->width : 0.5f,
                    cached->height > 0 ? cached->pivotY / cached->height : 0.5f};
    return engine::ui::Sprite::Create(engine::ui::ToUiTexture(std::move(texture)), rect, pivot);
}

void FetchFromMessageCache(const std::string& url, std::function<void(DynamicDialog::Sprite)> done) {
    auto cache = TavrelMessages::imageCache;
    // Without a cache the callback still runs, at once and with a null sprite, so the caller gets
    // an answer.
    if (!cache) {
        done(nullptr);
        return;
    }
    cache->FetchSprite(url, [done = std::move(done)](std::shared_ptr<CacheSprite> s) { done(ToUiSprite(s)); });
}

engine::ui::Text* FirstText(engine::SceneObject* object) {
    return object ? object->GetComponentInChildren<engine::ui::Text>(true) : nullptr;
}

}  // namespace

DynamicDialog::Sprite DynamicDialog::FromCache(const std::shared_ptr<CacheSprite>& cached) { return ToUiSprite(cached); }

void DynamicDialog::FetchMessageImage(const std::string& url, std::function<void(Sprite)> done) {
    if (fetchSprite) fetchSprite(url, std::move(done));
    else FetchFromMessageCache(url, std::move(done));
}

DynamicDialog::ImageField::ImageField(engine::SceneObject* root) {
    if (!root) return;
    obj = root;
    if (auto* o = root->Find("Image")) img = o->GetComponent<engine::ui::Image>();
    if (auto* o = root->Find("SDF")) sdf = o->GetComponent<SdfImage>();
    Clear();
}

// Both widgets get the sprite and scale, but only the one matching isSdf is enabled. The root is
// switched on last, when its content is in place; a null sprite switches it off.
void DynamicDialog::ImageField::Set(const Sprite& sprite, float scale, bool isSdf) {
    auto* root = obj.Get();
    if (!root) return;
    glm::vec3 s{scale, scale, scale};
    auto* plain = img.Get();
    auto* field = sdf.Get();
    if (!sprite) {
        root->SetActive(false);
        if (plain) plain->GetTransform().SetLocalScale(s);
        if (field) field->GetTransform().SetLocalScale(s);
        return;
    }
    if (plain) {
        plain->SetEnabled(!isSdf);
        plain->SetSprite(sprite);
        plain->GetTransform().SetLocalScale(s);
    }
    if (field) {
        field->SetEnabled(isSdf);
        field->SetSprite(sprite);
        field->GetTransform().SetLocalScale(s);
    }
    root->SetActive(true);
}

DynamicDialog::DynamicDialog(engine::SceneObject& root) {
    popupDialog = root.GetComponent<PopupDialog>();
    engine::SceneObject* panel = root.Find("Margins/Dialog");
    if (!panel) panel = root.Find("Dialog");
    if (!panel) return;
    if (auto* o = panel->Find("Content/Text")) messageText = o->GetComponent<engine::ui::Text>();
    if (auto* header = panel->Find("Header")) {
        headerObj = header;
        headerTxt = FirstText(header);
    }
    messageImg = ImageField(panel->Find("Content/ImageField"));
    auto* options = panel->Find("Options");
    if (!options) return;
    for (engine::ui::Button* button : options->GetComponentsInChildren<engine::ui::Button>(true)) {
        engine::SceneObject& o = button->Owner();
        // ActiveSelf reads the button's own switch, so buttons authored as off are left out, while
        // a hidden parent does not matter. Build the dialog before a Show hides spare buttons, or
        // those are left out too.
        if (!o.ActiveSelf() || &o == options) continue;
        buttonObjs.emplace_back(&o);
        buttonTxts.emplace_back(FirstText(&o));
        buttonBtns.emplace_back(button);
        buttonImgs.emplace_back(o.Find("ImageField"));
    }
}

bool DynamicDialog::Active() const {
    auto* p = popupDialog.Get();
    return p && p->Owner().ActiveSelf();
}

void DynamicDialog::Show(const std::string& header, const std::string& message, Callback result,
                         const std::vector<std::string>& options) {
    Show(header, message, nullptr, false, std::move(result), options);
}

void DynamicDialog::Show(const std::string& header, const std::string& message, const Sprite& image, bool sdf,
                         Callback result, const std::vector<std::string>& options) {
    // Outdates downloads still running for the previous message, so they cannot put their picture
    // into this one.
    ++*generation;
    if (auto* h = headerObj.Get()) {
        h->SetActive(!header.empty());
        if (auto* t = headerTxt.Get()) t->SetText(header);
    }
    if (auto* t = messageText.Get()) {
        t->Owner().SetActive(!message.empty());
        t->SetText(message);
    }
    messageImg.Set(image, 1, sdf);
    engine::SceneObject* row = buttonObjs.empty() || !buttonObjs[0].Get() ? nullptr : buttonObjs[0]->Parent();
    if (!options.empty()) {
        // A show without options hid the row; one with options shows it again.
        if (row) row->SetActive(true);
        // With three buttons and two options, the first two are labelled and the third is hidden;
        // options beyond the last button are not shown. Clearing the pictures removes those of the
        // previous message.
        for (size_t n = 0; n < buttonObjs.size(); ++n) {
            auto* o = buttonObjs[n].Get();
            if (!o) continue;
            if (n < options.size()) {
                if (auto* t = buttonTxts[n].Get()) t->SetText(options[n]);
            }
            o->SetActive(n < options.size());
            buttonImgs[n].Clear();
        }
    } else if (row) {
        row->SetActive(false);
    }
    if (auto* p = popupDialog.Get()) p->Show(std::move(result));
}

void DynamicDialog::FetchInto(const std::string& url, ImageField& field, float scale, bool isSdf) {
    uint64_t mine = *generation;
    std::weak_ptr<uint64_t> current = generation;
    // A raw pointer into this dialog, usable only after the generation check in the callback.
    // buttonImgs must therefore keep its elements in place once the constructor has filled it.
    ImageField* target = &field;
    FetchSpriteFn fetch = FetchMessageImage;
    fetch(url, [current, mine, target, scale, isSdf](Sprite sprite) {
        auto g = current.lock();
        if (!g || *g != mine) return;  // the dialog is gone or shows another message now
        target->Set(sprite, scale, isSdf);
    });
}

void DynamicDialog::Show(const TavrelMessages::Popup& popup, Callback onClosedCallback) {
    std::vector<std::string> options;
    const auto& buttons = popup.buttons;
    if (buttons) {
        for (const auto& b : *buttons) options.push_back(Translation::Str(b.label));
    }
    // What the server's buttons do runs when the popup closes.
    auto actions = std::make_shared<std::vector<std::function<void()>>>();
    if (buttons) {
        for (const auto& b : *buttons) actions->push_back(b.action);
    }
    auto onAbort = popup.onAbort;
    auto onClose = popup.onClose;
    // This has to come before the pictures: it clears them and raises the generation, so a fetch
    // begun earlier would be dropped. The callback holds copies of the actions because it can run
    // after popup is gone.
    Show(popup.GetHead(), popup.GetBody(), nullptr, popup.icon.sdf,
         [actions, onAbort, onClose, cb = std::move(onClosedCallback)](int r) {
             // A button without an action counts as an abort, as does an index outside the list,
             // such as -1. In both cases, and after an action, onClose runs and then the caller's
             // callback.
             if (r >= 0 && r < static_cast<int>(actions->size()) && (*actions)[static_cast<size_t>(r)]) {
                 (*actions)[static_cast<size_t>(r)]();
             } else if (onAbort) {
                 onAbort();
             }
             if (onClose) onClose();
             if (cb) cb(r);
         },
         options);
    const auto& icon = popup.icon;
    // For the message icon an address wins over a ready image; for the buttons below, the ready
    // image wins.
    if (icon.url.empty()) {
        if (icon.image) messageImg.Set(icon.image, icon.scale, icon.sdf);
        else messageImg.Clear();
    } else {
        FetchInto(icon.url, messageImg, icon.scale, icon.sdf);
    }
    // Past this line buttons is not null, since options were filled from it.
    if (options.empty()) return;
    for (size_t n = 0; n < buttons->size() && n < buttonImgs.size(); ++n) {
        const auto& b = (*buttons)[n];
        ImageField& field = buttonImgs[n];
        if (!field.Exists() || !b.hasImage) continue;
        if (b.image.image) field.Set(b.image.image, 1, b.image.sdf);
        else if (b.image.url.empty()) field.Clear();
        else FetchInto(b.image.url, field, 1, b.image.sdf);
    }
}

}  // namespace vg
