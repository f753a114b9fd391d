/*
 * Plays a script of player commands against the running game and reports whether it passed.
 * TakeArguments comes first: Parse checks the script and cuts it at each relaunch into parts, kept
 * in namespace-level variables. The supervising process starts one player per part on a shared
 * data folder and compares exit statuses. In a part's process Install sets the calendar and the
 * seeds and hooks the scene loads to create the Journey object. Its Update then drives Execute,
 * which feeds input or asks Check, while game events fill the list of runs; Fail makes the process
 * end with status 1.
 */
#include "run/Journey.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "data/GameData.h"
#include "engine/app/Engine.h"
#include "engine/app/Player.h"
#include "engine/input/Input.h"
#include "engine/input/KeyCode.h"
#include "engine/input/Screen.h"
#include "engine/prefs/Prefs.h"
#include "engine/random/SeededRandom.h"
#include "engine/render/ImageDecode.h"
#include "engine/render/RenderSystem.h"
#include "engine/audio/AudioSource.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneObject.h"
#include "engine/device/Device.h"
#include "engine/time/DateTime.h"
#include "engine/time/Time.h"
#include "engine/time/WallClock.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiTestKit.h"
#include "platform/Services.h"
#include "platform/ads/LocalAdNetwork.h"
#include "platform/store/LocalAppStore.h"
#include "missions/GruvelMissions.h"
#include "missions/MissionsSystem.h"
#include "replay/GruvelReplay.h"
#include "replay/GruvelReplayManager.h"
#include "replay/ReplayFiles.h"
#include "replay/ReplayWatch.h"
#include "run/Autopilot.h"
#include "run/Driver.h"
#include "run/GameManager.h"
#include "run/HeadlessRuns.h"
#include "run/JourneyApp.h"
#include "run/CameraManager.h"
#include "run/CrashEffect.h"
#include "run/JourneyScreens.h"
#include "run/JourneyServer.h"
#include "run/Vehicle.h"
#include "screens/garage/VehicleTrialScreen.h"
#include "screens/run/HUDManager.h"
#include "store/AgeEntry.h"
#include "world/Pickup.h"
#include "world/WorldBuilder.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(Journey, "Journey");

void Journey::Describe(engine::Fields<Journey>&) {}

namespace {

// Set by TakeArguments. Scripted() treats an empty path as "no journey", and ServedFolder resolves
// a relative server folder against this file's directory.
std::string scriptPath;
int scriptPart = 0;  // 1-based in a part's process; 0 in the supervisor
// The supervisor and each part's process parse the same script into this list; a part's process
// then plays only entry scriptPart - 1.
std::vector<Journey::Part> parts;
// The session calendar's offset from the seeded start (`calendar` moves it).
double calendarOffset = 0;
// Answers the next purchase sheets and ad panels get.
platform::SheetChoice sheetAnswer = platform::SheetChoice::None;
// The panel decider clears it at the moment it acts on it, so one answer serves one panel and an
// early answer waits until the panel can obey.
std::string adAnswer;  // "", "complete", "skip", "click"

// The index is the value of HUDManager::Screen, both when CurrentScreen() is named and when `open`
// casts an index back. The order must follow that enum: the assertion below notices a wrong count
// but not two names swapped.
const char* const kScreenNames[] = {"VehicleTrial", "PresentCollect", "GiftCollect", "Start", "Home", "Game", "Pause",
                                    "Crashed", "GameOver", "Garage", "Prize", "Settings", "Credits", "Tavrel",
                                    "Screenshot", "GameServices", "ReviveStart", "Missions", "IAPShop", "ShopPanel",
                                    "PowerupSelectScreen", "Intro"};
static_assert(sizeof kScreenNames / sizeof *kScreenNames == HUDManager::kScreenCount);

// A value outside the table, such as the one for no open screen, becomes "None", so `expect screen
// None` can be written.
std::string ScreenName(int screen) {
    if (screen < 0 || screen >= HUDManager::kScreenCount) return "None";
    return kScreenNames[screen];
}

// The match is exact, letter case included. Parse refuses an `open` whose name gives -1, which is
// why Execute casts the result without another check.
int ScreenIndex(const std::string& name) {
    for (int i = 0; i < HUDManager::kScreenCount; ++i)
        if (name == kScreenNames[i]) return i;
    return -1;
}

// The whole text has to be one finite number: "12x" fails because strtod stops at the x, and "inf"
// or "nan" fail the finite test although strtod accepts them. out is written even when the result
// is false, so callers must look at the result first.
bool ParseDouble(const std::string& text, double& out) {
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return !text.empty() && end && *end == '\0' && std::isfinite(out);
}

// "1280x720".
bool ParseSize(const std::string& text, int& w, int& h) {
    auto x = text.find('x');
    if (x == std::string::npos) return false;
    // Sizes are read as doubles, so "1280.7x720" gives a width of 1280. The limits below keep the
    // casts to int in range, and w and h stay as they were when the text is refused.
    double a = 0, b = 0;
    if (!ParseDouble(text.substr(0, x), a) || !ParseDouble(text.substr(x + 1), b)) return false;
    if (a < 64 || b < 64 || a > 16384 || b > 16384) return false;
    w = static_cast<int>(a);
    h = static_cast<int>(b);
    return true;
}

// "+1d", "+12h", "+30m", "+45s" or "midnight": the calendar's moves.
bool ParseCalendarMove(const std::string& text, double& seconds) {
    // seconds is left untouched here, because the distance to midnight depends on the calendar at
    // the moment the step runs; Execute works it out.
    if (text == "midnight") return true;
    if (text.size() < 3 || text[0] != '+') return false;
    double n = 0;
    // Cuts off the sign and the unit: for "+12h" the middle is "12", and the switch turns it into
    // 12 * 3600 = 43200 seconds.
    if (!ParseDouble(text.substr(1, text.size() - 2), n) || n < 0) return false;
    switch (text.back()) {
        case 'd': seconds = n * 86400; return true;
        case 'h': seconds = n * 3600; return true;
        case 'm': seconds = n * 60; return true;
        case 's': seconds = n; return true;
        default: return false;
    }
}

// Words of a line: spaces part them, "a quoted text" is one word.
bool SplitWords(const std::string& line, std::vector<std::string>& words, std::string& error) {
    size_t i = 0;
    while (i < line.size()) {
        if (std::isspace(static_cast<unsigned char>(line[i]))) {
            ++i;
            continue;
        }
        // A quote opens a quoted word only at the start of a word: ab"c d" becomes the two words
        // ab"c and d". There is no escape for a quote inside a quoted text, and "" gives an empty
        // word.
        if (line[i] == '"') {
            auto end = line.find('"', i + 1);
            // The comma form used across these functions first stores the message, then returns
            // the value after the comma.
            if (end == std::string::npos) return error = "a quoted text is not closed", false;
            words.push_back(line.substr(i + 1, end - i - 1));
            i = end + 1;
            continue;
        }
        size_t j = i;
        while (j < line.size() && !std::isspace(static_cast<unsigned char>(line[j]))) ++j;
        words.push_back(line.substr(i, j - i));
        i = j;
    }
    return true;
}

// ---- finding what is on screen ----

std::vector<engine::Scene*> LoadedScenes() {
    std::vector<engine::Scene*> scenes;
    for (size_t i = 0; i < engine::SceneManager::SceneCount(); ++i) scenes.push_back(engine::SceneManager::GetSceneAt(i));
    // The persistent scene goes last, so an object in an ordinary scene wins over one of the same
    // path that is kept across loads.
    if (auto* p = engine::SceneManager::PersistentScene()) scenes.push_back(p);
    return scenes;
}

// The walk cannot be cut short from inside fn. Callers that want the first match keep their own
// found flag and return early once it is set, and they filter out hidden objects themselves.
template <class Fn>
void VisitAll(Fn&& fn) {
    for (engine::Scene* scene : LoadedScenes())
        if (scene)
            for (engine::SceneObject* root : scene->RootObjects()) root->Visit([&](engine::SceneObject& o) { fn(o); });
}

// The object's path from its root: "Root/A/B".
std::string PathOf(const engine::SceneObject& o) {
    std::string path = o.Name();
    for (const engine::SceneObject* p = o.Parent(); p; p = p->Parent()) path = p->Name() + "/" + path;
    return path;
}

// The match has to begin at a step of the path. "Root/ButtonRow/Play" ends with the letters
// "Row/Play", but the character before them is n and not a slash, so it is refused.
bool EndsWithPath(const std::string& full, const std::string& path) {
    if (full.size() < path.size() || full.compare(full.size() - path.size(), path.size(), path) != 0) return false;
    return full.size() == path.size() || full[full.size() - path.size() - 1] == '/';
}

// An object by its path, whole from its root or its last steps ("ButtonRow/Start/Play"): the
// first one shown on screen, else the first one at all.
engine::SceneObject* FindPath(const std::string& path) {
    engine::SceneObject *shown = nullptr, *any = nullptr;
    VisitAll([&](engine::SceneObject& o) {
        // Compares the object's own name with the last step of the path first, since PathOf climbs
        // to the root and builds a new string for each object it is asked about.
        if (shown || o.Name() != path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1)) return;
        if (!EndsWithPath(PathOf(o), path)) return;
        // A shown match ends the search. A hidden one is only remembered, so that the caller can
        // tell "is not shown" from "does not exist".
        if (o.ActiveInHierarchy()) shown = &o;
        else if (!any) any = &o;
    });
    return shown ? shown : any;
}

// sound PATH: an audio source on the object at PATH is playing (the crossing's bell, a horn).
bool SoundPlaying(const std::string& path, std::string& seen) {
    engine::SceneObject* o = FindPath(path);
    if (!o) return seen = "no object " + path, false;
    // One playing source is enough when the object carries several. seen is filled on success too,
    // because a `not` in front turns that text into the reason of a failure.
    for (auto* source : o->GetComponents<engine::AudioSource>())
        if (source->IsPlaying()) return seen = path + " plays", true;
    seen = path + (o->ActiveInHierarchy() ? " is silent" : " is switched off");
    return false;
}

// Colour, transparency and covering objects play no part: an enabled, non-empty text on an active
// object counts as shown.
bool TextShown(const engine::ui::Text& t) {
    return t.Enabled() && t.Owner().ActiveInHierarchy() && !t.GetText().empty();
}

