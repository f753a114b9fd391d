/*
 * Fills the slots of the game-over screen with banners picked in turn from three rings: earn,
 * spend and promo. SetupGameOverBanners registers the candidates through AddBanner, which ties
 * each to its layout object by id and puts it in a list; FillComplete then hands the lists to the
 * rings and lets them choose. A chosen banner's object moves into an empty slot, and
 * EntryAnimation reveals the slots one by one. The rings are static and outlive the component, so
 * the rotation carries on from one fill to the next.
 */
#include "screens/hub/BannerSystem.h"

#include "engine/random/SeededRandom.h"

#include <algorithm>
#include <cctype>
#include <random>

#include "core/RootPlatform.h"
#include "core/Translation.h"
#include "data/GameData.h"
#include "engine/anim/Animator.h"
#include "engine/resources/Template.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "run/AudioManager.h"
#include "screens/hub/HubPanel.h"
#include "screens/menu/PrizeScreen.h"
#include "screens/run/CommonScreen.h"
#include "screens/run/GameOverScreen.h"
#include "screens/run/HUDManager.h"
#include "services/Analytics.h"
#include "services/CloudSettings.h"
#include "store/AdMediation.h"
#include "store/RewardedOffer.h"
#include "ui/CoinBlinger.h"
#include "ui/DynamicDialog.h"
#include "ui/Fader.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(BannerSystem, "BannerSystem");

BannerSystem::BannerGroup BannerSystem::earnBannerGroup, BannerSystem::spendBannerGroup, BannerSystem::promoBannerGroup;

