// The hub's offer card in play: a real headless run crashes, the game-over flow opens the hub, the
// card shows a vehicle for sale, and tapping it opens the game-over screen's purchase dialog, which
// buys through the platform's local app store as its sheet answers: cancelled, asked to buy
// (deferred, then approved), and bought, after which the card moves on to another vehicle.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "StoreFixture.h"
#include "core/Global.h"
#include "core/Translation.h"
#include "data/VehicleInfo.h"
#include "engine/anim/AnimatorSystem.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/UiTestKit.h"
#include "replay/GruvelReplayManager.h"
#include "run/RunFixture.h"
#include "screens/ScreenPictures.h"
#include "screens/hub/HubPanel.h"
#include "screens/hub/OfferStub.h"
#include "screens/run/GameOverScreen.h"
#include "screens/run/HUDManager.h"
#include "screens/run/ReviveScreen.h"
#include "services/CloudSettings.h"
#include "store/PurchaseDialog.h"
#include "store/PurchasePacks.h"
#include "store/RewardedOffer.h"

namespace {

using vg::GameData;
using vg::GameOverScreen;
using vg::GameOverServices;
using vg::HUDManager;
using vg::StoreManager;
using State = StoreManager::SKPaymentTransactionState;

// Plays a headless run to its crash, goes through the game-over flow to the hub and buys the
// offered vehicle in the purchase dialog. The local app store answers the purchase sheet with
// whatever choice holds, so a test sets choice before it presses the cash button. Store answers
// and dialog animations take frames, so tests wait with StepUntil for a condition instead of
// assuming a fixed delay. ToTheHub has to run first, since it fills in the screen and stub that
// the other helpers read.
struct HubOfferTest : ::testing::Test {
    std::unique_ptr<runtest::RunWorld> run;
    std::shared_ptr<platform::LocalAppStore> local;
    platform::SheetChoice choice = platform::SheetChoice::Cancel;
    GameOverScreen* screen = nullptr;
    vg::OfferStub* stub = nullptr;

