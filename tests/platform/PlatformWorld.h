#pragma once

#include <chrono>
#include <functional>
#include <thread>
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
    // The same, for work done by real threads (HTTP): frames with a short real sleep between
    // them, at most `maxRealSeconds` of wall time.
    bool RunUntilReal(const std::function<bool()>& done, double maxRealSeconds = 20) {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(maxRealSeconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            world.Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
};

}  // namespace platform::tests
