#pragma once

#include "engine/event/Event.h"
#include "core/Global.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/RefFields.h"
#include "screens/hub/RankStub.h"

namespace vg {

// The game-over screen. Until the end-of-run work builds it, it holds the rank display that
// reward stars fly to.
class GameOverScreen : public engine::Component {
public:
    static void Describe(engine::Fields<GameOverScreen>& f);

    static inline engine::Ref<GameOverScreen> instance;
    // Raised when the game-over screen has been displayed (the overlay plays its final score,
    // props fade their sounds out).
    static inline engine::Event<> onDisplayed;
    engine::Ref<engine::SceneObject> starsObjectTarget;  // the rank display's "Icon"
    RankStub rankStub;

    static engine::SceneObject* StarsObjectTarget();

    // The icon size of shop, garage and collection tiles, by the device's memory.
    static int SHOP_TILE_RENDER_SIZE() {
        int memory = Global::SystemMemorySize();
        return memory <= 512 ? 128 : memory <= 1024 ? 256 : 512;
    }

protected:
    void Awake() override;
    void OnDestroy() override;
};

}  // namespace vg