// A visible text with exactly this label (spaces at the ends and letter case aside), with what
// it taps: the nearest selectable above it that takes input.
engine::SceneObject* FindLabel(const std::string& label, bool needsSelectable) {
    // Trims both ends and lowers the case byte by byte, so " Play " and "PLAY" both become "play".
    // Spaces and line breaks inside the label stay and must match.
    auto norm = [](std::string s) {
        while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
        size_t b = 0;
        while (b < s.size() && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
        s = s.substr(b);
        for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    std::string want = norm(label);
    engine::SceneObject* found = nullptr;
    VisitAll([&](engine::SceneObject& o) {
        // found is set only by a complete match. A text with the right words but no usable
        // selectable above it does not end the search, so a later button with the same label can
        // still be found.
        if (found || !o.ActiveInHierarchy()) return;
        auto* t = o.GetComponent<engine::ui::Text>();
        if (!t || !TextShown(*t) || norm(t->GetText()) != want) return;
        if (!needsSelectable) {
            found = &o;
            return;
        }
        // Starts at the text's own object and climbs on past selectables that are disabled or not
        // interactable. The object returned is the one carrying the selectable, not the text, so a
        // tap aims at the whole button.
        for (engine::SceneObject* p = &o; p; p = p->Parent())
            if (auto* s = p->GetComponent<engine::ui::Selectable>(); s && s->Enabled() && s->IsInteractable()) {
                found = p;
                return;
            }
    });
    return found;
}

std::vector<std::string> ShownTexts() {
    std::vector<std::string> texts;
    VisitAll([&](engine::SceneObject& o) {
        if (!o.ActiveInHierarchy()) return;
        if (auto* t = o.GetComponent<engine::ui::Text>(); t && TextShown(*t)) texts.push_back(t->GetText());
    });
    return texts;
}

std::string SceneName() {
    auto* s = engine::SceneManager::GetActiveScene();
    return s ? s->Name() : "(none)";
}

// What the player sees, in one line, for a failed step.
std::string Seen() {
    std::string seen = "scene " + SceneName() + ", screen " + ScreenName(HUDManager::CurrentScreen());
    if (AgeEntry::CurrentlyShowing()) seen += ", the age question";
    auto texts = ShownTexts();
    seen += ", texts:";
    size_t shown = 0;
    for (auto& t : texts) {
        // The counter rises before the test, so 24 texts are written and the 25th becomes the dots
        // that end the list.
        if (++shown > 24) {
            seen += " ...";
            break;
        }
        // Long texts are cut to 40 bytes and line breaks become spaces, which keeps the report of
        // a failed step on one line.
        std::string one = t.substr(0, 40);
        for (auto& c : one)
            if (c == '\n') c = ' ';
        seen += " \"" + one + "\"";
    }
    return seen;
}

// The object the controller or the keys selected, if any.
engine::SceneObject* Selected() {
    // Without an event system the answer is the same as with nothing selected, so the selected-
    // conditions fail with a message instead of reading through a null pointer.
    engine::ui::EventSystem* es = engine::ui::EventSystem::Current();
    return es ? es->CurrentSelectedGameObject() : nullptr;
}

// selected-in-view: the object the controller or the keys selected sits in a scrolling list, and
// its whole rectangle is inside that list's viewport (the part of the list that shows).
bool SelectedInView(std::string& seen) {
    engine::SceneObject* selected = Selected();
    if (!selected) return seen = "nothing is selected; " + Seen(), false;
    auto* list = selected->GetComponentInParent<engine::ui::ScrollRect>();
    auto* item = dynamic_cast<engine::RectTransform*>(&selected->GetTransform());
    if (!list || !item) return seen = PathOf(*selected) + " is selected, in no scrolling list", false;
    // A list without a viewport of its own is measured by its own rectangle.
    const engine::RectTransform* view =
        list->viewport.Get() ? list->viewport.Get() : dynamic_cast<engine::RectTransform*>(&list->GetTransform());
    if (!view) return seen = PathOf(list->Owner()) + " has no rectangle", false;
    // Both rectangles are in world space, so they compare directly. Corner 0 is taken as the lower
    // left and corner 2 as the upper right, which holds for rectangles that are not rotated.
    auto v = view->GetWorldCorners(), t = item->GetWorldCorners();
    constexpr float kSlack = 1.0f;  // a pixel of rounding
    char b[200];
    std::snprintf(b, sizeof b, " spans (%.0f,%.0f)-(%.0f,%.0f); the list shows (%.0f,%.0f)-(%.0f,%.0f)", static_cast<double>(t[0].x),
                  static_cast<double>(t[0].y), static_cast<double>(t[2].x), static_cast<double>(t[2].y), static_cast<double>(v[0].x),
                  static_cast<double>(v[0].y), static_cast<double>(v[2].x), static_cast<double>(v[2].y));
    seen = PathOf(*selected) + b;
    // All four sides are tested with the slack: if the list starts at x = 0, an item starting at
    // -0.5 still counts as inside and one starting at -2 does not.
    return t[0].x >= v[0].x - kSlack && t[0].y >= v[0].y - kSlack && t[2].x <= v[2].x + kSlack && t[2].y <= v[2].y + kSlack;
}

// selected-on-screen: the object the controller or the keys selected shows whole on the screen
// (for the screens whose lists do not scroll).
bool SelectedOnScreen(std::string& seen) {
    engine::SceneObject* selected = Selected();
    if (!selected) return seen = "nothing is selected; " + Seen(), false;
    auto* item = dynamic_cast<engine::RectTransform*>(&selected->GetTransform());
    if (!item) return seen = PathOf(*selected) + " is selected and has no rectangle", false;
    auto* canvas = selected->GetComponentInParent<engine::ui::Canvas>();
    // The bounds start inside out, so the first corner replaces both of them whatever its
    // coordinates are.
    glm::vec2 lo{1e30f}, hi{-1e30f};
    for (const glm::vec3& c : item->GetWorldCorners()) {
        // Corners go through the canvas to reach pixels. With no canvas above the object its world
        // coordinates are taken as pixels already.
        glm::vec2 p = canvas ? canvas->WorldToScreenPoint(c) : glm::vec2(c);
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    char b[200];
    std::snprintf(b, sizeof b, " spans (%.0f,%.0f)-(%.0f,%.0f) of a %dx%d screen", static_cast<double>(lo.x), static_cast<double>(lo.y),
                  static_cast<double>(hi.x), static_cast<double>(hi.y), engine::Screen::Width(), engine::Screen::Height());
    seen = PathOf(*selected) + b;
    constexpr float kSlack = 1.0f;  // a pixel of rounding
    return lo.x >= -kSlack && lo.y >= -kSlack && hi.x <= static_cast<float>(engine::Screen::Width()) + kSlack &&
           hi.y <= static_cast<float>(engine::Screen::Height()) + kSlack;
}

// selected-stands-out: the object the controller or the keys selected is drawn with a tint that
// differs clearly from that of every other item beside it (the items under the same parent that
// can be selected too), so the player sees which one the controller is on.
bool SelectedStandsOut(std::string& seen) {
    engine::SceneObject* selected = Selected();
    if (!selected) return seen = "nothing is selected; " + Seen(), false;
    // The plain mean of red, green and blue, with alpha left out; an object without a graphic
    // counts as white, 1.0. Tints that differ only in hue come out equal: pure red and pure green
    // are both 0.33.
    auto brightness = [](const engine::SceneObject& o) {
        auto* g = o.GetComponent<engine::ui::Graphic>();
        const engine::Color c = g ? g->CurrentTint() : engine::Color::White();
        return (c.r + c.g + c.b) / 3.0f;
    };
    const float mine = brightness(*selected);
    engine::Transform* parent = selected->GetTransform().Parent();
    int others = 0;
    float closest = 1e9f;
    auto compare = [&](engine::SceneObject& o) {
        // Parts of the selected item itself must not count as neighbours, or a button's own inner
        // selectable would be compared with it. Hidden objects and those without a selectable are
        // passed over too.
        if (&o == selected || o.IsChildOf(selected) || !o.ActiveInHierarchy() || !o.GetComponent<engine::ui::Selectable>()) return;
        ++others;
        closest = std::min(closest, std::abs(brightness(o) - mine));
    };
    // This pass looks at the direct children of the parent. The climb after it starts at the same
    // parent again, since Visit also reaches deeper objects there, and it stops at the first level
    // that yields another item.
    for (size_t i = 0; parent && i < parent->ChildCount(); ++i) compare(parent->GetChild(i)->Owner());
    // A button alone in its row (a card's one option, a panel's Done) is compared with the
    // buttons of the nearest enclosing part that holds others: the next cards' options, say.
    for (engine::Transform* up = parent; up && others == 0; up = up->Parent()) up->Owner().Visit(compare);
    char b[160];
    std::snprintf(b, sizeof b, " is selected, tinted %.2f; %d other items, the nearest tint %.2f from it", static_cast<double>(mine),
                  others, static_cast<double>(others ? closest : 0.0f));
    seen = PathOf(*selected) + b;
    constexpr float kVisible = 0.25f;  // a quarter brighter or darker shows at a glance
    // With nothing to compare against, the condition fails. A selected tint of 1.0 beside a
    // nearest one of 0.70 passes by 0.30; beside 0.80 the difference of 0.20 is too small.
    return others > 0 && closest >= kVisible;
}

// scroll PATH: where the scrolling list on PATH stands along its axis, 0 to 1 (up and down for a
// list that scrolls so: 1 shows its top, 0 its bottom; else 0 its left end, 1 its right end).
std::string ScrollText(const std::string& path) {
    engine::SceneObject* o = FindPath(path);
    // The scroll component has to sit on the named object itself. Otherwise the answer is a text
    // in brackets, which is no number, so an ordering such as `scroll PATH > 0.5` fails and shows
    // that text.
    auto* list = o ? o->GetComponent<engine::ui::ScrollRect>() : nullptr;
    if (!list) return "(no scrolling list " + path + ")";
    char b[32];
    std::snprintf(b, sizeof b, "%.3f",
                  static_cast<double>(list->vertical ? list->VerticalNormalizedPosition() : list->HorizontalNormalizedPosition()));
    return b;
}

Vehicle* PlayerVehicle() {
    // Both the manager and its vehicle may be absent, in the menus for instance, so every caller
    // has to expect null.
    GameManager* m = GameManager::instance.Get();
    return m ? m->playerVehicle.Get() : nullptr;
}

Driver* PlayerRider() {
    Vehicle* v = PlayerVehicle();
    return v ? v->myDriver.Get() : nullptr;
}

// Adds the way covered along z since the start to the distance the rider started with: 500 at the
// start, a starting z of 20 and a body now at z 80 give 560. Without a body the result is 0.
float RiderDistance(const Driver& rider) {
    engine::Rigidbody* body = rider.mainBody.Get();
    return body ? rider.startTravelledDistance + (body->GetTransform().Position().z - rider.startingPosition.z) : 0.0f;
}

// Null when the service in use is not the local store, which Execute reports as a failed step.
// LocalAds works the same way.
platform::LocalAppStore* LocalStore() {
    return dynamic_cast<platform::LocalAppStore*>(&platform::Services::Get<platform::AppStore>());
}

platform::LocalAdNetwork* LocalAds() {
    return dynamic_cast<platform::LocalAdNetwork*>(&platform::Services::Get<platform::AdNetwork>());
}

// ---- notes kept in the data folder, so that a relaunched part can compare with an earlier one ----

std::string NotesPath() { return engine::Device::PersistentDataPath() + "/journey-notes.json"; }

// Yields an object in every case. The last argument of parse turns exceptions off, so a damaged
// file gives a discarded value, which is no object and is replaced by an empty one, like a missing
// file.
nlohmann::json ReadNotes() {
    std::ifstream in(NotesPath());
    if (!in) return nlohmann::json::object();
    auto j = nlohmann::json::parse(in, nullptr, false);
    return j.is_object() ? j : nlohmann::json::object();
}

bool WriteNotes(const nlohmann::json& notes) {
    // The text goes to a side file that is renamed over the real one, so a process that ends in
    // mid-write leaves the earlier notes whole. The inner block closes the stream before the
    // rename, so the buffered text is in the file by then.
    std::string tmp = NotesPath() + ".tmp";
    {
        std::ofstream out(tmp);
        if (!out) return false;
        out << notes.dump(1);
        if (!out) return false;
    }
    std::error_code ec;
    std::filesystem::rename(tmp, NotesPath(), ec);
    return !ec;
}

std::string PrefText(const std::string& key) {
    if (!engine::Prefs::HasKey(key)) return "(none)";
    // Finds the stored type by asking with defaults. A number 3 comes back as 3. For another type
    // GetInt is expected to hand back the default, INT_MIN here and INT_MAX on the second call,
    // and the search moves on to float. A stored INT_MIN is still recognised, because the second
    // call does not return INT_MAX.
    int i = engine::Prefs::GetInt(key, INT_MIN);
    if (i != INT_MIN || engine::Prefs::GetInt(key, INT_MAX) != INT_MAX) return std::to_string(i);
    float f = engine::Prefs::GetFloat(key, NAN);
    if (!std::isnan(f)) {
        char b[32];
        std::snprintf(b, sizeof b, "%g", static_cast<double>(f));
        return b;
    }
    return engine::Prefs::GetString(key);
}

// Bundles the lookups that the screen values and conditions need: objects by path, noted texts by
// name, and the objects whose text is shown. A note that is missing or not a string comes back as
// nullopt.
journey::Lookups ScreenLookups() {
    return {FindPath, [](const std::string& name) -> std::optional<std::string> {
                auto notes = ReadNotes();
                if (!notes.contains(name) || !notes[name].is_string()) return std::nullopt;
                return notes[name].get<std::string>();
            },
            [] {
                std::vector<engine::SceneObject*> shown;
                VisitAll([&](engine::SceneObject& o) {
                    if (!o.ActiveInHierarchy()) return;
                    if (auto* t = o.GetComponent<engine::ui::Text>(); t && TextShown(*t)) shown.push_back(&o);
                });
                return shown;
            }};
}

// The shared-generator seed for the session's screens, and the seeded calendar.
constexpr int kSessionSeed = 1;

// The folder a `server` line serves (beside the script), or nothing.
std::string ServedFolder() {
    // The first server line of any part counts and later ones are ignored. Both the supervisor and
    // Install ask this, so the parts must have been read before.
    for (const auto& part : parts)
        for (const auto& step : part.steps)
            if (step.words.size() == 2 && step.words[0] == "server") {
                std::filesystem::path folder(step.words[1]);
                // Relative to the script and not to the working directory: for the script
                // tests/a.txt, `server content` means tests/content.
                if (folder.is_relative()) folder = std::filesystem::path(scriptPath).parent_path() / folder;
                return folder.lexically_normal().string();
            }
    return {};
}

// Conditions compare the rounded text that this returns: 12.346 is seen as "12.35", and that is
// what a script has to expect with =.
std::string Decimal(double v) {
    char b[64];
    std::snprintf(b, sizeof b, "%.2f", v);
    return b;
}

}  // namespace

// Takes its own options out of args and leaves the rest for the player. Returns true without a
// script as well; on false, error holds the message. When --script appears more than once, the
// last one counts.
bool Journey::TakeArguments(std::vector<std::string>& args, std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] != "--script" && args[i] != "--script-part") continue;
        if (i + 1 >= args.size() || args[i + 1].empty()) return error = args[i] + " needs a value", false;
        if (args[i] == "--script") {
            scriptPath = args[i + 1];
        } else {
            double n = 0;
            // Parts count from 1, because 0 marks the supervisor; fractions are refused before the
            // cast.
            if (!ParseDouble(args[i + 1], n) || n < 1 || n != std::floor(n)) return error = "--script-part needs a part number", false;
            scriptPart = static_cast<int>(n);
        }
        args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
        // Steps back because the erase moved the next argument into this place. At i = 0 the
        // unsigned index wraps round, and the loop's increment brings it back to 0.
        --i;
    }
    if (scriptPath.empty()) {
        if (scriptPart) return error = "--script-part comes with --script FILE", false;
        return true;
    }
    std::ifstream in(scriptPath);
    if (!in) return error = "cannot read the script " + scriptPath, false;
    std::stringstream text;
    text << in.rdbuf();
    auto parsed = Parse(text.str(), error);
    // Parse starts its message with the line number, so the result reads FILE:12: reason.
    if (!parsed) return error = scriptPath + ":" + error, false;
    parts = std::move(*parsed);
    // Awake indexes parts with this number without checking it again, so a number that is too high
    // has to stop here.
    if (scriptPart > static_cast<int>(parts.size())) return error = "the script has " + std::to_string(parts.size()) + " parts", false;
    return true;
}

