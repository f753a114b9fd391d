// content-server: serves a content folder and the replay service over HTTPS (or plain HTTP) on
// this machine, for development and tests.
#include "ContentServer.h"

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void OnSignal(int) { stopRequested = 1; }

int Usage() {
    std::cerr << "usage: content-server --root DIR [--port N] (--cert FILE --key FILE | --http)\n"
                 "                      [--replays DIR (default: DIR/../replays)] [--host ADDRESS]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    contentserver::ContentServerConfig config;
    int port = 0;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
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
        } else {
            return Usage();
        }
    }
    if (config.root.empty() || (!config.plainHttp && (config.certFile.empty() || config.keyFile.empty())))
        return Usage();
    if (config.replayFolder.empty()) config.replayFolder = config.root / ".." / "replays";

    contentserver::ContentServer server(config);
    if (!server.Start(port)) {
        std::cerr << "content-server: cannot listen on " << config.host << ":" << port
                  << (config.plainHttp ? "" : " (check the certificate and key)") << "\n";
        return 1;
    }
    std::cout << "content-server: serving " << config.root.string() << " at " << server.BaseUrl() << std::endl;
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    while (!stopRequested) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    server.Stop();
    return 0;
}
