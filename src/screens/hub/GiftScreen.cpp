/*
 * Hands out one gift, which is a costume, a vehicle, a bundle or coins, and lets the player put it
 * to use or just leave. The mode must be set before the screen is enabled, because OnEnable has
 * Initialise turn it into an offer, Choose narrow that to things not yet owned, and
 * BuildPrizeModel prepare a hidden model. CollectGift starts the opening animation, whose event
 * runs OpenGift, where the prize is granted and saved. UsePrize merely equips what is already
 * owned, OnBackPressed fades out, and both end in Leave. OnDisable takes the scene down and clears
 * the mode, so a further visit needs it set again.
 */
#include "screens/hub/GiftScreen.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <glm/gtc/quaternion.hpp>

#include "data/CostumeItemInfo.h"
#include "data/DriverInfo.h"
#include "data/GameData.h"
#include "data/GruvelThemeInfo.h"
#include "data/SeasonsBase.h"
#include "data/ThemeMapDatabase.h"
#include "data/VehicleInfo.h"
#include "engine/anim/Animator.h"
#include "engine/anim/AnimatorController.h"
#include "engine/audio/AudioSource.h"
#include "engine/input/Screen.h"
#include "engine/random/Random.h"
#include "engine/render/Camera.h"
#include "engine/render/Renderer.h"
#include "engine/resources/Resources.h"
#include "engine/resources/Template.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/RefFields.h"
#include "engine/scene/SceneObject.h"
#include "engine/time/Time.h"
#include "engine/ui/Button.h"
#include "run/AudioManager.h"
#include "run/GameManager.h"
#include "run/Vehicle.h"
#include "screens/hub/PresentParts.h"
#include "screens/items/ItemPreviewObject.h"
#include "screens/run/CommonScreen.h"
#include "screens/run/HUDManager.h"
#include "services/Analytics.h"
#include "ui/CoinBlinger.h"
#include "ui/Fader.h"
#include "ui/Gamepad.h"
#include "world/Motion.h"
#include "world/SceneSwitches.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(GiftScreen, "GiftScreen");

using Sound = AudioManager::SoundType;
using present::Part;
using present::SetActive;
using present::SetText;

namespace {

// Works byte by byte. The cast to unsigned char is needed because toupper is undefined for
// negative values other than EOF, which a plain char may hold for bytes above 127.
std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// A costume named by the gift table, or the catalogue's first of its kind when the catalogue
// names that one without its number ("orvik.santa1" is "orvik.santa" there).
int CostumeIndex(const CostumeInfoSet& set, const std::string& id) {
    int i = set.GetIndex(id);
    // An exact match wins; the shorter name is tried only after a miss. The length test keeps the
    // id "1" from turning into an empty one.
    if (i < 0 && id.size() > 1 && id.back() == '1') i = set.GetIndex(std::string_view(id).substr(0, id.size() - 1));
    return i;
}

// Turns the offered ids into catalogue indices the player does not own. Ids the catalogue lacks
// are dropped, and walking the catalogue gives its order without duplicates: ids that resolve to
// 7, 3 and 7, with 3 owned, come out as just 7. An empty result tells Choose that this kind has
// nothing to give.
template <class Set>
std::vector<int> Candidates(const Set* set, const std::vector<std::string>& ids, bool (*owned)(int),
                            int (*index)(const Set&, const std::string&)) {
    std::vector<int> out;
    if (!set || ids.empty()) return out;
    std::vector<int> offered;
    for (const std::string& id : ids)
        if (int i = index(*set, id); i >= 0) offered.push_back(i);
    for (int i = 0; i < set->Count(); ++i)
        if (std::find(offered.begin(), offered.end(), i) != offered.end() && !owned(i)) out.push_back(i);
    return out;
}

// Without loaded data nothing counts as owned, so the offer stays whole.
bool VehicleOwned(int i) { return GameData::IsLoaded() && GameData::GetVehicleAvailable(i); }
bool CostumeOwned(int i) { return GameData::IsLoaded() && GameData::GetCostumeAvailable(i); }
// Gives vehicles the function shape that Candidates expects; unlike CostumeIndex it has no second
// try without the number.
int VehicleIndex(const VehicleInfoSet& set, const std::string& id) { return set.GetIndex(id); }

// The layer is set object by object, so the walk goes through the whole tree; a part left out
// could be missed by the gift scene's camera.
void SetLayerDeep(engine::SceneObject& o, int layer) {
    o.SetLayer(layer);
    for (size_t i = 0; i < o.ChildCount(); ++i) SetLayerDeep(*o.Child(i), layer);
}

}  // namespace