    void SetUp() override {
        platform::Settings::Override({{"/developerBuild", true}});  // the sheet offers "ask to buy"
        HUDManager::ResetForTests();
        GameOverServices::Reset();
        GameOverScreen::skipToHub = false;
        vg::GruvelReplayManager::revived = false;
        // Restarting does nothing here, so the game-over flow cannot replace the scene the test is
        // working with.
        GameOverServices::restartScene = [](bool) {};
        vg::OfferStub::showingOffers.clear();
        GameData::ResetClassState();
        StoreManager::ResetForTests();
        vg::PurchasePacks::Clear();
        vg::PurchasePacks::LoadAllFromResources();
        engine::anim::Install();  // the dialog's panel and the popups animate as in the player
        run = std::make_unique<runtest::RunWorld>(3, 0);
        run->world->Create("Global").AddComponent<vg::Global>();
        // The ledger file goes into the run's own data folder, so the run must exist before the
        // store is made.
        local = std::make_shared<platform::LocalAppStore>(
            platform::LocalAppStore::Options{run->world->DataDir() + "/hub_ledger.json", ""});
        // The choice is read when the sheet asks, not now, so one store can cancel, defer and sell
        // within a single test.
        local->SetSheetDecider([this](const platform::PurchaseSheetState&) { return choice; });
        // The local store is set before Create, so that the manager starts up against it; the wait
        // below then gives it frames to report success.
        StoreManager::appStore = local;
        StoreManager::Create(&storetest::Store::NonConsumables, &storetest::Store::Consumables);
        ASSERT_TRUE(run->Launch(40));
        ASSERT_TRUE(StepUntil([] { return StoreManager::state() == StoreManager::Success; }));
        run->world->RunFor(2.0);
    }
    void TearDown() override {
        vg::RewardedOffer::ResetForTests();
        // The world goes while the store and the static game state are still in place, so objects
        // that use them are gone before those are reset.
        run.reset();
        StoreManager::ResetForTests();
        local.reset();
        vg::PurchasePacks::Clear();
        vg::OfferStub::showPurchaseDialog = &vg::PurchaseDialog::ShowOnGameOverScreen;
        vg::OfferStub::showingOffers.clear();
        GameOverServices::Reset();
        HUDManager::ResetForTests();
        vg::GameManager::revive.reset();
        platform::Settings::Reset();
        vg::CloudSettings::Reset();  // the game scene read the remote settings
        GameData::current.reset();
        GameData::ResetClassState();  // the purchases made here
    }
    // Steps frame by frame until the condition holds or the frame limit is used up, so a flow that
    // gets stuck fails instead of hanging. The condition is checked before the first step and once
    // more for the result, so it must cope with repeated calls.
    template <class F>
    bool StepUntil(F done, int frames = 3000) {
        for (int i = 0; i < frames && !done(); ++i) run->world->Step();
        return done();
    }
    // The run ends, the game-over flow runs to its hub.
    void ToTheHub() {
        auto& t = run->Car().GetTransform();
        run->Car().Crash(t.Position(), t.Rotation(), true, false);
        run->world->Step();
        HUDManager::GoToEndScreen();
        run->world->Step(3);
        screen = GameOverScreen::instance.Get();
        ASSERT_TRUE(screen);
        ASSERT_TRUE(StepUntil([&] {
            // This condition also acts: while it waits, it turns down a pending revive offer, so
            // the flow can go on to the Progress state without a player.
            if (auto* p = screen->reviveScreen.Get(); p && p->active && p->Pending()) p->Cancel();
            return screen->state == GameOverScreen::State::Progress;
        }));
        screen->nextButton.Get()->onClick.Raise();
        ASSERT_TRUE(StepUntil([&] { return screen->hubPanel.Get()->ActiveSelf(); }));
        run->world->Step(30);  // the hub has grown in
        engine::SceneObject* offers = screen->hubPanel.Get()->Find("Right/Body/Offers");
        ASSERT_TRUE(offers) << "the hub holds an offer card";
        stub = offers->GetComponent<vg::OfferStub>();
        ASSERT_TRUE(stub);
    }
    // Gives the offer now on the card, or null when there is none. The pointer leads into the
    // stub's own list, which lets a test work out the offer's index from it.
    const vg::OfferStub::Offer* Shown() const {
        int i = stub->ShownOffer();
        return i >= 0 ? &stub->offers[size_t(i)] : nullptr;
    }
    static bool Owns(const std::string& id) {
        return GameData::GetVehicleAvailable(vg::VehicleInfoSet::Instance()->GetIndex(id));
    }
    // The status must be visible as well as match, so text left in a hidden line does not count.
    // Comparing with the translation keeps the test independent of the language.
    bool Status(const char* key) {
        vg::PurchaseDialog* d = screen->purchaseDialog.Get();
        return d->StatusShown() && d->StatusText() == vg::Translation::Get(key);
    }
};

TEST_F(HubOfferTest, TheHubsOfferCardSellsItsVehicleThroughTheGameOverDialogAsTheStoreSheetAnswers) {
    ToTheHub();
    const vg::OfferStub::Offer* offer = Shown();
    ASSERT_TRUE(offer) << "a vehicle the player lacks is on offer";
    // The id is copied because it is still needed after the purchase, when the card has moved on
    // to another offer.
    std::string id = offer->ID;
    ASSERT_FALSE(Owns(id));
    engine::SceneObject& card = *offer->xForm.Get();
    ASSERT_TRUE(card.ActiveInHierarchy());
    EXPECT_EQ(engine::ui::UiTestKit::ReadText(engine::ui::UiTestKit::Find(card, "Play/Text")),
              vg::Translation::Get("offer." + id + ".title"));

    // The card opens the dialog with the store's price.
    vg::PurchaseDialog* dialog = screen->purchaseDialog.Get();
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(dialog->IsActive());
    engine::ui::UiTestKit::Find(card, "Play").GetComponent<engine::ui::Button>()->onClick.Raise();
    ASSERT_TRUE(dialog->IsActive());
    EXPECT_EQ(dialog->transactionProduct, id);
    // Both the price button and the dialog must accept input; a press before that could be lost
    // while the dialog opens or the product data is still on its way.
    ASSERT_TRUE(StepUntil([&] { return dialog->CashButton()->Interactable() && dialog->Interactable(); }));
    std::string price;
    // The price arrives through a callback that writes to a local variable, so the test waits for
    // it before comparing. The dialog is checked against the store's own answer, not a fixed
    // amount.
    StoreManager::GetStoreProducts({id}, [&](const std::map<std::string, vg::StoreProduct>& p) {
        if (auto it = p.find(id); it != p.end()) price = it->second.price;
    });
    ASSERT_TRUE(StepUntil([&] { return !price.empty(); }));
    EXPECT_EQ(dialog->CashText(), price);

    // Cancelled on the sheet: nothing bought, the dialog stays open to try again.
    choice = platform::SheetChoice::Cancel;
    dialog->OnCashButtonPressed();
    ASSERT_TRUE(StepUntil([&] { return Status("iap.transactionfailed"); }));
    EXPECT_FALSE(Owns(id));
    // Two more seconds give a delayed close the chance to happen, so the next check means the
    // dialog really stays.
    run->world->RunFor(2.0);
    EXPECT_TRUE(dialog->IsActive()) << "a cancelled purchase leaves the dialog open";
    EXPECT_EQ(stub->ShownOffer(), int(offer - stub->offers.data())) << "and the same offer on the card";

    // Asked to buy: deferred until a parent approves, then delivered though the dialog moved on.
    choice = platform::SheetChoice::AskToBuy;
    ASSERT_TRUE(StepUntil([&] { return dialog->Interactable(); }));
    dialog->OnCashButtonPressed();
    ASSERT_TRUE(StepUntil([&] { return Status("iap.transactiondeferred"); })) << "the open dialog tries again";
    EXPECT_FALSE(Owns(id));
    ASSERT_EQ(local->DeferredOrders().size(), 1u);
    EXPECT_TRUE(dialog->IsActive());
    // This request is declined, which also clears it away before the purchase that follows.
    // Approval is played through in the next test.
    ASSERT_TRUE(local->DeclineDeferred(local->DeferredOrders()[0].orderId));
    run->world->RunFor(1.0);
    EXPECT_FALSE(Owns(id)) << "a declined request buys nothing";

    // Bought: the vehicle is the player's, the dialog closes and the card offers another vehicle.
    choice = platform::SheetChoice::Buy;
    ASSERT_TRUE(StepUntil([&] { return dialog->Interactable(); }));
    dialog->OnCashButtonPressed();
    ASSERT_TRUE(StepUntil([&] { return Status("iap.purchasesuccessful"); }));
    EXPECT_TRUE(Owns(id));
    ASSERT_TRUE(StepUntil([&] { return !dialog->IsActive(); })) << "closes after the purchase";
    ASSERT_TRUE(StepUntil([&] { return local->UnconfirmedOrders().empty(); })) << "granted, saved, confirmed";
    const vg::OfferStub::Offer* next = Shown();
    ASSERT_TRUE(next) << "two vehicles are still for sale";
    EXPECT_NE(next->ID, id);
    EXPECT_TRUE(next->xForm->ActiveInHierarchy());
    // The first card must be switched off as well; otherwise the sold vehicle would remain visible
    // beside the new offer.
    EXPECT_FALSE(card.ActiveSelf());
}

TEST_F(HubOfferTest, AnApprovedAskToBuyDeliversTheVehicleAndTheNextHubNoLongerOffersIt) {
    ToTheHub();
    std::string id = Shown()->ID;
    vg::PurchaseDialog* dialog = screen->purchaseDialog.Get();
    engine::ui::UiTestKit::Find(*Shown()->xForm.Get(), "Play").GetComponent<engine::ui::Button>()->onClick.Raise();
    ASSERT_TRUE(StepUntil([&] { return dialog->CashButton()->Interactable() && dialog->Interactable(); }));
    choice = platform::SheetChoice::AskToBuy;
    dialog->OnCashButtonPressed();
    ASSERT_TRUE(StepUntil([&] { return local->DeferredOrders().size() == 1; }));
    // The dialog is closed before the approval comes, so the delivery cannot depend on it being
    // open.
    dialog->OnBackButtonPressed();
    ASSERT_TRUE(StepUntil([&] { return !dialog->IsActive(); }));

    ASSERT_TRUE(local->ApproveDeferred(local->DeferredOrders()[0].orderId));
    // Ownership alone is not enough: the order must also be confirmed, which shows that the store
    // has no delivery outstanding.
    ASSERT_TRUE(StepUntil([&] { return Owns(id) && local->UnconfirmedOrders().empty(); }))
        << "the store delivers the approved order";
    // Every later card leaves it out (each redraw draws as the next visit's card does).
    for (int visit = 0; visit < 4; ++visit) {
        stub->UpdateOffers("");
        ASSERT_TRUE(Shown());
        EXPECT_NE(Shown()->ID, id) << "visit " << visit;
    }
}

}  // namespace

