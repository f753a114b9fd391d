// The packaged translation tables: every key of the English tables in all 18 languages, with the
// same placeholders and nothing extra; and every language's texts drawn on the start screen, a
// HUD strip and a popup without a missing glyph and inside their boxes. The pictures are written
// to the folder named by VG_LANGUAGE_PICTURES (when set) for looking at.
#include "core/Translation.h"

#include "CoreFixtures.h"
#include "CoreTestSupport.h"

#include "core/StartScreen.h"
#include "core/TranslationText.h"
#include "engine/resources/Resources.h"
#include "engine/text/TextUtil.h"
#include "engine/ui/Button.h"
#include "engine/ui/GlyphAtlas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiTestKit.h"
#include "run/GameManager.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <regex>
#include <set>

namespace {

using vg::Translation;

// A language code appended to one of these prefixes gives the resource path of a table, such as
// "Common/Translation/en".
const char* const kLayers[] = {"Common/Translation/", "Gruvel/Translation/"};

// A missing resource gives an empty table without a failure of its own; the callers notice it
// through the keys they then do not find. Text that is not a JSON object is reported here and also
// gives an empty table.
Translation::Table Layer(const std::string& path) {
    auto text = engine::Resources::Load<engine::TextAsset>(path);
    if (!text) return {};
    auto table = Translation::JsonToTable(text->Text());
    EXPECT_TRUE(table.has_value()) << path << " is not a JSON object";
    return table.value_or(Translation::Table{});
}

// Collects only the index of each placeholder and ignores its format: "{1:N0} of {0}" gives {"0",
// "1"}. Being a set, it lets a translation reorder or repeat placeholders, but not drop or invent
// one.
std::set<std::string> Placeholders(const std::string& text) {
    static const std::regex placeholder(R"(\{(\d+)(:[^}]*)?\})");
    std::set<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), placeholder); it != std::sregex_iterator(); ++it)
        found.insert((*it)[1].str());
    return found;
}

// The two arrays run in parallel, so the index of a code is also the index of its system language
// value. A code that is not listed gives the unknown value.
int SystemValue(const std::string& code) {
    for (size_t i = 0; i < Translation::LANGUAGE_CODES.size(); ++i)
        if (code == Translation::LANGUAGE_CODES[i]) return Translation::SYSTEM_LANGUAGES[i];
    return Translation::kSystemLanguageUnknown;
}

TEST(TranslationTablesTest, EveryLanguageHasEveryEnglishKeyWithItsPlaceholders) {
    engine::testing::World world;
    EXPECT_FALSE(engine::Resources::Exists("ValidLanguages"));  // every language ships
    for (const char* layer : kLayers) {
        Translation::Table english = Layer(std::string(layer) + "en");
        // With an empty English table the comparisons below would have nothing to look up and
        // prove nothing.
        ASSERT_FALSE(english.empty()) << layer;
        for (const char* code : Translation::LANGUAGE_CODES) {
            std::string path = std::string(layer) + code;
            Translation::Table table = Layer(path);
            for (const auto& [key, text] : english) {
                auto it = table.find(key);
                // Reports the gap and carries on, so that one run lists all the missing keys
                // instead of stopping at the first.
                if (it == table.end()) {
                    ADD_FAILURE() << path << " lacks \"" << key << "\"";
                    continue;
                }
                // Table values are optional, so a key can be present without a text. The check is
                // fatal because the next line dereferences the value.
                ASSERT_TRUE(it->second && !it->second->empty()) << path << " " << key;
                const std::string& t = *it->second;
                EXPECT_EQ(Placeholders(t), Placeholders(*text)) << path << " " << key << ": " << t;
                EXPECT_EQ(std::string(engine::Trim(t)), t) << path << " " << key << " has spaces at its ends";
            }
            // The reverse direction: together with the lookups above it makes the key sets of both
            // tables equal.
            for (const auto& [key, text] : table) EXPECT_TRUE(english.contains(key)) << path << " has an extra key " << key;
        }
    }
}

