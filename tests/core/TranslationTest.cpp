// The localisation: the language choice, the packaged layers with the English fallback, the
// never-throwing formatter with each language's separators, and patch passes against the content
// server on loopback through the "translations" cache.
#include "core/Translation.h"

#include "CoreTestSupport.h"

#include "core/DownloadCache.h"
#include "engine/device/Device.h"
#include "engine/time/WallClock.h"
#include "services/CloudConfig.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using coretest::Servers;
using coretest::WriteFile;
using vg::Translation;

// Pairs the two Translation arrays by index: the position of the code in one is the position of
// its system value in the other. A code that isn't listed gives the unknown value, which the
// language choice turns into English, so a misspelt code in a test would quietly run in English.
int SystemValue(const std::string& code) {
    for (size_t i = 0; i < Translation::LANGUAGE_CODES.size(); ++i) {
        if (code == Translation::LANGUAGE_CODES[i]) return Translation::SYSTEM_LANGUAGES[i];
    }
    return Translation::kSystemLanguageUnknown;
}

// A packaged tree of our own: files by resource path (".json" / ".txt" included).
struct Tree {
    std::string root = engine::testing::MakeTempDir("vg-t9n-assets");
    // Writes to disk at once and returns the tree itself, so calls can be chained. Adding a path a
    // second time replaces the earlier text, which the formatter tests use to swap a standard
    // table for their own.
    Tree& Add(const std::string& file, const std::string& text) {
        WriteFile(fs::path(root) / file, text);
        return *this;
    }
    engine::testing::WorldOptions Options() const {
        engine::testing::WorldOptions options;
        options.extraAssetRoots = {root};
        // Leaves the packaged assets out, so the texts a test sees can only come from its own
        // tree.
        options.packagedAssets = false;
        return options;
    }
};

// Spreads the same keys over several layers so that each winner can be told by its text:
// "game.title" is "Weiterrollen" in the German game table but "Rollen!" in the common "Online"
// folder. ResourceRoot.txt names "Game" as the folder whose tables go over the common ones.
// "Online" and "Extra" count only when a root such as LayeredRoot names them.
Tree StandardTree() {
    Tree t;
    t.Add("ResourceRoot.txt", "Game")
        .Add("Common/Translation/en.json", R"({"popup.okay":"Okay","shared.only":"Shared","common.version":"Version {0}"})")
        .Add("Game/Translation/en.json", R"({"shared.only":"Game wins","game.title":"Roll on","en.only":"Only English"})")
        .Add("Common/Translation/de.json", R"({"popup.okay":"OK","shared.only":"Geteilt","no.text":17})")
        .Add("Game/Translation/de.json", R"({"game.title":"Weiterrollen","score":"{0:N0} Punkte, {1:F1} km"})")
        .Add("Common/Translation/Online/de.json", R"({"game.title":"Rollen!","online.extra":"Online"})")
        .Add("Game/Translation/Extra/de.json", R"({"online.extra":"Spiel"})")
        .Add("Game/Translation/ru.json", R"({"popup.okay":"ОК"})");
    return t;
}

// A root that names extra layer folders, as the game's root does.
struct LayeredRoot : vg::Global {
    std::optional<std::vector<std::string>> GetAdditionalCommonTranslationFiles() override {
        // "Missing" has no files in the tree, so the merge must pass over a named folder that
        // isn't there.
        return std::vector<std::string>{"Online", "Missing"};
    }
    std::optional<std::vector<std::string>> GetAdditionalTranslationFiles() override {
        return std::vector<std::string>{"Extra"};
    }
};

// Resets the static state on both sides of a test. Tests declare it before their World, so by
// reverse destruction the second reset runs after the world and its components are gone.
struct Fresh {
    Fresh() { Reset(); }
    ~Fresh() { Reset(); }
    static void Reset() {
        Translation::ResetForTests();
        vg::CloudConfig::current.reset();
        vg::Global::ResetCaches();
        engine::WallClock::ClearOverride();
    }
};

