/*
 * Checks which folders the device layer chooses, what settings and id it reports, and how it turns
 * a locale into a language code. The fixture tests pass Device::Init a data root and the path of a
 * settings file, then read the results back through static getters. That state belongs to the
 * process and not to the fixture, so a test that needs certain folders or an id calls Init itself
 * first.
 */
#include "engine/device/Device.h"
#include "engine/io/Files.h"

#include <gtest/gtest.h>

#include "support/TempDir.h"

#include <cstdlib>
#include <filesystem>

namespace {

using engine::Device;

using DeviceTest = vgtest::TempDirTest;

TEST_F(DeviceTest, DataDirOverrideMakesTheFolders) {
    engine::Files::WriteAllText(dir + "/platform.json", R"({"platform": "Desktop", "packageId": "test.pkg"})");
    ASSERT_TRUE(Device::Init({dir + "/root", dir + "/platform.json"}));
    EXPECT_EQ(Device::PersistentDataPath(), dir + "/root/data");
    EXPECT_EQ(Device::TemporaryCachePath(), dir + "/root/cache");
    EXPECT_EQ(Device::FilesPath(), dir + "/root/files");
    for (const auto& p : {Device::PersistentDataPath(), Device::TemporaryCachePath(), Device::FilesPath()})
        EXPECT_TRUE(engine::Files::DirectoryExists(p)) << p;
    EXPECT_EQ(Device::PlatformName(), "Desktop");
    EXPECT_EQ(Device::PackageId(), "test.pkg");
    EXPECT_EQ(Device::AppVersion(), "1.0.0");
    EXPECT_EQ(Device::ProductName(), "Vorny Gruvel");
}

TEST_F(DeviceTest, XdgFoldersAndDefaultsWithoutSettings) {
    // The old values are copied into strings before setenv runs, because the pointer getenv
    // returns may not survive a change to the environment.
    std::string oldData = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    std::string oldCache = std::getenv("XDG_CACHE_HOME") ? std::getenv("XDG_CACHE_HOME") : "";
    setenv("XDG_DATA_HOME", (dir + "/xdgdata").c_str(), 1);
    setenv("XDG_CACHE_HOME", (dir + "/xdgcache").c_str(), 1);
    // An empty root leaves the folders to the XDG variables, and the settings file does not exist,
    // so the platform name is the built-in default.
    ASSERT_TRUE(Device::Init({"", dir + "/missing.json"}));
    EXPECT_EQ(Device::PersistentDataPath(), dir + "/xdgdata/vornygruvel");
    EXPECT_EQ(Device::TemporaryCachePath(), dir + "/xdgcache/vornygruvel");
    EXPECT_EQ(Device::FilesPath(), dir + "/xdgdata/vornygruvel/files");
    EXPECT_EQ(Device::PlatformName(), "Android");
    // A variable that was unset and one that was empty are both saved as an empty string, and both
    // end up unset here.
    if (oldData.empty()) unsetenv("XDG_DATA_HOME"); else setenv("XDG_DATA_HOME", oldData.c_str(), 1);
    if (oldCache.empty()) unsetenv("XDG_CACHE_HOME"); else setenv("XDG_CACHE_HOME", oldCache.c_str(), 1);
}

TEST_F(DeviceTest, DeviceIdIsMadeOnceAndKept) {
    Device::Init({dir, ""});
    std::string id = Device::DeviceUniqueId();
    EXPECT_EQ(id.size(), 32u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
    Device::Init({dir, ""});  // a new start reads the kept id
    EXPECT_EQ(Device::DeviceUniqueId(), id);
    // Seven characters cannot be a 32-digit hex id, so the next Init must make a new one instead
    // of keeping what it read.
    engine::Files::WriteAllText(dir + "/data/device-id", "corrupt");
    Device::Init({dir, ""});
    EXPECT_NE(Device::DeviceUniqueId(), id);
    EXPECT_EQ(Device::DeviceUniqueId().size(), 32u);
}

TEST(Device, MapsLocalesToOurLanguages) {
    const std::pair<const char*, const char*> cases[] = {
        {"en_AU.UTF-8", "en"}, {"cs_CZ.UTF-8", "cs"}, {"zh_CN.UTF-8", "zh-CN"}, {"zh_TW.UTF-8", "zh-TW"},
        {"zh_HK", "zh-TW"},    {"zh_SG", "zh-CN"},    {"pt_BR.UTF-8", "pt-PT"}, {"nb_NO.UTF-8", "no"},
        {"ja_JP", "ja"},       {"de", "de"},          {"th_TH.UTF-8", "th"},    {"vi_VN", "vi"},
        {"C", "en"},           {"POSIX", "en"},       {"", "en"},               {"pl_PL.UTF-8", "en"},
    };
    for (const auto& [locale, code] : cases) EXPECT_EQ(Device::LanguageFromLocale(locale), code) << locale;
}

TEST(Device, OverridesForTests) {
    Device::SetSystemLanguage("fr");
    EXPECT_EQ(Device::SystemLanguage(), "fr");
    Device::SetLocaleCountry("AU");
    EXPECT_EQ(Device::LocaleCountry(), "AU");
    EXPECT_GT(Device::TotalMemoryMB(), 0);
    Device::SetTotalMemoryMB(512);
    EXPECT_EQ(Device::TotalMemoryMB(), 512);
    Device::SetInternetReachable(false);
    EXPECT_FALSE(Device::InternetReachable());
    Device::SetInternetReachable(true);
}

}  // namespace
