/*
 * Serves a script's folder to the player from a child process, working on a copy in a fresh
 * temporary folder. The child has to run first, because the address written into the copied files
 * is known only once it listens; filling in, signing and the writes to the data folder follow in
 * that order. `server` and `root` record what has to be undone, and the failure paths after the
 * temporary folder is made go through Stop. Trust shares no memory with Start and finds the
 * certificate authority through AuthorityPath alone.
 */
#include "run/JourneyServer.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/TavrelHttpCert.h"

namespace vg {

namespace {

namespace fs = std::filesystem;

// Gives the parent the child's process id, or -1 when the fork fails. The arguments are taken by
// value and `argv` points into those strings, so they stay alive until execv replaces the process.
// The first argument has to be a path, since execv does not search PATH.
pid_t StartProgram(std::vector<std::string> args) {
    pid_t child = fork();
    if (child != 0) return child;
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    std::perror(("journey: cannot start " + args[0]).c_str());
    // Reached only when execv failed. _exit leaves without running the parent's exit handlers or
    // flushing its copied output buffers a second time; 127 reaches the parent as the exit status.
    _exit(127);
}

// Blocks until the child ends and folds both endings into one number: its own exit status, or 128
// plus the signal, so a child ended by SIGTERM (15) gives 143. A wait interrupted by a signal is
// taken up again; another error gives -1.
int WaitFor(pid_t child) {
    int raw = 0;
    while (waitpid(child, &raw, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + (WIFSIGNALED(raw) ? WTERMSIG(raw) : 0);
}

bool ReadText(const fs::path& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::stringstream s;
    s << in.rdbuf();
    text = s.str();
    // An empty file counts as read: inserting nothing marks `s` as failed, not `in`, so the result
    // is true with an empty text.
    return static_cast<bool>(in) || in.eof();
}

// Written beside and renamed into place: the player never reads half a file.
bool WriteText(const fs::path& path, const std::string& text) {
    // The part file lies in the same folder as its target, so the rename stays inside one file
    // system.
    const fs::path part = path.string() + ".tmp";
    {
        // The inner block closes the stream, and so flushes it, before the rename below.
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out) return false;
    }
    std::error_code ec;
    fs::rename(part, path, ec);
    if (ec) fs::remove(part, ec);
    return !ec;
}

// "${server}" in every served file becomes the server's address.
bool FillInAddress(const fs::path& content, const std::string& address, std::string& error) {
    std::error_code ec;
    // A failed step ends the walk through `ec`, which is looked at again after the loop to tell an
    // error from a normal end.
    for (auto it = fs::recursive_directory_iterator(content, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file()) continue;
        std::string text;
        if (!ReadText(it->path(), text)) return error = "cannot read " + it->path().string(), false;
        const std::string mark = "${server}";
        // Files without the mark, pictures for instance, are not written again.
        if (text.find(mark) == std::string::npos) continue;
        // The search goes on behind the inserted address, so inserted text is not searched again
        // and the loop ends.
        for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + address.size()))
            text.replace(at, mark.size(), address);
        if (!WriteText(it->path(), text)) return error = "cannot write " + it->path().string(), false;
    }
    if (ec) return error = "cannot list " + content.string() + ": " + ec.message(), false;
    return true;
}

}  // namespace

// Start writes this file and Trust reads it, so both take the name from here.
std::string JourneyServer::AuthorityPath(const std::string& dataFolder) { return dataFolder + "/journey-server-ca.pem"; }

