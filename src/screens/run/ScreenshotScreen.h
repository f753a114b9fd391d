#pragma once

#include <memory>
#include <string>

#include "engine/scene/RectTransform.h"
#include "engine/routine/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/RefFields.h"

#include <glm/vec2.hpp>

namespace engine {
class AudioSource;
class SceneObject;
class Transform;
}  // namespace engine
namespace engine::render {
class Camera;
class RenderTexture;
class Texture2D;
}  // namespace engine::render
namespace engine::ui {
class Button;
class Canvas;
class RawImage;
}  // namespace engine::ui

namespace vg {

// Photo mode: the run stands still (time scale 0) while the player frames the moment, takes a
// square photo (1024 x 1024, rendered offscreen and written as a JPEG of quality 90 into the
// temporary cache) and shares it or throws it away. Two states: framing (the camera rig follows
// the rider's head; camera and advance buttons up) and photo taken (the rig holds still, the flash
// and the preview show; share and discard up). A photo that could not be written is reported and
// toasted and the screen stays framing with share hidden, so a stale or missing file is never
// offered. Leaving photo mode brings the overlay and the music back and deletes the photo file.
//
// The photo camera: when the layout names no rig, the screen builds one (root at the rider's head,
// "Pivot", "Camera") driven by ScreenShotCameraController (drag, pinch, stick, mouse orbit).
//
// The capture does not call GameManager::RemoveActiveCamera / AddActiveCamera; the screen
// switches its own photo camera.
class ScreenshotScreen : public engine::Component {
public:
    static void Describe(engine::Fields<ScreenshotScreen>& f);

    static constexpr int kPhotoSize = 1024;
    static constexpr int kJpegQuality = 90;
    static constexpr const char* kPhotoFileName = "/VornyGruvel.jpg";
    static constexpr const char* kHashtag = "#VornyGruvel";
    static constexpr const char* kWebPage = "https://vornygruvel.example/";

    static inline engine::Ref<ScreenshotScreen> instance;
    static inline bool shareState = false;
    static inline bool takingShot = false;

    float followRate = 1;
    engine::Ref<engine::SceneObject> renderCameraRoot, flash, portraitRoot;
    engine::Ref<engine::ui::RawImage> capturedImagePreview;
    engine::Ref<engine::render::Camera> mainCamera, uiCamera;
    engine::Ref<engine::AudioSource> sound;
    engine::Ref<engine::ui::Button> cameraButton_PT, advanceButton_PT, shareButton_PT, discardButton_PT;

    engine::Ref<engine::SceneObject> previewRect;
    engine::Ref<engine::ui::Canvas> myCanvas;
    engine::Ref<engine::ui::Button> resumeButton, cameraButton_LS, shareButton_LS, advanceButton_LS, discardButton_LS;
    engine::Ref<engine::SceneObject> landscapeRoot;
    engine::Ref<engine::Transform> driverHead, cameraRootXForm;
    std::shared_ptr<engine::render::RenderTexture> renderTarget;
    std::shared_ptr<engine::render::Texture2D> capturedTexture;

    // The photo file's full path (in the temporary cache folder).
    static std::string PhotoPath();
    // The text the share sheet offers with the photo.
    static std::string ShareText();

    void TakeShot();
    void OnShareClicked();
    void Discard();
    void Resume();
    static engine::Rect GetPreviewRect();
    static bool InputInsidePreviewRect(glm::vec2 point);
    void SetButtonsReadyToShare(bool state);
    void EnableInteraction(bool enable);

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void Update() override;
    void LateUpdate() override;

private:
    engine::Routine Capture();
    void BuildPhotoRig();
    engine::Ref<engine::SceneObject> ownRig;  // the stand-in rig built when the layout names none
    engine::render::Camera* PhotoCamera() const;
    // Writes the captured picture; false and the reason when there is none or the write failed.
    bool WritePhoto(std::string& error);
    engine::RoutineHandle captureRoutine;
};

}  // namespace vg
