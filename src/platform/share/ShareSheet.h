#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace platform {

struct ShareRequest {
    std::string filePath;  // optional
    std::string subject;
    std::string text;
};

// The system's share sheet.
class ShareSheet {
public:
    virtual ~ShareSheet() = default;
    static std::shared_ptr<ShareSheet> MakeLocal();
    // `done` gets false when the request could not be shared (a missing file).
    virtual void Show(const ShareRequest& request, std::function<void(bool shared)> done = {}) = 0;
};

// Puts subject and text on the clipboard (when a window exists), copies the file into the
// outbox folder ("/share/outbox" in the data folder), records the request in "/share/file" and
// shows a toast.
class LocalShareSheet : public ShareSheet {
public:
    void Show(const ShareRequest& request, std::function<void(bool)> done) override;
    const std::vector<nlohmann::json>& Records() const { return records; }
    static std::string ClipboardText(const ShareRequest& request);

private:
    std::vector<nlohmann::json> records;
    int counter = 0;
};

}  // namespace platform
