/*
 * Collects extra trust anchors from the settings or from a caller and hands them to the HTTP
 * client. Init and SetTrusted both fill the shared list and finish in Apply, and whichever runs
 * first turns later Init calls into no-ops.
 */
#include "core/TavrelHttpCert.h"

#include "core/CoreSettings.h"
#include "engine/core/Log.h"
#include "engine/net/Http.h"

#include <filesystem>

namespace vg {

namespace {
// A relative file name is taken from the assets folder (the settings file's grandparent).
std::string Resolve(const std::string& entry) {
    // PEM text is passed on whole and never treated as a path.
    if (entry.find("-----BEGIN") != std::string::npos) return entry;
    std::filesystem::path path(entry);
    if (path.is_absolute()) return entry;
    const std::string& settings = CoreSettings::Path();
    if (settings.empty()) return entry;
    // With settings at "/app/assets/config/core.json", the entry "certs/a.pem" becomes
    // "/app/assets/certs/a.pem".
    return (std::filesystem::path(settings).parent_path().parent_path() / path).string();
}
}  // namespace

bool TavrelHttpCert::Init() {
    if (bInited) return true;
    // Set before the work, so a failed load is not retried and later calls return true.
    bInited = true;
    trusted.clear();
    auto list = CoreSettings::Get("trustedCertificates");
    if (list.is_array())
        for (const auto& entry : list)
            if (entry.is_string()) trusted.push_back(Resolve(entry.get<std::string>()));
    return Apply();
}

bool TavrelHttpCert::SetTrusted(std::vector<std::string> certificates) {
    bInited = true;
    trusted.clear();
    for (auto& entry : certificates) trusted.push_back(Resolve(entry));
    return Apply();
}

bool TavrelHttpCert::Apply() {
    std::string error;
    if (engine::Http::SetExtraTrustAnchors(trusted, &error)) return true;
    // Keep the readable ones: one broken entry must not drop every other anchor.
    std::vector<std::string> usable;
    // Each entry is tried alone to find the readable ones, which are then applied together.
    for (const auto& entry : trusted)
        if (engine::Http::SetExtraTrustAnchors({entry})) usable.push_back(entry);
    engine::Http::SetExtraTrustAnchors(usable);
    engine::LogError("a trusted certificate could not be read: " + error);
    return false;
}

}  // namespace vg
