/*
 * Moves replays between memory and disk. Both ways of saving end in the same Write; the background
 * one takes the contents out of the replay on the calling thread, seals and writes them on a pool
 * thread, and posts the outcome to the main thread. Loading runs the examination only after a
 * refusal, to put the failed checks into the error.
 */
#include "replay/ReplayFiles.h"

#include "engine/device/Device.h"
#include "engine/io/Files.h"
#include "engine/threads/MainThread.h"
#include "engine/threads/ThreadPool.h"
#include "services/Analytics.h"
#include "replay/ReplayExamination.h"

namespace vg {

std::string ReplayFiles::Folder() { return engine::Device::PersistentDataPath() + "/recordings"; }

std::string ReplayFiles::RunPath(int run) { return Folder() + "/run-" + std::to_string(run) + ".replay"; }

namespace {

constexpr const char* kNotWritten = "the replay could not be written (no frame recorded?)";

bool Write(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
    auto slash = path.find_last_of('/');
    // A bare file name has no folder to create, and a slash at position 0 means the root, which
    // exists.
    if (slash != std::string::npos && slash > 0) engine::Files::CreateDirectories(path.substr(0, slash));
    if (!engine::Files::SafeReplace(path, bytes)) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace

bool ReplayFiles::Save(GruvelReplay& replay, const std::string& path, std::string& error) {
    auto bytes = replay.SaveDataToMemory();
    if (!bytes) {
        error = kNotWritten;
        return false;
    }
    return Write(path, *bytes, error);
}

void ReplayFiles::SaveInBackground(GruvelReplay& replay, const std::string& path, SaveDone done) {
    // The shared pointer lets the queued task be copied without copying the file's contents.
    auto file = std::make_shared<BaseReplay::UnsealedFile>();
    try {
        *file = replay.Unsealed();
    } catch (...) {
        Analytics::LogException(std::current_exception(), false);
        // An early failure is reported through the same main-thread post as the worker's result,
        // so `done` has one thread to expect.
        engine::MainThread::Post([done = std::move(done)] {
            if (done) done(kNotWritten);
        });
        return;
    }
    engine::ThreadPool::Queue([file, path, done = std::move(done)]() mutable {
        std::string error;
        // Whatever is thrown becomes an error text, so `done` is still posted; after a successful
        // write the text stays empty.
        try {
            Write(path, BaseReplay::Seal(*file), error);
        } catch (const std::exception& e) {
            error = std::string("the replay could not be written: ") + e.what();
        } catch (...) {
            error = kNotWritten;
        }
        engine::MainThread::Post([error, done = std::move(done)] {
            if (done) done(error);
        });
    });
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
