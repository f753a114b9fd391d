#include "run/GameManager.h"

#include "data/RankData.h"
#include "data/SeasonsBase.h"

#include "core/BridgeScene.h"
#include "core/Global.h"
#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioSource.h"
#include "engine/render/Light.h"
#include "engine/time/WallClock.h"
#include "run/AudioManager.h"
#include "run/IntroController.h"
#include "screens/menu/CustomizationManager.h"
#include "screens/shop/ShopManager.h"
#include "screens/run/CommonScreen.h"
#include "screens/run/GameOverScreen.h"
#include "services/Analytics.h"
#include "store/AdConfiguration.h"
#include "store/BonusPeriodHandler.h"
#include "services/TavrelMessages.h"
#include "ui/DeviceMargin.h"
#include "store/BannerAd.h"
#include "ui/UIBlocker.h"
#include "world/RespawnPoint.h"
#include "core/StartScreen.h"
#include "data/DriverInfo.h"
#include "data/GameData.h"
#include "data/ThemeInfo.h"
#include "data/GruvelThemeInfo.h"
#include "world/look/SkyboxRenderer.h"
#include "data/VehicleInfo.h"
#include "engine/input/Screen.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/random/Random.h"
#include "engine/render/Camera.h"
#include "engine/render/Renderer.h"
#include "engine/resources/ResourceFields.h"
#include "engine/resources/Template.h"
#include "engine/scene/Layers.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/time/Time.h"
#include "missions/GruvelMissions.h"
#include "replay/GruvelReplayManager.h"
#include "run/CameraManager.h"
#include "run/Cutscene.h"
#include "run/Driver.h"
#include "run/HeartBeatLightController.h"
#include "run/InputManager.h"
#include "run/TimeScaleController.h"
#include "run/Vehicle.h"
#include "run/VehicleAbilityManager.h"
#include "screens/run/HUDManager.h"
#include "services/DeepLinks.h"
#include "services/GruvelGlobal.h"
#include "ui/Fader.h"
#include "world/WorldBuilder.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(GameManager, "GameManager");

void GameManager::Describe(engine::Fields<GameManager>& f) {
    f.Field("cameraRigTemplate", &GameManager::cameraRigTemplate);
    f.Field("displayStandTemplate", &GameManager::displayStandTemplate);
    f.Field("autoStart", &GameManager::autoStart);
    f.Operation("StartGameIntro", &GameManager::StartGameIntro);
    f.Operation("GameEndProcess", &GameManager::GameEndProcess);
    f.Operation("HideVehicle", &GameManager::HideVehicle);
    f.Operation("ShowVehicle", &GameManager::ShowVehicle);
    f.Operation("HideUIVehicle", &GameManager::HideUIVehicle);
}

namespace {
engine::SceneObject* FindSceneObject(std::string_view name) { return engine::SceneObject::FindByName(name); }
}  // namespace

