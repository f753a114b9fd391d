/*
 * Scales an icon up over time and finds or fills parts of a screen's layout. GrowIn takes each
 * frame's scale from SlerpScale, and the layout helpers pass over missing objects.
 */
#include "screens/hub/PresentParts.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>

#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/time/Time.h"
#include "engine/ui/Text.h"

namespace vg::present {

glm::vec3 SlerpScale(const glm::vec3& from, const glm::vec3& to, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    float la = glm::length(from), lb = glm::length(to);
    float length = la + (lb - la) * t;
    if (la < 1e-6f || lb < 1e-6f) {
        // With from = 0, to = (2, 2, 2) and t = 0.5, the length is half of 3.46 and the direction
        // that of to, giving (1, 1, 1). Two zero vectors give zero.
        glm::vec3 dir = lb >= 1e-6f ? to / lb : la >= 1e-6f ? from / la : glm::vec3(0);
        return dir * length;
    }
    glm::vec3 a = from / la, b = to / lb;
    float cosine = std::clamp(glm::dot(a, b), -1.0f, 1.0f);
    float angle = std::acos(cosine);
    // For nearly parallel vectors sin(angle) is close to 0 and cannot be divided by, so a
    // normalized straight blend replaces the arc.
    glm::vec3 dir = angle < 1e-5f ? glm::normalize(a + (b - a) * t)
                                  : (a * std::sin((1 - t) * angle) + b * std::sin(t * angle)) / std::sin(angle);
    return dir * length;
}

engine::Routine GrowIn(engine::Ref<engine::Transform> icon, glm::vec3 target, float seconds) {
    if (engine::Transform* t = icon.Get()) t->SetLocalScale(glm::vec3(0));
    for (float elapsed = 0; elapsed < seconds;) {
        co_await engine::NextFrame{};
        engine::Transform* t = icon.Get();
        // The icon may be destroyed during the wait, so it is looked up again after each frame.
        if (!t) co_return;
        elapsed += engine::Time::deltaTime;
        t->SetLocalScale(SlerpScale(glm::vec3(0), target, elapsed / seconds));
    }
    // Zero or negative seconds skip the loop and land here at once.
    if (engine::Transform* t = icon.Get()) t->SetLocalScale(target);
}

engine::SceneObject* Part(engine::SceneObject& screen, const std::string& path) {
    if (engine::SceneObject* margins = screen.FindChild("Margins"))
        if (engine::SceneObject* o = margins->Find(path)) return o;
    // Also reached when "Margins" exists but lacks the path.
    return screen.Find(path);
}

void SetActive(engine::SceneObject* o, bool on) {
    if (o) o->SetActive(on);
}

void SetText(engine::SceneObject* o, const std::string& text) {
    if (!o) return;
    engine::ui::Text* t = o->GetComponent<engine::ui::Text>();
    if (!t) t = o->GetComponentInChildren<engine::ui::Text>(true);
    if (t) t->SetText(text);
}

}  // namespace vg::present