void Journey::Usage() {
    std::printf("  --script FILE       play a journey: the commands of FILE, as a player would (README: Journeys)\n");
}

// A process that is Scripted but does not RunsAPart is the supervisor.
bool Journey::Scripted() { return !scriptPath.empty(); }
bool Journey::RunsAPart() { return scriptPart > 0; }

// Checks the form of every line before anything runs, so a typing error in the last part stops the
// journey at once and Execute can read numbers and key names without testing them again. Returns
// nullopt with "line: reason" in error.
std::optional<std::vector<Journey::Part>> Journey::Parse(const std::string& text, std::string& error) {
    // There is one part from the start; each relaunch line appends the next, and steps go to the
    // last one.
    std::vector<Part> out(1);
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    auto bad = [&](const std::string& why) {
        // why may be error itself, as with SplitWords: the new text is complete before it is
        // assigned. The returned nullopt fits the optional result.
        error = std::to_string(number) + ": " + why;
        return std::nullopt;
    };
    while (std::getline(lines, line)) {
        ++number;
        // Scripts saved with CR LF line ends would otherwise keep the CR at the end of the line's
        // text.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A # outside quotes starts a comment.
        bool quoted = false;
        for (size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '"') quoted = !quoted;
            if (line[i] == '#' && !quoted) {
                line.resize(i);
                break;
            }
        }
        Step step;
        step.line = number;
        // The line is kept with its quotes, less any comment. Execute looks for a quote in it to
        // tell a label from an object path, which the split words no longer show.
        step.text = line;
        if (!SplitWords(line, step.words, error)) return bad(error);
        // Empty lines and lines holding just a comment give no step, but they were counted, so the
        // reported numbers match the file.
        if (step.words.empty()) continue;
        const auto& w = step.words;
        const std::string& c = w[0];
        auto count = [&](size_t lo, size_t hi) { return w.size() >= lo && w.size() <= hi; };
        double n = 0;
        int a = 0, b = 0;
        // Three answers: no value means the command is not the app's own, an empty text means it
        // is and is well formed, anything else is the error. Being asked first, the app's commands
        // take precedence over those below.
        if (auto app = journey_app::Parse(w)) {
            if (!app->empty()) return bad(*app);
        } else if (c == "relaunch") {
            if (!count(1, 1)) return bad("relaunch takes nothing");
            // relaunch is a cut and not a step, so it does not appear in any part. As the last
            // line it leaves an empty part, which starts the player and quits it again at its
            // first update.
            out.emplace_back();
            continue;
        } else if (c == "tap" || c == "click") {
            if (!count(2, 2)) return bad(c + " takes an object path or a \"label\"");
        } else if (c == "tap-if-shown") {
            if (!count(3, 3) || !ParseDouble(w[2], n) || n <= 0) return bad("tap-if-shown takes an object path or a \"label\" and seconds");
        } else if (c == "key" || c == "keydown" || c == "keyup") {
            if (!count(2, 2) || !engine::KeyCodeFromName(w[1])) return bad(c + " takes a key name (left, right, escape, return, f10, a...)");
        } else if (c == "pad") {
            static const char* kPad[] = {"left", "right", "up", "down", "a", "b"};
            if (!count(2, 3) || std::none_of(std::begin(kPad), std::end(kPad), [&](const char* k) { return w[1] == k; }))
                return bad("pad takes left, right, up, down, a or b");
            // Seconds belong to the stick directions. `pad left 0.5` is accepted, `pad a 0.5` and
            // `pad left 0` are refused.
            if (w.size() == 3 && (w[1] == "a" || w[1] == "b" || !ParseDouble(w[2], n) || n <= 0))
                return bad("pad DIRECTION S holds the stick one way for S seconds above 0");
        } else if (c == "hold") {
            if (!count(3, 3) || !engine::KeyCodeFromName(w[1]) || !ParseDouble(w[2], n) || n <= 0)
                return bad("hold takes a key name and game seconds above 0");
        } else if (c == "drag") {
            // drag PATH DX DY  or  drag X0 Y0 X1 Y1 (fractions of the screen from the bottom left)
            bool ok = count(4, 5);
            // The count of words picks the form. Four words are drag PATH DX DY, with numbers from
            // index 2 on; five are drag X0 Y0 X1 Y1, with numbers from index 1 on. Execute makes
            // the same choice.
            for (size_t i = w.size() == 4 ? 2 : 1; ok && i < w.size(); ++i) ok = ParseDouble(w[i], n);
            if (!ok) return bad("drag takes PATH DX DY or X0 Y0 X1 Y1 (fractions of the screen)");
        } else if (c == "wait") {
            if (!count(2, 3) || !ParseDouble(w[1], n) || n < 0 || (w.size() == 3 && w[2] != "unscaled"))
                return bad("wait takes game seconds, or seconds and \"unscaled\"");
        } else if (c == "until" || c == "expect") {
            // Only the presence of a condition is tested here; Check reads its words when the step
            // runs.
            if (w.size() < 2) return bad(c + " takes a condition");
            if (c == "until") {
                auto within = std::find(w.begin(), w.end(), "within");
                // within has to be the second last word, followed by its seconds. Execute depends
                // on that when it cuts the two off the condition.
                if (within != w.end() && (within + 2 != w.end() || !ParseDouble(*(within + 1), n) || n <= 0))
                    return bad("until ... within S takes seconds above 0 at the end");
            }
        } else if (c == "note") {
            if (w.size() < 3) return bad("note takes a name and a value (coins, vehicles, pref KEY, ...)");
        } else if (c == "calendar") {
            if (!count(2, 2) || !ParseCalendarMove(w[1], n)) return bad("calendar takes +Nd, +Nh, +Nm, +Ns or midnight");
        } else if (c == "window") {
            if (!count(2, 2) || !ParseSize(w[1], a, b)) return bad("window takes WxH");
        } else if (c == "orientation") {
            if (!count(2, 2) || (w[1] != "portrait" && w[1] != "landscape")) return bad("orientation takes portrait or landscape");
        } else if (c == "store") {
            static const char* kChoices[] = {"buy", "cancel", "defer", "decline", "wait", "approve-deferred", "decline-deferred"};
            if (!count(2, 2) || std::none_of(std::begin(kChoices), std::end(kChoices), [&](const char* k) { return w[1] == k; }))
                return bad("store takes buy, cancel, defer, decline, wait, approve-deferred or decline-deferred");
        } else if (c == "ad") {
            if (!count(2, 2) || (w[1] != "complete" && w[1] != "skip" && w[1] != "click" && w[1] != "fail" && w[1] != "fill"))
                return bad("ad takes complete, skip, click, fail or fill");
        } else if (c == "autopilot") {
            if (!count(2, 2) || (w[1] != "on" && w[1] != "off" && w[1] != "left" && w[1] != "idle"))
                return bad("autopilot takes on, off, left or idle");
        } else if (c == "screenshot") {
            if (!count(2, 2) || engine::render::ScreenshotFormatOf(w[1]) == engine::render::ScreenshotFormat::Unknown)
                return bad("screenshot takes a .png or .jpg file name");
        } else if (c == "quit") {
            if (!count(1, 2) || (w.size() == 2 && w[1] != "signal")) return bad("quit takes nothing, or \"signal\" (SIGTERM)");
            // Tells Supervise to expect the status of a process ended by SIGTERM instead of 0.
            out.back().endsBySignal = w.size() == 2;
        } else if (c == "server") {
            if (!count(2, 2)) return bad("server takes a folder beside the script");
        } else if (c == "seed") {
            // A whole number up to INT_MAX, so that Execute's cast to int keeps the value.
            if (!count(2, 2) || !ParseDouble(w[1], n) || n < 0 || n != std::floor(n) || n > INT_MAX)
                return bad("seed takes a whole number, 0 or above");
        } else if (c == "say") {
        } else if (c == "open") {
            if (!count(2, 2) || ScreenIndex(w[1]) < 0) return bad("open takes a screen name (Settings, Garage, Missions, IAPShop, ...)");
        } else if (c == "developer") {
            if (!count(2, 2)) return bad("developer takes a command of the developer menu (\"Show banner ad\", ...)");
        } else {
            return bad("unknown command \"" + c + "\"");
        }
        // Lines after a plain quit are let through but do not run, since Execute moves to the end
        // of the steps there.
        if (out.back().endsBySignal && c != "quit") return bad("nothing can follow quit signal but relaunch");
        // w and c refer into step, so they must not be read after this move.
        out.back().steps.push_back(std::move(step));
    }
    // Refuses only a script with nothing at all in it. A script that is just relaunch lines has
    // more than one part and passes.
    if (out.size() == 1 && out[0].steps.empty()) {
        error = "0: the script has no commands";
        return std::nullopt;
    }
    return out;
}

