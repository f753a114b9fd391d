// The notification tray in its packaged layout: cards by priority, push-out and refill, tap and
// close, updates in place, the hint, and the tray following the store while it is enabled.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/anim/Animator.h"
#include "engine/anim/AnimatorSystem.h"
#include "engine/ui/Button.h"
#include "engine/render/Texture.h"
#include "engine/resources/Resources.h"
#include "engine/scene/RectTransform.h"
#include "engine/testing/TestWorld.h"
#include "engine/ui/Image.h"
#include "engine/ui/RenderBridge.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiTestKit.h"
#include "services/NotificationArea.h"
#include "services/TavrelMessages.h"
#include "ui/DynamicDialog.h"

using engine::ui::UiTestKit;
using vg::NotificationArea;
using vg::NotificationStub;
using vg::TavrelMessages;
using P = TavrelMessages::Priority;

namespace {

// Each test fills the process-wide notification store, opens the tray from its packaged layout and
// steps game time to let cards animate. The store and the picture hook outlive a test, so both are
// reset around it.
struct Tray : ::testing::Test {
    engine::testing::World world;
    UiTestKit kit{world};
    engine::SceneObject* tray = nullptr;
    NotificationArea* area = nullptr;
    // Picture requests in the order made, each with its callback. Nothing loads until a test calls
    // one, which lets it choose when and in which order pictures arrive.
    std::vector<std::pair<std::string, std::function<void(vg::DynamicDialog::Sprite)>>> fetches;

    void SetUp() override {
        engine::anim::Install();
        TavrelMessages::ResetForTests();
        vg::DynamicDialog::fetchSprite = [this](const std::string& url, std::function<void(vg::DynamicDialog::Sprite)> done) {
            fetches.emplace_back(url, std::move(done));
        };
    }
    void TearDown() override {
        vg::DynamicDialog::fetchSprite = {};
        TavrelMessages::ResetForTests();
    }
    // Notifications added beforehand compete for the slots together; the half second lets them
    // reach their cards before a test looks.
    void Open() {
        auto& canvas = kit.CreateCanvas("Screen");
        tray = &world.Instantiate("res:Common/UI/NotificationTray", &canvas);
        area = tray->GetComponent<NotificationArea>();
        ASSERT_NE(area, nullptr);
        world.RunFor(0.5);
    }
    // The title carries the id, so a card can be matched to its note, and the second line is a
    // translation key. Fields not set here, autoCancel among them, keep the type's defaults.
    static std::shared_ptr<TavrelMessages::Notification> Note(const std::string& id, P priority, bool persist = false) {
        auto n = std::make_shared<TavrelMessages::Notification>();
        n->id = id;
        n->title = "Title " + id;
        n->sub = "t9n:notification.expand";
        n->priority = priority;
        n->persist = persist;
        return n;
    }
    // The notification ids in slot order.
    std::vector<std::string> Slots() const {
        std::vector<std::string> ids;
        // A card playing its dismiss clip still holds a slot but has no notification, so it must
        // be checked for null and is listed as leaving.
        for (auto* s : area->Shown()) ids.push_back(s->notification() ? s->notification()->id : "(leaving)");
        return ids;
    }
    // Null when no card shows the id, which includes a notification waiting in the store and one
    // whose card is leaving.
    NotificationStub* CardFor(const std::string& id) const {
        for (auto* s : area->Shown())
            if (s->notification() && s->notification()->id == id) return s;
        return nullptr;
    }
    static float SlotY(NotificationStub* s) {
        return dynamic_cast<engine::RectTransform&>(s->Owner().GetTransform()).AnchoredPosition().y;
    }
    static vg::DynamicDialog::Sprite Picture(const char* path) {
        return engine::ui::ToUiSprite(*engine::Resources::Load<engine::render::Sprite>(path));
    }
};

}  // namespace

