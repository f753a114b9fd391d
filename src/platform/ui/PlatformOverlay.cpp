/*
 * Draws the state of the local ad, store, game and Android services as UI above the scenes, and
 * carries taps back to them. Awake builds the panels hidden; each Update then polls the services
 * and shows, fills or hides the matching panel. Ad and purchase taps are left in a shared
 * Decisions object, which the services empty through decider hooks, while close buttons of the
 * list screens call their service directly. Attach must run before the panels are synced, since it
 * refreshes the service pointers they read.
 */
#include "platform/ui/PlatformOverlay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include "engine/app/Engine.h"
#include "engine/input/Input.h"
#include "engine/render/Texture.h"
#include "engine/resources/Resources.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneObject.h"
#include "engine/time/Time.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Font.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputModule.h"
#include "engine/ui/RenderBridge.h"
#include "engine/ui/Text.h"
#include "platform/DeveloperMenu.h"
#include "platform/Services.h"
#include "platform/ads/LocalAdNetwork.h"
#include "platform/android/AndroidBridge.h"
#include "platform/games/LocalGameServices.h"
#include "platform/store/LocalAppStore.h"

namespace platform {

namespace {

using engine::Color;
using engine::RectTransform;
using engine::SceneObject;
using engine::ui::Button;
using engine::ui::Image;
using engine::ui::Text;
using engine::ui::TextAnchor;

// Borrowed pointer to the live overlay: Awake sets it, and OnDestroy or the destructor clears it
// if it still points to that overlay.
PlatformOverlay* instance = nullptr;

// Windowed runs get the overlay, and with it the F10 menu, with their first scene. (The event is
// defined in a header included above, so it is initialised before this.)
const bool installWithTheFirstScene = [] {
    // Runs on each scene load, but InstallIfWindowed returns early while an overlay exists. If the
    // overlay has been destroyed, the next scene load brings a new one.
    engine::SceneManager::onSceneLoaded.SubscribeForever(
        [](engine::Scene&, engine::LoadSceneMode) { PlatformOverlay::InstallIfWindowed(); });
    return true;
}();

const Color kBackdrop{0.02f, 0.02f, 0.04f, 0.94f};
const Color kDim{0, 0, 0, 0.6f};
const Color kCard{0.13f, 0.14f, 0.17f, 1};
const Color kAccent{0.18f, 0.55f, 0.95f, 1};
const Color kMuted{0.32f, 0.34f, 0.38f, 1};
const Color kWhite{1, 1, 1, 1};
const Color kGrey{0.72f, 0.74f, 0.78f, 1};

// The services' state, read from the registry without making services nobody asked for.
template <class Local, class Interface>
Local* LocalService() {
    if (!Services::Has<Interface>()) return nullptr;
    // The cast yields null when the registered service is some other implementation, so on such a
    // setup the matching panel just stays hidden.
    return dynamic_cast<Local*>(&Services::Get<Interface>());
}

// The cast is unchecked: pass only objects whose transform is a RectTransform, as with those
// Element creates.
RectTransform& Rt(SceneObject& o) { return static_cast<RectTransform&>(o.GetTransform()); }

// Returns null when the sprite is missing, and Fill then draws a plain coloured rectangle, so the
// overlay works without its art. The border is the same on the four sides and keeps corners from
// stretching when the image is sliced.
std::shared_ptr<engine::ui::Sprite> LoadSprite(const std::string& path, float border) {
    if (!engine::Resources::IsValidPath(path) || !engine::Resources::Exists(path)) return nullptr;
    auto sprite = engine::Resources::Load<engine::render::Sprite>(path);
    if (!sprite) return nullptr;
    auto ui = engine::ui::ToUiSprite(*sprite);
    if (ui) ui->border = glm::vec4(border);
    return ui;
}

std::string Countdown(double seconds) {
    char buffer[32];
    // Rounds up so that the count reads 1 until the time is over: 4.2 gives "5". The small
    // subtraction stops floating-point noise from adding a second, so 5.0000001 gives "5" and not
    // "6".
    std::snprintf(buffer, sizeof buffer, "%d", static_cast<int>(std::ceil(seconds - 1e-6)));
    return buffer;
}

const char* KindLabel(AdFormat format) {
    switch (format) {
        case AdFormat::Rewarded: return "Rewarded video";
        case AdFormat::Interstitial: return "Interstitial";
        case AdFormat::AppOpen: return "App open";
        case AdFormat::Banner: return "Banner";
    }
    return "";
}

const char* UnitStateName(LocalAdNetwork::UnitState state) {
    switch (state) {
        case LocalAdNetwork::UnitState::Idle: return "idle";
        case LocalAdNetwork::UnitState::Loading: return "loading";
        case LocalAdNetwork::UnitState::Ready: return "ready";
        case LocalAdNetwork::UnitState::Showing: return "showing";
    }
    return "";
}

}  // namespace

// What a tap decided, kept apart from the component so that the services' hooks can outlive it.
struct Decisions {
    // None means that no tap is waiting. There is one slot per panel, so a second tap before the
    // service asks replaces the first.
    AdPanelAction ad = AdPanelAction::None;
    SheetChoice sheet = SheetChoice::None;
};

// The raw pointers to scene objects and components are borrowed: the objects hang below `root` in
// the scene tree. They stay null until Build runs, and the developer menu's status text stays null
// until the menu is first opened.
struct PlatformOverlay::Impl {
    std::shared_ptr<Decisions> decisions = std::make_shared<Decisions>();
    std::shared_ptr<engine::ui::Font> font;
    std::shared_ptr<engine::ui::Sprite> rounded, button;

