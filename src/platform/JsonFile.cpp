/*
 * Reads and writes one JSON object per file, plus logs of JSON lines. A save writes the whole
 * document through a safe replace that leaves the former content in ".old", and a load falls back
 * on that copy. Background saves run on the engine's writer and are counted per path in one shared
 * table. Load and the immediate save first wait for that count to disappear, so they see the file
 * after its queued writes. The line log gathers text in memory and rewrites its whole file on a
 * flush.
 */
#include "platform/JsonFile.h"

#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>

#include "engine/core/Log.h"
#include "engine/device/Device.h"
#include "engine/io/Files.h"
#include "engine/resources/BackgroundJobs.h"

namespace platform {

using engine::Files;

std::string DataFile(const std::string& name) {
    std::string root = engine::Device::PersistentDataPath();
    if (root.empty()) root = (std::filesystem::temp_directory_path() / "vornygruvel").string();
    std::string folder = root + "/platform";
    std::string path = folder + "/" + name;
    Files::CreateDirectories(std::filesystem::path(path).parent_path().string());
    return path;
}

JsonFile::JsonFile(std::string path) : path(std::move(path)) {}

namespace {

// Tells three failures apart for Load: `unreadable` is set when no text came back, `wrong` is
// filled when `check` objects, and neither is touched further when the text is no JSON object.
// Parsing runs with exceptions off, so broken text gives a discarded value. A valid `[1, 2]` is
// refused too, because it is an array.
std::optional<nlohmann::json> ReadDoc(const std::string& path, bool& unreadable, const JsonFile::Check& check,
                                      std::string& wrong) {
    unreadable = false;
    auto text = Files::ReadAllText(path);
    if (!text) {
        unreadable = true;
        return std::nullopt;
    }
    auto doc = nlohmann::json::parse(*text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
    if (check) {
        std::string problem = check(doc);
        if (!problem.empty()) {
            wrong = problem;
            return std::nullopt;
        }
    }
    return doc;
}

// Takes the first free name: with "a.json.bad" and "a.json.bad2" present, the result is
// "a.json.bad3", so an earlier damaged file is not overwritten.
std::string FreeBadName(const std::string& path) {
    std::string name = path + ".bad";
    for (int n = 2; Files::Exists(name); ++n) name = path + ".bad" + std::to_string(n);
    return name;
}

// Saves queued on the engine's writer (one write at a time, in order), counted per file so that
// a load can wait for them.
struct BackgroundSaves {
    std::mutex mutex;
    std::condition_variable written;
    // A path has an entry only while its count is above zero; waiting relies on the entry being
    // erased at zero. The key is the exact path text, so two spellings of one file are counted
    // apart.
    std::map<std::string, int> unwritten;  // per file, saves queued or being written
};

BackgroundSaves& Saves() {
    static BackgroundSaves saves;
    return saves;
}

bool WriteDoc(const std::string& path, const nlohmann::json& doc) {
    Files::CreateDirectories(std::filesystem::path(path).parent_path().string());
    return Files::SafeReplace(path, doc.dump(2) + "\n", path + ".old");
}

}  // namespace

void JsonFile::SaveInBackground(nlohmann::json doc, std::function<void(bool)> done) const {
    {
        BackgroundSaves& saves = Saves();
        std::lock_guard lock(saves.mutex);
        // Counted before the job is queued: otherwise a load right after this call could find no
        // entry and read the old content.
        ++saves.unwritten[path];
    }
    // Shared by the two callbacks, since the write sets the answer and the later one hands it to
    // `done`. It stays false if the write throws.
    auto ok = std::make_shared<bool>(false);
    engine::BackgroundJobs::QueueWrite(
        [ok, path = path, doc = std::move(doc)] {
            try {
                *ok = WriteDoc(path, doc);
            } catch (const std::exception& e) {  // a text the document cannot hold: nothing written
                engine::LogError("platform: " + path + " was not saved: " + e.what());
            }
            BackgroundSaves& s = Saves();
            {
                std::lock_guard lock(s.mutex);
                // Reached after a failed write as well; a count left standing would block every
                // later wait on this path.
                if (--s.unwritten[path] == 0) s.unwritten.erase(path);
            }
            // Wakes all waiters because they may be waiting for different files; each tests its
            // own path again.
            s.written.notify_all();
        },
        [ok, done = std::move(done)] {
            if (done) done(*ok);
        });
}

// Must not be called from the write job of the same path: that job lowers the count only at its
// end, so the wait would never finish.
void JsonFile::WaitForSaves(const std::string& path) {
    BackgroundSaves& saves = Saves();
    std::unique_lock lock(saves.mutex);
    saves.written.wait(lock, [&] { return !saves.unwritten.contains(path); });
}

JsonFile::Loaded JsonFile::Load(const Check& check) const {
    WaitForSaves(path);
    Loaded out;
    const std::string old = path + ".old";
    std::string wrong, oldWrong;
    if (!Files::Exists(path)) {
        if (!Files::Exists(old)) return out;  // a first start
        // A save stopped between keeping the old file and putting the new one in place.
        bool unreadable = false;
        // Only the previous version exists, so it is used and flagged as recovered, while `ok`
        // stays true because no damaged file was found.
        if (auto doc = ReadDoc(old, unreadable, check, oldWrong)) {
            out.doc = std::move(*doc);
            out.recovered = true;
        }
        return out;
    }
    bool unreadable = false;
    if (auto doc = ReadDoc(path, unreadable, check, wrong)) {
        out.doc = std::move(*doc);
        return out;
    }
    out.ok = false;
    // A file that could not be read may still hold good content, so it stays in place and the
    // previous version is not consulted.
    if (unreadable) {
        out.problem = "cannot read " + path;
        return out;
    }
    std::string why = wrong.empty() ? " is corrupt" : " is damaged (" + wrong + ")";
    out.setAside = FreeBadName(path);
    // When the move fails, the result is an empty document with `ok` false, and the damaged file
    // keeps its name.
    if (!Files::Move(path, out.setAside)) {
        out.problem = path + why + " and could not be set aside";
        out.setAside.clear();
        engine::LogError("platform: " + out.problem);
        return out;
    }
    out.problem = path + why + "; kept as " + out.setAside;
    if (auto doc = ReadDoc(old, unreadable, check, oldWrong)) {
        out.doc = std::move(*doc);
        out.recovered = true;
        out.problem += "; the previous version was used";
    }
    engine::LogError("platform: " + out.problem);
    return out;
}

bool JsonFile::Save(const nlohmann::json& doc) const {
    // A save at once still lands after the ones already queued for the file.
    WaitForSaves(path);
    return WriteDoc(path, doc);
}

JsonLinesFile::JsonLinesFile(std::string path) : path(std::move(path)) {}

void JsonLinesFile::Append(const nlohmann::json& line) {
    // Compact output escapes newlines inside strings, so an entry stays on one line. Invalid UTF-8
    // is replaced instead of throwing.
    buffered.push_back(line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

bool JsonLinesFile::Flush() {
    if (buffered.empty()) return true;
    std::string text;
    if (Files::Exists(path)) {
        auto existing = Files::ReadAllText(path);
        if (!existing) return false;  // never replace what cannot be read
        text = std::move(*existing);
        // Without this, the first new entry would be glued to an unfinished last line and neither
        // would parse.
        if (!text.empty() && text.back() != '\n') text += '\n';
    }
    for (const auto& line : buffered) {
        text += line;
        text += '\n';
    }
    Files::CreateDirectories(std::filesystem::path(path).parent_path().string());
    // The buffer is cleared only after the replace succeeded, so a retry writes the same lines in
    // the same order.
    if (!Files::SafeReplace(path, text)) return false;
    buffered.clear();
    return true;
}

std::vector<nlohmann::json> JsonLinesFile::ReadAll(const std::string& path) {
    std::vector<nlohmann::json> out;
    auto text = Files::ReadAllText(path);
    if (!text) return out;
    std::istringstream in(*text);
    std::string line;
    while (std::getline(in, line)) {
        auto doc = nlohmann::json::parse(line, nullptr, false);
        if (!doc.is_discarded()) out.push_back(std::move(doc));
    }
    return out;
}

}  // namespace platform
