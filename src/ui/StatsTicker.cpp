/*
 * Scrolls a strip of name and value texts in a loop, and separately reports when a renderer enters
 * or leaves the cameras' views. Enabling the ticker fetches the strings; each step then moves the
 * strip, adds texts on the right until one starts past the edge, and retires the leftmost once it
 * is out. Retired texts wait in a name or value pool for reuse, and disabling destroys both active
 * and pooled texts.
 */
#include "ui/StatsTicker.h"

#include <algorithm>

#include "engine/render/Camera.h"
#include "engine/render/Renderer.h"
#include "engine/resources/Template.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/SceneObject.h"
#include "engine/time/Time.h"
#include "engine/ui/Text.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(StatsTicker, "StatsTicker");
ENGINE_REGISTER_COMPONENT(ShowHide, "ShowHide");

namespace {
constexpr int kMaxSpawnsPerFrame = 31;
engine::RectTransform& RectOf(engine::Component& c) { return dynamic_cast<engine::RectTransform&>(c.GetTransform()); }
}  // namespace

void StatsTicker::Describe(engine::Fields<StatsTicker>& f) {
    f.Field("spacing", &StatsTicker::spacing);
    f.Field("speed", &StatsTicker::speed);
}

// The originals stay hidden and serve as patterns: copies are made from them, and each spawned
// text starts at their position.
void StatsTicker::Awake() {
    if (auto* o = Owner().FindChild("NameText")) {
        templateText = o->GetComponent<engine::ui::Text>();
        o->SetActive(false);
    }
    if (auto* o = Owner().FindChild("ValueText")) {
        templateValueText = o->GetComponent<engine::ui::Text>();
        o->SetActive(false);
    }
}

void StatsTicker::OnEnable() {
    statsStrings = GetTickerStatsFunc ? GetTickerStatsFunc() : std::vector<std::string>{};
    if (statsStrings.empty() || !templateText || !templateValueText) {  // nothing to show
        Owner().SetActive(false);
        return;
    }
    firstTickerStatIndex = lastTickerStatIndex = 0;
    // A zero step fills the strip at once without moving it.
    Step(0);
}

void StatsTicker::OnDisable() { ClearPool(); }

void StatsTicker::Update() { Step(engine::Time::deltaTime); }

float StatsTicker::X(const engine::ui::Text& t) { return dynamic_cast<engine::RectTransform&>(t.GetTransform()).AnchoredPosition().x; }

float StatsTicker::Width(engine::ui::Text& t) { return RectOf(t).GetRect().width; }

engine::ui::Text* StatsTicker::SpawnTickerText() {
    int n = static_cast<int>(statsStrings.size());
    // The counter keeps growing and is wrapped here: with 4 strings, a count of 5 picks string 1,
    // and the odd index makes it a value.
    int i = lastTickerStatIndex % n;
    bool isValue = i % 2 == 1;
    auto& pool = isValue ? valuePoolTexts : textPoolTexts;
    engine::ui::Text* templ = (isValue ? templateValueText : templateText).Get();
    engine::ui::Text* text = nullptr;
    // Pooled references whose text no longer exists yield null and are dropped until a live one
    // turns up.
    while (!pool.empty() && !text) {
        text = pool.front().Get();
        pool.erase(pool.begin());
    }
    if (!text) {
        engine::SceneObject* copy = engine::Instantiate(templ->Owner(), &Owner());
        text = copy ? copy->GetComponent<engine::ui::Text>() : nullptr;
        if (!text) return nullptr;
    }
    text->Owner().SetActive(true);
    text->SetText(statsStrings[static_cast<size_t>(i)]);
    text->Owner().SetParent(&Owner(), true);
    text->GetTransform().SetPosition(templ->GetTransform().Position());
    auto& rect = RectOf(*text);
    // The width must be set before the next text is aligned, because that alignment reads it.
    rect.SetSizeDelta({text->PreferredWidth(), rect.SizeDelta().y});  // as wide as its text
    // The two active lists run in parallel, so every add or removal must touch both. A failed
    // spawn returns earlier, leaving them and the counter unchanged.
    activeStatsTexts.emplace_back(text);
    activeIsValue.push_back(isValue);
    ++lastTickerStatIndex;
    return text;
}