// Runs the parts in order, each in a fresh process, and stops at the first that ends otherwise
// than expected. Returns 0 when all passed, else a status that is not 0.
int Journey::Supervise(const std::vector<std::string>& args, const char* self) {
    // Every part on one data folder: the one given, or a fresh one that is removed when all passed.
    std::vector<std::string> base(args);
    bool ownFolder = std::find(base.begin(), base.end(), "--data-dir") == base.end();
    std::string folder;
    if (ownFolder) {
        // mkdtemp replaces the six X in place and therefore needs a writable, null-terminated
        // buffer; the name is read back from it afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "vg-journey-XXXXXX").string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (!mkdtemp(buffer.data())) {
            std::fprintf(stderr, "journey: cannot make a data folder in %s\n", std::filesystem::temp_directory_path().c_str());
            return 1;
        }
        folder = buffer.data();
        base.push_back("--data-dir");
        base.push_back(folder);
    }
    // The journey's content server, for all of its parts.
    JourneyServer server;
    std::string served = ServedFolder();
    if (!served.empty()) {
        // base holds --data-dir by now, given by the caller or added above, so the search succeeds
        // and the next element is the folder.
        std::string why, data = base[static_cast<size_t>(std::find(base.begin(), base.end(), "--data-dir") - base.begin()) + 1];
        // The player's data folder (as --data-dir lays it out) gets its settings file.
        if (!server.Start(served, (std::filesystem::path(data) / "data").string(), why)) {
            std::fprintf(stderr, "journey %s: %s\n", scriptPath.c_str(), why.c_str());
            return 1;
        }
        std::printf("journey %s: serving %s at %s\n", scriptPath.c_str(), served.c_str(), server.Address().c_str());
        std::fflush(stdout);
    }
    int status = 0;
    for (size_t p = 1; p <= parts.size(); ++p) {
        // The child gets the script options back, which TakeArguments removed from this process's
        // list, and now a part number, which makes it play instead of supervise.
        std::vector<std::string> childArgs{self, "--script", scriptPath, "--script-part", std::to_string(p)};
        childArgs.insert(childArgs.end(), base.begin(), base.end());
        std::printf("journey %s: part %zu of %zu\n", scriptPath.c_str(), p, parts.size());
        // Flushed before the child starts, so that this line stands ahead of the child's output
        // when stdout goes to a file or a pipe.
        std::fflush(stdout);
        pid_t child = fork();
        if (child < 0) {
            std::fprintf(stderr, "journey: cannot start the player\n");
            return 1;
        }
        if (child == 0) {
            std::vector<char*> argv;
            for (auto& a : childArgs) argv.push_back(a.data());
            // execv needs the list ended by a null pointer. The other pointers lead into
            // childArgs, which stays alive until the exec replaces the process.
            argv.push_back(nullptr);
            // The link names the running executable itself, so the child is the same program
            // whatever the working directory or self says.
            execv("/proc/self/exe", argv.data());
            std::perror("journey: cannot start the player");
            // Reached when the exec failed. _exit ends the copy at once, without running the exit
            // handlers or flushing the buffers it shares by copy with the supervisor. 127 is what
            // shells use for a command that could not be started.
            _exit(127);
        }
        int raw = 0;
        // A signal can interrupt the wait; without the retry, raw would be read before the child
        // had ended.
        while (waitpid(child, &raw, 0) < 0 && errno == EINTR) {
        }
        // One number for both ways to end, as shells write it: an exit with 1 gives 1, an end by
        // SIGTERM (15) gives 128 + 15 = 143. A player that catches the signal and exits with 143
        // itself gives the same result.
        int code = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + (WIFSIGNALED(raw) ? WTERMSIG(raw) : 0);
        int expected = parts[p - 1].endsBySignal ? 128 + SIGTERM : 0;
        if (code != expected) {
            std::fprintf(stderr, "journey %s: part %zu ended with status %d (expected %d)%s%s\n", scriptPath.c_str(), p, code, expected,
                         ownFolder ? "; its data folder is kept: " : "", ownFolder ? folder.c_str() : "");
            // A part that should have ended by the signal but exited normally has code 0. It must
            // still count as failed, hence the 1.
            status = code ? code : 1;
            break;
        }
    }
    server.Stop();
    if (status == 0) {
        std::printf("journey %s: passed\n", scriptPath.c_str());
        // Only a folder made here is removed, and only after a pass. One given with --data-dir
        // stays, and a failed journey keeps its data for a look.
        if (ownFolder) {
            std::error_code ec;
            std::filesystem::remove_all(folder, ec);
        }
    }
    return status;
}

// Does its work in a part's process only, and returns true elsewhere. It has to run after
// TakeArguments and before the first scene is loaded, because the Journey object is created from
// that load.
bool Journey::Install(const engine::PlayerOptions& options, std::string& error) {
    if (!RunsAPart()) return true;
    journey_app::KeepTheLog();
    if (options.autopilot || options.runs || !options.watch.empty() || !options.race.empty())
        return error = "a journey drives the player itself: --autopilot, --runs, --watch and --race are script commands", false;
    // The session's own calendar, as in every seeded headless session, moved by `calendar`.
    const engine::DateTime start = HeadlessRuns::SessionDate();
    // Follows unscaled time, so the calendar goes on while the game is paused. The offset is read
    // at each call, so a calendar line takes effect at once. It lives in this process: after a
    // relaunch the calendar starts from SessionDate again without the earlier moves.
    engine::WallClock::SetOverride(
        [start] { return start + engine::TimeSpan::FromSeconds(engine::Time::unscaledTime + calendarOffset); });
    engine::SeededRandom::SetVaryingSeedBase(kSessionSeed);
    HeadlessRuns::SeedRun(kSessionSeed);
    // Nobody looks at the frames between pictures: the screens lay out and draw each frame, the
    // cameras only for a screenshot.
    if (auto* renderer = engine::render::RenderSystem::Instance()) renderer->drawsCamerasEachFrame = false;
    if (!ServedFolder().empty() && !JourneyServer::Trust(engine::Device::PersistentDataPath(), error)) return false;
    // The local store's sheet and the ad panel wait for the script's answer (the first one asked
    // for is answered as the script says; without an answer they decide as headless runs do).
    static engine::Subscription firstScene;
    // The subscription is static so that it outlives this call; the loads come later. Every load
    // calls the handler, but the search by name makes sure that one object is created, and that
    // object is then kept across loads.
    firstScene = engine::SceneManager::onSceneLoaded.Subscribe([](engine::Scene&, engine::LoadSceneMode) {
        if (engine::SceneObject::FindByName("Journey")) return;
        engine::SceneObject* object = engine::SceneObject::Create("Journey");
        engine::SceneObject::KeepAcrossLoads(object);
        object->AddComponent<Journey>();
    });
    return true;
}

// Fills in the latest run. A crash before any launch, in a menu scene say, has no run to belong to
// and is ignored.
void Journey::OnCrash() {
    if (runs.empty()) return;
    Run& r = runs.back();
    r.crashed = true;
    if (Vehicle* v = PlayerVehicle()) {
        r.crashCause = v->crashCause;
        // -1 stands for a vehicle that has no distance from the road to give.
        r.crashOffRoad = v->DistanceFromRoad().value_or(-1.0f);
    }
}

// A copy of its own, because tap-if-shown rewrites its step while the script runs. The object is
// created in a part's process only, where scriptPart is at least 1.
void Journey::Awake() { steps = parts[static_cast<size_t>(scriptPart - 1)].steps; }

