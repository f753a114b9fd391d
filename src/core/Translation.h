#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/event/Event.h"
#include "engine/text/Format.h"
#include "engine/time/DateTime.h"

namespace vg {

class DownloadCache;

// The culture a language formats its numbers with.
struct TranslationCulture {
    std::string name;  // "de-DE"
    engine::NumberCulture numbers;
};

// The localisation: turns text keys ("popup.okay") into the player's language. The language is
// chosen once from the system language among the 18 the game ships; its table is merged from the
// packaged layers, English stands behind it, and remote patch tables named by the master
// configuration are merged in at run time (the "translations" download cache keeps them).
//
// Main thread only. A lookup never blocks: patch passes run in the background and raise
// `onUpdateTranslationTable` once per pass that changed a text.
class Translation {
public:
    // A key's text; a key whose value is not a JSON string has no text.
    using Table = std::map<std::string, std::optional<std::string>, std::less<>>;

    static constexpr std::array<const char*, 18> LANGUAGE_CODES{
        "en", "cs", "zh-CN", "ja", "fr", "de", "ko", "it", "ru", "zh-TW", "sv", "da", "vi", "id", "th", "es", "no", "pt-PT"};
    // The engine's system-language numbers, in the order of LANGUAGE_CODES.
    static constexpr std::array<int, 18> SYSTEM_LANGUAGES{10, 7, 40, 22, 14, 15, 23, 21, 30, 41, 35, 8, 39, 20, 36, 34, 26, 28};
    static constexpr int kSystemLanguageUnknown = 43;
    static constexpr int kSystemLanguageChinese = 6;  // without a script

    // The current language's code and culture, fixed for the process.
    std::string Language;
    TranslationCulture CultureInfo;

    // The instance, built on first use. Every read starts a patch pass once the last has expired.
    static Translation& instance();

    // The current language's text, else the English text, else the key; a key with no text gives
    // the empty text (Lookup tells the two apart).
    static std::string Get(std::string_view key);
    static std::optional<std::string> Lookup(std::string_view key);
    // "t9n:key" gives Get("key"); any other text comes back as it is; nothing gives "".
    static std::string Str(const std::optional<std::string>& input);
    static std::string Str(const char* input) { return input ? Str(std::optional<std::string>(input)) : std::string(); }
    // The key's text as a composite pattern ("{0}", "{1:N0}") with the language's culture. Never
    // throws: a placeholder without an argument, or malformed, stays as written (logged once per key).
    template <typename... Args>
    static std::string Format(std::string_view key, const Args&... args) {
        return FormatList(key, {engine::FormatArg(args)...});
    }
    static std::string FormatList(std::string_view key, std::initializer_list<engine::FormatArg> args);

    static std::string CurrentLanguage() { return instance().Language; }
    static bool isEnglish() { return CurrentLanguage() == "en"; }
    // The codes this build allows: the text resource "ValidLanguages" split at commas (kept as
    // written), or every code.
    static std::vector<std::string> GetValidLanguages();
    // The culture named by a language code ("en-AU" rules for an unknown one).
    static TranslationCulture CultureFor(std::string_view code);

    // Merges `newTable` into `oldTable`; true when a key was added or a text replaced.
    static bool UpdateTranslationTable(const Table& newTable, Table& oldTable);
    // One table from its JSON text; nothing when the text is not a JSON object.
    static std::optional<Table> JsonToTable(std::string_view text);

    // Raised on the main thread after a patch pass changed or added at least one text.
    static inline engine::Event<> onUpdateTranslationTable;

    // The system language as the engine's number; the first table filled in the device's language
    // when the slot was empty.
    static inline std::function<int()> systemLanguage;

    // Whether a patch pass is running, and when the last one's content expires (MinValue: no pass
    // has finished yet).
    static bool Patching() { return patching; }
    static engine::DateTime PatchContentExpires() { return patchContentExpires; }
    static DownloadCache* Cache();

    const std::optional<Table>& LookupTable() const { return lookupTable; }
    const std::optional<Table>& EnglishTable() const { return englishTable; }

    // Tests: forget the instance, the cache and the patch state.
    static void ResetForTests();

    ~Translation();

private:
    Translation() = default;
    void Build();
    static std::optional<Table> LoadLayers(const std::string& code);
    static bool PatchExpired();
    static void PatchTranslationTable();
    static void EndPass(engine::DateTime expires);
    std::optional<std::string> Find(std::string_view key) const;

    std::optional<Table> lookupTable;
    std::optional<Table> englishTable;

    static inline std::unique_ptr<Translation> instance_;
    static inline engine::DateTime patchContentExpires = engine::DateTime::MinValue();
    static inline bool patching = false;
    static inline int generation = 0;  // answers of a pass begun before a reset are dropped
};

}  // namespace vg
