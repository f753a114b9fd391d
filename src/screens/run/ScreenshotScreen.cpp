/*
 * Runs a photo mode: it follows the driver's head with a camera rig, takes a square picture and
 * lets the player share or discard it. OnEnable makes the render target and, where none is
 * assigned, the rig; OnDisable releases them and deletes the file. TakeShot starts the Capture
 * routine, which renders, reads back and writes a JPEG over several frames. shareState splits the
 * screen in two: while false the player frames and shoots, and while true the picture waits and
 * the rig stops following the head.
 */
#include "screens/run/ScreenshotScreen.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "core/Android.h"
#include "core/Global.h"
#include "core/TavrelIO.h"
#include "core/Translation.h"
#include "engine/audio/AudioSource.h"
#include "engine/input/Screen.h"
#include "engine/io/Files.h"
#include "engine/render/Camera.h"
#include "engine/render/Image.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Texture.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/Layers.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/SceneObject.h"
#include "engine/text/Format.h"
#include "engine/time/Time.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RenderBridge.h"
#include "run/AudioManager.h"
#include "run/CameraManager.h"
#include "run/ScreenShotCameraController.h"
#include "run/Driver.h"
#include "run/GameManager.h"
#include "run/Vehicle.h"
#include "screens/run/CommonScreen.h"
#include "screens/run/TimeControlButton.h"
#include "services/Analytics.h"
#include "services/CloudConfig.h"
#include "ui/Gamepad.h"
#include "ui/LayoutScalers.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(ScreenshotScreen, "ScreenshotScreen");

namespace {
using Sound = AudioManager::SoundType;
// Gives null when the root, the path or the Button component is missing; Awake then leaves out
// that button's handler.
engine::ui::Button* ButtonAt(engine::SceneObject* root, const char* path) {
    engine::SceneObject* o = root ? root->Find(path) : nullptr;
    return o ? o->GetComponent<engine::ui::Button>() : nullptr;
}
void ShowButton(const engine::Ref<engine::ui::Button>& b, bool on) {
    // ActiveSelf is the object's own switch, so a button under a hidden landscape or portrait root
    // still gets the right state for when that root is shown.
    if (auto* p = b.Get(); p && p->Owner().ActiveSelf() != on) p->Owner().SetActive(on);
}
void Interactable(const engine::Ref<engine::ui::Button>& b, bool on) {
    if (auto* p = b.Get()) p->SetInteractable(on);
}
Driver* PlayerDriver() {
    GameManager* m = GameManager::instance.Get();
    Vehicle* v = m ? m->playerVehicle.Get() : nullptr;
    return v ? v->myDriver.Get() : nullptr;
}
bool PlayerCrashed() {
    GameManager* m = GameManager::instance.Get();
    Vehicle* v = m ? m->playerVehicle.Get() : nullptr;
    // Going off a cliff counts as a crash here. OnDisable uses this to leave the music off after a
    // run that has ended.
    return v && (v->crashed || v->cliffed);
}
}  // namespace

void ScreenshotScreen::Describe(engine::Fields<ScreenshotScreen>& f) {
    f.Field("followRate", &ScreenshotScreen::followRate);
    f.Field("renderCameraRoot", &ScreenshotScreen::renderCameraRoot);
    f.Field("flash", &ScreenshotScreen::flash);
    f.Field("capturedImagePreview", &ScreenshotScreen::capturedImagePreview);
    f.Field("mainCamera", &ScreenshotScreen::mainCamera);
    f.Field("uiCamera", &ScreenshotScreen::uiCamera);
    f.Field("sound", &ScreenshotScreen::sound);
    f.Field("portraitRoot", &ScreenshotScreen::portraitRoot);
    f.Field("cameraButton_PT", &ScreenshotScreen::cameraButton_PT);
    f.Field("advanceButton_PT", &ScreenshotScreen::advanceButton_PT);
    f.Field("shareButton_PT", &ScreenshotScreen::shareButton_PT);
    f.Field("discardButton_PT", &ScreenshotScreen::discardButton_PT);
}