void GiftScreen::Describe(engine::Fields<GiftScreen>& f) {
    f.Field("giftUIObj", &GiftScreen::giftUIObj);
    f.Field("zoomCurve", &GiftScreen::zoomCurve);
    f.Field("backgroundColors", &GiftScreen::backgroundColors);
    f.Field("presentMeshes", &GiftScreen::presentMeshes);
    f.Field("vehicleOrthoPortrait", &GiftScreen::vehicleOrthoPortrait);
    f.Field("vehicleOrthoLandscape", &GiftScreen::vehicleOrthoLandscape);
    f.Field("vehicleYPosPortrait", &GiftScreen::vehicleYPosPortrait);
    f.Field("vehicleYPosLandscape", &GiftScreen::vehicleYPosLandscape);
    f.Field("costumeOrthoPortrait", &GiftScreen::costumeOrthoPortrait);
    f.Field("costumeOrthoLandscape", &GiftScreen::costumeOrthoLandscape);
    f.Field("costumeYPosPortrait", &GiftScreen::costumeYPosPortrait);
    f.Field("costumeYPosLandscape", &GiftScreen::costumeYPosLandscape);
    f.Operation("CollectGift", &GiftScreen::CollectGift);
    f.Operation("OpenGift", &GiftScreen::OpenGift);
    f.Operation("UsePrize", &GiftScreen::UsePrize);
    f.Operation("OnBackPressed", &GiftScreen::OnBackPressed);
}

// Returns false, with the mode untouched, when the gift cannot be shown. The mode is set before
// GoToScreen because enabling the screen runs Initialise, which reads it.
bool GiftScreen::OpenDailyGift() {
    if (!showInSession) return false;
    engine::SceneObject* screen = HUDManager::GetScreen(HUDManager::GiftCollect);
    if (!screen || !screen->GetComponent<GiftScreen>()) return false;
    SetMode(GSM_DAILY_GIFT);
    HUDManager::GoToScreen(HUDManager::GiftCollect);
    return true;
}

// Depends on its arguments alone. Outside the season the offer names no items and no coin amounts,
// which Choose turns into kFallbackCoins.
GiftScreen::Offer GiftScreen::DailyGiftOffer(bool christmas, int streak, int driver) {
    Offer offer;
    if (!christmas) {
        offer.presentModel = 2;
        return offer;
    }
    offer.seasonLook = true;
    // The costume of the driver in use is the main prize and the other driver's is the partner. A
    // driver index other than 1 is treated like orvik's.
    const char* mine = driver == 1 ? "mirela.santa1" : "orvik.santa1";
    const char* partner = driver == 1 ? "orvik.santa1" : "mirela.santa1";
    // The streak counts from zero. With streak 3 and driver 0 the offer is orvik.santa1,
    // mirela.santa1 and car.hotrod5, a bundle of three while none is owned. From 5 on the offer
    // names nothing, so it comes down to the fallback coins, still with the season's look.
    switch (streak) {
    case 0: offer.coinPrizes = {500}; break;
    case 1: offer.coinPrizes = {750}; break;
    case 2: offer.costumes = {mine}; offer.partners = {partner}; break;
    case 3: offer.costumes = {mine}; offer.partners = {partner}; offer.vehicles = {"car.hotrod5"}; break;
    case 4: offer.costumes = {mine}; offer.partners = {partner}; offer.vehicles = {"car.hornet3"}; break;
    default: break;
    }
    return offer;
}

// Decides in a fixed order: coins when neither a main costume nor a vehicle is left, then bundle,
// then costume, then vehicle. The chosen indices go into sel, and draw(n) is asked for a position
// in a list of n.
GiftScreen::GiftType GiftScreen::Choose(const Offer& offer, Selection& sel, const std::function<int(int)>& draw) {
    // The draw is clamped into the list, so a result of n still picks the last entry. The list
    // must not be empty, since clamp is undefined when its upper bound lies below the lower; the
    // callers test for that first.
    auto pick = [&](const std::vector<int>& from) { return from[static_cast<size_t>(std::clamp(draw(int(from.size())), 0, int(from.size()) - 1))]; };
    auto vehicles = VehicleInfoSet::Instance();
    auto costumes = CostumeInfoSet::Instance();
    std::vector<int> v = Candidates<VehicleInfoSet>(vehicles.get(), offer.vehicles, &VehicleOwned, &VehicleIndex);
    std::vector<int> c = Candidates<CostumeInfoSet>(costumes.get(), offer.costumes, &CostumeOwned, &CostumeIndex);
    std::vector<int> p = Candidates<CostumeInfoSet>(costumes.get(), offer.partners, &CostumeOwned, &CostumeIndex);
    // Clears the last gift's choice, so that a field this gift does not set cannot carry over from
    // it.
    sel = Selection{};
    // The main costume falls back on the partner when it is already owned. With c empty and p
    // holding index 9, both become 9, and the last line sets costume2 to -1 so the same costume is
    // not listed twice.
    auto costumePair = [&] {
        sel.costume2 = p.empty() ? -1 : pick(p);
        sel.costume1 = c.empty() ? sel.costume2 : pick(c);
        if (sel.costume1 == sel.costume2) sel.costume2 = -1;
    };
    // Partner costumes do not count here: if a partner is the one thing still missing, the gift is
    // coins.
    if (c.empty() && v.empty()) {
        sel.coins = offer.coinPrizes.empty() ? kFallbackCoins : offer.coinPrizes[static_cast<size_t>(
                                                                    std::clamp(draw(int(offer.coinPrizes.size())), 0,
                                                                               int(offer.coinPrizes.size()) - 1))];
        return GiftType::Coins;
    }
    // A partner costume alone is enough to turn a vehicle into a bundle, even when the main
    // costume is owned.
    if (!v.empty() && (!c.empty() || !p.empty())) {
        sel.vehicle = pick(v);
        costumePair();
        return GiftType::Bundle;
    }
    if (!c.empty()) {
        costumePair();
        return GiftType::Costume;
    }
    // Reached with a vehicle left but neither a main nor a partner costume.
    sel.vehicle = pick(v);
    return GiftType::Vehicle;
}