    // Kept to notice when the registry holds a different service than the one last hooked; see
    // Attach.
    LocalAdNetwork* ads = nullptr;  // the services whose hooks answer to us
    LocalAppStore* store = nullptr;

    SceneObject* root = nullptr;
    // ad panel
    SceneObject* adPanel = nullptr;
    Text* adKind = nullptr;
    Text* adCountdown = nullptr;
    Text* adReward = nullptr;
    Button* adClose = nullptr;
    // purchase sheet
    SceneObject* sheet = nullptr;
    Text* sheetTitle = nullptr;
    Text* sheetDescription = nullptr;
    Text* sheetPrice = nullptr;
    SceneObject* sheetDecline = nullptr;
    SceneObject* sheetAskToBuy = nullptr;
    // game services
    SceneObject* games = nullptr;
    Text* gamesTitle = nullptr;
    Text* gamesList = nullptr;
    std::string gamesShowing;  // which screen the list was loaded for
    bool gamesLoading = false;
    // Holds no useful value; its lifetime is the signal. Load callbacks keep a weak pointer to it
    // and give up once this Impl is gone.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    // ad debugger
    SceneObject* debugger = nullptr;
    Text* debuggerList = nullptr;
    // toast
    SceneObject* toast = nullptr;
    Text* toastText = nullptr;
    engine::ui::CanvasGroup* toastGroup = nullptr;
    // Seconds the current toast text has been on screen, which drives the fade-in.
    double toastShown = 0;
    std::string toastLast;
    // banners: one strip per visible unit
    SceneObject* banners = nullptr;
    // Grows to the largest number of banners shown at once; strips are reused by index and the
    // surplus is hidden, not destroyed.
    std::vector<SceneObject*> bannerStrips;
    // developer menu
    SceneObject* devMenu = nullptr;
    Text* devStatus = nullptr;
    std::unique_ptr<DeveloperMenu> menu;

