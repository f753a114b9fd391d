/*
 * Checks what a DynamicDialog shows for a message and what it reports when a button is pressed.
 * The tests call Show with plain text or with a server popup, let the popup open, tap an option
 * and read the result from a callback. Pictures with a URL go through the static fetchSprite hook,
 * which the fixture replaces with one that queues requests, so a test decides when, and in which
 * order, they arrive.
 */
#include <gtest/gtest.h>

#include "engine/anim/AnimatorSystem.h"
#include "engine/render/Texture.h"
#include "engine/resources/Resources.h"
#include "engine/testing/TestWorld.h"
#include "engine/ui/Image.h"
#include "engine/ui/RenderBridge.h"
#include "engine/ui/UiTestKit.h"
#include "ui/DynamicDialog.h"
#include "ui/PopupDialog.h"

using engine::ui::UiTestKit;
using vg::DynamicDialog;
using vg::TavrelMessages;

namespace {

struct Dialogs : ::testing::Test {
    engine::testing::World world;
    UiTestKit kit{world};
    engine::SceneObject* root = nullptr;
    // Declared after world, so it is destroyed first, while the root object it was built on still
    // exists.
    std::unique_ptr<DynamicDialog> dialog;
    // Fetches held until the test lets them arrive.
    std::vector<std::pair<std::string, std::function<void(DynamicDialog::Sprite)>>> pending;

