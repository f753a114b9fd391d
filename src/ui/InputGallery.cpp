/*
 * Builds a sample screen of the UI controls in code, then keeps it in step with the controller
 * layer. Awake makes sure an app root and a Gamepad exist and calls Build, which creates the whole
 * tree once from the small helpers below and keeps pointers to the parts that change later. Start
 * hands the first menu button to Gamepad as the starting selection. From then on Update reads the
 * selection, the current device and the carousel's index each frame, and moves the focus frame and
 * rewrites two labels to match.
 */
#include "ui/InputGallery.h"

#include <string>

#include "core/Global.h"
#include "engine/anim/Animator.h"
#include "engine/anim/AnimatorController.h"
#include "engine/render/Texture.h"
#include "engine/resources/Resources.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/LayoutFitters.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/RectMask.h"
#include "engine/ui/RenderBridge.h"
#include "engine/ui/Text.h"
#include "ui/FlyoutMenu.h"
#include "ui/Gamepad.h"
#include "ui/SdfImage.h"
#include "ui/ScrollItemFocus.h"
#include "ui/SnapListController.h"
#include "ui/TavrelScrollRect.h"
#include "ui/UIPalette.h"
#include "ui/UIShapes.h"

namespace vg {

using engine::Color;
using engine::RectTransform;
using engine::SceneObject;
namespace ui = engine::ui;

ENGINE_REGISTER_COMPONENT(InputGallery, "InputGallery");

namespace {

// Ids are looked up under the "Menu." prefix, so "Text" asks for "Menu.Text". The result of the
// lookup is ignored: white is what remains when it leaves `c` untouched.
Color Palette(const char* id) {
    Color c = Color::White();
    UIPaletteManager::TryGetColor(std::string("Menu.") + id, c);
    return c;
}

// The cast is to a reference, so an object without a RectTransform throws std::bad_cast; use it
// only on UI objects.
RectTransform& Rect(SceneObject& o) { return dynamic_cast<RectTransform&>(o.GetTransform()); }

// Both anchors are the same point, so `size` is the element's real size and does not depend on the
// parent. Callers that want stretching change the anchors afterwards.
SceneObject& Element(const std::string& name, SceneObject& parent, glm::vec2 pos, glm::vec2 size,
                     glm::vec2 anchor = {0.5f, 0.5f}, glm::vec2 pivot = {0.5f, 0.5f}) {
    SceneObject* o = SceneObject::Create(name, &parent, true);
    RectTransform& rt = Rect(*o);
    rt.SetAnchors(anchor, anchor);
    rt.SetPivot(pivot);
    rt.SetSizeDelta(size);
    rt.SetAnchoredPosition(pos);
    return *o;
}

// With the anchors at the parent's corners, the size delta is the difference from the parent's
// size. An inset of 10 in a 300 by 420 panel gives -20 and so 280 by 400; a negative inset makes
// the element larger than its parent.
void Stretch(SceneObject& o, glm::vec2 inset = {0, 0}) {
    RectTransform& rt = Rect(o);
    rt.SetAnchors({0, 0}, {1, 1});
    rt.SetSizeDelta(-2.0f * inset);
    rt.SetAnchoredPosition({0, 0});
}

// Fills its parent, less 12 units at the left and right, so the parent's size decides where the
// text is aligned. It takes no raycasts, leaving the pointer to the button or panel behind it.
ui::Text& Label(SceneObject& parent, const std::string& text, int size, ui::TextAnchor align, const char* colour = "Text") {
    SceneObject& o = Element("Label", parent, {0, 0}, {0, 0});
    Stretch(o, {12, 0});
    auto& t = o.AddComponent<ui::Text>();
    t.SetText(text);
    t.SetFontSize(size);
    t.SetAlignment(align);
    t.SetColor(Palette(colour));
    t.raycastTarget = false;
    return t;
}

// A rounded button whose tint reaches its label, coloured from the palette.
ui::Button& MenuButton(const std::string& name, SceneObject& parent, glm::vec2 pos, glm::vec2 size, const std::string& text,
                       const char* fill = "Panel") {
    SceneObject& o = Element(name, parent, pos, size);
    auto& shape = o.AddComponent<UIRoundedRect>();
    shape.SetColor(Palette(fill));
    shape.setCornerRadii({14, 14, 14, 14});
    auto& b = o.AddComponent<CascadeTintButton>();
    ui::ColorBlock colours = b.Colors();
    // The idle tint is below 1 so that highlighting has room to brighten the button.
    colours.normalColor = Color(0.85f, 0.85f, 0.85f);
    colours.highlightedColor = Color(1, 1, 1);
    colours.selectedColor = Color(1.35f, 1.25f, 0.9f);  // a warm glow while a controller selects it
    colours.colorMultiplier = 1;
    b.SetColors(colours);
    Label(o, text, 24, ui::TextAnchor::MiddleCenter);
    return b;
}

// A selectable carousel: left and right step it, up and down leave it.
class CarouselButton : public ui::Button {
public:
    static void Describe(engine::Fields<CarouselButton>& f) { f.Inherit<ui::Button>(); }
    ScrollItemFocus* strip = nullptr;
    int count = 0;
    // Left and right are used up even at the ends, so the selection cannot slip sideways out of
    // the carousel: at index 4 of 5, Right gives 5, takes no step and still marks the event used.
    // Up and down, or any move without a strip, go to the base button.
    void OnMove(ui::AxisEventData& data) override {
        if (strip && (data.moveDir == ui::MoveDirection::Left || data.moveDir == ui::MoveDirection::Right)) {
            int next = strip->index + (data.moveDir == ui::MoveDirection::Right ? 1 : -1);
            if (next >= 0 && next < count) strip->SetIndex(next, false);
            data.Use();
            return;
        }
        Button::OnMove(data);
    }
};
ENGINE_REGISTER_COMPONENT(CarouselButton, "InputGalleryCarousel");

// Returns null when the sprite resource is absent or fails to load, so the gallery can be built
// without it.
std::shared_ptr<ui::Sprite> SdfPanelSprite() {
    if (!engine::Resources::Exists("UI/Sprites/SdfPanel")) return nullptr;
    auto sprite = engine::Resources::Load<engine::render::Sprite>("UI/Sprites/SdfPanel");
    return sprite ? ui::ToUiSprite(*sprite) : nullptr;
}

SdfImage& SdfPanel(SceneObject& parent, const std::string& name, glm::vec2 pos, glm::vec2 size) {
    auto& img = Element(name, parent, pos, size).AddComponent<SdfImage>();
    img.SetSprite(SdfPanelSprite());
    img.antiAliasScale = 2;
    return img;
}

}  // namespace

// Build reads `rows` once, from Awake, so a value set later adds no rows.
void InputGallery::Describe(engine::Fields<InputGallery>& f) { f.Field("rows", &InputGallery::rows); }

void InputGallery::Awake() {
    // Run on its own (--scene InputGallery), without the game's start-up, the gallery brings up a
    // plain app root (not the game's, which expects the save loaded) and the controller layer.
    if (!Global::instance) SceneObject::Create("Global")->AddComponent<Global>();
    // Comes after the root, because the controller layer is added to the root's object.
    if (!Gamepad::instance) Gamepad::Create();
    Build();
}

void InputGallery::Build() {
    // A second call would add a duplicate of every element under the same root.
    if (built) return;
    built = true;
    SceneObject& root = Owner();

    auto& background = Element("Background", root, {0, 0}, {0, 0});
    Stretch(background);
    background.AddComponent<ui::Image>().SetColor(Palette("Background"));
    background.GetComponent<ui::Image>()->raycastTarget = false;

    auto& header = Element("Header", root, {0, -20}, {1240, 56}, {0.5f, 1}, {0.5f, 1});
    Label(header, "Input gallery", 34, ui::TextAnchor::MiddleLeft, "Accent");
    // Starts empty; Update writes the device text every frame. Anchor and pivot are both on the
    // right edge, so the label ends flush with the header.
    deviceLabel = &Label(Element("Device", header, {0, 0}, {520, 56}, {1, 0.5f}, {1, 0.5f}), "", 20, ui::TextAnchor::MiddleRight,
                         "TextDim");

    // ---- the menu ----
    auto& menu = Element("Menu", root, {40, -100}, {260, 360}, {0, 1}, {0, 1});
    const char* names[] = {"Play", "Garage", "Missions", "Settings"};
    for (int i = 0; i < 4; ++i) {
        // The centres fall at 135, 45, -45 and -135. With a height of 72 that leaves gaps of 18
        // and keeps the column inside the 360-high menu.
        auto& b = MenuButton(names[i], menu, {0, 135 - i * 90.0f}, {260, 72}, names[i], i == 0 ? "AccentDark" : "Panel");
        // Start passes this button to Gamepad, so it has to be set by the time Awake returns.
        if (i == 0) first = &b;
    }

    // ---- the scroll list ----
    auto& listPanel = Element("List", root, {340, -100}, {300, 420}, {0, 1}, {0, 1});
    auto& listShape = listPanel.AddComponent<UIRoundedRect>();
    listShape.SetColor(Palette("Panel"));
    listShape.setCornerRadii({18, 18, 18, 18});
    auto& viewport = Element("Viewport", listPanel, {0, 0}, {0, 0});
    Stretch(viewport, {10, 10});
    viewport.AddComponent<ui::RectMask>();
    auto& content = Element("Content", viewport, {0, 0}, {0, 0}, {0, 1}, {0.5f, 1});
    // Replaces the single-point anchors: the content now takes the viewport's width and hangs from
    // its top edge, while the size fitter below sets its height.
    Rect(content).SetAnchors({0, 1}, {1, 1});
    Rect(content).SetSizeDelta({0, 0});
    auto& column = content.AddComponent<ui::VerticalLayoutGroup>();
    column.spacing = 8;
    column.childForceExpandHeight = false;
    column.padding = {4, 4, 4, 4};
    // The height follows the rows: ten of them need 4 + 10 * 56 + 9 * 8 + 4 = 640 units, more than
    // the 400 the viewport shows, so the list scrolls.
    content.AddComponent<ui::ContentSizeFitter>().verticalFit = ui::ContentSizeFitter::FitMode::PreferredSize;
    auto& rowTemplate = MenuButton("Row", content, {0, 0}, {260, 56}, "", "Background");
    rowTemplate.Owner().AddComponent<ui::LayoutElement>().preferredHeight = 56;
    // The template gets its layout height before the pool takes it, since the rows come from the
    // pool.
    DynamicIndexedPool<ui::Button> pool(&rowTemplate);
    for (int i = 0; i < rows; ++i) {
        // The pool counts from 0 and the names from 1, so item 0 becomes "Row1" with the text
        // "Mission 1".
        ui::Button* row = pool.Get(i);
        row->Owner().SetName("Row" + std::to_string(i + 1));
        if (auto* t = row->Owner().GetComponentInChildren<ui::Text>()) t->SetText("Mission " + std::to_string(i + 1));
    }
    auto& scroll = listPanel.AddComponent<TavrelScrollRect>();
    scroll.content = engine::Ref<RectTransform>(&Rect(content));
    scroll.viewport = engine::Ref<RectTransform>(&Rect(viewport));
    scroll.horizontal = false;
    scroll.movementType = ui::ScrollRect::MovementType::Clamped;
    // The glide keeps the row a controller selects in view.
    listPanel.AddComponent<ScrollToSelected>();

    // ---- the carousel ----
    auto& carouselArea = Element("Carousel", root, {680, -100}, {560, 200}, {0, 1}, {0, 1});
    auto& frame = carouselArea.AddComponent<UIRoundedRect>();
    frame.SetColor(Palette("Panel"));
    frame.setCornerRadii({18, 18, 18, 18});
    auto& pick = carouselArea.AddComponent<CarouselButton>();
    carouselArea.AddComponent<SnapListController>().incrementRadius = 90;
    auto& mask = Element("Window", carouselArea, {0, 0}, {0, 0});
    Stretch(mask, {8, 8});
    mask.AddComponent<ui::RectMask>();
    auto& strip = Element("Strip", mask, {0, 0}, {0, 160}, {0.5f, 0.5f}, {0, 0.5f});
    carousel = &strip.AddComponent<ScrollItemFocus>();
    carousel->spacing = 24;
    carousel->velocityDampTime = 0.1f;
    carousel->incrementSettleTime = 0.15f;
    carousel->ResetItems();
    const Color cards[][4] = {
        {Color(1, 0.45f, 0.3f), Color(1, 0.8f, 0.3f), Color(0.9f, 0.3f, 0.5f), Color(0.7f, 0.2f, 0.4f)},
        {Color(0.3f, 0.8f, 1), Color(0.4f, 1, 0.8f), Color(0.2f, 0.5f, 0.9f), Color(0.2f, 0.3f, 0.7f)},
        {Color(0.6f, 0.4f, 1), Color(0.9f, 0.5f, 1), Color(0.5f, 0.2f, 0.8f), Color(0.3f, 0.2f, 0.6f)},
        {Color(0.4f, 0.9f, 0.4f), Color(0.8f, 1, 0.4f), Color(0.2f, 0.7f, 0.3f), Color(0.1f, 0.5f, 0.3f)},
        {Color(1, 0.7f, 0.2f), Color(1, 0.9f, 0.5f), Color(0.9f, 0.5f, 0.1f), Color(0.7f, 0.4f, 0.1f)},
    };
    const char* cardNames[] = {"Hatch", "Pickup", "Rally", "Camper", "Buggy"};
    for (int i = 0; i < 5; ++i) {
        // The "Card" prefix matters: Update cuts four characters off the name to show the card's
        // title.
        auto& card = SdfPanel(root, std::string("Card") + cardNames[i], {0, 0}, {150, 150});
        card.colors.assign(std::begin(cards[i]), std::end(cards[i]));
        card.shadowOffset = {6, -6};
        card.shadowColor = Color(0, 0, 0, 0.45f);
        card.shadowSpread = 0.04f;
        card.raycastTarget = false;
        Label(card.Owner(), cardNames[i], 22, ui::TextAnchor::LowerCenter);
        carousel->AddItem(card.GetTransform(), true);
    }
    pick.strip = carousel;
    // Must match the number of cards added above, because CarouselButton checks its steps against
    // this count and not against the strip's items.
    pick.count = 5;
    // Chosen only after the cards are in, so that index 0 refers to an item.
    carousel->SetIndex(0, true);
    if (auto* snap = carouselArea.GetComponent<SnapListController>()) {
        ScrollItemFocus* focus = carousel;
        // Returns whether the step was taken: from index 4 of 5 a step of +1 gives 5 and is
        // refused. The pointer is captured by value; the strip sits below the carousel's own
        // object, so the two are destroyed together.
        snap->onDirectionIncrement = [focus](int d) {
            int next = focus->index + d;
            if (next < 0 || next >= static_cast<int>(focus->items.size())) return false;
            focus->SetIndex(next, false);
            return true;
        };
    }
    // Starts empty; Update writes the card and the selected object's name here.
    selectionLabel = &Label(Element("Focus", root, {680, -308}, {560, 32}, {0, 1}, {0, 1}), "", 20, ui::TextAnchor::MiddleLeft,
                            "TextDim");

    // ---- the shapes ----
    auto& shapes = Element("Shapes", root, {680, -350}, {560, 210}, {0, 1}, {0, 1});
    auto& shapesBack = shapes.AddComponent<UIRoundedRect>();
    shapesBack.SetColor(Palette("Panel"));
    shapesBack.setCornerRadii({18, 18, 18, 18});
    auto& ring = Element("Ring", shapes, {-210, 20}, {100, 100}).AddComponent<UICircle>();
    ring.SetColor(Palette("Cool"));
    ring.setShapeFillMode(UICircle::ShapeFillMode::Border);
    ring.setBorderSize(0.28f);
    auto& gauge = Element("Gauge", shapes, {-90, 20}, {100, 100}).AddComponent<UICircle>();
    gauge.SetColor(Palette("Accent"));
    gauge.setFillAmount(0.7f);
    auto& outline = SdfPanel(shapes, "Outlined", {30, 20}, {100, 100});
    outline.SetColor(Palette("Good"));
    outline.outlineScale = 90;
    outline.outlineColor = Palette("PanelLight");
    auto& border = Element("Border", shapes, {160, 20}, {120, 100}).AddComponent<UIRoundedRect>();
    border.SetColor(Palette("PanelLight"));
    border.setCornerRadii({24, 8, 24, 8});
    border.setShapeFillMode(UIRoundedRect::ShapeFillMode::Border);
    border.setBorderSize(6);
    auto& bar = Element("Bar", shapes, {-60, -70}, {300, 28});
    auto& barBack = bar.AddComponent<UIRoundedRect>();
    barBack.SetColor(Palette("Background"));
    barBack.setCornerRadii({14, 14, 14, 14});
    auto& cap1 = Element("Cap1", bar, {0, 0}, {0, 0}).AddComponent<UICircle>();
    auto& fill = Element("Fill", bar, {0, 0}, {0, 0}).AddComponent<ui::Image>();
    auto& cap2 = Element("Cap2", bar, {0, 0}, {0, 0}).AddComponent<UICircle>();
    // The casts give the list a single element type, which circles and an image do not share by
    // themselves.
    for (ui::Graphic* g : {static_cast<ui::Graphic*>(&cap1), static_cast<ui::Graphic*>(&fill), static_cast<ui::Graphic*>(&cap2)})
        g->SetColor(Palette("Bad"));
    auto& capped = bar.AddComponent<UICappedBar>();
    capped.cap1 = engine::Ref<RectTransform>(&Rect(cap1.Owner()));
    capped.fill = engine::Ref<RectTransform>(&Rect(fill.Owner()));
    capped.cap2 = engine::Ref<RectTransform>(&Rect(cap2.Owner()));
    // The caps and the fill were created with zero size, so the layout runs once here, after all
    // three references are set.
    capped.Layout();
    auto& line = Element("Line", shapes, {0, 0}, {560, 210}).AddComponent<CanvasLineRenderer>();
    // The line's rectangle covers the whole shapes panel and would otherwise catch the pointer for
    // everything in it.
    line.raycastTarget = false;
    line.AddLine({{130, -90, 0}, {170, -50, 0}, {210, -80, 0}, {250, -45, 0}}, Palette("Cool"), 6);

    // ---- the flyout ----
    auto& flyout = Element("Flyout", root, {40, 40}, {180, 64}, {0, 0}, {0, 0});
    // The tray slides out to the right of the base button.
    auto& tray = Element("Tray", flyout, {0, 0}, {3 * 150 + 2 * 10, 64}, {1, 0.5f}, {0, 0.5f});
    const char* trayNames[] = {"Share", "Rate", "Help"};
    // Centres at -160, 0 and 160 with a width of 150 leave gaps of 10 and span -235 to 235,
    // exactly the tray's 3 * 150 + 2 * 10 = 470.
    for (int i = 0; i < 3; ++i) MenuButton(trayNames[i], tray, {-160.0f + i * 160.0f, 0}, {150, 56}, trayNames[i]);
    MenuButton("Base", flyout, {0, 0}, {180, 64}, "More", "AccentDark");
    auto& animator = flyout.AddComponent<engine::Animator>();
    // Without this resource the animator simply gets no controller, and the rest of the gallery is
    // still built.
    if (engine::Resources::Exists("Common/UI/FlyoutTray"))
        animator.SetController(engine::Resources::Load<engine::AnimatorController>("Common/UI/FlyoutTray"));
    // Added last, when the tray, the base button and the animator are already in place.
    flyout.AddComponent<FlyoutMenu>();

    // The controller's focus: a frame around whatever is selected.
    focusFrame = &Element("FocusFrame", root, {0, 0}, {0, 0});
    auto& focus = focusFrame->AddComponent<UIRoundedRect>();
    focus.SetColor(Palette("Focus"));
    focus.setCornerRadii({18, 18, 18, 18});
    focus.setShapeFillMode(UIRoundedRect::ShapeFillMode::Border);
    focus.setBorderSize(4);
    // The frame lies over the selected control, so it must let the pointer through to it.
    focus.raycastTarget = false;
    // Hidden until Update finds something selected.
    focusFrame->SetActive(false);
}

// Start runs after Awake, so Build has already set `first`.
void InputGallery::Start() { Gamepad::SetFirstButtonForNavigation(first); }

void InputGallery::Update() {
    if (focusFrame) {
        SceneObject* selected = Gamepad::GetCurrentlySelected();
        // The frame needs a rectangle to stretch over, so a selection without a RectTransform
        // shows no frame, and neither does one that is inactive.
        bool show = selected && selected->ActiveInHierarchy() && dynamic_cast<RectTransform*>(&selected->GetTransform());
        if (show && focusFrame->Parent() != selected) {
            // Moved only when the selection changes; as a child of the selected object, the frame
            // then follows it without further work. The inset of -5 puts the frame 5 units outside
            // on each side, so a 260 by 72 button gets one of 270 by 82.
            focusFrame->SetParent(selected, false);
            Stretch(*focusFrame, {-5, -5});
            // Radii are kept within the rectangle as they are set: set them once it has its size.
            if (auto* shape = focusFrame->GetComponent<UIRoundedRect>()) shape->setCornerRadii({18, 18, 18, 18});
        }
        // When nothing can be framed, the frame is hidden but keeps its last parent, so selecting
        // the same object again only has to show it.
        if (focusFrame->ActiveSelf() != show) focusFrame->SetActive(show);
    }
    if (deviceLabel) {
        // The gamepad is tested first, then the keyboard; with neither current, input comes from
        // touch or mouse. The device name is optional, and an absent one prints as nothing.
        std::string device = Gamepad::UsingGamepad()    ? "controller: " + Gamepad::DeviceName().value_or("")
                             : Gamepad::UsingKeyboard() ? std::string("keyboard")
                                                        : std::string("touch and mouse");
        deviceLabel->SetText("Input: " + device);
    }
    if (selectionLabel && carousel) {
        SceneObject* selected = Gamepad::GetCurrentlySelected();
        // The index is checked at both ends and the item for null before its name is read;
        // otherwise the label shows "-". For "CardRally", substr(4) gives "Rally"; a name shorter
        // than four characters would throw.
        std::string card = carousel->index >= 0 && carousel->index < static_cast<int>(carousel->items.size()) &&
                                   carousel->items[static_cast<size_t>(carousel->index)].Get()
                               ? carousel->items[static_cast<size_t>(carousel->index)].Get()->Owner().Name().substr(4)
                               : std::string("-");
        selectionLabel->SetText("Card: " + card + "    Selected: " + (selected ? selected->Name() : std::string("nothing")));
    }
}

}  // namespace vg