    // ---- building ----
    SceneObject& Element(const std::string& name, SceneObject& parent, glm::vec2 position, glm::vec2 size,
                         glm::vec2 anchorMin = {0.5f, 0.5f}, glm::vec2 anchorMax = {0.5f, 0.5f}) {
        // With the default anchors, the position is an offset from the parent's centre, y pointing
        // up. Callers that want an edge or corner pass other anchors or set them afterwards.
        SceneObject* o = SceneObject::Create(name, &parent, true);
        RectTransform& rt = Rt(*o);
        rt.SetAnchors(anchorMin, anchorMax);
        rt.SetSizeDelta(size);
        rt.SetAnchoredPosition(position);
        return *o;
    }
    SceneObject& FullScreen(const std::string& name, SceneObject& parent) {
        // With anchors stretched from corner to corner, a size delta of zero means exactly the
        // parent's size, so the element follows window resizes.
        return Element(name, parent, {0, 0}, {0, 0}, {0, 0}, {1, 1});
    }
    Image& Fill(SceneObject& o, const Color& colour, const std::shared_ptr<engine::ui::Sprite>& sprite = nullptr) {
        Image& image = o.AddComponent<Image>();
        image.SetColor(colour);
        if (sprite) {
            image.SetSprite(sprite);
            image.SetType(Image::Type::Sliced);
        }
        return image;
    }
    Text& Label(const std::string& name, SceneObject& parent, const std::string& text, glm::vec2 position,
                glm::vec2 size, int fontSize, const Color& colour = kWhite,
                TextAnchor anchor = TextAnchor::MiddleCenter) {
        Text& t = Element(name, parent, position, size).AddComponent<Text>();
        if (font) t.SetFont(font);
        t.SetText(text);
        t.SetFontSize(fontSize);
        t.SetColor(colour);
        t.SetAlignment(anchor);
        // Text lets taps through; otherwise a button's own label would catch the tap meant for the
        // button.
        t.raycastTarget = false;
        return t;
    }
    Button& MakeButton(const std::string& name, SceneObject& parent, const std::string& label, glm::vec2 position,
                       glm::vec2 size, const Color& colour, std::function<void()> onClick) {
        SceneObject& o = Element(name, parent, position, size);
        // Falls back to the panel sprite, and to a flat colour if that is missing too.
        Fill(o, colour, button ? button : rounded);
        Button& b = o.AddComponent<Button>();
        // The subscription is not removed again, so what a handler captures must live as long as
        // the button.
        b.onClick.SubscribeForever(std::move(onClick));
        Text& t = Label("Label", o, label, {0, 0}, size, 22);
        // Stretches the label over the button in place of the fixed size given above, so that it
        // follows the button's rectangle.
        Rt(t.Owner()).SetAnchors({0, 0}, {1, 1});
        Rt(t.Owner()).SetSizeDelta({0, 0});
        return b;
    }

    void Build(SceneObject& owner) {
        root = &owner;
        // Without the font resource, `font` stays null and Label leaves each Text with its own
        // default.
        if (engine::Resources::Exists("Fonts/Default")) font = engine::Resources::Load<engine::ui::Font>("Fonts/Default");
        rounded = LoadSprite("UI/Sprites/PanelRounded", 20);
        button = LoadSprite("UI/Sprites/Button", 16);

        // Back to front: later siblings draw above and take the taps first.
        banners = &FullScreen("Banners", owner);
        BuildToast(owner);
        BuildDeveloperMenu(owner);
        BuildDebugger(owner);
        BuildGames(owner);
        BuildSheet(owner);
        BuildAdPanel(owner);
    }

    void BuildAdPanel(SceneObject& owner) {
        adPanel = &FullScreen("AdPanel", owner);
        Fill(*adPanel, kBackdrop);  // the backdrop takes every tap the controls don't
        // The advertisement itself: a tap on it is a click on the ad.
        SceneObject& ad = Element("Ad", *adPanel, {0, -10}, {640, 360});
        Fill(ad, Color{0.16f, 0.2f, 0.3f, 1}, rounded);
        // The handler copies the shared pointer and not `this`, so it depends on the decisions
        // alone and not on the overlay's lifetime.
        ad.AddComponent<Button>().onClick.SubscribeForever([d = decisions] { d->ad = AdPanelAction::Click; });
        Label("Title", ad, "Advertisement", {0, 110}, {600, 60}, 44);
        adKind = &Label("Kind", ad, "", {0, 50}, {600, 40}, 26, kGrey);
        Label("Body", ad, "Test advertisement", {0, -10}, {600, 40}, 22, kGrey);
        adReward = &Label("Reward", ad, "", {0, -100}, {600, 40}, 24, Color{1, 0.84f, 0.3f, 1});
        adCountdown = &Label("Countdown", *adPanel, "", {-120, -40}, {80, 48}, 30, kWhite);
        // Label anchors to the centre; moving the anchors to the top right corner makes the same
        // position count from there, so -120 is 120 units in from the right edge.
        Rt(adCountdown->Owner()).SetAnchors({1, 1}, {1, 1});
        adClose = &MakeButton("Close", *adPanel, "Close", {-50, -40}, {88, 48}, kMuted,
                              [d = decisions] { d->ad = AdPanelAction::Close; });
        Rt(adClose->Owner()).SetAnchors({1, 1}, {1, 1});
        adPanel->SetActive(false);
    }

