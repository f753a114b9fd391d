/*
 * Answers a script's questions about the running game with text that can be compared or printed,
 * and runs developer menu entries by label. A value query writes its answer into a string, while a
 * condition returns yes or no together with a sentence on what was seen. Both take scene objects
 * and noted values through the caller's lookup functions, and an unset function counts as finding
 * nothing. The on-screen condition relies on the same point calculation that is open to other
 * callers. The developer menu is the one thing kept here between calls.
 */
#include "run/JourneyScreens.h"

#include <cmath>
#include <cstdio>
#include <memory>

#include "data/GameData.h"
#include "data/ThemeInfo.h"
#include "engine/render/Camera.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/scene/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiTestKit.h"
#include "engine/input/Screen.h"
#include "platform/DeveloperMenu.h"
#include "platform/Services.h"
#include "platform/Settings.h"
#include "platform/ads/LocalAdNetwork.h"
#include "platform/store/LocalAppStore.h"
#include "run/GameManager.h"
#include "run/Vehicle.h"
#include "run/VehicleAbilityManager.h"
#include "screens/hub/RankStub.h"
#include "screens/run/DailyLoginScreen.h"
#include "world/WorldBuilder.h"

namespace vg::journey {

namespace {

// Rounds to one decimal, so 12.34 reads "12.3"; a script compares this text rather than the full
// float.
std::string Degrees(float d) {
    char b[32];
    std::snprintf(b, sizeof b, "%.1f", static_cast<double>(d));
    return b;
}

// The signed shortest turn from one yaw to another, in degrees (-180 to 180).
float Turn(float from, float to) {
    // fmod keeps the sign of the difference and stays within one turn, so a single correction is
    // enough. From 350 to 10 the difference is -340, which becomes 20; from 10 to 350 it is 340,
    // which becomes -20. An exact half turn reads 180 in either direction, as -180 is moved up
    // too.
    float d = std::fmod(to - from, 360.0f);
    if (d > 180.0f) d -= 360.0f;
    if (d <= -180.0f) d += 360.0f;
    return d;
}

}  // namespace

// Returns false, with k and out untouched, when the word is no value known here. On true, k stands
// on the last word the value used, not past it: a one-word value leaves k alone. A value that
// cannot be read still returns true, with the reason in parentheses as its text.
bool ScreenValue(const std::vector<std::string>& w, size_t& k, const Lookups& lookups, std::string& out) {
    const std::string& q = w[k];
    auto next = [&](size_t n) -> std::string { return k + n < w.size() ? w[k + n] : ""; };
    if (q == "theme") {
        out = std::to_string(ThemeInfo::currentIndex());
        return true;
    }
    if (q == "seed") {
        out = std::to_string(WorldBuilder::rngSeed);
        return true;
    }
    if (q == "rank-level") {
        out = std::to_string(RankStub::m_level);
        return true;
    }
    if (q == "rank-stars") {
        out = std::to_string(RankStub::m_progress);
        return true;
    }
    if (q == "rank-flying") {
        out = std::to_string(RankStub::m_stars);
        return true;
    }
    if (q == "powerup") {
        const std::string which = next(1);
        // The profile is checked before any count is read, so even an unknown power-up name gets
        // the not-loaded answer until then.
        if (!GameData::IsLoaded()) out = "(no profile loaded yet)";
        else if (which == "armor") out = std::to_string(GameData::GetTotalArmorCount());
        else if (which == "headstart") out = std::to_string(GameData::GetTotalHeadstartCount());
        else if (which == "hourglass") out = std::to_string(GameData::GetTotalHourglassCount());
        else if (which == "shield") out = std::to_string(GameData::GetTotalShieldCount());
        else out = "(no power-up \"" + which + "\": armor, headstart, hourglass or shield)";
        k += 1;
        return true;
    }
    if (q == "rotation") {
        const std::string path = next(1);
        const bool from = next(2) == "from";
        engine::SceneObject* o = lookups.find ? lookups.find(path) : nullptr;
        float yaw = o ? o->GetTransform().LocalEulerAngles().y : 0.0f;
        if (!o) {
            out = "(no object " + path + ")";
        } else if (!from) {
            out = Degrees(yaw);
        } else {
            // The whole noted text must parse as a number: "350.0" is accepted, while "(no object
            // P)" stops at its first character and is refused. With 350.0 noted and a yaw of 10
            // now, the answer is "20.0".
            std::optional<std::string> noted = lookups.noted ? lookups.noted(next(3)) : std::nullopt;
            char* end = nullptr;
            float before = noted ? std::strtof(noted->c_str(), &end) : 0.0f;
            if (!noted || !end || *end != '\0') out = "(no yaw noted as \"" + next(3) + "\")";
            else out = Degrees(Turn(before, yaw));
        }
        // With "from" the value spans four words (rotation, path, from, name), otherwise two.
        k += from ? 3 : 1;
        return true;
    }
    return false;
}

// An empty result means the word is no condition of this function, which differs from false, a
// known condition that does not hold.
std::optional<bool> ScreenCondition(const std::vector<std::string>& w, size_t i, const Lookups& lookups, std::string& seen) {
    const std::string& c = w[i];
    if (c == "on-screen") {
        // A shown text containing T whose middle lies on the screen (a text laid out nowhere, or
        // off the screen, is not seen by anyone).
        const std::string want = i + 1 < w.size() ? w[i + 1] : "";
        seen = "no shown text contains \"" + want + "\"";
        // Several shown texts may match, and one on the screen is enough. Each rejected match
        // overwrites the message, so a failure reports the last one tried. An empty wanted text
        // matches every text.
        for (engine::SceneObject* o : lookups.shownTexts ? lookups.shownTexts() : std::vector<engine::SceneObject*>{}) {
            auto* t = o->GetComponent<engine::ui::Text>();
            if (!t || t->GetText().find(want) == std::string::npos) continue;
            glm::vec2 at{0};
            std::string why;
            if (!ScreenPoint(*o, at, why)) {
                seen = why;
                continue;
            }
            char b[160];
            std::snprintf(b, sizeof b, "\"%s\" is at %.0f, %.0f of a %dx%d screen", t->GetText().substr(0, 40).c_str(), static_cast<double>(at.x),
                          static_cast<double>(at.y), engine::Screen::Width(), engine::Screen::Height());
            seen = b;
            // The edges count as on the screen: at a width of 1280, x = 1280 passes and 1281 does
            // not.
            if (std::isfinite(at.x) && std::isfinite(at.y) && at.x >= 0 && at.y >= 0 && at.x <= static_cast<float>(engine::Screen::Width()) &&
                at.y <= static_cast<float>(engine::Screen::Height()))
                return true;
        }
        return false;
    }
    if (c == "shield") {
        GameManager* m = GameManager::instance.Get();
        Vehicle* v = m ? m->playerVehicle.Get() : nullptr;
        VehicleAbilityManager* abilities = v ? v->abilityManager.Get() : nullptr;
        const bool on = abilities && abilities->IsAbilityActive(Vehicle::Shield);
        seen = !v ? "no vehicle" : on ? "the vehicle is under a shield" : "the vehicle has no shield";
        return on;
    }
    if (c == "sheet") {
        // The cast gives null for any other kind of store, which then reads as no sheet being
        // open.
        auto* store = dynamic_cast<platform::LocalAppStore*>(&platform::Services::Get<platform::AppStore>());
        const platform::PurchaseSheetState* sheet = store ? store->Sheet() : nullptr;
        seen = sheet ? "the purchase sheet of " + sheet->product.localizedTitle + " is open" : "no purchase sheet is open";
        return sheet != nullptr;
    }
    if (c == "banner") {
        auto* ads = dynamic_cast<platform::LocalAdNetwork*>(&platform::Services::Get<platform::AdNetwork>());
        const platform::LocalAdNetwork::UnitRow* unit = ads ? ads->Unit(platform::Settings::String("/ads/units/banner")) : nullptr;
        const bool shown = unit && unit->bannerVisible;
        seen = shown ? "the ad network shows the banner" : "the ad network shows no banner";
        return shown;
    }
    if (c == "calendar") {
        const bool open = DailyLoginScreen::IsActive();
        seen = open ? "the daily calendar is open" : "the daily calendar is not open";
        return open;
    }
    return std::nullopt;
}

bool RunDeveloperCommand(const std::string& label) {
    // Built on the first command and kept until the process ends, so later commands run on the
    // same menu object.
    static std::unique_ptr<platform::DeveloperMenu> menu;
    if (!menu) menu = std::make_unique<platform::DeveloperMenu>();
    return menu->Run(label);
}

// Gives a point that may lie outside the screen, so callers check the bounds themselves. On false,
// why is set and at keeps its old value.
bool ScreenPoint(engine::SceneObject& object, glm::vec2& at, std::string& why) {
    if (dynamic_cast<engine::RectTransform*>(&object.GetTransform())) {
        at = engine::ui::UiTestKit::ScreenCentre(object);
        return true;
    }
    engine::render::Camera* camera = engine::render::Camera::Main();
    if (!camera) return why = "no camera shows " + object.Name(), false;
    glm::vec3 s = camera->WorldToScreenPoint(object.GetTransform().Position());
    // Projecting a point behind the camera can still give plausible x and y, so depth has to be
    // checked before they are used.
    if (s.z <= 0) return why = object.Name() + " is behind the camera", false;
    at = {s.x, s.y};
    return true;
}

}  // namespace vg::journey
