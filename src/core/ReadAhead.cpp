/*
 * Walks JSON data for "res:" strings and starts a background read for each one whose type can be
 * told. Finished resources are held in one shared state, and a finished template is walked in its
 * turn, so reading spreads through nested templates. The entry points differ only in where the
 * first JSON or path comes from. Dropping empties the state and moves its generation on, which
 * disowns reads still running.
 */
#include "core/ReadAhead.h"

#include <memory>
#include <set>
#include <string>
#include <typeindex>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/io/Files.h"
#include "engine/render/Mesh.h"
#include "engine/resources/Resources.h"
#include "engine/resources/Template.h"
#include "engine/scene/SceneManager.h"
#include "engine/render/Texture.h"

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

// What the field a value sits in names, as far as its files do not tell: templates and sprites
// (a picture may also be a texture). A field's kind holds all the way down its value
// ("vehicleTemplates": {"theme": [..]}).
enum class Field { Any, Templates, Sprites };

void Walk(const engine::Json& json, Field field);

void Start(std::type_index type, const engine::ResourceLoader* loader, const std::string& path) {
    // Inserting the type and path doubles as the test for a repeat. This also ends the recursion
    // when two templates name each other. The type is part of the key because one path may be read
    // as different types.
    if (!loader || !S().started.emplace(type, path).second) return;
    const bool isTemplate = type == typeid(engine::Template);
    // The generation is copied when the read starts. A read started at 0 that finishes after a
    // Drop has made it 1 is neither walked nor kept.
    engine::Resources::StartAsync(type, loader, path, [isTemplate, generation = S().generation](
                                                         std::shared_ptr<void> resource, const std::string&) {
        // A failed read says nothing here: the load that needs it reports it as before.
        if (!resource || generation != S().generation) return;
        // Must come before the move below, which empties `resource`. The walk starts at Any
        // because the template's own field names decide afresh.
        if (isTemplate) Walk(static_cast<const engine::Template*>(resource.get())->Data(), Field::Any);
        S().kept.push_back(std::move(resource));
    }, true);
}

Field KindOf(const std::string& key, Field outer) {
    if (outer != Field::Any) return outer;
    // Leaving out the first letter matches both "template" and "vehicleTemplates".
    if (key.find("emplate") != std::string::npos) return Field::Templates;
    if (key.find("prite") != std::string::npos) return Field::Sprites;
    return Field::Any;
}

template <class T>
void StartOf(const std::string& path) {
    Start(typeid(T), engine::Resources::LoaderOf<T>(), path);
}

void Walk(const engine::Json& json, Field field) {
    if (json.is_object()) {
        for (auto it = json.begin(); it != json.end(); ++it) Walk(it.value(), KindOf(it.key(), field));
    } else if (json.is_array()) {
        for (const auto& item : json) Walk(item, field);
    } else if (json.is_string()) {
        const std::string& text = json.get_ref<const std::string&>();
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test; the four characters are then cut off.
        if (text.rfind("res:", 0) != 0) return;
        const std::string path = text.substr(4);
        if (!engine::Resources::IsValidPath(path)) return;
        // Files are probed before the field's kind is considered, so a mesh named in a template
        // field is still read as a mesh.
        if (engine::Resources::Find(path, {".mesh.json"})) {
            StartOf<engine::render::Mesh>(path);
        } else if (engine::AudioClip::Exists(path)) {
            StartOf<engine::AudioClip>(path);
        } else if (field == Field::Templates) {
            StartOf<engine::Template>(path);
        } else if (field == Field::Sprites && engine::Resources::Find(path, {".png", ".jpg", ".jpeg"})) {
            StartOf<engine::render::Sprite>(path);
        }
    }
}

}  // namespace

void ReadAhead::WhatItNames(const engine::Json& data) { Walk(data, Field::Any); }

void ReadAhead::Template(const std::string& path) {
    if (engine::Resources::IsValidPath(path)) StartOf<engine::Template>(path);
}

void ReadAhead::Scene(int buildIndex) {
    const auto& table = engine::SceneManager::BuildTable();
    if (buildIndex < 0 || buildIndex >= static_cast<int>(table.size())) return;
    auto file = engine::Resources::Find(table[static_cast<size_t>(buildIndex)].path,
                                        {".json", ".scene.json"});
    if (!file) return;
    auto text = engine::Files::ReadAllText(file->file);
    if (!text) return;
    // Parsing is told not to throw; malformed text yields a discarded value, which is skipped.
    engine::Json data = engine::Json::parse(*text, nullptr, false);
    if (!data.is_discarded()) Walk(data, Field::Any);
}

void ReadAhead::Drop() {
    S().kept.clear();
    // Forgetting what was started lets the same paths be read ahead again later.
    S().started.clear();
    ++S().generation;
}

size_t ReadAhead::Kept() { return S().kept.size(); }

}  // namespace vg