// Installs a function, not a value, and captures the number by copy so that it doesn't depend on
// the caller's string. Tests call it before their first lookup, because the tables are loaded for
// the language in force then.
void UseLanguage(const std::string& code) {
    Translation::systemLanguage = [v = SystemValue(code)] { return v; };
}

// With no ValidLanguages.txt, 30 gives "ru"; with a list, a language outside it falls back to
// English, as 26 does with "en,ru". In "en,ru\n" the last code is read as "ru\n", which doesn't
// match "ru", so 30 falls back too, while "ru,en\n" keeps "ru" intact.
TEST(TranslationTest, TheLanguageComesFromTheSystemAmongTheValidOnes) {
    struct Case {
        int system;
        std::optional<std::string> validLanguages;
        std::string expected;
    } cases[] = {
        {30, std::nullopt, "ru"},
        {40, std::nullopt, "zh-CN"},
        {41, std::nullopt, "zh-TW"},
        {28, std::nullopt, "pt-PT"},
        {Translation::kSystemLanguageChinese, std::nullopt, "en"},  // Chinese without a script
        {Translation::kSystemLanguageUnknown, std::nullopt, "en"},
        {26, std::string("en,no"), "no"},
        {26, std::string("en,ru"), "en"},
        {30, std::string("en,ru\n"), "en"},  // the line break stays part of the last code
        {30, std::string("ru,en\n"), "ru"},
    };
    for (const auto& c : cases) {
        Fresh fresh;
        Tree tree = StandardTree();
        // The file is written only for cases that bring a list, since having no file is a case of
        // its own, and before the World is built on the folder.
        if (c.validLanguages) tree.Add("ValidLanguages.txt", *c.validLanguages);
        engine::testing::World world(tree.Options());
        Translation::systemLanguage = [v = c.system] { return v; };
        EXPECT_EQ(Translation::CurrentLanguage(), c.expected) << c.system << " " << c.validLanguages.value_or("-");
        EXPECT_EQ(Translation::isEnglish(), c.expected == "en");
    }
}

TEST(TranslationTest, LayersMergeInOrderWithEnglishBehindThem) {
    Fresh fresh;
    Tree tree = StandardTree();
    engine::testing::World world(tree.Options());
    // The root stands in the world before the first lookup, because its overrides supply the extra
    // folder names to the merge.
    world.Create("Global").AddComponent<LayeredRoot>();
    UseLanguage("de");

    // The German layers go on in the order common, game, common "Online", game "Extra", and a
    // later one replaces equal keys. So "online.extra" is first "Online" and then "Spiel", while
    // "shared.only" stays "Geteilt", as no later German layer has it.
    EXPECT_EQ(Translation::Get("popup.okay"), "OK");
    EXPECT_EQ(Translation::Get("shared.only"), "Geteilt");
    EXPECT_EQ(Translation::Get("game.title"), "Rollen!");   // the common "Online" folder over the game layer
    EXPECT_EQ(Translation::Get("online.extra"), "Spiel");   // the game's folders come last
    EXPECT_EQ(Translation::Get("en.only"), "Only English");  // the English table stands behind
    EXPECT_EQ(Translation::Get("nowhere.at.all"), "nowhere.at.all");
    EXPECT_EQ(Translation::Lookup("no.text"), std::nullopt);  // not a JSON string: a key with no text
    // A key that is present without a text shows as empty, whereas a key found in no table shows
    // as itself.
    EXPECT_EQ(Translation::Get("no.text"), "");

    // English is merged into a table of its own: "shared.only" goes from "Shared" to "Game wins"
    // there, untouched by the German "Geteilt".
    const auto& english = Translation::instance().EnglishTable();
    ASSERT_TRUE(english.has_value());
    EXPECT_EQ(english->at("shared.only"), "Game wins");  // the game layer over the shared one
}