// ---- the screen ----

void GiftScreen::Awake() {
    instance = this;
    engine::SceneObject& screen = Owner();
    auto button = [&](const char* path) {
        engine::SceneObject* o = Part(screen, path);
        return engine::Ref<engine::ui::Button>(o ? o->GetComponent<engine::ui::Button>() : nullptr);
    };
    resultBanner = Part(screen, "ResultBanner");
    giftLabel = Part(screen, "ResultBanner/Text");
    accept = button("Accept");
    back = button("Back");
    openGift = button("OpenGift");
    greetingsBanner = Part(screen, "GreetingsBanner");
    blingPoint = Part(screen, "BlingPoint");
    coinIcon = Part(screen, "Coin");
    youWon = Part(screen, "Text_YouWon");
    SetActive(greetingsBanner.Get(), false);
    if (engine::SceneObject* coin = coinIcon.Get()) {
        // Read while the icon still has its layout size; OpenGift passes it on to GrowIn.
        coinScale = coin->GetTransform().LocalScale();
        coin->SetActive(false);
    }
    engine::Ref<GiftScreen> self = this;
    auto wire = [self](engine::ui::Button* b, void (GiftScreen::*call)()) {
        if (b)
            b->onClick.SubscribeForever([self, call] {
                if (GiftScreen* s = self.Get()) (s->*call)();
            });
    };
    wire(openGift.Get(), &GiftScreen::CollectGift);
    wire(accept.Get(), &GiftScreen::UsePrize);
    wire(back.Get(), &GiftScreen::OnBackPressed);
}

// Builds the gift scene unless one is standing; OnDisable destroys it, so the next visit starts
// from a fresh copy with a closed present.
void GiftScreen::LoadGiftScene() {
    if (giftUI.Get() || !giftUIObj) return;
    engine::SceneObject* made = engine::Instantiate(*giftUIObj);
    if (!made) return;
    giftUI = made;
    // Points the animation's event relays at this screen, which is how the opening animation gets
    // to call OpenGift.
    for (AE_SendMessage* relay : made->GetComponentsInChildren<AE_SendMessage>(true)) relay->reciever = &Owner();
    engine::SceneObject* presentObj = made->Find("FX/Present");
    // The animator on the present itself is preferred; a scene without "FX/Present" uses one found
    // elsewhere in it. When there is none, CollectGift opens the gift directly.
    giftAnim = presentObj ? presentObj->GetComponent<engine::Animator>() : made->GetComponentInChildren<engine::Animator>(true);
    engine::SceneObject* camera = made->Find("CamRoot/Camera");
    cam = camera ? camera->GetComponent<engine::render::Camera>() : nullptr;
}

void GiftScreen::OnEnable() {
    // Both belong to a single visit: leaving blocks the two exits, and zoomed tells
    // CalculateOrthoSize whether it may move the camera itself.
    leaving = false;
    zoomed = false;
    // Must come before Initialise, which dresses this scene and builds the prize model inside it.
    LoadGiftScene();
    SetActive(youWon.Get(), false);
    SetActive(resultBanner.Get(), false);
    SetActive(coinIcon.Get(), false);
    SetActive(Part(Owner(), "OpenGift/Hint"), true);
    if (auto* b = openGift.Get()) b->SetInteractable(true);
    if (!Initialise()) {
        // Nothing to hand out here: a daily gift still counts as today's, then a new run.
        if (mode == GSM_DAILY_GIFT && GameData::IsLoaded()) {
            GameData::SetPresentForSeasonCollected();
            GameData::Save(false);
        }
        Leave(false, true);
    }
    engine::Ref<GiftScreen> self = this;
    // Turning the device picks the camera values for the new orientation. OnDisable drops the
    // subscription by assigning an empty one.
    orientationSub = GameManager::onOrientationChanged.Subscribe([self] {
        if (GiftScreen* s = self.Get()) s->CalculateOrthoSize();
    });
    GameManager* m = GameManager::instance.Get();
    if (m)
        if (Vehicle* v = m->playerVehicle.Get()) v->SetEngineSoundPlaying(false);
    if (AudioManager* audio = AudioManager::instance.Get()) SetActive(audio->ambience.Get(), false);
    CommonScreen::ToggleDistances(false);
    CommonScreen::ToggleDimmer(false);
    Gamepad::SetFirstButtonForNavigation(accept.Get());
    Fader::FadeIn(0.2f, false, {});
    // Only a light that was on is switched off and remembered, so OnDisable does not light one
    // that was already dark.
    if (m)
        if (engine::SceneObject* light = m->mainLight.Get(); light && light->ActiveSelf()) {
            light->SetActive(false);
            lightTurnedOff = light;
        }
}

