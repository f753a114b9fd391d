#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/routine/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

namespace engine::ui {
class Button;
class Text;
}  // namespace engine::ui

namespace vg {

// The three banner slots of the game-over screen, filled from three rings of banners (Earn, Spend,
// Promo). Each ring keeps its shuffled order and its position for the whole process, so every
// game over goes on where the last one stopped; a banner shows only while its remote switch
// ("gameover-banner-<id>") is on and its own test passes. Slots fill in ring order and appear
// one after another.
//
// The component sits on the banner area: its first three children are the slots, "Banners" holds
// every banner object not in a slot (one per id, each with a button, "OnAppear/Text" and an
// optional "OnConsume/Text"), "Templates" the server banner templates.
//
// No flow of the game shows the banner slots (only the hub gallery places them), so the game
// leaves serverBanners, hasPrizePool and xPromo unset: unset, no server banner is shown, the
// open-crate banner asks the HUD for its prize screen, and no cross-promotion is out. The layout
// may call SetupGameOverBanners (operation "SetupGameOverBanners").
class BannerSystem : public engine::Component {
public:
    static void Describe(engine::Fields<BannerSystem>& f);

    enum class BannerType : int { Earn = 0, Spend = 1, Promo = 2 };
    static constexpr int NUM_BANNER_SLOTS = 3;

    class Banner {
    public:
        std::string ID;
        engine::Ref<engine::SceneObject> root, onAppear, onConsume;
        engine::Ref<engine::ui::Button> button;
        engine::Ref<engine::ui::Text> onAppearTxt, onConsumeTxt;
        std::function<void()> onClick;
        std::function<bool(Banner&)> eligibilityCheck;

        // Off when its remote switch is off; else its own test (true without one).
        bool eligible();
        // "OnAppear" shown when a message is given (its text set when not empty), likewise
        // "OnConsume"; the button takes touches exactly when the appear message is given.
        void SetFillState(const std::optional<std::string>& onAppearMessage,
                          const std::optional<std::string>& onConsumeMessage);
        void SetActive(bool on);
        void OnClick();
    };
    using BannerPtr = std::shared_ptr<Banner>;

    // A ring of banners in shuffled order.
    class BannerGroup {
    public:
        std::vector<BannerPtr> banners;
        std::vector<int> indices;
        int lastBannerIndex{0};
        // Keeps the order when the number of banners is unchanged; else a fresh shuffled order.
        void Setup(std::vector<BannerPtr> list);
        // Adds eligible banners from where the last fill stopped, until three are placed in all,
        // `requested` were added (-1: no limit) or every banner was looked at once.
        void Evaluate(int& bannerTally, const std::function<void(Banner&)>& addBanner, int requested);
        // Rings of three or more only.
        void Shuffle();
    };

    float bannerSequenceDelay = 0.15f;  // game seconds between two banners appearing
    bool setup = false, filled = false, entryAnimationComplete = false;
    engine::Ref<engine::SceneObject> bannerSlots[NUM_BANNER_SLOTS];
    std::vector<BannerPtr> earn, spend, promo;
    std::function<void(const std::string&)> onBannerAdded;

    static inline engine::Ref<engine::SceneObject> bannerRoot, templateRoot;
    static inline std::map<std::string, BannerPtr> banners;
    static BannerGroup earnBannerGroup, spendBannerGroup, promoBannerGroup;  // live for the process

    // Server banners by template name (none registered in the game).
    struct ServerBanner {
        std::string id, templateName;
    };
    using TemplateHandler = std::function<BannerPtr(const ServerBanner&, BannerSystem&)>;
    static inline std::map<std::string, TemplateHandler> templateHandlers;
    static void AddTemplateHandler(const std::string& key, TemplateHandler func) { templateHandlers[key] = std::move(func); }
    static inline std::function<std::vector<ServerBanner>()> serverBanners;

    // The one-time set-up (slots, "Banners", "Templates"); later calls do nothing.
    void Setup();
    BannerPtr AddBanner(BannerType type, const std::string& id, std::function<void()> onClick,
                        std::function<bool(Banner&)> isEligible = {});
    // Fills the slots (Earn 1, Spend 1, Promo the rest) and starts the entry animation.
    void FillComplete(std::function<void(const std::string&)> onAdded = {});
    // Places a banner in the first empty slot (nothing when all three are taken).
    void AddBanner(Banner& banner);
    void RemoveBanner(Banner& banner);
    void SetActive(bool on);
    // Links the slot banners into controller navigation between two rows of buttons.
    void RefreshControllerNavigation(const std::vector<engine::ui::Button*>& topButtonsAll,
                                     const std::vector<engine::ui::Button*>& bottomButtonsAll);
    // The banner now in slot i, if any.
    Banner* InSlot(int i) const;

    // ---- the game-over banner set ----
    static inline std::function<bool()> hasPrizePool;
    struct XPromoEntry {
        std::string gameName, link, analyticsTag;
    };
    static inline std::function<std::optional<XPromoEntry>()> xPromo;
    static inline BannerPtr openCrateBanner;
    // Registers OpenCrate (when a crate holds something), GiftCoins, WatchAd, xPromo (when one is
    // out) and RemoveAds, and fills the slots.
    void SetupGameOverBanners();
    void RefreshOpenCrateBanner();

    static void ResetForTests();

protected:
    void Awake() override { Setup(); }
    void OnEnable() override;

private:
    engine::Routine EntryAnimation();
    void HideSlotOf(const char* id);
    bool animating = false;
};

}  // namespace vg
