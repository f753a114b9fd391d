// Translated labels: the key's text in the label's case, refreshed by patch passes while enabled,
// waiting for the app root; the one-off font scale of other languages; the font substitution
// table and the localised-text list.
#include "core/TranslationText.h"

#include "CoreTestSupport.h"

#include "core/Translation.h"
#include "engine/resources/Resources.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiTestKit.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using coretest::WriteFile;
using vg::Translation;
using vg::TranslationText;
using Case = TranslationText::TextCase;

// The folder is made on the first call and shared by every test in this file, so its contents must
// stay as written. "greeting" holds a sharp s and a word-final sigma, letters that a
// character-by-character case change gets wrong.
std::string Assets() {
    static const std::string root = [] {
        std::string dir = engine::testing::MakeTempDir("vg-t9n-labels");
        WriteFile(fs::path(dir) / "ResourceRoot.txt", "Labels");
        WriteFile(fs::path(dir) / "Common/Translation/en.json", R"({"popup.okay":"Okay","greeting":"Straße ΟΔΟΣ"})");
        WriteFile(fs::path(dir) / "Common/Translation/ru.json", R"({"popup.okay":"Хорошо"})");
        WriteFile(fs::path(dir) / "Fonts/Plain.font.json", R"({"faces": ["dejavu/DejaVuSans.ttf"]})");
        WriteFile(fs::path(dir) / "Fonts/Wide.font.json", R"({"faces": ["dejavu/DejaVuSans-Bold.ttf"]})");
        WriteFile(fs::path(dir) / "Common/TranslationSwapperDatabase.json",
                  R"({"type":"TranslationSwapperDatabase","data_":[{"key":"res:Fonts/Plain","font":"res:Fonts/Wide"}]})");
        WriteFile(fs::path(dir) / "Common/Localised.json",
                  R"({"type":"UTUDLocalizationSettings","UseCustomLocalization":true,
                      "Localization":[{"Code":"en","LocalizedText":"Hello"},{"Code":"th","LocalizedText":"สวัสดี"}]})");
        return dir;
    }();
    return root;
}

engine::testing::WorldOptions Options() {
    engine::testing::WorldOptions o;
    o.extraAssetRoots = {Assets()};
    o.packagedAssets = false;
    return o;
}

struct TranslationTextTest : ::testing::Test {
    // The kit is built on the world and the canvas by the kit, so these members must stay in this
    // order.
    engine::testing::World world{Options()};
    engine::ui::UiTestKit kit{world};
    engine::SceneObject& canvas = kit.CreateCanvas("Canvas");

    void SetUp() override { Use("en"); }
    void TearDown() override { Translation::ResetForTests(); }
    static void Use(const char* code) {
        // The reset comes first, so tables loaded for an earlier language are gone before the new
        // one is set.
        Translation::ResetForTests();
        int value = 10;
        for (size_t i = 0; i < Translation::LANGUAGE_CODES.size(); ++i)
            if (std::string(code) == Translation::LANGUAGE_CODES[i]) value = Translation::SYSTEM_LANGUAGES[i];
        Translation::systemLanguage = [value] { return value; };
    }
    // Puts a label on a fresh text. The key and case are filled in after the component is added,
    // which works because tests step the world only afterwards. layoutText is what shows until the
    // label writes its own.
    engine::ui::Text& Label(const std::string& key, Case textCase, const std::string& layoutText = "layout") {
        auto& text = kit.CreateText("Label", canvas, layoutText, {300, 40});
        auto& label = text.Owner().AddComponent<TranslationText>();
        label.key = key;
        label.textCase = textCase;
        return text;
    }
    // Kept apart from the fixture's set-up because one test needs a label that exists before the
    // root does.
    vg::Global& MakeRoot() { return world.Create("Global").AddComponent<vg::Global>(); }
};

// The case is applied to whatever the lookup returns, so a missing key is shown in capitals too.
// Mapping works on whole strings: the sharp s grows into SS, and the last sigma of a word gets its
// final form in lower case. A case value outside the enum gives an empty text.
TEST_F(TranslationTextTest, LabelsShowTheirKeyInTheirCase) {
    MakeRoot();
    struct Row {
        std::string key;
        Case textCase;
        std::string expected;
    } rows[] = {
        {"popup.okay", Case::None, "Okay"},
        {"popup.okay", Case::Upper, "OKAY"},
        {"popup.okay", Case::Lower, "okay"},
        {"greeting", Case::Upper, "STRASSE ΟΔΟΣ"},
        {"greeting", Case::Lower, "straße οδος"},  // the final sigma
        {"missing.key", Case::Upper, "MISSING.KEY"},
        {"missing.key", Case::None, "missing.key"},
        {"", Case::Upper, "layout"},  // no key: the layout's text stays
        {"popup.okay", static_cast<Case>(7), ""},
    };
    std::vector<engine::ui::Text*> labels;
    for (const auto& r : rows) labels.push_back(&Label(r.key, r.textCase));
    world.Step();
    for (size_t i = 0; i < std::size(rows); ++i) EXPECT_EQ(labels[i]->GetText(), rows[i].expected) << rows[i].key;
}

