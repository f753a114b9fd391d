#pragma once

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <memory>
#include <string>

#include "engine/resources/Resources.h"
#include "engine/scene/Fields.h"
#include "engine/scene/Ref.h"

namespace engine {

class SceneObject;
class Scene;

// An object template: a serialised hierarchy (JSON) that Instantiate copies.
class Template {
public:
    Template(Json data, std::string source, std::string path);
    const Json& Data() const { return data; }
    const std::string& Source() const { return source; }  // file, for messages
    const std::string& Path() const { return path; }      // resource path
    const std::string& Name() const { return name; }

    // Structural problems found when loading; a template with errors builds what it can.
    static std::shared_ptr<Template> Parse(const std::string& text, std::string source, std::string path,
                                           std::string& error);
    static ResourceLoader MakeLoader();

    // The resources the last copy built from this template read (meshes, materials, clips, sounds;
    // never other templates, so no two templates keep each other). They stay loaded while the
    // template does: whoever keeps a template to build from again (a pool, a spawner waiting for
    // its section's next turn) builds the next copy from the cache, even after the copies are gone
    // and an unload of unused assets came between.
    void KeepWhatCopiesUse(std::vector<FieldReader::HeldResource> resources) const;
    size_t KeptForCopies() const { return keptForCopies.size(); }
    void LetGoOfKept() const { keptForCopies.clear(); }

private:
    mutable std::vector<std::shared_ptr<void>> keptForCopies;
    Json data;
    std::string source;
    std::string path;
    std::string name;
};

// Builds objects from template data; no callbacks run until the result is attached.
class ObjectBuilder {
public:
    // Builds one entry (an object or a nested template) and its children. The result belongs to
    // no scene yet. Errors go to the reader.
    static std::unique_ptr<SceneObject> Build(const Json& entry, FieldReader& reader, int depth = 0);
    // Writes a live hierarchy back to template data (the fields each type registers). References
    // to objects outside it go to `externals` as "@#N" when asked for, else they are dropped.
    static Json Serialize(const SceneObject& object, std::vector<Ref<SceneObject>>* externals = nullptr);
    // Puts a built object under `parent` (or at the end of `scene`) and runs its callbacks.
    static SceneObject* Attach(std::unique_ptr<SceneObject> object, SceneObject* parent, Scene* scene);
};

// Copies of templates and live objects. The root of the copy is named "<name>(Clone)"; children
// keep their names. An active copy has run its created and enabled callbacks when this returns.
SceneObject* Instantiate(const Template& source, SceneObject* parent = nullptr);
SceneObject* Instantiate(const Template& source, const glm::vec3& position, const glm::quat& rotation,
                         SceneObject* parent = nullptr);
SceneObject* Instantiate(const SceneObject& original, SceneObject* parent = nullptr);
SceneObject* Instantiate(const SceneObject& original, const glm::vec3& position, const glm::quat& rotation,
                         SceneObject* parent = nullptr);
// By resource path ("Common/Props/TreeTall"); nothing when there is no such template.
SceneObject* Instantiate(std::string_view templatePath, SceneObject* parent = nullptr);

}  // namespace engine