TEST(TranslationTest, ALanguageWithoutBaseLayersShowsKeysAndASingleLayerIsTheTable) {
    Fresh fresh;
    Tree tree = StandardTree();
    engine::testing::World world(tree.Options());
    UseLanguage("th");  // no Thai table at all
    EXPECT_FALSE(Translation::instance().LookupTable().has_value());
    // The English table does hold "popup.okay", but with no table for the chosen language it isn't
    // consulted and the key itself is shown.
    EXPECT_EQ(Translation::Get("popup.okay"), "popup.okay");

    // Drops the tables loaded for Thai. Without this second reset the static state would carry
    // over into the Russian half.
    Fresh again;
    engine::testing::World world2(tree.Options());
    UseLanguage("ru");  // only the game layer exists
    // These two letters are Cyrillic, so the expectation can't be met by the German "OK". The next
    // key is absent from the Russian table and comes from the English one behind it.
    EXPECT_EQ(Translation::Get("popup.okay"), "ОК");
    EXPECT_EQ(Translation::Get("game.title"), "Roll on");
}

// Str cuts off the "t9n:" prefix and looks up the rest; a text without exactly that prefix is
// returned unchanged, without a lookup. An absent optional and a null pointer both give an empty
// string, so callers may pass unset fields.
TEST(TranslationTest, StrTranslatesOnlyPrefixedTexts) {
    Fresh fresh;
    Tree tree = StandardTree();
    engine::testing::World world(tree.Options());
    UseLanguage("de");
    EXPECT_EQ(Translation::Str(std::optional<std::string>("t9n:popup.okay")), Translation::Get("popup.okay"));
    EXPECT_EQ(Translation::Str("t9n:popup.okay"), "OK");
    EXPECT_EQ(Translation::Str("Play"), "Play");
    EXPECT_EQ(Translation::Str("T9N:popup.okay"), "T9N:popup.okay");  // ordinal
    EXPECT_EQ(Translation::Str(std::optional<std::string>()), "");
    EXPECT_EQ(Translation::Str(static_cast<const char*>(nullptr)), "");
}

