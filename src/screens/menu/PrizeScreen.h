#pragma once

#include <memory>
#include <vector>

#include "engine/event/Event.h"
#include "engine/routine/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

namespace engine {
class SceneObject;
class Template;
namespace render {
class Renderer;
}
namespace ui {
class Button;
class CanvasGroup;
class Text;
}  // namespace ui
}  // namespace engine

namespace vg {

struct CostumeItemInfo;
struct VehicleInfo;
class PrizeScreenCameraController;

// What one prize crate holds: a vehicle, a costume, or both, and the renderers of their models
// (hidden until the crate opens).
struct PrizeInfo {
    PrizeInfo() = default;
    PrizeInfo(const CostumeItemInfo* c, const VehicleInfo* v) : costume(c), vehicle(v) {}
    const CostumeItemInfo* costume = nullptr;
    const VehicleInfo* vehicle = nullptr;
    std::vector<engine::Ref<engine::render::Renderer>> meshes;
};

// The prize-crate screen (HUD screen Prize): builds the crate pool from the current prize bundle,
// loads the crate reveal scene and lets the player pick one of up to three crates. The chosen
// crate's prize is granted and saved at the pick, named when it is revealed, and equipped on Use.
// Closing always goes to the game-over screen.
//
// The screen itself charges nothing; whoever opens it for coins says so with `paidCoins`, and
// a screen that closes without a prize (an empty pool) gives those coins back.
class PrizeScreen : public engine::Component {
public:
    static void Describe(engine::Fields<PrizeScreen>& f);

    static constexpr int PRIZE_COST = 200;  // coins per crate
    static constexpr int kPoolSize = 3;     // crates at most
    static inline bool isDebug = false;     // picking grants nothing (reset on disable)
    static inline int paidCoins = 0;        // what the opener charged for this opening
    static inline engine::Event<> onCoinsChanged, onPrizeScreenOpened, onPrizeScreenClosed;
    static inline engine::Ref<PrizeScreen> instance;

    // Whether a crate could hold anything; moves the saved prize bundle on past exhausted ones.
    static bool HasPrizePool();
    // The crate pool: at most three cars and three costumes of the bundle the player lacks, the
    // shorter list padded with random repeats of its own kind.
    static void BuildPool(std::vector<const VehicleInfo*>& cars, std::vector<const CostumeItemInfo*>& costumes);

    std::shared_ptr<engine::Template> prizeSystem;  // the crate scene; default "<root>/UIPrizeSystem"

    void ShowPrizes();
    void EnableInteraction(bool on);
    void OnBackPressed();
    void UsePrize();
    void CollectPrize(const PrizeInfo& prize);
    void DisplayText();

    PrizeScreenCameraController* System() const { return prizeScreenSystem.Get(); }
    bool PrizeCollected() const { return prizeCollected; }
    const PrizeInfo& PrizeWon() const { return prizeWon; }
    std::string NameText() const;
    bool NameShown() const;
    bool UseShown() const;
    bool Closing() const { return closing; }

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    engine::Routine FadeMusicAndClose();

    engine::Ref<PrizeScreenCameraController> prizeScreenSystem;
    engine::Ref<engine::SceneObject> crateScene;
    engine::Ref<engine::ui::Button> useButton, backButton;
    engine::Ref<engine::SceneObject> labelBanner, text_pick;
    engine::Ref<engine::ui::Text> text_carName, text_pickLabel;
    engine::Ref<engine::ui::CanvasGroup> canvasGroup;
    engine::Subscription onRevealed, onSelected;
    bool prizeCollected = false, closing = false;
    PrizeInfo prizeWon;
};

}  // namespace vg