    void SetUp() override {
        engine::anim::Install();
        auto& canvas = kit.CreateCanvas("Screen");
        root = &world.Instantiate("res:Common/UI/Popup", &canvas);
        dialog = std::make_unique<DynamicDialog>(*root);
        // The hook is static and captures this, so TearDown has to clear it before the fixture
        // goes away.
        DynamicDialog::fetchSprite = [this](const std::string& url, std::function<void(DynamicDialog::Sprite)> done) {
            pending.emplace_back(url, std::move(done));
        };
    }
    void TearDown() override {
        DynamicDialog::fetchSprite = {};
        // A popup left open is closed while the dialog and the world still exist. The test body's
        // locals are gone by now, so a test whose callbacks capture locals has to close its dialog
        // itself, as the ones below do.
        if (auto* p = dialog->Popup(); p && p->IsOpen()) {
            p->DismissWithResult(0);
            world.RunFor(0.3);
        }
    }
    engine::SceneObject& At(const char* path) { return UiTestKit::Find(*root, path); }
    // True only if the parents are active too; the ActiveSelf checks look at the object's own flag
    // alone.
    bool Shown(const char* path) { return At(path).ActiveInHierarchy(); }
    static DynamicDialog::Sprite Picture(const char* path) {
        return engine::ui::ToUiSprite(*engine::Resources::Load<engine::render::Sprite>(path));
    }
    // at() throws if the fetch was not requested, so a wrong index fails the test instead of
    // calling through a bad element.
    void Arrive(size_t i, DynamicDialog::Sprite sprite) { pending.at(i).second(std::move(sprite)); }
};

TEST_F(Dialogs, FillsHeaderMessageAndOnlyTheButtonsItHasOptionsFor) {
    ASSERT_EQ(dialog->ButtonCount(), 4u);
    dialog->Show("", "A new vehicle is waiting in the garage.", {}, {"Okay"});
    EXPECT_FALSE(At("Dialog/Header").ActiveSelf());
    EXPECT_EQ(UiTestKit::ReadText(At("Dialog/Content/Text")), "A new vehicle is waiting in the garage.");
    EXPECT_TRUE(Shown("Dialog/Options/Option0"));
    EXPECT_EQ(UiTestKit::ReadText(At("Dialog/Options/Option0/Label")), "Okay");
    for (const char* hidden : {"Dialog/Options/Option1", "Dialog/Options/Option2", "Dialog/Options/Option3"})
        EXPECT_FALSE(At(hidden).ActiveSelf()) << hidden;
    EXPECT_FALSE(At("Dialog/Content/ImageField").ActiveSelf()) << "no image";
    EXPECT_TRUE(dialog->Active());
}

TEST_F(Dialogs, TwoOptionsAndThePressedOneIsTheResult) {
    // Not a possible button index, so a callback that did not run would show. The result counts
    // from 0, so the second option gives 1.
    int result = -99;
    dialog->Show("Rank up!", "You reached rank 3.", Picture("UI/Sprites/Coin"), false, [&](int r) { result = r; },
                 {"Share", "Later"});
    EXPECT_TRUE(Shown("Dialog/Header"));
    EXPECT_TRUE(Shown("Dialog/Content/ImageField/Image"));
    EXPECT_FALSE(At("Dialog/Options/Option2").ActiveSelf());
    world.RunFor(0.3);
    kit.Tap(At("Dialog/Options/Option1"));
    world.RunFor(0.3);
    EXPECT_EQ(result, 1);
}

TEST_F(Dialogs, AShowWithOptionsBringsBackTheRowAShowWithoutHid) {
    dialog->Show("Note", "Nothing to choose.", {}, {});
    EXPECT_FALSE(At("Dialog/Options").ActiveSelf());
    dialog->Popup()->Dismiss();
    world.RunFor(0.3);
    dialog->Show("Question", "Choose one.", {}, {"Yes", "No"});
    // A show without options hides the whole row, not just its buttons. The next show must switch
    // the row itself on again, or its active buttons would stay invisible under an inactive
    // parent.
    EXPECT_TRUE(At("Dialog/Options").ActiveSelf());
    EXPECT_TRUE(Shown("Dialog/Options/Option1"));
}

TEST_F(Dialogs, ServerPopupButtonsRunTheirActionOrTheAbortThenCloseThenTheCallback) {
    std::vector<std::string> calls;
    TavrelMessages::Popup popup;
    popup.head = "Weekend bonus";
    popup.body = "Double coins until Monday!";
    // A button with a null action runs onAbort instead; one with an action skips onAbort. In both
    // cases onClose follows and the callback passed to Show comes last. The same popup object is
    // shown twice, so showing it must not use up its actions.
    popup.buttons = std::vector<TavrelMessages::Popup::ButtonInfo>{
        {"Play now", [&] { calls.push_back("play"); }, {}, false},
        {"t9n:popup.cancel", nullptr, {}, false},
    };
    popup.onAbort = [&] { calls.push_back("abort"); };
    popup.onClose = [&] { calls.push_back("close"); };
    dialog->Show(popup, [&](int r) { calls.push_back("callback " + std::to_string(r)); });
    EXPECT_EQ(UiTestKit::ReadText(At("Dialog/Options/Option1/Label")), "Cancel") << "a translated label";
    world.RunFor(0.3);
    kit.Tap(At("Dialog/Options/Option1"));
    world.RunFor(0.3);
    EXPECT_EQ(calls, (std::vector<std::string>{"abort", "close", "callback 1"}));

    calls.clear();
    dialog->Show(popup, [&](int r) { calls.push_back("callback " + std::to_string(r)); });
    world.RunFor(0.3);
    kit.Tap(At("Dialog/Options/Option0"));
    world.RunFor(0.3);
    EXPECT_EQ(calls, (std::vector<std::string>{"play", "close", "callback 0"}));
}

TEST_F(Dialogs, ARemoteIconArrivesLaterAndAStaleOneNeverLandsOnANewerMessage) {
    TavrelMessages::Popup first;
    first.body = "First message";
    first.icon.url = "https://example.invalid/first.png";
    dialog->Show(first);
    EXPECT_TRUE(dialog->Active()) << "opens at once";
    EXPECT_FALSE(At("Dialog/Content/ImageField").ActiveSelf());
    ASSERT_EQ(pending.size(), 1u);
    Arrive(0, Picture("UI/Sprites/Coin"));
    EXPECT_TRUE(At("Dialog/Content/ImageField").ActiveSelf());

    // Reused for a second message before the first one's picture arrives.
    TavrelMessages::Popup slow = first;
    slow.icon.url = "https://example.invalid/slow.png";
    dialog->Show(slow);
    TavrelMessages::Popup second;
    second.body = "Second message";
    second.buttons = std::vector<TavrelMessages::Popup::ButtonInfo>{{"Okay", nullptr, {"https://example.invalid/b.png", nullptr, false, 1}, true}};
    dialog->Show(second);
    // The requests are numbered over all shows: 0 is the first icon, 1 the slow one, 2 the button
    // picture of the second message, which has no icon of its own. Request 1 belongs to a show
    // that has been replaced, so its answer must be ignored even though the same dialog is still
    // open.
    ASSERT_EQ(pending.size(), 3u);
    Arrive(1, Picture("UI/Sprites/Coin"));  // the slow picture of the older show
    EXPECT_FALSE(At("Dialog/Content/ImageField").ActiveSelf()) << "the stale picture was dropped";
    EXPECT_FALSE(At("Dialog/Options/Option0/ImageField").ActiveSelf());
    Arrive(2, Picture("UI/Sprites/Ring"));
    EXPECT_TRUE(At("Dialog/Options/Option0/ImageField").ActiveSelf()) << "the current show's button picture lands";
}

TEST_F(Dialogs, AFailedFetchHidesTheField) {
    TavrelMessages::Popup p;
    p.body = "Offline";
    p.icon.url = "https://example.invalid/missing.png";
    dialog->Show(p);
    // A null sprite is how a fetch reports failure.
    Arrive(0, nullptr);
    EXPECT_FALSE(At("Dialog/Content/ImageField").ActiveSelf());
    // Without a message-image cache the fetch fails at once.
    DynamicDialog::fetchSprite = {};
    dialog->Show(p);
    EXPECT_FALSE(At("Dialog/Content/ImageField").ActiveSelf());
}

}  // namespace
