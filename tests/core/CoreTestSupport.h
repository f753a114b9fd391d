// Shared set-up of the core tests: a headless world with the app root, a stepping helper, and the
// local content servers on loopback (HTTPS with a trusted test CA, an untrusted CA, a wrong host
// name, and plain HTTP), started once per process with certificates made for this run.
#pragma once

#include "ContentServer.h"
#include "TestCertificates.h"

#include "core/Global.h"
#include "core/Persist.h"
#include "engine/threads/ThreadPool.h"
#include "core/TavrelHttpCert.h"
#include "engine/testing/TestWorld.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

namespace coretest {

namespace fs = std::filesystem;

inline void WriteFile(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

inline std::string ReadFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// A world with the app root; Step lets worker threads catch up a little between frames.
struct RootWorld {
    engine::testing::World world;
    vg::Global* root = nullptr;
    explicit RootWorld(engine::testing::WorldOptions options = {}) : world(std::move(options)) {
        root = &world.Create("Global").AddComponent<vg::Global>();
    }
    // The pool's workers are joined here: left running they would end the process at exit.
    ~RootWorld() {
        vg::Persist::FlushBackgroundSaves();
        engine::ThreadPool::Shutdown();
    }

    // Steps frames until pred holds; false when it did not within `realSeconds` of real time.
    bool StepUntil(const std::function<bool()>& pred, double realSeconds = 15) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(realSeconds);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            world.Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // StepUntil for waits on a real server: frames go no faster than their virtual time, so a
    // time-out counted in unscaled game time (the HTTP layer's 20 s) cannot run out before that
    // much real time has passed, however slowly a loaded machine answers.
    bool StepUntilInRealTime(const std::function<bool()>& pred, double realSeconds = 120) {
        auto start = std::chrono::steady_clock::now();
        auto deadline = start + std::chrono::duration<double>(realSeconds);
        double frameTime = 1.0 / 60.0, stepped = 0;
        while (!pred()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            world.Step();
            stepped += frameTime;
            auto due = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                   std::chrono::duration<double>(stepped));
            std::this_thread::sleep_until(due);
        }
        return true;
    }
    // Steps a few frames with small real pauses, for "nothing else happens" checks.
    void Settle(int frames = 20) {
        for (int i = 0; i < frames; ++i) {
            world.Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
};

struct Servers {
    fs::path folder;
    fs::path content;
    contentserver::TestCertificates certs;
    std::unique_ptr<contentserver::ContentServer> main, untrusted, wrongHost, plain;

    static Servers& Get() {
        static Servers servers;
        return servers;
    }
    std::string Url(const std::string& path) const { return main->Url(path); }

private:
    Servers() {
        folder = fs::temp_directory_path() / ("vg-core-net-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        certs = contentserver::TestCertificates::Generate(folder / "certs");
        content = folder / "content";
        fs::create_directories(content);
        auto make = [&](const fs::path& cert, const fs::path& key, bool plainHttp) {
            contentserver::ContentServerConfig config;
            config.root = content;
            config.certFile = cert;
            config.keyFile = key;
            config.plainHttp = plainHttp;
            auto s = std::make_unique<contentserver::ContentServer>(config);
            if (!s->Start(0)) ADD_FAILURE() << "content server did not start";
            return s;
        };
        main = make(certs.serverCert, certs.serverKey, false);
        untrusted = make(certs.untrustedServerCert, certs.untrustedServerKey, false);
        wrongHost = make(certs.wrongHostCert, certs.wrongHostKey, false);
        plain = make({}, {}, true);
        vg::TavrelHttpCert::SetTrusted({certs.caCert.string()});
    }
    ~Servers() {
        for (auto* s : {&main, &untrusted, &wrongHost, &plain}) s->reset();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};

}  // namespace coretest
