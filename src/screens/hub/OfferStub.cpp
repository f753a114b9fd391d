/*
 * Shows one offer card at a time and handles its press, either selling a vehicle or opening
 * another game's page. Start settles which offers are active and wires their buttons, then
 * ShowNext draws one from showingOffers and removes it, so the next card of the process draws from
 * what is left. A purchase comes back through UpdateOffers, which rebuilds that list and draws
 * again. The shared list holds indexes into offers, so cards that share it need the same offers in
 * the same order.
 */
#include "screens/hub/OfferStub.h"

#include <algorithm>

#include "core/RootPlatform.h"
#include "core/Translation.h"
#include "data/GameData.h"
#include "data/VehicleInfo.h"
#include "engine/random/Random.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/RefFields.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "platform/Settings.h"
#include "run/AudioManager.h"
#include "screens/items/ItemPreviewSystem.h"
#include "services/Analytics.h"
#include "store/TransactionStatus.h"
#include "store/StoreManager.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(OfferStub, "OfferStub");

void OfferStub::Offer::Describe(engine::Fields<Offer>& f) {
    f.Field("active", &Offer::active);
    f.Field("xForm", &Offer::xForm);
    f.Field("isIAP", &Offer::isIAP);
    f.Field("ID", &Offer::ID);
    f.Field("isVideo", &Offer::isVideo);
}

void OfferStub::Describe(engine::Fields<OfferStub>& f) {
    f.Field("offers", &OfferStub::offers);
    f.Operation("OpenGamePage", &OfferStub::OpenGamePage);
}

namespace {
// Gives the name reported to analytics for a game's code, or null for a code not in the table,
// which makes OpenGamePage stop after the click sound.
const char* BannerName(const std::string& code) {
    static const std::pair<const char*, const char*> names[] = {
        {"XQ", "Mavlock"}, {"ZT", "Trezzle"},        {"QD", "Quindle"},   {"OB", "Orbleton"},
        {"JG", "Jaspring"}, {"VG", "VornyGruvel"}, {"Skelby", "SkelbySteam"}, {"Wayfell", "Wayfell"}};
    for (const auto& [c, n] : names)
        if (code == c) return n;
    return nullptr;
}

// The vehicle's rendered picture on the card's "Play/Icon", where the icon renderer runs; the
// layout's icon stays otherwise.
void ShowVehiclePicture(engine::SceneObject& card, const std::string& id) {
    ItemPreviewSystem* previews = ItemPreviewSystem::instance.Get();
    auto set = VehicleInfoSet::Instance();
    engine::SceneObject* icon = card.Find("Play/Icon");
    auto* image = icon ? icon->GetComponent<engine::ui::Image>() : nullptr;
    int index = set ? set->GetIndex(id) : -1;
    if (!previews || !image || index < 0) return;
    if (auto sprite = previews->CreateItemSprite(ItemPreviewSystem::ItemType::Vehicle, index, ItemPreviewSystem::ITEM_TEX_SIZE))
        image->SetSprite(std::move(sprite));
}

// Also true when the vehicle set is absent, so both callers treat an offer they cannot look up as
// one not to show.
bool VehicleOwned(const std::string& id) {
    auto set = VehicleInfoSet::Instance();
    int index = set ? set->GetIndex(id) : -1;
    return index < 0 || GameData::GetVehicleAvailable(index);  // an unknown vehicle is never offered
}
}  // namespace

// Ownership is asked again on each call, so a vehicle gained after DecideActive drops out without
// its flag being changed. The range check matters because the indexes come from the shared list,
// which another card may have filled.
bool OfferStub::IsActive(int index) const {
    if (index < 0 || index >= static_cast<int>(offers.size())) return false;
    const Offer& o = offers[static_cast<size_t>(index)];
    if (!o.active) return false;
    return !o.isIAP || !VehicleOwned(o.ID);
}

