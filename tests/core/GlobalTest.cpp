/*
 * Drives the static functions of vg::Global inside a simulated engine world and checks both their
 * answers and the exact requests that reach the platform. In the fixture tests a scripted platform
 * records each request as a line of text and lets the test choose what the platform answers; the
 * last two tests go through the engine's own services and screen instead. Waiters, delays and
 * fades advance only when the world steps, so their effects are checked after frames have run.
 * Counters and cached answers outlive a single call, so every test that builds a world creates a
 * FreshProcess before it.
 */
#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "CoreFixtures.h"
#include "core/Global.h"
#include "core/TavrelString.h"
#include "engine/input/Screen.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/EventSystem.h"
#include "platform/Services.h"
#include "platform/android/AndroidBridge.h"
#include "platform/share/ShareSheet.h"
#include "services/CloudSettings.h"
#include "engine/app/Engine.h"
#include "engine/device/Device.h"
#include "engine/scene/SceneObject.h"
#include "engine/testing/TestWorld.h"
#include "engine/time/Time.h"

namespace {

// A root whose hooks a test can set.
class ScriptedRoot : public vg::Global {
public:
    // Zero or a negative number makes LowMemoryThreshold() fall back to 2048; a positive number
    // replaces it.
    int threshold = 0;
    std::string storeUrl;
    int lowMemoryThreshold_() override { return threshold; }
    std::string GetStoreURL() override { return storeUrl; }
};

// Members are built in this order and destroyed in reverse, so the world and its root component go
// away before the FreshProcess does. The two pointers own nothing: the platform belongs to
// RootPlatform once installed, and the component belongs to its scene object.
struct Root : ::testing::Test {
    vgtest::FreshProcess fresh;
    vgtest::ScriptedPlatform* platform = nullptr;
    engine::testing::World world;
    ScriptedRoot* root = nullptr;
    void SetUp() override {
        auto p = std::make_unique<vgtest::ScriptedPlatform>();
        // The raw pointer has to be taken before the move, which leaves p empty.
        platform = p.get();
        // The platform must be in place before the root is added, because adding the root already
        // sends it a request, the "spinner small" that the first test expects.
        vg::RootPlatform::Install(std::move(p));
        root = &world.Create("Global").AddComponent<ScriptedRoot>();
    }
};

}  // namespace

TEST_F(Root, PublishesItselfAndSurvivesSceneLoads) {
    EXPECT_EQ(vg::Global::instance, root);
    EXPECT_TRUE(root->Owner().KeptAcrossLoads());
    EXPECT_EQ(platform->calls, (std::vector<std::string>{"spinner small"}));
    // The pointer is checked only after a frame has run, so the test does not demand that it is
    // cleared inside Destroy itself.
    engine::SceneObject::Destroy(&root->Owner());
    world.Step();
    EXPECT_EQ(vg::Global::instance, nullptr);
}

TEST_F(Root, AWaiterReleasedInTheFrameItWasMadeCallsBackOnceAtTheNextFrame) {
    int calls = 0;
    auto waiter = vg::Global::CreateWaiter([&] { ++calls; });
    vg::Global::ReleaseWaiter(waiter);
    vg::Global::ReleaseWaiter(waiter);  // extra releases are ignored
    EXPECT_EQ(calls, 0) << "never inside the call";
    // The release only marks the waiter as done; the routine behind it notices at the next frame.
    // The three further steps then show that the second release did not queue a second callback.
    world.Step();
    EXPECT_EQ(calls, 1);
    world.Step(3);
    EXPECT_EQ(calls, 1);
}

TEST_F(Root, AWaiterReleasedByAWorkerCallsBackOnTheMainThread) {
    std::thread::id callbackThread;
    int result = 0;
    engine::RoutineHandle handle;
    auto waiter = vg::Global::CreateWaiter([&] { callbackThread = std::this_thread::get_id(); }, &handle);
    // The worker only writes the result and releases the waiter. Joining it before the step makes
    // the write visible to this thread and guarantees that the release has already happened, so
    // one step is enough.
    std::thread worker([&] {
        result = 42;
        vg::Global::ReleaseWaiter(waiter);
    });
    worker.join();
    // Still running after the release: the routine ends in the frame that calls back, not on the
    // worker.
    EXPECT_TRUE(handle.IsRunning());
    world.Step();
    EXPECT_EQ(callbackThread, std::this_thread::get_id());
    EXPECT_EQ(result, 42);
    EXPECT_FALSE(handle.IsRunning());
}

