/*
 * Plays a screen from code: it builds canvases and elements, feeds touches, keys and controller
 * buttons into the static Input, and steps the world so that the event system reacts. Each press
 * and each release gets a step of its own. Elements become screen pixels through a fresh layout
 * pass, and pictures come from a small software rasteriser that reads the canvas update's draw
 * lists. The world is held by reference and must outlive the kit.
 */
#include "engine/ui/UiTestKit.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/input/Input.h"
#include "engine/input/Screen.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasUpdate.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/GlyphAtlas.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputModule.h"
#include "engine/ui/Text.h"

namespace engine::ui {

UiTestKit::UiTestKit(engine::testing::World& w, glm::ivec2 screen) : world(w) {
    // Input and Screen are static, so what an earlier test left there is cleared before anything
    // is created.
    Input::Reset();
    Screen::Reset();
    Screen::SetSize(screen.x, screen.y);
    eventSystemObject = &world.Create("EventSystem");
    eventSystemObject->AddComponent<EventSystem>();
    eventSystemObject->AddComponent<StandaloneInputModule>();
    world.Step();
}

EventSystem& UiTestKit::Events() const { return *eventSystemObject->GetComponent<EventSystem>(); }

SceneObject& UiTestKit::CreateCanvas(std::string name, int sortingOrder, SceneObject* parent) {
    SceneObject* o = SceneObject::Create(std::move(name), parent, true);
    auto& canvas = o->AddComponent<Canvas>();
    canvas.sortingOrder = sortingOrder;
    // A nested canvas fills its parent: anchors at opposite corners with a zero size delta leave
    // no margin. Overriding the sorting gives it a draw list of its own.
    if (parent) {
        auto* rt = dynamic_cast<RectTransform*>(&o->GetTransform());
        rt->SetAnchors({0, 0}, {1, 1});
        rt->SetSizeDelta({0, 0});
        canvas.overrideSorting = true;
    }
    o->AddComponent<GraphicRaycaster>();
    return *o;
}

SceneObject& UiTestKit::CreateElement(std::string name, SceneObject& parent, glm::vec2 anchoredPosition, glm::vec2 size,
                                      glm::vec2 anchorMin, glm::vec2 anchorMax, glm::vec2 pivot) {
    SceneObject* o = SceneObject::Create(std::move(name), &parent, true);
    auto* rt = dynamic_cast<RectTransform*>(&o->GetTransform());
    rt->SetAnchors(anchorMin, anchorMax);
    rt->SetPivot(pivot);
    rt->SetSizeDelta(size);
    rt->SetAnchoredPosition(anchoredPosition);
    return *o;
}

Image& UiTestKit::CreateImage(std::string name, SceneObject& parent, glm::vec2 anchoredPosition, glm::vec2 size) {
    return CreateElement(std::move(name), parent, anchoredPosition, size).AddComponent<Image>();
}

Button& UiTestKit::CreateButton(std::string name, SceneObject& parent, glm::vec2 anchoredPosition, glm::vec2 size) {
    SceneObject& o = CreateElement(std::move(name), parent, anchoredPosition, size);
    o.AddComponent<Image>();
    return o.AddComponent<Button>();
}

Text& UiTestKit::CreateText(std::string name, SceneObject& parent, std::string text, glm::vec2 size, int fontSize) {
    auto& t = CreateElement(std::move(name), parent, {0, 0}, size).AddComponent<Text>();
    t.SetText(std::move(text));
    t.SetFontSize(fontSize);
    return t;
}

SceneObject& UiTestKit::Find(SceneObject& root, std::string_view path) {
    SceneObject* o = root.Find(path);
    if (!o) throw std::runtime_error("no element \"" + std::string(path) + "\" under " + root.Name());
    return *o;
}

glm::vec2 UiTestKit::ScreenCentre(SceneObject& element) {
    // Layout runs first so that an element created or resized since the last frame has its final
    // rectangle. The centre is in local space, relative to the pivot: a 100x100 element with pivot
    // (0, 0) has it at (50, 50). Without a canvas above, the world x and y are returned as they
    // are.
    CanvasUpdate::RunLayout();
    auto* rt = dynamic_cast<RectTransform*>(&element.GetTransform());
    if (!rt) throw std::runtime_error(element.Name() + " is not a UI element");
    glm::vec3 world = rt->TransformPoint(glm::vec3(rt->GetRect().Center(), 0));
    Canvas* canvas = element.GetComponentInParent<Canvas>();
    return canvas ? canvas->WorldToScreenPoint(world) : glm::vec2(world);
}

void UiTestKit::Tap(SceneObject& element) { Tap(ScreenCentre(element)); }

void UiTestKit::Tap(glm::vec2 screen) {
    Input::FeedTouchBegan(0, screen);
    world.Step();
    Input::FeedTouchEnded(0, screen);
    world.Step();
}

// Moves go to equal fractions of the way: from x 0 to 100 in 4 steps they land on 25, 50, 75 and
// 100. With zero steps the loop and its division are skipped, and the finger ends at `to` without
// moving there first. With release false it stays down until a touch end is fed for the same
// fingerId.
void UiTestKit::Drag(glm::vec2 from, glm::vec2 to, int steps, bool release, int fingerId) {
    Input::FeedTouchBegan(fingerId, from);
    world.Step();
    for (int i = 1; i <= steps; ++i) {
        float t = static_cast<float>(i) / static_cast<float>(steps);
        Input::FeedTouchMoved(fingerId, from + (to - from) * t);
        world.Step();
    }
    if (release) {
        Input::FeedTouchEnded(fingerId, to);
        world.Step();
    }
}

void UiTestKit::PressKey(KeyCode key) {
    Input::FeedKey(key, true);
    world.Step();
    Input::FeedKey(key, false);
    world.Step();
}

void UiTestKit::PressControllerButton(int button) {
    constexpr int kTestController = 9000;
    // The flag belongs to the kit, so a new kit, having reset Input, connects the controller
    // again.
    if (!controllerAdded) {
        Input::FeedJoystickAdded(kTestController, "Test Controller");
        controllerAdded = true;
    }
    Input::FeedJoystickButton(kTestController, button, true);
    world.Step();
    Input::FeedJoystickButton(kTestController, button, false);
    world.Step();
}

// The element's own text wins over one below it, so a button can be read through its label. An
// empty text is returned; only a missing one throws.
std::string UiTestKit::ReadText(SceneObject& element) {
    if (auto* t = element.GetComponent<Text>()) return t->GetText();
    if (auto* t = element.GetComponentInChildren<Text>()) return t->GetText();
    throw std::runtime_error("no text on " + element.Name());
}

namespace {

// Twice the signed area of triangle a, b, p: positive when p lies left of the way from a to b,
// zero on the line. For (0, 0), (4, 0), (0, 3) it is 4 * 3 - 0 = 12.
float Edge(glm::vec2 a, glm::vec2 b, glm::vec2 p) { return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x); }

}  // namespace

