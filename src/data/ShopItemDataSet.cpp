/*
 * Loads the store's goods from a data asset and answers lookups by product id. OnEnable fills
 * indexLookup with positions in data and GetItem reads through it, so an item added to data
 * afterwards is not found.
 */
#include "data/ShopItemDataSet.h"

namespace vg {

ENGINE_REGISTER_DATA_ASSET(ShopItemDataSet, "ShopItemDataSet");

void ShopItemDataSet::PackItem::Describe(engine::Fields<PackItem>& f) {
    f.Field("type", &PackItem::type);
    f.Field("value", &PackItem::value);
}

void ShopItemDataSet::ShopItemData::Describe(engine::Fields<ShopItemData>& f) {
    f.Field("ID", &ShopItemData::ID);
    f.Field("consumable", &ShopItemData::consumable);
    f.Field("type", &ShopItemData::type);
    f.Field("icon", &ShopItemData::icon);
    f.Field("iconPrefab", &ShopItemData::iconPrefab);
    f.Field("value", &ShopItemData::value);
    f.Field("packItems", &ShopItemData::packItems);
    f.Field("mainColor", &ShopItemData::mainColor);
    f.Field("secondaryColor", &ShopItemData::secondaryColor);
}

void ShopItemDataSet::Describe(engine::Fields<ShopItemDataSet>& f) {
    f.Field("flyerMileTiers", &ShopItemDataSet::flyerMileTiers);
    f.Field("data", &ShopItemDataSet::data);
    f.Field("powerupStandardCost", &ShopItemDataSet::powerupStandardCost);
    f.Field("crateCost", &ShopItemDataSet::crateCost);
}

void ShopItemDataSet::OnEnable() {
    // With the index already filled, a further enable leaves it as it is.
    if (data.empty() || !indexLookup.empty()) return;
    for (size_t i = 0; i < data.size(); ++i) indexLookup[data[i].ID] = i;  // a repeated id: the later item
}

const ShopItemDataSet::ShopItemData* ShopItemDataSet::GetItem(const std::string& productId) const {
    auto it = indexLookup.find(productId);
    // The pointer leads into data: it is valid only while this asset lives and data is not
    // resized.
    return it == indexLookup.end() ? nullptr : &data[it->second];
}

}  // namespace vg
