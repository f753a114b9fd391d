#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace assetgen {

// A kind of generated asset that owns an output folder: recipes/<folder>/**/*.json become files
// under out/<outputFolder>/, and outputs whose recipe is gone are removed. (Kinds that write to the
// resource paths their recipes name register in Kinds.h instead.)
struct AssetKind {
    std::string folder;        // "sounds"
    std::string outputFolder;  // "Audio"
    // Makes the asset of one recipe; `outputStem` is the output path without extension. Returns
    // false with `error` set when the recipe is bad; nothing is written then.
    bool (*generate)(const std::filesystem::path& recipe, const std::filesystem::path& outputStem, std::string& error);
};

std::vector<AssetKind>& FileKinds();

// Registers a kind from a static initialiser in the kind's own source file.
struct RegisterFileKind {
    explicit RegisterFileKind(AssetKind kind) { FileKinds().push_back(std::move(kind)); }
};

// Writes the bytes to `path` through a temporary file, so a failed run leaves no half file.
bool WriteFileAtomically(const std::filesystem::path& path, const std::vector<unsigned char>& bytes, std::string& error);

}  // namespace assetgen
