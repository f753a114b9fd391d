// The store's screens on the local app store: the status line, the offer purchase dialog, the
// pack screen and the real-money shop, each acting only on its own product.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "SignText.h"

#include "StoreFixture.h"
#include "core/Global.h"
#include "core/TavrelIO.h"
#include "data/VehicleInfo.h"
#include "core/Translation.h"
#include "engine/anim/AnimatorSystem.h"
#include "engine/input/Screen.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiTestKit.h"
#include "screens/hub/OfferStub.h"
#include "screens/run/GameOverScreen.h"
#include "screens/run/HUDManager.h"
#include "store/IAPShopScreen.h"
#include "store/PackScreen.h"
#include "store/PurchaseDialog.h"
#include "store/TransactionStatus.h"
#include "ui/Gamepad.h"
#include "ui/UIShapes.h"

using namespace storetest;
using engine::ui::UiTestKit;

namespace {

// Checks the pack rules and the screens that sell products: a screen asks for prices, starts a
// transaction and then follows the store manager's broadcast states for its own product. Tests on
// Store need only the data and the local store, while those on Screens also get a canvas, English
// texts and the global object. Broadcasting a state by hand stands for another screen's order and
// must leave the screen under test unchanged. Prices and states arrive while frames are stepped,
// so most checks wait with RunUntil or let a set time pass.
struct Screens : StoreScreens {};

}  // namespace

// The savings are the part of the summed item prices that the pack saves, as a rounded percentage.
TEST(PackRules, SavingsShowOnlyWhenEveryPriceIsKnownAndThePackIsCheaper) {
    // Prices are in micros. As a price, -1 means not known; as a result, it means there are no
    // savings to show.
    struct Case {
        int64_t pack;
        std::vector<int64_t> items;
        int expected;
    } cases[] = {
        {3990000, {2990000, 1990000}, 20},  // 0.99 / 4.98 = 19.88 %
        {4990000, {2990000, 1990000, 1990000}, 28},
        {5000000, {2990000, 1990000}, -1},  // dearer than its items: no savings
        {4980000, {2990000, 1990000}, -1},  // the same: nothing saved
        {3990000, {2990000, -1}, -1},       // a price not known yet
        {-1, {2990000}, -1},
        {1000000, {}, -1},
        {1250000, {1000000, 1000000}, 38},  // 37.5: halves to even
        {1150000, {1000000, 1000000}, 42},  // 42.5: halves to even
    };
    // In the second case the items sum to 6.97 and the pack costs 4.99, so 1.98 / 6.97 = 28.4 %
    // gives 28. The two half cases tell rounding to even from rounding up: 37.5 becomes 38, but
    // 42.5 becomes 42.
    for (const auto& c : cases) EXPECT_EQ(vg::PackSavingsPercent(c.pack, c.items), c.expected) << c.pack;
}

// Decides whether a pack is still worth offering. Consumables do not count either way, and at
// least one product that can be owned must be present.
TEST_F(Store, APackIsOwnedOnlyWhenItHoldsSomethingToOwnAndAllOfItIsOwned) {
    EXPECT_FALSE(vg::IsPackOwned({})) << "nothing in it";
    EXPECT_FALSE(vg::IsPackOwned({"vg.coinpack.1", "vg.shield.1"})) << "coins and power-ups are never owned";
    EXPECT_FALSE(vg::IsPackOwned({"gruvel.removeads", "vg.doubler.1"}));
    GameData::adsRemoved = true;
    // One of the two extras is still missing, so owning a part is not enough.
    EXPECT_FALSE(vg::IsPackOwned({"gruvel.removeads", "vg.doubler.1"}));
    GameData::piggybankOwned = true;
    // The coin pack in the list does not stand in the way once both extras are owned.
    EXPECT_TRUE(vg::IsPackOwned({"gruvel.removeads", "vg.doubler.1", "vg.coinpack.1"}));
    EXPECT_FALSE(vg::IsPackOwned({"gruvel.removeads", "pack.moonrun"})) << "a pack inside never counts as owned";
    int car = vg::VehicleInfoSet::Instance()->GetIndex("car.sports");
    EXPECT_FALSE(vg::IsPackOwned({"car.sports"}));
    // Sets the vehicle as purchased directly in the profile's array, so no store has to be started
    // for this rule.
    GameData::SetUnlocked(GameData::purchasedVehicles.data(), GameData::purchasedVehicles.size(), car, true);
    // An unknown id is passed over like a consumable, whereas the nested pack above blocks
    // ownership.
    EXPECT_TRUE(vg::IsPackOwned({"car.sports", "no.such.product"}));
}

