#pragma once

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
    engine::Ref<engine::SceneObject> starsObjectTarget;  // the rank display's "Icon"
    RankStub rankStub;

    static engine::SceneObject* StarsObjectTarget();

protected:
    void Awake() override;
    void OnDestroy() override;
};

}  // namespace vg
