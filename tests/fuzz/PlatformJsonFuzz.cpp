// The platform stand-ins' files in the data folder and the user's settings file: the store's
// ledger and catalogue, the game services' store, and platform.json.
#include "FuzzSupport.h"
#include "engine/device/Device.h"
#include "platform/Settings.h"
#include "platform/games/LocalGameServices.h"
#include "platform/store/LocalAppStore.h"

// Each reader gets its own copy of the input on disk, and the inner blocks destroy one service
// before the next is built.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Engine();
    {
        platform::LocalAppStore::Options options;
        options.ledgerPath = fuzz::WriteInput("ledger-fuzz.json", data, size);
        options.catalogPath = fuzz::WriteInput("catalog-fuzz.json", data, size);
        // A leftover ".old" file beside the ledger is removed first, so the result depends on this
        // input alone.
        engine::Files::Delete(options.ledgerPath + ".old");
        platform::LocalAppStore store(options);
        store.OwnedProducts();
        store.UnconfirmedOrders();
    }
    {
        std::string path = fuzz::WriteInput("games-fuzz.json", data, size);
        engine::Files::Delete(path + ".old");
        platform::LocalGameServices services(path);
    }
    engine::Files::WriteAllBytes(engine::Device::PersistentDataPath() + "/platform.json", data, size);
    // The reset follows the write so that the reads below see this input's file. The second one,
    // after the delete, keeps its values from reaching the next input.
    platform::Settings::Reset();
    // One read per value type, each with a fallback for a missing entry.
    platform::Settings::Int("/store/headlessSeconds", 1);
    platform::Settings::Number("/ads/loadSeconds", 1);
    platform::Settings::String("/packageId", "");
    platform::Settings::Flag("/ads/enabled", false);
    engine::Files::Delete(engine::Device::PersistentDataPath() + "/platform.json");
    platform::Settings::Reset();
    return 0;
}
