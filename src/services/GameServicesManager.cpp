/*
 * Runs the sign-in for one component on the app root and passes each result through
 * OnUserAuthenticated, which updates the flags and raises SignedInEvent. When the silent attempt
 * in Awake fails, signInDialogAllowed decides between asking the player at once and leaving the
 * sign-in pending. The flags are static, so they outlive the component.
 */
#include "services/GameServicesManager.h"

#include "core/Global.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/SceneObject.h"
#include "platform/Services.h"
#include "platform/games/GameServices.h"
#include "services/Achievements.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(vg::GameServicesManager, "GameServicesManager");

namespace {
platform::GameServices& Platform() { return platform::Services::Get<platform::GameServices>(); }
}  // namespace

void GameServicesManager::Create() {
    if (published || !Global::instance) return;
    Global::instance->Owner().AddComponent<GameServicesManager>();
}

void GameServicesManager::Awake() {
    if (published && published.Get() != this) return;  // a second one stays silent
    published = this;
    // The callbacks touch static members only, so a result that comes after the component is gone
    // does no harm to it.
    Platform().AuthenticateSilently([](platform::SignInStatus status) {
        if (status == platform::SignInStatus::Success) {
            OnUserAuthenticated(true);
        } else if (signInDialogAllowed) {
            Platform().AuthenticateInteractive([](bool ok) { OnUserAuthenticated(ok); });
        } else {
            OnUserAuthenticated(false);
            signInPending = true;
        }
    });
}

void GameServicesManager::OnDestroy() {
    if (published.Get() == this) published = nullptr;
}

void GameServicesManager::OnUserAuthenticated(bool signedIn) {
    // Set before the event, so listeners already see the attempt as complete, even a failed one.
    signInComplete = true;
    SignedInEvent(signedIn);
    if (signedIn) Achievements::Refresh();
}

void GameServicesManager::SignIn() {
    // Cleared first, so allowing the dialog again does not start another request.
    signInPending = false;
    signInComplete = false;
    Platform().AuthenticateInteractive([](bool ok) { OnUserAuthenticated(ok); });
}

void GameServicesManager::SignOut() {
    // The platform is not called here, so UserSignedIn still returns whatever the platform
    // reports.
    signInPending = false;
    SignedInEvent(false);
}

bool GameServicesManager::UserSignedIn() { return Platform().IsAuthenticated(); }

void GameServicesManager::SetSignInDialogAllowed(bool allowed) {
    signInDialogAllowed = allowed;
    if (allowed && signInPending) SignIn();
}

void GameServicesManager::Reset() {
    signInComplete = false;
    signInPending = false;
    signInDialogAllowed = false;
    SignedInEvent.Clear();
}

}  // namespace vg