TEST_F(Root, AfterWaitsOnceThenCallsBack) {
    // The two callbacks add different amounts so that the sum tells which of them ran: 10 after
    // the first frame means only the end-of-frame one, 11 after another 0.6 s means each ran
    // exactly once.
    int calls = 0;
    vg::Global::After(engine::Seconds{0.5}, [&] { ++calls; });
    vg::Global::After(engine::EndOfFrame{}, [&] { calls += 10; });
    EXPECT_EQ(calls, 0);
    world.Step();
    EXPECT_EQ(calls, 10);
    world.RunFor(0.6);
    EXPECT_EQ(calls, 11);
}

TEST_F(Root, LowMemoryThresholdAndDevice) {
    // A device is low when its memory is at or below the threshold, so 2048 MB counts and 2049 MB
    // does not. Memory of 0 or -1 gives false although it is below 2048. With a hook of 512 the
    // limit moves: 512 MB is low, 1024 MB is not.
    struct Case {
        int hook;
        int memory;
        int threshold;
        bool low;
    } cases[] = {
        {0, 2048, 2048, true},   {0, 2049, 2048, false}, {-5, 1024, 2048, true}, {0, 0, 2048, false},
        {0, -1, 2048, false},    {512, 512, 512, true},  {512, 1024, 512, false},
    };
    for (auto c : cases) {
        // Hook and memory change before each pair of calls, so an answer remembered from an
        // earlier case would fail here.
        root->threshold = c.hook;
        engine::Device::SetTotalMemoryMB(c.memory);
        EXPECT_EQ(vg::Global::LowMemoryThreshold(), c.threshold) << "hook " << c.hook;
        EXPECT_EQ(vg::Global::LowMemoryDevice(), c.low) << "hook " << c.hook << ", " << c.memory << " MB";
    }
}

TEST(RootAbsent, ThresholdIsTheDefaultAndRequestsNeedingTheRootDoNothing) {
    vgtest::FreshProcess fresh;
    engine::testing::World world;
    // A root left over from another test would make the remaining checks meaningless, so the test
    // stops here.
    ASSERT_EQ(vg::Global::instance, nullptr);
    EXPECT_EQ(vg::Global::LowMemoryThreshold(), 2048);
    // With no root there is nothing to run the routine on. The handle comes back already finished,
    // and the callback would fail the test if it were called.
    EXPECT_FALSE(vg::Global::After(engine::NextFrame{}, [] { FAIL(); }).IsRunning());
    vg::Global::GoToStore("x");  // no root: nothing to open, nothing thrown
}

TEST_F(Root, StoreAddressRules) {
    // The extra text is appended to the address as it is, with no separator added. An empty
    // address opens nothing, even when there is extra text.
    struct Case {
        std::string url, extra;
        std::vector<std::string> calls;
    } cases[] = {
        {"", "&ref=home", {}},
        {"https://store.example/app?id=vg", "", {"open https://store.example/app?id=vg"}},
        {"https://store.example/app?id=vg", "&ref=home", {"open https://store.example/app?id=vg&ref=home"}},
    };
    for (const auto& c : cases) {
        platform->calls.clear();
        root->storeUrl = c.url;
        vg::Global::GoToStore(c.extra);
        EXPECT_EQ(platform->calls, c.calls) << "address \"" << c.url << "\" extra \"" << c.extra << "\"";
    }
}

TEST(RootPlatformDefault, RefusesAddressesThatAreNotWebOrMail) {
    // This is the base class itself, not the scripted one, so its own address rule is exercised.
    // No world or root is needed for it.
    vg::RootPlatform platform;
    EXPECT_TRUE(platform.OpenURL("https://example.com"));
    EXPECT_TRUE(platform.OpenURL("mailto:someone@example.com"));
    EXPECT_FALSE(platform.OpenURL("file:///etc/passwd"));
    EXPECT_FALSE(platform.OpenURL("javascript:alert(1)"));
}