void GameManager::Awake() {
    vehicleLayer = engine::Layers::NameToLayer("Vehicle");
    hamsterLayer = engine::Layers::NameToLayer("HamsterBall");
    destructibleLayer = engine::Layers::NameToLayer("Destructible");
    collisionDisableCount = 0;
    if (vehicleLayer >= 0 && destructibleLayer >= 0) engine::Physics::IgnoreLayerCollision(vehicleLayer, destructibleLayer, false);
    if (!GameData::IsLoaded()) {
        // A game scene that wakes without a save goes back through the start-up.
        LoadSaveGame();
        engine::SceneManager::LoadScene(0);
        return;
    }
    gameStarted = false;
    SkyboxRenderer::ApplySkybox(-1);
    gameOver = false;
    introMode = true;
    instance = this;
    HUDManager::GoToScreen(HUDManager::None);
    engine::Time::targetFrameRate = 60;
    if (engine::SceneObject* parent = Owner().Parent()) mainLight = parent->FindChild("MainLight");
    if (!mainLight)
        if (engine::render::Light* sun = engine::render::Light::Main()) mainLight = &sun->Owner();
    if (engine::SceneObject* sun = mainLight.Get()) {
        mainLightXf = &sun->GetTransform();
        defualtLighting_eulerAngles = sun->GetTransform().LocalEulerAngles();
        if (auto* light = sun->GetComponent<engine::render::Light>()) {
            defualtLighting_color = light->color;
            defualtLighting_intensity = light->intensity;
        }
    }
    ApplyThemeLighting(ThemeInfo::current().get());
    if (engine::SceneObject* root = FindSceneObject("WorldRoot")) worldRoot = &root->GetTransform();
    if (WorldBuilder* builder = WorldBuilder::instance) worldBuilder = builder;

    // The scene's start places, a revive's too: the vehicle is made at the start of the road and
    // the road is built from there, whatever distance the revive then takes it to.
    if (engine::SceneObject* o = FindSceneObject("CarSpawnPoint")) spawnPos = o->GetTransform().Position();
    if (engine::SceneObject* o = FindSceneObject("StartPosition")) {
        startPos = o->GetTransform().Position();
        startRot = o->GetTransform().Rotation();
    }
    if (engine::SceneObject* o = FindSceneObject("CameraSpawnPosition")) {
        cameraSpawnPos = o->GetTransform().Position();
        cameraSpawnRot = o->GetTransform().Rotation();
        introCamera = o;
    }
    if (!reviving()) {
        day = engine::Random::Value() < 0.7f;
        if (heldDaylight) day = *heldDaylight;
    } else {
        day = revive->day;
        timeSinceLastThemeLightingChange = revive->timeSinceLastThemeLightingChange;
        firstThemeLightingChange = revive->firstThemeLightingChange;
    }
    dayTarget = day;
    daynight = day ? 0.0f : 1.0f;
    ApplyThemeLighting(ThemeInfo::current().get());

    // The player's vehicle and its driver.
    auto vehicles = VehicleInfoSet::Instance();
    int vehicleIndex = GameData::GetVehicle();
    // A watched replay drives the vehicle and rider it recorded.
    auto watched = GruvelReplayManager::PlayingReplay(false) ? GruvelReplayManager::nextReplay() : nullptr;
    if (watched) vehicleIndex = watched->vehicleID;
    if (!vehicles || !vehicles->GetData(vehicleIndex)) vehicleIndex = 0;
    const VehicleInfo* info = vehicles ? vehicles->GetData(vehicleIndex) : nullptr;
    auto tmpl = info ? info->LoadPrefab() : nullptr;
    if (tmpl) {
        engine::SceneObject* car = engine::Instantiate(*tmpl, spawnPos + glm::vec3(0, 0, 1), glm::quat(1, 0, 0, 0));
        if (Vehicle* v = car ? car->GetComponent<Vehicle>() : nullptr) {
            playerVehicle = v;
            v->vehicleInfo = info;
            auto drivers = DriverInfoSet::Instance();
            int driver = watched ? watched->driverID : GameData::GetDriver();
            if (!drivers || !drivers->GetData(driver)) driver = 0;
            v->SetDriverIndex(driver);
            if (engine::Rigidbody* body = v->rBody.Get()) body->SetIsKinematic(false);
        }
    } else {
        engine::LogError("no template for the vehicle " + std::to_string(vehicleIndex));
    }

    screenResolution = {static_cast<float>(engine::Screen::Width()), static_cast<float>(engine::Screen::Height())};
    CheckOrientation(true);
    bestDistanceAtStart = GameData::current ? GameData::current->travelledDistanceMax : 0.0f;
    CrashEffect::LoadInstances();
    currentConfig = {GameData::GetCostume(GameData::GetDriver()), vehicleIndex, ThemeInfo::currentIndex()};

    // The menu road loop runs under the vehicle until the launch (a run started at once shows no
    // menu, and the loop's props are drawn unseeded).
    if (!reviving() && (!startRunsAtOnce || playIntroInSessions)) {
        std::shared_ptr<engine::Template> loop;
        if (auto root = Global::ResourceRoot()) loop = engine::Resources::Load<engine::Template>(*root + "/Intro");
        Vehicle* v = playerVehicle.Get();
        if (loop && v) {
            engine::SceneObject* o = engine::Instantiate(*loop, spawnPos, glm::quat(1, 0, 0, 0));
            if (IntroController* c = o ? o->GetComponent<IntroController>() : nullptr) {
                intro = c;
                if (engine::Transform* root = worldRoot.Get()) o->GetTransform().SetParent(root, true);
                c->vehicle = v;
            }
        }
    }
    // A free head start and a free power-up scheduled for this run (none when a replay is
    // watched). A power-up other than armour waits on the run's screen as a stored ability, and
    // stays scheduled until the player uses it; armour is put on at the launch.
    if (!watched && !GruvelReplayManager::PlayingReplay(false)) {
        HeadStartLength = GameData::HasFreeHeadStart();
        if (HeadStartLength > 0) {
            HeadStartNow = 1;
            GameData::ScheduleFreeHeadStart(0);
        }
        const int free = GameData::HasFreePowerup();
        if (free != Vehicle::None && free != Vehicle::Armor && free >= 0 && free < Vehicle::GAME_ABILITY_COUNT) {
            auto ranks = RankData::Instance();
            VehicleAbilityManager::SetAdDuration(static_cast<Vehicle::Ability>(free), ranks ? ranks->GetPowerupsDuration() : 20.0f);
        }
    }
    GameOverServices::scheduleRevive = [] {
        if (GameManager* m = instance.Get()) m->ScheduleRevive();
        else revive = std::make_unique<ReviveData>();
    };

    // The start screen's Play begins the run; its screen changes reach the HUD.
    StartScreenServices::startGameIntro = [] {
        if (GameManager* m = instance.Get(); m && !gameStarted && introMode) m->StartGameIntro();
    };
    if (!StartScreenServices::goToScreen)
        StartScreenServices::goToScreen = [](int screen) { HUDManager::GoToScreen(static_cast<HUDManager::Screen>(screen)); };

    // The steering input lives on the persistent root; the start-up adds it when it builds one.
    if (!InputManager::instance) {
        engine::SceneObject* root = engine::SceneObject::FindByName("Global");
        if (!root) {
            root = engine::SceneObject::Create("Global");
            engine::SceneObject::KeepAcrossLoads(root);
        }
        root->AddComponent<InputManager>();
    }
    // So does the replay manager (once per process): every run is recorded, watched or raced.
    GruvelReplayManager::Create();
}

