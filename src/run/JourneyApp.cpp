#include "run/JourneyApp.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include <nlohmann/json.hpp>

#include "data/GameData.h"
#include "engine/core/Log.h"
#include "engine/device/Device.h"
#include "engine/input/SdlInput.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Camera.h"
#include "engine/render/Image.h"
#include "engine/render/RenderSystem.h"
#include "run/CameraManager.h"
#include "run/GameManager.h"
#include "run/Vehicle.h"

namespace vg::journey_app {

namespace {

// The folder given with --data-dir: the player keeps its data in its "data" folder.
std::string DataRoot() {
    std::filesystem::path data(engine::Device::PersistentDataPath());
    return data.filename() == "data" ? data.parent_path().string() : data.string();
}

// ---- the player's log ----

std::mutex logLines;
std::vector<std::string> kept;
constexpr size_t kKeptLines = 20000;

// ---- a second player process, started with a link while this one runs ----

struct SecondLaunch {
    pid_t pid = -1;
    std::string log;
    std::chrono::steady_clock::time_point started;
};
std::optional<SecondLaunch> second;

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Tail(const std::string& text, size_t n = 600) { return text.size() > n ? "..." + text.substr(text.size() - n) : text; }

Outcome StartOrWaitForSecondLaunch(const std::string& link, int frame, std::string& seen) {
    if (frame == 0) {
        SecondLaunch s;
        s.log = DataRoot() + "/second-launch.log";
        std::vector<std::string> args{"vornygruvel", "--headless", "--frames", "30", "--data-dir", DataRoot(), link};
        s.pid = fork();
        if (s.pid < 0) return seen = "cannot start a second player", Outcome::Fail;
        if (s.pid == 0) {
            int out = open(s.log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out >= 0) {
                dup2(out, 1);
                dup2(out, 2);
                close(out);
            }
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv("/proc/self/exe", argv.data());
            _exit(127);
        }
        s.started = std::chrono::steady_clock::now();
        second = s;
        return Outcome::Wait;
    }
    // This player goes on with its frames while the second one starts, hands the link over and exits.
    int raw = 0;
    pid_t done = waitpid(second->pid, &raw, WNOHANG);
    if (done == 0) {
        // Only a second player that hangs ends here: it gets two minutes of the machine's time.
        if (std::chrono::steady_clock::now() - second->started < std::chrono::minutes(2)) return Outcome::Wait;
        kill(second->pid, SIGKILL);
        waitpid(second->pid, &raw, 0);
        seen = "the second player did not exit; it wrote: " + Tail(ReadText(second->log));
        return Outcome::Fail;
    }
    const int status = done < 0 ? -1 : WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + (WIFSIGNALED(raw) ? WTERMSIG(raw) : 0);
    const std::string output = ReadText(second->log);
    second.reset();
    if (status != 0 || output.find("the link went to the player already running") == std::string::npos) {
        seen = "the second player ended with status " + std::to_string(status) + " and wrote: " + Tail(output);
        return Outcome::Fail;
    }
    std::printf("journey: the second player handed %s over\n", link.c_str());
    std::fflush(stdout);
    return Outcome::Done;
}

// ---- the game analytics record ----

std::vector<nlohmann::json> GameRecord() {
    std::vector<nlohmann::json> lines;
    std::error_code ec;
    const std::string data = engine::Device::PersistentDataPath();
    if (!std::filesystem::is_directory(data, ec)) return lines;
    for (auto it = std::filesystem::recursive_directory_iterator(data, ec); !ec && it != std::filesystem::recursive_directory_iterator();
         it.increment(ec)) {
        if (it->path().filename() != "game.jsonl") continue;
        std::ifstream in(it->path());
        for (std::string line; std::getline(in, line);) {
            auto j = nlohmann::json::parse(line, nullptr, false);
            if (!j.is_discarded()) lines.push_back(j);
        }
    }
    return lines;
}

// "GameOver": how many design events of that id the record holds; "GameOver:Normal": those whose
// "type" field is Normal; "GameOver:Normal.pickupCount": the sum of that number field over them.
std::string AnalyticsValue(const std::string& what) {
    const auto dot = what.find('.');
    const std::string event = what.substr(0, dot), field = dot == std::string::npos ? "" : what.substr(dot + 1);
    const auto colon = event.find(':');
    const std::string id = event.substr(0, colon), type = colon == std::string::npos ? "" : event.substr(colon + 1);
    double total = 0;
    for (const auto& e : GameRecord()) {
        if (e.value("type", "") != "design" || e.value("eventId", "") != id) continue;
        if (!type.empty() && (!e.contains("customFields") || !e["customFields"].is_object() ||
                              e["customFields"].value("type", "") != type))
            continue;
        if (field.empty()) {
            total += 1;
        } else if (e.contains("customFields") && e["customFields"].is_object()) {
            const auto& f = e["customFields"];
            if (f.contains(field) && f[field].is_number()) total += f[field].get<double>();
        }
    }
    char b[32];
    std::snprintf(b, sizeof b, "%g", total);
    return b;
}

// ---- the road as drawn now ----

}  // namespace

// Points of the road surface ahead of the vehicle beside its wheel tracks, each compared with the
// ground beside the road by day or by night (the median of many points from just past the kerbs
// outwards, so a shadow, a rock or a button there does not count): a car without its road drives
// on that ground. The ground starts just past the kerbs: a watched run is filmed by the crash
// camera from far behind with a long lens, whose picture holds little beside the road.
RoadSamples SampleRoad(const engine::render::Image& shot, engine::render::Camera& camera, glm::vec3 at) {
    RoadSamples s;
    const int w = shot.Width(), h = shot.Height();
    auto pixel = [&](glm::vec3 world, engine::Color& c) {
        glm::vec3 p = camera.WorldToScreenPoint(world);
        int x = static_cast<int>(p.x), y = h - 1 - static_cast<int>(p.y);
        if (p.z <= 0 || x < 0 || y < 0 || x >= w || y >= h) return false;
        c = shot.GetPixel(x, y);
        return true;
    };
    const float depths[] = {8, 10, 12, 14, 16};
    std::vector<float> r, g, b;
    for (float dz : depths)
        for (float dx : {-22.0f, -18.0f, -14.0f, -11.0f, -9.5f, -8.0f, 8.0f, 9.5f, 11.0f, 14.0f, 18.0f, 22.0f}) {
            engine::Color c;
            if (!pixel(at + glm::vec3(dx, -0.4f, dz), c)) continue;
            r.push_back(c.r);
            g.push_back(c.g);
            b.push_back(c.b);
        }
    s.ground = static_cast<int>(r.size());
    if (s.ground < 8) return s;
    auto median = [](std::vector<float>& v) {
        std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    const engine::Color ground(median(r), median(g), median(b));
    for (float dz : depths)
        for (float dx : {-1.6f, 1.6f}) {
            engine::Color c;
            if (!pixel(at + glm::vec3(dx, -0.4f, dz), c)) continue;
            ++s.onScreen;
            // Measured against how bright the two are: a night's road and ground both lie near black.
            const float apart = std::abs(c.r - ground.r) + std::abs(c.g - ground.g) + std::abs(c.b - ground.b);
            const float light = (c.r + c.g + c.b + ground.r + ground.g + ground.b) / 2;
            if (apart > 0.25f * std::max(light, 0.05f)) ++s.road;
        }
    return s;
}

namespace {

// The screen drawn now, sampled as above around the player's vehicle.
bool RoadDrawn(const std::string& file, std::string& seen) {
    auto* renderer = engine::render::RenderSystem::Instance();
    GameManager* manager = GameManager::instance.Get();
    Vehicle* car = manager ? manager->playerVehicle.Get() : nullptr;
    engine::render::Camera* camera = CameraManager::activeCamera.Get();
    if (!camera) camera = engine::render::Camera::Main();
    engine::Rigidbody* body = car ? car->rBody.Get() : nullptr;
    if (!renderer || !body || !camera) return seen = "no vehicle, camera or renderer to look at", false;
    engine::render::Image shot;
    if (!renderer->CaptureScreen(shot)) return seen = "the " + renderer->BackendName() + " renderer cannot read the screen back", false;
    std::string why;
    if (!file.empty() && !shot.WritePng(file, why)) return seen = why, false;
    const RoadSamples s = SampleRoad(shot, *camera, body->Position());
    if (s.ground < 8) return seen = "only " + std::to_string(s.ground) + " points beside the road are in the picture", false;
    seen = std::to_string(s.road) + " of " + std::to_string(s.onScreen) + " points ahead of the vehicle show road (" +
           std::to_string(shot.Width()) + "x" + std::to_string(shot.Height()) + " picture" + (file.empty() ? "" : ", " + file) + ")";
    return s.Shown();
}

// A profile that has earned stars before: the save's rank holds that many stars in all, and is
// saved. The after-run hub's rank card reads it when the next round's screen starts.
Outcome SetRankProgress(int stars, std::string& seen) {
    if (!GameData::IsLoaded()) return seen = "no profile loaded", Outcome::Fail;
    GameData::SetRankProgress(stars);
    if (!GameData::Save(true)) return seen = "the profile was not saved", Outcome::Fail;
    return Outcome::Done;
}

}  // namespace

void KeepTheLog() {
    engine::SetLogSink([](engine::LogLevel level, std::string_view line) {
        const char* prefix = level == engine::LogLevel::Error ? "error: " : level == engine::LogLevel::Warning ? "warning: " : "";
        std::fprintf(stderr, "%s%.*s\n", prefix, static_cast<int>(line.size()), line.data());
        std::lock_guard lock(logLines);
        if (kept.size() < kKeptLines) kept.emplace_back(line);
    });
}

std::optional<std::string> Parse(const std::vector<std::string>& w) {
    const std::string& c = w[0];
    if (c == "window" && w.size() == 2 && (w[1] == "minimise" || w[1] == "restore")) return "";
    if (c == "present-taken") return w.size() == 1 ? "" : "present-taken takes nothing";
    if (c == "rank-progress") {
        bool whole = w.size() == 2 && !w[1].empty() && w[1].size() < 7 &&
                     std::all_of(w[1].begin(), w[1].end(), [](char d) { return d >= '0' && d <= '9'; });
        return whole ? "" : "rank-progress takes a whole number of stars, 0 or above";
    }
    if (c == "second-launch") {
        if (w.size() != 2 || w[1].rfind("vornygruvel://", 0) != 0) return "second-launch takes a vornygruvel:// link";
        return "";
    }
    return std::nullopt;
}

Outcome Execute(const std::vector<std::string>& w, int frame, std::string& seen) {
    if (w[0] == "window") {
        // As the desktop minimises the window and brings it back: the window back end's event.
        engine::sdlinput::DeliverWindowEvent(w[1] == "minimise");
        return Outcome::Done;
    }
    if (w[0] == "present-taken") {
        // Nothing in the game hands out a coin present any more, but a save may hold one taken:
        // the profile records one taken now and is saved.
        if (!GameData::IsLoaded()) return seen = "no profile loaded", Outcome::Fail;
        GameData::SetPresentCollected();
        if (!GameData::Save(true)) return seen = "the profile was not saved", Outcome::Fail;
        return Outcome::Done;
    }
    if (w[0] == "rank-progress") return SetRankProgress(std::stoi(w[1]), seen);
    return StartOrWaitForSecondLaunch(w[1], frame, seen);
}

std::optional<bool> Check(const std::vector<std::string>& w, size_t i, std::string& seen) {
    const std::string& c = w[i];
    auto arg = [&](size_t k) -> std::string { return i + k < w.size() ? w[i + k] : ""; };
    if (c == "paused") {
        GameManager* m = GameManager::instance.Get();
        seen = !m ? "no run" : m->paused ? "the run is paused" : "the run is not paused";
        return m && m->paused;
    }
    if (c == "road-drawn") return RoadDrawn(arg(1), seen);
    if (c == "log") {
        std::lock_guard lock(logLines);
        for (const auto& line : kept)
            if (line.find(arg(1)) != std::string::npos) return seen = line, true;
        seen = "no log line holds \"" + arg(1) + "\" (" + std::to_string(kept.size()) + " lines" +
               (kept.empty() ? "" : ", the last: " + kept.back()) + ")";
        return false;
    }
    return std::nullopt;
}

std::optional<std::string> Value(const std::vector<std::string>& w, size_t& k) {
    const std::string& q = w[k];
    if (q == "analytics" && k + 1 < w.size()) {
        k += 2;
        return AnalyticsValue(w[k - 1]);
    }
    if (q == "run-distance") {
        ++k;
        char b[32];
        std::snprintf(b, sizeof b, "%.2f", static_cast<double>(GameData::travelledDistance));
        return b;
    }
    return std::nullopt;
}

}  // namespace vg::journey_app
