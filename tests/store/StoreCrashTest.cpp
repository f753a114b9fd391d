// Purchases survive the process being killed at any moment: a child process buys again and again
// (some orders asking a parent first, some cancelled) and is killed with SIGKILL at a random step;
// after every restart the profile holds exactly the coins of the orders granted, never more than
// were paid for, never less than were confirmed; at the end every paid order is granted once.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "data/GameData.h"
#include "data/ShopItemDataSet.h"
#include "data/VehicleInfo.h"
#include "engine/testing/TestWorld.h"
#include "platform/Settings.h"
#include "platform/store/LocalAppStore.h"
#include "store/PurchasePacks.h"
#include "store/StoreManager.h"

using vg::GameData;
using vg::StoreManager;

namespace {

constexpr int kPurchases = 200;
constexpr int kCoinsPerOrder = 2500;  // vg.coinpack.1
constexpr const char* kCar = "car.sports";
const char* const kChildDir = "VG_STORE_CRASH_DIR";
const char* const kChildKillAt = "VG_STORE_CRASH_KILL_AT";

std::string LedgerPath(const std::string& dir) { return dir + "/ledger.json"; }

std::vector<std::string> CarIds() { return {kCar}; }
std::vector<std::string> CoinIds() { return {"vg.coinpack.1"}; }

// What the store's ledger holds.
struct LedgerView {
    int64_t orders = 0;  // paid or waiting for a parent
    size_t unconfirmed = 0, deferred = 0, owned = 0;
    static LedgerView Read(const std::string& dir) {
        LedgerView v;
        std::ifstream in(LedgerPath(dir));
        if (!in) return v;
        auto doc = nlohmann::json::parse(in, nullptr, false);
        if (!doc.is_object()) return v;
        v.orders = doc.value("orderCounter", int64_t{0});
        v.unconfirmed = doc.value("unconfirmed", nlohmann::json::array()).size();
        v.deferred = doc.value("deferred", nlohmann::json::array()).size();
        v.owned = doc.value("owned", nlohmann::json::array()).size();
        return v;
    }
};

}  // namespace

// The child: not a test of its own (it skips unless started by the test below).
TEST(StoreCrashChild, BuyUntilTwoHundredOrders) {
    const char* dir = std::getenv(kChildDir);
    if (!dir) GTEST_SKIP() << "run by StoreCrash";
    long killAt = std::getenv(kChildKillAt) ? std::atol(std::getenv(kChildKillAt)) : -1;
    long steps = 0;
    auto step = [&] {
        if (++steps == killAt) ::raise(SIGKILL);
    };
    engine::testing::World world(engine::testing::WorldOptions{.dataDir = dir});
    platform::Settings::Override({{"/developerBuild", true}});
    GameData::Load();
    auto store = std::make_shared<platform::LocalAppStore>(platform::LocalAppStore::Options{LedgerPath(dir), ""});
    // Every fifth sheet asks a parent, every seventh is cancelled, the rest are paid.
    int sheets = 0;
    store->SetSheetDecider([&](const platform::PurchaseSheetState&) {
        ++sheets;
        if (sheets % 7 == 0) return platform::SheetChoice::Cancel;
        if (sheets % 5 == 0) return platform::SheetChoice::AskToBuy;
        return platform::SheetChoice::Buy;
    });
    StoreManager::appStore = store;
    StoreManager::checkpoint = [&](const char*) {
        step();
        return true;
    };
    StoreManager::Create(&CarIds, &CoinIds);
    bool waiting = false;
    auto sub = StoreManager::TransactionUpdateEvent.Subscribe([&](const std::string&, StoreManager::SKPaymentTransactionState s) {
        if (s != StoreManager::Purchasing) waiting = false;
    });
    for (int frame = 0; frame < 200000; ++frame) {
        step();
        world.Step();
        if (StoreManager::state() != StoreManager::Success) continue;
        if (waiting || store->Sheet() || !store->UnconfirmedOrders().empty()) continue;
        auto deferred = store->DeferredOrders();
        if (!deferred.empty()) {
            store->ApproveDeferred(deferred[0].orderId);
            continue;
        }
        auto ledger = LedgerView::Read(dir);
        if (ledger.orders >= kPurchases) break;
        const char* product = ledger.orders >= 60 && ledger.owned == 0 ? kCar : "vg.coinpack.1";
        waiting = StoreManager::RequestProductPayment(product);
    }
    auto ledger = LedgerView::Read(dir);
    ASSERT_GE(ledger.orders, kPurchases);
    std::_Exit(0);  // as a killed process would: no tidy end
}

TEST(StoreCrash, KilledAtRandomStepsOfTwoHundredPurchasesThePlayerOwnsExactlyWhatWasPaidFor) {
    std::string dir = engine::testing::MakeTempDir("vg-store-crash");
    std::mt19937 random(20261228);
    std::uniform_int_distribution<long> killStep(1, 100);
    auto run = [&](long killAt) {
        pid_t child = fork();
        if (child == 0) {
            setenv(kChildDir, dir.c_str(), 1);
            setenv(kChildKillAt, std::to_string(killAt).c_str(), 1);
            std::string filter = "--gtest_filter=StoreCrashChild.*";
            execl("/proc/self/exe", "/proc/self/exe", filter.c_str(), "--gtest_brief=1", static_cast<char*>(nullptr));
            std::_Exit(127);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return status;
    };
    // The parent reads the child's files with a world of its own on the same folder.
    auto coins = [&] {
        engine::testing::World world(engine::testing::WorldOptions{.dataDir = dir});
        GameData::current.reset();
        GameData::ResetClassState();
        GameData::Load();
        int value = GameData::current->coinsPurchased;
        GameData::current.reset();
        return value;
    };
    int kills = 0;
    for (int attempt = 0; attempt < 400; ++attempt) {
        bool last = attempt >= 60;  // after sixty killed runs, one that finishes
        int status = run(last ? -1 : killStep(random));
        auto ledger = LedgerView::Read(dir);
        int granted = coins();
        // Paid coin orders: every order but those waiting for a parent and the one car.
        int64_t paid = ledger.orders - static_cast<int64_t>(ledger.deferred) - static_cast<int64_t>(ledger.owned);
        int64_t confirmed = paid - static_cast<int64_t>(ledger.unconfirmed);
        ASSERT_EQ(granted % kCoinsPerOrder, 0);
        EXPECT_LE(granted / kCoinsPerOrder, paid) << "never more than paid for (run " << attempt << ")";
        EXPECT_GE(granted / kCoinsPerOrder, confirmed) << "never a confirmed order without its coins (run " << attempt << ")";
        if (WIFSIGNALED(status)) {
            ++kills;
            continue;
        }
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child failed";
        if (ledger.orders >= kPurchases && ledger.unconfirmed == 0 && ledger.deferred == 0) break;
    }
    auto ledger = LedgerView::Read(dir);
    EXPECT_GE(kills, 20);
    ASSERT_GE(ledger.orders, kPurchases);
    EXPECT_EQ(ledger.unconfirmed, 0u);
    EXPECT_EQ(ledger.deferred, 0u);
    EXPECT_EQ(ledger.owned, 1u) << "the car, once";
    EXPECT_EQ(coins(), (ledger.orders - 1) * kCoinsPerOrder) << "every paid order granted exactly once";
    std::filesystem::remove_all(dir);
}