void GameManager::Start() {
    engine::Time::timeScale = 1;
    if (autoStart || startRunsAtOnce) StartRoutine(AutoStart());
}

engine::Routine GameManager::AutoStart() {
    co_await engine::NextFrame{};
    // The start screen first lets its interstitial show and close and starts its fade-in: going
    // on before would stop that wait with the screen and leave the run behind a black fader.
    engine::Ref<StartScreen> waiting;
    if (auto* hud = engine::SceneObject::FindByName("HUD"))
        if (engine::SceneObject* screen = hud->Find("Start")) waiting = screen->GetComponent<StartScreen>();
    while (waiting.Get() && waiting->Owner().ActiveInHierarchy() && !waiting->Settled()) co_await engine::NextFrame{};
    if (gameStarted || !introMode) co_return;
    // Play pressed for the player: the start screen goes as it does on Play.
    if (auto* start = engine::SceneObject::FindByName("HUD")) {
        if (engine::SceneObject* screen = start->Find("Start")) screen->SetActive(false);
    }
    StartGameIntro();
}

void GameManager::OnEnable() {
    onZeroSections = WorldBuilder::OnZeroSections.Subscribe([this](float shift) { OnZeroSections(shift); });
    onCutsceneEnded = Cutscene::onCutSceneEnded.Subscribe([this] {
        if (!gameStarted) StartGame();
    });
}

void GameManager::OnDisable() {
    onZeroSections = {};
    onCutsceneEnded = {};
}

void GameManager::OnApplicationPause(bool p) {
    if (!p) {
        // Back from the background: a long absence is a new session, and may show the app-open ad.
        engine::TimeSpan away = engine::WallClock::UtcNow() - AdConfiguration::lastAdTime;
        double minutes = away.TotalMinutes();
        if (minutes > 30) GameData::StartSession();
        bool adsOn = !AdConfiguration::hasPaidToRemoveAds || !AdConfiguration::hasPaidToRemoveAds();
        if (minutes > AdConfiguration::minimumMinutesOpenAd && adsOn) OpenAd::ShowAd();
    }
    AdConfiguration::OnApplicationPause(p);
    if (p && HUDManager::CurrentScreen() == HUDManager::Game) Pause();
    onApplicationPause.Raise(p);
}

void GameManager::OnApplicationQuit() {
    GameOverScreen::SettleEndedRun();
    InterstitialAd::CleanUp();
    GameData::Save(true);
}