void GiftScreen::OnDisable() {
    // The routines move objects of the gift scene, so they are stopped before the scene is
    // destroyed.
    StopScreenRoutines();
    if (engine::SceneObject* g = giftUI.Get()) engine::SceneObject::Destroy(g);
    giftUI = nullptr;
    gift = vehicleModel = dollModel = nullptr;
    CommonScreen::ToggleDistances(true);
    orientationSub = {};
    if (engine::SceneObject* light = lightTurnedOff.Get()) light->SetActive(true);
    lightTurnedOff = nullptr;
    // Initialise finds no gift without a mode, so a stale mode cannot hand out a second one.
    mode = GSM_NONE;
}

// Covers a gift scene still standing at this point; after OnDisable the reference is empty and
// there is nothing to destroy.
void GiftScreen::OnDestroy() {
    if (engine::SceneObject* g = giftUI.Get()) engine::SceneObject::Destroy(g);
    if (instance.Get() == this) instance = nullptr;
}

// Lets the gamepad's action button open the gift, but just while it is closed; CollectGift tests
// the same two flags.
void GiftScreen::Update() {
    if (!collecting && !collected && Gamepad::GetButtonDown(Gamepad::Button::ACTION)) CollectGift();
}

// Returns false, before the scene or the flags are touched, when the mode has no gift to offer.
// Otherwise the order matters: the offer feeds Choose, and BuildPrizeModel needs the selection
// that Choose makes.
bool GiftScreen::Initialise() {
    Offer offer;
    if (mode == GSM_DAILY_GIFT) {
        bool christmas = SeasonsBase::IsActive(kChristmasSeason);
        int streak = GameData::IsLoaded() ? GameData::GetPresentsForSeasonCollectedStreak() : 0;
        int driver = GameData::IsLoaded() ? GameData::GetDriver() : 0;
        offer = DailyGiftOffer(christmas, streak, driver);
    } else if (mode == GSM_SPECIAL_PRIZE) {
        auto map = ThemeMapDatabase::instance();
        auto theme = std::dynamic_pointer_cast<GruvelThemeInfo>(ThemeInfo::current());
        int location = map ? map->GetMapIndex(theme.get()) : -1;
        // The prize comes from the secrets of the current theme, so a theme that is not on the map
        // or has no secrets gives no gift.
        if (!map || location < 0 || location >= map->Count() || map->content[static_cast<size_t>(location)].secretIDs.empty())
            return false;
        // Empty entries are skipped. This offer sets no partners and no coin amounts, so once the
        // secrets are all owned Choose gives kFallbackCoins.
        for (const VehicleInfo* v : map->GetSecretVehiclesInTheme(location))
            if (v) offer.vehicles.push_back(v->id);
        for (const CostumeItemInfo* c : map->GetSecretCostumesInTheme(location))
            if (c) offer.costumes.push_back(c->id);
        offer.background = 1;
        offer.presentModel = 4;
    } else {
        return false;
    }
    // The scene's look for this gift.
    if (engine::SceneObject* ui = giftUI.Get()) {
        // An index outside the list leaves the template's own material in place; the present's
        // mesh below is handled the same way.
        if (engine::SceneObject* bg = ui->Find("CamRoot/Camera/Background"))
            if (auto* r = bg->GetComponent<engine::render::MeshRenderer>();
                r && offer.background >= 0 && offer.background < int(backgroundColors.size()))
                r->SetSharedMaterial(backgroundColors[static_cast<size_t>(offer.background)]);
        if (engine::SceneObject* prize = ui->Find("FX/Present/Prize"))
            if (auto* mf = prize->GetComponent<engine::render::MeshFilter>();
                mf && offer.presentModel >= 0 && offer.presentModel < int(presentMeshes.size()))
                mf->mesh = presentMeshes[static_cast<size_t>(offer.presentModel)];
        SetActive(ui->Find("SnowFX"), offer.seasonLook);
    }
    SetActive(greetingsBanner.Get(), offer.seasonLook);
    // Without this reset CollectGift would refuse the gift of a second visit, because collected
    // stays set after an opening.
    collecting = collected = false;
    giftType = Choose(offer, selection, [](int n) { return engine::Random::Range(0, n); });
    BuildPrizeModel();
    return true;
}

// Returns null when the catalogue, the entry or its template is missing, and the callers then go
// without a model. The copy is for display, with its vehicle effects switched off.
engine::SceneObject* GiftScreen::MakeVehicle(int index, engine::SceneObject* parent) {
    auto set = VehicleInfoSet::Instance();
    const VehicleInfo* info = set ? set->GetData(index) : nullptr;
    auto tmpl = info ? info->LoadPrefab() : nullptr;
    engine::SceneObject* copy = tmpl ? engine::Instantiate(*tmpl, parent) : nullptr;
    if (!copy) return nullptr;
    // glm's quaternion takes w first, so this is no rotation: the copy stands exactly on its
    // parent.
    copy->GetTransform().SetLocalPose(glm::vec3(0), glm::quat(1, 0, 0, 0));
    MakeDisplayCopy(*copy, PrizeLayer());
    for (Vehicle* v : copy->GetComponentsInChildren<Vehicle>(true)) v->DisableEffects();
    return copy;
}