TEST_F(Store, PacksComeFromSignedFilesAndPackagedAssetsAndATamperedFileIsRefused) {
    const auto& packs = vg::PurchasePacks::GetAllPacks();
    ASSERT_FALSE(packs.empty());
    EXPECT_EQ(packs.front().productId, "pack.rocketroad") << "high priority first";
    EXPECT_EQ(packs.back().productId, "pack.halloween2") << "very low priority last";
    // Compares addresses, not contents: callers get a reference to one kept list, not a list built
    // anew for each call.
    EXPECT_EQ(&vg::PurchasePacks::GetAllPacks(), &packs) << "the same list until a pack is added";
    const auto* hidden = vg::PurchasePacks::GetPackFromPackProductID("pack.halloween2");
    ASSERT_TRUE(hidden);
    EXPECT_EQ(hidden->titleKey, "pack.halloween2.title") << "the t9n: prefix is dropped";
    auto valid = vg::PurchasePacks::GetAllValidPacks();
    EXPECT_TRUE(std::none_of(valid.begin(), valid.end(), [](const auto& p) { return p.productId == "pack.halloween2"; }))
        << "a hidden pack is never on offer";
    // The fixture registers its non-consumables from GetPackIDs, so a hidden pack has to stay in
    // this list for the store to know it.
    auto ids = vg::PurchasePacks::GetPackIDs();
    EXPECT_NE(std::find(ids.begin(), ids.end(), "pack.halloween2"), ids.end()) << "but the store still sells it";

    // Windows: both ends excluded.
    vg::PurchasePacks::Pack windowed;
    // The window runs from now to one day later. Its first and last moments are both outside, so a
    // pack becomes valid only after the start has passed.
    windowed.SetValidPeriod(now, now.AddDays(1));
    EXPECT_FALSE(windowed.isValidOn(now));
    EXPECT_TRUE(windowed.isValidOn(now.AddSeconds(1)));
    EXPECT_FALSE(windowed.isValidOn(now.AddDays(1)));
    EXPECT_FALSE(vg::PurchasePacks::ParsePack(R"({"productID": "pack.unsigned"})")) << "unsigned";
}

namespace {
// Signs a payload with the development key so that ParsePack accepts it. A signing failure is
// reported as a test failure and gives an empty text instead of stopping the test.
std::string SignedPack(const std::string& payload) {
    // A static local is initialised once, so the key file is read on the first call and reused by
    // later ones.
    static const std::string key = [] {
        std::ifstream in(VG_DEV_SIGNING_PRIVATE_KEY);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    std::string error;
    auto text = signtext::Sign(payload, key, &error);
    EXPECT_TRUE(text) << error;
    return text.value_or("");
}
// Writes one entry where LoadAllFromCache looks for pack files. The letter in front of each entry
// name keeps the files in a known order, on which the duplicate-id check depends.
void PutInCache(const std::string& entry, const std::string& text) {
    std::string folder = vg::TavrelIO::PersistentDataPath() + "/PurchasePacks/";
    std::filesystem::create_directories(folder);
    // Binary mode keeps the signed bytes exactly as they are, without line-end conversion. The
    // temporary stream closes at the end of the statement, so the file is complete before it is
    // loaded.
    std::ofstream(folder + entry + ".data", std::ios::binary) << text;
}
}  // namespace

TEST_F(Store, SignedPackFilesInTheCacheComeFirstAndAnyBadOneIsSkipped) {
    // The window opened a day ago and closes in six days, so the pack is valid now and no longer
    // valid after the seven-day jump at the end.
    int64_t from = now.AddDays(-1).ToFileTimeUtc(), to = now.AddDays(6).ToFileTimeUtc();
    std::string good = SignedPack(R"({"productID": "pack.weekend", "title": "pack.weekend.title", "items": ["car.bike", 7],
                                      "availableFrom": )" + std::to_string(from) + R"(, "availableTo": )" + std::to_string(to) + "}");
    std::string tampered = good;
    // The replacement is also 12 characters long, so the file keeps its length and shape and only
    // the signed content differs.
    tampered.replace(tampered.find("pack.weekend"), 12, "pack.tampers");
    PutInCache("a_weekend", good);
    PutInCache("b_tampered", tampered);
    PutInCache("c_unsigned", R"({"productID": "pack.free"})");
    // Correctly signed, so what gets this one refused is its window, whose start is not a number.
    PutInCache("d_badwindow", SignedPack(R"({"productID": "pack.bad", "availableFrom": "monday", "availableTo": 5})"));
    PutInCache("e_noid", SignedPack(R"({"title": "x"})"));
    // Repeats the id of the first entry with other items, to show which of the two files is kept.
    PutInCache("f_again", SignedPack(R"({"productID": "pack.weekend", "items": ["car.sports"]})"));
    // Has a start but no end. Unlike the malformed window above, this does not refuse the pack; it
    // loads as one without dates.
    PutInCache("g_halfwindow", SignedPack(R"({"productID": "pack.always", "availableFrom": 5})"));
    // The fixture's SetUp has already loaded the packaged packs once, yet the cache's packs are
    // expected ahead of them in the list.
    vg::PurchasePacks::LoadAllFromCache();
    vg::PurchasePacks::LoadAllFromResources();
    auto ids = vg::PurchasePacks::GetPackIDs();
    ASSERT_GE(ids.size(), 3u);
    EXPECT_EQ(ids[0], "pack.weekend") << "cache entries first";
    EXPECT_EQ(ids[1], "pack.always");
    EXPECT_EQ(ids[2], "pack.rocketroad") << "then the packaged packs";
    // The entry without an id is not in this list, since there is no id to look it up by.
    for (const char* refused : {"pack.tampers", "pack.free", "pack.bad"})
        EXPECT_FALSE(vg::PurchasePacks::GetPackFromPackProductID(refused)) << refused;
    const auto* weekend = vg::PurchasePacks::GetPackFromPackProductID("pack.weekend");
    ASSERT_TRUE(weekend);
    // The number 7 keeps its place as an empty string, so the other items do not move. Had the
    // later file won, the list would hold car.sports.
    EXPECT_EQ(weekend->productIDs, (std::vector<std::string>{"car.bike", ""})) << "the first file wins; a non-string item is empty";
    EXPECT_TRUE(weekend->usingDate);
    EXPECT_TRUE(weekend->isValid());
    now = now.AddDays(7);
    EXPECT_FALSE(weekend->isValid()) << "the window closed";
    EXPECT_FALSE(vg::PurchasePacks::GetPackFromPackProductID("pack.always")->usingDate) << "half a window is none";
}