TEST_F(Tray, ShowsTheStoreByPriorityInItsThreeCardsAtTheirSlots) {
    TavrelMessages::AddNotification(Note("low", P::Low));
    TavrelMessages::AddNotification(Note("normal", P::Normal));
    TavrelMessages::AddNotification(Note("veryhigh", P::VeryHigh));
    TavrelMessages::AddNotification(Note("verylow", P::VeryLow));
    Open();
    ASSERT_EQ(area->Cards().size(), 3u);
    EXPECT_EQ(Slots(), (std::vector<std::string>{"veryhigh", "normal", "low"})) << "three cards, highest first";
    float h = dynamic_cast<engine::RectTransform&>(area->Shown()[0]->Owner().GetTransform()).GetRect().height;
    // Offsets go down by one card height, starting at half a height: with h = 100 the cards sit at
    // -50, -150 and -250.
    for (size_t i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(SlotY(area->Shown()[i]), -(h / 2 + h * static_cast<float>(i)));
    auto* card = CardFor("normal");
    EXPECT_EQ(card->Message()->GetText(), "Title normal");
    EXPECT_NE(card->TapMessage()->GetText(), "t9n:notification.expand") << "the second line is translated";
    EXPECT_TRUE(card->CloseObject()->ActiveSelf());
}

TEST_F(Tray, AHigherPriorityPushesOutTheLowestCardWhichReturnsWhenASlotFrees) {
    TavrelMessages::AddNotification(Note("normal", P::Normal));
    TavrelMessages::AddNotification(Note("low1", P::Low));
    TavrelMessages::AddNotification(Note("low2", P::Low));
    Open();
    EXPECT_EQ(Slots(), (std::vector<std::string>{"normal", "low1", "low2"}));

    TavrelMessages::AddNotification(Note("same", P::Low));
    world.RunFor(0.6);
    EXPECT_EQ(Slots(), (std::vector<std::string>{"normal", "low1", "low2"})) << "an equal priority pushes nothing out";

    TavrelMessages::AddNotification(Note("high", P::High));
    // The newcomer is not shown yet: its slot opens only after the leaving card's clip has ended
    // and the refill has run.
    EXPECT_EQ(Slots(), (std::vector<std::string>{"normal", "low1", "(leaving)"})) << "the Low card in the last slot leaves";
    ASSERT_NE(TavrelMessages::GetNotification("low2"), nullptr) << "a pushed-out card keeps its notification";
    world.RunFor(0.3);  // the dismiss clip ends; the refill waits 0.15 s of game time
    EXPECT_TRUE(area->RefillPending() || Slots().size() == 3u);
    world.RunFor(0.3);
    EXPECT_EQ(Slots(), (std::vector<std::string>{"normal", "low1", "high"}));

    // Closing a card removes its notification; a freed slot brings back the pushed-out one.
    CardFor("normal")->DismissButton()->Press();
    // Checked before any step: the store drops the notification at the press, not when the card
    // has left.
    EXPECT_EQ(TavrelMessages::GetNotification("normal"), nullptr);
    world.RunFor(0.8);
    // The cards on screen keep their order, so high stays below low1 and only the free last slot
    // is filled. Both low2 and same wait with Low priority; low2, added earlier, comes first.
    EXPECT_EQ(Slots(), (std::vector<std::string>{"low1", "high", "low2"})) << "cards move up; the refill sorts the store";
    EXPECT_FLOAT_EQ(SlotY(CardFor("low1")), SlotY(area->Shown()[0]));
}

TEST_F(Tray, PersistentCardsAreNeitherClosedNorPushedOut) {
    // The lowest priority makes these the first candidates for pushing out, so only the persist
    // flag keeps them.
    for (const char* id : {"p1", "p2", "p3"}) TavrelMessages::AddNotification(Note(id, P::VeryLow, true));
    Open();
    EXPECT_FALSE(CardFor("p1")->CloseObject()->ActiveSelf());
    // Has no effect on a persistent card: all three are still in place below.
    CardFor("p1")->Dismiss(true);
    TavrelMessages::AddNotification(Note("top", P::VeryHigh));
    world.RunFor(0.8);
    EXPECT_EQ(Slots(), (std::vector<std::string>{"p1", "p2", "p3"}));
    TavrelMessages::RemoveNotification("p2");  // code may still take one away
    world.RunFor(0.8);
    // p3 moves up into the freed slot, and top, which has been waiting in the store, takes the
    // last one despite its higher priority.
    EXPECT_EQ(Slots(), (std::vector<std::string>{"p1", "p3", "top"}));
}

TEST_F(Tray, ATapRunsTheActionAndCancelsOnlyWhenAsked) {
    std::vector<std::string> calls;
    auto keep = Note("keep", P::Normal);
    // With autoCancel off the tap runs the action and leaves the card; the other note keeps the
    // default and is removed by its tap.
    keep->autoCancel = false;
    keep->tapAction = [&] { calls.push_back("tap keep"); };
    auto cancel = Note("cancel", P::Normal);
    cancel->tapAction = [&] { calls.push_back("tap cancel"); };
    cancel->dismissAction = [&] { calls.push_back("dismiss cancel"); };
    TavrelMessages::AddNotification(keep);
    TavrelMessages::AddNotification(cancel);
    Open();
    kit.Tap(CardFor("keep")->StubButton()->Owner());
    kit.Tap(CardFor("cancel")->StubButton()->Owner());
    // The dismiss action is missing from the list: removal through a tap does not run it.
    EXPECT_EQ(calls, (std::vector<std::string>{"tap keep", "tap cancel"}));
    EXPECT_NE(TavrelMessages::GetNotification("keep"), nullptr);
    EXPECT_EQ(TavrelMessages::GetNotification("cancel"), nullptr);
    world.RunFor(0.8);
    EXPECT_EQ(Slots(), (std::vector<std::string>{"keep"}));
    EXPECT_TRUE(area->UserInteracted());
}

TEST_F(Tray, AnUpdateChangesTheCardInPlaceAndLatePicturesAreDropped) {
    auto note = Note("n", P::Normal);
    note->image.url = "https://pictures.example/first.png";
    note->image.sdf = true;
    note->tint = engine::Color{1, 0.5f, 0, 1};
    TavrelMessages::AddNotification(note);
    Open();
    auto* card = CardFor("n");
    ASSERT_EQ(fetches.size(), 1u);
    EXPECT_FALSE(card->CurrentImage()->Enabled()) << "the picture shows once it came";

    note->title = "Changed";
    note->image.url = "https://pictures.example/second.png";
    // Changing the shared object's fields is followed by this call, which refreshes the same card
    // and requests the new address.
    note->OnUpdate();
    EXPECT_EQ(card->Message()->GetText(), "Changed");
    ASSERT_EQ(fetches.size(), 2u);
    // The card now waits for the second address, so this answer must not show up.
    fetches[0].second(Picture("UI/Sprites/Coin"));  // the older picture arrives late
    EXPECT_FALSE(card->CurrentImage()->Enabled());
    fetches[1].second(Picture("UI/Sprites/Circle"));
    EXPECT_TRUE(card->CurrentImage()->Enabled());
    EXPECT_EQ(card->CurrentImage()->GetColor(), (engine::Color{1, 0.5f, 0, 1}));

    // A notification without an icon shows the card's own picture, tinted away.
    auto bare = Note("bare", P::Low);
    bare->tint = engine::Color{0, 0, 0, 0};
    TavrelMessages::AddNotification(bare);
    EXPECT_TRUE(CardFor("bare")->CurrentImage()->Enabled());
    EXPECT_EQ(CardFor("bare")->CurrentImage()->GetColor().a, 0);
}

TEST_F(Tray, TheHintComesAfterSevenQuietSecondsUntilTheFirstTouch) {
    TavrelMessages::AddNotification(Note("a", P::Normal));
    TavrelMessages::AddNotification(Note("b", P::Normal));
    Open();
    auto* hint = tray->GetComponent<engine::Animator>();
    ASSERT_NE(hint, nullptr);
    // Opening took 0.5 s, so this reaches 6.5 s, short of 7; one second more gives 7.5 s, inside
    // the hint, and 1.5 s later, at 9 s, it has ended.
    world.RunFor(6.0);
    EXPECT_TRUE(hint->IsInState("Idle"));
    world.RunFor(1.0);
    EXPECT_TRUE(hint->IsInState("Hint")) << "the tray wiggles after 7 s";
    world.RunFor(1.5);
    EXPECT_TRUE(hint->IsInState("Idle"));
    CardFor("a")->DismissButton()->Press();
    world.RunFor(10.0);
    EXPECT_TRUE(hint->IsInState("Idle")) << "no hint once the player touched the tray";
}

TEST_F(Tray, ADisabledTrayLetsGoOfItsCardsAndRefillsWhenEnabledAgain) {
    TavrelMessages::AddNotification(Note("a", P::Normal));
    Open();
    tray->SetActive(false);
    // Cards are released at once, without a dismiss clip to wait for.
    EXPECT_TRUE(area->Shown().empty());
    TavrelMessages::AddNotification(Note("b", P::High));
    EXPECT_EQ(TavrelMessages::GetNotificationsCount(), 2) << "the store keeps everything";
    tray->SetActive(true);
    world.RunFor(0.5);
    // Enabling fills from the sorted store, so High comes before the note that was on screen
    // earlier.
    EXPECT_EQ(Slots(), (std::vector<std::string>{"b", "a"}));
    EXPECT_FALSE(area->UserInteracted()) << "hiding the tray is no touch";
}
