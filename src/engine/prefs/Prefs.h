#pragma once

#include <string>
#include <string_view>

namespace engine {

// The player's preference store: ints, floats and strings by key, kept in one JSON file in
// the data folder. A key holds one type; reading it as another type gives the default.
// Changes are saved atomically (safe replace) by Tick a few seconds after they happen (on a
// background worker, one save at a time), by Flush at quit, or by Save at once (both wait for
// an autosave on its way first, so the last values are the ones kept). A corrupt file is set aside as "<file>.bad" and the
// store starts empty. Safe to call from any thread; the engine uses it on the main thread.
class Prefs {
public:
    static void Init(std::string filePath);  // loads the file (missing: empty store)
    static const std::string& FilePath();

    static int GetInt(std::string_view key, int defaultValue = 0);
    static void SetInt(std::string_view key, int value);
    static float GetFloat(std::string_view key, float defaultValue = 0.0f);
    static void SetFloat(std::string_view key, float value);
    static std::string GetString(std::string_view key, std::string_view defaultValue = "");
    static void SetString(std::string_view key, std::string_view value);
    static bool HasKey(std::string_view key);
    static void DeleteKey(std::string_view key);
    static void DeleteAll();

    static bool Save();   // now; false when there is no file or it cannot be written
    static bool Flush();  // saves when there are unsaved changes (the engine calls it at quit)
    // Called once per frame with the unscaled time; saves when changes are older than
    // kAutoSaveSeconds.
    static void Tick(double unscaledTime);
    static bool IsDirty();

    static constexpr double kAutoSaveSeconds = 3.0;
};

}  // namespace engine
