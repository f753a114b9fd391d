/*
 * Turns JSON templates into live object trees and copies existing trees by the same road. Parse
 * keeps a template as JSON data, and ObjectBuilder::Build walks that data into detached objects,
 * calling itself for nested templates and children. Problems pile up in a FieldReader and do not
 * stop the build. BuildCopy wraps Build, resolves deferred references once the tree is complete,
 * and reports the errors. Attach comes last: it hands the tree to a parent or scene and activates
 * it. Copying a SceneObject first writes it to JSON with Serialize, so whatever Serialize writes
 * must stay readable by Build.
 */
#include "engine/resources/Template.h"

#include "engine/core/Log.h"
#include "engine/io/JsonRead.h"
#include "engine/scene/Layers.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/World.h"

namespace engine {

namespace {
// Bounds the `depth` of Build, which grows by one for a step into a nested template and also for a
// step into a child, so plain deep hierarchies count against it too.
constexpr int kMaxNesting = 32;
constexpr size_t kMaxReportedErrors = 8;

// Searching backwards from position 0 tests the start of the string only:
// "res:Common/Props/TreeTall" gives "Common/Props/TreeTall", and a path without the prefix comes
// back unchanged.
std::string StripRes(const std::string& ref) { return ref.rfind("res:", 0) == 0 ? ref.substr(4) : ref; }

// Caps the log output for a badly broken template: 11 errors give 8 warnings and then "... and 3
// more problems".
void Report(const std::vector<std::string>& errors) {
    for (size_t i = 0; i < errors.size() && i < kMaxReportedErrors; ++i) LogWarning(errors[i]);
    if (errors.size() > kMaxReportedErrors)
        LogWarning("... and " + std::to_string(errors.size() - kMaxReportedErrors) + " more problems");
}
}  // namespace

Template::Template(Json data_, std::string source_, std::string path_)
    : data(std::move(data_)), source(std::move(source_)), path(std::move(path_)) {
    // From here on `data` and `path` are the members, as the parameters were moved from. A missing
    // or non-string "name" falls back to the last step of the path, so "Common/Props/TreeTall" is
    // named "TreeTall".
    if (data.is_object() && data.contains("name") && data["name"].is_string()) {
        name = data["name"].get<std::string>();
    } else {
        auto slash = path.rfind('/');
        name = slash == std::string::npos ? path : path.substr(slash + 1);
    }
}

std::shared_ptr<Template> Template::Parse(const std::string& text, std::string source, std::string path,
                                          std::string& error) {
    // With the last argument false the parser returns a discarded value on bad input and does not
    // throw, so failure reaches the caller through `error` and a null result.
    Json data = Json::parse(text, nullptr, false);
    if (data.is_discarded()) {
        error = "malformed JSON";
        return nullptr;
    }
    if (!data.is_object()) {
        error = "a template must be a JSON object";
        return nullptr;
    }
    return std::make_shared<Template>(std::move(data), std::move(source), std::move(path));
}

// Replaces the previous list, so only what the latest copy's reader held is kept. Templates are
// left out: one whose field refers to itself would otherwise own itself and never be freed.
void Template::KeepWhatCopiesUse(std::vector<FieldReader::HeldResource> resources) const {
    std::vector<std::shared_ptr<void>> kept;
    kept.reserve(resources.size());
    for (auto& r : resources)
        if (r.resource && *r.type != typeid(Template)) kept.push_back(std::move(r.resource));
    keptForCopies = std::move(kept);
}

// Only `read` is set. It does nothing but parse, which lets it run on a worker thread; scene
// objects and nested templates are not touched until a copy is built.
ResourceLoader Template::MakeLoader() {
    ResourceLoader loader;
    loader.extensions = {".json", ".prefab.json"};
    loader.dataOnly = true;
    loader.letGo = [](void* t) { static_cast<const Template*>(t)->LetGoOfKept(); };
    loader.read = [](const ResourceFile& f, std::vector<uint8_t>&& bytes, std::string& error) -> std::shared_ptr<void> {
        return Parse(std::string(bytes.begin(), bytes.end()), f.file, f.path, error);
    };
    return loader;
}

// ---- building ----

namespace {

// With both keys present "transform" wins, since it is tested last. With neither, the transform
// stays as it is, which is how an entry keeps the placement of its template.
void ApplyTransform(SceneObject& o, const Json& entry, FieldReader& r) {
    Transform& t = o.GetTransform();
    const char* key = nullptr;
    if (entry.contains("rect")) key = "rect";
    if (entry.contains("transform")) key = "transform";
    if (!key) return;
    const Json& data = entry[key];
    r.Push(key);
    if (!data.is_object()) {
        r.Error("expected an object");
    } else {
        // The field list comes from the transform the object really has, not from the key. The
        // fields are written directly, so the transform has to be marked dirty afterwards.
        t.Type().fields->ReadObject(&t, data, r);
        t.MarkDirty();
    }
    r.Pop();
}

// Only keys present in the entry change anything, so the same function serves fresh objects,
// objects from a template and overrides. The active flag goes out through `active`, leaving it to
// the caller when to store it.
void ApplyObjectFields(SceneObject& o, const Json& entry, FieldReader& r, bool& active) {
    if (auto it = entry.find("name"); it != entry.end()) {
        if (it->is_string()) {
            o.SetName(it->get<std::string>());
        } else {
            r.Push("name");
            r.Error("expected a string");
            r.Pop();
        }
    }
    if (auto it = entry.find("tag"); it != entry.end() && it->is_string()) o.SetTag(it->get<std::string>());
    // Takes a layer name or a number: 31 is accepted, while 32, -1 or an unknown name is reported
    // and leaves the layer unchanged.
    if (auto it = entry.find("layer"); it != entry.end()) {
        r.Push("layer");
        if (it->is_string()) {
            int layer = Layers::NameToLayer(it->get<std::string>());
            if (layer < 0) {
                r.Error("unknown layer \"" + it->get<std::string>() + "\"");
            } else {
                o.SetLayer(layer);
            }
        } else if (int layer = -1; JsonTo(*it, layer) && layer >= 0 && layer < 32) {
            o.SetLayer(layer);
        } else {
            r.Error("expected a layer name or a number 0..31");
        }
        r.Pop();
    }
    if (auto it = entry.find("active"); it != entry.end()) {
        if (it->is_boolean()) {
            active = it->get<bool>();
        } else {
            r.Push("active");
            r.Error("expected true or false");
            r.Pop();
        }
    }
}

// Either transform name finds the object's transform, whichever kind it is. For other names an
// exact match on the type name goes first, and GetComponent is asked only when there is none.
Component* FindByTypeName(SceneObject& o, const std::string& typeName) {
    if (typeName == "Transform" || typeName == "RectTransform") return &o.GetTransform();
    const ComponentType* type = ComponentRegistry::Find(typeName);
    for (auto& c : o.Components()) {
        if (c->Type().name == typeName) return c.get();
    }
    return type ? o.GetComponent(*type) : nullptr;
}

}  // namespace

// Applies the entry in layers: the template, then the entry's own fields, components and children,
// then overrides. Returns null only for a non-object entry or too much nesting; other errors are
// recorded in `r` and the rest is still built. Each Push needs its Pop, or later errors would name
// the wrong place.
std::unique_ptr<SceneObject> ObjectBuilder::Build(const Json& entry, FieldReader& r, int depth) {
    if (!entry.is_object()) {
        r.Error("expected an object");
        return nullptr;
    }
    // Depth 32 still builds and 33 is refused, which is what ends the recursion of a template that
    // contains itself.
    if (depth > kMaxNesting) {
        r.Error("templates nest more than " + std::to_string(kMaxNesting) + " deep (a template that contains itself?)");
        return nullptr;
    }
    std::unique_ptr<SceneObject> object;
    bool active = true;

    if (auto t = entry.find("template"); t != entry.end()) {
        r.Push("template");
        std::shared_ptr<Template> nested;
        if (!t->is_string()) {
            r.Error("expected a template path \"res:Path\"");
        } else {
            nested = Resources::Load<Template>(StripRes(t->get<std::string>()));
            if (!nested) r.Error("no template at \"" + t->get<std::string>() + "\"");
        }
        r.Pop();
        if (nested) {
            // The nested template gets its own reader, so its errors name its own source and its
            // references resolve against its own root, not the outer object.
            FieldReader inner(nested->Source(), nullptr);
            object = Build(nested->Data(), inner, depth + 1);
            if (object) {
                inner.SetRoot(object.get());
                // Has to wait until the nested tree is whole, as a reference may point to an
                // object built later than the one holding it.
                inner.ResolveDeferred();
                // Starts from the template's flag: an inactive template stays inactive unless the
                // entry says "active": true.
                active = object->activeSelf;
            }
            for (const auto& e : inner.Errors()) r.Error("in " + e);
            // Passes what the nested reader held up to the outer one, so the outermost caller
            // receives the resources of all nesting levels.
            for (auto& held : inner.TakeHeld()) r.Hold(std::move(held.resource), *held.type);
        }
    }
    // Also reached when the template failed to load or build, so the entry still yields an object
    // with its own fields, components and children. An object that came from a template keeps the
    // transform kind it has.
    if (!object) {
        object.reset(new SceneObject("GameObject", entry.contains("rect")));
        object->activeSelf = true;
    }
    ApplyObjectFields(*object, entry, r, active);
    object->activeSelf = active;
    ApplyTransform(*object, entry, r);

    if (auto it = entry.find("components"); it != entry.end()) {
        r.Push("components");
        if (!it->is_array()) {
            r.Error("expected an array");
        } else {
            object->components.reserve(object->components.size() + it->size());
            for (size_t i = 0; i < it->size(); ++i) {
                const Json& c = (*it)[i];
                r.Push(std::to_string(i));
                // A bad component is skipped and the others are still made. Each early `continue`
                // pops the index itself, because the Pop at the end of the loop is not reached.
                if (!c.is_object() || !c.contains("type") || !c["type"].is_string()) {
                    r.Error("a component needs \"type\"");
                    r.Pop();
                    continue;
                }
                std::string typeName = c["type"].get<std::string>();
                const ComponentType* type = ComponentRegistry::Find(typeName);
                if (!type || !type->create) {
                    r.Error(type ? "component type \"" + typeName + "\" cannot be made from data"
                                 : "unknown component type \"" + typeName + "\"");
                    r.Pop();
                    continue;
                }
                auto component = type->create();
                // The reference stays valid after the pointer moves into the list, since the
                // component itself does not move.
                Component& ref = *component;
                // Owner, type and order are set before the fields are read, so the component
                // already belongs to its object at that point.
                ref.owner = object.get();
                ref.type = type;
                ref.state.order = World::Get().NextOrder();
                object->components.push_back(std::move(component));
                // Gathers the hooks of all components added here on top of those a template
                // brought along.
                object->contactHooks |= type->contactHooks;
                if (auto e = c.find("enabled"); e != c.end() && e->is_boolean()) ref.enabledSelf = e->get<bool>();
                // These keys are handled here and are not fields of the component, so ReadObject
                // is told about them.
                static const std::vector<std::string_view> kComponentKeys{"type", "enabled"};
                type->fields->ReadObject(&ref, c, r, kComponentKeys);
                r.Pop();
            }
        }
        r.Pop();
    }

    if (auto it = entry.find("children"); it != entry.end()) {
        r.Push("children");
        if (!it->is_array()) {
            r.Error("expected an array");
        } else {
            // Children are appended after those the template brought, so the template's children
            // keep their indices.
            object->children.reserve(object->children.size() + it->size());
            for (size_t i = 0; i < it->size(); ++i) {
                r.Push(std::to_string(i));
                // Children share this reader, so their references are resolved together with the
                // root's. A child that fails is left out and its siblings go on.
                if (auto child = Build((*it)[i], r, depth + 1)) {
                    child->parent = object.get();
                    object->children.push_back(std::move(child));
                }
                r.Pop();
            }
        }
        r.Pop();
    }

    // Runs last so that a path can reach children from the template as well as those just added.
    // It changes existing components only and adds none.
    if (auto it = entry.find("override"); it != entry.end()) {
        r.Push("override");
        if (!it->is_object()) {
            r.Error("expected an object keyed by child path");
        } else {
            for (auto path = it->begin(); path != it->end(); ++path) {
                r.Push(path.key());
                // An empty key or "." means the object itself; other keys are looked up as child
                // paths.
                SceneObject* target = path.key().empty() || path.key() == "." ? object.get() : object->Find(path.key());
                if (!target) {
                    r.Error("no child at this path");
                } else if (!path.value().is_object()) {
                    r.Error("expected an object keyed by component type");
                } else {
                    for (auto type = path.value().begin(); type != path.value().end(); ++type) {
                        r.Push(type.key());
                        // This key stands for the object's own name, tag, layer and active flag,
                        // not for a component.
                        if (type.key() == "SceneObject") {
                            // Seeded with the current flag, so an override without "active" leaves
                            // it alone.
                            bool targetActive = target->activeSelf;
                            ApplyObjectFields(*target, type.value(), r, targetActive);
                            target->activeSelf = targetActive;
                        } else if (Component* c = FindByTypeName(*target, type.key())) {
                            if (!type.value().is_object()) {
                                r.Error("expected an object of field values");
                            } else {
                                if (auto e = type.value().find("enabled"); e != type.value().end() && e->is_boolean())
                                    c->enabledSelf = e->get<bool>();
                                static const std::vector<std::string_view> kOverrideKeys{"enabled"};
                                c->Type().fields->ReadObject(c, type.value(), r, kOverrideKeys);
                                if (c == &target->GetTransform()) target->GetTransform().MarkDirty();
                            }
                        } else {
                            r.Error("no such component on the child");
                        }
                        r.Pop();
                    }
                }
                r.Pop();
            }
        }
        r.Pop();
    }
    return object;
}

// Writes the layout that Build reads, leaving out default values: tag "Untagged", layer 0, active
// and enabled. One writer serves the whole tree, and the references it gathers in `externals` must
// go to the reader that builds the copy.
Json ObjectBuilder::Serialize(const SceneObject& o, std::vector<Ref<SceneObject>>* externals) {
    FieldWriter writer(&o);
    std::function<Json(const SceneObject&)> write = [&](const SceneObject& node) {
        Json out = Json::object();
        out["name"] = node.Name();
        if (node.Tag() != "Untagged") out["tag"] = node.Tag();
        if (node.Layer() != 0) out["layer"] = node.Layer();
        if (!node.ActiveSelf()) out["active"] = false;
        const Transform& t = node.GetTransform();
        out[dynamic_cast<const RectTransform*>(&t) ? "rect" : "transform"] = t.Type().fields->WriteObject(&t, writer);
        Json components = Json::array();
        // Starts at 1 because the transform has index 0 and was already written under its own key.
        for (size_t i = 1; i < node.Components().size(); ++i) {
            const Component& c = *node.Components()[i];
            // Destroyed components may still be in the list; they must not come back in the copy.
            if (!c.IsAlive()) continue;
            Json data = c.Type().fields->WriteObject(&c, writer);
            Json entry = Json::object();
            entry["type"] = c.Type().name;
            if (!c.Enabled()) entry["enabled"] = false;
            for (auto it = data.begin(); it != data.end(); ++it) entry[it.key()] = it.value();
            components.push_back(std::move(entry));
        }
        if (!components.empty()) out["components"] = std::move(components);
        if (node.ChildCount() > 0) {
            Json children = Json::array();
            for (size_t i = 0; i < node.ChildCount(); ++i) children.push_back(write(*node.Child(i)));
            out["children"] = std::move(children);
        }
        return out;
    };
    Json data = write(o);
    if (externals) *externals = std::move(writer.externals);
    return data;
}

// Takes ownership and accepts null, so a failed build can be passed straight in. A parent that is
// no longer alive counts as none, and the object becomes a root of the given or active scene.
SceneObject* ObjectBuilder::Attach(std::unique_ptr<SceneObject> object, SceneObject* parent, Scene* scene) {
    if (!object) return nullptr;
    SceneObject* raw = object.get();
    if (parent && !parent->IsAlive()) parent = nullptr;
    if (!scene) scene = parent ? parent->scene : SceneManager::GetActiveScene();
    if (!scene) {
        LogError("Instantiate with no scene loaded");
        // Without a scene the tree goes to the World and is not destroyed here; the caller gets
        // null.
        World::Get().Park(std::move(object));
        return nullptr;
    }
    // Every object needs its scene before activation, which comes last. The layout pass further
    // down also waits until the tree is linked to its parent.
    raw->Visit([&](SceneObject& o) { o.scene = scene; });
    raw->parent = parent;
    if (parent) {
        parent->children.push_back(std::move(object));
    } else {
        scene->AddRoot(std::move(object));
    }
    raw->GetTransform().MarkDirty();
    raw->Visit([](SceneObject& o) {
        if (auto* rect = dynamic_cast<RectTransform*>(&o.GetTransform())) rect->Relayout();
    });
    // A root has no parent to ask, so the loaded state of its scene decides. A tree that is
    // inactive itself, or sits under an inactive parent, is attached without being activated.
    bool parentActive = parent ? parent->activeInHierarchy : scene->IsLoaded();
    if (raw->activeSelf && parentActive) World::Get().ActivateTree(*raw);
    return raw;
}

// ---- instantiation ----

namespace {
std::unique_ptr<SceneObject> BuildCopy(const Json& data, const std::string& source, const std::string& name,
                                       std::vector<Ref<SceneObject>> externals = {}, const Template* from = nullptr) {
    FieldReader reader(source, nullptr);
    reader.externals = std::move(externals);
    auto object = ObjectBuilder::Build(data, reader);
    if (object) {
        // Set only now because the root does not exist until Build returns, and deferred
        // references need the finished tree.
        reader.SetRoot(object.get());
        reader.ResolveDeferred();
        // Replaces the name the data gave the root: "TreeTall" becomes "TreeTall(Clone)". Children
        // keep their names.
        object->SetName(name + "(Clone)");
    }
    // Reported even when no object came out, as the errors then say why.
    Report(reader.Errors());
    // Only copies of a template have a place to keep held resources; for a copied object `from` is
    // null.
    if (from) from->KeepWhatCopiesUse(reader.TakeHeld());
    return object;
}

std::unique_ptr<SceneObject> BuildCopy(const Template& source) {
    return BuildCopy(source.Data(), source.Source(), source.Name(), {}, &source);
}

// Turns a world pose into a local one. The parent is passed in because the object is not attached
// yet. With a parent turned 90 degrees about Y and a wanted 120, the local rotation is 30. Scale
// is not touched.
void PlaceUnder(SceneObject& object, SceneObject* parent, const glm::vec3& position, const glm::quat& rotation) {
    Transform& t = object.GetTransform();
    if (parent) {
        Transform& p = parent->GetTransform();
        t.SetLocalPose(p.InverseTransformPoint(position), glm::inverse(p.Rotation()) * rotation);
    } else {
        t.SetLocalPose(position, rotation);
    }
}
}  // namespace

// No pose is given, so the copy keeps the local transform written in the template.
SceneObject* Instantiate(const Template& source, SceneObject* parent) {
    return ObjectBuilder::Attach(BuildCopy(source), parent, nullptr);
}

SceneObject* Instantiate(const Template& source, const glm::vec3& position, const glm::quat& rotation,
                         SceneObject* parent) {
    auto object = BuildCopy(source);
    // PlaceUnder needs a real object, so the null check cannot be left to Attach here.
    if (!object) return nullptr;
    PlaceUnder(*object, parent, position, rotation);
    return ObjectBuilder::Attach(std::move(object), parent, nullptr);
}

SceneObject* Instantiate(const SceneObject& original, SceneObject* parent) {
    // A copy beside its original takes the original's local pose: the same place as going through
    // world space, and a sound one while the parent is scaled to nothing (the first frame of an
    // entry animation), where the way back from world space divides by zero.
    if (parent && parent == original.Parent()) {
        std::vector<Ref<SceneObject>> externals;
        Json data = ObjectBuilder::Serialize(original, &externals);
        auto object = BuildCopy(data, "copy of " + original.Name(), original.Name(), std::move(externals));
        if (!object) return nullptr;
        const Transform& from = original.GetTransform();
        object->GetTransform().SetLocalPose(from.LocalPosition(), from.LocalRotation());
        object->GetTransform().SetLocalScale(from.LocalScale());
        return ObjectBuilder::Attach(std::move(object), parent, nullptr);
    }
    // Under another parent, or none, the copy keeps the original's world position and rotation.
    // Its local scale is carried over as written, so its world size follows the new parent.
    return Instantiate(original, original.GetTransform().Position(), original.GetTransform().Rotation(), parent);
}

SceneObject* Instantiate(const SceneObject& original, const glm::vec3& position, const glm::quat& rotation,
                         SceneObject* parent) {
    std::vector<Ref<SceneObject>> externals;
    Json data = ObjectBuilder::Serialize(original, &externals);
    // The externals must come from the same Serialize call as the data, since they belong to the
    // references written in it.
    auto object = BuildCopy(data, "copy of " + original.Name(), original.Name(), std::move(externals));
    if (!object) return nullptr;
    PlaceUnder(*object, parent, position, rotation);
    return ObjectBuilder::Attach(std::move(object), parent, nullptr);
}

SceneObject* Instantiate(std::string_view templatePath, SceneObject* parent) {
    std::string path(templatePath);
    // Works with or without the "res:" prefix. The local pointer keeps the template alive while
    // the copy is built.
    auto t = Resources::Load<Template>(StripRes(path));
    if (!t) {
        LogError("no template at \"" + path + "\"");
        return nullptr;
    }
    return Instantiate(*t, parent);
}

}  // namespace engine
