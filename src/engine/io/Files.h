#pragma once

#include "engine/time/DateTime.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Whole-file and folder operations. None of them throws: failures read as false or nothing.
class Files {
public:
    static std::optional<std::vector<uint8_t>> ReadAllBytes(const std::string& path);
    static std::optional<std::string> ReadAllText(const std::string& path);  // UTF-8, a BOM is dropped
    static bool WriteAllBytes(const std::string& path, const std::vector<uint8_t>& bytes);
    static bool WriteAllBytes(const std::string& path, const void* data, size_t size);
    static bool WriteAllText(const std::string& path, std::string_view text);  // UTF-8 without BOM

    // Writes a temporary file next to `path`, flushes it to disk, keeps the previous file as
    // `backupPath` when one is given, renames the new file into place and flushes the folder.
    // On failure the previous file is untouched and no temporary file is left behind.
    static bool SafeReplace(const std::string& path, const std::vector<uint8_t>& bytes,
                            const std::string& backupPath = "");
    static bool SafeReplace(const std::string& path, std::string_view text, const std::string& backupPath = "");
    static bool SafeReplace(const std::string& path, const void* data, size_t size, const std::string& backupPath = "");

    static bool Exists(const std::string& path);           // a file (not a folder)
    static bool DirectoryExists(const std::string& path);
    static bool Delete(const std::string& path);           // true when the file is gone (or was never there)
    static bool Move(const std::string& from, const std::string& to);  // replaces an existing `to`
    // Replaces `destination` by `source` (which disappears), keeping the old destination as
    // `backup` when given. Fails when either file is missing.
    static bool Replace(const std::string& source, const std::string& destination, const std::string& backup = "");
    static bool Copy(const std::string& from, const std::string& to);  // replaces an existing `to`

    static bool CreateDirectories(const std::string& path);
    static bool DeleteDirectory(const std::string& path, bool recursive = false);
    // Names with the folder prefix ("dir/a.txt"), sorted; `pattern` is a wildcard on the name
    // ("*", "*.json", "cache_??.bin").
    static std::vector<std::string> ListFiles(const std::string& dir, std::string_view pattern = "*");
    static std::vector<std::string> ListDirectories(const std::string& dir);

    static std::optional<DateTime> LastAccessTimeUtc(const std::string& path);
    static std::optional<DateTime> LastWriteTimeUtc(const std::string& path);
    static bool SetLastAccessTimeUtc(const std::string& path, DateTime time);
    static bool SetLastWriteTimeUtc(const std::string& path, DateTime time);
    static std::optional<uint64_t> FileSize(const std::string& path);

    static bool WildcardMatch(std::string_view name, std::string_view pattern);

    // The temporary files SafeReplace writes ("<file>.tmp<pid>_<n>") that a process killed
    // mid-write left behind: under `dir` and its folders, every one whose process is gone is
    // deleted. Returns how many went. Other files, and those of a running process, stay.
    static int SweepStaleTemporaryFiles(const std::string& dir);
    // Whether `name` is such a temporary file's name; its process id in `pid`.
    static bool IsSafeReplaceTemporary(std::string_view name, long* pid = nullptr);

    // Folders this process must leave alone (a data folder it cannot write): every write, delete,
    // move or folder creation under them fails at once without touching the disk, so a player on a
    // read-only disk runs without saving instead of failing part-way. Empty by default.
    static void SetReadOnlyFolders(std::vector<std::string> folders);
    static bool IsReadOnly(const std::string& path);
};

}  // namespace engine