std::string ScreenshotScreen::PhotoPath() { return TavrelIO::TemporaryCachePath() + kPhotoFileName; }

std::string ScreenshotScreen::ShareText() {
    std::string text = engine::Format("Rolling downhill with no brakes in Vorny Gruvel {0} {1}", {kHashtag, kWebPage});
    // A remote text replaces the built-in line whole, hashtag and web page included; an absent or
    // empty one leaves it in place.
    if (std::optional<std::string> remote = CloudConfig::GetImageShareText(); remote && !remote->empty())
        text = Translation::Str(remote);
    return text;
}

void ScreenshotScreen::Awake() {
    instance = this;
    engine::SceneObject* margins = Owner().FindChild("Margins");
    // The paths below start from Margins where the layout has it, otherwise from the screen's own
    // object.
    engine::SceneObject* root = margins ? margins : &Owner();
    previewRect = root->Find("Rect");
    if (auto* canvas = Owner().GetComponentInParent<engine::ui::Canvas>(true)) myCanvas = canvas;
    resumeButton = ButtonAt(root, "Resume");
    landscapeRoot = root->Find("LandscapeButtons");
    cameraButton_LS = ButtonAt(landscapeRoot.Get(), "Camera");
    shareButton_LS = ButtonAt(landscapeRoot.Get(), "Share");
    advanceButton_LS = ButtonAt(landscapeRoot.Get(), "Advance");
    discardButton_LS = ButtonAt(landscapeRoot.Get(), "Discard");
    // A flash or preview assigned as a field wins; the lookup by path fills in only an empty one.
    if (!flash.Get()) flash = root->Find("Flash");
    if (!capturedImagePreview.Get()) {
        if (engine::SceneObject* o = root->Find("Flash/Preview")) capturedImagePreview = o->GetComponent<engine::ui::RawImage>();
    }
    // These handlers are permanent, so they are added in Awake. In OnEnable, each opening of photo
    // mode would add another copy and one press would act several times.
    if (auto* b = resumeButton.Get()) b->onClick.SubscribeForever([this] { Resume(); });
    for (auto* b : {cameraButton_LS.Get(), cameraButton_PT.Get()}) {
        if (b) b->onClick.SubscribeForever([this] { TakeShot(); });
    }
    for (auto* b : {shareButton_LS.Get(), shareButton_PT.Get()}) {
        if (b) b->onClick.SubscribeForever([this] { OnShareClicked(); });
    }
    for (auto* b : {discardButton_LS.Get(), discardButton_PT.Get()}) {
        if (b) b->onClick.SubscribeForever([this] {
            AudioManager::PlaySoundEffect(Sound::UI_Button_Back);
            Discard();
        });
    }
    // Advance steps the frozen moment on by a frame's worth of the run.
    for (auto* b : {advanceButton_LS.Get(), advanceButton_PT.Get()}) {
        if (b) b->onClick.SubscribeForever([] { AudioManager::PlaySoundEffect(Sound::UI_Select); });
    }
}

void ScreenshotScreen::OnDestroy() {
    // Clears the pointer only if it still names this screen, so a newer one that has taken it over
    // stays registered.
    if (instance.Get() == this) instance = nullptr;
}

void ScreenshotScreen::OnEnable() {
    CommonScreen::HideUI();
    renderTarget = std::make_shared<engine::render::RenderTexture>(kPhotoSize, kPhotoSize, 24, 4);
    AudioManager::StopMusic();
    ShowButton(shareButton_LS, false);
    shareState = false;
    // The head has to be found before the rig is built, because BuildPhotoRig places the root at
    // its position.
    if (Driver* d = PlayerDriver()) driverHead = d->head.Get();
    if (!renderCameraRoot.Get()) BuildPhotoRig();
    if (auto* rig = renderCameraRoot.Get()) {
        cameraRootXForm = &rig->GetTransform();
        // Jumps straight to the head, so a rig kept from an earlier opening does not glide in from
        // its old place through LateUpdate.
        if (auto* head = driverHead.Get()) rig->GetTransform().SetPosition(head->Position());
        rig->SetActive(true);
    }
    Gamepad::SetFirstButtonForNavigation(resumeButton.Get());
    if (auto* cam = mainCamera.Get()) {
        int ui = engine::Layers::NameToLayer("UI");
        // A negative layer is skipped because shifting by a negative count is undefined. With UI
        // on layer 5, for example, the mask becomes 0xFFFFFFDF: every layer but that one, which
        // keeps the interface out of the photo.
        if (ui >= 0) cam->cullingMask.bits = ~(1u << ui);
    }
    SetButtonsReadyToShare(false);
}

