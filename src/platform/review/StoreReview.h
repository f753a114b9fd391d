#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// The store's in-app review and the game's store page.
class StoreReview {
public:
    virtual ~StoreReview() = default;
    static std::shared_ptr<StoreReview> MakeLocal();
    // `done` gets "" when the flow ran, else the error.
    virtual void RequestReviewFlow(std::function<void(const std::string& error)> done) = 0;
    virtual void OpenStorePage() = 0;  // "/review/storePageUrl"
};

// Records review requests (in "/review/file") and hands the store page to the URL opener only
// when "/review/openStorePage" allows; "/review/fault" makes the review flow fail.
class LocalStoreReview : public StoreReview {
public:
    void RequestReviewFlow(std::function<void(const std::string&)> done) override;
    void OpenStorePage() override;
    int ReviewRequests() const { return reviews; }
    int StorePageRequests() const { return storePages; }

private:
    int reviews = 0;
    int storePages = 0;
};

}  // namespace platform