// The stats list labels each line "statsticker." + its name: the nine lines of the save record and
// each mission stat of the packaged ticker list need an English text (the test above carries them
// into every language), or the player reads the raw key.
TEST(TranslationTablesTest, EveryStatsLineHasALabel) {
    engine::testing::World world;
    Translation::Table english = Layer("Gruvel/Translation/en");
    std::vector<std::string> names = {"travelledDistanceMax", "travelledDistanceTotal", "coinsCollected", "vehicles",
                                      "costumes", "thrownDistanceMax", "thrownDistanceTotal", "thrownHeightMax",
                                      "treesHitTotal"};
    auto list = engine::Resources::Load<engine::TextAsset>("Gruvel/stats_map");
    ASSERT_TRUE(list);
    // With exceptions turned off, malformed JSON gives a discarded value. That is not an array, so
    // the assertion below reports it instead of an exception ending the test.
    auto doc = nlohmann::json::parse(list->Text(), nullptr, false);
    ASSERT_TRUE(doc.is_array() && !doc.empty());
    for (const auto& stat : doc) names.push_back(stat.get<std::string>());
    for (const std::string& name : names) {
        auto it = english.find("statsticker." + name);
        EXPECT_TRUE(it != english.end() && it->second && !it->second->empty()) << "statsticker." << name;
    }
}

// Texts that do not fit their box, or draw a missing-glyph box, in one hierarchy.
std::vector<std::string> Problems(engine::SceneObject& root, const std::string& language) {
    std::vector<std::string> problems;
    for (auto* text : root.GetComponentsInChildren<engine::ui::Text>()) {
        if (text->GetText().empty()) continue;
        // Lays the text out again with the component's own settings and the shared atlas, so the
        // measured size takes its box, font size and best-fit range into account.
        engine::ui::TextSettings s = text->Settings();
        auto layout = engine::ui::TextGenerator::Generate(text->GetText(), s, engine::ui::GlyphAtlas::Shared());
        std::string where = language + " " + text->Owner().Name() + ": \"" + text->GetText() + "\"";
        if (layout.missingGlyphs > 0) problems.push_back(where + " misses glyphs");
        if (layout.truncated) problems.push_back(where + " loses lines");
        // One unit of excess is tolerated: in a box 370 wide, a line of 371 passes and one of 372
        // is reported.
        if (layout.width > s.extents.x + 1) problems.push_back(where + " is wider than its box");
        if (layout.height > s.extents.y + 1) problems.push_back(where + " is taller than its box");
    }
    return problems;
}

// A HUD strip of pickup labels and a popup with a title, a message and two buttons, from keys.
engine::SceneObject& BuildHudAndPopup(engine::ui::UiTestKit& kit) {
    auto& canvas = kit.CreateCanvas("Overlay", 20);
    // Creates the text empty and gives it only a key. The TranslationText component fills in the
    // words, so the caller has to step the world before measuring. Best fit may shrink the font
    // from fontSize down to 10, and a text that still does not fit is what Problems reports.
    auto label = [&](engine::SceneObject& parent, const char* key, glm::vec2 pos, glm::vec2 size, int fontSize) {
        auto& text = kit.CreateText(key, parent, "", size, fontSize);
        text.GetRectTransform().SetAnchoredPosition(pos);
        text.SetBestFit(true, 10, fontSize);
        text.SetAlignment(engine::ui::TextAnchor::MiddleCenter);
        text.Owner().AddComponent<vg::TranslationText>().key = key;
        return &text;
    };
    const char* pickups[] = {"game.pickup.missiles", "game.pickup.shield", "game.pickup.armor", "game.pickup.lmg",
                             "game.pickup.hourglass"};
    for (int i = 0; i < 5; ++i) {
        // The five chips are centred at x = -440, -220, 0, 220 and 440. At 200 wide they leave
        // gaps of 20, and each label box of 188 by 44 stays inside its chip.
        auto& chip = kit.CreateImage("Chip", canvas, {-440.0f + 220.0f * i, 320}, {200, 48});
        chip.SetColor({0.1f, 0.14f, 0.25f, 0.85f});
        label(chip.Owner(), pickups[i], {0, 0}, {188, 44}, 26);
    }
    auto& popup = kit.CreateImage("Popup", canvas, {420, -80}, {400, 260});
    popup.SetColor({0.1f, 0.16f, 0.29f, 0.95f});
    label(popup.Owner(), "updatenag.title", {0, 95}, {370, 44}, 30);
    label(popup.Owner(), "updatenag.desc", {0, 15}, {370, 100}, 22);
    const char* buttons[] = {"popup.okay", "popup.cancel"};
    for (int i = 0; i < 2; ++i) {
        // Centred at -95 and 95 with a width of 170, the buttons leave 20 between them and end at
        // 180 on either side, inside the popup's half width of 200.
        auto& button = kit.CreateButton(buttons[i], popup.Owner(), {i == 0 ? -95.0f : 95.0f, -85}, {170, 56});
        if (auto* image = button.Owner().GetComponent<engine::ui::Image>()) {
            image->SetColor(i == 0 ? engine::Color{1.0f, 0.54f, 0.0f, 1} : engine::Color{0.23f, 0.29f, 0.42f, 1});
        }
        label(button.Owner(), buttons[i], {0, 0}, {160, 52}, 28);
    }
    return canvas;
}

