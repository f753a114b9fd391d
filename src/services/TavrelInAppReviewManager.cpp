/*
 * Runs the review request behind the manager's buttons. The manager finds or adds a
 * TavrelStoreReview on its own object, which asks the service in a routine and opens the store
 * page if the answer has no error.
 */
#include "services/TavrelInAppReviewManager.h"

#include <memory>
#include <string>

#include "core/Global.h"
#include "engine/routine/AsyncOperation.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/SceneObject.h"
#include "platform/Services.h"
#include "platform/review/StoreReview.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(vg::TavrelStoreReview, "TavrelStoreReview");
ENGINE_REGISTER_COMPONENT(vg::TavrelInAppReviewManager, "TavrelInAppReviewManager");

void TavrelStoreReview::RequestReview() { StartRoutine(Review()); }

void TavrelStoreReview::OpenStorePage() { Global::GoToStore(""); }

namespace {
// The review service's answer: done once it came, with its error text ("" for success).
struct ReviewAnswer : engine::ManualOperation {
    std::string error;
};
}  // namespace

engine::Routine TavrelStoreReview::Review() {
    // Callback and routine share the answer, so it lives until both are finished with it. The
    // error is stored before Complete because the routine reads it as soon as it resumes.
    auto answer = std::make_shared<ReviewAnswer>();
    platform::Services::Get<platform::StoreReview>().RequestReviewFlow([answer](const std::string& error) {
        answer->error = error;
        answer->Complete();
    });
    co_await answer;
    if (answer->error.empty()) OpenStorePage();
}

// Called for its side effect: the companion component exists from the start.
void TavrelInAppReviewManager::Awake() { Review(); }

TavrelStoreReview& TavrelInAppReviewManager::Review() {
    auto* review = GetComponent<TavrelStoreReview>();
    return review ? *review : Owner().AddComponent<TavrelStoreReview>();
}

void TavrelInAppReviewManager::NativeReview() { Review().RequestReview(); }

void TavrelInAppReviewManager::NonNativeReview() { Global::GoToStore(""); }

}  // namespace vg