    void BuildSheet(SceneObject& owner) {
        sheet = &FullScreen("Sheet", owner);
        Fill(*sheet, kDim);
        SceneObject& card = Element("Card", *sheet, {0, 0}, {560, 360}, {0.5f, 0}, {0.5f, 0});
        // A pivot at the bottom middle makes the card stand on the screen's lower edge; with a
        // central pivot half of it would hang below.
        Rt(card).SetPivot({0.5f, 0});
        Fill(card, kCard, rounded);
        Label("Store", card, "Local App Store", {0, 150}, {520, 30}, 18, kGrey);
        sheetTitle = &Label("Title", card, "", {0, 110}, {520, 44}, 30);
        sheetDescription = &Label("Description", card, "", {0, 60}, {520, 50}, 18, kGrey);
        sheetPrice = &Label("Price", card, "", {0, 15}, {520, 40}, 28);
        // Builds one handler per choice, each writing its value into the shared slot for the
        // sheet's decider to collect.
        auto choose = [d = decisions](SheetChoice c) { return [d, c] { d->sheet = c; }; };
        MakeButton("Buy", card, "Buy", {118, -45}, {220, 56}, kAccent, choose(SheetChoice::Buy));
        MakeButton("Cancel", card, "Cancel", {-118, -45}, {220, 56}, kMuted, choose(SheetChoice::Cancel));
        // The owner object is kept, not the Button, because SyncSheet shows or hides the whole
        // control.
        sheetDecline = &MakeButton("Decline", card, "Decline", {-118, -120}, {220, 48}, kMuted,
                                   choose(SheetChoice::Decline)).Owner();
        sheetAskToBuy = &MakeButton("AskToBuy", card, "Ask to buy", {118, -120}, {220, 48}, kMuted,
                                    choose(SheetChoice::AskToBuy)).Owner();
        sheet->SetActive(false);
    }

    // Shared layout for the game services and ad debugger screens. `title` and `list` are filled
    // in for the caller, who later writes the text through them; the screen starts hidden.
    SceneObject& ListScreen(const std::string& name, SceneObject& owner, Text*& title, Text*& list,
                            std::function<void()> onClose) {
        SceneObject& screen = FullScreen(name, owner);
        Fill(screen, kDim);
        SceneObject& card = Element("Card", screen, {0, 0}, {640, 520});
        Fill(card, kCard, rounded);
        title = &Label("Title", card, "", {0, 220}, {600, 50}, 32);
        list = &Label("List", card, "", {0, 10}, {580, 340}, 20, kGrey, TextAnchor::UpperLeft);
        MakeButton("Close", card, "Close", {0, -210}, {200, 56}, kAccent, std::move(onClose));
        screen.SetActive(false);
        return screen;
    }

    void BuildGames(SceneObject& owner) {
        // The service is looked up at the moment of the tap, so it may have been replaced or
        // removed since the button was built. The handler hides nothing itself: the next Sync sees
        // that the service has no screen.
        games = &ListScreen("GameServices", owner, gamesTitle, gamesList, [] {
            if (auto* g = LocalService<LocalGameServices, GameServices>()) g->CloseScreen();
        });
    }

    void BuildDebugger(SceneObject& owner) {
        // A local is enough, because this title is set once and doesn't change.
        Text* title = nullptr;
        debugger = &ListScreen("Debugger", owner, title, debuggerList, [] {
            if (auto* a = LocalService<LocalAdNetwork, AdNetwork>()) a->CloseDebugger();
        });
        title->SetText("Ad units");
    }

    void BuildToast(SceneObject& owner) {
        toast = &Element("Toast", owner, {0, 90}, {560, 56}, {0.5f, 0}, {0.5f, 0});
        // Neither the background nor the group takes taps, so a toast doesn't block the controls
        // beneath it.
        Fill(*toast, Color{0.1f, 0.1f, 0.1f, 0.88f}, rounded).raycastTarget = false;
        toastGroup = &toast->AddComponent<engine::ui::CanvasGroup>();
        toastGroup->blocksRaycasts = false;
        toastText = &Label("Text", *toast, "", {0, 0}, {520, 48}, 20);
        toast->SetActive(false);
    }

    void BuildDeveloperMenu(SceneObject& owner) {
        // Hangs from the top left corner, growing downwards. Its height is zero until
        // FillDeveloperMenu knows the number of items.
        devMenu = &Element("DeveloperMenu", owner, {20, -20}, {300, 0}, {0, 1}, {0, 1});
        Rt(*devMenu).SetPivot({0, 1});
        Fill(*devMenu, Color{0.08f, 0.09f, 0.11f, 0.92f}, rounded);
        devMenu->SetActive(false);
    }

