/*
 * Runs the hidden debugger screen and two debugging aids, a text overlay and a graph holder. Open
 * finds or makes the screen, Start connects its buttons and toggles by their paths, and the press
 * methods hand the work to other systems and report in one text field. DebugCanvas shows two
 * shared lines that it clears in Update and draws in LateUpdate. DebugGraph and the screen each
 * publish an instance from Awake and withdraw it in OnDestroy.
 */
#include "services/DebuggerScreen.h"

#include "core/QualityManager.h"
#include "core/RootPlatform.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/resources/Template.h"
#include "engine/text/Url.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "platform/Services.h"
#include "platform/Settings.h"
#include "platform/ads/AdNetwork.h"
#include "screens/menu/LoadingDebugger.h"
#include "services/CloudSettings.h"
#include "store/AdsDebugger.h"
#include "store/StoreManager.h"

namespace vg {

// Scenes refer to components by these quoted names, so a name must stay the same even if its class
// is renamed.
ENGINE_REGISTER_COMPONENT(vg::DebuggerScreen, "DebuggerScreen");
ENGINE_REGISTER_COMPONENT(vg::DebugCanvas, "DebugCanvas");
ENGINE_REGISTER_COMPONENT(vg::DebugGraph, "DebugGraph");
ENGINE_REGISTER_COMPONENT(vg::ConfigureAllCostumes, "ConfigureAllCostumes");
ENGINE_REGISTER_COMPONENT(vg::CycleCars, "CycleCars");
ENGINE_REGISTER_COMPONENT(vg::SpawnAllCars, "SpawnAllCars");

namespace {
engine::SceneObject* Child(engine::SceneObject& root, const std::string& path) {
    auto* t = root.GetTransform().Find(path);
    return t ? &t->Owner() : nullptr;
}
}  // namespace

void DebuggerScreen::Describe(engine::Fields<DebuggerScreen>& f) {
    f.Field("installIdLabel", &DebuggerScreen::installIdLabel);
}

void DebuggerScreen::Awake() {
    // The first screen stays published; OnDestroy compares before it resets, so destroying a
    // second copy does not withdraw the first.
    if (!instance.Get()) instance = this;
}

void DebuggerScreen::OnDestroy() {
    if (instance.Get() == this) instance.Reset();
}

DebuggerScreen* DebuggerScreen::Open() {
    if (!instance.Get()) {
        engine::SceneObject* o = engine::Instantiate(kTemplate);
        if (!o) return nullptr;
        engine::SceneObject::KeepAcrossLoads(o);
    }
    // `instance` is set by the new screen's Awake, not here, so it is read again and may still be
    // empty. SetActive is needed for a reused screen too, because goBack leaves it inactive.
    DebuggerScreen* screen = instance.Get();
    if (screen) screen->Owner().SetActive(true);
    return screen;
}

void DebuggerScreen::Start() {
    textField = Child(Owner(), "ScrollView/Viewport/Content/Text");
    auto button = [this](const std::string& path, std::function<void()> press) {
        auto* obj = Child(Owner(), path);
        auto* b = obj ? obj->GetComponent<engine::ui::Button>() : nullptr;
        // A path missing from the template is passed over silently, so renaming a child there
        // disables its button without an error. The handlers capture `this`, and their
        // subscriptions are kept in the screen's own `wiring`.
        if (b) wiring.push_back(b->onClick.Subscribe(std::move(press)));
    };
    auto toggle = [this](const std::string& path, std::function<void(bool)> change) {
        auto* obj = Child(Owner(), path);
        auto* t = obj ? obj->GetComponent<engine::ui::Toggle>() : nullptr;
        if (t) wiring.push_back(t->onValueChanged.Subscribe(std::move(change)));
    };
    button("Buttons/Home", [this] { goBack(); });
    button("Buttons/AdMediation", [this] { pressAdMediation(); });
    button("Buttons/IAP", [this] { pressIAP(); });
    button(std::string("Buttons/") + INSTALL_ID_BUTTON, [this] { pressInstallId(); });
    toggle("Buttons/LoadingTimes", [this](bool v) { pressLoadingTimes(v); });
    toggle("Buttons/FrameRate", [this](bool v) { pressFrameRate(v); });
    toggle("Buttons/AdDebugger", [this](bool v) { pressAdDebugger(v); });
}

void DebuggerScreen::SetText(const std::string& text) {
    if (auto* obj = textField.Get())
        if (auto* t = obj->GetComponent<engine::ui::Text>()) t->SetText(text);
}

std::string DebuggerScreen::Text() const {
    auto* obj = textField.Get();
    auto* t = obj ? obj->GetComponent<engine::ui::Text>() : nullptr;
    return t ? t->GetText() : std::string();
}

// Hides the screen without destroying it, so the next Open brings back the same object with its
// wiring.
void DebuggerScreen::goBack() { Owner().SetActive(false); }

void DebuggerScreen::pressAdMediation() {
    SetText("");
    platform::Services::Get<platform::AdNetwork>().ShowDebugger();
}

void DebuggerScreen::pressLoadingTimes(bool value) {
    value ? LoadingDebugger::Activate() : LoadingDebugger::DeActivate();
    SetText("");
}

void DebuggerScreen::pressFrameRate(bool value) {
    // The manager is made even when the toggle goes off, and Create may give nothing, hence the
    // test below.
    auto* quality = QualityManager::instance ? QualityManager::instance : QualityManager::Create();
    if (quality) quality->processFramerate = value;
    // The overlay comes with its template, the first time it is asked for (it survives loads).
    if (value && !QualityDebugger::instance) engine::Instantiate(QualityDebugger::kTemplate);
    value ? QualityDebugger::Activate() : QualityDebugger::DeActivate();
    SetText("");
}

void DebuggerScreen::pressAdDebugger(bool value) {
    value ? AdsDebugger::Activate() : AdsDebugger::DeActivate();
    SetText("");
}

void DebuggerScreen::pressIAP() {
    if (!GetIAPids) return;
    auto ids = GetIAPids();
    SetText("FETCHING " + std::to_string(ids.size()) + " ITEMS");
    // The answer may come after the screen is gone, so the lambda holds a Ref and tests it instead
    // of using `this`. The ids are copied for the same reason.
    engine::Ref<DebuggerScreen> self(this);
    StoreManager::GetStoreProducts(ids, [self, ids](const std::map<std::string, StoreProduct>& products) {
        auto* screen = self.Get();
        if (!screen) return;
        std::string text;
        // Going through the ids, not the map, keeps the requested order and shows the gaps: "a"
        // priced 1.99 gives "a   1.99", and an unknown "b" gives "b >>> MISSING".
        for (const auto& id : ids) {
            auto it = products.find(id);
            text += it != products.end() ? id + "   " + it->second.price + " \n" : id + " >>> MISSING \n";
        }
        screen->SetText(text);
    });
}

void DebuggerScreen::pressInstallId() {
    const std::string address = platform::Settings::String("/socialMedia/supportEmail");
    if (address.empty()) return;
    const std::string subject = MyEscapeURL(installIdLabel);
    // InstanceId stays empty until CloudSettings has fetched it, and after a failed request it
    // holds the failure text, which is then what the mail carries.
    const std::string body = MyEscapeURL(installIdLabel + " : " + CloudSettings::InstanceId);
    RootPlatform::Current().OpenURL("mailto:" + address + "?subject=" + subject + "&body=" + body);
}

std::string DebuggerScreen::MyEscapeURL(const std::string& url) {
    // Form escaping writes a space as "+" and a real plus as "%2B", so each "+" left here stands
    // for a space: "a b+c" becomes "a+b%2Bc" and then "a%20b%2Bc".
    std::string escaped = engine::EscapeForm(url);
    std::string out;
    for (char c : escaped) {
        if (c == '+') {
            out += "%20";
        } else {
            out += c;
        }
    }
    return out;
}

void DebugCanvas::Describe(engine::Fields<DebugCanvas>& f) {
    f.Field("clear1OnUpdate", &DebugCanvas::clear1OnUpdate);
    f.Field("clear2OnUpdate", &DebugCanvas::clear2OnUpdate);
}

void DebugCanvas::Awake() {
    // The order in which the texts are found decides their use: the first shows line1, the second
    // line2, and further ones are left alone.
    for (auto* t : Owner().GetComponentsInChildren<engine::ui::Text>(true)) labels.emplace_back(&t->Owner());
}

// A line must be written after this clearing and before LateUpdate to be seen. With its flag off,
// a line stays until other code changes it.
void DebugCanvas::Update() {
    if (clear1OnUpdate) line1.clear();
    if (clear2OnUpdate) line2.clear();
}

void DebugCanvas::LateUpdate() {
    auto show = [this](size_t i, const std::string& line, const engine::Color& color) {
        if (i >= labels.size()) return;
        auto* obj = labels[i].Get();
        auto* t = obj ? obj->GetComponent<engine::ui::Text>() : nullptr;
        if (!t) return;
        t->SetText(line);
        t->SetColor(color);
    };
    show(0, line1, color1);
    show(1, line2, color2);
}

void DebugGraph::Describe(engine::Fields<DebugGraph>& f) { f.Field("shadowOffset", &DebugGraph::shadowOffset); }

DebugGraph* DebugGraph::GetInstance() {
    // Relies on Awake running while the component is added, since that is what fills `published`
    // for the return below.
    if (!published) engine::SceneObject::Create("DebugGraph")->AddComponent<DebugGraph>();
    return published.Get();
}

// The newest graph takes over, unlike DebuggerScreen, where the first stays. The test in OnDestroy
// keeps an older graph from withdrawing a newer one.
void DebugGraph::Awake() { published = this; }

void DebugGraph::OnDestroy() {
    if (published.Get() == this) published = nullptr;
}

}  // namespace vg
