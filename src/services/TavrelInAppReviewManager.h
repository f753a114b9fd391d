#pragma once

#include "engine/routine/Routine.h"
#include "engine/scene/Component.h"

namespace vg {

// Asks the platform's in-app review service for a review flow; when the request succeeds the
// app's store page opens (the review dialog itself is never launched).
class TavrelStoreReview : public engine::Component {
public:
    static void Describe(engine::Fields<TavrelStoreReview>&) {}
    void RequestReview();
    static void OpenStorePage();

private:
    engine::Routine Review();
};

// The settings screen's review button: the native review flow, or straight to the store page.
class TavrelInAppReviewManager : public engine::Component {
public:
    static void Describe(engine::Fields<TavrelInAppReviewManager>&) {}
    void NativeReview();
    void RequestReview() { NativeReview(); }
    void NonNativeReview();
    void OpenStore() { NonNativeReview(); }

private:
    void Awake() override;
    TavrelStoreReview& Review();
};

}  // namespace vg