    void FillDeveloperMenu() {
        // The items are built once, on first opening; later openings reuse them along with the
        // menu's log.
        if (menu) return;
        menu = std::make_unique<DeveloperMenu>();
        const auto& items = menu->Items();
        // Items hang from the top edge, `top` units down and `row` apart: item 0 at -60, item 2 at
        // -164. The panel adds 50 units below for the status line, so five items give a height of
        // 60 + 260 + 50 = 370.
        const float row = 52, top = 60;
        Label("Title", *devMenu, "Developer menu (F10)", {0, 0}, {280, 40}, 20, kGrey);
        auto& titleRt = Rt(*devMenu->Find("Title"));
        titleRt.SetAnchors({0.5f, 1}, {0.5f, 1});
        titleRt.SetAnchoredPosition({0, -28});
        for (size_t i = 0; i < items.size(); ++i) {
            // The handler keeps the index, not the item, so the button and the menu entry match as
            // long as the menu's items keep their order.
            Button& b = MakeButton("Item" + std::to_string(i), *devMenu, items[i].label,
                                   {0, -top - row * static_cast<float>(i)}, {270, 44}, kMuted,
                                   [this, i] { menu->Run(i); });
            Rt(b.Owner()).SetAnchors({0.5f, 1}, {0.5f, 1});
            Rt(b.Owner()).SetPivot({0.5f, 1});
        }
        devStatus = &Label("Status", *devMenu, "", {0, 0}, {280, 40}, 16, kGrey);
        // Anchored to the bottom edge, so the status line stays under the last item whatever the
        // panel's height.
        Rt(devStatus->Owner()).SetAnchors({0.5f, 0}, {0.5f, 0});
        Rt(devStatus->Owner()).SetAnchoredPosition({0, 26});
        Rt(*devMenu).SetSizeDelta({300, top + row * static_cast<float>(items.size()) + 50});
    }

    // ---- hooks ----
    void Attach() {
        // Runs each frame because services can be registered, replaced or dropped at any time
        // after the overlay is built. A hook is set again just when the pointer differs from the
        // last one.
        auto* a = LocalService<LocalAdNetwork, AdNetwork>();
        if (a != ads) {
            ads = a;
            // The decider takes the tap and resets the slot in one step, so one tap is acted on
            // once even if the service asks each frame. It owns a share of the decisions, so a
            // call arriving after the overlay is gone still finds valid memory.
            if (ads)
                ads->SetPanelDecider([d = decisions](const AdPanelState&) { return std::exchange(d->ad, AdPanelAction::None); });
        }
        auto* s = LocalService<LocalAppStore, AppStore>();
        if (s != store) {
            store = s;
            if (store)
                store->SetSheetDecider([d = decisions](const PurchaseSheetState&) { return std::exchange(d->sheet, SheetChoice::None); });
        }
    }
    void Detach() {
        // Only the services still registered; the registry may have dropped the others already.
        if (ads && LocalService<LocalAdNetwork, AdNetwork>() == ads) ads->SetPanelDecider({});
        if (store && LocalService<LocalAppStore, AppStore>() == store) store->SetSheetDecider({});
        // Forgotten in either case, so a later Attach treats whatever is registered as new and
        // hooks it.
        ads = nullptr;
        store = nullptr;
    }

    // ---- each frame ----
    void Sync() {
        // First, so the panels below don't read a service that has left the registry since the
        // last frame.
        Attach();
        SyncAdPanel();
        SyncSheet();
        SyncGames();
        SyncDebugger();
        SyncToast();
        SyncBanners();
        // Shows the latest log line. The status text and the menu exist once the menu has been
        // opened, hence the checks.
        if (devMenu->ActiveSelf() && devStatus && menu && !menu->Log().empty()) devStatus->SetText(menu->Log().back());
    }

    void SyncAdPanel() {
        const AdPanelState* p = ads ? ads->Panel() : nullptr;
        adPanel->SetActive(p != nullptr);
        if (!p) {
            // Drops a tap that came too late for the closed panel; otherwise the next ad would
            // start with a click or close already waiting.
            decisions->ad = AdPanelAction::None;
            return;
        }
        // An ad without a placement shows its kind alone; one placed at "level_end" reads
        // "Interstitial · level_end".
        adKind->SetText(std::string(KindLabel(p->info.format)) + (p->info.placement.empty() ? "" : " · " + p->info.placement));
        const double left = p->SecondsLeft();
        adCountdown->SetText(left > 0 ? Countdown(left) : "");
        // The close button stays visible but dimmed until the ad may be closed, so the player can
        // see where it will be.
        adClose->SetInteractable(p->closable);
        adClose->Owner().Find("Label")->GetComponent<Text>()->SetColor(p->closable ? kWhite : Color{1, 1, 1, 0.35f});
        std::string reward;
        if (p->info.format == AdFormat::Rewarded)
            reward = p->rewardSent ? "Reward granted" : "Watch to the end for your reward";
        adReward->SetText(reward);
    }