// A costume has no model of its own: the template of the driver it belongs to is copied and the
// costume applied to that. Null is returned when the costume, its driver or the driver's template
// is missing.
engine::SceneObject* GiftScreen::MakeDoll(int index, engine::SceneObject* parent) {
    auto set = CostumeInfoSet::Instance();
    const CostumeItemInfo* info = set ? set->GetData(index) : nullptr;
    auto drivers = DriverInfoSet::Instance();
    const DriverInfo* driver = info && drivers ? drivers->GetData(info->driver) : nullptr;
    if (!driver || !driver->prefab) return nullptr;
    engine::SceneObject* doll = engine::Instantiate(*driver->prefab, parent);
    if (!doll) return nullptr;
    // The drivers' templates stand on their hips: the doll is lifted onto its feet.
    doll->GetTransform().SetLocalPose(glm::vec3(0, kDollHipHeight, 0), glm::quat(1, 0, 0, 0));
    MakeDisplayCopy(*doll, PrizeLayer());
    info->ApplyCostume(doll);
    // The costume may bring its own animations. Without a name, a resource under its path or an
    // animator on the doll, the template's controller stays.
    if (!info->animName.empty())
        if (engine::Resources::Exists(info->GetAnimationPath()))
            if (auto controller = engine::Resources::Load<engine::AnimatorController>(info->GetAnimationPath()))
                if (auto* anim = doll->GetComponentInChildren<engine::Animator>(true)) anim->SetController(controller);
    return doll;
}

// Prepares model and label before the present opens, so OpenGift just has to switch the model on.
// Coins leave gift empty, and OpenGift then keeps the result banner hidden; the same happens when
// the spawn point is missing.
void GiftScreen::BuildPrizeModel() {
    gift = vehicleModel = dollModel = nullptr;
    giftName.clear();
    engine::SceneObject* ui = giftUI.Get();
    engine::SceneObject* vehicles = ui ? ui->Find("FX/SpawnPointVehicles") : nullptr;
    engine::SceneObject* costumes = ui ? ui->Find("FX/SpawnPointCostumes") : nullptr;
    auto vset = VehicleInfoSet::Instance();
    auto cset = CostumeInfoSet::Instance();
    const VehicleInfo* vinfo = vset ? vset->GetData(selection.vehicle) : nullptr;
    const CostumeItemInfo* cinfo = cset ? cset->GetData(selection.costume1) : nullptr;
    engine::SceneObject* model = nullptr;
    switch (giftType) {
    case GiftType::Costume:
        if (costumes) dollModel = model = MakeDoll(selection.costume1, costumes);
        giftName = cinfo ? Upper(cinfo->label()) : "";
        break;
    case GiftType::Vehicle:
        if (vehicles) vehicleModel = model = MakeVehicle(selection.vehicle, vehicles);
        giftName = vinfo ? Upper(vinfo->label) : "";
        break;
    case GiftType::Bundle:
        if (vehicles) {
            // A common parent lets one SetActive show both parts, with the vehicle moved to one
            // side and the doll to the other.
            model = engine::SceneObject::Create("Gift", vehicles);
            if ((vehicleModel = MakeVehicle(selection.vehicle, model)).Get())
                vehicleModel.Get()->GetTransform().SetLocalPosition({-0.8f, 0, 0});
            // CostumeJump turns the doll's parent. With a holder of its own the doll can turn
            // without taking the vehicle along.
            engine::SceneObject* holder = engine::SceneObject::Create("CostumeParent", model);
            holder->GetTransform().SetLocalPosition({1.5f, 0, 0});
            dollModel = MakeDoll(selection.costume1, holder);
        }
        // Reads like "VEHICLE + COSTUME". Only the first costume is named, also when the selection
        // holds two.
        giftName = Upper((vinfo ? vinfo->label : std::string()) + " + " + (cinfo ? cinfo->label() : std::string()));
        break;
    case GiftType::Coins:
        break;
    }
    if (model) {
        // Also reaches the "Gift" and "CostumeParent" objects created above, which did not go
        // through MakeDisplayCopy.
        SetLayerDeep(*model, PrizeLayer());
        model->SetActive(false);
        gift = model;
    }
}

int GiftScreen::PrizeLayer() const {
    // The layer the gift scene's camera sees (the HUD's own layer in the gift scene's template).
    engine::SceneObject* ui = giftUI.Get();
    return ui ? ui->Layer() : Owner().Layer();
}