namespace {
using Sound = AudioManager::SoundType;

// Shuffles come from a generator of their own: the engine's shared one belongs to the road (a
// seeded session still repeats them).
std::mt19937& Unseeded() {
    static std::mt19937 generator{static_cast<uint32_t>(engine::SeededRandom::VaryingSeed())};
    return generator;
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

void Show(engine::SceneObject* o, bool on) {
    if (o && o->ActiveSelf() != on) o->SetActive(on);
}
}  // namespace

void BannerSystem::Describe(engine::Fields<BannerSystem>& f) {
    f.Field("bannerSequenceDelay", &BannerSystem::bannerSequenceDelay);
    f.Operation("SetupGameOverBanners", &BannerSystem::SetupGameOverBanners);
}

void BannerSystem::ResetForTests() {
    bannerRoot = templateRoot = nullptr;
    banners.clear();
    for (BannerGroup* g : {&earnBannerGroup, &spendBannerGroup, &promoBannerGroup}) *g = BannerGroup();
    templateHandlers.clear();
    serverBanners = nullptr;
    hasPrizePool = nullptr;
    xPromo = nullptr;
    openCrateBanner.reset();
}

// ---------------------------------------------------------------- banners

bool BannerSystem::Banner::eligible() {
    // The key is in lower case, so OpenCrate is governed by gameover-banner-opencrate, and a
    // banner without a setting is allowed. A banner switched off here doesn't run its
    // eligibilityCheck, which may also write texts.
    if (!CloudSettings::GetBoolean("gameover-banner-" + Lower(ID), true)) return false;
    return eligibilityCheck ? eligibilityCheck(*this) : true;
}

// An absent message hides its part, an empty one shows the part with the text it already has, and
// any other is written into it. The button is enabled exactly when there is an appear message,
// whatever the consume message is.
void BannerSystem::Banner::SetFillState(const std::optional<std::string>& onAppearMessage,
                                        const std::optional<std::string>& onConsumeMessage) {
    Show(onAppear.Get(), onAppearMessage.has_value());
    if (auto* t = onAppearTxt.Get(); t && onAppearMessage && !onAppearMessage->empty()) t->SetText(*onAppearMessage);
    if (onConsume.Get()) {
        Show(onConsume.Get(), onConsumeMessage.has_value());
        if (auto* t = onConsumeTxt.Get(); t && onConsumeMessage && !onConsumeMessage->empty()) t->SetText(*onConsumeMessage);
    }
    if (auto* b = button.Get()) b->SetInteractable(onAppearMessage.has_value());
}

void BannerSystem::Banner::SetActive(bool on) { Show(root.Get(), on); }

void BannerSystem::Banner::OnClick() {
    if (onClick) onClick();
    if (auto* b = button.Get())
        if (auto* animator = b->Owner().GetComponent<engine::Animator>()) animator->SetTrigger("Normal");
}

// ---------------------------------------------------------------- rings

void BannerSystem::BannerGroup::Setup(std::vector<BannerPtr> list) {
    bool same = list.size() == banners.size();
    banners = std::move(list);
    if (same && indices.size() == banners.size()) return;
    indices.resize(banners.size());
    for (size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<int>(i);
    Shuffle();
    if (lastBannerIndex >= static_cast<int>(banners.size())) lastBannerIndex = 0;
}

// Walks the ring from where the last fill stopped, until the slots are full, the requested number
// is met or a lap is done. The position moves on before the stop checks, so the next fill starts
// with the following banner: with two eligible banners and one requested, position 0 places the
// first and leaves 1, and the next fill places the second and wraps to 0. A negative request
// counts down away from 0 and so sets no limit.
void BannerSystem::BannerGroup::Evaluate(int& bannerTally, const std::function<void(Banner&)>& addBanner, int requested) {
    const int n = static_cast<int>(banners.size());
    if (n == 0) return;
    if (lastBannerIndex < 0 || lastBannerIndex >= n) lastBannerIndex = 0;
    const int start = lastBannerIndex;
    while (bannerTally < NUM_BANNER_SLOTS) {
        Banner* banner = banners[static_cast<size_t>(indices[static_cast<size_t>(lastBannerIndex)])].get();
        if (banner && banner->eligible()) {
            addBanner(*banner);
            ++bannerTally;
            --requested;
        }
        lastBannerIndex = (lastBannerIndex + 1) % n;
        if (lastBannerIndex == 0) Shuffle();
        if (requested == 0 || lastBannerIndex == start) break;
    }
}

// Reorders the indices and leaves the banner list as registered. One or two entries keep their
// order, which lets a pair simply alternate.
void BannerSystem::BannerGroup::Shuffle() {
    const int n = static_cast<int>(indices.size());
    if (n < 3) return;
    std::uniform_int_distribution<int> pick(0, n - 1);
    for (int i = 0; i < n; ++i) std::swap(indices[static_cast<size_t>(i)], indices[static_cast<size_t>(pick(Unseeded()))]);
}

// ---------------------------------------------------------------- the slots

void BannerSystem::Setup() {
    if (setup) return;
    engine::SceneObject& self = Owner();
    for (int i = 0; i < NUM_BANNER_SLOTS; ++i) bannerSlots[i] = self.Child(static_cast<size_t>(i));
    bannerRoot = self.FindChild("Banners");
    templateRoot = self.FindChild("Templates");
    banners.clear();
    setup = true;
}

// Registers a candidate without placing it, and replaces the banner held in the map under the same
// id. The result isn't null even when the layout has no object for the id; such a banner has no
// root and can't be placed.
BannerSystem::BannerPtr BannerSystem::AddBanner(BannerType type, const std::string& id, std::function<void()> onClick,
                                                std::function<bool(Banner&)> isEligible) {
    auto banner = std::make_shared<Banner>();
    banner->ID = id;
    engine::SceneObject* root = bannerRoot.Get() ? bannerRoot.Get()->FindChild(id) : nullptr;
    // A banner placed in a slot by an earlier fill is no longer under "Banners".
    for (int i = 0; !root && i < NUM_BANNER_SLOTS; ++i)
        if (engine::SceneObject* slot = bannerSlots[i].Get()) root = slot->FindChild(id);
    banner->root = root;
    if (root) {
        banner->button = root->GetComponent<engine::ui::Button>();
        banner->onAppear = root->FindChild("OnAppear");
        if (auto* o = banner->onAppear.Get(); o && o->FindChild("Text"))
            banner->onAppearTxt = o->FindChild("Text")->GetComponent<engine::ui::Text>();
        banner->onConsume = root->FindChild("OnConsume");
        if (auto* o = banner->onConsume.Get(); o && o->FindChild("Text"))
            banner->onConsumeTxt = o->FindChild("Text")->GetComponent<engine::ui::Text>();
        if (auto* b = banner->button.Get()) {
            // A repeated setup subscribes to the same button again, and the old subscription
            // stays. Holding the banner weakly makes the old one go quiet once its banner is
            // released; a shared pointer would keep that banner alive and let one click run both
            // handlers.
            std::weak_ptr<Banner> weak = banner;
            b->onClick.SubscribeForever([weak] {
                if (auto held = weak.lock()) held->OnClick();
            });
        }
    }
    banner->onClick = std::move(onClick);
    banner->eligibilityCheck = std::move(isEligible);
    switch (type) {
        case BannerType::Earn: earn.push_back(banner); break;
        case BannerType::Spend: spend.push_back(banner); break;
        case BannerType::Promo: promo.push_back(banner); break;
    }
    banners[id] = banner;
    return banner;
}

void BannerSystem::FillComplete(std::function<void(const std::string&)> onAdded) {
    // Server banners, built by their template's handler.
    if (templateRoot.Get() && !templateHandlers.empty() && serverBanners) {
        // Done before the rings are set up, so that a handler can still add to the lists. The copy
        // is named with the server's id under "Banners", where AddBanner looks for it. Entries
        // without a handler or a template are left out.
        for (const ServerBanner& server : serverBanners()) {
            auto handler = templateHandlers.find(server.templateName);
            engine::SceneObject* templ = templateRoot.Get()->FindChild(server.templateName);
            if (handler == templateHandlers.end() || !templ || !bannerRoot.Get()) continue;
            engine::SceneObject* copy = engine::Instantiate(*templ, bannerRoot.Get());
            copy->SetName(server.id);
            handler->second(server, *this);
        }
    }
    onBannerAdded = std::move(onAdded);
    earnBannerGroup.Setup(earn);
    spendBannerGroup.Setup(spend);
    promoBannerGroup.Setup(promo);
    // One tally runs through the three rings. Earn and spend may place one each and promo takes
    // what is left: NUM_BANNER_SLOTS - 2 after one of each, more if a ring had nothing eligible.
    int tally = 0;
    auto add = [this](Banner& b) { AddBanner(b); };
    earnBannerGroup.Evaluate(tally, add, 1);
    spendBannerGroup.Evaluate(tally, add, 1);
    promoBannerGroup.Evaluate(tally, add, -1);
    filled = true;
    entryAnimationComplete = false;
    // On an inactive object the start is left to OnEnable or SetActive, which read the two flags
    // set above.
    if (Owner().ActiveInHierarchy()) StartRoutine(EntryAnimation());
    onBannerAdded = nullptr;
}

// Uses the first slot without children, and moves nothing when there is none. InSlot and
// EntryAnimation rely on a slot holding a single child.
void BannerSystem::AddBanner(Banner& banner) {
    engine::SceneObject* root = banner.root.Get();
    if (!root) return;
    for (auto& slotRef : bannerSlots) {
        engine::SceneObject* slot = slotRef.Get();
        if (!slot || slot->ChildCount() != 0) continue;
        root->SetParent(slot, false);
        root->SetActive(true);
        if (onBannerAdded) onBannerAdded(banner.ID);
        return;
    }
}

void BannerSystem::RemoveBanner(Banner& banner) {
    engine::SceneObject* root = banner.root.Get();
    if (!root) return;
    root->SetActive(false);
    if (bannerRoot.Get()) root->SetParent(bannerRoot.Get(), false);
}

BannerSystem::Banner* BannerSystem::InSlot(int i) const {
    engine::SceneObject* slot = i >= 0 && i < NUM_BANNER_SLOTS ? bannerSlots[i].Get() : nullptr;
    if (!slot || slot->ChildCount() == 0) return nullptr;
    for (const auto& [id, banner] : banners)
        if (banner && banner->root.Get() == slot->Child(0)) return banner.get();
    return nullptr;
}

void BannerSystem::SetActive(bool on) {
    Owner().SetActive(on);
    // Activating the owner can already run OnEnable, which starts the same animation; the
    // animating check guards against a second start.
    if (on && filled && !entryAnimationComplete && !animating) StartRoutine(EntryAnimation());
}

void BannerSystem::OnEnable() {
    if (filled && !entryAnimationComplete && !animating) StartRoutine(EntryAnimation());
}

engine::Routine BannerSystem::EntryAnimation() {
    animating = true;
    for (auto& slotRef : bannerSlots) {
        engine::SceneObject* slot = slotRef.Get();
        if (!slot) continue;
        // A filled slot stays active and hides its banner, while an empty slot goes inactive
        // itself. The second loop tells them apart by this and spends no delay on the inactive
        // ones.
        if (slot->ChildCount() == 1) slot->Child(0)->SetActive(false);
        else slot->SetActive(false);
    }
    for (auto& slotRef : bannerSlots) {
        engine::SceneObject* slot = slotRef.Get();
        if (!slot || !slot->ActiveSelf() || slot->ChildCount() == 0) continue;
        AudioManager::PlaySoundEffect(Sound::UI_WooshIn);
        slot->Child(0)->SetActive(true);
        co_await engine::Seconds{bannerSequenceDelay};
    }
    entryAnimationComplete = true;
    animating = false;
}

// Chains the banner buttons in slot order and ties the ends to the active buttons above and below.
// Of several neighbours the middle one is the target: with three, 3 / 2 gives index 1. Existing
// navigation is read and amended, so the left and right links stay. Call it after a fill, since it
// reads the slots.
void BannerSystem::RefreshControllerNavigation(const std::vector<engine::ui::Button*>& topButtonsAll,
                                               const std::vector<engine::ui::Button*>& bottomButtonsAll) {
    auto activeOf = [](const std::vector<engine::ui::Button*>& all) {
        std::vector<engine::ui::Button*> out;
        for (auto* b : all)
            if (b && b->Owner().ActiveInHierarchy()) out.push_back(b);
        return out;
    };
    const auto top = activeOf(topButtonsAll), bottom = activeOf(bottomButtonsAll);
    std::vector<engine::ui::Button*> kept;
    for (auto& slotRef : bannerSlots) {
        engine::SceneObject* slot = slotRef.Get();
        // Slots are filled from the front, so the first empty one ends the list.
        if (!slot || slot->ChildCount() == 0) break;
        auto* b = slot->GetComponentInChildren<engine::ui::Button>(true);
        if (b && b->Interactable()) kept.push_back(b);
    }
    if (kept.empty()) return;
    for (size_t i = 0; i < kept.size(); ++i) {
        engine::ui::Navigation nav = kept[i]->GetNavigation();
        nav.mode = engine::ui::Navigation::Mode::Explicit;
        if (i == 0 && !top.empty()) nav.selectOnUp = top[top.size() / 2];
        if (i > 0) nav.selectOnUp = kept[i - 1];
        if (i + 1 < kept.size()) nav.selectOnDown = kept[i + 1];
        else if (!bottom.empty()) nav.selectOnDown = bottom[bottom.size() / 2];
        kept[i]->SetNavigation(nav);
    }
    for (auto* b : top) {
        if (!b->Interactable()) continue;
        engine::ui::Navigation nav = b->GetNavigation();
        nav.selectOnDown = kept.front();
        b->SetNavigation(nav);
    }
    for (auto* b : bottom) {
        if (!b->Interactable()) continue;
        engine::ui::Navigation nav = b->GetNavigation();
        nav.selectOnUp = kept.back();
        b->SetNavigation(nav);
    }
}

// ---------------------------------------------------------------- the game-over set

void BannerSystem::HideSlotOf(const char* id) {
    auto it = banners.find(id);
    engine::SceneObject* root = it != banners.end() && it->second ? it->second->root.Get() : nullptr;
    // A banner that wasn't placed still sits under "Banners", and hiding that parent would hide
    // the other waiting banners too.
    if (root && root->Parent() && root->Parent() != bannerRoot.Get()) root->Parent()->SetActive(false);
}

void BannerSystem::RefreshOpenCrateBanner() {
    Banner* banner = openCrateBanner.get();
    if (!banner || !banner->root.Get()) return;
    const int cost = PrizeScreen::PRIZE_COST, coins = GameData::GetTotalCoinCount();
    if (engine::SceneObject* fx = banner->root.Get()->Find("OnAppear/Icon/Fx_Spread_Star02")) Show(fx, coins >= cost);
    // Short of the price it shows the gap, for example 30 with a price of 100 and 70 coins. Both
    // cases pass a message, so the button stays enabled and the click handler has to check the
    // coins itself.
    banner->SetFillState(coins < cost ? Translation::Format("gameoverscreen.tillnextprize", cost - coins)
                                      : Translation::Get("prizescreen.wincar"),
                         std::nullopt);
}

void BannerSystem::SetupGameOverBanners() {
    Setup();
    // AddBanner appends, so without clearing, a second setup would list each banner twice.
    earn.clear();
    spend.clear();
    promo.clear();
    const int cost = PrizeScreen::PRIZE_COST;
    engine::Ref<BannerSystem> self(this);
    bool pool = hasPrizePool ? hasPrizePool() : HUDManager::GetScreen(HUDManager::Prize) != nullptr;
    if (pool) {
        openCrateBanner = AddBanner(BannerType::Earn, "OpenCrate", [self, cost] {
            BannerSystem* s = self.Get();
            if (!s || GameData::GetTotalCoinCount() < cost) return;
            s->RefreshOpenCrateBanner();
            // If the payment fails, nothing is recorded and the prize screen doesn't open.
            if (!GameData::SpendCoinsOnPrize(cost)) return;
            PrizeScreen::paidCoins = cost;  // given back if the crate turns out empty
            CoinBlinger::SpendCoins(cost);
            AudioManager::PlaySoundEffect(Sound::MissilePickup);
            CommonScreen::ToggleDimmer(false);
            HUDManager::GoToScreen(HUDManager::Prize);
            Fader::FadeIn(0.1f, false, {});
            s->HideSlotOf("OpenCrate");
        });
        RefreshOpenCrateBanner();
    } else if (openCrateBanner) {
        // A crate banner from an earlier setup may still be in its slot.
        HideSlotOf("OpenCrate");
    }
    auto gift = AddBanner(BannerType::Spend, "GiftCoins", [self, cost] {
        BannerSystem* s = self.Get();
        if (!s || !GameData::IsLoaded()) return;
        GameData::AddPresentCoins(cost);
        GameOverScreen* screen = GameOverScreen::instance.Get();
        glm::vec3 from = screen ? screen->GetTransform().Position() : glm::vec3(0);
        CoinBlinger::SpawnBling(CoinBlinger::InverseTransformPoint(from), cost, false);
        AudioManager::PlaySoundEffect(Sound::MissilePickup);
        // Has to follow the added coins, or the crate banner would go on showing the old
        // shortfall.
        s->RefreshOpenCrateBanner();
        s->HideSlotOf("GiftCoins");
    });
    gift->SetFillState(Translation::Format("gameover.banner.giftcoins", cost), std::nullopt);
    auto video = AddBanner(BannerType::Spend, "WatchAd", [self] {
        BannerSystem* s = self.Get();
        if (!s) return;
        // The reward may arrive when this component is gone, so the coins are credited without it
        // and self is looked up again for the refresh. The credited amount is the one the callback
        // brings.
        bool shown = RewardedOffer::Show("LowFundsReward", "Credits", GruvelAdUnits::COIN_AD_LOW_FUNDS_COUNT,
                                         [self](const std::string&, int amount) {
                                             if (!GameData::IsLoaded()) return;
                                             GameData::AddCoinsByAd(amount);
                                             CoinBlinger::SpawnBling(glm::vec3(0), amount, false);
                                             if (BannerSystem* later = self.Get()) later->RefreshOpenCrateBanner();
                                         });
        AudioManager::PlaySoundEffect(shown ? Sound::UI_Select : Sound::UI_Error);
        // If no video was shown the slot stays, so the player can try again.
        if (shown) s->HideSlotOf("WatchAd");
    });
    video->SetFillState(Translation::Format("gameover.banner.watchad", GruvelAdUnits::COIN_AD_LOW_FUNDS_COUNT), std::nullopt);
    if (auto entry = xPromo ? xPromo() : std::nullopt) {
        XPromoEntry promotion = *entry;
        std::string header = Translation::Format("gameoverscreen.get", promotion.gameName);
        AddBanner(
            BannerType::Promo, "xPromo",
            [promotion, header] {
                const auto* dialogs = HUDManager::MessageDialogs();
                DynamicDialog* dialog = dialogs && dialogs->size() > 1 ? (*dialogs)[1].get() : HUDManager::MessageDialog();
                if (!dialog) return;
                dialog->Show(header, Translation::Format("common.tryourothergame", promotion.gameName),
                             [promotion](int result) {
                                 // Either answer is reported; result 1 counts as a yes, and an
                                 // empty link opens nothing.
                                 Analytics::GameOverBanner(promotion.analyticsTag, result == 1);
                                 if (result == 1 && !promotion.link.empty()) RootPlatform::Current().OpenURL(promotion.link);
                             },
                             {Translation::Get("common.buyoutads.cancel"), Translation::Get("popup.okay")});
            },
            [header](Banner& b) {
                // The check doubles as the place where the header is written. It returns true, so
                // within eligible just the cloud setting can turn this banner away.
                if (auto* t = b.onAppearTxt.Get()) t->SetText(header);
                return true;
            });
    }
    // The removal of ads is offered only to a player who still sees them: once bought, its banner
    // would sell the same thing again.
    AddBanner(
        BannerType::Promo, "RemoveAds",
        [] {
            if (HubPanel* hub = HubPanel::instance.Get()) hub->BuyOutAds();
        },
        [](Banner&) { return !GameData::adsRemoved; })
        ->SetFillState(std::string(), std::nullopt);
    // Comes last because the rings take copies of the lists; a banner registered later would not
    // be considered in this fill.
    FillComplete();
}

}  // namespace vg