void ScreenshotScreen::OnDisable() {
    // A stopped routine never reaches its own reset of takingShot, so the flag is cleared here;
    // otherwise TakeShot would refuse every shot at the next opening.
    StopRoutine(captureRoutine);
    takingShot = false;
    CommonScreen::ShowUI();
    if (!PlayerCrashed()) AudioManager::StartMusic(0);
    if (renderCameraRoot.Get()) Discard();
    else shareState = false;
    if (auto* preview = capturedImagePreview.Get()) preview->SetTexture({});
    capturedTexture.reset();
    engine::Files::Delete(PhotoPath());
    renderTarget.reset();
    // Only BuildPhotoRig sets ownRig, so a rig assigned through the fields survives. The
    // references into a built rig are cleared along with it, and the empty renderCameraRoot makes
    // the next OnEnable build a new one.
    if (auto* rig = ownRig.Get()) {
        engine::SceneObject::Destroy(rig);
        ownRig = nullptr;
        renderCameraRoot = nullptr;
        mainCamera = nullptr;
        cameraRootXForm = nullptr;
    }
}

void ScreenshotScreen::BuildPhotoRig() {
    // The run's cameras are switched off in photo mode; the photo camera orbits a pivot that
    // rides with the rider's head, drawing as the run's view did.
    engine::render::Camera* view = CameraManager::activeCamera.Get();
    // With no run camera and no main camera there are no settings to copy, so no rig is made and
    // the screen goes on without one.
    if (!view) view = engine::render::Camera::Main();
    if (!view) return;
    engine::SceneObject* root = engine::SceneObject::Create("PhotoCameraRoot");
    engine::Transform* head = driverHead.Get();
    root->GetTransform().SetPosition(head ? head->Position() : view->GetTransform().Position());
    engine::SceneObject* pivot = engine::SceneObject::Create("Pivot", root);
    engine::SceneObject* eye = engine::SceneObject::Create("Camera", pivot);
    auto& cam = eye->AddComponent<engine::render::Camera>();
    cam.fieldOfView = view->fieldOfView;
    cam.nearClip = view->nearClip;
    cam.farClip = view->farClip;
    cam.clearFlags = view->clearFlags;
    cam.backgroundColor = view->backgroundColor;
    cam.cullingMask = view->cullingMask;
    cam.layerCullDistances = view->layerCullDistances;
    cam.depth = view->depth;
    // The root is off while the orbit controller is added and given its collision mask; OnEnable
    // turns it on once everything is set.
    root->SetActive(false);
    auto& orbit = root->AddComponent<ScreenShotCameraController>();
    orbit.collisionMask = engine::Layers::GetMask({"Ground", "Default"});
    ownRig = root;
    renderCameraRoot = root;
    mainCamera = &cam;
}

// Without a rig camera the photo is taken through the run's own view, which is one reason Capture
// must put the camera's old target back.
engine::render::Camera* ScreenshotScreen::PhotoCamera() const {
    if (auto* cam = mainCamera.Get()) return cam;
    if (auto* cam = CameraManager::activeCamera.Get()) return cam;
    return engine::render::Camera::Main();
}

void ScreenshotScreen::LateUpdate() {
    if (shareState) return;
    auto* root = cameraRootXForm.Get();
    auto* head = driverHead.Get();
    if (!root || !head) return;
    // Covers a share of the remaining distance each frame, and the clamp keeps a long frame from
    // overshooting the head. With a followRate of 5 and a frame of 0.02 s, t is 0.1, so a gap of 2
    // units shrinks to 1.8. Unscaled time keeps the rig moving even when game time is stopped.
    float t = std::clamp(engine::Time::unscaledDeltaTime * followRate, 0.0f, 1.0f);
    root->SetPosition(root->Position() + (head->Position() - root->Position()) * t);
}

