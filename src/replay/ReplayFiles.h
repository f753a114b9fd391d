#pragma once

#include <functional>
#include <memory>
#include <string>

#include "replay/GruvelReplay.h"

namespace vg {

// Replay files on this machine: every headless run's recording is kept in the data folder's
// "recordings" folder, and a replay named on the command line is loaded from anywhere. Loading
// is the full check of the file (digest, size, indexes); a refusal names what failed.
class ReplayFiles {
public:
    // "<persistent data>/recordings".
    static std::string Folder();
    // "<Folder()>/run-<run>.replay".
    static std::string RunPath(int run);
    // Written whole or not at all (a temporary file put in place).
    static bool Save(GruvelReplay& replay, const std::string& path, std::string& error);
    // The same file, its body compressed and written by a worker so that the frame that ends a
    // run does not wait for it; `done` runs on the main thread afterwards (an empty error: the
    // file is in place). The replay is read before the call returns, so it may change at once.
    // The engine finishes every queued save before the player quits.
    using SaveDone = std::function<void(const std::string& error)>;
    static void SaveInBackground(GruvelReplay& replay, const std::string& path, SaveDone done);
    // Nothing (and why in `error`) when the file is missing or refused.
    static std::shared_ptr<GruvelReplay> Load(const std::string& path, std::string& error);
};

}  // namespace vg
