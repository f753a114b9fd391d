#include "engine/resources/Resources.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <unordered_map>

#include "engine/core/FreeMemory.h"
#include "engine/core/Log.h"
#include "engine/core/SlowCalls.h"
#include "engine/resources/BackgroundJobs.h"
#include "engine/resources/ResourceFields.h"
#include "engine/time/Time.h"

namespace engine {

namespace fs = std::filesystem;

namespace {

// Orders the cache's (type, path) keys as a pair of them would, and finds a key by a view of its
// path too, so that a resource already read is found without copying its path.
struct CacheOrder {
    using is_transparent = void;
    template <class A, class B>
    bool operator()(const A& a, const B& b) const {
        if (a.first != b.first) return a.first < b.first;
        return std::string_view(a.second) < std::string_view(b.second);
    }
};

struct State {
    std::vector<std::string> roots;
    std::map<std::string, std::vector<ResourceFile>, std::less<>> index;  // resource path -> files
    std::unordered_map<std::type_index, ResourceLoader> loaders;
    std::map<std::pair<std::type_index, std::string>, std::shared_ptr<void>, CacheOrder> cache;
    // Reads nothing waits for that are under way, with the requests for the same resource that
    // came while they were: those take the one read's answer instead of reading it again. The
    // read's completion owns the list, so a read dropped at shutdown leaves none waiting on it.
    using Waiters = std::vector<std::function<void(std::shared_ptr<void>, std::string)>>;
    std::map<std::pair<std::type_index, std::string>, std::weak_ptr<Waiters>> unwaitedReads;
};

State& R() {
    static State s;
    return s;
}

bool ReadFile(const std::string& file, std::vector<uint8_t>& out) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    in.seekg(0, std::ios::end);
    auto size = in.tellg();
    if (size < 0) return false;
    out.resize(static_cast<size_t>(size));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(out.data()), size);
    return static_cast<bool>(in) || in.eof();
}

void IndexRoot(const std::string& root) {
    std::error_code ec;
    fs::path base = fs::path(root);
    if (!fs::is_directory(base, ec)) return;
    for (auto it = fs::recursive_directory_iterator(base, fs::directory_options::none, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) break;
        if (!it->is_regular_file(ec)) continue;
        // Lexical: every entry's path starts with the root's own, so nothing needs resolving on
        // disk (`fs::relative` resolved both paths through the file system for each of the
        // ~1,500 files, most of the player's start before its first frame).
        fs::path rel = it->path().lexically_relative(base);
        if (rel.empty()) continue;
        std::string name = rel.filename().string();
        if (name.empty() || name[0] == '.') continue;
        size_t dot = name.find('.');
        std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
        std::string extension = dot == std::string::npos ? "" : name.substr(dot);
        std::string parent = rel.parent_path().generic_string();
        std::string path = parent.empty() ? stem : parent + "/" + stem;
        R().index[path].push_back({path, it->path().string(), extension});
    }
}

}  // namespace

void Resources::SetRoots(std::vector<std::string> folders) {
    R().roots = std::move(folders);
    Rescan();
}

const std::vector<std::string>& Resources::Roots() { return R().roots; }

void Resources::Rescan() {
    R().index.clear();
    for (const auto& root : R().roots) IndexRoot(root);
}

bool Resources::IsValidPath(std::string_view path) {
    if (path.empty() || path.front() == '/' || path.back() == '/') return false;
    if (path.find('\\') != std::string_view::npos || path.find('\0') != std::string_view::npos) return false;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        std::string_view step = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (step.empty() || step == "." || step == "..") return false;
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return true;
}

std::vector<ResourceFile> Resources::FilesFor(std::string_view path) {
    if (!IsValidPath(path)) return {};
    auto it = R().index.find(path);
    return it == R().index.end() ? std::vector<ResourceFile>{} : it->second;
}

std::optional<ResourceFile> Resources::Find(std::string_view path, const std::vector<std::string>& extensions) {
    auto files = FilesFor(path);
    if (files.empty()) return std::nullopt;
    if (extensions.empty()) return files.front();
    for (const auto& ext : extensions) {
        if (ext == "*") return files.front();
        for (const auto& f : files)
            if (f.extension == ext) return f;
    }
    return std::nullopt;
}

std::vector<std::string> Resources::PathsUnder(std::string_view folder) {
    std::vector<std::string> out;
    std::string prefix(folder);
    if (!prefix.empty() && prefix.back() != '/') prefix += '/';
    for (auto it = R().index.lower_bound(prefix); it != R().index.end(); ++it) {
        if (it->first.compare(0, prefix.size(), prefix) != 0) break;
        out.push_back(it->first);
    }
    return out;
}