void GameManager::OnDestroy() {
    if (instance.Get() == this) instance.Reset();
}

void GameManager::Update() {
    CheckOrientation(false);
    if (HeadStartNow > 0 && gameStarted) UpdateHeadstart();
    // The screens in front of the run (game, crash, game over) move the light on; the start
    // screen moves it itself.
    switch (HUDManager::CurrentScreen()) {
        case HUDManager::None:
        case HUDManager::Game:
        case HUDManager::Crashed:
        case HUDManager::GameOver: UpdateThemeLighting(); break;
        default: break;
    }
    // The safe-area and banner margins are applied again every 30 s of game time, from the first frame.
    timeTillForcebannerAdCheck -= engine::Time::deltaTime;
    if (timeTillForcebannerAdCheck < 0) {
        timeTillForcebannerAdCheck = 30;
        DeviceMargin::Refresh();
    }
    bonusCheckIn -= engine::Time::unscaledDeltaTime;
    if (bonusCheckIn < 0) {
        bonusCheckIn = 1;
        ProcessBonusPeriods();
    }
    timeSinceSceneChange += engine::Time::unscaledDeltaTime;
    if (timeSinceSceneChange > 0.25f) {
        GruvelGlobal::RegisterDeeplinkHandlers();
        DeepLinks::DoDeepPendingDeeplinks();
    }
}

void GameManager::CheckOrientation(bool forceUpdate) {
    glm::vec2 size{static_cast<float>(engine::Screen::Width()), static_cast<float>(engine::Screen::Height())};
    if (!forceUpdate && size == screenResolution) return;
    int oldOrientation = orientation;
    glm::vec2 oldResolution = screenResolution;
    screenResolution = size;
    int o = static_cast<int>(engine::Screen::Orientation());
    orientation = o == 1 ? 3 : o;
    glm::vec2 d = oldResolution - size;
    if (orientation == oldOrientation && glm::dot(d, d) < 9.9999994e-11f && !forceUpdate) return;
    onOrientationChanged.Raise();
}

void GameManager::StartGameIntro() {
    HUDManager::GoToScreen(HUDManager::Intro);
    Vehicle* v = playerVehicle.Get();
    Driver* driver = v ? v->myDriver.Get() : nullptr;
    engine::Transform* target = driver && driver->mainBody ? &driver->mainBody->GetTransform() : (v ? v->xForm.Get() : nullptr);
    onBeforeWorldBuilder.Raise();
    if (WorldBuilder* builder = worldBuilder.Get()) builder->StartBuild(target);
    onAfterWorldBuilder.Raise();
    GruvelReplayManager::revived = reviving();
    const bool cutscene = onStartCutScene.HasListeners() && (!startRunsAtOnce || playIntroInSessions);
    if (reviving() || !cutscene) {
        AudioManager::StartMusic(0);
        StartGame();
    } else {
        CommonScreen::HideUI();
        onStartCutScene.Raise();
    }
    if (GameManager* m = instance.Get()) m->currentConfig = {};
}

