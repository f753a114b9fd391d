#pragma once

#include "core/Persist.h"

#include <memory>
#include <optional>
#include <string>

namespace engine {
class ReadOnlyFile;
}

namespace vg {

// A versioned folder of derived files in the temporary-cache folder (baked meshes, item icons).
// Creating one deletes every other version's folder and the loose files beside them, so a new
// app version or bake configuration starts empty. Files here are never enciphered.
class FileCache {
public:
    FileCache(std::string name, std::optional<std::string> version);

    // The version folder: cachePath + "/" + version.
    std::string GetPath() const;
    // The reader's result for that file of the version folder (read in place, mapped); false
    // when missing.
    bool Load(const std::string& fileName, const Persist::LoadDataHandler& reader) const;
    // That file of the version folder opened for reads at offsets (straight into the caller's
    // memory); false when missing.
    bool OpenRead(const std::string& fileName, engine::ReadOnlyFile& file) const;
    // Creates the version folder and writes the file; failures are ignored (the file is simply
    // built again next time).
    void Store(const std::string& fileName, const Persist::SaveDataHandler& writer) const;
    // A write stream on that file (folder created first, no sharing), or nothing.
    std::unique_ptr<engine::FileStream> OpenWrite(const std::string& fileName, engine::FileMode mode) const;

    const std::string& Name() const { return name; }
    const std::optional<std::string>& Version() const { return version; }
    const std::string& CachePath() const { return cachePath; }
    bool Cleaned() const { return cleaned; }

    // True for a plain file name: no folder part, no "." or "..", at most 255 bytes.
    static bool IsPlainFileName(const std::string& fileName);

private:
    void Clean();
    std::string FilePath(const std::string& fileName) const;

    std::string name;
    std::optional<std::string> version;
    std::string cachePath;
    bool cleaned = false;
};

}  // namespace vg