// Other code looks packs up and sells them by their id, so a pack without a usable one must not
// come out of the parser.
TEST_F(Store, AParsedPackAlwaysHasAProductId) {
    struct Case { const char* what; std::string payload; bool parsed; } cases[] = {
        {"an id", R"({"productID": "pack.one"})", true},
        {"no id", R"({"title": "x"})", false},
        {"an empty id", R"({"productID": "", "title": "x"})", false},
        {"an id that is no text", R"({"productID": 7})", false},
    };
    for (const auto& c : cases) {
        // Each payload is signed properly, so a refusal here is about the id and not about the
        // signature.
        auto pack = vg::PurchasePacks::ParsePack(SignedPack(c.payload));
        EXPECT_EQ(pack.has_value(), c.parsed) << c.what;
        if (pack) {
            EXPECT_FALSE(pack->productId.empty()) << c.what;
        }
    }
}

TEST_F(Screens, AStatusLineActsOnlyOnItsOwnPurchaseAndHidesTwoSecondsAfterItEnds) {
    Start();
    // The status line sits below an object with a CanvasGroup, and that group is what it locks
    // during a purchase and unlocks afterwards.
    auto& group = world.Create("Screen", canvas);
    group.AddComponent<engine::ui::CanvasGroup>();
    auto& line = world.Create("Status", &group);
    world.Create("Text", &line).AddComponent<engine::ui::Text>();
    auto& status = line.AddComponent<vg::TransactionStatus>();
    world.Step();
    std::vector<std::string> completed;
    auto sub = status.transactionComplete.Subscribe([&](const std::string& id, bool ok) { completed.push_back(id + (ok ? " ok" : " no")); });
    std::vector<std::optional<vg::StoreProduct>> priced;
    auto prices = status.pricesUpdated.Subscribe([&](const auto& p) { priced = p; });
    status.GetProducts({"vg.coinpack.1", "no.such"}, true);
    EXPECT_EQ(status.StatusText(), T("iap.loading"));
    ASSERT_TRUE(RunUntil([&] { return !status.waitingForPricing; }));
    // There is one slot for each requested id, in the order of the request. An id without a price
    // keeps its slot and is left empty.
    ASSERT_EQ(priced.size(), 2u);
    EXPECT_TRUE(priced[0] && priced[0]->price == "$1.49");
    EXPECT_FALSE(priced[1]);

    ASSERT_TRUE(status.StartTransaction("vg.coinpack.1"));
    EXPECT_EQ(status.StatusText(), T("iap.purchasing"));
    EXPECT_FALSE(group.GetComponent<engine::ui::CanvasGroup>()->interactable);
    // A success for another product, sent while this purchase is still open. If the line took it
    // as its own, it would report completion and unlock the screen too early.
    StoreManager::BroadcastTransactionUpdate("gruvel.removeads", StoreManager::Purchased);  // another screen's order
    EXPECT_TRUE(completed.empty());
    EXPECT_EQ(status.StatusText(), T("iap.purchasing"));
    ASSERT_TRUE(RunUntil([&] { return !completed.empty(); }));
    EXPECT_EQ(completed, (std::vector<std::string>{"vg.coinpack.1 ok"}));
    EXPECT_EQ(status.StatusText(), T("iap.purchasesuccessful"));
    EXPECT_TRUE(group.GetComponent<engine::ui::CanvasGroup>()->interactable);
    // Waits until the order is confirmed, because the confirmation raises Purchased a second time
    // and that repeat must not complete the line again.
    ASSERT_TRUE(Settled());
    world.RunFor(0.5);
    EXPECT_EQ(completed.size(), 1u) << "the confirmation's repeat is not news";
    EXPECT_TRUE(status.Shown());
    // With the half second before, at least 2.5 seconds have passed since the final state, which
    // is beyond the two-second display time.
    world.RunFor(2);
    EXPECT_FALSE(status.Shown()) << "hidden two seconds after the final state";

    // A store that cannot take payments: the screen is usable again at once and says so.
    StoreManager::ResetForTests();
    // No store manager is connected after the reset, so the request fails inside the call. No
    // frame is run before the next checks: text, unlocking and completion must all have happened
    // already.
    EXPECT_FALSE(status.StartTransaction("vg.coinpack.2"));
    EXPECT_EQ(status.StatusText(), T("iap.transactionfailed"));
    EXPECT_TRUE(group.GetComponent<engine::ui::CanvasGroup>()->interactable);
    EXPECT_EQ(completed.back(), "vg.coinpack.2 no");
}