void GameManager::StartGame() {
    Vehicle* v = playerVehicle.Get();
    if (!v) return;
    engine::SceneObject& car = v->Owner();
    engine::SceneObject* camTarget = car.Find("Body/CamTarget");
    engine::SceneObject* cockpitMount = car.Find("Body/CockpitCameraPosition");
    if (engine::SceneObject* intro = introCamera.Get())
        if (auto* cam = intro->GetComponent<engine::render::Camera>()) cam->SetEnabled(false);
    if (cameraRigTemplate) {
        engine::SceneObject* rig = engine::Instantiate(*cameraRigTemplate, cameraSpawnPos, cameraSpawnRot);
        if (CameraManager* cm = rig ? rig->GetComponent<CameraManager>() : nullptr) {
            cm->target = camTarget ? &camTarget->GetTransform() : v->xForm.Get();
            cm->myVehicle = v;
            if (cockpitMount) cm->cockpitPosition = &cockpitMount->GetTransform();
            rig->GetTransform().SetPositionAndRotation(cameraSpawnPos, cameraSpawnRot);
        }
    }
    v->GameStarted();
    v->MoveVehicle(startPos, glm::quat(1, 0, 0, 0));
    if (engine::Rigidbody* body = v->rBody.Get()) {
        body->SetVelocity(GetTransform().Forward() * v->startVelocity);
        v->lastVelocity = body->Velocity();
    }
    if (reviving()) {
        // Back on the road where the run crashed: the road is built out to the crash and the
        // vehicle stands at the last respawn point behind it.
        // The run's distance counts from the start position, on the road as first built.
        float originZ = 0;
        if (engine::SceneObject* o = FindSceneObject("StartPosition")) originZ = o->GetTransform().Position().z;
        // The transforms move with it, so the road builder's target (the rider) is there at once.
        const float crashZ = originZ + GameData::travelledDistance;
        v->MoveBody({0, 0, crashZ}, glm::quat(1, 0, 0, 0));
        if (WorldBuilder* builder = worldBuilder.Get()) {
            builder->SkipBehindTarget();  // the sections behind are drawn, not placed
            builder->StartBuild();
        }
        if (engine::Transform* point = RespawnPoint::GetLastRespawnPoint(crashZ)) {
            spawnPos = startPos = point->Position();
            startRot = point->Rotation();
            v->MoveVehicle(startPos, startRot);
            if (engine::Rigidbody* body = v->rBody.Get()) body->SetVelocity(startRot * glm::vec3(0, 0, v->startVelocity));
        }
    }
    ToggleIntro(false);
    introMode = false;
    gameStarted = true;
    if (reviving()) {
        // The countdown screen raises the start when it ends (OnReviveCompleted).
        HUDManager::GoToScreen(HUDManager::ReviveStart);
    } else {
        onGameStarted.Raise();
        pickupRecorder.clear();
        // A missions round lasts from a run's launch to its game-over screen; a revived run
        // continues its round and a watched replay plays none.
        if (!GruvelReplayManager::PlayingReplay(false)) {
            GruvelMissions::StartRound();
            GameOverScreen::runResultsOwed = true;
        }
    }
    revive.reset();
    VehicleAbilityManager::SetupAbilities();
    // A watched replay stays on the Crashed screen the replay manager put it on.
    const bool watching = GruvelReplayManager::PlayingReplay(false);
    if (HUDManager::CurrentScreen() != HUDManager::ReviveStart && !watching) HUDManager::GoToScreen(HUDManager::Game);
    // The save's free rewards are the player's: a watched replay neither gets nor spends them.
    if (!watching && GameData::current && GameData::HasFreePowerup() == Vehicle::Armor) {
        if (VehicleAbilityManager* abilities = VehicleAbilityManager::instance.Get())
            for (int i = 0; i < GameData::FreePowerupCount(); ++i) abilities->ActivateAbility(Vehicle::Armor, 0);
        GameData::ScheduleFreePowerup(Vehicle::None, 0);
    }
    if (!watching && GameData::current) {
        int effect = GameData::current->freeCrashEffect;
        if (effect >= CrashEffect::HamsterBall && effect <= CrashEffect::BombBoost) {
            if (Driver* d = v->myDriver.Get()) d->AddCrashEffect(CrashEffect::Name(static_cast<CrashEffect::Effect>(effect)), false);
        } else if (effect != CrashEffect::None) {
            GameData::current->freeCrashEffect = CrashEffect::None;  // a value no effect has
        }
    }
    if (WorldBuilder* builder = worldBuilder.Get()) builder->shouldZeroSections = true;
    GruvelReplayManager::ChangeDayNight(dayTarget);
}

void GameManager::OnReviveCompleted() {
    HUDManager::GoToScreen(HUDManager::Game);
    onGameStarted.Raise();
}

void GameManager::OnZeroSections(float shift) {
    GruvelReplayManager::NotifyOnGameEnd();
    Vehicle* v = playerVehicle.Get();
    if (!v) return;
    if (Driver* d = v->myDriver.Get()) d->startTravelledDistance += shift;
    glm::vec3 back = GetTransform().Forward() * shift;
    if (engine::Rigidbody* body = v->rBody.Get()) body->SetPosition(body->Position() - back);
    if (Headstarting()) HeadStartTarget -= back;
}

void GameManager::Pause() {
    paused = !paused;
    (paused ? onPaused : onUnPaused).Raise();
}

void GameManager::ScreenshotMode() {
    screenshotMode = !screenshotMode;
    onScreenShotToggled.Raise();
}

