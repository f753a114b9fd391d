#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/Global.h"

namespace vg {

// The game's app root: brings every service of the game up in one fixed order when it is created
// (once per process, after the save is loaded), mutes the game around ads, names the shared
// translation tables and the store page, registers the deep-link commands once, and owns the
// tray notifications the game posts by itself.
class GruvelGlobal : public Global {
public:
    static void Describe(engine::Fields<GruvelGlobal>&) {}
    static constexpr int executionOrder = 10000;  // its late update comes after every other

    // The root object "Global" with this component, unless a root exists.
    static void Create();
    static void CodedNotifications();
    static void RefreshPackNotificationTranslations();
    static void RegisterDeeplinkHandlers();
    static std::vector<std::string> AdditionalCommonTranslationFiles() { return {"Online", "Leaderboards", "Shared", "Versions"}; }

    // The product ids the store sells, built anew on every call.
    static std::vector<std::string> GetNonConsumableProductIds();
    static std::vector<std::string> GetConsumableProductIds();

    static bool DeeplinksRegistered() { return bDeeplinksRegistered; }
    // The services in the order the start-up brought them up (tests and the debugger).
    static const std::vector<std::string>& StartupLog() { return startupLog; }
    static void ResetForTests();

    void MuteGame(const std::string& reason) override;
    void UnmuteGame(const std::string& reason) override;
    std::optional<std::vector<std::string>> GetAdditionalCommonTranslationFiles() override {
        return AdditionalCommonTranslationFiles();
    }
    std::string GetStoreURL() override;

protected:
    void Initialise() override;
    void Tick() override { Global::Tick(); }
    void LateUpdate() override;

private:
    static void Step(const char* name);
    static inline bool bDeeplinksRegistered = false;
    static inline std::vector<std::string> startupLog;
    static inline engine::Subscription packTranslations;
};

}  // namespace vg