    void SyncSheet() {
        const PurchaseSheetState* s = store ? store->Sheet() : nullptr;
        sheet->SetActive(s != nullptr);
        if (!s) {
            // As with the ad panel, a leftover choice must not answer the next purchase.
            decisions->sheet = SheetChoice::None;
            return;
        }
        // A product without a localised title is shown by its id, so the sheet still says what is
        // being bought.
        sheetTitle->SetText(s->product.localizedTitle.empty() ? s->product.id : s->product.localizedTitle);
        sheetDescription->SetText(s->product.localizedDescription);
        sheetPrice->SetText(s->product.localizedPriceString);
        // The second row of buttons appears when the service offers the developer choices; Buy and
        // Cancel remain in either case.
        sheetDecline->SetActive(s->developerChoices);
        sheetAskToBuy->SetActive(s->developerChoices);
    }

    void SyncGames() {
        auto* g = LocalService<LocalGameServices, GameServices>();
        const GameServicesScreen* screen = g ? g->Screen() : nullptr;
        games->SetActive(screen != nullptr);
        if (!screen) {
            // Forgetting the key makes the same screen load fresh data when it is opened again.
            gamesShowing.clear();
            return;
        }
        // Kind and board together identify what the list shows: kind 1 with board "weekly" gives
        // "1:weekly". A change in either one triggers a new load.
        const std::string showing = std::to_string(static_cast<int>(screen->kind)) + ":" + screen->boardId;
        // One load runs at a time. If the screen changes meanwhile, the key still differs when the
        // load ends, and a following frame loads the new screen.
        if (showing == gamesShowing || gamesLoading) return;
        gamesShowing = showing;
        // Set before the request, as is the "Loading..." text: if the service answers inside the
        // call, setting them afterwards would overwrite its result and leave the flag stuck.
        gamesLoading = true;
        std::weak_ptr<bool> live = alive;
        if (screen->kind == GameServicesScreen::Kind::Achievements) {
            gamesTitle->SetText("Achievements");
            gamesList->SetText("Loading...");
            g->LoadAchievements([this, live](const std::vector<Achievement>& list) {
                // Must come before any use of `this`, since the answer can arrive after the
                // overlay has been destroyed.
                if (live.expired()) return;
                gamesLoading = false;
                std::string text;
                for (const auto& a : list) {
                    char pct[16];
                    // Pads the number to three places so the column has an even character width: 5
                    // becomes "  5%" and 100 becomes "100%".
                    std::snprintf(pct, sizeof pct, "%3.0f%%", a.percentCompleted);
                    text += std::string(pct) + "  " + a.id + "\n";
                }
                gamesList->SetText(text.empty() ? "No achievements yet" : text);
            });
        } else {
            // A screen opened without a board shows the default leaderboard, if one is set.
            std::string board = screen->boardId.empty() ? g->DefaultLeaderboard() : screen->boardId;
            gamesTitle->SetText(board.empty() ? "Leaderboards" : "Leaderboard: " + board);
            gamesList->SetText("Loading...");
            if (board.empty()) {
                // No request is made here, so the flag is released by hand; left set, it would
                // block later loads. The key stays, so this branch isn't repeated each frame.
                gamesLoading = false;
                gamesList->SetText("No leaderboard chosen");
                return;
            }
            // Asks for ten rows from the top of the board. Rows without a formatted value fall
            // back to the raw number.
            g->LoadScores(board, LeaderboardStart::TopScores, 10, LeaderboardCollection::Public, LeaderboardTimeSpan::AllTime,
                          [this, live](const LeaderboardData& data) {
                              if (live.expired()) return;
                              gamesLoading = false;
                              std::string text;
                              for (const auto& row : data.rows)
                                  text += std::to_string(row.rank) + ".  " + row.userId + "   " +
                                          (row.formattedValue.empty() ? std::to_string(row.value) : row.formattedValue) + "\n";
                              gamesList->SetText(text.empty() ? "No scores yet" : text);
                          });
        }
    }

