#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "engine/routine/AsyncOperation.h"

namespace engine {

// One file of the packaged tree. `path` is the resource path ("Common/Props/TreeTall"),
// `extension` everything after the first dot of the file name (".mesh.json").
struct ResourceFile {
    std::string path;
    std::string file;
    std::string extension;
};

// How one resource type is made from its file: `read` may run on a worker thread; `finish`, when
// set, runs on the main thread after it (uploads, fields that load other resources).
struct ResourceLoader {
    std::vector<std::string> extensions;  // preferred first; "*" (last) accepts any other file
    std::function<std::shared_ptr<void>(const ResourceFile&, std::vector<uint8_t>&& bytes, std::string& error)> read;
    std::function<std::shared_ptr<void>(const ResourceFile&, std::shared_ptr<void> read, std::string& error)> finish;
    // The resources hold plain data only (no device handle, no other resource), so an unload that
    // frees later may keep them past its drop and free them a little each frame.
    bool dataOnly = false;
    // For plain data that can hold other resources all the same (a template keeps what its copies
    // were built with): called at the drop of an unload that frees later, so that what it holds
    // goes with the drop and not with the plain data's later freeing.
    std::function<void(void*)> letGo;
};

template <class T>
class ResourceRequest;

// The packaged resources under assets/ (and the generated ones of the build), addressed by path
// without extension, case-sensitive, never outside the tree.
class Resources {
public:
    static void SetRoots(std::vector<std::string> folders);
    static const std::vector<std::string>& Roots();
    static void Rescan();

    // No "..", no absolute paths, no empty steps, no backslashes.
    static bool IsValidPath(std::string_view path);
    static std::vector<ResourceFile> FilesFor(std::string_view path);
    static std::optional<ResourceFile> Find(std::string_view path, const std::vector<std::string>& extensions);
    static bool Exists(std::string_view path) { return !FilesFor(path).empty(); }
    // Resource paths below a folder (recursively), in name order.
    static std::vector<std::string> PathsUnder(std::string_view folder);

    template <class T>
    static void RegisterLoader(ResourceLoader loader) {
        RegisterLoader(typeid(T), std::move(loader));
    }
    static void RegisterLoader(std::type_index type, ResourceLoader loader);
    static const ResourceLoader* LoaderFor(std::type_index type);

    template <class T>
    static std::shared_ptr<T> Load(std::string_view path) {
        return std::static_pointer_cast<T>(LoadErased(typeid(T), LoaderOf<T>(), path));
    }
    template <class T>
    static std::shared_ptr<ResourceRequest<T>> LoadAsync(std::string_view path);
    // Every resource of the type below a folder, in path order.
    template <class T>
    static std::vector<std::shared_ptr<T>> LoadAll(std::string_view folder) {
        std::vector<std::shared_ptr<T>> out;
        const ResourceLoader* loader = LoaderOf<T>();
        if (!loader) return out;
        for (const std::string& path : PathsUnder(folder)) {
            if (!Find(path, loader->extensions)) continue;
            if (auto r = std::static_pointer_cast<T>(LoadErased(typeid(T), loader, path, true))) out.push_back(r);
        }
        return out;
    }

    // Drops cached resources nothing else holds and gives the heap's free pages back to the system
    // (ReleaseFreeMemory). Finishes at the next frame.
    static std::shared_ptr<AsyncOperation> UnloadUnusedAssets();
    // The same drop at the next frame, for callers that go on without waiting for it: what holds
    // plain data only (`ResourceLoader::dataOnly`) is freed once `freeAfterSeconds` of unscaled
    // time have passed, a tenth of a millisecond's worth each frame, so that it does not land on
    // the busy frames that follow (a scene's first, a run's start). The heap is not given back
    // here (a trim holds the allocator's lock for milliseconds): the next `UnloadUnusedAssets`
    // gives it back. The operation finishes at the frame that frees the last of it; headless
    // frames never wait for it, and nothing in a run depends on when it finishes.
    static std::shared_ptr<AsyncOperation> UnloadUnusedAssetsInBackground(float freeAfterSeconds = 1.0f);
    // The same, with the drop made inside the call, for a caller on a frame that is slow anyway (a
    // scene's first, behind its loading screen) whose next frame is busy (a restart launches its
    // run there). What is loaded later in the same frame stays cached until the next unload.
    static std::shared_ptr<AsyncOperation> DropUnusedAssetsNowFreeLater(float freeAfterSeconds = 1.0f);
    static void ClearCache();
    static size_t CachedCount();

    // Erased forms used by the templates above.
    static std::shared_ptr<void> LoadErased(std::type_index type, const ResourceLoader* loader, std::string_view path,
                                            bool quietWhenWrongKind = false);
    // `unwaited`: read as work nothing waits for (BackgroundJobs::QueueUnwaited); a request of
    // that kind for a resource such a read is already reading takes that read's answer.
    static void StartAsync(std::type_index type, const ResourceLoader* loader, std::string path,
                           std::function<void(std::shared_ptr<void>, std::string error)> done, bool unwaited = false);

    // A hook for types that make their loader on first use (data assets).
    template <class T>
    static const ResourceLoader* LoaderOf();
};

namespace detail {
template <class T>
concept HasDefaultLoader = requires { T::MakeLoader(); };
template <class T>
concept IsDataAsset = requires { typename T::IsDataAssetTag; };
}  // namespace detail

// Defined with the data assets.
template <class T>
ResourceLoader MakeDataAssetLoader();

template <class T>
const ResourceLoader* Resources::LoaderOf() {
    if (const ResourceLoader* l = LoaderFor(typeid(T))) return l;
    if constexpr (detail::IsDataAsset<T>) {
        RegisterLoader(typeid(T), MakeDataAssetLoader<T>());
        return LoaderFor(typeid(T));
    } else if constexpr (detail::HasDefaultLoader<T>) {
        RegisterLoader(typeid(T), T::MakeLoader());
        return LoaderFor(typeid(T));
    }
    return nullptr;
}

// A background load; `Asset()` holds the resource once done (empty when it failed).
template <class T>
class ResourceRequest : public AsyncOperation {
public:
    const std::shared_ptr<T>& Asset() const { return asset; }
    const std::string& Error() const { return error; }
    void Complete(std::shared_ptr<T> a, std::string e) {
        asset = std::move(a);
        error = std::move(e);
        Finish();
    }

private:
    std::shared_ptr<T> asset;
    std::string error;
};

template <class T>
std::shared_ptr<ResourceRequest<T>> Resources::LoadAsync(std::string_view path) {
    auto request = std::make_shared<ResourceRequest<T>>();
    std::weak_ptr<ResourceRequest<T>> weak = request;
    StartAsync(typeid(T), LoaderOf<T>(), std::string(path), [request](std::shared_ptr<void> r, std::string error) {
        request->Complete(std::static_pointer_cast<T>(r), std::move(error));
    });
    return request;
}

// A text resource: its exact text and the same bytes.
class TextAsset {
public:
    explicit TextAsset(std::string text) : text(std::move(text)) {}
    const std::string& Text() const { return text; }
    std::vector<uint8_t> Bytes() const { return {text.begin(), text.end()}; }
    const uint8_t* Data() const { return reinterpret_cast<const uint8_t*>(text.data()); }
    size_t Size() const { return text.size(); }
    static ResourceLoader MakeLoader();

private:
    std::string text;
};

}  // namespace engine
