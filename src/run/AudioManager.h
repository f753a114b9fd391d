#pragma once

#include <cstdint>

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

namespace engine {
class Transform;
}

namespace vg {

// The scene's sound hub: music, ambience and the sound-effect table played by one-byte id.
// Until the audio work builds it, it holds the player's all-sound switch (read from the
// preference "sound_off" when no manager exists) and the sound ids; effects play nowhere yet.
class AudioManager : public engine::Component {
public:
    enum class SoundType : uint8_t {
        None = 0,
        UI_Button_Forward = 1,
        UI_Button_Back = 2,
        UI_Error = 3,
        UI_Click = 4,
        UI_Select = 5,
        UI_WooshIn = 6,
        UI_WooshOut = 7,
        UI_ToggleOn = 8,
        UI_ToggleOff = 9,
        Crash = 64,
        PlayerScream = 65,
        PlayerHurt = 66,
        SmallDustImpact = 67,
        CoinPickup = 68,
        DistantExplosion = 69,
        TreeHit = 70,
        ShieldPickup = 71,
        PressPedal = 72,
        ShortScream = 73,
        GrassHit = 74,
        ShieldPickupOff = 75,
        TimePickupOn = 76,
        TimePickupOff = 77,
        WaterSplash = 78,
        MissileLaunch = 79,
        MissilePickup = 80,
        PresentAwardSmall = 81,
        PresentAwardMedium = 82,
        PresentAwardLarge = 83,
        LMG = 84,
        ArmorHit = 85,
    };

    static void Describe(engine::Fields<AudioManager>&) {}

    static inline engine::Ref<AudioManager> instance;
    bool soundEnabled = true;

    static bool IsSoundEnabled();
    static void PlaySoundEffect(SoundType type, bool spatial3D = false, bool attach = false,
                                engine::Transform* parentSource = nullptr);
    // Effects asked for since the process began, by id (for tools and tests until sounds play).
    static inline int played[256] = {};

protected:
    void Awake() override;
    void OnDestroy() override;
};

}  // namespace vg
