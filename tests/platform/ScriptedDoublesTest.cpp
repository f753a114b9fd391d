/*
 * Checks that the scripted ad network and app store play back the outcomes queued for them as
 * callbacks in a fixed order. Each test queues its outcomes first, subscribes, makes the calls and
 * runs frames so that the answers arrive. Callbacks are noted as short strings in `seen`, and the
 * whole list is compared, so a missing, extra or misplaced event fails. The store test also
 * carries one ledger over to a second store to check what is delivered again after a restart.
 */
#include <gtest/gtest.h>

#include "PlatformWorld.h"
#include "platform/Services.h"
#include "platform/testing/ScriptedAdNetwork.h"
#include "platform/testing/ScriptedAppStore.h"

using namespace platform;

TEST(ScriptedAdNetwork, SwappedInThroughTheRegistryAndFollowsItsScripts) {
    using Mode = ScriptedAdNetwork::ShowScript::Mode;
    // An errorCode of 0 leaves the script's own default code in place. An empty rewardAfterHidden
    // gives the reward before the ad is hidden, while a value delays it until that many seconds
    // after.
    auto script = [](Mode mode, int errorCode = 0, std::optional<double> rewardAfterHidden = {}, bool clicked = false) {
        ScriptedAdNetwork::ShowScript s;
        s.mode = mode;
        if (errorCode) s.errorCode = errorCode;
        s.rewardAfterHidden = rewardAfterHidden;
        s.clicked = clicked;
        return s;
    };
    struct Case {
        const char* name;
        ScriptedAdNetwork::ShowScript script;
        std::vector<std::string> expected;
    };
    // The first two rows hold the same three events and differ only in order, because a reward may
    // arrive after the ad has closed. An empty list means that nothing at all may be reported
    // during the run.
    const std::vector<Case> cases = {
        {"normal", script(Mode::Normal), {"displayed", "reward", "hidden"}},
        {"reward after hidden", script(Mode::Normal, 0, 0.5), {"displayed", "hidden", "reward"}},
        {"closed early", script(Mode::ClosedEarly), {"displayed", "hidden"}},
        {"display fails", script(Mode::DisplayFails, -4205), {"displayFailed -4205"}},
        {"never displays", script(Mode::NeverDisplays), {}},
        {"disappears", script(Mode::DisappearsWithoutHidden), {"displayed"}},
        {"clicked", script(Mode::Normal, 0, std::nullopt, true), {"displayed", "clicked", "reward", "hidden"}},
    };
    for (const auto& c : cases) {
        tests::PlatformWorld w;
        // Set returns the concrete type, used for scripting and for reading the recorded calls,
        // while `ads` is the same object seen through the interface. Comparing the addresses
        // proves that the registry hands out the double.
        auto scripted = Services::Set<AdNetwork>(std::make_shared<ScriptedAdNetwork>());
        AdNetwork& ads = Services::Get<AdNetwork>();
        ASSERT_EQ(&ads, scripted.get());
        scripted->FailLoads(AdFormat::Rewarded, AdError::kNoFill, 2);
        scripted->QueueShow(AdFormat::Rewarded, c.script);
        std::vector<std::string> seen;
        int loadFailures = 0;
        bool loaded = false;
        // Declared after the variables its callbacks refer to, so the subscriptions are destroyed
        // before them.
        std::vector<engine::Subscription> subs;
        subs.push_back(ads.rewarded.onLoadFailed.Subscribe([&](const std::string&, const AdError&) { ++loadFailures; }));
        subs.push_back(ads.rewarded.onLoaded.Subscribe([&](const AdInfo&) { loaded = true; }));
        subs.push_back(ads.rewarded.onDisplayed.Subscribe([&](const AdInfo&) { seen.push_back("displayed"); }));
        subs.push_back(ads.rewarded.onDisplayFailed.Subscribe(
            [&](const AdInfo&, const AdError& e) { seen.push_back("displayFailed " + std::to_string(e.code)); }));
        subs.push_back(ads.rewarded.onClicked.Subscribe([&](const AdInfo&) { seen.push_back("clicked"); }));
        subs.push_back(ads.rewarded.onReceivedReward.Subscribe([&](const AdInfo&, const AdReward&) { seen.push_back("reward"); }));
        subs.push_back(ads.rewarded.onHidden.Subscribe([&](const AdInfo&) { seen.push_back("hidden"); }));
        // A failed load is not retried by itself, so each pass asks again. `before` makes the wait
        // end on this pass's own answer: with one failure counted, it ends at the second failure
        // or at a fill. The limit of 5 stops the loop if the network never fills.
        while (!loaded && loadFailures < 5) {
            ads.LoadRewarded("unit");
            int before = loadFailures;
            ASSERT_TRUE(w.RunUntil([&] { return loaded || loadFailures > before; }, 5)) << c.name;
        }
        EXPECT_EQ(loadFailures, 2) << c.name << ": fails twice, then fills";
        ads.ShowRewarded("unit", "revive");
        // A fixed run is used because some cases, such as "never displays", have no event to wait
        // for. Eight seconds also covers the reward that comes 0.5 seconds after hiding.
        w.world.RunFor(8);
        EXPECT_EQ(seen, c.expected) << c.name;
        // Showing uses up the loaded ad in every case, even when the display fails.
        EXPECT_FALSE(ads.IsRewardedReady("unit")) << c.name;
        EXPECT_EQ(scripted->CountOf("LoadRewarded"), 3) << c.name;
        EXPECT_EQ(scripted->Calls().back().placement, "revive") << c.name;
    }
}