TEST_F(Screens, ThePurchaseDialogShowsItsPriceWhenKnownAndOnlyItsOwnProductsStates) {
    // Does not wait for the connection, so that the dialog opens before any price is known and its
    // placeholder can be seen.
    Start(false);
    auto& root = world.Instantiate("Gruvel/Screens/IAPPurchasePopup", canvas);
    auto* dialog = root.GetComponent<vg::PurchaseDialog>();
    ASSERT_TRUE(dialog);
    std::vector<std::string> bought;
    // The second argument, -1, stands for no coin price, which is why the coin button is hidden
    // below.
    dialog->Show("gruvel.removeads", -1, [&](const std::string& id) { bought.push_back(id); });
    EXPECT_TRUE(dialog->IsActive());
    EXPECT_EQ(dialog->CashText(), "...");
    EXPECT_FALSE(dialog->CashButton()->Interactable());
    EXPECT_FALSE(dialog->CoinButton()->Owner().ActiveSelf()) << "a real-money offer";
    // The price appears without a second Show, so the dialog takes it up by itself when the fetch
    // finishes.
    ASSERT_TRUE(RunUntil([&] { return dialog->CashText() == "$4.49"; }));
    world.RunFor(0.5);
    EXPECT_TRUE(dialog->CashButton()->Interactable());
    EXPECT_EQ(UiTestKit::ReadText(UiTestKit::Find(root, "Panel/Title")), T("offer.gruvel.removeads.title"));

    choice = platform::SheetChoice::Cancel;
    dialog->OnCashButtonPressed();
    EXPECT_EQ(dialog->StatusText(), T("iap.purchasing"));
    StoreManager::BroadcastTransactionUpdate("vg.doubler.1", StoreManager::Purchased);
    EXPECT_EQ(dialog->StatusText(), T("iap.purchasing")) << "another product's state is ignored";
    // A cancelled sheet is shown with the same text as a failed transaction, and the dialog
    // becomes usable again.
    ASSERT_TRUE(RunUntil([&] { return dialog->StatusText() == T("iap.transactionfailed"); }));
    EXPECT_TRUE(dialog->Interactable());
    world.RunFor(1.5);
    EXPECT_TRUE(dialog->IsActive()) << "a cancelled purchase leaves the dialog open";
    EXPECT_TRUE(bought.empty());

    // Shown again while still open, with a fresh callback, to check that a cancelled attempt does
    // not prevent a later purchase.
    dialog->Show("gruvel.removeads", -1, [&](const std::string& id) { bought.push_back(id); });
    choice = platform::SheetChoice::Buy;
    // Two separate locks must be open: the button waits for a price, and the dialog as a whole is
    // locked during a transaction.
    ASSERT_TRUE(RunUntil([&] { return dialog->CashButton()->Interactable() && dialog->Interactable(); }));
    dialog->OnCashButtonPressed();
    ASSERT_TRUE(RunUntil([&] { return dialog->StatusText() == T("iap.purchasesuccessful"); }));
    // Exactly one entry, although the store raises Purchased twice for an order.
    EXPECT_EQ(bought, (std::vector<std::string>{"gruvel.removeads"}));
    EXPECT_TRUE(GameData::adsRemoved);
    ASSERT_TRUE(RunUntil([&] { return !dialog->IsActive(); }, 300)) << "closes after the purchase";
}

TEST_F(Screens, ThePackScreenShowsContentPriceSavingsAndOwnedStateAndSellsThePack) {
    Start();
    auto& root = world.Instantiate("Gruvel/Screens/PackScreens", canvas);
    world.Step();
    auto* all = vg::AllPacksScreen::instance.Get();
    ASSERT_TRUE(all);
    vg::PackScreen* screen = all->Screen();
    ASSERT_TRUE(screen);
    // The screen is still closed at this point, so ignoring the id means that it does not open at
    // all.
    all->GoToPack("no.such.pack");
    EXPECT_FALSE(screen->Owner().ActiveSelf()) << "an unknown pack is ignored";
    all->GoToPack("pack.rocketroad");
    ASSERT_TRUE(screen->Owner().ActiveSelf());
    EXPECT_EQ(screen->Title(), T("pack.rocketroad.title"));
    EXPECT_EQ(screen->TilesShown(), 3u);
    EXPECT_EQ(screen->Tiles()[0]->Name(), "Sports Car") << "vehicles first";
    // The buy button appears only after the price has arrived, so waiting for it also makes the
    // price and savings checks below valid.
    ASSERT_TRUE(RunUntil([&] { return screen->BuyShown(); }));
    EXPECT_EQ(screen->PriceText(), "$4.99");
    // Agrees with the PackRules case of a 4.99 pack whose items sum to 6.97, where 28.4 % is
    // rounded to 28.
    EXPECT_EQ(screen->SavingsText(), vg::Translation::Format("pack.savings", 28));
    EXPECT_EQ(all->GetPackID("car.sports"), "pack.rocketroad");

    // Another pack's order changes nothing here; its own goes through.
    StoreManager::BroadcastTransactionUpdate("pack.moonrun", StoreManager::Purchased);
    // The screen has started nothing yet, so a foreign success must not even bring up its status
    // line.
    EXPECT_FALSE(screen->StatusShown());
    screen->OnBuy();
    EXPECT_EQ(screen->StatusText(), T("iap.purchasing"));
    ASSERT_TRUE(RunUntil([&] { return screen->StatusText() == T("iap.purchasesuccessful"); }));
    ASSERT_TRUE(Settled());
    // After the purchase the line still shows the success text. UpdateState looks at ownership
    // again, which switches the screen to the owned state and removes the buy button.
    screen->UpdateState();
    EXPECT_EQ(screen->StatusText(), T("pack.alreadyowned"));
    EXPECT_FALSE(screen->BuyShown());
    EXPECT_EQ(all->GetPackID("car.sports"), "") << "no pack left that the player lacks";
    (void)root;
}