    void SyncDebugger() {
        const bool showing = ads && ads->DebuggerShowing();
        debugger->SetActive(showing);
        if (!showing) return;
        // Rebuilt each frame while the screen is open, so changes of unit state show up live. A
        // fill rate of 0.5 reads "fill rate 50%".
        std::string text;
        char fill[48];
        std::snprintf(fill, sizeof fill, "fill rate %.0f%%\n", ads->FillRate() * 100);
        text += fill;
        for (const auto& row : ads->DebuggerRows())
            text += std::string(AdFormatName(row.format)) + "  " + row.adUnit + "  " + UnitStateName(row.state) +
                    (row.format == AdFormat::Banner && row.bannerVisible ? "  (visible)" : "") + "\n";
        debuggerList->SetText(text);
    }

    void SyncToast() {
        auto* bridge = Services::Has<AndroidBridge>() ? dynamic_cast<LocalAndroidBridge*>(&Services::Get<AndroidBridge>()) : nullptr;
        const Toast* t = bridge ? bridge->CurrentToast() : nullptr;
        toast->SetActive(t != nullptr);
        if (!t) {
            // Cleared so that the same message fades in again when it returns after a gap.
            toastLast.clear();
            return;
        }
        // A changed text counts as a new toast and restarts the fade-in; an unchanged one keeps
        // its age.
        if (t->text != toastLast) {
            toastLast = t->text;
            toastShown = 0;
            toastText->SetText(t->text);
        }
        // Unscaled time keeps the fade going while the game's time scale is zero.
        toastShown += engine::Time::unscaledDeltaTime;
        const double fade = 0.25;
        // The smaller of the two ramps wins: 0.1 s after appearing, alpha is 0.4; with 0.05 s left
        // it is 0.2. In between both exceed 1 and the clamp holds it opaque.
        toastGroup->alpha = static_cast<float>(std::clamp(std::min(toastShown / fade, t->secondsLeft / fade), 0.0, 1.0));
    }