namespace {

TEST_F(HubOfferTest, PicturesOfTheHubsOfferCardAndItsDialogInBothOrientations) {
    const char* folder = screentest::PicturesFolder();
    // Without a folder there is nowhere to write, so the test is skipped before it plays the way
    // to the hub.
    if (!folder) GTEST_SKIP() << "set VG_HUD_PICTURES to a folder to draw the pictures";
    engine::ui::UiTestKit kit(*run->world);
    ToTheHub();
    vg::PurchaseDialog* dialog = screen->purchaseDialog.Get();
    for (const screentest::PictureShape& shape : screentest::kPictureShapes) {
        screentest::ApplyShape(shape);
        // A few frames let the layout follow the new screen shape before the picture is taken.
        run->world->Step(3);
        EXPECT_TRUE(kit.RenderToPng(screentest::PicturePath(folder, "hub-offer", shape)));
        engine::ui::UiTestKit::Find(*Shown()->xForm.Get(), "Play").GetComponent<engine::ui::Button>()->onClick.Raise();
        ASSERT_TRUE(StepUntil([&] { return dialog->CashButton()->Interactable() && dialog->Interactable(); }));
        EXPECT_TRUE(kit.RenderToPng(screentest::PicturePath(folder, "hub-offer-dialog", shape)));
        // The deferred answer is used for the pictures because it shows a status without selling
        // the vehicle, so the next shape still has the purchase to make.
        choice = platform::SheetChoice::AskToBuy;
        dialog->OnCashButtonPressed();
        ASSERT_TRUE(StepUntil([&] { return Status("iap.transactiondeferred"); }));
        EXPECT_TRUE(kit.RenderToPng(screentest::PicturePath(folder, "hub-offer-deferred", shape)));
        dialog->OnBackButtonPressed();
        ASSERT_TRUE(StepUntil([&] { return !dialog->IsActive(); }));
        // Open requests are declined and given a second to settle, so the next shape starts with
        // none pending.
        for (const auto& order : local->DeferredOrders()) local->DeclineDeferred(order.orderId);
        run->world->RunFor(1.0);
    }
}

}  // namespace
