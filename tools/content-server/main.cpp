// content-server: serves a content folder and the replay service over HTTPS (or plain HTTP) on
// this machine, for development and tests.
#include "ContentServer.h"
#include "TestCertificates.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

namespace {

// Set by OnSignal and polled by main's wait loop. A signal handler may portably do little more
// than assign a volatile sig_atomic_t, so shutting the server down is left to main.
volatile std::sig_atomic_t stopRequested = 0;

void OnSignal(int) { stopRequested = 1; }

// Returns the exit status so callers can write "return Usage()": 2 means a wrong command line,
// while failures at run time end with 1.
int Usage() {
    std::cerr << "usage: content-server --root DIR [--port N] (--cert FILE --key FILE | --test-certs DIR | --http)\n"
                 "                      [--replays DIR (default: DIR/../replays)] [--host ADDRESS] [--ready FILE]\n"
                 "  --test-certs DIR  makes a throw-away CA and a certificate for this machine in DIR and serves\n"
                 "                    with them (clients trust DIR/test-ca.pem)\n"
                 "  --ready FILE      writes the server's address to FILE once it listens\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    contentserver::ContentServerConfig config;
    int port = 0;
    std::filesystem::path testCerts, ready;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Takes the next argument and moves i past it. When nothing follows it yields nullptr, the
        // "&&" in the branch fails and the chain falls through to Usage(): "--root" as the last
        // word is a usage error, not an empty root.
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        const char* v = nullptr;
        if (arg == "--http") {
            config.plainHttp = true;
        } else if (arg == "--root" && (v = value())) {
            config.root = v;
        } else if (arg == "--port" && (v = value())) {
            port = std::atoi(v);
        } else if (arg == "--cert" && (v = value())) {
            config.certFile = v;
        } else if (arg == "--key" && (v = value())) {
            config.keyFile = v;
        } else if (arg == "--replays" && (v = value())) {
            config.replayFolder = v;
        } else if (arg == "--host" && (v = value())) {
            config.host = v;
        } else if (arg == "--test-certs" && (v = value())) {
            testCerts = v;
        } else if (arg == "--ready" && (v = value())) {
            ready = v;
        } else {
            return Usage();
        }
    }
    if (!testCerts.empty()) {
        // Checked before Generate runs, so a contradictory command line writes no files into the
        // folder.
        if (config.plainHttp || !config.certFile.empty() || !config.keyFile.empty()) return Usage();
        try {
            auto certs = contentserver::TestCertificates::Generate(testCerts);
            config.certFile = certs.serverCert;
            config.keyFile = certs.serverKey;
        } catch (const std::exception& e) {
            std::cerr << "content-server: cannot make the certificates in " << testCerts.string() << ": " << e.what() << "\n";
            return 1;
        }
    }
    // Runs after the block above has filled in certFile and keyFile, so --test-certs passes the
    // same test as --cert with --key. Plain HTTP needs only a root.
    if (config.root.empty() || (!config.plainHttp && (config.certFile.empty() || config.keyFile.empty())))
        return Usage();
    // With root "site/content" this gives "site/content/../replays", a sibling of the content
    // folder.
    if (config.replayFolder.empty()) config.replayFolder = config.root / ".." / "replays";

    contentserver::ContentServer server(config);
    if (!server.Start(port)) {
        std::cerr << "content-server: cannot listen on " << config.host << ":" << port
                  << (config.plainHttp ? "" : " (check the certificate and key)") << "\n";
        return 1;
    }
    std::cout << "content-server: serving " << config.root.string() << " at " << server.BaseUrl() << std::endl;
    if (!ready.empty()) {
        // Written beside and renamed into place: whoever waits for the file reads it whole.
        const std::filesystem::path part = ready.string() + ".tmp";
        std::error_code ec;
        {
            // The inner scope closes the file before the rename below.
            std::ofstream out(part);
            out << server.BaseUrl() << "\n";
            if (!out) ec = std::make_error_code(std::errc::io_error);
        }
        // This form of rename reports through ec instead of throwing, so a failed write and a
        // failed rename share the cleanup below.
        if (!ec) std::filesystem::rename(part, ready, ec);
        if (ec) {
            std::cerr << "content-server: cannot write " << ready.string() << "\n";
            std::filesystem::remove(part, ec);
            server.Stop();
            return 1;
        }
    }
    // From here both signals only set the flag; the loop notices it within about 200 ms and Stop()
    // then runs on the main thread.
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    while (!stopRequested) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    server.Stop();
    return 0;
}