TEST_F(Screens, TheShopShowsPricedProductsInGroupsAndHidesOwnedExtrasAndDistancePacks) {
    Start();
    auto& root = world.Instantiate("Gruvel/Screens/IAPShopScreen", canvas);
    auto* shop = root.GetComponent<vg::IAPShopScreen>();
    ASSERT_TRUE(shop);
    // Set while the shop is still inactive, so the doubler already counts as owned when the shop
    // opens and builds its tiles.
    GameData::piggybankOwned = true;
    root.SetActive(true);
    EXPECT_TRUE(shop->Loading());
    ASSERT_TRUE(RunUntil([&] { return !shop->waitingForPricing; }));
    EXPECT_FALSE(shop->Loading());
    auto shown = shop->ShownProducts();
    // Holds shown by reference, so after the list is read again further down the same helper
    // checks the new content.
    auto has = [&](const char* id) { return std::find(shown.begin(), shown.end(), id) != shown.end(); };
    EXPECT_TRUE(has("vg.coinpack.1"));
    EXPECT_TRUE(has("gruvel.removeads"));
    EXPECT_FALSE(has("vg.doubler.1")) << "owned";
    EXPECT_FALSE(has("vg.distance.1")) << "distance packs are not sold here";
    // Products the store returned no price for are left out, because they could not be bought with
    // real money.
    EXPECT_FALSE(has("coins.400")) << "no store price";
    EXPECT_EQ(shop->TileLabel("vg.coinpack.2"), vg::Translation::Format("vg.coinpack.value", 7500));
    EXPECT_EQ(shop->TileLabel("gruvel.removeads"), T("gruvel.removeads")) << "no group: the id is the key";
    EXPECT_EQ(shop->TilePrice("vg.coinpack.2"), "$3.99");
    // Each group is painted through its two colour groups: the banner in the group's main colour,
    // the group's own background in its secondary.
    ASSERT_FALSE(shop->IAPGroupDataset.empty());
    engine::SceneObject* group = root.Find("Scrollview/Viewport/Content/Group");
    ASSERT_TRUE(group);
    // Compares colours within 0.001 per channel, since the painted value may differ slightly from
    // the data set's through float arithmetic.
    auto near = [](engine::Color a, engine::Color b) {
        return std::abs(a.r - b.r) < 1e-3f && std::abs(a.g - b.g) < 1e-3f && std::abs(a.b - b.b) < 1e-3f && std::abs(a.a - b.a) < 1e-3f;
    };
    EXPECT_TRUE(near(group->Find("Banner")->GetComponent<engine::ui::Image>()->GetColor(), shop->IAPGroupDataset[0].mainColor));
    EXPECT_TRUE(near(group->GetComponent<engine::ui::Image>()->GetColor(), shop->IAPGroupDataset[0].secondaryColor));

    shop->StartTransaction("gruvel.removeads");
    EXPECT_FALSE(shop->Interactable());
    // Were this foreign failure taken as its own, the shop would unlock while its own sheet is
    // still being answered, and a second purchase could start.
    StoreManager::BroadcastTransactionUpdate("vg.coinpack.1", StoreManager::Failed);  // not this screen's
    EXPECT_FALSE(shop->Interactable());
    ASSERT_TRUE(RunUntil([&] { return shop->StatusText() == T("iap.purchasesuccessful"); }));
    EXPECT_TRUE(shop->Interactable());
    // Read again, because the earlier list was taken before the purchase and would still hold the
    // product.
    shown = shop->ShownProducts();
    EXPECT_FALSE(has("gruvel.removeads")) << "a bought extra disappears";
    world.RunFor(1.5);
    EXPECT_TRUE(shop->StatusShown()) << "the final state stays two seconds, as on every store screen";
    world.RunFor(1);
    EXPECT_FALSE(shop->StatusShown());
}