TEST_F(Root, ShareLeavesOutEmptyParts) {
    // After the first argument come subject, text and image file. An empty one arrives at the
    // platform as an empty string, and the share still goes out with the parts that remain.
    vg::Global::Share("hud", "", "Beat my run", "");
    vg::Global::Share("hud", "A challenge", "Beat my run", "/tmp/shot.png");
    ASSERT_EQ(platform->shares.size(), 2u);
    EXPECT_EQ(platform->shares[0].imageFile, "");
    EXPECT_EQ(platform->shares[0].subject, "");
    EXPECT_EQ(platform->shares[0].text, "Beat my run");
    EXPECT_EQ(platform->shares[1].imageFile, "/tmp/shot.png");
    EXPECT_EQ(platform->shares[1].subject, "A challenge");
}

TEST_F(Root, StoragePermissionsAreAskedOnlyWhenMissing) {
    // Each permission is checked separately, and the missing ones are requested with read before
    // write. With both granted no request is made.
    struct Case {
        std::vector<std::string> granted;
        std::vector<std::string> requests;
    } cases[] = {
        {{}, {"request android.permission.READ_EXTERNAL_STORAGE", "request android.permission.WRITE_EXTERNAL_STORAGE"}},
        {{"android.permission.READ_EXTERNAL_STORAGE"}, {"request android.permission.WRITE_EXTERNAL_STORAGE"}},
        {{"android.permission.WRITE_EXTERNAL_STORAGE"}, {"request android.permission.READ_EXTERNAL_STORAGE"}},
        {{"android.permission.READ_EXTERNAL_STORAGE", "android.permission.WRITE_EXTERNAL_STORAGE"}, {}},
    };
    for (const auto& c : cases) {
        platform->calls.clear();
        platform->granted = c.granted;
        vg::Global::RequestStoragePermissions();
        EXPECT_EQ(platform->calls, c.requests) << c.granted.size() << " granted";
    }
}

TEST_F(Root, KeepAwakeCounterIsFlooredAndRestoresOnlyOnItsLastRequest) {
    // Drops the "spinner small" recorded during setup, so that the list below holds only what this
    // test causes.
    platform->calls.clear();
    vg::Global::EnableScreenDimmer();  // at 0: stays 0, restores the system setting
    EXPECT_EQ(vg::Global::DimmerCounter(), 0);
    vg::Global::DisableScreenDimmer();
    vg::Global::DisableScreenDimmer();
    vg::Global::EnableScreenDimmer();  // one request still open: stays awake
    EXPECT_EQ(vg::Global::DimmerCounter(), 1);
    vg::Global::EnableScreenDimmer();
    EXPECT_EQ(vg::Global::DimmerCounter(), 0);
    // Five calls give four entries. Every disable repeats "sleep never", at counts 1 and 2, while
    // an enable reaches the platform only when the count ends at 0; the one going from 2 to 1 is
    // silent.
    EXPECT_EQ(platform->calls,
              (std::vector<std::string>{"sleep system", "sleep never", "sleep never", "sleep system"}));
}

TEST_F(Root, SpinnerCounterStartsOnceAndStopsOnItsLastRequest) {
    platform->calls.clear();
    vg::Global::DisableActivityIndicator();  // at 0: stays 0, stops
    vg::Global::EnableActivityIndicator();
    vg::Global::EnableActivityIndicator();
    vg::Global::DisableActivityIndicator();
    EXPECT_EQ(vg::Global::ActivityIndicatorCounter(), 1);
    vg::Global::DisableActivityIndicator();
    EXPECT_EQ(vg::Global::ActivityIndicatorCounter(), 0);
    // Unlike the screen dimmer, the spinner is started only on the step from 0 to 1, so the second
    // enable adds no entry. The stop at the front comes from the call made at 0, the last one from
    // the step from 1 to 0.
    EXPECT_EQ(platform->calls, (std::vector<std::string>{"spinner stop", "spinner start", "spinner stop"}));
}

