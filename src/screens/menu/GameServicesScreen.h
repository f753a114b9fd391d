#pragma once

#include "engine/event/Event.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

namespace engine {
class SceneObject;
}
namespace engine::ui {
class Button;
}

namespace vg {

// The game-services account screen: the services' own achievements and leaderboard screens,
// sign-out, and Back to the home screen. A sign-out (from here, the services, or a
// not-authorised answer of their screens) returns to the home screen.
class GameServicesScreen : public engine::Component {
public:
    static void Describe(engine::Fields<GameServicesScreen>& f);

    static inline GameServicesScreen* instance = nullptr;
    // The services' screens answer this status when the player is not authorised.
    static constexpr int kNotAuthorized = -3;

    engine::Ref<engine::ui::Button> backButton;

    void OnAchievementsClicked();
    void OnLeaderboardsClicked();
    void OnSavedGamesClicked();
    void OnSignOutClicked();
    void OnSignedIn(bool signedIn);

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    void OnDestroy() override;

private:
    static void OnScreenClosed(int status);
    engine::Subscription onSignedIn;
};

// The menu's sign-in pair: the sign-in button while the player is not signed in, the user button
// (which opens the account screen) once signed in. The sign-in button stays locked while a sign-in
// it started is pending.
class GameServicesWidget : public engine::Component {
public:
    static void Describe(engine::Fields<GameServicesWidget>& f);

    static inline GameServicesWidget* instance = nullptr;
    // The game signed out since the last sign-in. The platform may still report the user as
    // authenticated (signing out only tells the game's listeners), so the widget remembers it
    // for the process rather than showing the user button again when it is next shown.
    static inline bool signedOut = false;

    engine::Ref<engine::SceneObject> signInButtonXform, userButtonXform;
    engine::Ref<engine::ui::Button> signInButton, userButton;

    // Both buttons' interactable flag, when a widget exists.
    static void EnableInteraction(bool enable);
    void OnSignedIn(bool signedIn);
    void OnSignInButtonClicked();
    void OnUserButtonClicked();
    void FetchUserDetails() {}

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDestroy() override;

private:
    void Show(bool signedIn);
    engine::Subscription onSignedIn;
};

}  // namespace vg
