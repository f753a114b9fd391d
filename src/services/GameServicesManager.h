#pragma once

#include "engine/event/Event.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

namespace vg {

// Signs the player in to the game services: silently when created at start-up, interactively
// only when the player asks (a sign-in button, the leaderboards). Every outcome is raised on
// SignedInEvent. Lives on the app root for the process; all state is static.
class GameServicesManager : public engine::Component {
public:
    static void Describe(engine::Fields<GameServicesManager>&) {}

    static GameServicesManager* instance() { return published.Get(); }
    // Adds the component to the app root unless one exists.
    static void Create();

    static void SignIn();
    static void SignOut();

    // Whether the platform reports the local user as authenticated, asked each time.
    static bool UserSignedIn();
    static bool UserSignInComplete() { return signInComplete; }
    static bool SignInPending() { return signInPending; }
    static bool SignInDialogAllowed() { return signInDialogAllowed; }
    // True while a silent sign-in is pending starts the interactive one at once.
    static void SetSignInDialogAllowed(bool allowed);

    static inline engine::Event<bool> SignedInEvent;

    // Forgets the static state (tests).
    static void Reset();

private:
    void Awake() override;
    void OnDestroy() override;
    static void OnUserAuthenticated(bool signedIn);

    static inline engine::Ref<GameServicesManager> published;
    static inline bool signInComplete = false;
    static inline bool signInPending = false;
    static inline bool signInDialogAllowed = false;
};

}  // namespace vg