TEST_F(Root, SafeMarginsAreCachedUntilTheOrientationChanges) {
    // Portrait 1080 x 2340 with a 96 px bar at the bottom and 144 px at the top.
    const auto& first = vg::Global::GetSafeMargins();
    // The order is left, right, bottom, top.
    EXPECT_EQ(first, (std::array<float, 4>{0, 0, 96, 144}));
    platform->safe = {10, 10, 10, 10};  // the platform's answer moves, but the orientation did not
    const auto& again = vg::Global::GetSafeMargins();
    // The same address shows that the caller gets a reference to the stored margins and not a
    // fresh copy.
    EXPECT_EQ(&again, &first);
    EXPECT_EQ(again, (std::array<float, 4>{0, 0, 96, 144}));
    EXPECT_EQ(platform->safeAreaReads, 1);

    // Rotated: 2340 x 1080 with a notch of 132 px on the left and 40 px of rounded corner right.
    platform->orientation = vg::ScreenOrientation::LandscapeLeft;
    // Size and safe area have to change together with the orientation, because the next call reads
    // them once and keeps the result. The right margin is 2340 - 132 - 2168 = 40.
    platform->width = 2340;
    platform->height = 1080;
    platform->safe = {132, 0, 2168, 1080};
    EXPECT_EQ(vg::Global::GetSafeMargins(), (std::array<float, 4>{132, 40, 0, 0}));
    EXPECT_EQ(platform->safeAreaReads, 2);
    vg::Global::GetSafeMargins();
    EXPECT_EQ(platform->safeAreaReads, 2);
}

TEST_F(Root, TvModeAndApiLevelAreAskedOnceAndAFailureCachesNothing) {
    // The failing calls come first: had either stored a value before throwing, the successful
    // calls below would return that instead of asking again.
    platform->failBridge = true;
    EXPECT_THROW(vg::Global::UsingAndroidTV(), std::runtime_error);
    EXPECT_THROW(vg::Global::GetSDKInt(), std::runtime_error);
    platform->failBridge = false;
    platform->modeType = vg::RootPlatform::kUiModeTypeTelevision;
    EXPECT_TRUE(vg::Global::UsingAndroidTV());
    EXPECT_EQ(vg::Global::GetSDKInt(), 33);
    // The platform now gives different answers, so the old ones can only come from the cache.
    platform->modeType = vg::RootPlatform::kUiModeTypeNormal;
    platform->sdk = 21;
    EXPECT_TRUE(vg::Global::UsingAndroidTV()) << "cached";
    EXPECT_EQ(vg::Global::GetSDKInt(), 33) << "cached";
}

TEST_F(Root, ResourceRootIsReadFromThePackagedText) {
    EXPECT_EQ(vg::Global::ResourceRoot(), std::optional<std::string>("Gruvel"));
}

TEST_F(Root, NoticesReachTheServices) {
    std::vector<std::string> log;
    vg::StartupServices::resumeDeepLinks = [&] { log.push_back("resume links"); };
    int lowMemory = 0;
    auto sub = vg::Global::lowMemory.Subscribe([&] { ++lowMemory; });
    engine::Engine::NotifyPause(true);
    engine::Engine::NotifyPause(false);
    root->OnNewIntent("android.intent.action.VIEW");
    engine::Engine::NotifyLowMemory();
    engine::Engine::NotifyQuit();
    // The pause, resume, intent, low-memory and quit notices together must resume the links
    // exactly twice.
    EXPECT_EQ(log, (std::vector<std::string>{"resume links", "resume links"}));
    EXPECT_EQ(lowMemory, 1);

    platform->calls.clear();
    root->AndroidQuit();
    EXPECT_EQ(platform->calls,
              (std::vector<std::string>{"intent android.intent.action.MAIN android.intent.category.HOME"}));
}

TEST_F(Root, EveryFrameRefreshesSettingsAndClearsTheSelectionWhileNoFingerTouches) {
    auto& events = world.Create("EventSystem").AddComponent<engine::ui::EventSystem>();
    auto& button = world.Create("Button");
    // A frame has to run before the new event system is expected to be the current one.
    world.Step();
    ASSERT_EQ(engine::ui::EventSystem::Current(), &events);
    vg::Global::autoDeselectWhenNotTouching = false;
    events.SetSelectedGameObject(&button);
    world.Step(2);
    EXPECT_EQ(events.CurrentSelectedGameObject(), &button) << "switched off: the selection stays";
    vg::Global::autoDeselectWhenNotTouching = true;
    world.Step();
    EXPECT_EQ(events.CurrentSelectedGameObject(), nullptr) << "no finger down: cleared";
    EXPECT_TRUE(vg::CloudSettings::Expiry()) << "remote settings are refreshed from the root's frame";
}

