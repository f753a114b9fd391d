/*
 * Shows an audio setting on a button and flips it there. Bind finds the button's parts, Press
 * changes the setting through AudioManager and redraws, and Show only redraws. The switch keeps no
 * copy of the setting, so a change made elsewhere appears at the next Show().
 */
#include "screens/run/AudioSwitch.h"

#include "engine/scene/SceneObject.h"
#include "engine/ui/Image.h"
#include "run/AudioManager.h"

namespace vg {

void AudioSwitch::Bind(engine::SceneObject* button) {
    on = button ? button->FindChild("On") : nullptr;
    off = button ? button->FindChild("Off") : nullptr;
    engine::SceneObject* icon = button ? button->FindChild("Image") : nullptr;
    image = icon ? icon->GetComponent<engine::ui::Image>() : nullptr;
}

bool AudioSwitch::Enabled() const {
    return kind == Kind::Sound ? AudioManager::IsSoundEnabled() : AudioManager::IsMusicEnabled();
}

bool AudioSwitch::Press() {
    bool now = false;
    if (kind == Kind::Sound) {
        AudioManager::EnableSound(!AudioManager::IsSoundEnabled());
        // Read back after the change, so the button shows what the manager holds.
        now = AudioManager::IsSoundEnabled();
    } else {
        now = AudioManager::ToggleMusic();
    }
    AudioManager::PlaySoundEffect(AudioManager::SoundType::UI_Select);
    Show(now);
    return now;
}

void AudioSwitch::Show() const { Show(Enabled()); }

void AudioSwitch::Show(bool enabled) const {
    if (engine::SceneObject* o = on.Get()) o->SetActive(enabled);
    if (engine::SceneObject* o = off.Get()) o->SetActive(!enabled);
    if (engine::ui::Image* i = image.Get()) {
        const auto& sprite = enabled ? onSprite : offSprite;
        if (sprite) {
            i->SetSprite(sprite);
            // An image the layout left transparent would otherwise hide the sprite.
            engine::Color c = i->GetColor();
            c.a = 1;
            i->SetColor(c);
        }
    }
}

}  // namespace vg
