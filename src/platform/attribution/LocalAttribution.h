#pragma once

#include <vector>

#include "platform/JsonFile.h"
#include "platform/attribution/Attribution.h"

namespace platform {

// Records initialisation, start and events as JSON lines ("/attribution/file"); after Start the
// conversion data says organic, first launch only on the install's first start (kept in
// "/attribution/stateFile"). Starting without Initialise fails the conversion data.
class LocalAttribution : public Attribution {
public:
    LocalAttribution();
    ~LocalAttribution() override;
    void Initialise(const std::string& devKey, const std::string& appId) override;
    void Start() override;
    void SendEvent(const std::string& name, const Data& values) override;

    const std::vector<nlohmann::json>& Records() const { return records; }

private:
    void Record(nlohmann::json line);
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    JsonLinesFile file;
    JsonFile state;
    std::vector<nlohmann::json> records;
    bool initialised = false;
    bool started = false;
};

}  // namespace platform