// Ends an earlier server first, then runs the steps in turn; `error` is set when it returns false.
bool JourneyServer::Start(const std::string& folder, const std::string& dataFolder, std::string& error) {
    Stop();
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return error = "no folder " + folder + " to serve", false;
    std::string pattern = (fs::temp_directory_path() / "vg-journey-server-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs a writable buffer with a closing zero.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) return error = "cannot make a folder for the server in " + fs::temp_directory_path().string(), false;
    // From here on Stop has a folder to remove, so later failures call it.
    root = buffer.data();
    const fs::path content = fs::path(root) / "content", certs = fs::path(root) / "certs", ready = fs::path(root) / "address";
    fs::copy(folder, content, fs::copy_options::recursive, ec);
    if (ec) {
        error = "cannot copy " + folder + ": " + ec.message();
        Stop();
        return false;
    }

    // The certificates, the address file and the replays lie beside `content`, not in it, so they
    // are outside the served root.
    server = StartProgram({VG_CONTENT_SERVER_PROGRAM, "--root", content.string(), "--test-certs", certs.string(), "--ready",
                           ready.string(), "--replays", (fs::path(root) / "replays").string()});
    if (server < 0) {
        error = "cannot start the content server";
        Stop();
        return false;
    }
    // Its address, once it listens (real time: the player's clock does not run here).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(ready, ec)) {
        int raw = 0;
        // Notices a server that has already ended, including one whose execv failed, without
        // waiting for the deadline. This call reaps the child, so `server` is cleared before Stop,
        // which would otherwise signal an id the system may have given to another process.
        if (waitpid(server, &raw, WNOHANG) == server) {
            server = -1;
            error = "the content server stopped before it listened";
            Stop();
            return false;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            error = "the content server did not listen within a minute";
            Stop();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::string text;
    // The result needs no check of its own: a text left empty fails the https test below.
    ReadText(ready, text);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    address = text;
    if (address.rfind("https://", 0) != 0) {
        error = "the content server gave no address";
        Stop();
        return false;
    }

    // From here a failure only clears `ok`; the later steps are then skipped and the single Stop
    // at the end cleans up.
    bool ok = FillInAddress(content, address, error);
    // The master configuration, signed with the development key the game trusts.
    if (ok && fs::exists(content / "master.json")) {
        // Signing comes after the address is filled in, because the signature has to cover the
        // final text. A folder without master.json skips this step.
        int status = WaitFor(StartProgram({VG_SIGN_TEXT_PROGRAM, "--key", VG_DEV_SIGNING_KEY, (content / "master.json").string(),
                                           (content / "master.txt").string()}));
        if (status != 0) ok = false, error = "sign-text could not sign master.json (status " + std::to_string(status) + ")";
    }
    // The player's settings file points it at the master; what the data folder's file held stays.
    if (ok && !fs::is_directory(dataFolder) && !fs::create_directories(dataFolder, ec))
        ok = false, error = "cannot make the data folder " + dataFolder;
    if (ok) {
        const fs::path settings = fs::path(dataFolder) / "platform.json";
        nlohmann::json doc = nlohmann::json::object();
        if (std::string old; fs::exists(settings) && ReadText(settings, old)) {
            // Parsing without exceptions gives a discarded value for broken text. That is no
            // object, so the file is reported and left as it was instead of being overwritten.
            doc = nlohmann::json::parse(old, nullptr, false);
            if (!doc.is_object()) ok = false, error = settings.string() + " is not a settings file";
        }
        if (ok) {
            doc["cloudConfig"]["masterUri"] = address + "/master.txt";
            if (!WriteText(settings, doc.dump(2))) ok = false, error = "cannot write " + settings.string();
        }
    }
    if (ok) {
        std::string authority;
        if (!ReadText(certs / "test-ca.pem", authority) || !WriteText(AuthorityPath(dataFolder), authority))
            ok = false, error = "cannot hand the server's certificate authority to the player";
    }
    // Stop removes the process and the temporary folder; what was already written to the data
    // folder stays.
    if (!ok) Stop();
    return ok;
}

// Waits for the server to end before deleting the folder it serves from. The fields go back to
// their empty values, so a second call does nothing. The test for a positive id matters: kill with
// -1 would signal every process it may reach.
void JourneyServer::Stop() {
    if (server > 0) {
        kill(server, SIGTERM);
        WaitFor(server);
    }
    server = -1;
    if (!root.empty()) {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    root.clear();
    address.clear();
}

bool JourneyServer::Trust(const std::string& dataFolder, std::string& error) {
    const std::string path = AuthorityPath(dataFolder);
    if (!fs::exists(path)) return error = "the journey's server left no certificate authority in " + dataFolder, false;
    if (!TavrelHttpCert::SetTrusted({path})) return error = "cannot trust " + path, false;
    return true;
}

}  // namespace vg
