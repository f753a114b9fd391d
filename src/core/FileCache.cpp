#include "core/FileCache.h"

#include "engine/io/MappedFile.h"
#include "engine/io/Stream.h"

#include "core/TavrelIO.h"

namespace vg {

FileCache::FileCache(std::string name_, std::optional<std::string> version_)
    : name(std::move(name_)), version(std::move(version_)) {
    // Uses the member, since name_ has already been moved from.
    cachePath = TavrelIO::TemporaryCachePath() + "/" + name;
    Clean();
}

std::string FileCache::GetPath() const { return cachePath + "/" + version.value_or(""); }

bool FileCache::IsPlainFileName(const std::string& fileName) {
    if (fileName.empty() || fileName.size() > 255 || fileName == "." || fileName == "..") return false;
    // The explicit length 3 keeps the NUL in the set; a plain literal would end before it.
    return fileName.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

std::string FileCache::FilePath(const std::string& fileName) const { return GetPath() + "/" + fileName; }

void FileCache::Clean() {
    cleaned = true;
    if (!TavrelIO::Directory::Exists(cachePath)) return;
    // Without a version nothing carries over: the whole folder goes at each construction.
    if (!version) {
        TavrelIO::Directory::Delete(cachePath, true);
        return;
    }
    // The leading separator makes the match cover a whole folder name: version "2" keeps ".../2"
    // but not ".../12".
    const std::string keep = "/" + *version;
    for (const auto& folder : TavrelIO::Directory::GetDirectories(cachePath)) {
        bool current = folder.size() >= keep.size() &&
                       (folder.compare(folder.size() - keep.size(), keep.size(), keep) == 0 ||
                        folder.compare(folder.size() - keep.size(), keep.size(), "\\" + *version) == 0);
        if (!current) TavrelIO::Directory::Delete(folder, true);
    }
    // Entries live inside the version folder, so files directly under cachePath belong to no
    // version.
    for (const auto& file : TavrelIO::Directory::GetFiles(cachePath)) TavrelIO::File::Delete(file);
}

bool FileCache::Load(const std::string& fileName, const Persist::LoadDataHandler& reader) const {
    if (!IsPlainFileName(fileName) || !reader) return false;
    // Read where the page cache holds it; a file that cannot be mapped is read into memory.
    engine::MappedFile mapped;
    if (!mapped.Open(FilePath(fileName))) return Persist::LoadDataFromPath(FilePath(fileName), reader, false);
    engine::SpanStream stream(mapped.Data(), mapped.Size());
    try {
        return reader(stream);
    } catch (...) {
        return false;  // a reader that throws read no valid record
    }
}

bool FileCache::OpenRead(const std::string& fileName, engine::ReadOnlyFile& file) const {
    file.Close();
    return IsPlainFileName(fileName) && file.Open(FilePath(fileName));
}

void FileCache::Store(const std::string& fileName, const Persist::SaveDataHandler& writer) const {
    if (!IsPlainFileName(fileName)) return;
    // Created on demand, because Clean may have removed the folder or it may never have existed.
    if (!TavrelIO::Directory::CreateDirectory(GetPath())) return;
    Persist::SaveDataToPath(FilePath(fileName), writer, false);
}

std::unique_ptr<engine::FileStream> FileCache::OpenWrite(const std::string& fileName, engine::FileMode mode) const {
    if (!IsPlainFileName(fileName)) return nullptr;
    if (!TavrelIO::Directory::CreateDirectory(GetPath())) return nullptr;
    // Reading goes through Load; this stream is for writing modes.
    if (mode == engine::FileMode::OpenRead) return nullptr;
    return TavrelIO::OpenFileStream(FilePath(fileName), mode);
}

}  // namespace vg