// Starts the opening and grants nothing yet. The flags stop a second start, whether it comes from
// the button or the gamepad.
void GiftScreen::CollectGift() {
    if (collecting || collected) return;
    AudioManager::PlaySoundEffect(Sound::UI_Select);
    // Set before the trigger, because without an animator OpenGift runs inside this call and
    // clears it again.
    collecting = true;
    SetActive(Part(Owner(), "OpenGift/Hint"), false);
    if (auto* b = openGift.Get()) b->SetInteractable(false);
    if (engine::SceneObject* ui = giftUI.Get())
        if (engine::SceneObject* audio = ui->Find("Audio"))
            if (auto* source = audio->GetComponent<engine::AudioSource>()) source->Play();
    if (auto* anim = giftAnim.Get()) anim->SetTrigger("Open");
    else OpenGift();  // a scene without its animation opens at once
}

// Grants the prize, saves it and then shows the result with its buttons. It runs from the
// animation's event or straight from CollectGift.
void GiftScreen::OpenGift() {
    if (collected) return;  // the animation's event, once
    collecting = false;
    collected = true;
    if (engine::SceneObject* g = gift.Get()) {
        g->SetActive(true);
        // Starts the spawn point turning with the prize on it; CostumeJump watches for the angle
        // this brings round.
        if (engine::SceneObject* parent = g->Parent())
            if (auto* turn = parent->GetComponent<Rotator>()) turn->SetEnabled(true);
    }
    bool loaded = GameData::IsLoaded();
    // An index of -1 means no costume. The second one is unlocked as well, although neither the
    // model nor the label shows it.
    auto unlockCostumes = [&] {
        if (!loaded) return;
        if (selection.costume1 >= 0) GameData::SetCostumeUnlocked(selection.costume1);
        if (selection.costume2 >= 0) GameData::SetCostumeUnlocked(selection.costume2);
    };
    switch (giftType) {
    case GiftType::Coins:
        if (engine::SceneObject* coin = coinIcon.Get()) {
            coin->SetActive(true);
            SetText(coin, std::to_string(selection.coins));
            // The mover rests while GrowIn works on the icon and is switched on afterwards, so the
            // two do not drive it together.
            if (auto* pulse = coin->GetComponent<OscillatingMover>()) pulse->SetEnabled(false);
            // The lambda captures nothing and takes its values as parameters: a coroutine keeps
            // copies of its parameters, while captures would go with the temporary lambda at the
            // first wait.
            routines.push_back(StartRoutine([](engine::Ref<GiftScreen> self, engine::Ref<engine::SceneObject> icon,
                                               glm::vec3 scale) -> engine::Routine {
                co_await present::GrowIn(engine::Ref<engine::Transform>(&icon.Get()->GetTransform()), scale, 0.25f);
                if (engine::SceneObject* o = icon.Get(); o && self.Get())
                    if (auto* pulse = o->GetComponent<OscillatingMover>()) pulse->SetEnabled(true);
            }(this, coin, coinScale)));
        }
        if (engine::SceneObject* point = blingPoint.Get())
            CoinBlinger::SpawnBling(CoinBlinger::InverseTransformPoint(point->GetTransform().Position()), selection.coins, false);
        // Credited on opening, so UsePrize has nothing left to do for coins but leave.
        if (loaded) GameData::AddPresentCoins(selection.coins);
        break;
    case GiftType::Costume:
        if (dollModel.Get()) routines.push_back(StartRoutine(CostumeJump(dollModel)));
        unlockCostumes();
        break;
    case GiftType::Vehicle:
        if (vehicleModel.Get()) routines.push_back(StartRoutine(SettleVehicle(vehicleModel)));
        if (loaded && selection.vehicle >= 0) GameData::SetVehicleUnlocked(selection.vehicle);
        break;
    case GiftType::Bundle:
        if (vehicleModel.Get()) routines.push_back(StartRoutine(SettleVehicle(vehicleModel)));
        if (dollModel.Get()) routines.push_back(StartRoutine(CostumeJump(dollModel)));
        if (loaded && selection.vehicle >= 0) GameData::SetVehicleUnlocked(selection.vehicle);
        unlockCostumes();
        break;
    }
    // Granted and saved before the player chooses: closing the app now keeps the prize.
    if (loaded) {
        GameData::SetPresentForSeasonCollected();
        GameData::Save(false);
    }
    SetActive(youWon.Get(), true);
    SetActive(greetingsBanner.Get(), false);
    SetActive(accept.Get() ? &accept.Get()->Owner() : nullptr, true);
    SetActive(back.Get() ? &back.Get()->Owner() : nullptr, true);
    if (gift.Get()) {
        SetActive(resultBanner.Get(), true);
        SetActive(giftLabel.Get(), true);
        SetText(giftLabel.Get(), giftName);
        // Needs collected, set above. It works out the target size and height for Zoom, and leaves
        // the camera alone since zoomed is still false.
        CalculateOrthoSize();
        routines.push_back(StartRoutine(Zoom()));
    } else {
        SetActive(resultBanner.Get(), false);
        SetActive(giftLabel.Get(), false);
    }
    Gamepad::SetFirstButtonForNavigation(accept.Get());
}

