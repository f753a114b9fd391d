#pragma once

#include <map>
#include <memory>
#include <string>

#include "engine/event/Event.h"

namespace platform {

// The attribution SDK: initialise with the developer key and app id (settings the game passes
// on), start, in-app events; conversion data and app-open attribution arrive as notices.
class Attribution {
public:
    using Data = std::map<std::string, std::string>;
    virtual ~Attribution() = default;
    static std::shared_ptr<Attribution> MakeLocal();

    virtual void Initialise(const std::string& devKey, const std::string& appId) = 0;
    virtual void Start() = 0;
    virtual void SendEvent(const std::string& name, const Data& values) = 0;

    engine::Event<const Data&> onConversionDataSuccess;
    engine::Event<const std::string&> onConversionDataFail;
    engine::Event<const Data&> onAppOpenAttribution;
    engine::Event<const std::string&> onAppOpenAttributionFailure;
};

}  // namespace platform
