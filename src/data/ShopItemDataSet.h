#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/DataAssetInstance.h"
#include "engine/math/Color.h"
#include "engine/resources/DataAsset.h"

namespace vg {

// The real-money store's goods that are not vehicles, costumes or packs of the pack store: coin,
// power-up and distance packs and bundles, keyed by store product id, with what each grants and
// how the store list draws it; also a few coin prices of the game's own shop.
class ShopItemDataSet : public engine::DataAsset {
public:
    struct PackItem;
    struct ShopItemData {
        enum ConsumableType { NONE = 0, COINS = 1, SHIELD = 2, ARMOR = 3, LMG = 4, ROCKETS = 5, MILES = 6, PACK = 7 };

        std::string ID;
        bool consumable = true;
        ConsumableType type = NONE;
        std::string icon;        // sprite resource path
        std::string iconPrefab;  // optional animated icon template path
        int value = 0;           // coins, power-ups or metres granted
        std::vector<PackItem> packItems;
        engine::Color mainColor{1, 1, 1, 1};
        engine::Color secondaryColor{1, 1, 1, 1};

        static void Describe(engine::Fields<ShopItemData>& f);
    };
    struct PackItem {
        ShopItemData::ConsumableType type = ShopItemData::NONE;
        int value = 0;
        static void Describe(engine::Fields<PackItem>& f);
    };

    static void Describe(engine::Fields<ShopItemDataSet>& f);

    std::vector<float> flyerMileTiers;
    std::vector<ShopItemData> data;
    int powerupStandardCost = 50;
    int crateCost = 500;

    static std::shared_ptr<ShopItemDataSet> instance() { return published.Get(); }
    // None for an unknown product id.
    const ShopItemData* GetItem(const std::string& productId) const;

protected:
    void OnEnable() override;
    void OnDestroy() override { published.Forget(this); }

private:
    std::map<std::string, size_t> indexLookup;
    static inline DataAssetInstance<ShopItemDataSet> published{"ShopItemDataSet"};
};

}  // namespace vg

template <>
struct engine::EnumNames<vg::ShopItemDataSet::ShopItemData::ConsumableType> {
    static constexpr std::array names{"NONE", "COINS", "SHIELD", "ARMOR", "LMG", "ROCKETS", "MILES", "PACK"};
};
