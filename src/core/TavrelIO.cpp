/*
 * Forwards file, folder and stream requests to the engine's file layer and device paths. It keeps
 * no state and caches nothing, so each call asks the engine anew, and paths are handed over
 * exactly as given, without normalising or joining them to a data folder.
 */
#include "core/TavrelIO.h"

#include "engine/device/Device.h"
#include "engine/io/Files.h"

namespace vg {

std::string TavrelIO::PersistentDataPath() { return engine::Device::PersistentDataPath(); }
std::string TavrelIO::TemporaryCachePath() { return engine::Device::TemporaryCachePath(); }

bool TavrelIO::Directory::Exists(const std::string& path) { return engine::Files::DirectoryExists(path); }
// The recursive flag is passed through unchanged, so what happens to a folder with contents is
// decided by the caller's choice.
bool TavrelIO::Directory::Delete(const std::string& path, bool recursive) {
    return engine::Files::DeleteDirectory(path, recursive);
}
std::vector<std::string> TavrelIO::Directory::GetDirectories(const std::string& path) {
    return engine::Files::ListDirectories(path);
}
std::vector<std::string> TavrelIO::Directory::GetFiles(const std::string& path) { return engine::Files::ListFiles(path); }
bool TavrelIO::Directory::CreateDirectory(const std::string& path) { return engine::Files::CreateDirectories(path); }

bool TavrelIO::File::Delete(const std::string& path) { return engine::Files::Delete(path); }
bool TavrelIO::File::Exists(const std::string& path) { return engine::Files::Exists(path); }
bool TavrelIO::File::Move(const std::string& source, const std::string& destination) {
    return engine::Files::Move(source, destination);
}
bool TavrelIO::File::Replace(const std::string& source, const std::string& destination, const std::string& backup) {
    return engine::Files::Replace(source, destination, backup);
}
std::unique_ptr<engine::FileStream> TavrelIO::File::OpenRead(const std::string& path) {
    return engine::FileStream::Open(path, engine::FileMode::OpenRead);
}
// The optional result lets a caller tell an empty file, which is an empty string, from a failed
// read.
std::optional<std::string> TavrelIO::File::ReadAllText(const std::string& path) {
    return engine::Files::ReadAllText(path);
}
std::optional<engine::DateTime> TavrelIO::File::GetLastAccessTimeUtc(const std::string& path) {
    return engine::Files::LastAccessTimeUtc(path);
}

// Callers needing a mode other than OpenRead come through here and own the returned stream.
std::unique_ptr<engine::FileStream> TavrelIO::OpenFileStream(const std::string& path, engine::FileMode mode) {
    return engine::FileStream::Open(path, mode);
}

}  // namespace vg