// The handlers capture this and live as long as the subscription members, which OnDisable empties.
void Journey::OnEnable() {
    launched = GameManager::onGameStarted.Subscribe([this] { OnLaunch(); });
    crashed = Vehicle::onVehicleCrashed.Subscribe([this] { OnCrash(); });
    rested = Driver::onStopRecordingGhost.Subscribe([this] { OnRest(); });
    coinPicked = CoinPickup::onCoinCollected.Subscribe([this] {
        if (!runs.empty()) ++runs.back().coinPickups;
    });
    // Scenes added to a loaded one leave the generator alone; only a load that replaces the scene
    // starts a run afresh.
    seedOnActivation = engine::SceneManager::onSceneActivating.Subscribe([this](engine::Scene&, engine::LoadSceneMode mode) {
        if (mode == engine::LoadSceneMode::Single) ReseedNextRun();
    });
    // Seeds once more right before the road is built, since whatever drew numbers after the
    // scene's activation would otherwise shift the road.
    seedBeforeRoad = GameManager::onBeforeWorldBuilder.Subscribe([this] { ReseedNextRun(); });
    // The player quitting before the script is done (the headless time limit, a quit the game
    // asked for) fails the journey at the step it had reached.
    quitting = engine::Engine::onQuit.Subscribe([this] {
        // A failure already reported, a quit the script asked for and a script played to its end
        // are all expected ways to get here.
        if (failed || quitAsked || next >= steps.size()) return;
        Fail(steps[next], "the player quit before this step was done; " + Seen());
    });
}

// Assigning empty subscriptions drops the handlers, which would otherwise call into a disabled or
// destroyed object. playback is among them although it is made in OnLaunch.
void Journey::OnDisable() {
    launched = {};
    quitting = {};
    crashed = {};
    rested = {};
    playback = {};
    coinPicked = {};
    seedOnActivation = {};
    seedBeforeRoad = {};
}

// Does nothing without a pending `seed` line. The value stays until OnLaunch, so each call before
// the launch sets the generator back to the same start.
void Journey::ReseedNextRun() {
    if (nextRunSeed) HeadlessRuns::SeedRun(*nextRunSeed);
}

void Journey::OnLaunch() {
    // The seed has served its run; a later run is not reseeded unless another `seed` line comes.
    nextRunSeed.reset();
    Run run;
    run.seed = WorldBuilder::rngSeed;
    using S = GruvelReplayManager::State;
    S state = GruvelReplayManager::state;
    run.mode = state == S::Recording ? "record" : state == S::Playing ? "watch" : state == S::Challenging ? "race" : "idle";
    // Remembers the replay being recorded for OnRest, which hands it over once the run has ended.
    // In a race the current replay is this recording and the ghost is the one played.
    recording = (state == S::Recording || state == S::Challenging) ? GruvelReplayManager::current : nullptr;
    // The replay being played back, whose distance and seed are stored below for `watched` and
    // `raced`. A plain run has none.
    playing = state == S::Playing ? GruvelReplayManager::current : state == S::Challenging ? GruvelReplayManager::ghost : nullptr;
    run.ghost = state == S::Challenging && GruvelReplayManager::ghost;
    if (playing) {
        run.replayDistance = playing->distance;
        run.replaySeed = playing->worldBuilderInfo.seed;
    }
    playedOut = false;
    // Drops the handler of an earlier watched run before a new one is made, so an old replay
    // cannot mark this run as played out.
    playback = {};
    if (state == S::Playing && playing)
        playback = playing->onAfterPlaybackComplete.Subscribe([this] { playedOut = true; });
    runs.push_back(run);
    running = true;
    std::printf("journey: run %zu launched: seed %d, %s\n", runs.size(), run.seed, run.mode.c_str());
    std::fflush(stdout);
}

void Journey::OnRest() {
    // Only the first rest after a launch counts. Without this test a repeated event would
    // overwrite the distance and keep the recording again.
    if (!running || runs.empty() || runs.back().rested) return;
    Run& run = runs.back();
    run.rested = true;
    running = false;
    // Copied now, so that later conditions still find it when the counters have moved on to
    // another run.
    run.distance = GameData::travelledDistance;
    Vehicle* vehicle = PlayerVehicle();
    std::printf("journey: run %zu at rest: distance %.1f m, thrown %.1f m, ended by %s\n", runs.size(), static_cast<double>(run.distance),
                static_cast<double>(GameData::thrownDistance), vehicle && !vehicle->crashCause.empty() ? vehicle->crashCause.c_str() : "rest");
    std::fflush(stdout);
    // The run's recording is kept as the headless sessions keep theirs.
    ReplayWatch::KeepRecording(static_cast<int>(runs.size()), recording);
    // The recording belongs to the finished run; the next launch sets its own.
    recording = nullptr;
}

// Prints the step and what was seen, sets the exit status that makes Supervise stop, and asks for
// the quit. The quit need not take effect at once; until then the failed flag makes Update return
// at its top.
void Journey::Fail(const Step& step, const std::string& seen) {
    failed = true;
    std::fprintf(stderr, "journey %s:%d: failed: %s\n  seen: %s\n", scriptPath.c_str(), step.line, step.text.c_str(), seen.c_str());
    std::fflush(stderr);
    engine::SetPlayerExitStatus(1);
    engine::Engine::RequestQuit();
}

void Journey::Update() {
    if (failed) return;
    // A watched run is over once its replay has played out and the rider shows its stars.
    if (!runs.empty() && runs.back().mode == "watch" && runs.back().reached < 0 && playedOut) {
        // Taken once: after this reached is no longer negative and the test above is closed. The
        // condition watched needs the value.
        if (Driver* rider = PlayerRider(); rider && rider->starsCreated) runs.back().reached = RiderDistance(*rider);
    }
    FollowRun();
    // Several steps may finish in one frame; waits and input hold the script until a later one.
    for (int guard = 0; guard < 64 && next < steps.size(); ++guard) {
        const Step& step = steps[next];
        // Runs at the step's first frame only. All time limits of a step count from these two
        // clocks, and stepFrame tells Execute which frame of the step it is in, starting with 0.
        if (!stepBegun) {
            stepBegun = true;
            stepStartUnscaled = engine::Time::unscaledTime;
            stepStartGame = engine::Time::time;
            stepFrame = 0;
        }
        Outcome o = Execute(step);
        if (o == Outcome::Fail) return;
        // Counting up after the wait means that Execute sees 0 in the first frame, 1 in the
        // second, and so on.
        if (o == Outcome::Wait) {
            ++stepFrame;
            return;
        }
        stepBegun = false;
        ++next;
    }
    // This also holds for a part without any steps. The request repeats each frame until the
    // player really ends.
    if (next >= steps.size() && !failed) {
        // A part that ends without quitting quits as a player closes the window.
        quitAsked = true;
        engine::Engine::RequestQuit();
    }
}

