/*
 * Wraps POSIX calls and std::filesystem, reporting failures through return values. Public
 * operations that change the disk first ask IsReadOnly, which compares normalised paths with one
 * process-wide, mutex-guarded folder list. SafeReplace is the durable way to save: it fills and
 * syncs a temporary file, keeps a backup if asked, then renames. The names TempNameFor builds for
 * it are the ones IsSafeReplaceTemporary recognises, which lets SweepStaleTemporaryFiles clear
 * leftovers of dead processes; the two formats must change together.
 */
#include "engine/io/Files.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace engine {

namespace fs = std::filesystem;

namespace {

// write() may take fewer bytes than asked or be interrupted by a signal, so this loops until
// nothing is left. On false, part of the data may already be in the file.
bool WriteFully(int fd, const void* data, size_t size) {
    auto p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Syncing a file covers its contents, not its name in the folder; a rename survives a power cut
// only once the folder is synced too. This is best effort: errors are not reported, since the new
// file is already in place.
void SyncFolderOf(const std::string& path) {
    fs::path parent = fs::path(path).parent_path();
    // A bare file name has no parent part and lives in the current folder.
    if (parent.empty()) parent = ".";
    int fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// The process id keeps processes apart and the atomic counter keeps threads and successive saves
// apart: "a.json" in process 1234 gives "a.json.tmp1234_0", then "a.json.tmp1234_1". The file
// stays in the target's folder, so the later rename does not cross file systems.
std::string TempNameFor(const std::string& path) {
    static std::atomic<unsigned> counter{0};
    return path + ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(counter.fetch_add(1));
}

bool AllDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A tick is 100 ns, hence the division. Times before 1970 work as well, because tv_nsec counts
// forward from a negative tv_sec.
std::optional<DateTime> FromTimespec(const timespec& ts) {
    int64_t ticks = static_cast<int64_t>(ts.tv_sec) * TimeSpan::kTicksPerSecond + ts.tv_nsec / 100;
    return DateTime(DateTime::kUnixEpochTicks + ticks, DateTimeKind::Utc);
}

bool SetTimes(const std::string& path, DateTime time, bool access) {
    if (Files::IsReadOnly(path)) return false;
    int64_t ticks = time.ToUtc().Ticks() - DateTime::kUnixEpochTicks;
    timespec times[2];
    // UTIME_OMIT leaves a stamp as it is; only the one chosen by `access` is overwritten below.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_nsec = UTIME_OMIT;
    timespec& t = times[access ? 0 : 1];
    int64_t sec = ticks / TimeSpan::kTicksPerSecond, rest = ticks % TimeSpan::kTicksPerSecond;
    // Division rounds toward zero, but tv_nsec may not be negative. For 0.1 s before 1970, sec 0
    // and rest -1,000,000 become sec -1 and rest 9,000,000, which is 900,000,000 ns.
    if (rest < 0) {
        rest += TimeSpan::kTicksPerSecond;
        --sec;
    }
    t.tv_sec = static_cast<time_t>(sec);
    t.tv_nsec = static_cast<long>(rest * 100);
    return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

struct ReadOnly {
    std::mutex mutex;
    std::vector<std::string> folders;  // lexically normal, without a trailing separator
};

// Built on first use, so it is ready even for calls made during static initialisation.
ReadOnly& RO() {
    static ReadOnly r;
    return r;
}

// Works on the text alone: "/data/./save/" becomes "/data/save", but links and the current folder
// are not resolved. A relative path therefore does not match a folder registered as absolute.
std::string Normal(const std::string& path) {
    std::string n = fs::path(path).lexically_normal().string();
    while (n.size() > 1 && n.back() == '/') n.pop_back();
    return n;
}

}  // namespace

// Replaces the whole list rather than adding to it; an empty vector lifts the protection.
void Files::SetReadOnlyFolders(std::vector<std::string> folders) {
    for (auto& f : folders) f = Normal(f);
    std::lock_guard lock(RO().mutex);
    RO().folders = std::move(folders);
}

// The folder itself counts as well as what lies below it. The separator test keeps siblings out:
// "/data/save" covers "/data/save/a" but not "/data/saves".
bool Files::IsReadOnly(const std::string& path) {
    std::lock_guard lock(RO().mutex);
    if (RO().folders.empty()) return false;
    std::string n = Normal(path);
    for (const auto& f : RO().folders)
        if (n == f || (n.size() > f.size() && n.compare(0, f.size(), f) == 0 && n[f.size()] == '/')) return true;
    return false;
}

std::optional<std::vector<uint8_t>> Files::ReadAllBytes(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    // Asking the open descriptor ties the check to the very file being read. Folders, pipes and
    // devices are refused.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    std::vector<uint8_t> bytes;
    // The size is only a hint for the allocation; the loop reads until end of file, so a file that
    // grows meanwhile is still read through.
    bytes.reserve(static_cast<size_t>(st.st_size));
    uint8_t buffer[65536];
    while (true) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    ::close(fd);
    return bytes;
}

std::optional<std::string> Files::ReadAllText(const std::string& path) {
    auto bytes = ReadAllBytes(path);
    if (!bytes) return std::nullopt;
    size_t skip = (bytes->size() >= 3 && (*bytes)[0] == 0xEF && (*bytes)[1] == 0xBB && (*bytes)[2] == 0xBF) ? 3 : 0;
    return std::string(bytes->begin() + static_cast<std::ptrdiff_t>(skip), bytes->end());
}

// Truncates the file in place, so a failure midway loses the old contents; SafeReplace is the one
// that keeps them.
bool Files::WriteAllBytes(const std::string& path, const void* data, size_t size) {
    if (IsReadOnly(path)) return false;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = WriteFully(fd, data, size);
    // close() comes first in the expression so that it runs even after a failed write, and because
    // it can report a late write error itself.
    ok = (::close(fd) == 0) && ok;
    return ok;
}

bool Files::WriteAllBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    return WriteAllBytes(path, bytes.data(), bytes.size());
}

bool Files::WriteAllText(const std::string& path, std::string_view text) {
    return WriteAllBytes(path, text.data(), text.size());
}

bool Files::SafeReplace(const std::string& path, const std::vector<uint8_t>& bytes, const std::string& backupPath) {
    return SafeReplace(path, bytes.data(), bytes.size(), backupPath);
}

// The order matters: the new data is on disk before the old file is touched, and the backup exists
// before the rename takes the old name away. Each failure exit after the temporary file is created
// removes it.
bool Files::SafeReplace(const std::string& path, const void* data, size_t size, const std::string& backupPath) {
    if (IsReadOnly(path) || (!backupPath.empty() && IsReadOnly(backupPath))) return false;
    std::string temp = TempNameFor(path);
    // O_EXCL refuses an existing name, so two saves cannot share one temporary file.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 && errno == EEXIST) {
        // Left over from an earlier process that had the same id and crashed mid-save.
        ::unlink(temp.c_str());
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    }
    if (fd < 0) return false;
    // Without this sync, a power cut after the rename could leave the new name pointing at missing
    // data.
    bool ok = WriteFully(fd, data, size) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    if (!backupPath.empty() && Exists(path)) {
        // The backup is a hard link where possible (the previous file stays in place until the
        // rename), otherwise a copy.
        ::unlink(backupPath.c_str());
        // link() fails if its target name exists, hence the unlink before it. The link and `path`
        // share one file until the rename gives `path` a new one, which leaves the old contents
        // under the backup name.
        if (::link(path.c_str(), backupPath.c_str()) != 0 && !Copy(path, backupPath)) {
            ::unlink(temp.c_str());
            return false;
        }
        SyncFolderOf(backupPath);
    }
    // Within one file system rename() swaps atomically: a reader opening `path` finds the old file
    // or the new one, never a mixture.
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    SyncFolderOf(path);
    return true;
}

bool Files::SafeReplace(const std::string& path, std::string_view text, const std::string& backupPath) {
    return SafeReplace(path, text.data(), text.size(), backupPath);
}

bool Files::Exists(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

bool Files::DirectoryExists(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

bool Files::Delete(const std::string& path) {
    if (IsReadOnly(path)) return false;
    if (DirectoryExists(path)) return false;
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

bool Files::Move(const std::string& from, const std::string& to) {
    if (IsReadOnly(from) || IsReadOnly(to)) return false;
    if (!Exists(from) || DirectoryExists(to)) return false;
    if (::rename(from.c_str(), to.c_str()) == 0) return true;
    // Only a move across file systems falls back to copy and delete. If the delete then fails, the
    // answer is false although `to` is already complete.
    if (errno != EXDEV) return false;
    if (!Copy(from, to)) return false;
    return ::unlink(from.c_str()) == 0;
}

bool Files::Replace(const std::string& source, const std::string& destination, const std::string& backup) {
    if (IsReadOnly(source) || IsReadOnly(destination) || (!backup.empty() && IsReadOnly(backup))) return false;
    if (!Exists(source) || !Exists(destination)) return false;
    if (!backup.empty()) {
        ::unlink(backup.c_str());
        // No backup means no replacement: both files stay in place when neither link nor copy
        // works.
        if (::link(destination.c_str(), backup.c_str()) != 0 && !Copy(destination, backup)) return false;
    }
    if (::rename(source.c_str(), destination.c_str()) != 0) return false;
    SyncFolderOf(destination);
    return true;
}

bool Files::Copy(const std::string& from, const std::string& to) {
    if (IsReadOnly(to)) return false;
    std::error_code ec;
    if (!Exists(from)) return false;
    return fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec) && !ec;
}

bool Files::CreateDirectories(const std::string& path) {
    std::error_code ec;
    // An existing read-only folder still counts as success, since nothing has to be created.
    if (IsReadOnly(path)) return DirectoryExists(path);
    fs::create_directories(path, ec);
    // Existence is the answer because create_directories returns false for a folder that was
    // already there.
    return DirectoryExists(path);
}

bool Files::DeleteDirectory(const std::string& path, bool recursive) {
    if (IsReadOnly(path)) return false;
    std::error_code ec;
    if (!DirectoryExists(path)) return false;
    if (recursive) {
        fs::remove_all(path, ec);
        return !ec && !DirectoryExists(path);
    }
    // Without `recursive`, only an empty folder can be removed.
    return fs::remove(path, ec) && !ec;
}

// Greedy matching with one point of return: `star` is the last '*' seen and `mark` the place in
// the name where its match ends. Earlier stars need no second try, so there is no recursion.
bool Files::WildcardMatch(std::string_view name, std::string_view pattern) {
    size_t n = 0, p = 0, star = std::string_view::npos, mark = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = n;
        } else if (star != std::string_view::npos) {
            // On a mismatch the last star swallows one more character and matching resumes after
            // it. For "aab" against "*ab", the second 'a' fails against 'b', the star takes the
            // first 'a', and "ab" then fits.
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

std::vector<std::string> Files::ListFiles(const std::string& dir, std::string_view pattern) {
    std::vector<std::string> out;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        // Kept apart from `ec` so that one entry that cannot be examined is skipped without ending
        // the listing.
        std::error_code typeError;
        if (!it->is_regular_file(typeError)) continue;
        std::string name = it->path().filename().string();
        if (WildcardMatch(name, pattern)) out.push_back((fs::path(dir) / name).string());
    }
    // Folder iteration has no defined order; sorting makes results repeatable.
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> Files::ListDirectories(const std::string& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    // The error_code forms do not throw on file system errors; a missing folder gives an empty
    // list, and an error midway keeps what was found.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (it->is_directory(typeError)) out.push_back((fs::path(dir) / it->path().filename()).string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::optional<DateTime> Files::LastAccessTimeUtc(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FromTimespec(st.st_atim);
}

std::optional<DateTime> Files::LastWriteTimeUtc(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FromTimespec(st.st_mtim);
}

bool Files::SetLastAccessTimeUtc(const std::string& path, DateTime time) { return SetTimes(path, time, true); }
bool Files::SetLastWriteTimeUtc(const std::string& path, DateTime time) { return SetTimes(path, time, false); }

std::optional<uint64_t> Files::FileSize(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return static_cast<uint64_t>(st.st_size);
}

bool Files::IsSafeReplaceTemporary(std::string_view name, long* pid) {
    // Searches from the end because the saved file's own name may contain ".tmp": "a.tmp.tmp12_3"
    // yields process 12. A name with nothing before the suffix is refused.
    size_t at = name.rfind(".tmp");
    if (at == std::string_view::npos || at == 0) return false;
    std::string_view tail = name.substr(at + 4);
    size_t underscore = tail.find('_');
    if (underscore == std::string_view::npos) return false;
    std::string_view id = tail.substr(0, underscore), n = tail.substr(underscore + 1);
    // Nine digits at most keep the id below 1,000,000,000, so std::stol cannot overflow and the
    // value fits a 32-bit process id.
    if (!AllDigits(id) || !AllDigits(n) || id.size() > 9) return false;
    if (pid) *pid = std::stol(std::string(id));
    return true;
}

int Files::SweepStaleTemporaryFiles(const std::string& dir) {
    int swept = 0;
    std::error_code ec;
    if (IsReadOnly(dir) || !std::filesystem::is_directory(dir, ec)) return 0;
    for (auto it = std::filesystem::recursive_directory_iterator(
             dir, std::filesystem::directory_options::skip_permission_denied, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        long pid = 0;
        if (!IsSafeReplaceTemporary(it->path().filename().string(), &pid)) continue;
        // Signal 0 sends nothing and only tests whether the process exists; EPERM means it does
        // but belongs to another user. If the id has since been reused, the file stays for a later
        // sweep.
        bool running = pid == ::getpid() || (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
        if (running) continue;
        if (::unlink(it->path().c_str()) == 0) ++swept;
    }
    return swept;
}

}  // namespace engine
