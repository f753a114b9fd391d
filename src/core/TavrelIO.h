#pragma once

#include "engine/io/Stream.h"
#include "engine/time/DateTime.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vg {

// Thin wrappers over the file system and the app's data folders; every file user of the game goes
// through them. Nothing throws: failures read as false or nothing.
class TavrelIO {
public:
    static std::string PersistentDataPath();
    static std::string TemporaryCachePath();

    class Directory {
    public:
        static bool Exists(const std::string& path);
        static bool Delete(const std::string& path, bool recursive);
        static std::vector<std::string> GetDirectories(const std::string& path);  // full paths
        static std::vector<std::string> GetFiles(const std::string& path);        // full paths
        static bool CreateDirectory(const std::string& path);
    };

    class File {
    public:
        static bool Delete(const std::string& path);
        static bool Exists(const std::string& path);
        static bool Move(const std::string& source, const std::string& destination);
        // Puts source in place of destination, keeping the previous destination as backup (a hard
        // link taken before the rename, so a crash never leaves no file), then flushes the folder.
        static bool Replace(const std::string& source, const std::string& destination, const std::string& backup);
        static std::unique_ptr<engine::FileStream> OpenRead(const std::string& path);  // others may read too
        static std::optional<std::string> ReadAllText(const std::string& path);
        static std::optional<engine::DateTime> GetLastAccessTimeUtc(const std::string& path);
    };

    // A file stream opened with an explicit mode (engine::FileMode says sharing and access).
    static std::unique_ptr<engine::FileStream> OpenFileStream(const std::string& path, engine::FileMode mode);
};

}  // namespace vg
