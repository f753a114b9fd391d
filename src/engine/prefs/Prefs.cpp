/*
 * Keeps a table of int, float and string preferences in memory, backed by one JSON file. Init
 * loads the table, and setters and deletions change only memory and mark it dirty. Save and Flush
 * write on the calling thread, while Tick, called regularly with a running clock, hands a delayed
 * autosave to a background job. A mutex guards the table, and the writing flag with its condition
 * variable makes Init, Save and Flush wait for an autosave in progress, so an older text cannot
 * land over a newer one.
 */
#include "engine/prefs/Prefs.h"

#include "engine/io/Files.h"
#include "engine/io/JsonRead.h"
#include "engine/resources/BackgroundJobs.h"

#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <variant>

namespace engine {

namespace {

using Value = std::variant<int, float, std::string>;

struct Store {
    std::mutex mutex;
    std::string path;
    // The transparent comparator lets find take a string_view without building a std::string.
    std::map<std::string, Value, std::less<>> values;
    // Cleared as soon as an autosave is queued, so false with writing set means the data may not
    // be on disk yet.
    bool dirty = false;
    double dirtySince = -1;  // unscaled time of the first unsaved change, -1 until Tick sees it
    bool writing = false;    // an autosave is on its way to the disk (one at a time)
    std::condition_variable written;
};

Store& S() {
    static Store s;
    return s;
}

// Leaves dirtySince alone, so further changes do not push back an autosave already being timed.
void MarkDirty(Store& s) {
    s.dirty = true;
}

// Call with the mutex held. A float widened to double reads back as the same float, and 2.0f is
// written as 2.0, which lets Init tell it from an int. Invalid UTF-8 is replaced instead of
// throwing.
std::string TextOf(const Store& s) {
    nlohmann::ordered_json doc = nlohmann::ordered_json::object();
    for (const auto& [key, value] : s.values) {
        if (auto* i = std::get_if<int>(&value)) doc[key] = *i;
        else if (auto* f = std::get_if<float>(&value)) doc[key] = static_cast<double>(*f);
        else doc[key] = std::get<std::string>(value);
    }
    return doc.dump(1, '\t', false, nlohmann::ordered_json::error_handler_t::replace);
}

bool Write(const std::string& path, const std::string& text) {
    if (Files::SafeReplace(path, std::string_view(text))) return true;
    // A read-only data folder was reported once at start-up.
    if (!Files::IsReadOnly(path)) std::fprintf(stderr, "[prefs] could not save %s\n", path.c_str());
    return false;
}

// Waits for an autosave on its way, so that what follows lands after it.
void WaitForWrite(Store& s, std::unique_lock<std::mutex>& lock) {
    // The wait releases the mutex, which the worker needs to clear writing; the table may
    // therefore change before this returns.
    s.written.wait(lock, [&] { return !s.writing; });
}

// Takes the text only after the wait, so it includes changes made meanwhile. The marks are cleared
// only on success, so a failed write leaves the changes pending.
bool SaveLocked(Store& s, std::unique_lock<std::mutex>& lock) {
    WaitForWrite(s, lock);
    if (s.path.empty()) return false;
    if (!Write(s.path, TextOf(s))) return false;
    s.dirty = false;
    s.dirtySince = -1;
    return true;
}

}  // namespace

void Prefs::Init(std::string filePath) {
    Store& s = S();
    std::unique_lock lock(s.mutex);
    // Must come before the reset: a failing autosave marks the store dirty, which would otherwise
    // fall on the newly loaded table.
    WaitForWrite(s, lock);
    s.path = std::move(filePath);
    s.values.clear();
    s.dirty = false;
    s.dirtySince = -1;
    auto text = Files::ReadAllText(s.path);
    if (!text) return;
    nlohmann::json doc = nlohmann::json::parse(*text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        std::string bad = s.path + ".bad";
        Files::Move(s.path, bad);
        std::fprintf(stderr, "[prefs] %s is not a preference file; kept aside as %s, starting empty\n",
                     s.path.c_str(), bad.c_str());
        return;
    }
    // The JSON type decides the stored type: 2 becomes an int and 2.0 a float. Null, booleans,
    // arrays and objects are skipped.
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        const auto& v = it.value();
        // Through the checked read: an integer outside int or a number outside float is dropped,
        // never cast.
        if (int i = 0; v.is_number_integer() && JsonTo(v, i)) {
            s.values[it.key()] = i;
        } else if (float f = 0; v.is_number_float() && JsonTo(v, f)) {
            s.values[it.key()] = f;
        } else if (v.is_string()) {
            s.values[it.key()] = v.get<std::string>();
        }
    }
}

const std::string& Prefs::FilePath() { return S().path; }

