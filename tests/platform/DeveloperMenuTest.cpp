/*
 * Drives the developer menu by its command texts in a headless world. Outcomes are read first from
 * the menu's log, which fills as frames pass, and then from the local ad network and store behind
 * it.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "PlatformWorld.h"
#include "platform/DeveloperMenu.h"
#include "platform/Services.h"
#include "platform/ads/LocalAdNetwork.h"
#include "platform/store/LocalAppStore.h"

using namespace platform;

TEST(DeveloperMenu, ShowsEveryKindOfAdAndBuysAProductHeadless) {
    tests::PlatformWorld w;
    DeveloperMenu menu;
    auto logged = [&](const std::string& line) {
        return std::find(menu.Log().begin(), menu.Log().end(), line) != menu.Log().end();
    };
    for (const char* kind : {"rewarded", "interstitial", "appOpen"}) {
        ASSERT_TRUE(menu.Run(std::string("Show ") + kind + " ad"));
        // No tap closes the ad, so these seconds must cover loading, display and the closing by
        // itself before the next command.
        EXPECT_TRUE(w.RunUntil([&] { return logged(std::string(kind) + ": hidden"); }, 20)) << kind;
    }
    ASSERT_TRUE(menu.Run("Show banner ad"));
    EXPECT_TRUE(w.RunUntil([&] { return logged("banner: showing"); }, 5));
    auto& ads = dynamic_cast<LocalAdNetwork&>(Services::Get<AdNetwork>());
    EXPECT_TRUE(ads.Unit(Settings::String("/ads/units/banner"))->bannerVisible);

    ASSERT_TRUE(menu.Run("Buy coins.small"));
    EXPECT_TRUE(w.RunUntil([&] { return logged("bought coins.small"); }, 10));
    auto& store = dynamic_cast<LocalAppStore&>(Services::Get<AppStore>());
    // Confirmation is polled separately, since it may come in a later frame than the log line.
    EXPECT_TRUE(w.RunUntil([&] { return store.ConfirmedOrders().size() == 1; }, 5));
    EXPECT_FALSE(menu.Run("No such command"));
}
