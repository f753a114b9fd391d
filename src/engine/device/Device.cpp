/*
 * Keeps one process-wide description of the device: folders, names, locale, memory, an id and a
 * reachability flag. Init chooses and creates the folders, so it comes before any use of the
 * paths. Locale, memory and the id are worked out when first asked for and then kept, while
 * setters overwrite them. Only the reachability flag is atomic; the other values must not be
 * changed on one thread while another reads them.
 */
#include "engine/device/Device.h"

#include "engine/crypto/Crypto.h"
#include "engine/io/Files.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace engine {

namespace {

struct State {
    std::string dataPath, cachePath, filesPath;
    std::string packageId = "dev.vornygruvel";
    std::string platform = "Android";
    std::string language, country;
    bool languageRead = false;
    // Negative means not read yet.
    int memoryMB = -1;
    std::string deviceId;
    std::atomic<bool> reachable{true};
    std::string initError;
    std::vector<Device::UnwritableFolder> unwritable;
};

State& S() {
    // Built on first use, so it is ready even for a call made while other static objects are being
    // constructed.
    static State s;
    return s;
}

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// LC_ALL overrides LC_MESSAGES, which overrides LANG, as POSIX orders them; an empty variable
// counts as unset.
std::string LocaleName() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        std::string v = Env(name);
        if (!v.empty()) return v;
    }
    return "";
}

// Fills only fields that are still empty, so a value given through a setter survives. The country
// is the run of letters after the underscore: "de_AT.UTF-8" gives "AT", while "C" or "es_419"
// yields no two letters and falls back to "US".
void ReadLocale(State& s) {
    if (s.languageRead) return;
    s.languageRead = true;
    std::string locale = LocaleName();
    if (s.language.empty()) s.language = Device::LanguageFromLocale(locale);
    if (s.country.empty()) {
        size_t underscore = locale.find('_');
        std::string country;
        if (underscore != std::string::npos) {
            for (size_t i = underscore + 1; i < locale.size() && std::isalpha(static_cast<unsigned char>(locale[i])); ++i)
                country.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(locale[i]))));
        }
        s.country = country.size() == 2 ? country : "US";
    }
}

int ReadMemoryMB() {
    std::ifstream in("/proc/meminfo");
    std::string key;
    long long kb = 0;
    std::string unit;
    // Entries read as key, number and unit, so "MemTotal: 16384000 kB" gives 16000. Without a
    // readable entry the answer is 1024.
    while (in >> key >> kb >> unit) {
        if (key == "MemTotal:") return static_cast<int>(kb / 1024);
    }
    return 1024;
}

// Accepts just the form Crypto::ToHex gives 16 bytes: 32 digits, lower case.
bool IsHexId(const std::string& s) {
    if (s.size() != 32) return false;
    for (char c : s) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

// Creates the folder; on failure `why` says which folder and the system's reason, and
// `unwritable` whether that reason is only that the place cannot be written (a read-only file
// system, no permission): then the game can still play there without saving.
bool MakeFolder(const std::string& path, std::string& why, bool& unwritable) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    // The folder's presence decides, not the result of the creation, so an existing folder is a
    // success.
    if (std::filesystem::is_directory(path)) return true;
    // Makes sure there is a reason to report when creation gave no error and yet no directory is
    // there.
    if (!ec) ec = std::make_error_code(std::errc::not_a_directory);
    unwritable = ec == std::errc::read_only_file_system || ec == std::errc::permission_denied ||
                 ec == std::errc::operation_not_permitted;
    // Init stores the unwritable reason beside its folder, so the path is left out there; the
    // other text stands alone in InitError.
    why = unwritable ? ec.message() : "cannot create the folder " + path + ": " + ec.message();
    return false;
}

// Writes and removes a small file in the folder; on failure `why` holds the system's reason.
bool CanWriteInto(const std::string& folder, std::string& why) {
    // The process id keeps two running copies from removing each other's probe.
    std::string probe = folder + "/.write-probe-" + std::to_string(::getpid());
    int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    bool ok = ::write(fd, "1", 1) == 1;
    // Saved now because close and unlink may overwrite errno.
    int error = errno;
    ::close(fd);
    ::unlink(probe.c_str());
    if (!ok) why = std::strerror(error);
    return ok;
}

}  // namespace

// Splits the name into language, region and "@" part, then maps it to a supported code.
// "zh_TW.UTF-8" and "zh-Hant" give "zh-TW", "pt_BR" gives "pt-PT", "es_MX" gives "es", and "C" or
// an unlisted language gives "en". Only the first part after the language is read as region, so
// "zh_Hans_HK" is "zh-CN".
std::string Device::LanguageFromLocale(const std::string& locale) {
    std::string lang, region, script;
    size_t i = 0;
    while (i < locale.size() && std::isalpha(static_cast<unsigned char>(locale[i])))
        lang.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(locale[i++]))));
    if (i < locale.size() && (locale[i] == '_' || locale[i] == '-')) {
        ++i;
        while (i < locale.size() && std::isalpha(static_cast<unsigned char>(locale[i])))
            region.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(locale[i++]))));
    }
    size_t at = locale.find('@');
    if (at != std::string::npos) script = locale.substr(at + 1);
    if (lang == "zh") {
        bool traditional = region == "TW" || region == "HK" || region == "MO" || region == "HANT" ||
                           script.find("Hant") != std::string::npos;
        return traditional ? "zh-TW" : "zh-CN";
    }
    if (lang == "pt") return "pt-PT";
    if (lang == "nb" || lang == "nn" || lang == "no") return "no";
    static const char* const plain[] = {"en", "cs", "ja", "fr", "de", "ko", "it", "ru", "sv", "da", "vi", "id", "th", "es"};
    for (const char* code : plain) {
        if (lang == code) return code;
    }
    if (lang == "in") return "id";  // the old code for Indonesian
    return "en";
}

