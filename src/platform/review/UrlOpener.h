#pragma once

#include <memory>
#include <string>
#include <vector>

namespace platform {

// Opens addresses in the system's browser or store app.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    static std::shared_ptr<UrlOpener> MakeLocal();
    virtual void Open(const std::string& url) = 0;
};

// Records every address; opens it through the desktop only when "/urls/open" allows.
class LocalUrlOpener : public UrlOpener {
public:
    void Open(const std::string& url) override;
    const std::vector<std::string>& Opened() const { return opened; }

private:
    std::vector<std::string> opened;
};

}  // namespace platform