// The shop's own animations: each time it opens its title drops into place from above, and while
// the products load a three-quarter ring turns.
TEST_F(Screens, TheShopsTitleDropsInEachTimeItOpensAndItsLoadingRingTurns) {
    Start();
    auto& root = world.Instantiate("Gruvel/Screens/IAPShopScreen", canvas);
    auto& title = *root.Find("Header/Title");
    // The title is moved through its pivot. A pivot below 0 lies under the lower edge and so lifts
    // the rectangle above its anchor point, while 0.5 centres it there.
    auto pivot = [&] { return dynamic_cast<engine::RectTransform&>(title.GetTransform()).Pivot().y; };
    auto* ring = root.Find("Scrollview/Viewport/Loading/Spinner");
    ASSERT_TRUE(ring);
    EXPECT_TRUE(ring->GetComponent<vg::UICircle>());
    // Opened twice, because an animation that ran only the first time would leave the title
    // already in place on the second opening.
    for (int time = 0; time < 2; ++time) {
        root.SetActive(true);
        world.Step();
        EXPECT_LT(pivot(), 0) << "opening " << time << ": above its place";
        float turned = ring->GetTransform().LocalEulerAngles().z;
        world.RunFor(0.5);
        EXPECT_FLOAT_EQ(pivot(), 0.5f) << "opening " << time << ": in its place";
        // Once the prices have arrived the ring is hidden and need not turn, so its angle is
        // compared only while it is visible.
        if (ring->ActiveInHierarchy()) {
            EXPECT_NE(ring->GetTransform().LocalEulerAngles().z, turned);
        }
        root.SetActive(false);
        world.Step();
    }
}

TEST_F(Screens, TheShopGivesUpAfterFifteenSecondsWithoutPrices) {
    // The store connects but its fetch keeps failing, so the shop gets no prices and has only its
    // own time limit to end the wait.
    Start(true, [](platform::LocalAppStore& s) { s.faults.fetch = "busy"; });
    // Gives the shop a screen to return to, since giving up leaves it in the same way as Back
    // does.
    vg::HUDManager::SetLastScreen(vg::HUDManager::Settings);
    auto& root = world.Instantiate("Gruvel/Screens/IAPShopScreen", canvas);
    auto* shop = root.GetComponent<vg::IAPShopScreen>();
    root.SetActive(true);
    world.RunFor(14);
    EXPECT_TRUE(shop->waitingForPricing);
    // That makes 15.5 seconds in total, just past the limit, while the check at 14 seconds lies
    // just before it.
    world.RunFor(1.5);
    EXPECT_FALSE(shop->waitingForPricing) << "left by Back";
    EXPECT_TRUE(vg::IAPShopScreen::resetOnOpen);
}

TEST_F(Store, TheDistanceTierCountsEachTierFromWhatIsLeftAfterTheOnesBefore) {
    auto shop = vg::ShopItemDataSet::instance();
    // The data set is one shared instance, so its tiers are kept here and put back at the end for
    // the tests that follow.
    auto saved = shop->flyerMileTiers;
    shop->flyerMileTiers = {1000, 5000};
    struct Case {
        float bought;
        int tier;
    } cases[] = {{0, 0}, {1000, 0}, {1500, 1}, {6000, 1}, {6001, -1}};
    // With tiers of 1000 and 5000, 1500 leaves 500 after the first and falls in tier 1. 6000
    // leaves exactly 5000, which still fits, but 6001 leaves 5001 and is past the last tier, so
    // the answer is -1. An amount equal to a tier belongs to that tier.
    for (const auto& c : cases) {
        G().distanceFromPurchase = c.bought;
        EXPECT_EQ(vg::IAPShopScreen::GetUsersFlyerMilesTier(), c.tier) << c.bought;
    }
    shop->flyerMileTiers = saved;
}

TEST_F(Screens, ThePackOverviewTileShowsTheAbilitiesOfThePacksVehiclesAndItsOwnPress) {
    // The packaged vehicles have no abilities: a few are lent some for this test.
    auto vehicles = vg::VehicleInfoSet::Instance();
    ASSERT_TRUE(vehicles);
    // A full copy of the shared vehicle data, written back at the end so that the lent abilities
    // do not reach other tests.
    auto saved = vehicles->data;
    auto lend = [&](const char* id, vg::Vehicle::Ability a) {
        vehicles->data[static_cast<size_t>(vehicles->GetIndex(id))].specialAbility = a;
    };
    lend("car.pickup", vg::Vehicle::Shield);
    lend("car.sports", vg::Vehicle::Money);
    // The bike is not in the first pack shown, so its HeadStart icon must stay off there and come
    // on only with the second pack.
    lend("car.bike", vg::Vehicle::HeadStart);

    auto& root = world.Instantiate("Gruvel/Screens/PackOverviewItem", canvas);
    auto* tile = root.GetComponent<vg::PackOverviewItem>();
    ASSERT_TRUE(tile);
    int first = 0, second = 0;
    // Mixes in a costume, an unknown id and a coin pack, all of which the tile has to pass over
    // when it collects the vehicles.
    tile->Show({"orvik.santa", "car.pickup", "no.such.product", "car.sports", "vg.coinpack.1"}, "Road Trip", [&] { ++first; });
    EXPECT_EQ(tile->Label(), "Road Trip");
    EXPECT_EQ(tile->bundleVehicles, (std::vector<int>{vehicles->GetIndex("car.pickup"), vehicles->GetIndex("car.sports")}))
        << "only vehicles, in the pack's order";
    for (auto a : {vg::Vehicle::Missiles, vg::Vehicle::Shield, vg::Vehicle::Armor, vg::Vehicle::LMG, vg::Vehicle::Hourglass,
                   vg::Vehicle::HeadStart}) {
        ASSERT_TRUE(tile->AbilityIcon(a)) << a;
        // Only Shield is lit, from the pickup. The sports car's Money ability shows on the piggy
        // bank instead.
        EXPECT_EQ(tile->AbilityIcon(a)->ActiveSelf(), a == vg::Vehicle::Shield) << a;
    }
    EXPECT_FALSE(tile->AbilityIcon(vg::Vehicle::Money)) << "the coin doubler has the piggy bank, not an ability icon";
    ASSERT_TRUE(tile->PiggybankIcon());
    EXPECT_TRUE(tile->PiggybankIcon()->ActiveSelf());

    tile->GetButton()->onClick.Raise();
    // The same tile is shown again without being created anew, so the old press handler and the
    // old icons both have to go.
    tile->Show({"car.bike"}, "Moon Run", [&] { ++second; });
    tile->GetButton()->onClick.Raise();
    EXPECT_EQ(first, 1) << "a new Show replaces the press";
    EXPECT_EQ(second, 1);
    EXPECT_TRUE(tile->AbilityIcon(vg::Vehicle::HeadStart)->ActiveSelf());
    EXPECT_FALSE(tile->AbilityIcon(vg::Vehicle::Shield)->ActiveSelf()) << "the last pack's icons are cleared";
    EXPECT_FALSE(tile->PiggybankIcon()->ActiveSelf());
    vehicles->data = saved;
}

