#include "engine/resources/DataAsset.h"

#include <mutex>
#include <unordered_map>

#include "engine/core/Log.h"
#include "engine/resources/ResourceFields.h"

namespace engine {

namespace {
std::map<std::string, DataAssetType, std::less<>>& Types() {
    static std::map<std::string, DataAssetType, std::less<>> types;
    return types;
}
}  // namespace

struct DataAssetDestroyer {
    static void Notify(DataAsset& a) { Guarded("DataAsset::OnDestroy", [&] { a.OnDestroy(); }); }
};

DataAsset::~DataAsset() = default;

void DataAssets::Add(DataAssetType type) { Types()[type.name] = std::move(type); }

const DataAssetType* DataAssets::Find(std::string_view name) {
    auto it = Types().find(name);
    return it == Types().end() ? nullptr : &it->second;
}

std::shared_ptr<DataAsset> DataAssets::FromJson(const Json& data, const ResourceFile& file, std::string& error) {
    if (!data.is_object()) {
        error = "a data asset must be a JSON object";
        return nullptr;
    }
    auto typeIt = data.find("type");
    if (typeIt == data.end() || !typeIt->is_string()) {
        error = "/type: missing the data asset's type name";
        return nullptr;
    }
    const DataAssetType* type = Find(typeIt->get<std::string>());
    if (!type) {
        error = "/type: unknown data asset type \"" + typeIt->get<std::string>() + "\"";
        return nullptr;
    }
    std::shared_ptr<DataAsset> asset = type->create();
    asset->typeName = type->name;
    asset->path = file.path;
    auto slash = file.path.rfind('/');
    asset->name = slash == std::string::npos ? file.path : file.path.substr(slash + 1);
    FieldReader reader(file.file, nullptr);
    type->fields->ReadObject(asset.get(), data, reader, {"type"});
    for (const auto& e : reader.Errors()) LogWarning(e);
    Guarded("DataAsset::OnEnable", [&] { asset->OnEnable(); });
    // The destroyed notice runs when the last holder lets go.
    DataAsset* raw = asset.get();
    return std::shared_ptr<DataAsset>(raw, [keep = std::move(asset)](DataAsset* a) mutable {
        DataAssetDestroyer::Notify(*a);
        keep.reset();
    });
}

namespace {

// A file read for a data asset: its parsed text, or the instance built from it already when the
// file is asked for again as another data-asset type (the theme catalogue's `ThemeInfo`s, the map's
// `GruvelThemeInfo`s): every type shares one instance per file, built once.
struct ReadAsset {
    std::shared_ptr<DataAsset> built;
    std::vector<uint8_t> bytes;  // kept beside `built`, for when that instance cannot be shared
    Json json;
};

// The instances built, by file. Weak: the resource cache decides how long each lives; the readers
// on workers look here, so it is locked.
struct BuiltAssets {
    std::mutex lock;
    std::unordered_map<std::string, std::weak_ptr<DataAsset>> byFile;

    std::shared_ptr<DataAsset> Find(const std::string& file) {
        std::lock_guard guard(lock);
        auto it = byFile.find(file);
        if (it == byFile.end()) return nullptr;
        auto live = it->second.lock();
        if (!live) byFile.erase(it);
        return live;
    }
    void Keep(const std::string& file, const std::shared_ptr<DataAsset>& asset) {
        std::lock_guard guard(lock);
        byFile[file] = asset;
    }
};

BuiltAssets& Built() {
    static BuiltAssets built;
    return built;
}

}  // namespace

ResourceLoader DataAssets::GenericLoader() {
    ResourceLoader loader;
    loader.extensions = {".json", ".asset.json"};
    loader.read = [](const ResourceFile& f, std::vector<uint8_t>&& bytes, std::string& error) -> std::shared_ptr<void> {
        auto read = std::make_shared<ReadAsset>();
        read->built = Built().Find(f.file);
        if (read->built) {
            read->bytes = std::move(bytes);
            return read;
        }
        read->json = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
        if (read->json.is_discarded()) {
            error = "malformed JSON";
            return nullptr;
        }
        return read;
    };
    loader.finish = [](const ResourceFile& f, std::shared_ptr<void> result, std::string& error) -> std::shared_ptr<void> {
        auto read = std::static_pointer_cast<ReadAsset>(result);
        // Shared only while the resource cache still holds it: a cleared cache reads the file anew.
        if (read->built && detail::ResourcePathOf(read->built.get()) == f.path) return read->built;
        if (read->built) {
            read->json = Json::parse(read->bytes.begin(), read->bytes.end(), nullptr, false);
            if (read->json.is_discarded()) {
                error = "malformed JSON";
                return nullptr;
            }
        }
        auto asset = FromJson(read->json, f, error);
        if (asset) Built().Keep(f.file, asset);
        return asset;
    };
    return loader;
}

}  // namespace engine
