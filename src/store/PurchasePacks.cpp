/*
 * Builds the list of purchase packs from two sources, JSON payloads whose signature TavrelKey
 * verifies and packaged data assets, and answers queries on it. Both sources end in AddPack, which
 * keeps three shared pieces in step: the map by product id, the order of adding, and a list built
 * on demand from the two. The first pack with an id wins, and LoadAllFromCache empties everything
 * first while LoadAllFromResources adds to what is there, so the cache must be loaded before the
 * assets. Whether a pack is on offer is worked out from the clock when asked.
 */
#include "store/PurchasePacks.h"

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>

#include "core/DownloadCache.h"
#include "core/Global.h"
#include "core/Persist.h"
#include "core/TavrelKey.h"
#include "core/Translation.h"
#include "engine/core/Log.h"
#include "engine/resources/Resources.h"
#include "engine/time/WallClock.h"

namespace vg {

ENGINE_REGISTER_DATA_ASSET(PurchasePackObject, "PurchasePackObject");

void PurchasePackObject::Describe(engine::Fields<PurchasePackObject>& f) {
    f.Field("identifier", &PurchasePackObject::identifier);
    f.Field("productsToUnlock", &PurchasePackObject::productsToUnlock);
    f.Field("title", &PurchasePackObject::title);
    f.Field("priceTier", &PurchasePackObject::priceTier);
    f.Field("priority", &PurchasePackObject::priority);
    f.Field("hideFromStore", &PurchasePackObject::hideFromStore);
}

PurchasePacks::Pack PurchasePackObject::BuildPack() const {
    PurchasePacks::Pack pack;
    pack.productId = identifier;
    pack.productIDs = productsToUnlock;
    pack.forceInvalid = hideFromStore;
    pack.priceTier = priceTier;
    // Searching back from position 0 can match only at the start, so this is a prefix test:
    // "t9n:pack.big" gives "pack.big", and "pack.big" stays as it is. A title of just "t9n:"
    // leaves an empty key, and the identifier takes its place.
    std::string key = title.rfind("t9n:", 0) == 0 ? title.substr(4) : title;
    pack.titleKey = key.empty() ? identifier : key;
    return pack;
}

std::string PurchasePacks::Pack::Title() const { return Translation::Get(titleKey); }

bool PurchasePacks::Pack::isValid() const { return !forceInvalid && isValidOn(engine::WallClock::UtcNow()); }

bool PurchasePacks::Pack::isValidOn(engine::DateTime utc) const {
    if (!usingDate) return true;
    return utc > validFrom && utc < validTo;
}

void PurchasePacks::Pack::SetValidPeriod(engine::DateTime start, engine::DateTime end) {
    validFrom = start;
    validTo = end;
    usingDate = true;
}

namespace {

// A file time as a date-time; nothing when it is no integer or lies outside the calendar.
std::optional<engine::DateTime> FileTime(const nlohmann::json& v) {
    if (!v.is_number_integer()) return std::nullopt;
    int64_t t = 0;
    if (v.is_number_unsigned()) {
        auto u = v.get<uint64_t>();
        // A value above the signed maximum would turn negative in the cast below.
        if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
        t = static_cast<int64_t>(u);
    } else {
        t = v.get<int64_t>();
    }
    // The epoch offset is taken off the limit, so that t plus the offset stays within kMaxTicks
    // and the check itself cannot overflow.
    if (t < 0 || t > engine::DateTime::kMaxTicks - engine::DateTime::kFileTimeEpochTicks) return std::nullopt;
    return engine::DateTime::FromFileTimeUtc(t);
}

std::string StringOr(const nlohmann::json& doc, const char* key) {
    auto it = doc.find(key);
    return it != doc.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::optional<PurchasePacks::Pack> PurchasePacks::ParsePack(const std::string& txt) {
    auto payload = TavrelKey::GetVerifiedString(txt);
    if (!payload) return std::nullopt;
    return ParsePackPayload(*payload, txt);
}

std::optional<PurchasePacks::Pack> PurchasePacks::ParsePackPayload(const std::string& payload, const std::string& raw) {
    // With exceptions off, broken JSON gives a discarded value, which is no object and is turned
    // away by the next check.
    auto doc = nlohmann::json::parse(payload, nullptr, false);
    if (!doc.is_object()) return std::nullopt;
    Pack pack;
    pack.raw = raw;
    pack.productId = StringOr(doc, "productID");
    if (pack.productId.empty()) return std::nullopt;
    pack.titleKey = StringOr(doc, "title");
    pack.description = StringOr(doc, "description");
    // An item that is not a text becomes an empty id, so the entries keep their positions and
    // count.
    if (auto items = doc.find("items"); items != doc.end() && items->is_array())
        for (const auto& item : *items) pack.productIDs.push_back(item.is_string() ? item.get<std::string>() : std::string());
    // A payload with just one of the two bounds gets no window, whereas a bad value in a full pair
    // rejects the whole pack.
    if (doc.contains("availableFrom") && doc.contains("availableTo")) {
        auto from = FileTime(doc["availableFrom"]);
        auto to = FileTime(doc["availableTo"]);
        if (!from || !to) return std::nullopt;
        pack.SetValidPeriod(*from, *to);
    }
    if (pack.titleKey.empty()) pack.titleKey = pack.productId;
    return pack;
}

bool PurchasePacks::AddPack(Pack pack) {
    if (pack.productId.empty() || packs.count(pack.productId)) return false;
    order.push_back(pack.productId);
    packs.emplace(pack.productId, std::move(pack));
    // Drops the built list, so a reference taken from GetAllPacks must not be kept across an
    // AddPack or Clear.
    cachedList.reset();
    return true;
}

void PurchasePacks::Clear() {
    packs.clear();
    order.clear();
    cachedList.reset();
}

void PurchasePacks::LoadAllFromCache() {
    Clear();
    DownloadCache cache(kCacheName, false, 0, false);
    for (const auto& entry : cache.FileNames()) {
        auto text = Persist::ReadAllText(cache.DataPath(entry), false);
        if (!text) continue;
        if (auto pack = ParsePack(*text)) AddPack(std::move(*pack));
    }
}

void PurchasePacks::LoadAllFromResources() {
    auto assets = engine::Resources::LoadAll<PurchasePackObject>(Global::ResourceRoot().value_or("Gruvel") + "/Packs");
    // Adding the highest priority first also settles duplicates in its favour; equal priorities
    // keep the order LoadAll gave.
    std::stable_sort(assets.begin(), assets.end(), [](const auto& a, const auto& b) { return a->priority > b->priority; });
    for (const auto& asset : assets) {
        if (!AddPack(asset->BuildPack()))
            engine::LogWarning("purchase pack " + asset->Path() + ": the product id \"" + asset->identifier +
                               "\" is empty or already known; the asset is left out");
    }
}

const std::vector<PurchasePacks::Pack>& PurchasePacks::GetAllPacks() {
    if (!cachedList) {
        cachedList = std::make_shared<std::vector<Pack>>();
        for (const auto& id : order) cachedList->push_back(packs.at(id));
    }
    return *cachedList;
}

// The copies carry no translated title and leave `valid` at false; ValidPacks fills both.
std::vector<PurchasePacks::Pack> PurchasePacks::GetAllValidPacks() {
    std::vector<Pack> out;
    for (const auto& p : GetAllPacks())
        if (p.isValid()) out.push_back(p);
    return out;
}

std::vector<std::string> PurchasePacks::GetPackIDs() { return order; }

// The pointer leads into the map and outlives later additions, but not Clear.
const PurchasePacks::Pack* PurchasePacks::GetPackFromPackProductID(const std::string& productId) {
    auto it = packs.find(productId);
    return it == packs.end() ? nullptr : &it->second;
}

std::vector<PurchasePacks::Pack> PurchasePacks::AllPacks() {
    // Works on a copy, so that the shared list does not hold a title or validity from an earlier
    // moment.
    std::vector<Pack> out = GetAllPacks();
    for (auto& p : out) {
        p.title = p.Title();
        p.valid = p.isValid();
    }
    return out;
}

std::vector<PurchasePacks::Pack> PurchasePacks::ValidPacks() {
    std::vector<Pack> out;
    for (auto& p : AllPacks())
        if (p.valid) out.push_back(std::move(p));
    return out;
}

}  // namespace vg