void Resources::RegisterLoader(std::type_index type, ResourceLoader loader) { R().loaders[type] = std::move(loader); }

const ResourceLoader* Resources::LoaderFor(std::type_index type) {
    auto it = R().loaders.find(type);
    return it == R().loaders.end() ? nullptr : &it->second;
}

std::shared_ptr<void> Resources::LoadErased(std::type_index type, const ResourceLoader* loader, std::string_view path,
                                            bool quietWhenWrongKind) {
    if (!loader) {
        LogError("no loader for the resource type asked for " + std::string(path));
        return nullptr;
    }
    if (!IsValidPath(path)) {
        LogError("invalid resource path \"" + std::string(path) + "\"");
        return nullptr;
    }
    if (auto it = R().cache.find(std::pair<std::type_index, std::string_view>(type, path)); it != R().cache.end()) return it->second;
    auto file = Find(path, loader->extensions);
    if (!file) return nullptr;  // a missing resource is an answer, not an error
    std::vector<uint8_t> bytes;
    bool read = true;
    std::string error;
    std::shared_ptr<void> result;
    // A load on the main thread is a read from the disk in the middle of a frame: the frame log
    // names each one.
    SlowCalls::Time("resource loaded", [&] { return std::string(path); }, [&] {
        if (!(read = ReadFile(file->file, bytes))) return;
        result = loader->read(*file, std::move(bytes), error);
        if (result && loader->finish) result = loader->finish(*file, std::move(result), error);
    });
    if (!read) {
        LogError("cannot read " + file->file);
        return nullptr;
    }
    if (!result) {
        if (!quietWhenWrongKind || !error.empty()) LogError(file->file + ": " + (error.empty() ? "not loadable" : error));
        return nullptr;
    }
    R().cache[std::make_pair(type, std::string(path))] = result;
    return result;
}

void Resources::StartAsync(std::type_index type, const ResourceLoader* loader, std::string path,
                           std::function<void(std::shared_ptr<void>, std::string)> done, bool unwaited) {
    auto queue = unwaited ? &BackgroundJobs::QueueUnwaited : &BackgroundJobs::Queue;
    auto key = std::make_pair(type, path);
    if (auto it = R().cache.find(key); it != R().cache.end()) {
        auto cached = it->second;
        queue([] {}, [done, cached] { done(cached, ""); });
        return;
    }
    std::optional<ResourceFile> file;
    if (loader && IsValidPath(path)) file = Find(path, loader->extensions);
    if (!file) {
        std::string error = !loader ? "no loader for this resource type" : "no resource at \"" + path + "\"";
        queue([] {}, [done, error] { done(nullptr, error); });
        return;
    }
    std::shared_ptr<State::Waiters> waiters;
    if (unwaited) {
        std::weak_ptr<State::Waiters>& reading = R().unwaitedReads[key];
        if (auto under = reading.lock()) {
            under->push_back(std::move(done));
            return;
        }
        waiters = std::make_shared<State::Waiters>();
        reading = waiters;
    }
    struct Work {
        std::shared_ptr<void> result;
        std::string error;
    };
    auto work = std::make_shared<Work>();
    queue(
        [work, loader, f = *file] {
            std::vector<uint8_t> bytes;
            if (!ReadFile(f.file, bytes)) {
                work->error = "cannot read " + f.file;
                return;
            }
            work->result = loader->read(f, std::move(bytes), work->error);
        },
        [work, loader, f = *file, key, waiters, done] {
            State::Waiters others;
            if (waiters) {
                if (auto it = R().unwaitedReads.find(key); it != R().unwaitedReads.end() && it->second.lock() == waiters)
                    R().unwaitedReads.erase(it);
                others = std::move(*waiters);
            }
            auto answer = [&](const std::shared_ptr<void>& result, const std::string& error) {
                done(result, error);
                for (auto& other : others) other(result, error);
            };
            // Another load may have finished first: keep one instance per path.
            if (auto it = R().cache.find(key); it != R().cache.end()) {
                answer(it->second, "");
                return;
            }
            if (work->result && loader->finish) work->result = loader->finish(f, std::move(work->result), work->error);
            if (work->result) {
                R().cache[key] = work->result;
            } else if (work->error.empty()) {
                work->error = "not loadable";
            }
            answer(work->result, work->result ? "" : f.file + ": " + work->error);
        });
}