// The type must match exactly: a key holding 2.0f yields defaultValue here, not 2. The other
// getters follow the same rule.
int Prefs::GetInt(std::string_view key, int defaultValue) {
    Store& s = S();
    std::lock_guard lock(s.mutex);
    auto it = s.values.find(key);
    if (it == s.values.end()) return defaultValue;
    auto* v = std::get_if<int>(&it->second);
    return v ? *v : defaultValue;
}

void Prefs::SetInt(std::string_view key, int value) {
    Store& s = S();
    std::lock_guard lock(s.mutex);
    auto it = s.values.find(key);
    // The variant comparison includes the type, so int 1 still replaces float 1.
    if (it != s.values.end() && it->second == Value(value)) return;
    s.values.insert_or_assign(std::string(key), value);
    MarkDirty(s);
}

float Prefs::GetFloat(std::string_view key, float defaultValue) {
    Store& s = S();
    std::lock_guard lock(s.mutex);
    auto it = s.values.find(key);
    if (it == s.values.end()) return defaultValue;
    auto* v = std::get_if<float>(&it->second);
    return v ? *v : defaultValue;
}

void Prefs::SetFloat(std::string_view key, float value) {
    Store& s = S();
    std::lock_guard lock(s.mutex);
    s.values.insert_or_assign(std::string(key), value);
    MarkDirty(s);
}

// Returns a copy, which stays valid after the lock is released and the key is changed or deleted.
std::string Prefs::GetString(std::string_view key, std::string_view defaultValue) {
    Store& s = S();
    std::lock_guard lock(s.mutex);
    auto it = s.values.find(key);
    if (it == s.values.end()) return std::string(defaultValue);
    auto* v = std::get_if<std::string>(&it->second);
    return v ? *v : std::string(defaultValue);
}

void Prefs::SetString(std::string_view key, std::string_view value) {
    Store& s = S();
    std::lock_guard lock(s.mutex);
    s.values.insert_or_assign(std::string(key), std::string(value));
    MarkDirty(s);
}

bool Prefs::HasKey(std::string_view key) {
    Store& s = S();
    std::lock_guard lock(s.mutex);
    return s.values.find(key) != s.values.end();
}

void Prefs::DeleteKey(std::string_view key) {
    Store& s = S();
    std::lock_guard lock(s.mutex);
    auto it = s.values.find(key);
    if (it == s.values.end()) return;
    s.values.erase(it);
    MarkDirty(s);
}

// Leaves the file in place; the next successful save writes an empty object to it.
void Prefs::DeleteAll() {
    Store& s = S();
    std::lock_guard lock(s.mutex);
    s.values.clear();
    MarkDirty(s);
}

// Writes even when nothing has changed, unlike Flush.
bool Prefs::Save() {
    Store& s = S();
    std::unique_lock lock(s.mutex);
    return SaveLocked(s, lock);
}

bool Prefs::Flush() {
    Store& s = S();
    std::unique_lock lock(s.mutex);
    // Wait before testing dirty, because an autosave that fails sets it again.
    WaitForWrite(s, lock);
    return !s.dirty || SaveLocked(s, lock);
}

void Prefs::Tick(double unscaledTime) {
    Store& s = S();
    std::lock_guard lock(s.mutex);
    if (!s.dirty || s.path.empty() || s.writing) return;
    // The first Tick after a change only starts the clock: seen at 100, it is saved at the first
    // Tick from 100 + kAutoSaveSeconds on. A clock that runs backwards restarts the delay.
    if (s.dirtySince < 0 || unscaledTime < s.dirtySince) {
        s.dirtySince = unscaledTime;
        return;
    }
    if (unscaledTime - s.dirtySince < kAutoSaveSeconds) return;
    // The autosave writes on a worker, so no frame waits for the disk. The values are taken
    // now; a change made meanwhile marks the store again and goes with the next save.
    s.writing = true;
    s.dirty = false;
    s.dirtySince = -1;
    // The job owns copies of the path and text, so it writes without holding the mutex and getters
    // are not blocked by the disk.
    BackgroundJobs::QueueWrite(
        [path = s.path, text = TextOf(s), unscaledTime] {
            const bool ok = Write(path, text);
            Store& store = S();
            {
                std::lock_guard done(store.mutex);
                store.writing = false;
                if (!ok) {  // try again later
                    store.dirty = true;
                    // Counts from when this autosave was queued, so the retry waits a full delay
                    // from then instead of following at the next Tick.
                    store.dirtySince = unscaledTime;
                }
            }
            store.written.notify_all();
        });
}

// Can be false while an autosave is still being written; Flush is the call that waits for it.
bool Prefs::IsDirty() {
    Store& s = S();
    std::lock_guard lock(s.mutex);
    return s.dirty;
}

}  // namespace engine