TEST(PackScrolling, AControllersTileOffTheMiddleScrollsTheViewAtASteadyPaceWithinItsEnds) {
    using vg::PackScreen;
    // Landscape: 0.75 x 2000 x 0.02 s / 3000 = 0.01 a step; portrait: 0.75 x 1000 x 0.02 s / 1500.
    struct Case {
        // The view is 1000 wide in every case, so its middle is 500: a smaller tile position
        // scrolls towards 0, a larger one towards 1, and 500 itself does not scroll.
        float tile, position;
        bool landscape;
        float content, expected;
    } cases[] = {
        {400, 0.5f, true, 3000, 0.49f},   {400, 0, true, 3000, 0},     {600, 0.5f, true, 3000, 0.51f},
        {600, 1, true, 3000, 1},          {500, 0.5f, true, 3000, 0.5f}, {600, 0.995f, true, 3000, 1},
        {400, 0.005f, true, 3000, 0},     {300, 0.3f, false, 1500, 0.29f}, {700, 0.3f, false, 1500, 0.31f},
        {700, 0.3f, false, 0, 0.3f},
    };
    // Steps past an end are clamped: 0.995 + 0.01 gives 1 and 0.005 - 0.01 gives 0. A content size
    // of 0 leaves the position as it is, where the step formula would divide by zero.
    for (const auto& c : cases)
        EXPECT_NEAR(PackScreen::ControllerScrollPosition(c.tile, 1000, c.position, 0.02f, c.content, c.landscape), c.expected,
                    1e-5f)
            << c.tile << " " << c.position << " " << c.landscape;
}

TEST_F(Screens, TheSelectedTileOfALongPackIsScrolledIntoTheMiddleAndBackOverAPackScreenStaysWithIt) {
    Start();
    vg::PurchasePacks::Pack big;
    big.productId = "pack.everything";
    big.titleKey = "pack.rocketroad.title";
    // Nine products make the row longer than the view; with a short pack there would be nothing to
    // scroll.
    big.productIDs = {"car.hatchback", "car.pickup",       "car.sports",       "car.bike",         "orvik.rocketeer",
                      "mirela.rocketeer", "orvik.moonwalker", "mirela.moonwalker", "orvik.demolition"};
    ASSERT_TRUE(vg::PurchasePacks::AddPack(big));
    world.Instantiate("Gruvel/Screens/PackScreens", canvas);
    world.Step();
    auto* all = vg::AllPacksScreen::instance.Get();
    ASSERT_TRUE(all);
    // HoldsBack tells whether an open pack screen claims the Back press, so it is false before
    // opening, true while open, and false again after closing.
    EXPECT_FALSE(vg::PackScreen::HoldsBack());
    all->GoToPack("pack.everything");
    vg::PackScreen* screen = all->Screen();
    ASSERT_EQ(screen->TilesShown(), 9u);
    EXPECT_TRUE(vg::PackScreen::HoldsBack());
    world.Step(3);  // laid out a frame later
    ASSERT_TRUE(screen->Landscape());
    auto* view = screen->Owner().GetComponentInChildren<engine::ui::ScrollRect>();
    ASSERT_TRUE(view);
    EXPECT_FLOAT_EQ(view->HorizontalNormalizedPosition(), 0);

    // Takes the tile's centre in screen pixels, so it changes as the view scrolls and can be
    // compared with the screen width.
    auto screenX = [](vg::PackScreenItem* t) { return UiTestKit::ScreenCentre(t->Owner()).x; };
    float width = static_cast<float>(engine::Screen::Width());
    vg::PackScreenItem* last = screen->Tiles()[8].Get();
    // A null button clears the selection; otherwise the button's object becomes the selected one,
    // which ControllerScroll then follows.
    auto select = [](engine::ui::Button* b) { engine::ui::EventSystem::Current()->SetSelectedGameObject(b ? &b->Owner() : nullptr); };
    select(last->GetButton());
    screen->ControllerScroll(0.02f);
    float afterOne = view->HorizontalNormalizedPosition();
    EXPECT_GT(afterOne, 0) << "a tile off to the right scrolls the view";
    // Stops when the tile comes within 55 % of the screen width or the view reaches its end. The
    // limit of 500 rounds makes a view that does not move fail the check below instead of looping
    // for ever.
    for (int i = 0; i < 500 && view->HorizontalNormalizedPosition() < 1 && screenX(last) > 0.55f * width; ++i) {
        select(last->GetButton());  // the test's frames have no controller to hold the selection
        screen->ControllerScroll(0.02f);
        world.Step();
    }
    // Either end is right: the last tile may be unable to reach the middle because the view has no
    // more content to scroll in.
    EXPECT_TRUE(view->HorizontalNormalizedPosition() >= 1 || screenX(last) <= 0.55f * width);

    for (int i = 0; i < 500 && view->HorizontalNormalizedPosition() > 0; ++i) {
        select(screen->Tiles()[0]->GetButton());
        screen->ControllerScroll(0.02f);
        world.Step();
    }
    EXPECT_FLOAT_EQ(view->HorizontalNormalizedPosition(), 0) << "back to the start for the first tile";

    // Selections outside the tiles scroll nothing.
    float before = view->HorizontalNormalizedPosition();
    // The Back button belongs to the screen but is not one of its tiles, so selecting it must
    // leave the view where it is.
    select(UiTestKit::Find(screen->Owner(), "Back").GetComponent<engine::ui::Button>());
    screen->ControllerScroll(0.02f);
    EXPECT_FLOAT_EQ(view->HorizontalNormalizedPosition(), before);

    screen->CloseScreen();
    EXPECT_FALSE(vg::PackScreen::HoldsBack()) << "closed by its button, not by BACK";
    // Created before the pack is opened again, so that the key presses below can count as
    // controller input.
    vg::Gamepad::Create();
    all->GoToPack("pack.everything");
    kit.PressKey(engine::KeyCode::DownArrow);  // the keyboard is the controller now
    // Makes sure that the arrow key did not close the screen, so the change after Escape is really
    // due to Escape.
    ASSERT_TRUE(screen->Owner().ActiveSelf());
    kit.PressKey(engine::KeyCode::Escape);
    EXPECT_FALSE(screen->Owner().ActiveSelf()) << "the controller's BACK closes it";
}

