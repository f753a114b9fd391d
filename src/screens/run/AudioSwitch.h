#pragma once

#include <memory>

#include "engine/scene/Ref.h"

namespace engine {
class SceneObject;
namespace ui {
class Image;
class Sprite;
}  // namespace ui
}  // namespace engine

namespace vg {

// The sound or the music switch, as the pause and settings screens both show it. A press flips
// the setting through the audio manager (the listener's volume or the music, and the saved
// preference) and shows the new state on the button: its children "On" and "Off" when the layout
// has them, otherwise its child "Image" with the on or off sprite.
class AudioSwitch {
public:
    enum class Kind { Sound, Music };

    AudioSwitch() = default;
    AudioSwitch(Kind kind, std::shared_ptr<engine::ui::Sprite> onSprite, std::shared_ptr<engine::ui::Sprite> offSprite)
        : kind(kind), onSprite(std::move(onSprite)), offSprite(std::move(offSprite)) {}

    // The button whose children show the state.
    void Bind(engine::SceneObject* button);
    // Flips the setting, plays the select sound and shows the new state; answers it.
    bool Press();
    // Shows the current setting.
    void Show() const;
    // The setting now: sound or music enabled.
    bool Enabled() const;

private:
    void Show(bool on) const;
    Kind kind = Kind::Sound;
    std::shared_ptr<engine::ui::Sprite> onSprite, offSprite;
    engine::Ref<engine::SceneObject> on, off;
    engine::Ref<engine::ui::Image> image;
};

}  // namespace vg