TEST(ScriptedAppStore, OutcomeQueueAndRedeliveryOnTheSameLedger) {
    tests::PlatformWorld w;
    // The ledger belongs to neither store alone, so orders in it outlast the first store, as a
    // real shop's records outlast the app.
    auto ledger = std::make_shared<ScriptedAppStore::Ledger>();
    std::vector<std::string> seen;
    auto attach = [&](AppStore& s, std::vector<engine::Subscription>& subs) {
        subs.push_back(s.onPurchasePending.Subscribe([&](const Order& o) { seen.push_back("pending " + o.orderId); }));
        subs.push_back(s.onPurchaseDeferred.Subscribe([&](const Order& o) { seen.push_back("deferred " + o.orderId); }));
        subs.push_back(s.onPurchaseFailed.Subscribe([&](const FailedOrder& f) {
            seen.push_back(std::string("failed ") + PurchaseFailureReasonName(f.reason));
        }));
    };
    const std::vector<ProductDefinition> catalogue = {{"coins", ProductKind::Consumable}, {"noads", ProductKind::NonConsumable}};
    // Prices are whole millionths of the currency unit: 990000 matches the text "$0.99".
    const std::vector<ProductMetadata> products = {{"coins", "Coins", "", 990000, "$0.99", "AUD"},
                                                   {"noads", "No ads", "", 2990000, "$2.99", "AUD"}};
    {
        auto store = Services::Set<AppStore>(std::make_shared<ScriptedAppStore>(ledger));
        std::vector<engine::Subscription> subs;
        attach(*store, subs);
        store->SetProducts(products);
        // Each purchase takes the next outcome in the queue: three tries at "coins" are cancelled,
        // declined and deferred, then "noads" is bought.
        store->QueueOutcome({ScriptedAppStore::Outcome::Kind::Cancel});
        store->QueueOutcome({ScriptedAppStore::Outcome::Kind::Fail, PurchaseFailureReason::PaymentDeclined});
        store->QueueOutcome({ScriptedAppStore::Outcome::Kind::Defer});
        store->QueueOutcome({ScriptedAppStore::Outcome::Kind::Buy});
        store->Connect(catalogue);
        w.world.Step();
        // Order numbers count attempts, failed ones included, so the deferred third try is
        // SCRIPTED.3 and the fourth is SCRIPTED.4. The frame after each purchase lets its answer
        // arrive before the next one starts.
        for (const char* id : {"coins", "coins", "coins", "noads"}) {
            store->Purchase(id);
            w.world.Step();
        }
        // A non-consumable counts as owned as soon as it is bought, although SCRIPTED.4 is not
        // confirmed yet, so a second try fails as a duplicate.
        store->Purchase("noads");  // owned now
        w.world.Step();
        // Approval turns the deferred order into a pending one under the same id. It therefore
        // comes last in `seen`, after the higher number SCRIPTED.4, and second in the ledger's
        // unconfirmed list.
        ASSERT_TRUE(store->ApproveDeferred("SCRIPTED.3"));
        w.world.Step();
        EXPECT_EQ(seen, (std::vector<std::string>{"failed UserCancelled", "failed PaymentDeclined", "deferred SCRIPTED.3",
                                                  "pending SCRIPTED.4", "failed DuplicateTransaction", "pending SCRIPTED.3"}));
        store->Confirm(ledger->unconfirmed[0]);  // SCRIPTED.4; SCRIPTED.3 stays unconfirmed
        w.world.Step();
        EXPECT_EQ(store->ConfirmedOrders().size(), 1u);
    }
    seen.clear();
    // A new store on the same ledger stands for the next start. Connecting delivers SCRIPTED.3
    // again because it was never confirmed, and leaves out SCRIPTED.4. The subscriptions must be
    // in place before Connect, or that delivery would go unheard.
    ScriptedAppStore restarted(ledger);
    std::vector<engine::Subscription> subs;
    attach(restarted, subs);
    restarted.SetProducts(products);
    restarted.Connect(catalogue);
    w.world.Step();
    EXPECT_EQ(seen, std::vector<std::string>{"pending SCRIPTED.3"});
}
