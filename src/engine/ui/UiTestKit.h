#pragma once

#include <glm/vec2.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "engine/input/KeyCode.h"
#include "engine/scene/SceneObject.h"
#include "engine/testing/TestWorld.h"

namespace engine::ui {

class Canvas;
class Image;
class Button;
class Text;
class EventSystem;

// Drives screens the way a player would, for tests of every later screen: builds canvases and
// elements, finds them by child path, taps and drags through injected touches and the real event
// path, presses keys and controller buttons, reads texts, and draws the canvases on the CPU into a
// picture (glyphs and colours; textures the renderer owns come out white).
class UiTestKit {
public:
    // Resets input and the screen (1280x720), adds an event system with the standard module and
    // runs one frame so that the module is active.
    explicit UiTestKit(engine::testing::World& world, glm::ivec2 screen = {1280, 720});

    engine::testing::World& GetWorld() { return world; }
    EventSystem& Events() const;

    // An overlay canvas with a raycaster; nested under `parent` when given.
    SceneObject& CreateCanvas(std::string name, int sortingOrder = 0, SceneObject* parent = nullptr);
    // A UI element placed by anchors: anchored position and size in canvas units.
    SceneObject& CreateElement(std::string name, SceneObject& parent, glm::vec2 anchoredPosition = {0, 0},
                               glm::vec2 size = {100, 100}, glm::vec2 anchorMin = {0.5f, 0.5f},
                               glm::vec2 anchorMax = {0.5f, 0.5f}, glm::vec2 pivot = {0.5f, 0.5f});
    Image& CreateImage(std::string name, SceneObject& parent, glm::vec2 anchoredPosition, glm::vec2 size);
    Button& CreateButton(std::string name, SceneObject& parent, glm::vec2 anchoredPosition, glm::vec2 size);
    Text& CreateText(std::string name, SceneObject& parent, std::string text, glm::vec2 size, int fontSize = 24);

    // "A/B/C" below `root`; fails the test when missing.
    static SceneObject& Find(SceneObject& root, std::string_view path);
    // The screen pixel at the centre of an element's rectangle.
    static glm::vec2 ScreenCentre(SceneObject& element);

    // A finger down for one frame, then up, over the element (or at a point).
    void Tap(SceneObject& element);
    void Tap(glm::vec2 screen);
    // A finger pressed at `from`, moved in `steps` frames to `to`, then lifted (unless `hold`).
    void Drag(glm::vec2 from, glm::vec2 to, int steps = 10, bool release = true, int fingerId = 0);
    // Key down for a frame, then up for a frame.
    void PressKey(KeyCode key);
    // A controller (connected on first use) button down for a frame, then up.
    void PressControllerButton(int button);

    static std::string ReadText(SceneObject& element);

    // The canvases as drawn this frame, RGBA, rows from the bottom; background opaque black.
    std::vector<uint8_t> RenderPixels();
    // The same written as a PNG; false when it cannot be written.
    bool RenderToPng(const std::string& path);

private:
    engine::testing::World& world;
    SceneObject* eventSystemObject = nullptr;
    bool controllerAdded = false;
};

}  // namespace engine::ui
