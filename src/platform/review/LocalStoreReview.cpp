/*
 * Stands in for the store's review flow and for opening addresses: requests are counted or listed
 * and review actions logged to a file, while leaving the app depends on settings.
 */
#include "platform/review/StoreReview.h"

#include <SDL2/SDL.h>

#include "engine/time/WallClock.h"
#include "platform/Dispatch.h"
#include "platform/JsonFile.h"
#include "platform/Services.h"
#include "platform/Settings.h"
#include "platform/review/UrlOpener.h"

namespace platform {

std::shared_ptr<StoreReview> StoreReview::MakeLocal() { return std::make_shared<LocalStoreReview>(); }
std::shared_ptr<UrlOpener> UrlOpener::MakeLocal() { return std::make_shared<LocalUrlOpener>(); }

namespace {
// Opens the log for each request and flushes at once, so nothing stays buffered between requests.
void Record(const std::string& what) {
    JsonLinesFile log(DataFile(Settings::String("/review/file", "review.jsonl")));
    log.Append({{"time", engine::WallClock::UtcNow().ToUnixMilliseconds()}, {"request", what}});
    log.Flush();
}
}  // namespace

void LocalUrlOpener::Open(const std::string& url) {
    opened.push_back(url);
    if (Settings::Flag("/urls/open", false)) SDL_OpenURL(url.c_str());
}

void LocalStoreReview::RequestReviewFlow(std::function<void(const std::string&)> done) {
    ++reviews;
    Record("review");
    // Read now and captured by value: the posted callback reports the setting as it was at the
    // request and does not touch this object.
    std::string error = Settings::String("/review/fault");
    Dispatch::Post([done, error] {
        if (done) done(error);
    });
}

void LocalStoreReview::OpenStorePage() {
    ++storePages;
    Record("storePage");
    // The count and the log line above are made even when the flag keeps the page closed.
    if (Settings::Flag("/review/openStorePage", false)) Services::Get<UrlOpener>().Open(Settings::String("/review/storePageUrl"));
}

}  // namespace platform
