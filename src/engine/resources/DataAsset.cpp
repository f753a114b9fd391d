#include "engine/resources/DataAsset.h"

#include "engine/core/Log.h"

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

ResourceLoader DataAssets::GenericLoader() {
    ResourceLoader loader;
    loader.extensions = {".json", ".asset.json"};
    loader.read = [](const ResourceFile&, std::vector<uint8_t>&& bytes, std::string& error) -> std::shared_ptr<void> {
        auto json = std::make_shared<Json>(Json::parse(bytes.begin(), bytes.end(), nullptr, false));
        if (json->is_discarded()) {
            error = "malformed JSON";
            return nullptr;
        }
        return json;
    };
    loader.finish = [](const ResourceFile& f, std::shared_ptr<void> read, std::string& error) -> std::shared_ptr<void> {
        auto json = std::static_pointer_cast<Json>(read);
        return FromJson(*json, f, error);
    };
    return loader;
}

}  // namespace engine
