#pragma once

// A store on the platform's local app store, over a fresh profile: the sheet answers as the
// test says, and the process can be "restarted" on the same files.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/EconomyFixture.h"
#include "data/GameData.h"
#include "core/Global.h"
#include "core/Translation.h"
#include "data/ShopItemDataSet.h"
#include "engine/ui/UiTestKit.h"
#include "platform/Settings.h"
#include "platform/store/LocalAppStore.h"
#include "store/IAPShopScreen.h"
#include "store/PurchasePacks.h"
#include "store/StoreManager.h"

namespace storetest {

using vg::GameData;
using vg::StoreManager;
using State = StoreManager::SKPaymentTransactionState;

struct Store : vgtest::Economy {
    std::shared_ptr<platform::LocalAppStore> local;
    std::vector<std::string> events;  // "product State"
    engine::Subscription eventsSub;
    platform::SheetChoice choice = platform::SheetChoice::Buy;
    std::vector<std::string> sheets;  // products whose sheet opened

    std::string LedgerPath() const { return world.DataDir() + "/test_ledger.json"; }

    void SetUp() override {
        Economy::SetUp();
        platform::Settings::Override({{"/developerBuild", true}});
        StoreManager::ResetForTests();
        vg::PurchasePacks::Clear();
        vg::PurchasePacks::LoadAllFromResources();
        eventsSub = StoreManager::TransactionUpdateEvent.Subscribe([this](const std::string& id, State s) {
            events.push_back(id + " " + StoreManager::StateName(s));
        });
    }
    void TearDown() override {
        eventsSub = {};
        StoreManager::ResetForTests();
        local.reset();
        vg::PurchasePacks::Clear();
        platform::Settings::Reset();
        Economy::TearDown();
    }

    // A new local store on the test's ledger, connected through a new store manager.
    void Start(bool waitConnected = true, std::function<void(platform::LocalAppStore&)> before = {}) {
        local = std::make_shared<platform::LocalAppStore>(platform::LocalAppStore::Options{LedgerPath(), ""});
        local->SetSheetDecider([this](const platform::PurchaseSheetState& s) {
            sheets.push_back(s.product.id);
            return choice;
        });
        if (before) before(*local);
        StoreManager::appStore = local;
        StoreManager::Create(&NonConsumables, &Consumables);
        if (waitConnected) { ASSERT_TRUE(RunUntil([] { return StoreManager::state() == StoreManager::Success; })); }
    }
    // The process ends and starts again: the store manager and the profile come back from disk.
    void Restart(bool waitConnected = true, std::function<void(platform::LocalAppStore&)> before = {}) {
        StoreManager::ResetForTests();
        local.reset();
        GameData::current.reset();
        GameData::ResetClassState();
        GameData::Load();
        Start(waitConnected, std::move(before));
    }

    static std::vector<std::string> NonConsumables() {
        std::vector<std::string> ids = {"car.sports", "car.bike", "car.pickup", "orvik.rocketeer", "mirela.rocketeer",
                                        "orvik.moonwalker", "mirela.moonwalker", "orvik.demolition", "mirela.demolition"};
        for (const auto& id : vg::PurchasePacks::GetPackIDs()) ids.push_back(id);
        for (const auto& item : vg::ShopItemDataSet::instance()->data)
            if (!item.consumable) ids.push_back(item.ID);
        return ids;
    }
    static std::vector<std::string> Consumables() {
        std::vector<std::string> ids;
        for (const auto& item : vg::ShopItemDataSet::instance()->data)
            if (item.consumable) ids.push_back(item.ID);
        return ids;
    }

    bool RunUntil(const std::function<bool()>& done, int maxFrames = 2000) {
        for (int i = 0; i < maxFrames; ++i) {
            if (done()) return true;
            world.Step();
        }
        return done();
    }
    void Frames(int n) { world.Step(n); }
    bool Has(const std::string& e) const { return std::find(events.begin(), events.end(), e) != events.end(); }
    int Count(const std::string& e) const { return static_cast<int>(std::count(events.begin(), events.end(), e)); }
    // Until the store holds no paid order waiting for confirmation.
    bool Settled() {
        return RunUntil([this] { return local->UnconfirmedOrders().empty() && !local->Sheet(); });
    }
    // Makes the profile's safe save fail: a folder stands where its temporary file goes.
    void BlockSaves() { std::filesystem::create_directories(GameData::GetSaveGamePath() + "/savegame.tmp"); }
    void UnblockSaves() { std::filesystem::remove_all(GameData::GetSaveGamePath() + "/savegame.tmp"); }
};

// The store's screens on a canvas of their own: English texts and the game's global object.
struct StoreScreens : Store {
    explicit StoreScreens(glm::ivec2 screen = {1280, 720}) : kit(world, screen) {}
    engine::ui::UiTestKit kit;
    engine::SceneObject* canvas = nullptr;
    void SetUp() override {
        Store::SetUp();
        vg::Translation::ResetForTests();
        vg::Translation::systemLanguage = [] { return 10; };  // English
        world.Create("Global").AddComponent<vg::Global>();
        canvas = &kit.CreateCanvas("Canvas");
    }
    void TearDown() override {
        vg::Translation::ResetForTests();
        vg::IAPShopScreen::openToProduct.clear();
        vg::IAPShopScreen::resetOnOpen = true;
        Store::TearDown();
    }
    static std::string T(const char* key) { return vg::Translation::Get(key); }
};

}  // namespace storetest