    void SyncBanners() {
        // Takes the banner units that are marked visible and are past loading, that is in the
        // Ready or Showing state.
        std::vector<LocalAdNetwork::UnitRow> visible;
        if (ads)
            for (const auto& row : ads->DebuggerRows())
                if (row.format == AdFormat::Banner && row.bannerVisible && row.state != LocalAdNetwork::UnitState::Loading &&
                    row.state != LocalAdNetwork::UnitState::Idle)
                    visible.push_back(row);
        while (bannerStrips.size() < visible.size()) {
            SceneObject& strip = Element("Banner" + std::to_string(bannerStrips.size()), *banners, {0, 0}, {640, 64});
            Fill(strip, kCard);
            Label("Text", strip, "", {0, 0}, {620, 56}, 20);
            bannerStrips.push_back(&strip);
        }
        for (size_t i = 0; i < bannerStrips.size(); ++i) {
            SceneObject& strip = *bannerStrips[i];
            // Strip i shows visible banner i, so a strip can serve another unit from one frame to
            // the next; position, text and any given colour are therefore set anew each time.
            strip.SetActive(i < visible.size());
            if (i >= visible.size()) continue;
            const auto& row = visible[i];
            // Position codes: 0..2 top, 3..5 middle, 6..8 bottom; left, centre, right by row.
            static const float kColumn[9] = {0, 0.5f, 1, 0.5f, 0, 1, 0, 0.5f, 1};
            // The middle row begins with its centre: code 3 is the centre, 4 the left and 5 the
            // right. Code 7 gives (0.5, 0), the middle of the bottom edge.
            static const float kRow[9] = {1, 1, 1, 0.5f, 0.5f, 0.5f, 0, 0, 0};
            // Keeps the table lookups in range: -1 is treated as 0 and 12 as 8.
            const int pos = std::clamp(row.bannerPosition, 0, 8);
            glm::vec2 anchor{kColumn[pos], kRow[pos]};
            RectTransform& rt = Rt(strip);
            rt.SetAnchors(anchor, anchor);
            // Using the anchor as pivot too puts the strip flush inside its edge or corner; a
            // central pivot would push part of it off screen.
            rt.SetPivot(anchor);
            rt.SetAnchoredPosition({0, 0});
            // Packed as RGBA with red in the top byte: 0xFF0000FF is opaque red. Zero means no
            // colour was given, and the strip's present one is kept.
            const uint32_t c = row.bannerColour;
            if (c != 0)
                strip.GetComponent<Image>()->SetColor(Color{((c >> 24) & 0xff) / 255.0f, ((c >> 16) & 0xff) / 255.0f,
                                                            ((c >> 8) & 0xff) / 255.0f, (c & 0xff) / 255.0f});
            strip.Find("Text")->GetComponent<Text>()->SetText("Test banner · " + row.adUnit);
        }
    }
};

// Impl starts with null widgets; Awake builds them once the component has an owner.
PlatformOverlay::PlatformOverlay() : impl(std::make_unique<Impl>()) {}
PlatformOverlay::~PlatformOverlay() {
    // Repeats the check from OnDestroy, so the pointer doesn't dangle if the component is
    // destroyed without that call.
    if (instance == this) instance = nullptr;
}

PlatformOverlay* PlatformOverlay::Instance() { return instance; }

// Safe to call repeatedly: an existing overlay is returned as it is. The canvas parts are added
// before the overlay component, because its Awake builds the panels beneath this object.
PlatformOverlay& PlatformOverlay::Install() {
    if (instance) return *instance;
    SceneObject* o = SceneObject::Create(kObjectName, nullptr, true);
    auto& canvas = o->AddComponent<engine::ui::Canvas>();
    canvas.sortingOrder = kSortOrder;
    auto& scaler = o->AddComponent<engine::ui::CanvasScaler>();
    scaler.uiScaleMode = engine::ui::CanvasScaler::ScaleMode::ScaleWithScreenSize;
    // The sizes and positions in the layout code are units of this reference screen. The match of
    // 0.5 weighs width and height equally when scaling to the real one.
    scaler.referenceResolution = {1280, 720};
    scaler.matchWidthOrHeight = 0.5f;
    o->AddComponent<engine::ui::GraphicRaycaster>();
    // Without this the overlay would go away with the scene in which it was installed.
    SceneObject::KeepAcrossLoads(o);
    return o->AddComponent<PlatformOverlay>();
}

void PlatformOverlay::InstallIfWindowed() {
    // Tests without an engine, and headless runs, get no overlay this way; Install itself makes no
    // such check.
    if (instance || !engine::Engine::Initialised() || engine::Engine::Options().headless) return;
    Install();
}

void PlatformOverlay::Awake() {
    instance = this;
    impl->Build(Owner());
    // Hooks services that are already registered right away, without waiting for the first Update.
    impl->Attach();
}

void PlatformOverlay::Update() {
    // Handled before Sync, so a menu opened by this key press gets its status line in the same
    // frame.
    if (engine::Input::GetKeyDown(engine::KeyCode::F10)) SetDeveloperMenuOpen(!DeveloperMenuOpen());
    impl->Sync();
    EnsureEventSystem();
}

void PlatformOverlay::EnsureEventSystem() {
    // The overlay's panels take clicks in every scene: a scene without an event system of its own
    // gets the overlay's, which stands aside while a scene's is there.
    using engine::ui::EventSystem;
    SceneObject* fallback = eventSystem.Get();
    const bool ownOn = fallback && fallback->ActiveInHierarchy();
    // Leaves out the overlay's own event system when it is on. With two enabled and ours among
    // them, one other remains and ours is switched off; with ours alone, none remains and it
    // stays.
    const size_t others = EventSystem::EnabledCount() - (ownOn ? 1 : 0);
    if (others > 0) {
        if (ownOn) fallback->SetActive(false);
        return;
    }
    if (ownOn) return;
    if (!fallback) {
        // Made the first time it is needed, as a child of the overlay so that it is kept across
        // scene loads with it. Afterwards it is switched on and off instead of being created
        // again.
        fallback = SceneObject::Create("OverlayEventSystem", &Owner(), true);
        fallback->AddComponent<EventSystem>();
        fallback->AddComponent<engine::ui::StandaloneInputModule>();
        eventSystem = engine::Ref<SceneObject>(fallback);
    } else {
        fallback->SetActive(true);
    }
}

void PlatformOverlay::OnDestroy() {
    // Takes the hooks back from services that outlive the overlay, so they stop asking a panel
    // that is no longer there.
    impl->Detach();
    if (instance == this) instance = nullptr;
}

// The menu panel is null until Awake has built it, which counts as closed.
bool PlatformOverlay::DeveloperMenuOpen() const { return impl->devMenu && impl->devMenu->ActiveSelf(); }

void PlatformOverlay::SetDeveloperMenuOpen(bool open) {
    if (!impl->devMenu) return;
    // Builds the items before the panel is shown, so it doesn't appear empty at its initial zero
    // height.
    if (open) impl->FillDeveloperMenu();
    impl->devMenu->SetActive(open);
}

}  // namespace platform
