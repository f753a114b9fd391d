#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "engine/resources/Resources.h"
#include "engine/scene/Fields.h"

namespace engine {

// A typed record loaded from a JSON file { "type": "Name", ...fields }. `OnEnable` runs after its
// fields are read (build lookup maps there), `OnDestroy` when it is unloaded.
class DataAsset {
public:
    using IsDataAssetTag = void;
    virtual ~DataAsset();
    const std::string& Name() const { return name; }   // file name without extension
    const std::string& Path() const { return path; }   // resource path
    const std::string& TypeName() const { return typeName; }

protected:
    virtual void OnEnable() {}
    virtual void OnDestroy() {}

private:
    friend class DataAssets;
    friend struct DataAssetDestroyer;
    std::string name;
    std::string path;
    std::string typeName;
};

struct DataAssetType {
    std::string name;
    std::function<std::shared_ptr<DataAsset>()> create;
    const FieldList* fields = nullptr;
};

class DataAssets {
public:
    template <class T>
    static bool Register(std::string name) {
        Add({std::move(name), [] { return std::shared_ptr<DataAsset>(std::make_shared<T>()); }, &FieldsOf<T>()});
        return true;
    }
    static const DataAssetType* Find(std::string_view name);

    // Builds a data asset of a registered type from JSON; nothing (with `error`) when malformed.
    static std::shared_ptr<DataAsset> FromJson(const Json& data, const ResourceFile& file, std::string& error);
    // The loader every data-asset type shares, checking the result is a T.
    template <class T>
    static ResourceLoader LoaderFor() {
        ResourceLoader loader = GenericLoader();
        auto finish = loader.finish;
        loader.finish = [finish](const ResourceFile& f, std::shared_ptr<void> read, std::string& error) -> std::shared_ptr<void> {
            auto asset = std::static_pointer_cast<DataAsset>(finish(f, std::move(read), error));
            if (!asset) return nullptr;
            auto typed = std::dynamic_pointer_cast<T>(asset);
            if (!typed) {
                error = "is a " + asset->TypeName() + ", not the data asset type asked for";
                return nullptr;
            }
            return std::static_pointer_cast<void>(typed);
        };
        return loader;
    }

private:
    static void Add(DataAssetType type);
    static ResourceLoader GenericLoader();
};

#define ENGINE_REGISTER_DATA_ASSET(Type, Name) \
    [[maybe_unused]] static const bool ENGINE_CONCAT(registered_data_asset_, __LINE__) = \
        ::engine::DataAssets::Register<Type>(Name)

template <class T>
ResourceLoader MakeDataAssetLoader() {
    return DataAssets::LoaderFor<T>();
}

}  // namespace engine