void GameManager::GameEndProcess() {
    // A run closed for a revive keeps its statistics: the revived run goes on counting them.
    if (!reviving()) GameData::ResetSessionStats();
    paused = false;
    gameStarted = false;
    engine::Time::timeScale = 1;
    // The run's replay work ends, and the replays it kept are let go: the next run records anew
    // (or plays what the hub queued, or stays idle after a revive).
    GruvelReplayManager::NotifyOnGameEnd();
    GruvelReplayManager::AbsoluteEnd();
}

CrashEffect::Effect GameManager::currentCrashEffect() const {
    Vehicle* v = playerVehicle.Get();
    Driver* d = v ? v->myDriver.Get() : nullptr;
    return d ? d->crashEffect : CrashEffect::None;
}

void GameManager::HideVehicle() {
    if (Vehicle* v = playerVehicle.Get()) v->Owner().SetActive(false);
    if (AudioManager* audio = AudioManager::instance.Get())
        if (engine::SceneObject* ambience = audio->ambience.Get()) ambience->SetActive(false);
}

void GameManager::ShowVehicle() {
    if (Vehicle* v = playerVehicle.Get()) v->Owner().SetActive(true);
    if (AudioManager* audio = AudioManager::instance.Get()) {
        if (engine::SceneObject* ambience = audio->ambience.Get()) ambience->SetActive(true);
        // Switched off, the loop stopped: it starts again with its scene.
        if (engine::AudioSource* loop = audio->ambienceSource.Get(); loop && loop->clip && !loop->IsPlaying()) loop->Play();
    }
}

void GameManager::CreatUIVehicle(int carIndex, bool showCrate) {
    auto vehicles = VehicleInfoSet::Instance();
    const VehicleInfo* info = vehicles ? vehicles->GetData(carIndex) : nullptr;
    if (!displayStandTemplate || !info) return;
    engine::SceneObject* stand = engine::Instantiate(*displayStandTemplate, GetTransform().Position(), GetTransform().Rotation());
    currentUIVehicleRoot = stand;
    engine::SceneObject* root = stand ? stand->Find("VehicleRoot") : nullptr;
    auto tmpl = info->LoadPrefab();
    if (!root || !tmpl) return;
    engine::SceneObject* car = engine::Instantiate(*tmpl, root->GetTransform().Position(), root->GetTransform().Rotation(), root);
    currentUICar = car;
    if (!car) return;
    int ui = engine::Layers::NameToLayer("UI");
    for (auto* r : car->GetComponentsInChildren<engine::render::MeshRenderer>(true))
        if (ui >= 0) r->Owner().SetLayer(ui);
    if (auto* body = car->GetComponentInChildren<engine::Rigidbody>(true)) body->SetIsKinematic(true);
    if (engine::SceneObject* crate = root->Find("CarCrate")) crate->SetActive(showCrate);
}

void GameManager::HideUIVehicle() {
    if (engine::SceneObject* stand = currentUIVehicleRoot.Get()) stand->SetActive(false);
}

engine::SceneObject* GameManager::CreateGhost(const engine::Template& ghost) {
    GameManager* m = instance.Get();
    return engine::Instantiate(ghost, m ? m->spawnPos : glm::vec3(0), glm::quat(1, 0, 0, 0));
}

void GameManager::SetPropCollisionsEnabled(bool enable) {
    if (enable) {
        if (collisionDisableCount == 0) return;
        if (--collisionDisableCount > 0) return;
    } else if (++collisionDisableCount > 1) {
        return;
    }
    bool ignore = !enable;
    if (vehicleLayer >= 0 && destructibleLayer >= 0) engine::Physics::IgnoreLayerCollision(vehicleLayer, destructibleLayer, ignore);
    if (hamsterLayer >= 0 && destructibleLayer >= 0) engine::Physics::IgnoreLayerCollision(hamsterLayer, destructibleLayer, ignore);
}

int GameManager::GetThemeOverrideForVehicle(int vehicleID) {
    auto vehicles = VehicleInfoSet::Instance();
    const VehicleInfo* v = vehicles ? vehicles->GetData(vehicleID) : nullptr;
    return v && v->themeOverride >= 0 ? v->themeOverride : -1;
}

