/*
 * Holds the shader table, the materials that refer to it and the loader for material files. A
 * material keeps its shader's name and table entry together, and looks up floats, colours and
 * vectors in its own maps before the shared global ones. Files load in two steps: the loader's
 * read parses the JSON, then its finish calls FromJson, which checks each section and fetches the
 * textures and cube maps through Resources. Helpers report bad data by throwing Bad, which
 * FromJson turns into an error text and a null result.
 */
#include "engine/render/Material.h"

#include "engine/resources/Resources.h"
#include "engine/io/JsonRead.h"

namespace engine::render {

using Json = nlohmann::ordered_json;

// Built on the first call, so a Material made during static initialisation still finds its shader.
// The list never changes afterwards, which is what lets materials keep plain pointers to its
// entries.
const std::vector<ShaderInfo>& AllShaders() {
    static const std::vector<ShaderInfo> shaders = {
        {"Unlit/VertexColor", BlendMode::Opaque, 2000, true, true, false},
        {"Lit/VertexColor", BlendMode::Opaque, 2000, true, true, false},
        {"Lit/Transparent", BlendMode::Alpha, 3000, false, true, false},  // replay ghosts
        {"Unlit/Texture", BlendMode::Opaque, 2000, true, true, false},
        {"BakedWorld", BlendMode::Opaque, 2000, true, true, false},
        {"BakedWorld/WarmCool", BlendMode::Opaque, 2000, true, true, false},
        {"Sky", BlendMode::Opaque, 1000, false, false, false},
        {"Particles/Alpha", BlendMode::Alpha, 3000, false, false, true},
        {"Particles/Additive", BlendMode::Additive, 3000, false, false, true},
        {"Line", BlendMode::Alpha, 3000, false, false, true},
        {"UI", BlendMode::Alpha, 3000, false, false, false},
        {"UI/SDF", BlendMode::Alpha, 3000, false, false, false},
        {"UI/SDFShadow", BlendMode::Alpha, 3000, false, false, false},
        {"UI/Line", BlendMode::Alpha, 3000, false, false, false},
    };
    return shaders;
}

const ShaderInfo* FindShader(const std::string& name) {
    for (const ShaderInfo& s : AllShaders())
        if (s.name == name) return &s;
    return nullptr;
}

namespace {
struct Globals {
    std::map<std::string, float> floats;
    std::map<std::string, Color> colors;
    std::map<std::string, glm::vec4> vectors;
};
Globals& G() {
    static Globals g;
    return g;
}
// Looks up without inserting, unlike operator[]. The pointer leads into the map itself, so it is
// good only while that entry exists.
template <class M>
const typename M::mapped_type* FindIn(const M& m, const std::string& key) {
    auto it = m.find(key);
    return it == m.end() ? nullptr : &it->second;
}
}  // namespace

// An unknown name is not reported here: the material keeps the default "Unlit/VertexColor". Call
// SetShader to learn whether a name exists.
Material::Material(std::string shaderName) { SetShader(shaderName); }

bool Material::SetShader(const std::string& shaderName) {
    const ShaderInfo* s = FindShader(shaderName);
    if (!s) return false;
    // Name and info change together, and only once the lookup has succeeded, so Shader() has an
    // entry to return even after a failed call.
    shader = shaderName;
    info = s;
    return true;
}

void Material::SetTexture(const std::string& property, std::shared_ptr<Texture2D> texture) {
    // Creates the property if it is new; otherwise its offset, scale and render texture stay as
    // they were.
    textures[property].texture = std::move(texture);
}

float Material::GetFloat(const std::string& p, float fallback) const {
    if (auto* v = FindIn(floats, p)) return *v;
    if (auto* v = GlobalFloat(p)) return *v;
    return fallback;
}
Color Material::GetColor(const std::string& p, Color fallback) const {
    if (auto* v = FindIn(colors, p)) return *v;
    if (auto* v = GlobalColor(p)) return *v;
    return fallback;
}
glm::vec4 Material::GetVector(const std::string& p, glm::vec4 fallback) const {
    if (auto* v = FindIn(vectors, p)) return *v;
    if (auto* v = GlobalVector(p)) return *v;
    return fallback;
}
const TextureProperty* Material::GetTexture(const std::string& p) const { return FindIn(textures, p); }
// Null means either that the property is missing or that a null cube map was stored; HasProperty
// tells the two apart.
std::shared_ptr<CubeMap> Material::GetCubeMap(const std::string& p) const {
    auto* v = FindIn(cubes, p);
    return v ? *v : nullptr;
}
// Looks only at this material's own maps, so a property that is set just globally gives false even
// though GetFloat would find it.
bool Material::HasProperty(const std::string& p) const {
    return floats.count(p) || colors.count(p) || vectors.count(p) || textures.count(p) || cubes.count(p);
}
std::shared_ptr<Texture2D> Material::MainTexture() const {
    auto* t = GetTexture("_MainTex");
    return t ? t->texture : nullptr;
}

void Material::SetGlobalFloat(const std::string& p, float v) { G().floats[p] = v; }
void Material::SetGlobalColor(const std::string& p, const Color& v) { G().colors[p] = v; }
void Material::SetGlobalVector(const std::string& p, const glm::vec4& v) { G().vectors[p] = v; }
const float* Material::GlobalFloat(const std::string& p) { return FindIn(G().floats, p); }
const Color* Material::GlobalColor(const std::string& p) { return FindIn(G().colors, p); }
const glm::vec4* Material::GlobalVector(const std::string& p) { return FindIn(G().vectors, p); }
// Pointers obtained earlier from GlobalFloat, GlobalColor or GlobalVector dangle after this.
void Material::ClearGlobals() { G() = {}; }

namespace {
// Thrown by the JSON helpers and caught in FromJson. `where` is the place in the document, such as
// "/colors/_Color".
struct Bad {
    std::string where, what;
};

std::string ResPath(const Json& v, const std::string& where) {
    if (!v.is_string()) throw Bad{where, "expected a resource \"res:Path\""};
    std::string p = v.get<std::string>();
    // The prefix is optional: "res:Rocks/Grey" and "Rocks/Grey" both give "Rocks/Grey". It is
    // removed before the check, which sees only the bare path.
    if (p.rfind("res:", 0) == 0) p.erase(0, 4);
    if (!Resources::IsValidPath(p)) throw Bad{where, "not a valid resource path \"" + p + "\""};
    return p;
}

glm::vec2 Vec2(const Json& v, const std::string& where) {
    glm::vec2 out;
    if (!v.is_array() || v.size() != 2 || !JsonTo(v[0], out.x) || !JsonTo(v[1], out.y))
        throw Bad{where, "expected [x, y] of finite numbers"};
    return out;
}

const Json& Section(const Json& data, const char* key) {
    // Static because a reference to it is returned. A missing section then reads as an empty one
    // and the caller's loop simply does not run, while a section of the wrong type is an error.
    static const Json empty = Json::object();
    auto it = data.find(key);
    if (it == data.end()) return empty;
    if (!it->is_object()) throw Bad{std::string("/") + key, "expected an object of named properties"};
    return *it;
}
}  // namespace

// Works on a fresh material and returns it only when every section has passed, so a caller never
// sees one that is half filled in. The first problem found ends the work.
std::shared_ptr<Material> Material::FromJson(const Json& data, const std::string& source, std::string& error) {
    auto m = std::make_shared<Material>();
    try {
        if (!data.is_object()) throw Bad{"/", "expected a material object"};
        // Unknown keys are refused so that a slip such as "color" for "colors" gives an error
        // instead of a material that quietly lacks its colours.
        for (auto it = data.begin(); it != data.end(); ++it) {
            static const char* known[] = {"name", "shader", "renderQueue", "colors", "floats", "vectors", "textures",
                                          "cubemaps"};
            bool ok = false;
            for (const char* k : known) ok |= it.key() == k;
            if (!ok) throw Bad{"/" + it.key(), "unknown material key"};
        }
        if (!data.contains("shader") || !data["shader"].is_string()) throw Bad{"/shader", "expected a shader name"};
        std::string shaderName = data["shader"].get<std::string>();
        if (!m->SetShader(shaderName)) {
            std::string names;
            // Lists every shader name in the error, so the right one can be picked without opening
            // the code.
            for (auto& s : AllShaders()) names += (names.empty() ? "" : ", ") + s.name;
            throw Bad{"/shader", "unknown shader \"" + shaderName + "\" (we have " + names + ")"};
        }
        auto slash = source.find_last_of('/');
        m->name = data.value("name", slash == std::string::npos ? source : source.substr(slash + 1));
        // Cuts at the first dot, so "props/Rock.mat.json" becomes "Rock". A name given in the data
        // keeps its dots.
        if (auto dot = m->name.find('.'); dot != std::string::npos && !data.contains("name")) m->name.erase(dot);
        if (data.contains("renderQueue")) {
            // The integer test comes first because a value written as 2000.0 is parsed as floating
            // point, and is refused. A negative number passes but acts as unset: RenderQueue()
            // then uses the shader's queue.
            if (!data["renderQueue"].is_number_integer() || !JsonTo(data["renderQueue"], m->renderQueue))
                throw Bad{"/renderQueue", "expected a whole number"};
        }
        const Json& colors = Section(data, "colors");
        for (auto it = colors.begin(); it != colors.end(); ++it) {
            std::string where = "/colors/" + it.key();
            // A value that is not a string becomes nullopt, so it shares the error below with a
            // string that is no valid colour.
            auto c = it->is_string() ? Color::FromHex(it->get<std::string>()) : std::nullopt;
            if (!c) throw Bad{where, "expected a colour \"#rrggbb\" or \"#rrggbbaa\""};
            m->colors[it.key()] = *c;
        }
        const Json& floats = Section(data, "floats");
        for (auto it = floats.begin(); it != floats.end(); ++it) {
            float f = 0;
            if (!JsonTo(*it, f)) throw Bad{"/floats/" + it.key(), "expected a number"};
            m->floats[it.key()] = f;
        }
        const Json& vectors = Section(data, "vectors");
        for (auto it = vectors.begin(); it != vectors.end(); ++it) {
            const Json& v = *it;
            bool ok = v.is_array() && v.size() >= 2 && v.size() <= 4;
            // Components that are not given stay 0: [1, 2] gives (1, 2, 0, 0).
            glm::vec4 out(0);
            for (size_t i = 0; ok && i < v.size(); ++i) ok = JsonTo(v[i], out[static_cast<int>(i)]);
            if (!ok) throw Bad{"/vectors/" + it.key(), "expected 2 to 4 numbers"};
            m->vectors[it.key()] = out;
        }
        const Json& textures = Section(data, "textures");
        for (auto it = textures.begin(); it != textures.end(); ++it) {
            std::string where = "/textures/" + it.key();
            // Starts with offset 0, 0 and scale 1, 1, which the short string form keeps and the
            // object form may replace.
            TextureProperty tp;
            std::string path;
            bool repeat = false, mipmaps = false;
            if (it->is_string()) {
                path = ResPath(*it, where);
            } else if (it->is_object()) {
                if (!it->contains("texture")) throw Bad{where + "/texture", "expected a resource \"res:Path\""};
                path = ResPath((*it)["texture"], where + "/texture");
                if (it->contains("offset")) tp.offset = Vec2((*it)["offset"], where + "/offset");
                if (it->contains("scale")) tp.scale = Vec2((*it)["scale"], where + "/scale");
                if (it->contains("wrap")) {
                    const Json& w = (*it)["wrap"];
                    if (!w.is_string() || (w != "clamp" && w != "repeat"))
                        throw Bad{where + "/wrap", "expected \"clamp\" or \"repeat\""};
                    repeat = w == "repeat";
                }
                if (it->contains("mipmaps")) {
                    if (!(*it)["mipmaps"].is_boolean()) throw Bad{where + "/mipmaps", "expected true or false"};
                    mipmaps = (*it)["mipmaps"].get<bool>();
                }
            } else {
                throw Bad{where, "expected \"res:Path\" or { \"texture\", \"offset\", \"scale\" }"};
            }
            tp.texture = Resources::Load<Texture2D>(path);
            if (!tp.texture) throw Bad{where, "no picture at \"" + path + "\""};
            // Each such use builds its own texture from level 0, so two materials that repeat the
            // same picture hold two copies of it.
            if (repeat || mipmaps) {
                // Sampling options belong to this use; keep the shared picture untouched.
                auto copy = std::make_shared<Texture2D>(tp.texture->Level(0), mipmaps);
                copy->name = tp.texture->name;
                copy->wrap = repeat ? WrapMode::Repeat : WrapMode::Clamp;
                // Trilinear filtering blends between mip levels, so it is set only when the copy
                // has them.
                if (mipmaps) copy->filter = FilterMode::Trilinear;
                tp.texture = copy;
            }
            m->textures[it.key()] = tp;
        }
        const Json& cubes = Section(data, "cubemaps");
        for (auto it = cubes.begin(); it != cubes.end(); ++it) {
            std::string where = "/cubemaps/" + it.key();
            std::string path = ResPath(*it, where);
            auto cube = Resources::Load<CubeMap>(path);
            if (!cube) throw Bad{where, "no cube map at \"" + path + "\""};
            m->cubes[it.key()] = cube;
        }
    } catch (const Bad& b) {
        // Gives, for example, "Rock.mat.json: /floats/_Gloss: expected a number".
        error = source + ": " + b.where + ": " + b.what;
        return nullptr;
    }
    return m;
}

// The two steps share an untyped pointer: read returns the parsed Json and finish casts it back,
// so a change of type in one must be made in the other.
ResourceLoader Material::MakeLoader() {
    ResourceLoader l;
    l.extensions = {".mat.json"};
    l.read = [](const ResourceFile&, std::vector<uint8_t>&& bytes, std::string& error) -> std::shared_ptr<void> {
        // Parsed here; textures load in `finish` on the main thread.
        Json j = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
        // With exceptions turned off in the parse call, bad JSON comes back as a discarded value,
        // which has to be tested for here.
        if (j.is_discarded()) {
            error = "not valid JSON";
            return nullptr;
        }
        return std::make_shared<Json>(std::move(j));
    };
    l.finish = [](const ResourceFile& file, std::shared_ptr<void> read, std::string& error) -> std::shared_ptr<void> {
        auto m = FromJson(*std::static_pointer_cast<Json>(read), file.file, error);
        // The resource system names the file itself.
        if (error.rfind(file.file + ": ", 0) == 0) error.erase(0, file.file.size() + 2);
        return m;
    };
    return l;
}

}  // namespace engine::render
