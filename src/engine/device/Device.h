#pragma once

#include <string>
#include <vector>

#include "engine/event/Event.h"

namespace engine {

struct DeviceOptions {
    std::string dataDir;               // when set: DIR/data, DIR/cache, DIR/files
    std::string platformSettingsPath;  // assets/Platform/platform.json; missing file -> defaults
};

// Facts about the device and the install. Init once at start-up (main thread); the getters
// are cheap. Without a data-dir override the folders follow XDG:
// ($XDG_DATA_HOME or ~/.local/share)/vornygruvel, its "files" subfolder, and
// ($XDG_CACHE_HOME or ~/.cache)/vornygruvel. Init creates them.
class Device {
public:
    static bool Init(const DeviceOptions& options);  // false when a folder cannot be created
    // Why Init failed: the folder and the system's reason; empty after a good Init.
    static const std::string& InitError();
    // The folders Init made or found but cannot write into (a read-only disk, no permission), with
    // the system's reason. The game then runs without saving (see Files::SetReadOnlyFolders).
    struct UnwritableFolder {
        std::string folder, reason;
    };
    static const std::vector<UnwritableFolder>& UnwritableFolders();

    static const std::string& PersistentDataPath();
    static const std::string& TemporaryCachePath();
    static const std::string& FilesPath();

    static std::string AppVersion() { return "1.0.0"; }
    static std::string ProductName() { return "Vorny Gruvel"; }
    static const std::string& PackageId();     // setting "packageId"
    static const std::string& PlatformName();  // setting "platform", default "Android"

    // One of "en","cs","zh-CN","ja","fr","de","ko","it","ru","zh-TW","sv","da","vi","id","th",
    // "es","no","pt-PT", from LC_ALL, LC_MESSAGES or LANG; "en" for anything else.
    static const std::string& SystemLanguage();
    static const std::string& LocaleCountry();  // "AU" from en_AU.UTF-8; "US" when unknown
    static int TotalMemoryMB();                 // from /proc/meminfo
    // A random 32-hex-digit id made on first use and kept in the data folder.
    static const std::string& DeviceUniqueId();
    static bool InternetReachable();

    // Deep links: the address the app was opened with (a "scheme://..." argument of the player),
    // and links delivered while it runs, raised on the main thread.
    static inline std::string launchUrl;
    static inline Event<const std::string&> onDeepLinkActivated;

    // Mapping of a locale name ("pt_BR.UTF-8", "zh_TW", "nb_NO") to our language codes.
    static std::string LanguageFromLocale(const std::string& locale);

    // Test and debug overrides.
    static void SetSystemLanguage(std::string code);
    static void SetLocaleCountry(std::string country);
    static void SetTotalMemoryMB(int megabytes);
    static void SetInternetReachable(bool reachable);
    static void SetPlatformName(std::string name);
};

}  // namespace engine
