/*
 * Keeps named files in the platform's saved games and hands their bytes to registered handlers.
 * Handlers must be registered before sign-in, because OnSignin(true) runs FetchFiles, which walks
 * the handlers present at that moment. Each file that opens leaves its metadata in savedGameFiles,
 * and SaveFile and DeleteFile work only on names found there. All state is static; the component
 * on the app root carries none of its own.
 */
#include "services/TavrelCloudSave.h"

#include "core/Global.h"
#include "engine/prefs/Prefs.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/SceneObject.h"
#include "engine/time/WallClock.h"
#include "platform/Services.h"
#include "services/CloudSettings.h"
#include "services/GameServicesManager.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(TavrelCloudSave, "TavrelCloudSave");

namespace {

platform::GameServices& Games() { return platform::Services::Get<platform::GameServices>(); }

// The played time a commit records: now since the year 1, so the latest commit wins a conflict.
double PlayedSeconds() {
    return static_cast<double>(engine::WallClock::UtcNow().Ticks()) / static_cast<double>(engine::TimeSpan::kTicksPerSecond);
}

std::string Description() { return "Saved game at " + engine::WallClock::UtcNow().ToString(); }

}  // namespace

void TavrelCloudSave::Create() {
    if (Global::instance && !Global::instance->Owner().GetComponent<TavrelCloudSave>())
        Global::instance->Owner().AddComponent<TavrelCloudSave>();
    signedInListener = GameServicesManager::SignedInEvent.Subscribe([](bool signedIn) { OnSignin(signedIn); });
    active = true;
}

bool TavrelCloudSave::AddFileHandler(const std::string& filename, FileHandler handler) {
    // emplace keeps the first handler for a name; a second one is dropped and the call returns
    // false.
    return fileLoaders.emplace(filename, std::move(handler)).second;
}

// The same key names two different values: the limit in CloudSettings, read here, and the count of
// past rounds in Prefs, kept by OnSignin.
int TavrelCloudSave::MaxSignInNags() { return CloudSettings::GetInt(kNagCountKey, 2); }

void TavrelCloudSave::OnSignin(bool signedIn) {
    if (signedIn) {
        FetchFiles();
        return;
    }
    // One round per run at most: the flag is cleared below and only ResetForTests sets it again.
    // With the default limit of 2, stored counts 0 and 1 ask for sign-in and 2 no longer does,
    // though the count keeps rising.
    if (!bSignInNag) return;
    int count = engine::Prefs::GetInt(kNagCountKey, 0);
    if (count < MaxSignInNags()) GameServicesManager::SignIn();
    engine::Prefs::SetInt(kNagCountKey, count + 1);
    bSignInNag = false;
}

void TavrelCloudSave::FetchFiles() {
    for (const auto& [name, handler] : fileLoaders) {
        // The callbacks take their own copy of the name, since they may run after this loop has
        // ended.
        std::string filename = name;
        Games().OpenSavedGame(filename, platform::SavedGameSource::ReadCacheOrNetwork, platform::ConflictPolicy::UseLongestPlaytime,
                              [filename](platform::SavedGameStatus status, const platform::SavedGameMetadata& meta) {
                                  if (status != platform::SavedGameStatus::Success) return;  // nothing kept
                                  Games().ReadSavedGame(meta, [filename, meta](platform::SavedGameStatus read, const Bytes& bytes) {
                                      if (read == platform::SavedGameStatus::Success && !bytes.empty()) {
                                          // The handler is looked up again, as the map may have
                                          // changed while the read was under way.
                                          auto it = fileLoaders.find(filename);
                                          if (it != fileLoaders.end() && it->second) it->second({bytes});
                                      }
                                      // The metadata is kept even when the read failed or gave no
                                      // bytes, so a file that is still empty can be written by
                                      // SaveFile.
                                      savedGameFiles[filename] = meta;
                                  });
                              });
    }
}

bool TavrelCloudSave::SaveFile(const std::string& filename, const Bytes& data, Outcome done) {
    auto it = savedGameFiles.find(filename);
    if (it == savedGameFiles.end()) return false;
    platform::SavedGameUpdate update;
    // Time and description are fixed here, not in the commit, so a slow reopening doesn't make the
    // save look newer than the call.
    update.totalPlaySeconds = PlayedSeconds();
    update.description = Description();
    // Everything is captured by value because the commit may run after SaveFile has returned and
    // the caller's data is gone.
    auto commit = [filename, data, update, done](const platform::SavedGameMetadata& meta) {
        Games().CommitSavedGame(meta, update, data, [filename, done](platform::SavedGameStatus status, const platform::SavedGameMetadata& after) {
            bool ok = status == platform::SavedGameStatus::Success;
            // The returned metadata replaces the old, and its isOpen decides whether the next save
            // must reopen the file.
            if (ok) savedGameFiles[filename] = after;
            if (done) done(ok);
        });
    };
    if (it->second.isOpen) {
        commit(it->second);
    } else {
        // A commit closes the saved game: a later save opens it again first.
        Games().OpenSavedGame(filename, platform::SavedGameSource::ReadCacheOrNetwork, platform::ConflictPolicy::UseLongestPlaytime,
                              [commit, done](platform::SavedGameStatus status, const platform::SavedGameMetadata& meta) {
                                  if (status != platform::SavedGameStatus::Success) {
                                      if (done) done(false);
                                      return;
                                  }
                                  commit(meta);
                              });
    }
    return true;
}

bool TavrelCloudSave::DeleteFile(const std::string& filename, Outcome done) {
    auto it = savedGameFiles.find(filename);
    if (it == savedGameFiles.end()) return false;
    bool signedIn = Games().IsAuthenticated();
    // The delete has to come before the erase, which invalidates `it`. Signed out, the service is
    // not asked, yet the entry is still forgotten and `done` gets false. Afterwards SaveFile
    // refuses the name until FetchFiles opens it again.
    if (signedIn) Games().DeleteSavedGame(it->second);
    savedGameFiles.erase(it);
    if (done) done(signedIn);  // the services delete without an answer: signed in is as far as we can know
    return true;
}

void TavrelCloudSave::ResetForTests() {
    active = false;
    fileLoaders.clear();
    savedGameFiles.clear();
    bSignInNag = true;
    signedInListener.Reset();
}

}  // namespace vg
