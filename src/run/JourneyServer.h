#pragma once

#include <sys/types.h>

#include <string>

namespace vg {

// A journey's content server: `server FOLDER` in a script serves that folder (beside the script)
// over HTTPS on this machine for the whole journey, and points the player at it.
//
// The supervisor starts the local content server (tools/content-server) on a copy of the folder
// with a throw-away certificate, writes the server's address over every "${server}" in the
// copied files, signs "master.json" with the development key into the master configuration
// "master.txt", and leaves in the data folder what the player reads at start-up: its settings
// file ("platform.json", the master's address) and the server's certificate authority, which each
// part trusts (Trust). The server stops, and the copy goes, when the journey ends.
class JourneyServer {
public:
    JourneyServer() = default;
    JourneyServer(const JourneyServer&) = delete;
    JourneyServer& operator=(const JourneyServer&) = delete;
    ~JourneyServer() { Stop(); }

    // In the supervisor: serves `folder` for the player on `dataFolder`. False, with why, when
    // the folder, the server or the signing fails (nothing is left running then).
    bool Start(const std::string& folder, const std::string& dataFolder, std::string& error);
    void Stop();
    const std::string& Address() const { return address; }

    // In a part: the player trusts the journey's server (its certificate authority in the data
    // folder). False when the supervisor left none.
    static bool Trust(const std::string& dataFolder, std::string& error);
    static std::string AuthorityPath(const std::string& dataFolder);

private:
    pid_t server = -1;
    std::string root;  // the copy, the certificates and the server's address file
    std::string address;
};

}  // namespace vg
