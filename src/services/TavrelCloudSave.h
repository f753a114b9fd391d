#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/event/Event.h"
#include "engine/scene/Component.h"
#include "platform/games/GameServices.h"

namespace vg {

// Named files in the game services' saved games: after sign-in every registered file is opened
// (cache or network, the longest played time winning a conflict) and its bytes handed to its
// handler; a file opened since sign-in can be written back, resolved or deleted. A player who is
// not signed in is asked to sign in a limited number of times over the install's life.
//
// Nothing in the game starts it (no caller of Create, no handler registered): it is ready for
// the day profiles move between devices.
//
// SaveFile, ResolveFile and DeleteFile return whether the operation could start; the optional
// completion carries its real outcome (true once the services confirmed it).
class TavrelCloudSave : public engine::Component {
public:
    static void Describe(engine::Fields<TavrelCloudSave>&) {}

    using Bytes = std::vector<uint8_t>;
    using FileHandler = std::function<void(const std::vector<Bytes>& data)>;
    using Outcome = std::function<void(bool succeeded)>;

    static constexpr const char* kNagCountKey = "cloudsave-nagcount";

    static inline bool active = false;
    static inline std::map<std::string, FileHandler> fileLoaders;
    static inline std::map<std::string, platform::SavedGameMetadata> savedGameFiles;
    static inline bool bSignInNag = true;

    // Adds the service to the app root and listens for sign-in.
    static void Create();
    // One handler per file name; false for a name already registered.
    static bool AddFileHandler(const std::string& filename, FileHandler handler);
    static int MaxSignInNags();

    static bool SaveFile(const std::string& filename, const Bytes& data, Outcome done = {});
    static bool ResolveFile(const std::string& filename, const Bytes& data, Outcome done = {}) {
        return SaveFile(filename, data, std::move(done));
    }
    static bool DeleteFile(const std::string& filename, Outcome done = {});

    static void OnSignin(bool signedIn);
    static void FetchFiles();

    static void ResetForTests();

private:
    static inline engine::Subscription signedInListener;
};

}  // namespace vg
