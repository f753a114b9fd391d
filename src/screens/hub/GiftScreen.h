#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/AnimationCurve.h"
#include "engine/event/Event.h"
#include "engine/routine/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

namespace engine {
class Animator;
class Template;
namespace render {
class Camera;
class Material;
class Mesh;
}  // namespace render
}  // namespace engine
namespace engine::ui {
class Button;
class Text;
}  // namespace engine::ui

namespace vg {

class OscillatingMover;

// The HUD's GiftCollect screen: a wrapped present in a small 3D scene of its own, tapped open for
// coins, a costume pair, a vehicle, or a vehicle with a costume pair. The daily gift of a season
// with presents comes here from the game-over flow (GameOverServices' gift step, OpenDailyGift);
// the special prize (a secret item of the current world's map location) has no caller. Whatever
// happens the screen ends with a new run, or with vehicle selection after a finished trial.
//
// The prize is granted and saved when the present opens, before the player picks Accept or Back,
// so closing the app then keeps it.
//
// Parts under the screen (under "Margins" when it has one): "ResultBanner" (+"Text"), "Accept",
// "Back", "OpenGift", "GreetingsBanner", "BlingPoint", "Coin" (a text and an OscillatingMover),
// "Text_YouWon". The gift scene template (`giftUIObj`): "CamRoot/Camera" (orthographic, with the
// renderer "Background"), "FX/Present" (the animator with the trigger "Open" and the event relay
// to this screen) with the mesh "FX/Present/Prize", "FX/SpawnPointCostumes",
// "FX/SpawnPointVehicles", "Audio" and "SnowFX".
//
// The costume dolls are the drivers' own templates dressed in the costume (no doll templates).
class GiftScreen : public engine::Component {
public:
    static void Describe(engine::Fields<GiftScreen>& f);

    enum Mode : int32_t { GSM_NONE = 0, GSM_DAILY_GIFT = 1, GSM_SPECIAL_PRIZE = 2 };
    enum class GiftType : int32_t { Coins = 0, Costume = 1, Vehicle = 2, Bundle = 3 };

    struct Selection {
        int vehicle = -1;   // vehicle catalogue index
        int costume1 = -1;  // costume catalogue index of the main costume
        int costume2 = -1;  // the partner costume, or -1
        int coins = -1;
        bool operator==(const Selection&) const = default;
    };

    // What a mode offers: item ids (unknown ones are never candidates) and coin prizes.
    struct Offer {
        std::vector<std::string> vehicles, costumes, partners;
        std::vector<int> coinPrizes;
        int background = 0, presentModel = 0;
        bool seasonLook = false;
    };

    static constexpr const char* kChristmasSeason = "ChristmasGifts";
    static constexpr int kFallbackCoins = 200;
    static constexpr float kDollHipHeight = 0.75f;

    static inline Mode mode = GSM_NONE;
    static void SetMode(Mode m) { mode = m; }
    // Autopilot sessions (HeadlessRuns) leave the season present for a player: a gift screen in
    // between runs would change how many frames the game over takes, and with them the next run.
    static inline bool showInSession = true;
    // How the screen leaves: to vehicle selection, or a new run (noFade: at once). The run manager
    // loads the vehicle selection or the main scene (galleries and tests stay instead).
    static void LoadNextScene(bool vehicleSelection, bool noFade);
    static inline std::function<void(bool vehicleSelection, bool noFade)> leave = &GiftScreen::LoadNextScene;
    static inline engine::Ref<GiftScreen> instance;

    // The game-over flow's gift step: the daily gift on the HUD's gift screen. False (nothing
    // happens) when the HUD has no gift screen.
    static bool OpenDailyGift();

    // The daily gift's offer: the Christmas streak table while that season runs, else nothing
    // (the prize falls back to coins).
    static Offer DailyGiftOffer(bool christmas, int streak, int driver);
    // Picks the prize among the items the player does not have yet; `draw(n)` gives 0..n-1.
    static GiftType Choose(const Offer& offer, Selection& selection, const std::function<int(int)>& draw);

    // ---- layout ----
    std::shared_ptr<engine::Template> giftUIObj;
    engine::AnimationCurve zoomCurve = engine::AnimationCurve::EaseInOut(0, 0, 1, 1);
    std::vector<std::shared_ptr<engine::render::Material>> backgroundColors;
    std::vector<std::shared_ptr<engine::render::Mesh>> presentMeshes;
    float vehicleOrthoPortrait = 7, vehicleOrthoLandscape = 6;
    float vehicleYPosPortrait = 2, vehicleYPosLandscape = 2.5f;
    float costumeOrthoPortrait = 2.5f, costumeOrthoLandscape = 4;
    float costumeYPosPortrait = 1.9f, costumeYPosLandscape = 2.1f;

    // ---- state ----
    bool collecting = false;
    bool collected = false;
    bool zoomed = false;
    Selection selection;
    GiftType giftType = GiftType::Coins;
    std::string giftName;
    float orthoSize = 0, camYPos = 0;
    engine::Ref<engine::SceneObject> giftUI, gift;
    engine::Ref<engine::Animator> giftAnim;
    engine::Ref<engine::render::Camera> cam;

    // "OpenGift": opens the present (once).
    void CollectGift();
    // Called by the present's opening animation: shows and grants the prize, and saves.
    void OpenGift();
    // "Accept": uses the prize, then leaves.
    void UsePrize();
    // "Back": leaves; the prize stays granted.
    void OnBackPressed();
    // The framing of the open present for the orientation (landscape: 3 and 4).
    void CalculateOrthoSize();

    engine::Ref<engine::SceneObject> resultBanner, giftLabel, greetingsBanner, blingPoint, coinIcon, youWon;
    engine::Ref<engine::ui::Button> accept, back, openGift;

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void Update() override;

private:
    void LoadGiftScene();
    bool Initialise();
    void BuildPrizeModel();
    engine::SceneObject* MakeVehicle(int index, engine::SceneObject* parent);
    engine::SceneObject* MakeDoll(int index, engine::SceneObject* parent);
    void Leave(bool vehicleSelection, bool noFade);
    engine::Routine Zoom();
    engine::Routine CostumeJump(engine::Ref<engine::SceneObject> doll);
    engine::Routine SettleVehicle(engine::Ref<engine::SceneObject> vehicle);
    engine::Routine FadeOutAndLeave();
    bool Landscape() const;
    int PrizeLayer() const;
    void StopScreenRoutines();

    engine::Ref<engine::SceneObject> vehicleModel, dollModel;
    glm::vec3 coinScale{1};
    engine::Subscription orientationSub;
    engine::Ref<engine::SceneObject> lightTurnedOff;
    std::vector<engine::RoutineHandle> routines;
    bool leaving = false;
};

}  // namespace vg