// N0 groups the digits and shows no decimals, F1 shows one decimal. With 1234567 and 3.5 the cases
// cover comma, point, no-break space and narrow no-break space as group separators, and both
// decimal signs.
TEST(TranslationTest, FormatUsesTheLanguagesSeparatorsAndNeverThrows) {
    struct Case {
        std::string language, expected;
    } cases[] = {
        {"en", "1,234,567 points, 3.5 km"},
        {"de", "1.234.567 Punkte, 3,5 km"},
        {"ru", "1\u00A0234\u00A0567 points, 3,5 km"},
        {"fr", "1\u202F234\u202F567 points, 3,5 km"},
        {"ja", "1,234,567 points, 3.5 km"},
    };
    for (const auto& c : cases) {
        Fresh fresh;
        Tree tree = StandardTree();
        // Gives each language a base table with the pattern, replacing the standard German and
        // English ones. The Russian game table has no "score", so the common pattern shows through
        // there.
        tree.Add("Common/Translation/" + c.language + ".json", R"({"score":"{0:N0} points, {1:F1} km"})");
        // The German game layer carries its own wording, so "Punkte" in the result also shows that
        // the pattern came from the upper layer.
        if (c.language == "de") tree.Add("Game/Translation/de.json", R"({"score":"{0:N0} Punkte, {1:F1} km"})");
        engine::testing::World world(tree.Options());
        UseLanguage(c.language);
        EXPECT_EQ(Translation::Format("score", 1234567, 3.5), c.expected) << c.language;
    }

    // Patterns a server can send: a missing argument, a stray brace, a bad specifier.
    Fresh fresh;
    Tree tree = StandardTree();
    // Replaces only the English game table. "common.version" still comes from the common one, so
    // the well-formed pattern is checked beside the broken ones.
    tree.Add("Game/Translation/en.json",
             R"({"five":"Go {5} now {0}","stray":"50% { off {0}","open":"{0","spec":"{0:D2} {{x}}"})");
    engine::testing::World world(tree.Options());
    UseLanguage("en");
    // Whatever can't be filled stays as written while the rest is still formatted: {5} has no
    // argument and remains, {0} becomes A.
    EXPECT_EQ(Translation::Format("five", "A"), "Go {5} now A");
    EXPECT_EQ(Translation::Format("stray", 7), "50% { off 7");
    EXPECT_EQ(Translation::Format("open", 7), "{0");
    // D2 can't take 7.5, so the whole placeholder is left standing, but the doubled braces are
    // still reduced to single ones.
    EXPECT_EQ(Translation::Format("spec", 7.5), "{0:D2} {x}");  // D is for whole numbers
    EXPECT_EQ(Translation::Format("common.version", "1.0.0"), "Version 1.0.0");
    // With no pattern found, the key serves as the pattern, and it has no placeholders to fill.
    EXPECT_EQ(Translation::Format("unknown.key"), "unknown.key");
}

// ---- patches ----

struct PatchTest : ::testing::Test {
    // Member order matters: the reset comes before the world is built and, on the way out, after
    // everything else is destroyed. The tree must precede the root world, which takes its options
    // from it.
    Fresh fresh;
    Tree tree = StandardTree();
    coretest::RootWorld root{tree.Options()};
    Servers& net = Servers::Get();
    // The server is shared by the tests, so a folder named after the running test keeps files and
    // request counts apart.
    std::string folder = "/t9n/" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name());
    int updates = 0;
    engine::Subscription listening;

    void SetUp() override {
        // Request counts are compared exactly, so the records of earlier tests have to go first.
        net.main->ClearRecords();
        listening = Translation::onUpdateTranslationTable.Subscribe([this] { ++updates; });
        UseLanguage("de");
    }

    // Writes the body and, beside it, a ".headers" file that sets how long the answer stays fresh,
    // then returns the address. Serving the same path again replaces the text, as if the server
    // had been updated.
    std::string Serve(const std::string& path, const std::string& body, int maxAge = 600) {
        // The leading slash has to go: joining an absolute path to net.content would discard
        // net.content and write elsewhere on the disk.
        fs::path file = net.content / (folder.substr(1) + path);
        WriteFile(file, body);
        WriteFile(file.string() + ".headers", "Cache-Control: max-age=" + std::to_string(maxAge) + "\n");
        return net.Url(folder + path);
    }
    // Gives the address of a table's folder. The language file is added by the code under test:
    // Base("a") in the list is fetched as a/de.json.
    std::string Base(const std::string& name) { return net.Url(folder + "/" + name); }

    // Publishes a configuration directly, without downloading one. It has to happen before the
    // first use of Translation, since that is what starts a pass.
    void UseConfig(const std::optional<std::string>& patchConfig) {
        auto config = std::make_shared<vg::CloudConfig>();
        config->valid = true;
        config->translationPatchConfigUri = patchConfig;
        vg::CloudConfig::current = config;
    }
    // The pass moves on as the world is stepped. Tests assert the result, because expectations
    // after an unfinished pass would read the old tables.
    bool WaitForPass() {
        return root.StepUntil([] { return !Translation::Patching(); });
    }
    static void ShiftClock(double seconds) {
        // Clears the previous override first, so that each shift counts from real time: 200 and
        // then 400 leaves the clock 400 seconds ahead, not 600. It then stands still at that
        // moment, because the function returns the captured value.
        engine::WallClock::ClearOverride();
        auto shifted = engine::WallClock::UtcNow().AddSeconds(seconds);
        engine::WallClock::SetOverride([shifted] { return shifted; });
    }
};

TEST_F(PatchTest, PatchesChangeTextsInArrayOrderAndRaiseTheEventOnce) {
    Serve("/a/de.json", R"({"popup.okay":"Alles klar","game.title":"Erster"})");
    Serve("/b/de.json", R"({"game.title":"Zweiter","brand.new":"Neu"})");
    // An empty string and a number stand between the two addresses; both are passed over without
    // stopping the table after them.
    UseConfig(Serve("/config.json", "{\"Tables\":[\"" + Base("a") + "\", \"\", 42, \"" + Base("b") + "\"]}"));

    // This first lookup also starts the pass, so it answers from the packaged table while the
    // patches are still on their way.
    EXPECT_EQ(Translation::Get("popup.okay"), "OK");  // a lookup never waits for the network
    EXPECT_TRUE(Translation::Patching());
    ASSERT_TRUE(WaitForPass());
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(Translation::Get("popup.okay"), "Alles klar");
    EXPECT_EQ(Translation::Get("game.title"), "Zweiter");  // the later table wins
    EXPECT_EQ(Translation::Get("brand.new"), "Neu");
    EXPECT_FALSE(Translation::instance().EnglishTable()->contains("brand.new"));  // English is never patched

    // The configuration's cache entry decides when the next pass runs.
    auto now = engine::WallClock::UtcNow();
    // Serve's default lifetime is 600 seconds; ten seconds either way allow for the time the test
    // itself takes.
    EXPECT_GT(Translation::PatchContentExpires(), now.AddSeconds(590));
    EXPECT_LT(Translation::PatchContentExpires(), now.AddSeconds(610));
    root.Settle(5);
    EXPECT_FALSE(Translation::Patching());
    EXPECT_EQ(net.main->RequestCount(folder + "/config.json"), 1);
}

TEST_F(PatchTest, AnExpiredPatchIsFetchedAgainAndTheNewTextReplacesIt) {
    Serve("/a/de.json", R"({"popup.okay":"Alles klar"})", 60);
    UseConfig(Serve("/config.json", "{\"Tables\":[\"" + Base("a") + "\"]}", 60));
    Translation::instance();
    ASSERT_TRUE(WaitForPass());
    ASSERT_EQ(Translation::Get("popup.okay"), "Alles klar");
    ASSERT_EQ(updates, 1);
    // At least five minutes, however short the server's own lifetime.
    EXPECT_GT(Translation::PatchContentExpires(), engine::WallClock::UtcNow().AddSeconds(290));

    Serve("/a/de.json", R"({"popup.okay":"Verstanden"})", 60);
    // 200 seconds is past the server's 60 but inside the five-minute minimum, so a read doesn't
    // start a pass.
    ShiftClock(200);
    Translation::Get("popup.okay");
    EXPECT_FALSE(Translation::Patching());  // not expired yet
    // 400 seconds is past the minimum of 300. The read that notices it still returns the old text,
    // and the new one shows once the pass is over.
    ShiftClock(400);
    EXPECT_EQ(Translation::Get("popup.okay"), "Alles klar");  // this read starts the pass
    EXPECT_TRUE(Translation::Patching());
    ASSERT_TRUE(WaitForPass());
    EXPECT_EQ(Translation::Get("popup.okay"), "Verstanden");
    EXPECT_EQ(updates, 2);

    // The same texts again: a pass that changes nothing raises nothing.
    ShiftClock(1200);
    Translation::Get("popup.okay");
    ASSERT_TRUE(WaitForPass());
    // One fetch in each of the three passes: the last one did reach the server, so the event stays
    // silent because the texts were equal and not because nothing was downloaded.
    EXPECT_EQ(net.main->RequestCount(folder + "/a/de.json"), 3);
    EXPECT_EQ(updates, 2);
}

TEST_F(PatchTest, PassesThatFindNothingKeepTheTablesAndRetryLater) {
    // The expiry bounds are seconds from the end of the pass. Without a usable list the next try
    // is an hour away (3590 to 3610); once the list has been read, its own lifetime counts: 900
    // for the empty one, 600 for the one with bad tables.
    struct Case {
        const char* what;
        std::function<void(PatchTest&)> setUp;
        double minExpiry, maxExpiry;
    } cases[] = {
        {"no configuration", [](PatchTest&) { vg::CloudConfig::current.reset(); }, 3590, 3610},
        {"empty address", [](PatchTest& t) { t.UseConfig(std::string()); }, 3590, 3610},
        {"unreachable list", [](PatchTest& t) { t.UseConfig(t.Base("missing.json")); }, 3590, 3610},
        {"not JSON", [](PatchTest& t) { t.UseConfig(t.Serve("/bad.json", "{\"Tables\": [")); }, 3590, 3610},
        {"no Tables", [](PatchTest& t) { t.UseConfig(t.Serve("/none.json", R"({"tables":[]})")); }, 3590, 3610},
        {"Tables not a list", [](PatchTest& t) { t.UseConfig(t.Serve("/str.json", R"({"Tables":"x"})")); }, 3590, 3610},
        // An empty list ends the pass at once and keeps the configuration's expiry.
        {"empty Tables", [](PatchTest& t) { t.UseConfig(t.Serve("/empty.json", R"({"Tables":[]})", 900)); }, 890, 910},
        {"bad tables", [](PatchTest& t) {
             // One table is valid JSON but an array and not an object, the other isn't on the
             // server. Neither can be merged, yet the list itself was good, so its 600 seconds
             // apply.
             t.Serve("/junk/de.json", "[1,2]");
             t.UseConfig(t.Serve("/junk.json", "{\"Tables\":[\"" + t.Base("junk") + "\",\"" + t.Base("gone") + "\"]}"));
         }, 590, 610},
    };
    for (const auto& c : cases) {
        // The order matters: reset, choose the language, set up the case, and only then touch
        // instance(), so that the pass starts from this case's configuration.
        Translation::ResetForTests();
        UseLanguage("de");
        c.setUp(*this);
        Translation::instance();
        ASSERT_TRUE(WaitForPass()) << c.what;
        auto now = engine::WallClock::UtcNow();
        EXPECT_GT(Translation::PatchContentExpires(), now.AddSeconds(c.minExpiry)) << c.what;
        EXPECT_LT(Translation::PatchContentExpires(), now.AddSeconds(c.maxExpiry)) << c.what;
        EXPECT_EQ(Translation::Get("popup.okay"), "OK") << c.what;
    }
    EXPECT_EQ(updates, 0);
}

TEST_F(PatchTest, APatchedPatternWithBadPlaceholdersFormatsWithoutThrowing) {
    // No German layer has this key, so the patch adds it, and it then hides the intact English
    // pattern. The formatter has to cope with {5}, which has no argument, and with a lone brace.
    Serve("/a/de.json", R"({"common.version":"Version {5} {"})");
    UseConfig(Serve("/config.json", "{\"Tables\":[\"" + Base("a") + "\"]}"));
    Translation::instance();
    ASSERT_TRUE(WaitForPass());
    EXPECT_EQ(Translation::Format("common.version", "1.0.0"), "Version {5} {");
}

TEST_F(PatchTest, TheCacheIsTheNamedPersistentOneAndRequestsCarryTheLanguage) {
    // No configuration is set here: creating the instance is enough to open the cache and to give
    // the HTTP client its language function, so it must come before the checks.
    Translation::instance();
    ASSERT_NE(Translation::Cache(), nullptr);
    EXPECT_EQ(Translation::Cache()->Name(), "translations");
    EXPECT_FALSE(Translation::Cache()->Encrypted());
    EXPECT_LE(Translation::Cache()->Capacity(), 0);
    ASSERT_TRUE(vg::TavrelHttp::language);
    EXPECT_EQ(vg::TavrelHttp::language(), "de");
}

}  // namespace