// Puts the prize to use; the unlocking was done in OpenGift, so leaving by the back button loses
// nothing. For coins it does the same as the back button.
void GiftScreen::UsePrize() {
    if (leaving) return;
    if (giftType == GiftType::Coins) {
        OnBackPressed();
        return;
    }
    bool loaded = GameData::IsLoaded();
    auto cset = CostumeInfoSet::Instance();
    // Dresses the driver the costume belongs to and makes that driver the current one. Just the
    // first costume is put on; a second stays unlocked for later.
    auto equipCostume = [&] {
        int driver = cset ? cset->GetDriver(selection.costume1) : -1;
        if (!loaded || driver < 0) return;
        GameData::SetCostume(driver, selection.costume1);
        GameData::SetDriver(driver);
        Analytics::CostumeSelected(selection.costume1);
    };
    auto chooseVehicle = [&] {
        if (!loaded || selection.vehicle < 0) return;
        GameData::CancelTrial();
        GameData::SetVehicle(selection.vehicle);
        Analytics::VehicleSelected(selection.vehicle);
    };
    // Read before the switch, because chooseVehicle cancels the trial.
    bool trialDone = loaded && GameData::IsTrialComplete();
    switch (giftType) {
    case GiftType::Costume: equipCostume(); break;
    case GiftType::Vehicle: chooseVehicle(); break;
    case GiftType::Bundle:
        chooseVehicle();
        equipCostume();
        break;
    case GiftType::Coins: break;
    }
    StopScreenRoutines();
    if (loaded) GameData::Save(false);
    AudioManager::PlaySoundEffect(Sound::UI_Select);
    // A costume or bundle won after a completed trial asks for the vehicle selection; a plain
    // vehicle gift does not, as its vehicle has just been chosen.
    Leave(giftType != GiftType::Vehicle && trialDone, false);
}

void GiftScreen::OnBackPressed() {
    if (leaving) return;
    // Set before the fade begins, so a second press or UsePrize is ignored while the screen
    // darkens.
    leaving = true;
    // Deliberately not added to routines: FadeOutAndLeave calls StopScreenRoutines and would
    // otherwise stop itself before it leaves.
    StartRoutine(FadeOutAndLeave());
}

engine::Routine GiftScreen::FadeOutAndLeave() {
    engine::Ref<GiftScreen> self = this;
    // Shared between routine and callback, so the fade can still write to it if the routine has
    // ended early.
    auto faded = std::make_shared<bool>(false);
    Fader::FadeOut(0.2f, false, [faded] { *faded = true; });
    while (!*faded) {
        co_await engine::NextFrame{};
        // The screen may be destroyed during the wait, so it is looked up again before its members
        // are used.
        if (!self.Get()) co_return;
    }
    StopScreenRoutines();
    if (engine::SceneObject* g = giftUI.Get()) engine::SceneObject::Destroy(g);
    giftUI = nullptr;
    AudioManager::PlaySoundEffect(Sound::UI_Button_Back);
    AudioManager::DipMusic();
    leaving = false;
    // The screen is already dark, so the scene change is told not to fade again.
    Leave(false, true);
}

// The exit runs through the function held in leave; with none set, the screen just stays marked as
// leaving.
void GiftScreen::Leave(bool vehicleSelection, bool noFade) {
    leaving = true;
    if (leave) leave(vehicleSelection, noFade);
}

void GiftScreen::LoadNextScene(bool vehicleSelection, bool noFade) {
    GameManager* m = GameManager::instance.Get();
    if (!m) return;
    if (vehicleSelection) m->LoadVehicleSelectionScene(true, noFade);
    else m->GoToScene(GameManager::MAIN_SCENE, false, true, noFade);
}

void GiftScreen::StopScreenRoutines() {
    for (auto& r : routines) r.Stop();
    routines.clear();
}

bool GiftScreen::Landscape() const {
    GameManager* m = GameManager::instance.Get();
    if (m) return m->orientation == 3 || m->orientation == 4;
    // Without a game manager the screen's shape decides, and a square one counts as landscape.
    return engine::Screen::Width() >= engine::Screen::Height();
}

// Picks the camera's target by gift and orientation; a bundle uses the costume values. Before the
// opening it does nothing, during the zoom it updates just the targets, and after the zoom it also
// moves the camera, so a turn of the device takes effect at once.
void GiftScreen::CalculateOrthoSize() {
    if (!collected) return;
    bool landscape = Landscape();
    bool vehicle = giftType == GiftType::Vehicle;
    orthoSize = vehicle ? (landscape ? vehicleOrthoLandscape : vehicleOrthoPortrait)
                        : (landscape ? costumeOrthoLandscape : costumeOrthoPortrait);
    camYPos = vehicle ? (landscape ? vehicleYPosLandscape : vehicleYPosPortrait)
                      : (landscape ? costumeYPosLandscape : costumeYPosPortrait);
    if (!zoomed) return;
    if (engine::render::Camera* c = cam.Get()) {
        c->orthographicSize = orthoSize;
        glm::vec3 p = c->GetTransform().LocalPosition();
        c->GetTransform().SetLocalPosition({p.x, camYPos, p.z});
    }
}

