/*
 * Forwards the game's events to the attribution SDK and keeps the data of its latest successful
 * notice. Setup puts one component on the app root, then initialises and starts the SDK. That
 * component holds the four notice subscriptions between OnEnable and OnDisable. The event methods
 * are static and go straight to the service, so they don't depend on the component.
 */
#include "services/TavrelAttribution.h"

#include <cmath>

#include "core/Global.h"
#include "core/TavrelString.h"
#include "engine/core/Log.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/SceneObject.h"
#include "engine/text/Format.h"
#include "platform/Services.h"
#include "platform/attribution/Attribution.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(vg::TavrelAttribution, "TavrelAttribution");

namespace {
platform::Attribution& Sdk() { return platform::Services::Get<platform::Attribution>(); }
}  // namespace

void TavrelAttribution::Setup(const std::string& devId, const std::string& /*iosAppId*/,
                              const std::string& /*androidPackageName*/) {
    // The component is added before the SDK starts, so its handlers can be there for the first
    // notices; the lookup keeps a second Setup from adding another. Without a Global the SDK still
    // starts, but no component is added to listen.
    if (Global::instance && !Global::instance->Owner().GetComponent<TavrelAttribution>())
        Global::instance->Owner().AddComponent<TavrelAttribution>();
    Sdk().Initialise(devId, "");
    Sdk().Start();
}

void TavrelAttribution::OnEnable() {
    // The SDK's own log under each notice's name; the key itself never reaches a log.
    conversionOk = Sdk().onConversionDataSuccess.Subscribe([](const platform::Attribution::Data& d) {
        engine::LogInfo("attribution: didReceiveConversionData");
        conversionData = d;
    });
    conversionFail = Sdk().onConversionDataFail.Subscribe(
        [](const std::string& e) { engine::LogInfo("attribution: didReceiveConversionDataWithError " + e); });
    // This writes the same static map as the conversion notice, so the newer of the two replaces
    // the older whole; nothing is merged.
    appOpenOk = Sdk().onAppOpenAttribution.Subscribe([](const platform::Attribution::Data& d) {
        engine::LogInfo("attribution: onAppOpenAttribution");
        conversionData = d;
    });
    appOpenFail = Sdk().onAppOpenAttributionFailure.Subscribe(
        [](const std::string& e) { engine::LogInfo("attribution: onAppOpenAttributionFailure " + e); });
}

void TavrelAttribution::OnDisable() {
    // Empty handles replace the live ones; the next OnEnable fills them again.
    conversionOk = {};
    conversionFail = {};
    appOpenOk = {};
    appOpenFail = {};
}

void TavrelAttribution::PurchaseEvent(const std::string& id, const std::string& currency, const std::string& price,
                                      const std::string& quantity) {
    float revenue = 0;
    try {
        revenue = TavrelString::ParseFloat(price);
    } catch (const std::exception&) {
        return;
    }
    // Text can parse to infinity or NaN without an exception, and neither may go out as revenue. A
    // price of "4.5" is sent as "4.50".
    if (!std::isfinite(revenue)) return;
    Sdk().SendEvent("af_purchase", {{"af_currency", currency},
                                     {"af_revenue", engine::Format("{0:f2}", revenue)},
                                     {"af_quantity", quantity},
                                     {"af_content_id", id}});
}

void TavrelAttribution::ScoreEvent(const std::string& level, const std::string& score) {
    Sdk().SendEvent("af_level_achieved", {{"af_level", level}, {"af_score", score}});
}

void TavrelAttribution::AchievementEvent(const std::string& description) {
    Sdk().SendEvent("af_achievement_unlocked", {{"af_description", description}});
}

void TavrelAttribution::WatchRewardAdEvent(const std::string& placement, bool success) {
    Sdk().SendEvent("reward_video", {{"af_description", placement}, {"af_success", success ? "True" : "False"}});
}

void TavrelAttribution::Event(const std::string& eventName, const Values& eventValues) { Sdk().SendEvent(eventName, eventValues); }

}  // namespace vg
