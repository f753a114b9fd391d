// Every screen's texts in every language the game ships, on the narrowest screens it supports,
// either way round: each label that shows must fit its rectangle (no line dropped, none wider
// than the box) and break only where the language's line-breaking rules allow (no word cut in
// two). The screens are the real ones: the game scene's HUD shown one screen at a time with its
// popups, the customization scene's tabs and the shop scene's tabs.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/Global.h"
#include "core/StartScreen.h"
#include "core/Translation.h"
#include "core/TranslationText.h"
#include "data/GameData.h"
#include "engine/input/Screen.h"
#include "engine/render/RenderSystem.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneObject.h"
#include "engine/testing/TestWorld.h"
#include "engine/ui/Canvas.h"
#include "platform/Services.h"
#include "platform/config/LocalRemoteConfig.h"
#include "run/GameManager.h"
#include "run/RunFixture.h"
#include "screens/garage/VehicleScreen.h"
#include "screens/menu/CustomizationManager.h"
#include "screens/run/HUDManager.h"
#include "screens/shop/ShopManager.h"
#include "support/TextFit.h"

namespace {

using vg::HUDManager;
using vg::Translation;

// The narrowest screens: a 19.5:9 phone held upright and on its side.
struct Shape {
    const char* name;
    int w, h;
    engine::ScreenOrientation o;
};
const Shape kNarrowest[] = {{"portrait", 1080, 2340, engine::ScreenOrientation::Portrait},
                            {"landscape", 2340, 1080, engine::ScreenOrientation::LandscapeLeft}};

void UseLanguage(size_t i) {
    Translation::ResetForTests();
    int system = Translation::SYSTEM_LANGUAGES[i];
    Translation::systemLanguage = [system] { return system; };
}

// The texts bound to a key show the current language again.
void Retranslate(engine::SceneObject& root) {
    for (auto* t : root.GetComponentsInChildren<vg::TranslationText>(true)) t->UpdateText();
}

// The inactive objects under `root` that hold a label somewhere below them.
void CollectHidden(engine::SceneObject& root, std::vector<engine::Ref<engine::SceneObject>>& out) {
    for (size_t i = 0; i < root.ChildCount(); ++i) {
        engine::SceneObject* c = root.Child(i);
        if (c->GetComponentsInChildren<engine::ui::Text>(true).empty()) continue;
        if (!c->ActiveSelf()) out.emplace_back(c);
        CollectHidden(*c, out);
    }
}

// Measures `root` with every part it holds shown for one frame, then hides them again.
template <class Step, class Add>
void WithEveryPartShown(engine::SceneObject& root, Step step, Add add) {
    std::vector<engine::Ref<engine::SceneObject>> hidden;
    CollectHidden(root, hidden);
    for (auto& o : hidden)
        if (o.Get()) o->SetActive(true);
    Retranslate(root);
    step();
    add();
    for (auto it = hidden.rbegin(); it != hidden.rend(); ++it)
        if (engine::SceneObject* o = it->Get()) o->SetActive(false);
}

void ApplyShape(const Shape& shape) {
    engine::Screen::SetSize(shape.w, shape.h);
    engine::Screen::SetOrientation(shape.o);
}

// What does not fit, by label, with the languages it fails in.
struct Findings {
    std::map<std::string, std::set<std::string>> problems;
    size_t labels = 0;
    void Add(const std::string& screen, engine::SceneObject& root, size_t lang) {
        labels += root.GetComponentsInChildren<engine::ui::Text>(false).size();
        for (const textfit::Problem& p : textfit::Check(root))
            problems[screen + ": " + p.path + " \"" + p.text + "\": " + p.what].insert(Translation::LANGUAGE_CODES[lang]);
    }
    std::string Report() const {
        std::ostringstream out;
        out << problems.size() << " labels do not fit:\n";
        for (const auto& [what, langs] : problems) {
            out << what << " [";
            for (const auto& l : langs) out << " " << l;
            out << " ]\n";
        }
        return out.str();
    }
};

struct TextFitTest : ::testing::TestWithParam<Shape> {
    // The game's global object started in the run world, its run under way, the screen shaped.
    void StartGame(runtest::RunWorld& run) {
        run.world->Create("Global").AddComponent<vg::Global>();
        for (int i = 0; i < 40 && !vg::GameManager::gameStarted; ++i) run.world->Step();
        ASSERT_TRUE(vg::GameManager::gameStarted);
        ApplyShape(GetParam());
        run.world->Step(3);
    }
    void TearDown() override {
        Translation::ResetForTests();
        engine::Screen::Reset();
    }
};

TEST_P(TextFitTest, TheHudScreensTextsFitInEveryLanguage) {
    UseLanguage(0);
    runtest::RunWorld run{3, 0};
    ASSERT_NO_FATAL_FAILURE(StartGame(run));
    // Every screen the HUD holds; the gift screen needs a gift to show and leaves without one.
    std::vector<HUDManager::Screen> screens;
    for (int i = 0; i < HUDManager::kScreenCount; ++i)
        if (i != HUDManager::GiftCollect) screens.push_back(static_cast<HUDManager::Screen>(i));
    Findings found;
    for (size_t lang = 0; lang < Translation::LANGUAGE_CODES.size(); ++lang) {
        UseLanguage(lang);
        for (HUDManager::Screen s : screens) {
            SCOPED_TRACE(std::string(HUDManager::ScreenName(s)) + " in " + Translation::LANGUAGE_CODES[lang]);
            HUDManager::GoToScreen(s);
            run.world->Step(1);
            engine::SceneObject* root = HUDManager::GetScreen(s);
            ASSERT_NE(root, nullptr) << "the HUD stays while its screens are shown";
            Retranslate(*root);
            run.world->Step(2);
            root = HUDManager::GetScreen(s);
            ASSERT_NE(root, nullptr);
            found.Add(std::string(HUDManager::ScreenName(s)), *root, lang);
            // The parts the screen shows only at times (buttons, popups, panels): each shown
            // once for the measure, then hidden again.
            WithEveryPartShown(*root, [&] { run.world->Step(1); }, [&] {
                ASSERT_NE(HUDManager::GetScreen(s), nullptr);
                found.Add(std::string(HUDManager::ScreenName(s)) + " (all parts)", *root, lang);
            });
        }
    }
    EXPECT_GT(found.labels, 100u * Translation::LANGUAGE_CODES.size()) << "the screens showed their labels";
    EXPECT_TRUE(found.problems.empty()) << found.Report();
}

// The HUD's popups and panels that are no screen of their own (the power-up popup, the daily
// calendar, the message dialogs, the driver choice): each opened on its own over the game screen.
TEST_P(TextFitTest, TheHudPopupsTextsFitInEveryLanguage) {
    UseLanguage(0);
    runtest::RunWorld run{3, 0};
    ASSERT_NO_FATAL_FAILURE(StartGame(run));
    HUDManager* hud = HUDManager::instance.Get();
    ASSERT_NE(hud, nullptr);
    // The screens, whatever their objects are called (the gift screen among them, which leaves
    // at once without a gift).
    std::set<std::string> screens{"CommonScreen", "GiftCollectScreen"};
    for (int i = 0; i < HUDManager::kScreenCount; ++i) {
        screens.insert(std::string(HUDManager::ScreenName(static_cast<HUDManager::Screen>(i))));
        if (engine::SceneObject* o = HUDManager::GetScreen(static_cast<HUDManager::Screen>(i)))
            screens.insert(o->Name());
    }
    std::vector<engine::Ref<engine::SceneObject>> popups;
    engine::SceneObject& root = hud->Owner();
    for (size_t i = 0; i < root.ChildCount(); ++i) {
        engine::SceneObject* c = root.Child(i);
        if (screens.count(c->Name())) continue;
        if (c->GetComponentsInChildren<engine::ui::Text>(true).empty()) continue;
        popups.emplace_back(c);
    }
    ASSERT_GE(popups.size(), 3u) << "the calendar, the power-up popup and the dialogs";
    Findings found;
    for (size_t lang = 0; lang < Translation::LANGUAGE_CODES.size(); ++lang) {
        UseLanguage(lang);
        for (auto& ref : popups) {
            engine::SceneObject* popup = ref.Get();
            ASSERT_NE(popup, nullptr);
            SCOPED_TRACE(popup->Name() + " in " + Translation::LANGUAGE_CODES[lang]);
            const std::string name = popup->Name();
            bool was = popup->ActiveSelf();
            popup->SetActive(true);
            Retranslate(*popup);
            run.world->Step(2);
            ASSERT_NE(ref.Get(), nullptr) << name << " stays while it shows";
            WithEveryPartShown(*popup, [&] { run.world->Step(1); }, [&] {
                ASSERT_NE(ref.Get(), nullptr) << name << " stays while it shows";
                found.Add(name + " (all parts)", *popup, lang);
            });
            if (engine::SceneObject* p = ref.Get()) p->SetActive(was);
            run.world->Step(1);
        }
    }
    EXPECT_GT(found.labels, 10u * Translation::LANGUAGE_CODES.size()) << "the popups showed their labels";
    EXPECT_TRUE(found.problems.empty()) << found.Report();
}

// A menu scene loaded whole in a headless world (null renderer) on a fresh profile.
struct MenuScene {
    std::unique_ptr<engine::testing::World> world = std::make_unique<engine::testing::World>();
    explicit MenuScene(const std::function<void()>& load) {
        engine::render::RenderOptions o;
        o.backend = engine::render::Backend::Null;
        std::string error;
        engine::render::Install(o, &error);
        platform::Services::Reset();
        platform::Services::Set<platform::RemoteConfig>(std::make_shared<platform::LocalRemoteConfig>());
        auto& global = world->Create("Global");
        global.AddComponent<vg::Global>();
        engine::SceneObject::KeepAcrossLoads(&global);
        vg::GameData::current = std::make_unique<vg::GameData>();
        vg::StartScreen::quickStart = false;
        load();
        world->Step(3);
    }
    ~MenuScene() {
        world.reset();
        vg::GameData::current.reset();
        platform::Services::Reset();
    }
};

TEST_P(TextFitTest, TheCustomizationTabsTextsFitInEveryLanguage) {
    UseLanguage(0);
    vg::CustomizationManager::openTo = vg::CustomizationManager::State::Vehicles;
    vg::VehicleScreen::showThisVehicle = -1;
    MenuScene scene([] { engine::SceneManager::LoadScene("Customization"); });
    vg::CustomizationManager* manager = vg::CustomizationManager::instance.Get();
    ASSERT_NE(manager, nullptr);
    ApplyShape(GetParam());
    scene.world->Step(3);
    engine::SceneObject* canvas = engine::SceneObject::FindByName("Canvas");
    ASSERT_NE(canvas, nullptr);
    const std::pair<vg::CustomizationManager::State, const char*> tabs[] = {
        {vg::CustomizationManager::State::Vehicles, "Vehicles"},
        {vg::CustomizationManager::State::Costumes, "Costumes"},
        {vg::CustomizationManager::State::Themes, "Themes"}};
    Findings found;
    for (size_t lang = 0; lang < Translation::LANGUAGE_CODES.size(); ++lang) {
        UseLanguage(lang);
        for (const auto& [tab, name] : tabs) {
            manager->SetState(tab);
            scene.world->Step(1);
            Retranslate(*canvas);
            scene.world->Step(2);
            found.Add(std::string("Customization ") + name, *canvas, lang);
            WithEveryPartShown(*canvas, [&] { scene.world->Step(1); },
                               [&] { found.Add(std::string("Customization ") + name + " (all parts)", *canvas, lang); });
        }
    }
    EXPECT_GT(found.labels, 10u * Translation::LANGUAGE_CODES.size());
    EXPECT_TRUE(found.problems.empty()) << found.Report();
}

TEST_P(TextFitTest, TheShopTabsTextsFitInEveryLanguage) {
    UseLanguage(0);
    vg::ShopManager::ResetForTests();
    HUDManager::ResetForTests();
    vg::GameManager::ResetForTests();
    vg::GameManager::gameLoaded = true;
    vg::ShopManager::state = vg::ShopManager::State::Neutral;
    MenuScene scene([] { engine::SceneManager::LoadScene(vg::GameManager::SHOP_SCENE); });
    vg::ShopManager* shop = vg::ShopManager::instance.Get();
    ASSERT_NE(shop, nullptr);
    ApplyShape(GetParam());
    scene.world->Step(3);
    const std::pair<vg::ShopManager::State, const char*> tabs[] = {{vg::ShopManager::State::Neutral, "Neutral"},
                                                                   {vg::ShopManager::State::Vehicles, "Vehicles"},
                                                                   {vg::ShopManager::State::Costume, "Costumes"},
                                                                   {vg::ShopManager::State::Packs, "Packs"}};
    Findings found;
    for (size_t lang = 0; lang < Translation::LANGUAGE_CODES.size(); ++lang) {
        UseLanguage(lang);
        for (const auto& [tab, name] : tabs) {
            shop->SetState(tab);
            scene.world->Step(1);
            for (engine::SceneObject* root : engine::SceneManager::GetActiveScene()->RootObjects()) Retranslate(*root);
            scene.world->Step(2);
            for (engine::SceneObject* root : engine::SceneManager::GetActiveScene()->RootObjects()) {
                if (!root->ActiveSelf() || !root->GetComponent<engine::ui::Canvas>()) continue;
                found.Add(std::string("Shop ") + name, *root, lang);
                WithEveryPartShown(*root, [&] { scene.world->Step(1); },
                                   [&] { found.Add(std::string("Shop ") + name + " (all parts)", *root, lang); });
            }
        }
    }
    EXPECT_GT(found.labels, 10u * Translation::LANGUAGE_CODES.size());
    EXPECT_TRUE(found.problems.empty()) << found.Report();
    vg::ShopManager::ResetForTests();
    HUDManager::ResetForTests();
    vg::GameManager::ResetForTests();
}

INSTANTIATE_TEST_SUITE_P(Narrowest, TextFitTest, ::testing::ValuesIn(kNarrowest),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