TEST_F(TranslationTextTest, ALabelWaitsForTheRootAndFollowsPatchesWhileEnabled) {
    auto& text = Label("popup.okay", Case::None);
    world.Step(3);
    EXPECT_EQ(text.GetText(), "layout");  // no app root yet
    MakeRoot();
    // The label isn't refreshed the moment the root appears; it picks it up within this short run
    // of world time.
    world.RunFor(0.15);
    EXPECT_EQ(text.GetText(), "Okay");

    // Edits the live table in place and raises the event by hand, in place of a patch pass. The
    // reference holds only as long as Translation isn't reset.
    auto& table = const_cast<Translation::Table&>(*Translation::instance().LookupTable());
    table["popup.okay"] = "Fine";
    Translation::onUpdateTranslationTable();
    EXPECT_EQ(text.GetText(), "Fine");

    text.Owner().SetActive(false);
    table["popup.okay"] = "Alright";
    Translation::onUpdateTranslationTable();
    // Enabling the label again makes it listen again but doesn't reread its key, so "Alright"
    // appears only with the next event.
    text.Owner().SetActive(true);
    world.Step();
    EXPECT_EQ(text.GetText(), "Fine");  // disabled during the pass: the older text stays
    Translation::onUpdateTranslationTable();
    EXPECT_EQ(text.GetText(), "Alright");
}

// 25 at 0.8 gives 20, and at 0.9 the product 22.5 ends as 22. English keeps 25 even with a scale
// of 0.8.
TEST_F(TranslationTextTest, TheFontScaleActsOnceInOtherLanguagesOnly) {
    MakeRoot();
    struct Row {
        const char* language;
        float scale;
        int size, expected;
    } rows[] = {{"en", 0.8f, 25, 25}, {"ru", 0.8f, 25, 20}, {"ru", 0.9f, 25, 22}, {"ru", 1.0f, 25, 25}};
    for (const auto& r : rows) {
        Use(r.language);
        auto& text = kit.CreateText("Sized", canvas, "x", {100, 40}, r.size);
        auto& scale = text.Owner().AddComponent<vg::TranslationFontSize>();
        scale.scale = r.scale;
        world.Step(3);
        EXPECT_EQ(text.FontSize(), r.expected) << r.language << " " << r.scale;
        EXPECT_FALSE(scale.Enabled());
        // The component has disabled itself by now, but a direct call must not scale again either:
        // a second pass at 0.8 would turn 20 into 16.
        scale.UpdateText();  // once only
        EXPECT_EQ(text.FontSize(), r.expected);
    }
}

TEST_F(TranslationTextTest, FontsAreSwappedByTheTableAndLocalisedTextsLoad) {
    auto plain = engine::Resources::Load<engine::ui::Font>("Fonts/Plain");
    auto wide = engine::Resources::Load<engine::ui::Font>("Fonts/Wide");
    ASSERT_TRUE(plain && wide);
    // Fonts are compared by pointer, which works because the swap table and Load hand out the same
    // shared font for one path.
    EXPECT_EQ(vg::TranslationSwapperDatabase::GetSwappedFont(plain), wide);
    EXPECT_EQ(vg::TranslationSwapperDatabase::GetSwappedFont(wide), wide);  // no entry: itself
    EXPECT_EQ(vg::TranslationSwapperDatabase::GetSwappedFont(nullptr), nullptr);

    auto settings = engine::Resources::Load<vg::UTUDLocalizationSettings>("Common/Localised");
    ASSERT_TRUE(settings);
    EXPECT_TRUE(settings->UseCustomLocalization);
    // Asserted, not just expected, because the lines below index the second entry.
    ASSERT_EQ(settings->Localization.size(), 2u);
    EXPECT_EQ(settings->Localization[1].Code, "th");
    EXPECT_EQ(settings->Localization[1].LocalizedText, "สวัสดี");
}

}  // namespace