// Blends the camera from where it stands to the target in one second of game time. With a start
// size of 6, a target of 4 and a curve value of 0.5, the size is 5.
engine::Routine GiftScreen::Zoom() {
    engine::Ref<engine::render::Camera> camera = cam;
    if (!camera.Get()) co_return;
    float startSize = camera.Get()->orthographicSize;
    float startY = camera.Get()->GetTransform().LocalPosition().y;
    for (float t = 0;;) {
        co_await engine::NextFrame{};
        engine::render::Camera* c = camera.Get();
        if (!c) co_return;
        t = std::min(1.0f, t + engine::Time::deltaTime);
        // Worked out anew on each pass, so turning the device in mid-zoom bends the move towards
        // the new target.
        CalculateOrthoSize();
        // Clamping stops the curve from overshooting. The camera lands on the target exactly when
        // the curve reaches 1 at t = 1.
        float a = std::clamp(zoomCurve.Evaluate(t), 0.0f, 1.0f);
        c->orthographicSize = startSize + a * (orthoSize - startSize);
        glm::vec3 p = c->GetTransform().LocalPosition();
        c->GetTransform().SetLocalPosition({p.x, startY + a * (camYPos - startY), p.z});
        if (t >= 1) break;
    }
    // From here on CalculateOrthoSize applies orientation changes to the camera itself.
    zoomed = true;
}

engine::Routine GiftScreen::SettleVehicle(engine::Ref<engine::SceneObject> vehicle) {
    // The vehicle drops onto the open present and settles there, then stays: a display copy
    // never meets the scene's physics, so the drop is drawn rather than simulated.
    engine::SceneObject* v = vehicle.Get();
    if (!v) co_return;
    glm::vec3 rest = v->GetTransform().LocalPosition();
    const float height = 1.6f, fall = 0.45f;
    v->GetTransform().SetLocalPosition(rest + glm::vec3(0, height, 0));
    for (float t = 0; t < 1.0f;) {
        co_await engine::NextFrame{};
        // The model may be destroyed between frames, so it is fetched again after each wait.
        engine::SceneObject* o = vehicle.Get();
        if (!o) co_return;
        t += engine::Time::deltaTime;
        float y;
        // The fall speeds up with the square of time: at t = 0.225, k is 0.5 and y is 1.6 * 0.75 =
        // 1.2, and y nears 0 as t nears 0.45.
        if (t < fall) {
            float k = t / fall;
            y = height * (1 - k * k);
        } else {
            // The rest of the second is mapped to 0..1. At t = 0.725, k is 0.5 and y is 0.18 * 1 *
            // 0.5 = 0.09; the height is zero at both ends, so the bounce joins the fall without a
            // jump.
            float k = std::min(1.0f, (t - fall) / (1.0f - fall));
            y = 0.18f * std::sin(k * 3.14159265f) * (1 - k);  // one small bounce
        }
        o->GetTransform().SetLocalPosition(rest + glm::vec3(0, y, 0));
    }
    if (engine::SceneObject* o = vehicle.Get()) o->GetTransform().SetLocalPosition(rest);
}

// Triggers the winning animation once per turn of the doll, when it has swung more than 150
// degrees away from world +z. It goes on until the doll is gone or StopScreenRoutines ends it.
engine::Routine GiftScreen::CostumeJump(engine::Ref<engine::SceneObject> doll) {
    engine::SceneObject* d = doll.Get();
    if (!d) co_return;
    // Starts the turn side-on, with the parent's z axis along world x. That is 90 degrees in the
    // measure below, so the first pass gets armed.
    if (engine::SceneObject* parent = d->Parent())
        parent->GetTransform().SetRotation(glm::quatLookAt(glm::vec3(-1, 0, 0), glm::vec3(0, 1, 0)));
    bool armed = false;  // the first pass needs the angle below 150 degrees first
    for (;;) {
        co_await engine::NextFrame{};
        engine::SceneObject* o = doll.Get();
        if (!o) co_return;
        glm::vec3 facing = o->GetTransform().Rotation() * glm::vec3(0, 0, 1);
        facing.y = 0;
        float len = glm::length(facing);
        // A doll facing straight up or down has no heading, and the division below would blow up,
        // so this frame is skipped.
        if (len < 1e-4f) continue;
        // The heading's angle to +z, from 0 to 180 whichever way the doll turns; z / len = -0.87
        // gives about 150.5. The clamp keeps rounding from pushing acos out of its range.
        float angle = glm::degrees(std::acos(std::clamp(facing.z / len, -1.0f, 1.0f)));
        // Fires once and then waits for the angle to drop below 150 again. Angles of 140, 151, 170
        // and 151 arm, fire, and do nothing twice; without the flag the trigger would be set in
        // each frame of the pass.
        if (angle > 150 && armed) {
            armed = false;
            if (auto* anim = o->GetComponentInChildren<engine::Animator>(true)) anim->SetTrigger("OnCostumeWon");
        } else if (angle < 150) {
            armed = true;
        }
    }
}

}  // namespace vg