void ScreenshotScreen::Update() {
    // The button column sits beside the frame on a wide screen and under it on a tall one.
    bool portrait = engine::Screen::Height() > engine::Screen::Width();
    if (auto* p = portraitRoot.Get(); p && p->ActiveSelf() != portrait) p->SetActive(portrait);
    // The landscape root must be the opposite of portrait, so an active state equal to portrait is
    // the one that needs changing. A square screen counts as landscape.
    if (auto* l = landscapeRoot.Get(); l && l->ActiveSelf() == portrait) l->SetActive(!portrait);
    if (Gamepad::GetButtonDown(Gamepad::Button::BACK) || Gamepad::GetButtonDown(Gamepad::Button::SCREENSHOT)) {
        // Update stops here because photo mode may just have ended, and the time control should
        // not act on the controller in the same frame.
        Resume();
        return;
    }
    TimeControlButton::DriveFromController();
}

void ScreenshotScreen::Resume() {
    Analytics::ScreenshotBack();
    // The manager is called only while its screenshotMode is set, so a press that comes after the
    // mode has ended does not call it again.
    if (GameManager* m = GameManager::instance.Get(); m && m->screenshotMode) m->ScreenshotMode();
    AudioManager::PlaySoundEffect(Sound::UI_Button_Back);
}

void ScreenshotScreen::TakeShot() {
    // Refuses a shot while one is being taken or while the last still waits to be shared or
    // discarded. Two routines at once would overwrite each other's texture and file.
    if (takingShot || shareState) return;
    Analytics::ScreenshotTakePhoto();
    takingShot = true;
    captureRoutine = StartRoutine(Capture());
}

bool ScreenshotScreen::WritePhoto(std::string& error) {
    // A texture without mip levels has no level 0 to encode, so it is reported like a failed read.
    // On failure, error holds the text that Capture logs and shows.
    if (!capturedTexture || capturedTexture->MipCount() == 0) {
        error = "the photo could not be read back";
        return false;
    }
    return capturedTexture->Level(0).WriteJpeg(PhotoPath(), kJpegQuality, error);
}

engine::Routine ScreenshotScreen::Capture() {
    // One step per frame: the shutter, the cameras onto the photo target, the render, the read
    // back, the file.
    if (auto* s = sound.Get()) s->Play();
    co_await engine::NextFrame{};
    co_await engine::NextFrame{};
    // The photo camera alone draws into the square target, within this step: the HUD's own
    // drawing of the frame stays on the screen and out of the photo.
    if (engine::render::Camera* cam = PhotoCamera(); cam && renderTarget) {
        // Both the active target and the camera's own target are saved and put back within this
        // step, so whatever draws later in the frame goes where it did before.
        auto previous = engine::render::RenderTexture::SetActive(renderTarget);
        std::shared_ptr<engine::render::RenderTexture> camTarget = cam->targetTexture;
        cam->targetTexture = renderTarget;
        cam->Render();
        cam->targetTexture = camTarget;
        engine::render::RenderTexture::SetActive(previous);
    }
    co_await engine::NextFrame{};
    engine::render::Image picture;
    // A failed read gives a null texture, which WritePhoto turns into an error, so read and write
    // failures share the one branch below.
    bool read = renderTarget && renderTarget->ReadPixels(picture);
    capturedTexture = read ? std::make_shared<engine::render::Texture2D>(std::move(picture), false) : nullptr;
    co_await engine::NextFrame{};

    std::string error;
    bool written = WritePhoto(error);
    // Cleared before the outcome is tested, so a failed photo can be tried again at once. After a
    // success, shareState takes over the blocking.
    takingShot = false;
    if (!written) {
        // Nothing (or the last session's picture) is in the file: report it, and stay framing
        // with share hidden rather than offer a missing or stale photo.
        engine::Files::Delete(PhotoPath());
        Analytics::LogException(std::make_exception_ptr(std::runtime_error("photo not written: " + error)));
        android::widget::Toast::showText("Error: " + error, android::widget::Toast::LENGTH_LONG);
        capturedTexture.reset();
        if (auto* preview = capturedImagePreview.Get()) preview->SetTexture({});
        SetButtonsReadyToShare(false);
        co_return;
    }
    // The texture is set before the flash object is shown, so a preview that sits under it does
    // not appear without its picture.
    if (auto* preview = capturedImagePreview.Get()) preview->SetTexture(engine::ui::ToUiTexture(capturedTexture));
    if (auto* f = flash.Get()) f->SetActive(true);
    SetButtonsReadyToShare(true);
    Gamepad::SetFirstButtonForNavigation(shareButton_LS.Get());
}