void GameManager::LoadSaveGame() {
    if (gameLoaded) return;
    // A save made just now is a new player's: the interstitials wait for the first-time limits.
    if (!GameData::Load() && GameData::IsNewSaveGame()) AdConfiguration::SetFirstTimePlayerAds();
    gameLoaded = true;
    // Once per process: how far the loaded profile has come.
    if (GameData::current) {
        Analytics::LogStartup(GameData::current->creationDate, static_cast<int>(GameData::GetTravelledDistanceTotal()),
                              GameData::GetTotalCoinCount(), static_cast<int>(GameData::CostumesOwned(true) * 100),
                              static_cast<int>(GameData::VehiclesOwned(true) * 100));
    }
    GameData::ActivateBonusPeriodHandlers();
    // A server bonus period asks the player through the message dialog of the screen in front.
    BonusPeriodHandler::onShowDialog = [](std::shared_ptr<TavrelMessages::Popup> popup) {
        if (popup) TavrelMessages::ShowPopup(*popup);
    };
}

void GameManager::ProcessBonusPeriods() {
    // Only while a screen can show a period's popup: a popup nobody saw would count as seen.
    if (!TavrelMessages::showPopup.HasListeners() || !BonusPeriodHandler::onShowDialog) return;
    std::vector<std::string> ids;
    for (const auto& [id, period] : BonusPeriodHandler::periods) ids.push_back(id);
    for (const std::string& id : ids) BonusPeriodHandler::Process(id, false);
}

void GameManager::ConfigureNextScene(bool asNewLevel) {
    // A season starting now prefers its own world for this level.
    if (asNewLevel) SeasonsBase::Update();
    int ghostTheme = GruvelReplayManager::GetThemeForGhost();
    if (ghostTheme >= 0) {
        ThemeInfo::SetTheme(ghostTheme);
        return;
    }
    if (!asNewLevel) return;
    // A pending choice (the garage's, a season's start, the first launch's theme 0) is used once;
    // otherwise the next world in the rotation.
    if (int preferred = ThemeInfo::GetThemePreference(); preferred != -1) {
        ThemeInfo::SetTheme(preferred);
        ThemeInfo::SetThemePreference(-1);
    } else if (!sessionKeepsItsWorld) {
        ThemeInfo::SetTheme(GruvelThemeInfo::GetRandomTheme());
    }
}

void GameManager::GoToScene(int scene, bool /*noAd*/, bool changeTheme, bool noFade) {
    // A second request during the fade would load twice.
    if (sceneChangePending) return;
    sceneChangePending = true;
    engine::Ref<GameManager> self = this;
    auto complete = [self, scene, changeTheme] {
        ConfigureNextScene(changeTheme);
        const int keep = ThemeInfo::currentIndex();
        // The shop's backdrop copy goes with the scene it was built in.
        if (ShopManager* shop = ShopManager::instance.Get()) shop->CleanUp();
        if (GameManager* m = self.Get()) {
            m->ToggleIntro(false);
            if (WorldBuilder* builder = m->worldBuilder.Get()) builder->CleanUpScene();
        }
        if (SkyboxRenderer::lowMemoryDevice && SkyboxRenderer::lowMemoryDevice()) {
            SkyboxRenderer::Unload(keep);
            WorldBuilder::ThemeTearDown();
            WorldBuilder::UnloadSectionMeshes(keep);
        } else {
            SkyboxRenderer::LoadFromResources(keep, true);
        }
        BridgeScene::LoadNext(scene);
    };
    // The fader is made on demand, so there always is one to fade through.
    if (noFade) complete();
    else Fader::FadeOut(0.15f, true, complete);
}

void GameManager::ScheduleRevive() {
    revive = std::make_unique<ReviveData>();
    revive->day = day;
    revive->timeSinceLastThemeLightingChange = timeSinceLastThemeLightingChange;
    revive->firstThemeLightingChange = firstThemeLightingChange;
}

void GameManager::LoadVehicleSelectionScene(bool changeTheme, bool noFade) {
    CustomizationManager::openTo = CustomizationManager::State::Vehicles;
    GoToScene(SELECTION_SCENE, false, changeTheme, noFade);
}

void GameManager::LoadCostumeSelectionScene(bool changeTheme) {
    CustomizationManager::openTo = CustomizationManager::State::Costumes;
    GoToScene(SELECTION_SCENE, false, changeTheme, false);
}

