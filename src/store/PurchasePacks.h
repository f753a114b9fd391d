#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/resources/DataAsset.h"
#include "engine/time/DateTime.h"

namespace vg {

// The purchase packs: one store product that grants several others (vehicles, costumes, other
// products). Filled once at start-up from the signed pack files the download cache
// "PurchasePacks" holds, then from the packaged pack assets under "<root>/Packs".
class PurchasePacks {
public:
    struct Pack {
        std::string productId;
        std::string title;  // translated when listed (AllPacks, ValidPacks)
        bool valid = false; // on offer when listed
        std::vector<std::string> productIDs;
        int priceTier = 1;
        engine::DateTime validFrom, validTo;
        bool forceInvalid = false;  // hidden: never on offer
        bool usingDate = false;
        std::string titleKey;
        std::string description;
        std::string raw;  // the signed text it was read from

        std::string Title() const;
        bool isValid() const;
        // Inside the window, both ends excluded; always when there is no window.
        bool isValidOn(engine::DateTime utc) const;
        void SetValidPeriod(engine::DateTime start, engine::DateTime end);
    };

    static constexpr const char* kCacheName = "PurchasePacks";

    static void LoadAllFromCache();
    static void LoadAllFromResources();
    // One signed pack file; nothing when unsigned, altered, not a JSON object, without a
    // product id (missing, not a text, or empty), or with a malformed window.
    static std::optional<Pack> ParsePack(const std::string& txt);
    // The same for a payload whose signature was checked; `raw` is the file's whole text.
    static std::optional<Pack> ParsePackPayload(const std::string& payload, const std::string& raw);
    // False (and nothing added) when the product id is empty or already known.
    static bool AddPack(Pack pack);
    // Every pack in the order added; the same list until a pack is added.
    static const std::vector<Pack>& GetAllPacks();
    static std::vector<Pack> GetAllValidPacks();
    static std::vector<std::string> GetPackIDs();
    static const Pack* GetPackFromPackProductID(const std::string& productId);
    // Copies with the title translated and the validity of now.
    static std::vector<Pack> AllPacks();
    static std::vector<Pack> ValidPacks();
    static void Clear();

private:
    static inline std::map<std::string, Pack> packs;
    static inline std::vector<std::string> order;
    static inline std::shared_ptr<std::vector<Pack>> cachedList;
};

// A packaged purchase pack.
class PurchasePackObject : public engine::DataAsset {
public:
    enum Priority { VeryLow = 0, Low = 1, Normal = 2, High = 3, VeryHigh = 4 };
    static void Describe(engine::Fields<PurchasePackObject>& f);

    std::string identifier;
    std::vector<std::string> productsToUnlock;
    std::string title;  // a translation key, optionally "t9n:"; empty: the identifier
    int priceTier = 1;
    Priority priority = Normal;
    bool hideFromStore = false;

    PurchasePacks::Pack BuildPack() const;
};

}  // namespace vg

template <>
struct engine::EnumNames<vg::PurchasePackObject::Priority> {
    static constexpr std::array names{"VeryLow", "Low", "Normal", "High", "VeryHigh"};
};