TEST(TranslationTablesTest, EveryLanguageFitsTheStartScreenTheHudAndAPopup) {
    const char* folder = std::getenv("VG_LANGUAGE_PICTURES");
    for (const char* code : Translation::LANGUAGE_CODES) {
        // Each language starts over with its own process state and world. The language hook and
        // the service hooks are set before the world and its Global component are created, so the
        // first steps already see them.
        vgtest::FreshProcess fresh;
        Translation::ResetForTests();
        // The value is looked up now and stored in the lambda, which therefore does not refer to
        // the loop variable.
        Translation::systemLanguage = [v = SystemValue(code)] { return v; };
        vg::StartScreenServices::Reset();
        vg::StartScreenServices::missionStat = [](const std::string&) { return 1; };  // the present shows
        vg::StartScreenServices::timeToNextPresent = [] { return engine::TimeSpan::FromMinutes(100); };
        vg::GameManager::gameVersionLocked = false;
        engine::testing::World world;
        world.Create("Global").AddComponent<vg::Global>();
        engine::ui::UiTestKit kit(world);
        auto& hud = world.Instantiate("res:Gruvel/Screens/HUD");
        auto& overlay = BuildHudAndPopup(kit);
        world.Step(3);
        // Guards the whole check: if the game had fallen back to another language, its texts might
        // fit and the intended ones would go untested.
        ASSERT_EQ(Translation::CurrentLanguage(), code);
        auto& start = engine::ui::UiTestKit::Find(hud, "Start");
        // The panels the screen keeps hidden are checked too.
        engine::ui::UiTestKit::Find(start, "WayfellPopup").SetActive(true);
        engine::ui::UiTestKit::Find(start, "UpdateLock").SetActive(true);
        world.Step();
        for (const auto& p : Problems(hud, code)) ADD_FAILURE() << p;
        for (const auto& p : Problems(overlay, code)) ADD_FAILURE() << p;
        // Writes two pictures per language: the start screen with both panels hidden and the
        // overlay visible, then the update lock without the overlay. A step follows each change of
        // visibility so that the picture shows the new state.
        if (folder) {
            engine::ui::UiTestKit::Find(start, "WayfellPopup").SetActive(false);
            engine::ui::UiTestKit::Find(start, "UpdateLock").SetActive(false);
            world.Step();
            EXPECT_TRUE(kit.RenderToPng(std::string(folder) + "/start-" + code + ".png"));
            overlay.SetActive(false);
            engine::ui::UiTestKit::Find(start, "UpdateLock").SetActive(true);
            world.Step();
            EXPECT_TRUE(kit.RenderToPng(std::string(folder) + "/lock-" + code + ".png"));
        }
        // The hooks are static, so they are removed here or they would still answer in whichever
        // test runs next.
        Translation::ResetForTests();
        vg::StartScreenServices::Reset();
    }
}

}  // namespace