void GameManager::LoadThemeSelectionScene(bool changeTheme) {
    CustomizationManager::openTo = CustomizationManager::State::Themes;
    GoToScene(SELECTION_SCENE, false, changeTheme, false);
}

void GameManager::LoadShop(int shopState) {
    ShopManager::state = ShopManager::State(std::clamp(shopState, 0, ShopManager::kTabCount));
    GoToScene(SHOP_SCENE, false, false, false);
}

void GameManager::ToggleIntro(bool active) {
    if (IntroController* c = intro.Get()) c->Owner().SetActive(active);
}

void GameManager::TriggerGameStart() {
    GameManager* m = instance.Get();
    if (!m) return;
    GameConfig now{GameData::GetCostume(GameData::GetDriver()), GameData::GetVehicle(), ThemeInfo::currentIndex()};
    if (!(now == m->currentConfig)) m->StartRoutine(m->RestartRoutine());
    else m->StartRoutine(m->StartRoutineFromMenu());
}

engine::Routine GameManager::RestartRoutine() {
    co_await engine::NextFrame{};
    StartScreen::quickStart = true;
    GoToScene(MAIN_SCENE, false, true, true);
}

engine::Routine GameManager::StartRoutineFromMenu() {
    ShowVehicle();
    co_await engine::NextFrame{};
    co_await engine::NextFrame{};
    if (!gameStarted && introMode) StartGameIntro();
}

void GameManager::Restack(engine::render::Camera& cam) const {
    cam.stack.clear();
    for (const auto& ui : uiCameras)
        if (ui.Get() && ui.Get() != &cam) cam.stack.push_back(ui);
}

void GameManager::AddUiCamera(engine::render::Camera* cam) {
    if (!cam) return;
    uiCameras.emplace_back(cam);
    if (engine::render::Camera* active = activeCamera.Get()) Restack(*active);
}

void GameManager::RemoveUiCamera(engine::render::Camera* cam) {
    std::erase_if(uiCameras, [cam](const engine::Ref<engine::render::Camera>& c) { return c.Get() == cam || !c.Get(); });
    if (engine::render::Camera* active = activeCamera.Get()) Restack(*active);
}

void GameManager::AddActiveCamera(engine::render::Camera* cam) {
    GameManager* m = instance.Get();
    if (!m) return;
    m->activeCamera = cam;
    if (cam) m->Restack(*cam);
    LensflareRig::SetCamera(cam);
}

void GameManager::RemoveActiveCamera(engine::render::Camera* cam) {
    GameManager* m = instance.Get();
    if (!m || !cam || m->activeCamera.Get() != cam) return;
    m->activeCamera = nullptr;
    cam->stack.clear();
    LensflareRig::SetCamera(nullptr);
}

void GameManager::MuteGame() {
    if (muted) return;
    muted = true;
    frameRateBeforeMute = engine::Time::targetFrameRate;
    if (TimeScaleController* t = TimeScaleController::instance.Get()) {
        bPausedBeforeMute = t->isPaused();
        t->Pause();
    }
    engine::Time::targetFrameRate = 10;
    engine::AudioListener::volume = 0;
    UIBlocker::Show();
}

void GameManager::UnmuteGame() {
    if (!muted) return;
    muted = false;
    if (TimeScaleController* t = TimeScaleController::instance.Get(); t && !bPausedBeforeMute) t->UnPause();
    engine::Time::targetFrameRate = frameRateBeforeMute;
    AudioManager* audio = AudioManager::instance.Get();
    engine::AudioListener::volume = !audio || audio->soundEnabled ? 1.0f : 0.0f;
    UIBlocker::Hide();
}

void GameManager::ShowBannerAd(bool forceAds) {
    if (forceAds || !GameData::adsRemoved) BannerAd::ShowBanner(0, 1);
}

void GameManager::ResetForTests() {
    gameStarted = gameOver = gameLoaded = gameVersionLocked = introMode = startRunsAtOnce = playIntroInSessions = sessionKeepsItsWorld = false;
    heldDaylight.reset();
    HeadStartNow = 0;
    collisionDisableCount = 0;
    bPausedBeforeMute = false;
    revive.reset();
    if (muted) UnmuteGame();
}

}  // namespace vg