// Tests the condition that starts at w[i] and puts what it found into seen, for the report of a
// failed step. Comparisons of a value come first, then the app's own conditions, the camera, the
// screen conditions, and last the named ones below.
bool Journey::Check(const std::vector<std::string>& w, size_t i, std::string& seen) {
    if (i >= w.size()) return seen = "no condition", false;
    const std::string& c = w[i];
    auto arg = [&](size_t k) -> std::string { return i + k < w.size() ? w[i + k] : ""; };
    if (c == "not") {
        std::string inner;
        // The rest of the line is the inner condition, so `not text Sale` asks for `text Sale` and
        // turns the answer round. When the inner one held, its own description explains the
        // failure.
        bool held = Check(w, i + 1, inner);
        seen = held ? inner : "";
        return !held;
    }
    // A value and a comparison: coins > 0, pref KEY = 3, vehicles = noted start ...
    auto value = [&](size_t& k, std::string& out) -> bool {
        // Reads the value at k and moves k behind it; false means that the word is no value. pref
        // and scroll step onto their argument and the shared ++k steps over it: in `expect pref
        // KEY = 3`, k goes from 1 to 2 to 3, the operator. RunValue moves k all the way itself and
        // returns before that step, while ScreenValue has to leave k on its last word.
        const std::string& q = w[k];
        char b[64];
        // These three read the loaded profile. Until there is one they give a text in brackets,
        // with which the ordering comparisons fail, so an `until coins > 0` goes on waiting.
        if ((q == "coins" || q == "vehicles" || q == "distance-total") && !GameData::current) out = "(no profile loaded yet)";
        else if (q == "coins") out = std::to_string(GameData::GetTotalCoinCount());
        else if (q == "vehicles") {
            std::snprintf(b, sizeof b, "%g", static_cast<double>(GameData::VehiclesOwned(false)));
            out = b;
        } else if (q == "distance-total") {
            std::snprintf(b, sizeof b, "%.1f", static_cast<double>(GameData::GetTravelledDistanceTotal()));
            out = b;
        } else if (q == "runs") out = std::to_string(std::count_if(runs.begin(), runs.end(), [](const Run& r) { return r.rested; }));
        else if (q == "age") out = std::to_string(AgeEntry::GetPlayerAge());
        else if (q == "crash-cause") out = runs.empty() || !runs.back().crashed ? "(no crash)" : runs.back().crashCause;
        else if (q == "crash-off-road") {
            std::snprintf(b, sizeof b, "%.1f", static_cast<double>(runs.empty() || !runs.back().crashed ? -1.0f : runs.back().crashOffRoad));
            out = b;
        }
        else if (q == "missions") {
            // The player's missions as the hub lists them, with their progress, and the rank.
            missions::MissionsSystem* system = GruvelMissions::System();
            if (!system) {
                out = "(no missions yet)";
            } else {
                // One text for all missions, each as id:value/target, with ! when completed and a
                // comma after it. Two missions and a rank may read m1:3/10,m2:5/5!,rank:r2.
                for (const auto& m : system->GetMissionDisplays())
                    out += m.id + ":" + std::to_string(m.value) + "/" + std::to_string(m.target) + (m.completed ? "!" : "") + ",";
                out += "rank:" + system->GetRank().id;
            }
        }
        else if (q == "scroll" && k + 1 < w.size()) out = ScrollText(w[++k]);
        else if (q == "pref" && k + 1 < w.size()) out = PrefText(w[++k]);
        else if (auto app = journey_app::Value(w, k)) return out = *app, true;
        else if (RunValue(w, k, out)) return true;
        else if (!journey::ScreenValue(w, k, ScreenLookups(), out)) return false;
        ++k;
        return true;
    };
    size_t k = i;
    std::string have;
    // A comparison needs a value and at least one more word, the operator. A value standing alone
    // falls through to the conditions below.
    if (value(k, have) && k < w.size()) {
        std::string op = w[k];
        std::string want = k + 1 < w.size() ? w[k + 1] : "";
        if (want == "noted") {
            std::string name = k + 2 < w.size() ? w[k + 2] : "";
            auto notes = ReadNotes();
            if (!notes.contains(name)) return seen = "nothing noted as \"" + name + "\"", false;
            // Notes are stored as strings by the note step, also when they hold a number, and
            // ParseDouble below makes a number of them again.
            want = notes[name].get<std::string>();
        } else if (size_t r = k + 1; r < w.size()) {
            // Another value: stat trees-hit-total = trees-of-runs.
            std::string other;
            // The right side is taken as plain text unless it is itself the name of a value: `=
            // coins` compares with the coin count and not with the word.
            if (value(r, other)) want = other;
        }
        double x = 0, y = 0;
        // Both sides have to be numbers for a comparison by size, and then "3" equals "3.00".
        // Otherwise = and != compare the texts letter by letter, and an ordering does not hold.
        bool numbers = ParseDouble(have, x) && ParseDouble(want, y);
        bool held = op == "=" ? (numbers ? x == y : have == want)
                    : op == "!=" ? (numbers ? x != y : have != want)
                    : !numbers ? false
                    : op == ">" ? x > y : op == ">=" ? x >= y : op == "<" ? x < y : op == "<=" ? x <= y : false;
        // The note step cuts its value out of this sentence, between " is " and ", wanted", so the
        // wording must not change without it.
        seen = w[i] + (w[i] == "pref" || w[i] == "scroll" || w[i] == "analytics" || w[i] == "stat" ? " " + w[i + 1] : "") + " is " + have + ", wanted " + op + " " + want;
        return held;
    }
    if (auto app = journey_app::Check(w, i, seen)) return *app;
    if (c == "camera") return CheckCamera(arg(1), seen);
    if (auto held = journey::ScreenCondition(w, i, ScreenLookups(), seen)) return *held;
    if (c == "screen") {
        seen = "screen " + ScreenName(HUDManager::CurrentScreen()) + "; " + Seen();
        return ScreenName(HUDManager::CurrentScreen()) == arg(1);
    }
    if (c == "scene") {
        seen = "scene " + SceneName();
        return SceneName() == arg(1);
    }
    if (c == "text") {
        // A part of a shown text is enough and letter case counts. label, by contrast, wants the
        // whole text, ignores case and needs a button that can be tapped.
        seen = Seen();
        for (auto& t : ShownTexts())
            if (t.find(arg(1)) != std::string::npos) return true;
        return false;
    }
    if (c == "label") {
        seen = Seen();
        return FindLabel(arg(1), true) != nullptr;
    }
    if (c == "visible" || c == "hidden") {
        engine::SceneObject* o = FindPath(arg(1));
        // A missing object counts as not shown, so `hidden PATH` also holds when nothing has that
        // path.
        bool shown = o && o->ActiveInHierarchy();
        seen = !o ? "no object " + arg(1) : shown ? arg(1) + " is shown" : arg(1) + " is not shown";
        return shown == (c == "visible");
    }
    if (c == "sound") return SoundPlaying(arg(1), seen);
    if (c == "selected-in-view") return SelectedInView(seen);
    if (c == "selected-on-screen") return SelectedOnScreen(seen);
    if (c == "selected-stands-out") return SelectedStandsOut(seen);
    if (c == "age-question") {
        seen = Seen();
        return AgeEntry::CurrentlyShowing();
    }
    if (c == "running" || c == "crashed" || c == "rested") {
        const Run* r = runs.empty() ? nullptr : &runs.back();
        Vehicle* v = PlayerVehicle();
        seen = !r ? "no run yet; " + Seen()
                  : "run " + std::to_string(runs.size()) + (r->crashed ? " crashed" : " driving") + (r->rested ? ", at rest" : "") +
                        "; " + Seen();
        // From the launch until the crash or the rest, whichever comes first. crashed and rested
        // stay true afterwards, until the next launch adds a new run.
        if (c == "running") return r && running && GameManager::gameStarted && v && !r->crashed;
        if (c == "crashed") return r && r->crashed;
        return r && r->rested;
    }
    if (c == "replay" || c == "no-replay") {
        // replay N: run N's file holds run N (its seed and distance).
        double n = 0;
        // Runs count from 1 in the order of their launches within this process, so after a
        // relaunch the first run is number 1 again.
        if (!ParseDouble(arg(1), n) || n < 1 || n > static_cast<double>(runs.size()))
            return seen = "no run " + arg(1) + " (" + std::to_string(runs.size()) + " runs so far)", false;
        const Run& r = runs[static_cast<size_t>(n) - 1];
        std::string path = ReplayFiles::RunPath(static_cast<int>(n)), why;
        auto replay = ReplayFiles::Load(path, why);
        if (c == "no-replay") {
            seen = replay ? path + " was written" : "";
            return !replay;
        }
        if (!replay) return seen = path + ": " + why, false;
        char b[256];
        std::snprintf(b, sizeof b, "%s holds seed %d, distance %.2f m; run %d had seed %d, distance %.2f m", path.c_str(),
                      replay->worldBuilderInfo.seed, static_cast<double>(replay->distance), static_cast<int>(n), r.seed,
                      static_cast<double>(r.distance));
        seen = b;
        // The seed must be the same and the distances may differ by less than 5 cm: a run of
        // 812.40 m matches a file with 812.43 m but not one with 812.50 m.
        return replay->worldBuilderInfo.seed == r.seed && std::abs(replay->distance - r.distance) < 0.05f;
    }
    if (c == "watched" || c == "raced") {
        // watched N: the last run played run N's recording to its recorded distance.
        double n = 0;
        if (!ParseDouble(arg(1), n) || n < 1 || n > static_cast<double>(runs.size()))
            return seen = "no run " + arg(1) + " (" + std::to_string(runs.size()) + " runs so far)", false;
        const Run& of = runs[static_cast<size_t>(n) - 1];
        const Run& last = runs.back();
        char b[256];
        std::snprintf(b, sizeof b, "the last run (%zu) was a %s of seed %d, %.1f m, reaching %.1f m; run %d: seed %d, %.1f m", runs.size(),
                      last.mode.c_str(), last.replaySeed, static_cast<double>(last.replayDistance), static_cast<double>(last.reached),
                      static_cast<int>(n), of.seed, static_cast<double>(of.distance));
        seen = b;
        // Compares the replay that the last run played with run N as it was driven, which shows
        // that the right recording was picked.
        bool same = last.replaySeed == of.seed && std::abs(last.replayDistance - of.distance) < 0.05f;
        // A race also needs its ghost and a road built from the seed of run N, since both vehicles
        // drive on it.
        if (c == "raced") return last.mode == "race" && last.ghost && same && last.seed == of.seed;
        // reached stays negative until Update has seen the replay play out and the rider's stars
        // appear, so a watched run that is still going does not pass. Its end may lie up to a
        // metre off.
        return last.mode == "watch" && same && last.reached >= 0 && std::abs(last.reached - of.distance) < 1.0f;
    }
    if (c == "picture") {
        // picture FILE: written, and not one flat colour (the world or the screens drew into it).
        std::ifstream in(arg(1), std::ios::binary);
        if (!in) return seen = "no picture " + arg(1), false;
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        engine::render::DecodedPicture pic;
        std::string why;
        if (!engine::render::DecodePicture(bytes.data(), bytes.size(), {}, pic, why)) return seen = arg(1) + ": " + why, false;
        // Anything drawn: more than a few colours. "road": the lower middle of the frame, where
        // the road runs ahead of the vehicle, holds the many shades of a lit world.
        const bool road = arg(2) == "road";
        std::vector<uint32_t> colours;
        // Takes every second pixel of every second row. For "road" that is the lower half between
        // the quarter and the three-quarter column: in a 1280x720 picture x from 320 to 958 and y
        // from 360 to 718, or 57600 samples.
        for (int y = road ? pic.height / 2 : 0; y < pic.height; y += 2)
            for (int x = road ? pic.width / 4 : 0; x < (road ? pic.width * 3 / 4 : pic.width); x += 2) {
                const uint8_t* p = &pic.rgba[(static_cast<size_t>(y) * static_cast<size_t>(pic.width) + static_cast<size_t>(x)) * 4];
                // Keeps the upper five bits of each channel, so slight differences do not count as
                // new colours: 200 and 207 both become 25, 208 becomes 26.
                colours.push_back((uint32_t(p[0] >> 3) << 10) | (uint32_t(p[1] >> 3) << 5) | uint32_t(p[2] >> 3));
            }
        // std::unique merges equal neighbours only, so the count of distinct colours needs the
        // sorted order.
        std::sort(colours.begin(), colours.end());
        size_t distinct = static_cast<size_t>(std::unique(colours.begin(), colours.end()) - colours.begin());
        seen = arg(1) + ": " + std::to_string(pic.width) + "x" + std::to_string(pic.height) + ", " + std::to_string(distinct) +
               (road ? " colours in its lower middle" : " colours");
        return distinct >= (road ? 24u : 4u);
    }
    seen = "unknown condition \"" + c + "\"";
    return false;
}

