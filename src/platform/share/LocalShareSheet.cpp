/*
 * Carries out a share request in one pass: copy the file if there is one, fill the clipboard, log
 * the request, then post the answer. A failed copy skips the clipboard and the toast, but the
 * request is still logged and `done` gets false.
 */
#include "platform/share/ShareSheet.h"

#include <SDL2/SDL.h>

#include <filesystem>

#include "engine/io/Files.h"
#include "engine/time/WallClock.h"
#include "platform/Dispatch.h"
#include "platform/JsonFile.h"
#include "platform/Services.h"
#include "platform/Settings.h"
#include "platform/android/AndroidBridge.h"

namespace platform {

std::shared_ptr<ShareSheet> ShareSheet::MakeLocal() { return std::make_shared<LocalShareSheet>(); }

std::string LocalShareSheet::ClipboardText(const ShareRequest& r) {
    // The line break appears only between two non-empty parts: "Hi" and "Look" give two lines,
    // "Hi" alone gives just "Hi".
    if (r.subject.empty()) return r.text;
    if (r.text.empty()) return r.subject;
    return r.subject + "\n" + r.text;
}

void LocalShareSheet::Show(const ShareRequest& request, std::function<void(bool)> done) {
    nlohmann::json record = {{"time", engine::WallClock::UtcNow().ToUnixMilliseconds()},
                             {"subject", request.subject},
                             {"text", request.text}};
    bool ok = true;
    if (!request.filePath.empty()) {
        std::string name = std::filesystem::path(request.filePath).filename().string();
        // The counter keeps equal names apart: sharing shot.png twice gives 1-shot.png and
        // 2-shot.png. Requests without a file don't advance it.
        std::string target = DataFile(Settings::String("/share/outbox", "outbox") + "/" + std::to_string(++counter) + "-" + name);
        auto bytes = engine::Files::ReadAllBytes(request.filePath);
        ok = bytes && engine::Files::SafeReplace(target, *bytes);
        record["file"] = ok ? target : "";
        if (!ok) record["error"] = "the file cannot be read";
    }
    // SDL's clipboard needs the video subsystem, which a headless run lacks.
    if (ok && SDL_WasInit(SDL_INIT_VIDEO) != 0) SDL_SetClipboardText(ClipboardText(request).c_str());
    JsonLinesFile log(DataFile(Settings::String("/share/file", "shares.jsonl")));
    log.Append(record);
    log.Flush();
    records.push_back(record);
    if (ok) Services::Get<AndroidBridge>().ShowToast("Copied to the clipboard", false);
    Dispatch::Post([done, ok] {
        if (done) done(ok);
    });
}

}  // namespace platform