TEST_F(Root, ElementFadesStepByUnscaledTimeAndEndOnTheLimit) {
    auto& panel = world.Create("Panel");
    auto& group = panel.AddComponent<engine::ui::CanvasGroup>();
    group.alpha = 0.5f;
    // A fade that used scaled time would make no progress at this setting, and the loop below
    // would never end.
    engine::Time::timeScale = 0;  // fades run in unscaled time
    // 1/60 s frames over 0.1 s: six steps of 1/6.
    auto fade = root->StartRoutine(vg::Global::FadeInElement(&panel, 0.1f));
    std::vector<float> seen{group.alpha};
    while (fade.IsRunning()) {
        world.Step();
        seen.push_back(group.alpha);
    }
    // Restored before the first ASSERT, which returns from the test on failure and would leave the
    // static time scale at 0.
    engine::Time::timeScale = 1;
    ASSERT_GE(seen.size(), 6u);
    // The group stood at 0.5, so a first value of at most one step shows that the fade resets it
    // before counting up.
    EXPECT_LE(seen.front(), 1.0f / 6 + 1e-4) << "starts from clear";
    for (size_t i = 1; i < seen.size(); ++i) EXPECT_GE(seen[i], seen[i - 1]);
    // Exact equality is intended: the fade must land on 1 and not on a sum of rounded steps close
    // to it.
    EXPECT_EQ(seen.back(), 1.0f);
    EXPECT_LE(seen.size(), 9u);

    auto out = root->StartRoutine(vg::Global::FadeOutElement(&panel, 0.1f));
    world.RunFor(0.3);
    EXPECT_FALSE(out.IsRunning());
    EXPECT_EQ(group.alpha, 0.0f);

    auto& bare = world.Create("NoGroup");  // no canvas group: nothing to fade
    // The routine finishes during its own start, so no frame is needed.
    EXPECT_FALSE(root->StartRoutine(vg::Global::FadeInElement(&bare, 1)).IsRunning());
}

TEST(RootOnPlatformServices, RequestsReachTheAndroidBridgeAndTheShareSheet) {
    vgtest::FreshProcess fresh;
    engine::testing::World world;
    // No scripted platform is installed here. The requests run through the default one to these
    // local services, which are registered before the root is created.
    auto bridge = platform::Services::Set<platform::AndroidBridge>(std::make_shared<platform::LocalAndroidBridge>());
    auto sheet = platform::Services::Set<platform::ShareSheet>(std::make_shared<platform::LocalShareSheet>());
    auto& root = world.Create("Global").AddComponent<vg::Global>();
    EXPECT_EQ(vg::Global::GetSDKInt(), bridge->ApiLevel());
    EXPECT_EQ(vg::Global::UsingAndroidTV(), bridge->IsTelevision());
    vg::Global::Share("hud", "A challenge", "Beat my run", "");
    world.Step(2);
    ASSERT_EQ(sheet->Records().size(), 1u);
    root.AndroidQuit();
    EXPECT_EQ(bridge->TimesSentHome(), 1);
    EXPECT_EQ(vg::TavrelLocale::GetCountryCode(), bridge->LocaleCountry());
}

TEST(RootOnPlatformServices, SafeMarginsFollowTheEngineScreenAcrossARotation) {
    vgtest::FreshProcess fresh;
    engine::testing::World world;
    engine::Screen::SetSize(1080, 2340);
    engine::Screen::SetOrientation(engine::ScreenOrientation::Portrait);
    engine::Screen::SetSafeArea({0, 96, 1080, 2100});
    // The same figures as in the scripted test, now read from the engine's screen and without any
    // root: the top margin is 2340 - 96 - 2100 = 144.
    EXPECT_EQ(vg::Global::GetSafeMargins(), (std::array<float, 4>{0, 0, 96, 144}));
    engine::Screen::SetSize(2340, 1080);
    engine::Screen::SetOrientation(engine::ScreenOrientation::LandscapeLeft);
    engine::Screen::SetSafeArea({132, 0, 2168, 1080});
    EXPECT_EQ(vg::Global::GetSafeMargins(), (std::array<float, 4>{132, 40, 0, 0}));
    // The screen settings are static and would otherwise carry over into later tests.
    engine::Screen::Reset();
}
