// The Android wrappers on the desktop: the activity is fetched once, UI-thread work and toasts run
// on a later frame of the main thread, and going home minimises (counted headless).
#include "core/Android.h"

#include "CoreTestSupport.h"

#include "platform/Services.h"
#include "platform/Settings.h"
#include "platform/android/AndroidBridge.h"

#include <gtest/gtest.h>

namespace {

// A desktop bridge whose activity lookup throws until `fail` is cleared. The counter goes up
// before the throw, so failed lookups are counted too.
struct FlakyBridge : platform::LocalAndroidBridge {
    bool fail = true;
    int fetches = 0;
    std::string CurrentActivity() const override {
        // The override is const, so the counter is reached through a cast. That is well defined
        // only while the bridge object itself is created non-const, as the test does.
        ++const_cast<FlakyBridge*>(this)->fetches;
        if (fail) throw std::runtime_error("no player class");
        return LocalAndroidBridge::CurrentActivity();
    }
};

struct AndroidTest : ::testing::Test {
    coretest::RootWorld root;
    // The fetched activity outlives a single test, so it is dropped both before and after each
    // one.
    void SetUp() override { android::app::Activity::ResetForTests(); }
    void TearDown() override { android::app::Activity::ResetForTests(); }
    static platform::LocalAndroidBridge& Local() {
        // A cast to a reference throws std::bad_cast when the registered bridge is of another
        // type.
        return dynamic_cast<platform::LocalAndroidBridge&>(platform::Services::Get<platform::AndroidBridge>());
    }
};

TEST_F(AndroidTest, TheActivityIsFetchedOnceAndAFailedFetchCachesNothing) {
    auto bridge = std::make_shared<FlakyBridge>();
    platform::Services::Set<platform::AndroidBridge>(bridge);
    EXPECT_THROW(android::app::Activity::current(), std::runtime_error);
    bridge->fail = false;
    const auto& first = android::app::Activity::current();
    const auto& again = android::app::Activity::current();
    EXPECT_EQ(&first, &again);
    // One failed fetch plus one good one. The second successful call reuses the cached object; a
    // third fetch would mean nothing was kept.
    EXPECT_EQ(bridge->fetches, 2);
    EXPECT_NE(first.Reference().find(".GameActivity"), std::string::npos);
}

TEST_F(AndroidTest, UiThreadWorkAndToastsRunOnALaterFrame) {
    std::vector<std::string> ran;
    android::app::Activity::current().runOnUiThread([&] { ran.push_back("work"); });
    android::widget::Toast::showText("Error: disk full", android::widget::Toast::LENGTH_LONG);
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(Local().CurrentToast(), nullptr);
    root.world.Step();
    EXPECT_EQ(ran, std::vector<std::string>{"work"});
    ASSERT_NE(Local().CurrentToast(), nullptr);
    EXPECT_EQ(Local().CurrentToast()->text, "Error: disk full");
    // A long toast outlasts a short one.
    double shortSeconds = platform::Settings::Number("/android/toastSeconds/short", 2.0);
    // Counted from the frame that showed the toast: with the default times this is 2.2 s, past the
    // short time of 2 s but before the long one of 3.5 s.
    root.world.RunFor(shortSeconds + 0.2);
    EXPECT_NE(Local().CurrentToast(), nullptr);
    root.world.RunFor(platform::Settings::Number("/android/toastSeconds/long", 3.5));
    EXPECT_EQ(Local().CurrentToast(), nullptr);

    android::widget::Toast::showText("Saved", android::widget::Toast::LENGTH_SHORT);
    root.world.Step();
    root.world.RunFor(shortSeconds + 0.2);
    EXPECT_EQ(Local().CurrentToast(), nullptr);
}

TEST_F(AndroidTest, GoingHomeMinimisesAndOtherIntentsFail) {
    android::app::Activity::current().exitToHome();
    EXPECT_EQ(Local().TimesSentHome(), 1);
    android::content::Intent view{"android.intent.action.VIEW", {}};
    EXPECT_THROW(android::app::Activity::current().startActivity(view), std::runtime_error);
    // HOME is among the categories here, yet the additional DEFAULT category is enough to have the
    // intent refused.
    android::content::Intent homeAndMore{"android.intent.action.MAIN", {}};
    homeAndMore.addCategory("android.intent.category.HOME").addCategory("android.intent.category.DEFAULT");
    EXPECT_THROW(android::app::Activity::current().startActivity(homeAndMore), std::runtime_error);
    // Still one, so neither refused intent minimised the app before throwing.
    EXPECT_EQ(Local().TimesSentHome(), 1);
}

}  // namespace
