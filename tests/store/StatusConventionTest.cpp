// One purchase-status convention on every store screen: each screen that sells for real money,
// built from its real layout on the local app store, shows "iap.purchasing" and takes no taps
// while the sheet is open, then the same text for the same answer (bought; failed or cancelled;
// waiting for a parent), usable again; a request the store refuses at once ends at once with
// the failure text and nothing locked.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "core/Global.h"
#include "core/Translation.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiTestKit.h"
#include "store/IAPShopScreen.h"
#include "store/PackScreen.h"
#include "store/PurchaseDialog.h"
#include "store/StoreFixture.h"
#include "store/TransactionStatus.h"

using namespace storetest;
using engine::ui::UiTestKit;
using platform::SheetChoice;

namespace {

// What a test needs of one screen: start its purchase as its button does, and read it back.
struct ScreenUnderTest {
    std::function<void()> buy;
    std::function<std::string()> status;
    std::function<bool()> interactable;
};

enum class Kind { StatusLine, Shop, OfferDialog, PackScreen };

struct Param {
    Kind kind;
    const char* name;
};

struct StatusConvention : StoreScreens, ::testing::WithParamInterface<Param> {

    // The screen of the parameter, ready to buy (its prices in, its animations done).
    ScreenUnderTest Make() {
        switch (GetParam().kind) {
            case Kind::StatusLine: {
                auto& group = world.Create("Screen", canvas);
                auto* cg = &group.AddComponent<engine::ui::CanvasGroup>();
                auto& line = world.Create("Status", &group);
                world.Create("Text", &line).AddComponent<engine::ui::Text>();
                auto* s = &line.AddComponent<vg::TransactionStatus>();
                world.Step();
                return {[s] { s->StartTransaction("vg.coinpack.1"); }, [s] { return s->StatusText(); },
                        [cg] { return cg->interactable; }};
            }
            case Kind::Shop: {
                auto& root = world.Instantiate("Gruvel/Screens/IAPShopScreen", canvas);
                auto* shop = root.GetComponent<vg::IAPShopScreen>();
                EXPECT_TRUE(shop);
                root.SetActive(true);
                EXPECT_TRUE(RunUntil([&] { return !shop->waitingForPricing; }));
                return {[shop] { shop->StartTransaction("vg.coinpack.1"); }, [shop] { return shop->StatusText(); },
                        [shop] { return shop->Interactable(); }};
            }
            case Kind::OfferDialog: {
                auto& root = world.Instantiate("Gruvel/Screens/IAPPurchasePopup", canvas);
                auto* d = root.GetComponent<vg::PurchaseDialog>();
                EXPECT_TRUE(d);
                d->Show("gruvel.removeads", -1, {});
                EXPECT_TRUE(RunUntil([&] { return d->CashButton()->Interactable() && d->Interactable(); }));
                return {[d] { d->OnCashButtonPressed(); }, [d] { return d->StatusText(); },
                        [d] { return d->Interactable(); }};
            }
            case Kind::PackScreen: {
                world.Instantiate("Gruvel/Screens/PackScreens", canvas);
                world.Step();
                auto* all = vg::AllPacksScreen::instance.Get();
                EXPECT_TRUE(all);
                all->GoToPack("pack.rocketroad");
                vg::PackScreen* p = all->Screen();
                EXPECT_TRUE(RunUntil([&] { return p->BuyShown(); }));
                auto* cg = p->Owner().GetComponent<engine::ui::CanvasGroup>();
                return {[p] { p->OnBuy(); }, [p] { return p->StatusText(); },
                        [cg] { return !cg || cg->interactable; }};
            }
        }
        return {};
    }
};

// The sheet's answers and the text every screen gives each.
struct Answer {
    SheetChoice choice;
    const char* name;
    const char* text;
};
const Answer kAnswers[] = {
    {SheetChoice::Cancel, "Cancel", "iap.transactionfailed"},
    {SheetChoice::Decline, "Decline", "iap.transactionfailed"},
    {SheetChoice::AskToBuy, "AskToBuy", "iap.transactiondeferred"},
    {SheetChoice::Buy, "Buy", "iap.purchasesuccessful"},
};

TEST_P(StatusConvention, EachAnswerOfTheSheetEndsInItsOwnTextWithTheScreenUsableAgain) {
    for (const Answer& a : kAnswers) {
        SCOPED_TRACE(a.name);
        Start();
        ScreenUnderTest screen = Make();
        ASSERT_TRUE(screen.buy);
        // The sheet stays open until the test lets it answer.
        bool answer = false;
        local->SetSheetDecider([&](const platform::PurchaseSheetState&) { return answer ? a.choice : SheetChoice::None; });
        screen.buy();
        Frames(3);
        EXPECT_EQ(screen.status(), T("iap.purchasing"));
        EXPECT_FALSE(screen.interactable()) << "no taps while the sheet is open";
        answer = true;
        ASSERT_TRUE(RunUntil([&] { return screen.status() == T(a.text); }, 300)) << screen.status();
        EXPECT_TRUE(screen.interactable());
        // The next answer on a store that forgot this one, and a screen of its own.
        Settled();
        local->ResetLedger();
        StoreManager::ResetForTests();
        local.reset();
        for (size_t i = canvas->ChildCount(); i-- > 0;) engine::SceneObject::Destroy(canvas->Child(i));
        world.Step();
        vg::AllPacksScreen::instance = {};
    }
}

TEST_P(StatusConvention, ARequestTheStoreRefusesEndsAtOnceInTheFailureTextWithNothingLocked) {
    Start();
    ScreenUnderTest screen = Make();
    ASSERT_TRUE(screen.buy);
    StoreManager::ResetForTests();  // the store is gone: requests are refused on the spot
    screen.buy();
    EXPECT_EQ(screen.status(), T("iap.transactionfailed"));
    EXPECT_TRUE(screen.interactable());
}

INSTANTIATE_TEST_SUITE_P(StoreScreens, StatusConvention,
                         ::testing::Values(Param{Kind::StatusLine, "StatusLine"}, Param{Kind::Shop, "Shop"},
                                           Param{Kind::OfferDialog, "OfferDialog"}, Param{Kind::PackScreen, "PackScreen"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