// Called once per frame for the current step until it answers Done or Fail. Steps that take
// several frames use stepFrame, and need static variables for whatever must last between two
// calls. Results of ParseDouble are not tested, as Parse has refused bad numbers.
Journey::Outcome Journey::Execute(const Step& step) {
    const auto& w = step.words;
    const std::string& c = w[0];
    auto fail = [&](const std::string& seen) {
        Fail(step, seen);
        return Outcome::Fail;
    };
    double n = 0;
    // Here the call only asks whether the command is the app's own; its errors were reported when
    // the script was read.
    if (journey_app::Parse(w)) {
        std::string seen;
        switch (journey_app::Execute(w, stepFrame, seen)) {
            case journey_app::Outcome::Done: return Outcome::Done;
            case journey_app::Outcome::Wait: return Outcome::Wait;
            case journey_app::Outcome::Fail: return fail(seen + "; " + Seen());
        }
    }
    if (c == "open") {
        // Straight to a screen of the HUD, as its button elsewhere in the game would go; the trial
        // offer first picks the vehicle it offers, as whatever opened it would.
        auto screen = static_cast<HUDManager::Screen>(ScreenIndex(w[1]));
        if (screen == HUDManager::VehicleTrial) VehicleTrialScreen::SetupTrialOffer();
        HUDManager::GoToScreen(screen);
        return Outcome::Done;
    }
    if (c == "developer") return journey::RunDeveloperCommand(w[1]) ? Outcome::Done : fail("the developer menu has no command \"" + w[1] + "\"");
    if (c == "server") return Outcome::Done;  // the supervisor serves the folder for the whole journey
    if (c == "seed") {
        // The next run's road and generator, as --seed gives the first one: seeded now and again
        // as the run's scene starts and its road is built, so what the screens draw before the
        // run does not move it.
        ParseDouble(w[1], n);
        nextRunSeed = static_cast<int>(n);
        HeadlessRuns::SeedRun(*nextRunSeed);
        return Outcome::Done;
    }
    if (c == "say") {
        // Prints the raw line behind the word say, so quotes and repeated spaces come out as
        // written.
        std::printf("journey: %s\n", step.text.c_str() + step.text.find("say") + 3);
        std::fflush(stdout);
        return Outcome::Done;
    }
    if (c == "tap-if-shown") {
        // A popup that may or may not come: tapped when it shows within the time, else passed by.
        bool label = step.text.find('"') != std::string::npos;
        // Quotes in the line mean a label, else the word is an object path: tap-if-shown "Later"
        // looks for the text on a button, without quotes for an object named Later. A label comes
        // back only if it is shown, a path may lead to a hidden object.
        engine::SceneObject* o = label ? FindLabel(w[1], true) : FindPath(w[1]);
        ParseDouble(w[2], n);
        // Running out of time is no failure here: the step counts as done and the script goes on
        // without the popup.
        if (!o || !o->ActiveInHierarchy()) return engine::Time::unscaledTime - stepStartUnscaled > n ? Outcome::Done : Outcome::Wait;
        // Shown: the step becomes a plain tap of it.
        Step tap = step;
        // The copied text still has its quotes, so the tap reads the target in the same way, as a
        // label or as a path.
        tap.words = {"tap", w[1]};
        // step refers to this very element, so from here on it reads as the tap.
        steps[next] = tap;
        // Update adds one after the wait below, so the next frame calls the tap with stepFrame 0,
        // the frame in which it finds its target and puts the finger down.
        stepFrame = -1;
        return Outcome::Wait;
    }
    if (c == "tap" || c == "click") {
        // Frame 0 finds the target and puts the finger (the mouse button) down; frame 1 lifts it.
        static glm::vec2 at;
        // The point is fixed in this frame and kept in the static at, so the release lands where
        // the press did even if the button moves in between.
        if (stepFrame == 0) {
            bool label = step.text.find('"') != std::string::npos;
            engine::SceneObject* o = label ? FindLabel(w[1], true) : FindPath(w[1]);
            if (!o) return fail(std::string(label ? "no visible button labelled \"" : "no object ") + w[1] + "; " + Seen());
            if (!o->ActiveInHierarchy()) return fail(w[1] + " is not shown; " + Seen());
            std::string why;
            if (!journey::ScreenPoint(*o, at, why)) return fail(why + "; " + Seen());
            if (c == "tap") {
                engine::Input::FeedTouchBegan(0, at);
            } else {
                // The pointer has to be present and in place before the button goes down, or the
                // press would land at its former position.
                engine::Input::FeedMousePresent(true);
                engine::Input::FeedMouseMove(at);
                engine::Input::FeedMouseButton(0, true);
            }
            return Outcome::Wait;
        }
        if (c == "tap") engine::Input::FeedTouchEnded(0, at);
        else engine::Input::FeedMouseButton(0, false);
        return stepFrame >= 2 ? Outcome::Done : Outcome::Wait;
    }
    if (c == "key" || c == "keydown" || c == "keyup") {
        // Parse accepted the name, so there is a value to take.
        engine::KeyCode key = *engine::KeyCodeFromName(w[1]);
        if (c != "key") {
            // keydown leaves the key pressed over the following steps until a keyup line releases
            // it.
            engine::Input::FeedKey(key, c == "keydown");
            return Outcome::Done;
        }
        // Press and release fall into different frames, so the game can see the key held for one.
        // The step ends a frame later.
        if (stepFrame == 0) engine::Input::FeedKey(key, true);
        if (stepFrame == 1) engine::Input::FeedKey(key, false);
        return stepFrame >= 2 ? Outcome::Done : Outcome::Wait;
    }
    if (c == "pad") {
        // A game controller (connected on first use): the stick pushed for a frame, or a button.
        constexpr int kController = 9100;
        static bool connected = false;
        // Otherwise a direction: axis 0 for left and right, axis 1 for up and down, where left and
        // up are negative.
        const bool button = w[1] == "a" || w[1] == "b";
        const int axis = w[1] == "left" || w[1] == "right" ? 0 : 1;
        const float push = w[1] == "left" || w[1] == "up" ? -1.0f : 1.0f;
        if (stepFrame == 0) {
            // The flag is static, so the controller is announced once in this process and later
            // pad steps use the same one.
            if (!connected) engine::Input::FeedJoystickAdded(kController, "Journey Controller");
            connected = true;
            if (button) engine::Input::FeedJoystickButton(kController, w[1] == "a" ? 0 : 1, true);
            else engine::Input::FeedJoystickAxis(kController, axis, push);
        }
        // pad DIRECTION S: the stick stays pushed for S seconds of screen time.
        double hold = 0;
        if (w.size() == 3) ParseDouble(w[2], hold);
        // Without seconds hold is 0 and this is false, so the release comes in the second frame.
        // `pad left 0.5` lets go in the first frame at which half a second has passed; the push
        // itself is fed once at the start.
        const bool held = hold > 0 && engine::Time::unscaledTime - stepStartUnscaled < hold;
        if (stepFrame >= 1 && !held) {
            if (button) engine::Input::FeedJoystickButton(kController, w[1] == "a" ? 0 : 1, false);
            else engine::Input::FeedJoystickAxis(kController, axis, 0);
            return Outcome::Done;
        }
        return Outcome::Wait;
    }
    if (c == "hold") {
        engine::KeyCode key = *engine::KeyCodeFromName(w[1]);
        ParseDouble(w[2], n);
        if (stepFrame == 0) engine::Input::FeedKey(key, true);
        // Counts game time, which stands during a pause, so the key stays down through it.
        if (engine::Time::time - stepStartGame < n) return Outcome::Wait;
        engine::Input::FeedKey(key, false);
        return Outcome::Done;
    }
    if (c == "drag") {
        static glm::vec2 from, to;
        constexpr int kSteps = 12;
        if (stepFrame == 0) {
            glm::vec2 screen(engine::Screen::Width(), engine::Screen::Height());
            std::vector<double> v;
            // The path form has its two numbers after the path, the other form has four numbers at
            // once, as Parse made sure.
            for (size_t i = w.size() == 4 ? 2 : 1; i < w.size(); ++i) v.push_back(std::strtod(w[i].c_str(), nullptr));
            if (w.size() == 4) {
                engine::SceneObject* o = FindPath(w[1]);
                if (!o || !o->ActiveInHierarchy()) return fail("no object " + w[1] + " on screen; " + Seen());
                std::string why;
                if (!journey::ScreenPoint(*o, from, why)) return fail(why + "; " + Seen());
                // Offsets are fractions of the screen: a DX of 0.1 on a width of 1280 moves the
                // finger 128 pixels to the right of the object's point.
                to = from + glm::vec2(static_cast<float>(v[0]), static_cast<float>(v[1])) * screen;
            } else {
                from = glm::vec2(static_cast<float>(v[0]), static_cast<float>(v[1])) * screen;
                to = glm::vec2(static_cast<float>(v[2]), static_cast<float>(v[3])) * screen;
            }
            engine::Input::FeedTouchBegan(0, from);
            return Outcome::Wait;
        }
        // Frames 1 to 12 move the finger in equal parts, a quarter of the way at frame 3 and all
        // of it at frame 12. Frame 13 lifts it, so a drag takes 14 frames with the press.
        if (stepFrame <= kSteps) {
            float t = static_cast<float>(stepFrame) / kSteps;
            engine::Input::FeedTouchMoved(0, from + (to - from) * t);
            return Outcome::Wait;
        }
        engine::Input::FeedTouchEnded(0, to);
        return Outcome::Done;
    }
    if (c == "wait") {
        ParseDouble(w[1], n);
        bool unscaled = w.size() == 3;
        // A wait in game time has an outer limit in unscaled time, ten minutes on top of its own
        // length: `wait 5` in a paused game fails after 605 seconds.
        double gone = unscaled ? engine::Time::unscaledTime - stepStartUnscaled : engine::Time::time - stepStartGame;
        // Game time stands while the game is paused: a wait that cannot end is a fault of the script.
        if (!unscaled && engine::Time::unscaledTime - stepStartUnscaled > n + 600)
            return fail("game time stood still for ten minutes; " + Seen());
        return gone >= n ? Outcome::Done : Outcome::Wait;
    }
    if (c == "until") {
        // Thirty seconds unless the line says otherwise, in unscaled time, so a paused game uses
        // them up too.
        double limit = 30;
        size_t end = w.size();
        if (auto within = std::find(w.begin(), w.end(), "within"); within != w.end()) {
            ParseDouble(*(within + 1), limit);
            end = static_cast<size_t>(within - w.begin());
        }
        // within and its seconds are cut off, or Check would take them for a part of the
        // condition. The first word is still until, so the condition starts at 1.
        std::vector<std::string> cond(w.begin(), w.begin() + static_cast<long>(end));
        std::string seen;
        if (Check(cond, 1, seen)) return Outcome::Done;
        // The limit is looked at after the condition, so one that comes true in the very frame the
        // time runs out still passes.
        if (engine::Time::unscaledTime - stepStartUnscaled > limit) {
            char b[64];
            std::snprintf(b, sizeof b, "not within %g s: ", limit);
            return fail(b + seen);
        }
        return Outcome::Wait;
    }
    if (c == "expect") {
        std::string seen;
        return Check(w, 1, seen) ? Outcome::Done : fail(seen);
    }
    if (c == "note") {
        // Has Check read the value by asking a comparison with an empty text, whose result does
        // not matter. `note start coins` becomes `expect coins = ""`, the sentence is "coins is
        // 120, wanted = ", and "120" is stored under start.
        std::vector<std::string> q(w.begin() + 2, w.end());
        q.insert(q.begin(), "expect");
        q.push_back("=");
        q.push_back("");
        std::string seen;
        Check(q, 1, seen);
        // "X is VALUE, wanted = ": the value is what stands between " is " and ", wanted".
        auto is = seen.find(" is "), wanted = seen.rfind(", wanted");
        // A word that Check does not know as a value gives a sentence without these marks, and the
        // step fails.
        if (is == std::string::npos || wanted == std::string::npos) return fail("cannot note \"" + w[2] + "\"");
        auto notes = ReadNotes();
        // Only this entry changes; the other notes were read just before and are written back with
        // it. An earlier note of the same name is replaced.
        notes[w[1]] = seen.substr(is + 4, wanted - is - 4);
        if (!WriteNotes(notes)) return fail("cannot write " + NotesPath());
        return Outcome::Done;
    }
    if (c == "calendar") {
        double seconds = 0;
        ParseCalendarMove(w[1], seconds);
        if (w[1] == "midnight") {
            // Ten seconds before the next midnight (UTC, the session's calendar).
            engine::DateTime now = engine::WallClock::UtcNow();
            // At 21:30:00 this is 77400, so the move is 86400 - 77400 - 10 = 8990 seconds and ends
            // at 23:59:50. At 23:59:55 the move is -5, which sets the calendar back to the same
            // moment.
            double into = now.Hour() * 3600.0 + now.Minute() * 60.0 + now.Second();
            seconds = 86400.0 - into - 10.0;
        }
        // Moves add up over the process's life and come on top of the time that passes by itself.
        calendarOffset += seconds;
        return Outcome::Done;
    }
    if (c == "window" || c == "orientation") {
        int width = engine::Screen::Width(), height = engine::Screen::Height();
        if (c == "window") {
            ParseSize(w[1], width, height);
        } else if ((w[1] == "portrait") != (height > width)) {
            // Swaps the sides only when the window's shape is not the one asked for, so asking for
            // portrait twice changes nothing the second time.
            std::swap(width, height);
        }
        engine::Screen::SetSize(width, height);
        // The orientation follows from the shape, so a window line with a height above its width
        // also turns the game to portrait.
        engine::Screen::SetOrientation(height > width ? engine::ScreenOrientation::Portrait : engine::ScreenOrientation::LandscapeLeft);
        if (auto* r = engine::render::RenderSystem::Instance()) r->SetScreenSize(width, height);
        return Outcome::Done;
    }
    if (c == "store") {
        auto* store = LocalStore();
        if (!store) return fail("the local store is not the game's store");
        if (w[1] == "approve-deferred" || w[1] == "decline-deferred") {
            auto deferred = store->DeferredOrders();
            // Settling works on orders that an earlier sheet left open. It takes the first in the
            // store's list and leaves the sheet decider as it is.
            if (deferred.empty()) return fail("no deferred order");
            bool ok = w[1] == "approve-deferred" ? store->ApproveDeferred(deferred.front().orderId)
                                                 : store->DeclineDeferred(deferred.front().orderId);
            return ok ? Outcome::Done : fail("the store refused to settle " + deferred.front().orderId);
        }
        // From the first answer on the script decides every sheet (until then the store decides as
        // in any headless session); a sheet the script has not answered waits.
        store->SetSheetDecider([](const platform::PurchaseSheetState&) {
            // Hands the answer out once and resets it, so each sheet needs a store line of its
            // own. The function reads the namespace-level variable and captures nothing, so it
            // stays valid after this step. The answer `defer` is the AskToBuy at the end of the
            // choice below.
            platform::SheetChoice c = sheetAnswer;
            sheetAnswer = platform::SheetChoice::None;
            return c;
        });
        // `wait`: no answer yet, the next sheet stays open until one comes.
        sheetAnswer = w[1] == "wait"  ? platform::SheetChoice::None
                      : w[1] == "buy" ? platform::SheetChoice::Buy
                      : w[1] == "cancel" ? platform::SheetChoice::Cancel
                      : w[1] == "decline" ? platform::SheetChoice::Decline
                                          : platform::SheetChoice::AskToBuy;
        return Outcome::Done;
    }
    if (c == "ad") {
        auto* ads = LocalAds();
        if (!ads) return fail("the local ad network is not the game's");
        // From the first answer on the script decides every panel; one it has not answered closes
        // as soon as it can, as in any headless session.
        ads->SetPanelDecider([](const platform::AdPanelState& s) {
            // Each answer is cleared only when it is carried out. A skip given early stays until
            // the panel can be closed, and complete waits for the reward as well.
            if (adAnswer == "click") return adAnswer.clear(), platform::AdPanelAction::Click;
            if (adAnswer == "skip" && s.closable) return adAnswer.clear(), platform::AdPanelAction::Close;
            if (adAnswer == "complete" && s.closable && s.rewardSent) return adAnswer.clear(), platform::AdPanelAction::Close;
            if (adAnswer.empty() && s.closable) return platform::AdPanelAction::Close;
            return platform::AdPanelAction::None;
        });
        // These two change the network's fill rate, which stays until the next such line, and
        // leave a pending answer untouched.
        if (w[1] == "fail") ads->SetFillRate(0);
        else if (w[1] == "fill") ads->SetFillRate(1);
        else adAnswer = w[1];
        return Outcome::Done;
    }
    if (c == "autopilot") {
        engine::SceneObject& self = Owner();
        // The old pilot goes at once, before a new one is added, so two of them do not steer
        // together when the mode changes.
        if (auto* pilot = self.GetComponent<Autopilot>()) engine::SceneObject::DestroyImmediate(pilot);
        if (w[1] != "off") {
            auto& pilot = self.AddComponent<Autopilot>();
            // `on` is passed to ParseMode as an empty mode name; left and idle go through as they
            // are.
            Autopilot::ParseMode(w[1] == "on" ? "" : w[1], pilot.mode);
        }
        return Outcome::Done;
    }
    if (c == "screenshot") {
        // The frame drawn last, at the window's size.
        auto* r = engine::render::RenderSystem::Instance();
        std::string why;
        // A file name without a folder ends up in the working directory, where the picture
        // condition looks for it under the same name. The reason is asked of the renderer only
        // when there is one.
        if (!r || !r->WriteScreenshot(w[1], why)) return fail("no picture written: " + (r ? why : std::string("nothing draws")));
        std::printf("screenshot written: %s\n", w[1].c_str());
        return Outcome::Done;
    }
    if (c == "quit") {
        // Set before the quit starts, because the onQuit handler would otherwise report the step
        // as not done.
        quitAsked = true;
        if (w.size() == 2) {
            std::raise(SIGTERM);
        } else {
            engine::Engine::RequestQuit();  // what the window's close button does
        }
        // Skips whatever follows. Wait makes Update return at once, so a quit by signal is not
        // joined by an ordinary request in the same frame.
        next = steps.size();
        return Outcome::Wait;
    }
    return fail("unknown command");
}