namespace {
class UnloadOperation : public AsyncOperation {
public:
    // `freeLaterAfter`: seconds (unscaled) between the drop and the freeing of plain data, which
    // then goes a little each frame; negative frees everything at the drop.
    explicit UnloadOperation(float freeLaterAfter) : freeLaterAfter(freeLaterAfter) {}

    bool Poll() override {
        if (!dropped) {
            DropNow();
            if (freeLaterAfter < 0) {
                // What the unload and the scene before it freed goes back to the system.
                ReleaseFreeMemory();
                Finish();
                return true;
            }
        }
        if (!done && Time::unscaledTime - droppedAt >= freeLaterAfter - 1e-6) FreeSome();
        return done;
    }

    void DropNow() {
        dropped = true;
        Drop();
        droppedAt = Time::unscaledTime;
    }

private:
    // Dropping one resource may release others it held: repeat until nothing more goes. Those
    // whose loader says they hold plain data only are kept for FreeSome when freed later. A data
    // asset asked for as two types is one instance under two keys: it goes when nothing but the
    // cache's own entries hold it.
    void Drop() {
        if (freeLaterAfter >= 0) freed = std::make_shared<std::vector<std::shared_ptr<void>>>();
        bool more = true;
        while (more) {
            more = false;
            std::unordered_map<const void*, long> entries;
            for (const auto& [key, value] : R().cache)
                if (value.use_count() > 1) ++entries[value.get()];
            for (auto it = R().cache.begin(); it != R().cache.end();) {
                const long held = it->second.use_count();
                if (held == 1 || held == entries[it->second.get()]) {
                    if (freed) {
                        const ResourceLoader* loader = Resources::LoaderFor(it->first.first);
                        if (loader && loader->dataOnly) {
                            if (loader->letGo) loader->letGo(it->second.get());
                            freed->push_back(std::move(it->second));
                        }
                    }
                    it = R().cache.erase(it);
                    more = true;
                } else {
                    ++it;
                }
            }
        }
    }

    // On the frame thread, a tenth of a millisecond's worth a frame (at least one resource).
    // Freed on a worker, the same frees fought the frame thread for the allocator's lock and
    // stretched the frames they overlapped by up to a millisecond; no heap trim either, which
    // holds that lock for milliseconds: the next `UnloadUnusedAssets` gives the heap back.
    void FreeSome() {
        constexpr auto kBudget = std::chrono::microseconds(100);
        const auto start = std::chrono::steady_clock::now();
        while (freed && !freed->empty()) {
            freed->pop_back();
            if (std::chrono::steady_clock::now() - start >= kBudget) break;
        }
        if (!freed || freed->empty()) {
            freed.reset();
            Finish();
        }
    }

    float freeLaterAfter;
    bool dropped = false;
    double droppedAt = 0;
    std::shared_ptr<std::vector<std::shared_ptr<void>>> freed;
};
}  // namespace

std::shared_ptr<AsyncOperation> Resources::UnloadUnusedAssets() {
    auto op = std::make_shared<UnloadOperation>(-1.0f);
    AsyncOperation::Track(op);
    return op;
}

std::shared_ptr<AsyncOperation> Resources::UnloadUnusedAssetsInBackground(float freeAfterSeconds) {
    auto op = std::make_shared<UnloadOperation>(std::max(0.0f, freeAfterSeconds));
    AsyncOperation::Track(op);
    return op;
}

std::shared_ptr<AsyncOperation> Resources::DropUnusedAssetsNowFreeLater(float freeAfterSeconds) {
    auto op = std::make_shared<UnloadOperation>(std::max(0.0f, freeAfterSeconds));
    op->DropNow();
    AsyncOperation::Track(op);
    return op;
}

void Resources::ClearCache() { R().cache.clear(); }

std::string detail::ResourcePathOf(const void* resource) {
    for (const auto& [key, value] : R().cache)
        if (value.get() == resource) return key.second;
    return "";
}

size_t Resources::CachedCount() { return R().cache.size(); }

ResourceLoader TextAsset::MakeLoader() {
    ResourceLoader loader;
    loader.extensions = {".txt", ".bytes", ".json", "*"};  // any file; these kinds first
    loader.dataOnly = true;
    loader.read = [](const ResourceFile&, std::vector<uint8_t>&& bytes, std::string&) -> std::shared_ptr<void> {
        return std::make_shared<TextAsset>(std::string(bytes.begin(), bytes.end()));
    };
    return loader;
}

}  // namespace engine
