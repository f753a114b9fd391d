#include "core/ReadAhead.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <typeindex>
#include <vector>

#include "engine/render/Mesh.h"
#include "engine/resources/Resources.h"
#include "engine/resources/Template.h"
#include "engine/scene/SceneManager.h"

namespace vg {

namespace {

struct State {
    std::vector<std::shared_ptr<void>> kept;
    std::set<std::pair<std::type_index, std::string>> started;
    uint64_t generation = 0;  // bumped by Drop: a read finishing after it is not kept
};

State& S() {
    static State state;
    return state;
}

void Walk(const engine::Json& json, bool templates);

void Start(std::type_index type, const engine::ResourceLoader* loader, const std::string& path) {
    if (!loader || !S().started.emplace(type, path).second) return;
    const bool isTemplate = type == typeid(engine::Template);
    engine::Resources::StartAsync(type, loader, path, [isTemplate, generation = S().generation](
                                                         std::shared_ptr<void> resource, const std::string&) {
        // A failed read says nothing here: the load that needs it reports it as before.
        if (!resource || generation != S().generation) return;
        if (isTemplate) Walk(static_cast<const engine::Template*>(resource.get())->Data(), false);
        S().kept.push_back(std::move(resource));
    });
}

void Walk(const engine::Json& json, bool templates) {
    if (json.is_object()) {
        // A field naming templates names them all the way down ("vehicleTemplates": {"theme": [..]}).
        for (auto it = json.begin(); it != json.end(); ++it)
            Walk(it.value(), templates || it.key().find("emplate") != std::string::npos);
    } else if (json.is_array()) {
        for (const auto& item : json) Walk(item, templates);
    } else if (json.is_string()) {
        const std::string& text = json.get_ref<const std::string&>();
        if (text.rfind("res:", 0) != 0) return;
        const std::string path = text.substr(4);
        if (!engine::Resources::IsValidPath(path)) return;
        if (engine::Resources::Find(path, {".mesh.json"})) {
            Start(typeid(engine::render::Mesh), engine::Resources::LoaderOf<engine::render::Mesh>(), path);
        } else if (templates) {
            Start(typeid(engine::Template), engine::Resources::LoaderOf<engine::Template>(), path);
        }
    }
}

}  // namespace

void ReadAhead::WhatItNames(const engine::Json& data) { Walk(data, false); }

void ReadAhead::Scene(int buildIndex) {
    const auto& table = engine::SceneManager::BuildTable();
    if (buildIndex < 0 || buildIndex >= static_cast<int>(table.size())) return;
    auto file = engine::Resources::Find(table[static_cast<size_t>(buildIndex)].path,
                                        {".json", ".scene.json"});
    if (!file) return;
    std::ifstream in(file->file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    engine::Json data = engine::Json::parse(text, nullptr, false);
    if (!data.is_discarded()) Walk(data, false);
}

void ReadAhead::Drop() {
    S().kept.clear();
    S().started.clear();
    ++S().generation;
}

size_t ReadAhead::Kept() { return S().kept.size(); }

}  // namespace vg
