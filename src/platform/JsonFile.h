#pragma once

#include <nlohmann/json.hpp>
#include <functional>
#include <string>

namespace platform {

// A service's JSON document in one file of the data folder. Saving is a safe replace that keeps
// the previous version as "<file>.old". Loading never loses anything: a file that does not parse
// is moved aside as "<file>.bad" (".bad2", ... when that exists), the problem is reported, and
// the previous version is used when it reads.
class JsonFile {
public:
    explicit JsonFile(std::string path);

    struct Loaded {
        nlohmann::json doc = nlohmann::json::object();
        bool ok = true;         // false when the file was corrupt or unreadable
        bool recovered = false; // the document came from the previous version
        std::string problem;    // what went wrong, for the service's error notice
        std::string setAside;   // where the corrupt file went
    };
    // Checks a parsed document: empty when it is sound, else what is wrong with it (a member of
    // the wrong type, out of range, not finite), naming the file and the key.
    using Check = std::function<std::string(const nlohmann::json&)>;
    // A document that fails `check` is damaged like one that does not parse: set aside, and the
    // previous version (when it passes) or an empty document used.
    Loaded Load(const Check& check = {}) const;
    bool Save(const nlohmann::json& doc) const;  // false (and the old file kept) on failure
    // The same save on the engine's background writer, so the frame that asks does not wait for
    // the disk. Saves run one at a time in the order they were asked for (the last one asked is
    // the file's content); `done` gets Save's answer on the main thread. A quit waits for them
    // (the engine's shutdown finishes the writes), and `Load` and `Save` of the same file wait
    // for its queued saves first.
    void SaveInBackground(nlohmann::json doc, std::function<void(bool)> done = {}) const;
    // Blocks until every save queued for `path` is on disk.
    static void WaitForSaves(const std::string& path);

    const std::string& Path() const { return path; }

private:
    std::string path;
};

// A service's log of JSON lines. Lines are buffered and appended by Flush (a safe replace of the
// whole file, so a reader never sees half a line). A failed flush keeps the lines for the next.
class JsonLinesFile {
public:
    explicit JsonLinesFile(std::string path);
    void Append(const nlohmann::json& line);
    bool Flush();
    size_t Buffered() const { return buffered.size(); }
    const std::string& Path() const { return path; }

    // Every line of a file in this format that parses (a reader for tools and tests).
    static std::vector<nlohmann::json> ReadAll(const std::string& path);

private:
    std::string path;
    std::vector<std::string> buffered;
};

// "<data folder>/platform/<name>", the folder made when missing.
std::string DataFile(const std::string& name);

}  // namespace platform
