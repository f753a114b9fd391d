#include "replay/ReplayFiles.h"

#include "engine/device/Device.h"
#include "engine/io/Files.h"
#include "replay/ReplayExamination.h"

namespace vg {

std::string ReplayFiles::Folder() { return engine::Device::PersistentDataPath() + "/recordings"; }

std::string ReplayFiles::RunPath(int run) { return Folder() + "/run-" + std::to_string(run) + ".replay"; }

bool ReplayFiles::Save(GruvelReplay& replay, const std::string& path, std::string& error) {
    auto bytes = replay.SaveDataToMemory();
    if (!bytes) {
        error = "the replay could not be written (no frame recorded?)";
        return false;
    }
    auto slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0) engine::Files::CreateDirectories(path.substr(0, slash));
    if (!engine::Files::SafeReplace(path, *bytes)) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

std::shared_ptr<GruvelReplay> ReplayFiles::Load(const std::string& path, std::string& error) {
    auto bytes = engine::Files::ReadAllBytes(path);
    if (!bytes) {
        error = "cannot read " + path;
        return nullptr;
    }
    auto replay = std::make_shared<GruvelReplay>();
    if (replay->LoadDataFromMemory(*bytes, false)) return replay;
    auto report = ReplayExamination::Inspect(*bytes);
    error = path + " is refused";
    for (const auto& failed : report.failed) error += "; " + failed;
    return nullptr;
}

}  // namespace vg
