#pragma once

#include <functional>
#include <nlohmann/json.hpp>

#include "engine/device/Device.h"
#include "engine/testing/TestWorld.h"
#include "engine/time/Time.h"
#include "platform/Settings.h"

namespace platform::tests {

// A headless world whose data folder is also the device's, with platform settings overrides.
struct PlatformWorld {
    engine::testing::World world;
    explicit PlatformWorld(const nlohmann::json& overrides = nlohmann::json::object()) {
        engine::DeviceOptions device;
        device.dataDir = world.DataDir();
        engine::Device::Init(device);
        platform::Settings::Override(overrides);
    }
    // Runs frames until `done` holds, at most `maxSeconds` of unscaled time; true when it held.
    bool RunUntil(const std::function<bool()>& done, double maxSeconds = 30) {
        double end = engine::Time::unscaledTime + maxSeconds;
        while (!done()) {
            if (engine::Time::unscaledTime > end) return false;
            world.Step();
        }
        return true;
    }
};

}  // namespace platform::tests
