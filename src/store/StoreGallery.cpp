/*
 * Builds five pages of store and ad layouts under `content` and shows them in turn. Start fills in
 * sample data and makes the pages in a fixed order; Update turns the elapsed time into a page
 * number and calls ShowPage when it changes. ShowPage knows the ads overlay and the banner by
 * their numbers, 3 and 4, so the order in Start and these numbers must change together. Start also
 * changes state shared with the game: the coin count, the published collections, the RewardedOffer
 * hooks (put back afterwards) and the static texts of the ads overlay.
 */
#include "store/StoreGallery.h"

#include <cmath>

#include "core/Global.h"
#include "data/GameData.h"
#include "engine/resources/Template.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/RefFields.h"
#include "engine/scene/SceneObject.h"
#include "engine/time/Time.h"
#include "engine/scene/RectTransform.h"
#include "engine/ui/Text.h"
#include "core/Translation.h"
#include "data/CostumeItemInfo.h"
#include "data/VehicleInfo.h"
#include "platform/Services.h"
#include "platform/Settings.h"
#include "platform/ads/AdNetwork.h"
#include "platform/ui/PlatformOverlay.h"
#include "screens/run/OfferButton.h"
#include "store/AdConfiguration.h"
#include "store/AdsDebugger.h"
#include "store/AgeEntry.h"
#include "store/BannerAd.h"
#include "store/IAPPanel.h"
#include "store/RewardedOffer.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(StoreGallery, "StoreGallery");

void StoreGallery::Describe(engine::Fields<StoreGallery>& f) {
    f.Field("content", &StoreGallery::content);
    f.Field("period", &StoreGallery::period);
}

void StoreGallery::Awake() {
    // The texts wait for an app root; the gallery is its own.
    if (!Global::instance) Owner().AddComponent<Global>();
}

namespace {
// Anchors at the parent's corners with no size delta make the page exactly as large as its parent.
engine::SceneObject& Page(engine::SceneObject& parent, const char* name) {
    engine::SceneObject* page = engine::SceneObject::Create(name, &parent, true);
    auto* r = dynamic_cast<engine::RectTransform*>(&page->GetTransform());
    r->SetAnchors({0, 0}, {1, 1});
    r->SetSizeDelta({0, 0});
    return *page;
}
void Place(engine::SceneObject* o, glm::vec2 position) {
    if (auto* r = o ? dynamic_cast<engine::RectTransform*>(&o->GetTransform()) : nullptr) r->SetAnchoredPosition(position);
}
}  // namespace