void StatsTicker::AllignToPrevious(engine::ui::Text& previous, engine::ui::Text& next, bool nextIsValue) {
    float gap = nextIsValue ? spacing * 0.33f : spacing;
    auto& rect = RectOf(next);
    // With spacing 40, a value after a name at x 100 and width 60 lands at 100 + 60 + 13.2 =
    // 173.2.
    rect.SetAnchoredPosition({X(previous) + Width(previous) + gap, rect.AnchoredPosition().y});
}

void StatsTicker::MoveStatAlong(float deltaTime) {
    engine::ui::Text* first = activeStatsTexts.front().Get();
    if (!first) return;
    auto& rect = RectOf(*first);
    rect.SetAnchoredPosition(rect.AnchoredPosition() - glm::vec2(speed * deltaTime, 0));
    // Going left to right matters: each text is placed from a neighbour that has already moved in
    // this step.
    for (size_t i = 1; i < activeStatsTexts.size(); ++i) {
        auto* prev = activeStatsTexts[i - 1].Get();
        auto* cur = activeStatsTexts[i].Get();
        if (prev && cur) AllignToPrevious(*prev, *cur, activeIsValue[i]);
    }
}

void StatsTicker::Step(float deltaTime) {
    if (statsStrings.empty()) return;
    if (activeStatsTexts.empty() && !SpawnTickerText()) return;
    MoveStatAlong(deltaTime);
    float stripWidth = RectOf(*this).GetRect().width;
    // The cap bounds the work of one step, even if texts are so narrow that the strip is still not
    // full.
    for (int spawns = 0; spawns < kMaxSpawnsPerFrame; ++spawns) {
        engine::ui::Text* last = activeStatsTexts.back().Get();
        if (!last || X(*last) >= stripWidth) break;
        engine::ui::Text* next = SpawnTickerText();
        if (!next) break;
        AllignToPrevious(*last, *next, activeIsValue.back());
    }
    engine::ui::Text* first = activeStatsTexts.front().Get();
    // At most one text retires per step. A text 80 wide goes once its x is below -80, and the next
    // one then leads from where it already stands.
    if (first && X(*first) < -Width(*first)) {  // fully out on the left
        (activeIsValue.front() ? valuePoolTexts : textPoolTexts).emplace_back(first);
        activeStatsTexts.erase(activeStatsTexts.begin());
        activeIsValue.erase(activeIsValue.begin());
        first->Owner().SetActive(false);
        firstTickerStatIndex = (firstTickerStatIndex + 1) % static_cast<int>(statsStrings.size());
    }
}

void StatsTicker::ClearPool() {
    for (auto* list : {&activeStatsTexts, &textPoolTexts, &valuePoolTexts}) {
        for (const auto& t : *list) {
            if (auto* text = t.Get()) engine::SceneObject::Destroy(&text->Owner());
        }
        list->clear();
    }
    activeIsValue.clear();
}

// ---- visibility ----

void ShowHide::LateUpdate() {
    auto* renderer = GetComponent<engine::render::Renderer>();
    bool now = false;
    if (renderer && renderer->IsActiveAndEnabled()) {
        auto b = renderer->WorldBounds();
        glm::vec3 mn = b.Min(), mx = b.Max();
        for (engine::render::Camera* camera : engine::render::Camera::All()) {
            // Tests the eight box corners and then the centre. The bits of the index choose min or
            // max per axis, so 5 means max x, min y, max z.
            for (int corner = 0; corner < 9 && !now; ++corner) {
                glm::vec3 p = corner == 8 ? b.center
                                          : glm::vec3(corner & 1 ? mx.x : mn.x, corner & 2 ? mx.y : mn.y, corner & 4 ? mx.z : mn.z);
                glm::vec3 v = camera->WorldToViewportPoint(p);
                now = v.z > 0 && v.x >= 0 && v.x <= 1 && v.y >= 0 && v.y <= 1;
            }
            if (now) break;
        }
    }
    if (now == visible) return;
    // Stored before the handlers run, so one that asks Visible() gets the new state.
    visible = now;
    if (visible && onBecameVisible) onBecameVisible(Owner());
    if (!visible && onBecameInvisible) onBecameInvisible(Owner());
}

}  // namespace vg