std::vector<uint8_t> UiTestKit::RenderPixels() {
    // Brings the draw lists up to date with changes made since the last step.
    CanvasUpdate::Force();
    int w = Screen::Width(), h = Screen::Height();
    std::vector<float> px(static_cast<size_t>(w) * static_cast<size_t>(h) * 3, 0.0f);
    const GlyphAtlas& atlas = GlyphAtlas::Shared();
    for (const UiDrawList& list : CanvasUpdate::DrawLists()) {
        if (list.renderMode != RenderMode::ScreenSpaceOverlay) continue;
        for (const UiDrawCommand& cmd : list.commands) {
            for (uint32_t i = cmd.firstIndex; i + 2 < cmd.firstIndex + cmd.indexCount; i += 3) {
                const UiVertex* v[3] = {&list.vertices[list.indices[i]], &list.vertices[list.indices[i + 1]],
                                        &list.vertices[list.indices[i + 2]]};
                glm::vec2 p[3] = {glm::vec2(v[0]->position), glm::vec2(v[1]->position), glm::vec2(v[2]->position)};
                float area = Edge(p[0], p[1], p[2]);
                // A triangle without area covers nothing, and the weights below divide by it.
                if (std::abs(area) < 1e-6f) continue;
                glm::vec2 lo = glm::min(p[0], glm::min(p[1], p[2])), hi = glm::max(p[0], glm::max(p[1], p[2]));
                if (cmd.clip) {
                    lo = glm::max(lo, cmd.clipRect.Min());
                    hi = glm::min(hi, cmd.clipRect.Max());
                }
                // Rounded outwards, then held to the picture: 10.2 to 12.6 gives columns 10 to 13.
                // The box can so reach pixels whose centre is outside the clip, which is why each
                // is tested again.
                int x0 = std::max(0, static_cast<int>(std::floor(lo.x))), x1 = std::min(w - 1, static_cast<int>(std::ceil(hi.x)));
                int y0 = std::max(0, static_cast<int>(std::floor(lo.y))), y1 = std::min(h - 1, static_cast<int>(std::ceil(hi.y)));
                for (int y = y0; y <= y1; ++y) {
                    for (int x = x0; x <= x1; ++x) {
                        glm::vec2 c{static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f};
                        if (cmd.clip && !cmd.clipRect.Contains(c)) continue;
                        // Barycentric weights, one per corner, adding up to 1. Dividing by the
                        // signed area makes them positive inside for either winding; AddRect's
                        // corners, for one, run clockwise.
                        float b0 = Edge(p[1], p[2], c) / area, b1 = Edge(p[2], p[0], c) / area, b2 = Edge(p[0], p[1], c) / area;
                        if (b0 < 0 || b1 < 0 || b2 < 0) continue;
                        auto mix = [&](auto get) { return get(*v[0]) * b0 + get(*v[1]) * b1 + get(*v[2]) * b2; };
                        float r = mix([](const UiVertex& q) { return q.color.r / 255.0f; });
                        float g = mix([](const UiVertex& q) { return q.color.g / 255.0f; });
                        float bl = mix([](const UiVertex& q) { return q.color.b / 255.0f; });
                        float a = mix([](const UiVertex& q) { return q.color.a / 255.0f; });
                        // A glyph scales only the alpha; the colour stays the vertex's. The
                        // nearest texel is read, and the clamp keeps u = 1 in range: at width 256
                        // it gives 256, held to 255.
                        if (cmd.atlas) {
                            float u = mix([](const UiVertex& q) { return q.uv0.x; });
                            float t = mix([](const UiVertex& q) { return q.uv0.y; });
                            int ax = std::clamp(static_cast<int>(u * static_cast<float>(atlas.Width())), 0, atlas.Width() - 1);
                            int ay = std::clamp(static_cast<int>(t * static_cast<float>(atlas.Height())), 0, atlas.Height() - 1);
                            a *= atlas.Pixels()[static_cast<size_t>(ay) * static_cast<size_t>(atlas.Width()) + static_cast<size_t>(ax)] / 255.0f;
                        }
                        // Blends in list and command order, so later ones cover earlier.
                        // Half-opaque white over black gives 0.5, and a second layer 0.75.
                        float* d = &px[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 3];
                        d[0] = d[0] * (1 - a) + r * a;
                        d[1] = d[1] * (1 - a) + g * a;
                        d[2] = d[2] * (1 - a) + bl * a;
                    }
                }
            }
        }
    }
    std::vector<uint8_t> out(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    for (size_t i = 0; i < static_cast<size_t>(w) * static_cast<size_t>(h); ++i) {
        // Rounding to bytes waits until all layers are blended: 0.5 becomes 127.5, then 128.
        for (int c = 0; c < 3; ++c)
            out[i * 4 + static_cast<size_t>(c)] = static_cast<uint8_t>(std::lround(std::clamp(px[i * 3 + static_cast<size_t>(c)], 0.0f, 1.0f) * 255));
        out[i * 4 + 3] = 255;
    }
    return out;
}

bool UiTestKit::RenderToPng(const std::string& path) {
    std::vector<uint8_t> pixels = RenderPixels();
    int w = Screen::Width(), h = Screen::Height();
    // PNG rows go top first.
    std::vector<uint8_t> flipped(pixels.size());
    // Four bytes a pixel without padding: 1280 pixels make 5120 bytes. At height 720, output row 0
    // copies source row 719.
    size_t row = static_cast<size_t>(w) * 4;
    for (int y = 0; y < h; ++y)
        std::copy_n(pixels.begin() + static_cast<ptrdiff_t>(static_cast<size_t>(h - 1 - y) * row), row,
                    flipped.begin() + static_cast<ptrdiff_t>(static_cast<size_t>(y) * row));
    return stbi_write_png(path.c_str(), w, h, 4, flipped.data(), static_cast<int>(row)) != 0;
}

}  // namespace engine::ui