void StoreGallery::Start() {
    if (!GameData::IsLoaded()) GameData::Load();
    // Adds the difference to 40: a total of 15 asks for 25 more, a total of 100 for -60. The
    // sample prices below are set against 40, so 25 can be paid while 90 and 150 cannot.
    GameData::AddPresentCoins(40 - GameData::GetTotalCoinCount());
    startedAt = engine::Time::unscaledTime;
    engine::SceneObject* root = content.Get();
    if (!root) return;

    // Four offer buttons: coins enough, short with a video, short without, already rewarded.
    engine::SceneObject& buttons = Page(*root, "OfferButtons");
    struct Sample {
        const char* key;
        int price;
        bool video, rewarded;
    } samples[] = {{"gameover.offer.headstart", 25, false, false},
                   {"gameover.offer.powerups", 150, true, false},
                   {"gameover.offer.headstart", 90, false, false},
                   {"gameover.offer.powerups", 25, false, true}};
    // Two by two, so that portrait screens hold them as well.
    const glm::vec2 spots[] = {{-160, 125}, {160, 125}, {-160, -125}, {160, -125}};
    // Counts the buttons really made, so one that fails to load leaves its spot to the next.
    int n = 0;
    for (const Sample& s : samples) {
        engine::SceneObject* o = engine::Instantiate("Gruvel/UI/OfferButton", &buttons);
        if (!o) continue;
        Place(o, spots[n++]);
        auto* b = o->GetComponent<OfferButton>();
        if (!b) continue;
        bool video = s.video, rewarded = s.rewarded;
        int price = s.price;
        // The hooks are static and shared, so they are set anew before each button's Set. The flag
        // is captured by value because it ends with this pass of the loop.
        RewardedOffer::available = [video] { return video; };
        RewardedOffer::show = [](const std::string&, const std::string&, int, RewardedOffer::OnReward,
                                 std::function<void()> onClosed) { onClosed(); };
        b->Set(
            s.key, [price] { return price; },
            [key = std::string(s.key)] {
                return key.ends_with("headstart") ? Translation::Format("gameover.offer.headstart.reward", 750)
                                                  : Translation::Format("gameover.offer.poweruplevel", 4);
            },
            [] { return Translation::Get("gameover.offer.rewarded"); }, [] {}, [](OfferButton::AdResult) {},
            [rewarded] { return rewarded; }, [] { return true; }, [] { return 4; });
    }
    // Without this the last sample's hooks would stay in place for the whole program.
    RewardedOffer::ResetForTests();
    pages.emplace_back(&buttons);

    // The packaged collections sell nothing for money yet: the gallery's own premium collection
    // offers the costumes that carry a crash effect, so a tile shows an item beside one sold out.
    if (auto costumes = CostumeInfoSet::Instance()) {
        // Costumes of driver 0 become the collection's main ones, those of other drivers its
        // alternatives.
        std::vector<std::string> ids, alternatives;
        for (const CostumeItemInfo& c : costumes->data) {
            if (c.specialAbility == CrashEffect::None) continue;
            (c.driver == 0 ? ids : alternatives).push_back(c.id);
        }
        auto collection = CollectionInfo::Create(ids);
        collection->style = CollectionInfo::premium;
        collection->alternativeCostumes = alternatives;
        auto set = std::make_shared<CollectionInfoSet>();
        set->data = {collection};
        gallerySet = set;
        // Published before the offers panel is made below, so that the panel can find it.
        CollectionInfoSet::SetInstance(set);
    }
    engine::SceneObject& offers = Page(*root, "Offers");
    if (engine::SceneObject* o = engine::Instantiate("Gruvel/UI/IAPPanel", &offers)) {
        if (auto* panel = o->GetComponent<GameOver::IAPPanel>()) {
            // The prices are keyed by the ids the panel itself lists, so they can be filled in
            // only once it exists.
            std::map<std::string, std::string> prices;
            for (const VehicleInfo* v : panel->iapVehicles) prices[v->id] = "€2.99";
            for (const auto& list : panel->iapCostumes)
                for (const CostumeItemInfo* c : list) prices[c->id] = "€1.49";
            panel->SetIapPrices(prices);
        }
    }
    pages.emplace_back(&offers);

    engine::SceneObject& gate = Page(*root, "AgeGate");
    if (engine::SceneObject* o = engine::Instantiate("Gruvel/Screens/AgeEntry", &gate)) {
        o->SetActive(true);
        for (const char* child : {"ScreenDimmer", "Dialog"})
            if (engine::SceneObject* c = o->Find(child)) c->SetActive(true);
        // Takes the place of a player moving the slider to 27.
        if (auto* a = o->GetComponent<AgeEntry>()) a->OnSliderChanged(27);
        if (auto* t = o->Find("Dialog/Header/Text")) t->GetComponent<engine::ui::Text>()->SetText(Translation::Get("ageeantry.title"));
        if (auto* t = o->Find("Dialog/Content/Text2")) t->GetComponent<engine::ui::Text>()->SetText(Translation::Get("ageeantry.note"));
        if (auto* t = o->Find("Dialog/Options/0/Text")) t->GetComponent<engine::ui::Text>()->SetText(Translation::Get("ageeantry.done"));
    }
    pages.emplace_back(&gate);

    engine::SceneObject& debugger = Page(*root, "AdsDebugger");
    if (engine::Instantiate("Gruvel/UI/AdsDebugger", &debugger)) {
        if (!AdsDebugger::getText) AdsDebugger::getText = &AdConfiguration::GetAdsDebugText;
        AdsDebugger::lastInterResult = "Interstitial: shown (level_end)";
        AdsDebugger::lastError = "Last error: none";
    }
    pages.emplace_back(&debugger);

    // The banner: the local network's test banner along the bottom, the strip kept free for it.
    engine::SceneObject& banner = Page(*root, "Banner");
    // This page has no children; it is there so that page number 4 exists and gets its share of
    // the loop.
    pages.emplace_back(&banner);
    platform::PlatformOverlay::Install();
    BannerAd::bannerAdUnitId = platform::Settings::String("/ads/units/banner");
    BannerAd::Install();
    auto& network = platform::Services::Get<platform::AdNetwork>();
    if (!network.IsInitialised()) network.Initialise();
}

void StoreGallery::ShowPage(int page) {
    // Page 4 keeps the offer buttons visible together with the banner; a page object that is gone
    // is skipped.
    for (size_t i = 0; i < pages.size(); ++i)
        if (auto* p = pages[i].Get()) p->SetActive(static_cast<int>(i) == page || (page == 4 && i == 0));
    // Both checks run on each change of page, so leaving page 3 or 4 takes the overlay or the
    // banner away.
    if (page == 3) AdsDebugger::Activate();
    else AdsDebugger::DeActivate();
    if (page == 4) BannerAd::ShowBanner(0, platform::kBottomCentre);
    else BannerAd::RemoveBanner();
}

void StoreGallery::Update() {
    // Without `content` Start makes no pages, and the division below would have no count to divide
    // by.
    if (pages.empty()) return;
    // With a period of 25 and five pages a page lasts 5 s: 37 s after the start gives t = 12 and
    // page 2.
    double t = std::fmod(engine::Time::unscaledTime - startedAt, static_cast<double>(period));
    int now = static_cast<int>(t / (period / static_cast<float>(pages.size())));
    // step starts at -1, so the first Update with pages shows one.
    if (now == step) return;
    step = now;
    ShowPage(step);
}

}  // namespace vg