// Goes back to framing but keeps the texture and the file: the next shot replaces them, or
// OnDisable removes them.
void ScreenshotScreen::Discard() {
    SetButtonsReadyToShare(false);
    if (auto* f = flash.Get()) f->SetActive(false);
    shareState = false;
}

void ScreenshotScreen::OnShareClicked() {
    // The file is checked as well as the flag because it lies in a temporary cache, which can be
    // emptied while the photo waits.
    if (!shareState || !engine::Files::Exists(PhotoPath())) {
        AudioManager::PlaySoundEffect(Sound::UI_Error);
        return;
    }
    Analytics::ScreenshotSharePhoto();
    AudioManager::PlaySoundEffect(Sound::UI_Select);
    auto* ls = shareButton_LS.Get();
    // The landscape button counts as the origin only while it is visible and usable; otherwise the
    // portrait one does. Share gets that object's name, or empty text when there is no button.
    auto* origin = ls && ls->Owner().ActiveInHierarchy() && ls->IsInteractable() ? ls : shareButton_PT.Get();
    Global::Share(origin ? origin->Owner().Name() : "", "", ShareText(), PhotoPath());
}

// The layout that is hidden is switched too, so turning the device while a photo waits still shows
// share and discard.
void ScreenshotScreen::SetButtonsReadyToShare(bool state) {
    shareState = state;
    ShowButton(shareButton_LS, state);
    ShowButton(discardButton_LS, state);
    ShowButton(cameraButton_LS, !state);
    ShowButton(advanceButton_LS, !state);
    ShowButton(shareButton_PT, state);
    ShowButton(discardButton_PT, state);
    ShowButton(cameraButton_PT, !state);
    ShowButton(advanceButton_PT, !state);
}

void ScreenshotScreen::EnableInteraction(bool enable) {
    // Changes whether the buttons respond, not whether they are visible, so it does not disturb
    // what SetButtonsReadyToShare has set up.
    for (auto* b : {&resumeButton, &cameraButton_LS, &shareButton_LS, &advanceButton_LS, &discardButton_LS,
                    &cameraButton_PT, &shareButton_PT, &advanceButton_PT, &discardButton_PT})
        Interactable(*b, enable);
}

// Can be called at any time: with no live screen, no frame object or a frame without a
// RectTransform, the caller gets a default Rect.
engine::Rect ScreenshotScreen::GetPreviewRect() {
    ScreenshotScreen* s = instance.Get();
    if (!s || !s->previewRect.Get()) return {};
    auto* rect = dynamic_cast<engine::RectTransform*>(&s->previewRect.Get()->GetTransform());
    return rect ? RectTransformExtension::GetScreenRect(*rect, s->myCanvas.Get()) : engine::Rect{};
}

bool ScreenshotScreen::InputInsidePreviewRect(glm::vec2 point) {
    engine::Rect r = GetPreviewRect();
    // The starting edges count as inside and the far ones do not: with x at 100 and a width of
    // 200, 100 is in and 300 is out. A rect of zero size therefore contains no point.
    return point.x >= r.x && point.y >= r.y && point.x < r.x + r.width && point.y < r.y + r.height;
}

}  // namespace vg