// ---- the run's and the save's values ----

// From its launch to the next one: what the run's counters held at most (they are cleared at the
// run's close) and the lowest thrown distance.
void Journey::FollowRun() {
    if (runs.empty()) return;
    Run& run = runs.back();
    // Keeps the highest values seen: coins counted 5, then 12, then cleared to 0 leave 12. Update
    // calls this before the steps, so conditions see the current frame.
    run.trees = std::max(run.trees, GameData::treesHit);
    run.coins = std::max(run.coins, GameData::coinsCollected);
    run.thrownLeast = std::min(run.thrownLeast, GameData::thrownDistance);
}

// Reads a value of the runs or the save at w[k]. On true, k stands behind the last word used; on
// false it has not moved, and the caller tries other kinds of value.
bool Journey::RunValue(const std::vector<std::string>& w, size_t& k, std::string& out) const {
    const std::string& q = w[k];
    const Run* last = runs.empty() ? nullptr : &runs.back();
    if (q == "stat") {
        // The save's statistics and free rewards, and what the run in progress counts.
        if (k + 1 >= w.size()) return false;
        // stat takes a name, so k moves twice: with stat at 1 the name is at 2, and k ends at 3 on
        // the operator. An unknown name still counts as read and gives a text in brackets.
        const std::string& name = w[++k];
        ++k;
        GameData* g = GameData::current.get();
        if (!g) return out = "(no profile loaded yet)", true;
        if (name == "trees-hit-total") out = std::to_string(g->treesHitTotal);
        else if (name == "thrown-total") out = Decimal(g->thrownDistanceTotal);
        else if (name == "thrown-max") out = Decimal(g->thrownDistanceMax);
        else if (name == "distance-max") out = Decimal(g->travelledDistanceMax);
        else if (name == "runs-total") out = std::to_string(g->runs);
        else if (name == "free-powerup") out = Vehicle::AbilityName(g->freePowerup);
        else if (name == "free-powerup-count") out = std::to_string(g->freePowerupCount);
        else if (name == "free-crash-effect") {
            const int e = g->freeCrashEffect;
            // Only a number with a named effect is turned into its name; any other is shown as the
            // number itself.
            out = e >= 0 && e < CrashEffect::kEffectCount ? CrashEffect::Name(static_cast<CrashEffect::Effect>(e)) : std::to_string(e);
        } else if (name == "trees-hit") out = std::to_string(GameData::treesHit);
        else if (name == "thrown") out = Decimal(GameData::thrownDistance);
        else if (name == "coins-collected") out = std::to_string(GameData::coinsCollected);
        else if (name == "coin-value") out = std::to_string(GameData::GetCoinValue());
        else if (name == "double-coins") out = GameData::doubleCoinsBonus ? "1" : "0";
        else out = "(no statistic \"" + name + "\")";
        return true;
    }
    if (q == "run-trees" || q == "run-thrown-least" || q == "run-coins" || q == "run-coin-pickups" || q == "run-coins-each") {
        ++k;
        if (!last) return out = "(no run yet)", true;
        // run-coins-each is the mean per pickup: 12 coins from 4 pickups give "3.00". With no
        // pickup it is a text, which also avoids dividing by zero.
        if (q == "run-trees") out = std::to_string(last->trees);
        else if (q == "run-thrown-least") out = Decimal(last->thrownLeast);
        else if (q == "run-coins") out = std::to_string(last->coins);
        else if (q == "run-coin-pickups") out = std::to_string(last->coinPickups);
        else out = last->coinPickups ? Decimal(static_cast<double>(last->coins) / last->coinPickups) : "(no coin picked up)";
        return true;
    }
    if (q == "trees-of-runs") {
        ++k;
        // Sums all runs of this process, the one in progress with what it has so far.
        int trees = 0;
        for (const Run& r : runs) trees += r.trees;
        out = std::to_string(trees);
        return true;
    }
    return false;
}

bool Journey::CheckCamera(const std::string& state, std::string& seen) const {
    // The rig's state (Grounded, Airborne, Crashed, CliffZone, Replay) or the camera it looks
    // through (chase, cockpit, crash).
    static const char* const kStates[] = {"None", "Grounded", "Airborne", "Crashed", "CliffZone", "Replay"};
    CameraManager* cameras = CameraManager::instance.Get();
    if (!cameras) return seen = "no run camera", false;
    const int now = static_cast<int>(cameras->currentState);
    // The names stand in the order of the camera states' numbers, so a new state needs its name
    // there and a higher limit here. A number beyond the table is shown as it is.
    const std::string name = now >= 0 && now < 6 ? kStates[now] : std::to_string(now);
    const engine::Transform* through = CameraManager::activeCameraTransform.Get();
    // Compares addresses: the active camera is the one whose own transform is in use. A camera
    // reference that is empty does not match.
    auto is = [&](const engine::Ref<engine::SceneObject>& o) { return o.Get() && through == &o.Get()->GetTransform(); };
    // chase is what remains, so it is also the answer when no camera is active.
    const std::string view = is(cameras->crashCam) ? "crash" : is(cameras->cockpitCam) ? "cockpit" : "chase";
    seen = "the run's camera is in state " + name + ", through the " + view + " camera";
    // One word serves for both questions, since no state shares its spelling with a view:
    // "Crashed" is a state, "crash" a camera.
    return name == state || view == state;
}

}  // namespace vg