// False only when a folder cannot be created for a reason other than write access; InitError then
// holds that reason. Otherwise it returns true, and UnwritableFolders lists the places where
// saving will not work. A repeated call starts both reports afresh.
bool Device::Init(const DeviceOptions& options) {
    State& s = S();
    if (!options.dataDir.empty()) {
        std::filesystem::path root(options.dataDir);
        s.dataPath = (root / "data").string();
        s.cachePath = (root / "cache").string();
        s.filesPath = (root / "files").string();
    } else {
        const char* homeEnv = std::getenv("HOME");
        std::string home(homeEnv && *homeEnv ? homeEnv : ".");
        std::string data = Env("XDG_DATA_HOME");
        std::string cache = Env("XDG_CACHE_HOME");
        // The XDG rules demand absolute paths, so a relative value is ignored like an empty one.
        if (data.empty() || data[0] != '/') data = (std::filesystem::path(home) / ".local/share").string();
        if (cache.empty() || cache[0] != '/') cache = (std::filesystem::path(home) / ".cache").string();
        s.dataPath = (std::filesystem::path(data) / "vornygruvel").string();
        s.cachePath = (std::filesystem::path(cache) / "vornygruvel").string();
        s.filesPath = (std::filesystem::path(s.dataPath) / "files").string();
    }
    // The id is stored in the data folder, which may just have changed, so it must be looked up
    // again.
    s.deviceId.clear();
    s.packageId = "dev.vornygruvel";
    s.platform = "Android";
    if (!options.platformSettingsPath.empty()) {
        if (auto text = Files::ReadAllText(options.platformSettingsPath)) {
            // With exceptions off, malformed text gives a discarded value that is no object, and
            // the defaults above stay.
            auto doc = nlohmann::json::parse(*text, nullptr, false);
            if (doc.is_object()) {
                if (doc.contains("platform") && doc["platform"].is_string()) s.platform = doc["platform"];
                if (doc.contains("packageId") && doc["packageId"].is_string()) s.packageId = doc["packageId"];
            }
        }
    }
    s.initError.clear();
    s.unwritable.clear();
    for (const std::string* folder : {&s.dataPath, &s.cachePath, &s.filesPath}) {
        std::string why;
        bool unwritable = false;
        if (!MakeFolder(*folder, why, unwritable)) {
            // A fresh folder on a read-only disk plays without saving, as an existing one does.
            if (unwritable) {
                s.unwritable.push_back({*folder, why});
                continue;
            }
            s.initError = why;
            return false;
        }
        if (!CanWriteInto(*folder, why)) s.unwritable.push_back({*folder, why});
    }
    return true;
}

const std::string& Device::InitError() { return S().initError; }
const std::vector<Device::UnwritableFolder>& Device::UnwritableFolders() { return S().unwritable; }

const std::string& Device::PersistentDataPath() { return S().dataPath; }
const std::string& Device::TemporaryCachePath() { return S().cachePath; }
const std::string& Device::FilesPath() { return S().filesPath; }
const std::string& Device::PackageId() { return S().packageId; }
const std::string& Device::PlatformName() { return S().platform; }

const std::string& Device::SystemLanguage() {
    // The reference returned points into the shared state, so a later SetSystemLanguage changes
    // what it shows.
    ReadLocale(S());
    return S().language;
}

const std::string& Device::LocaleCountry() {
    ReadLocale(S());
    return S().country;
}

int Device::TotalMemoryMB() {
    State& s = S();
    if (s.memoryMB < 0) s.memoryMB = ReadMemoryMB();
    return s.memoryMB;
}

// Looks in memory, then in the data folder, and only then makes a new id, which replaces a file
// whose content is not a valid one. Before Init there is no folder: the id is not saved, and Init
// drops it.
const std::string& Device::DeviceUniqueId() {
    State& s = S();
    if (!s.deviceId.empty()) return s.deviceId;
    std::string path = s.dataPath.empty() ? std::string() : s.dataPath + "/device-id";
    if (!path.empty()) {
        if (auto text = Files::ReadAllText(path)) {
            std::string id = *text;
            while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
            if (IsHexId(id)) return s.deviceId = id;
        }
    }
    std::string id = Crypto::ToHex(Crypto::SecureRandomBytes(16));
    // A failed generator gives an empty string. The MD5 text also has 32 lower-case digits, so
    // IsHexId accepts it on the next run.
    if (id.size() != 32) id = Crypto::Md5Hex(std::to_string(std::rand()) + path);
    // The id is used even if this write fails; it then lasts for this run and the next one makes
    // another.
    if (!path.empty()) Files::SafeReplace(path, std::string_view(id));
    return s.deviceId = id;
}

bool Device::InternetReachable() { return S().reachable.load(); }

void Device::SetSystemLanguage(std::string code) {
    S().language = std::move(code);
    // Lets ReadLocale run again: an empty code is then detected from the environment, any other is
    // kept.
    S().languageRead = false;
}
void Device::SetLocaleCountry(std::string country) {
    S().country = std::move(country);
    S().languageRead = false;
}
// A negative number makes the next TotalMemoryMB read the system's value again.
void Device::SetTotalMemoryMB(int megabytes) { S().memoryMB = megabytes; }
void Device::SetInternetReachable(bool reachable) { S().reachable = reachable; }
void Device::SetPlatformName(std::string name) { S().platform = std::move(name); }

}  // namespace engine