TEST_F(Screens, TheGameOverScreensOfferCardsBuyAVehicleThroughItsPurchaseDialog) {
    // Done before the HUD is instantiated, so the animation system is in place when the prefab's
    // objects are created.
    engine::anim::Install();
    Start();
    engine::SceneObject& hud = world.Instantiate("res:Gruvel/Screens/HUD");
    world.Step();
    engine::SceneObject& gameOver = UiTestKit::Find(hud, "GameOverScreen");
    // The screen is activated by hand, since no run is played here that would lead to it.
    gameOver.SetActive(true);
    world.Step();
    auto* screen = gameOver.GetComponent<vg::GameOverScreen>();
    ASSERT_TRUE(screen);
    vg::PurchaseDialog* dialog = screen->purchaseDialog.Get();
    ASSERT_TRUE(dialog) << "the dialog sits in the game-over screen";
    EXPECT_FALSE(dialog->IsActive()) << "closed until an offer opens it";
    ASSERT_TRUE(vg::OfferStub::showPurchaseDialog);

    std::vector<std::string> bought;
    // Goes through the same hook that the offer cards use, so the link from card to dialog is
    // tested together with the purchase.
    vg::OfferStub::showPurchaseDialog("car.sports", [&](const std::string& id) { bought.push_back(id); });
    EXPECT_TRUE(dialog->IsActive());
    EXPECT_EQ(dialog->transactionProduct, "car.sports");
    EXPECT_FALSE(dialog->CoinButton()->Owner().ActiveSelf()) << "a card's vehicle has no coin price";
    // Waits for the price and for the dialog to accept input, as OnCashButtonPressed is called
    // directly below and not through a click.
    ASSERT_TRUE(RunUntil([&] { return dialog->CashButton()->Interactable() && dialog->Interactable(); }));
    EXPECT_EQ(dialog->CashText(), "$2.99");
    dialog->OnCashButtonPressed();
    ASSERT_TRUE(RunUntil([&] { return dialog->StatusText() == T("iap.purchasesuccessful"); }));
    EXPECT_EQ(bought, (std::vector<std::string>{"car.sports"}));
    EXPECT_TRUE(GameData::GetVehicleAvailable(vg::VehicleInfoSet::Instance()->GetIndex("car.sports")));
    ASSERT_TRUE(RunUntil([&] { return !dialog->IsActive(); }, 300)) << "closes after the purchase";

    // Without the HUD there is no game-over screen and so no dialog to open, which sets up the
    // direct purchase below.
    engine::SceneObject::Destroy(&hud);
    world.Step();
    // The callback is empty, so this path must also cope with a caller that does not want to be
    // told of the purchase.
    vg::OfferStub::showPurchaseDialog("car.bike", {});  // no game-over screen: straight to the store
    ASSERT_TRUE(RunUntil([&] { return Has("car.bike Purchased"); }));
    // The hook is static and outlives the test, so it is left pointing to the dialog's own
    // function for whatever runs next.
    vg::OfferStub::showPurchaseDialog = &vg::PurchaseDialog::ShowOnGameOverScreen;
    vg::HUDManager::ResetForTests();
}