// Overwrites the active flags loaded with the layout. It must run once per card, because each pass
// would add another handler to every button; the started flag in Start sees to that.
void OfferStub::DecideActive() {
    for (size_t i = 0; i < offers.size(); ++i) {
        Offer& o = offers[i];
        engine::SceneObject* card = o.xForm.Get();
        if (o.isIAP) {
            o.active = !VehicleOwned(o.ID);
            if (card) {
                if (engine::SceneObject* label = card->Find("Play/Text"))
                    if (auto* t = label->GetComponent<engine::ui::Text>()) t->SetText(Translation::Get("offer." + o.ID + ".title"));
                ShowVehiclePicture(*card, o.ID);
            }
        } else {
            std::string code = card ? card->Name() : std::string();
            o.active = code != "VG" && code != "Wayfell";
        }
        auto* button = card ? card->GetComponentInChildren<engine::ui::Button>(true) : nullptr;
        if (!button) continue;
        if (o.isIAP) {
            // The id is copied into the handler, which outlives this loop and its reference to the
            // offer.
            std::string id = o.ID;
            button->onClick.SubscribeForever([this, id] {
                AudioManager::PlaySoundEffect(AudioManager::SoundType::UI_Select);
                auto onBought = [this](const std::string& bought) { UpdateOffers(bought); };
                // Only the dialog is given onBought. The direct request just tells whether the
                // store took it, and a refusal is answered with the error sound.
                if (showPurchaseDialog) showPurchaseDialog(id, onBought);
                else if (!StoreManager::RequestProductPayment(id))
                    AudioManager::PlaySoundEffect(AudioManager::SoundType::UI_Error);  // refused: no store
            });
        } else {
            std::string code = card->Name();
            button->onClick.SubscribeForever([this, code] { OpenGamePage(code); });
        }
    }
}

void OfferStub::Start() {
    if (started) return;
    started = true;
    DecideActive();
    ShowNext();
}

// With offers 0, 2 and 3 active and the list empty, the list becomes {0, 2, 3}; a draw of position
// 1 shows offer 2 and leaves {0, 3} for the next card. The list is refilled only once it has run
// out, which is what prevents repeats within a round.
void OfferStub::ShowNext() {
    for (Offer& o : offers)
        if (engine::SceneObject* card = o.xForm.Get()) card->SetActive(false);
    shown = -1;
    // Entries that stopped being active since the rotation was filled are dropped first.
    std::erase_if(showingOffers, [this](int i) { return !IsActive(i); });
    if (showingOffers.empty()) {
        for (int i = 0; i < static_cast<int>(offers.size()); ++i)
            if (IsActive(i)) showingOffers.push_back(i);
    }
    if (showingOffers.empty()) return;  // nothing to offer: no card
    // offerIndex is a position in showingOffers, not in offers. A value already in range is used
    // as it stands; -1 asks for a random draw.
    if (offerIndex < 0 || offerIndex >= static_cast<int>(showingOffers.size()))
        offerIndex = engine::Random::Range(0, static_cast<int>(showingOffers.size()));
    shown = showingOffers[static_cast<size_t>(offerIndex)];
    if (engine::SceneObject* card = offers[static_cast<size_t>(shown)].xForm.Get()) card->SetActive(true);
    showingOffers.erase(showingOffers.begin() + offerIndex);
}

// The flag is cleared by hand, so the bought vehicle leaves at once whatever the ownership check
// says. Rebuilding the shared list starts a new round for all cards, including offers already
// drawn, and the old position is reset because it belonged to the old list.
void OfferStub::UpdateOffers(const std::string& id) {
    for (Offer& o : offers)
        if (o.isIAP && o.ID == id) o.active = false;
    showingOffers.clear();
    for (int i = 0; i < static_cast<int>(offers.size()); ++i)
        if (IsActive(i)) showingOffers.push_back(i);
    offerIndex = -1;
    ShowNext();
}

void OfferStub::OpenGamePage(const std::string& code) {
    AudioManager::PlaySoundEffect(AudioManager::SoundType::UI_Select);
    const char* banner = BannerName(code);
    if (!banner) return;
    Analytics::TavrelScreenBanner(banner, true);
    // The page address comes from the settings under the game's code; with none set, the press is
    // still reported but nothing opens.
    std::string url = platform::Settings::String("/otherGames/" + code);
    if (!url.empty()) RootPlatform::Current().OpenURL(url);
}

}  // namespace vg
