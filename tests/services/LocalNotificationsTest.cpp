/*
 * Checks when local reminders are put on the schedule and when they are taken off. The fixture
 * registers a notifier whose schedule the tests can read, then creates the service, and pins the
 * wall clock to its own field, so fire times compare to the millisecond. Pause, resume and quit
 * events drive the service in the first test; the second calls it directly to check the trial
 * delay and the cap on ids.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/Global.h"
#include "core/Translation.h"
#include "engine/app/Engine.h"
#include "engine/device/Device.h"
#include "engine/scene/SceneObject.h"
#include "engine/testing/TestWorld.h"
#include "engine/time/WallClock.h"
#include "platform/Services.h"
#include "platform/notify/LocalNotifications.h"
#include "services/LocalNotificationsService.h"

using vg::GruvelLocalNotificationsService;

namespace {

constexpr int64_t kDayMs = 86'400'000;

// A root that loads the shared online texts, as the game's root does.
struct OnlineTextsRoot : vg::Global {
    std::optional<std::vector<std::string>> GetAdditionalCommonTranslationFiles() override {
        return std::vector<std::string>{"Online"};
    }
};

struct Reminders : ::testing::Test {
    engine::testing::World world;
    std::shared_ptr<platform::FileNotifications> notifier;
    engine::DateTime now = engine::DateTime(2026, 12, 27, 9, 30, 0, 0, engine::DateTimeKind::Utc);

    void SetUp() override {
        engine::DeviceOptions device;
        device.dataDir = world.DataDir();
        engine::Device::Init(device);
        // The override reads the field on each call, so a test moves time by assigning it. It
        // captures the fixture, hence TearDown clears it before the fixture is destroyed.
        engine::WallClock::SetOverride([this] { return now; });
        notifier = std::make_shared<platform::FileNotifications>();
        platform::Services::Set<platform::LocalNotifications>(notifier);
        vg::Translation::ResetForTests();
        engine::SceneObject::Create("Global")->AddComponent<OnlineTextsRoot>();
        GruvelLocalNotificationsService::Create();
        world.Step();
    }
    void TearDown() override { engine::WallClock::ClearOverride(); }
    GruvelLocalNotificationsService& Service() { return *GruvelLocalNotificationsService::instance(); }
    // Keeps the notifier's own order; the comparisons with {1, 2, 3, 4} depend on it.
    std::vector<int> Ids() {
        std::vector<int> ids;
        for (const auto& n : notifier->Scheduled()) ids.push_back(n.id);
        return ids;
    }
};

}  // namespace

TEST_F(Reminders, BackgroundSchedulesFourRemindersFromThatMomentAndReturningClearsThem) {
    EXPECT_EQ(notifier->ActivityClassName(), "com.tavrelgames.extension.TavrelPlayerActivity");
    engine::Engine::NotifyPause(true);
    EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 3, 4}));
    engine::Engine::NotifyPause(false);
    EXPECT_TRUE(notifier->Scheduled().empty());

    // A trial reminder during play is replaced by the reminders at the next background moment.
    Service().CreateTrialExpireNotification(60, 10);
    ASSERT_EQ(notifier->Scheduled().size(), 1u);
    // Moving the clock shows that delays count from the latest background moment, not from the
    // first one.
    now = now.AddHours(3);
    engine::Engine::NotifyPause(true);
    auto scheduled = notifier->Scheduled();
    ASSERT_EQ(Ids(), (std::vector<int>{1, 2, 3, 4}));
    const int64_t at = now.ToUnixMilliseconds();
    const int64_t days[] = {5, 10, 15, 30};
    for (size_t i = 0; i < 4; ++i) {
        // For the first reminder this is 5 * 86,400,000 = 432,000,000 ms after the pause.
        EXPECT_EQ(scheduled[i].fireAtMs - at, days[i] * kDayMs) << i;
        EXPECT_EQ(scheduled[i].title, engine::Device::ProductName());
        EXPECT_EQ(scheduled[i].icon, "tavrel_icon");
        EXPECT_EQ(scheduled[i].kind, "Notification");
        EXPECT_FALSE(scheduled[i].extra.has_value());
        EXPECT_EQ(scheduled[i].text, vg::Translation::Get("pushnotifications.vorny.retention." + std::to_string(i + 1)));
        // With position 0, rfind matches only at the start. The comparison above would also pass
        // if both sides were the untranslated key.
        EXPECT_NE(scheduled[i].text.rfind("pushnotifications", 0), 0u) << "a text, not its key";
    }
    engine::Engine::NotifyPause(false);
    // The resume emptied the schedule, so these four come from the quit alone.
    engine::Engine::NotifyQuit();
    EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(Reminders, TrialReminderOnlyBeforeTheEndAndNineAtMostBetweenResets) {
    // The delay is total minus remaining, in minutes: 60/60 gives 0 and 60/70 gives -10, so
    // neither is scheduled, while 60/10 gives 50 and 30/0 gives 30.
    struct Case {
        int total, remaining;
        bool scheduled;
    } cases[] = {{60, 60, false}, {60, 70, false}, {60, 10, true}, {30, 0, true}};
    for (auto c : cases) {
        Service().ClearLocalNotifications();
        Service().SetLocalNotifications();  // resets the count: ids 1 to 4 are the reminders
        const size_t before = notifier->Scheduled().size();
        Service().CreateTrialExpireNotification(c.total, c.remaining);
        ASSERT_EQ(notifier->Scheduled().size() - before, c.scheduled ? 1u : 0u) << c.total << "/" << c.remaining;
        if (!c.scheduled) continue;
        platform::ScheduledNotification trial;
        for (const auto& n : notifier->Scheduled())
            if (n.id == 5) trial = n;
        ASSERT_EQ(trial.id, 5) << "the fifth request after the reset";
        EXPECT_EQ(trial.fireAtMs - now.ToUnixMilliseconds(), int64_t{c.total - c.remaining} * 60'000);
        EXPECT_NE(trial.text.find(std::to_string(c.remaining)), std::string::npos) << trial.text;
    }

    Service().ClearLocalNotifications();
    Service().SetLocalNotifications();
    // Twelve gifts follow the four reminders, so requests run to 4 + 12 = 16. Ids 5 to 9 get a
    // place; the other seven are refused but still counted.
    for (int i = 0; i < 12; ++i) Service().CreateGiftNotification(engine::TimeSpan::FromMinutes(i + 1), "gift", "");
    EXPECT_EQ(notifier->Scheduled().size(), 9u);  // four reminders and the first five gifts
    EXPECT_EQ(Service().NotificationsCount(), 16);
    auto ids = Ids();
    EXPECT_EQ(*std::max_element(ids.begin(), ids.end()), 9);
}
