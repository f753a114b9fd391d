/*
 * Turns a JSON mesh recipe into a Mesh. Text is parsed, then BuildPart reads each entry of "parts"
 * in turn, sets up a PartBuilder with its placement and colours, and hands it to the function for
 * that shape. The shape functions work in local space and send their faces through the builder,
 * which transforms them and appends them to the one shared mesh. A Reader pairs each JSON value
 * with its path, so a bad value throws a RecipeError naming the place; BuildMeshFromJson catches
 * it and returns null with a message.
 */
#include "engine/render/MeshRecipe.h"

#include <cmath>
#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/quaternion.hpp>
#include <optional>
#include <stdexcept>

#include "engine/resources/Resources.h"
#include "engine/scene/Transform.h"
#include "engine/io/JsonRead.h"

namespace engine::render {

namespace {

using Json = nlohmann::ordered_json;

// A bad recipe: where and what.
struct RecipeError : std::runtime_error {
    std::string where;
    RecipeError(std::string w, const std::string& what) : std::runtime_error(what), where(std::move(w)) {}
};

// A JSON value with its path from the root. It holds a reference, so the document must outlive it.
// Going down with At extends the path: parts, 0 and size give /parts/0/size. Number, Int and Vec
// with a key return the fallback when the key is absent, and throw when it is present but wrong.
struct Reader {
    const Json& j;
    std::string path;

    // A missing key throws the JSON library's own exception, which carries no path, so optional
    // keys are tested with Has first.
    Reader At(const std::string& key) const { return {j.at(key), path + "/" + key}; }
    Reader At(size_t i) const { return {j.at(i), path + "/" + std::to_string(i)}; }
    bool Has(const std::string& key) const { return j.is_object() && j.contains(key); }
    [[noreturn]] void Fail(const std::string& what) const { throw RecipeError(path.empty() ? "/" : path, what); }

    float Number() const {
        float v = 0;
        if (!j.is_number()) Fail("expected a number");
        if (!JsonTo(j, v)) Fail("expected a number within range");
        return v;
    }
    // Only a value from the recipe is checked against the range, ends included; the fallback is
    // returned as it is.
    float Number(const std::string& key, float fallback, float lo = -1e9f, float hi = 1e9f) const {
        if (!Has(key)) return fallback;
        Reader r = At(key);
        float v = r.Number();
        if (v < lo || v > hi) r.Fail("must be between " + Fmt(lo) + " and " + Fmt(hi));
        return v;
    }
    int Int(const std::string& key, int fallback, int lo, int hi) const {
        if (!Has(key)) return fallback;
        Reader r = At(key);
        int v = 0;
        // 12.0 is refused as well as 12.5, because the JSON library stores both as floating point.
        if (!r.j.is_number_integer() || !JsonTo(r.j, v))
            r.Fail("must be a whole number between " + std::to_string(lo) + " and " + std::to_string(hi));
        if (v < lo || v > hi) r.Fail("must be between " + std::to_string(lo) + " and " + std::to_string(hi));
        return v;
    }
    template <int N>
    glm::vec<N, float> Vec() const {
        if (!j.is_array() || j.size() != N) Fail("expected an array of " + std::to_string(N) + " numbers");
        glm::vec<N, float> v;
        // Reading through At gives a bad element its own path, such as /parts/0/size/1.
        for (int i = 0; i < N; ++i) v[i] = At(static_cast<size_t>(i)).Number();
        return v;
    }
    template <int N>
    glm::vec<N, float> Vec(const std::string& key, glm::vec<N, float> fallback) const {
        return Has(key) ? At(key).template Vec<N>() : fallback;
    }
    Color Colour() const {
        if (!j.is_string()) Fail("expected a colour \"#rrggbb\" or \"#rrggbbaa\"");
        auto c = Color::FromHex(j.get<std::string>());
        if (!c) Fail("expected a colour \"#rrggbb\" or \"#rrggbbaa\", not \"" + j.get<std::string>() + "\"");
        return *c;
    }
    std::vector<Color> Colours() const {
        if (!j.is_array()) Fail("expected an array of colours");
        std::vector<Color> out;
        for (size_t i = 0; i < j.size(); ++i) out.push_back(At(i).Colour());
        return out;
    }
    // to_string writes six decimals, too many for a message: 0.500000 becomes 0.5, and 256.000000
    // loses its zeros and then the point. Zeros before the point stay, because the point ends the
    // search.
    static std::string Fmt(float v) {
        std::string s = std::to_string(v);
        s.erase(s.find_last_not_of('0') + 1);
        if (!s.empty() && s.back() == '.') s.pop_back();
        return s;
    }
};

// Appends faces of one part: positions are transformed, every triangle is wound to face along
// its vertices' normals, and each face takes the next per-face colour.
struct PartBuilder {
    Mesh& mesh;
    glm::mat4 xf{1};
    // Must be the inverse transpose of the 3x3 part of `xf`, so the two are set together.
    glm::mat3 nxf{1};
    Color color = Color::White();
    std::vector<Color> faceColors;
    // Unset means the day colour serves at night too.
    std::optional<Color> night;
    std::vector<Color> nightFaceColors;
    uint32_t subMesh = 0;
    // Counts faces within the part, including those skipped for having no area, so the colours of
    // later faces do not shift when one collapses.
    int face = 0;
    bool inside = false;  // faces turned inwards: a ring or dome seen from within

    // The list repeats and wins over the single colour: two entries on the six faces of a box
    // alternate 0 1 0 1 0 1.
    Color FaceColor() const { return faceColors.empty() ? color : faceColors[face % faceColors.size()]; }
    std::optional<Color> FaceNight() const {
        if (!nightFaceColors.empty()) return nightFaceColors[face % nightFaceColors.size()];
        return night;
    }

    // Appends one entry to each channel the builder uses, which keeps them parallel, and returns
    // the new index. The night colour is split over two uv channels, red and green in uv[1] and
    // blue in uv[2].x.
    uint32_t Vertex(const glm::vec3& p, const glm::vec3& n, const glm::vec2& uv, const Color& c,
                    const std::optional<Color>& nightColor) {
        mesh.vertices.push_back(glm::vec3(xf * glm::vec4(p, 1)));
        // Turning the normal is enough to show the inner side, because Tri winds the triangle to
        // match it.
        glm::vec3 wn = inside ? -(nxf * n) : nxf * n;
        float len = glm::length(wn);
        mesh.normals.push_back(len > 1e-12f ? wn / len : glm::vec3(0, 1, 0));
        mesh.colors.push_back(c);
        mesh.uv[0].push_back(uv);
        Color nc = nightColor.value_or(c);
        mesh.uv[1].push_back({nc.r, nc.g});
        mesh.uv[2].push_back({nc.b, 0});
        return static_cast<uint32_t>(mesh.vertices.size() - 1);
    }
    // Compares the triangle's geometric normal with the sum of its vertices' normals and swaps two
    // corners when they disagree. It uses transformed positions, so mirroring scales and `inside`
    // need no case of their own. The three vertices must have been appended already.
    void Tri(uint32_t a, uint32_t b, uint32_t c) {
        const auto& v = mesh.vertices;
        glm::vec3 facing = glm::cross(v[b] - v[a], v[c] - v[a]);
        glm::vec3 wanted = mesh.normals[a] + mesh.normals[b] + mesh.normals[c];
        if (mesh.subMeshes.size() <= subMesh) mesh.subMeshes.resize(subMesh + 1);
        auto& out = mesh.subMeshes[subMesh].indices;
        if (glm::dot(facing, wanted) < 0) std::swap(b, c);
        out.insert(out.end(), {a, b, c});
    }
    // A flat quad a-b-c-d (in loop order) facing `outward` (local space).
    void Quad(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c, const glm::vec3& d, glm::vec3 outward,
              glm::vec2 uvA = {0, 0}, glm::vec2 uvB = {1, 0}, glm::vec2 uvC = {1, 1}, glm::vec2 uvD = {0, 1}) {
        // When a, b and c lie on one line, the other half, a-c-d, may still have an area and gives
        // the normal.
        glm::vec3 n = glm::cross(b - a, c - a);
        if (glm::length(n) < 1e-12f) n = glm::cross(c - a, d - a);
        if (glm::length(n) < 1e-12f) {
            ++face;
            return;  // degenerate
        }
        n = glm::normalize(n);
        // `outward` only chooses between the two sides, so a rough direction of any length will do
        // unless it lies in the face's own plane.
        if (glm::dot(n, outward) < 0) n = -n;
        Color col = FaceColor();
        auto nc = FaceNight();
        // Each quad has four vertices of its own; sharing them with a neighbour would force one
        // normal and one colour on both faces.
        uint32_t ia = Vertex(a, n, uvA, col, nc), ib = Vertex(b, n, uvB, col, nc), ic = Vertex(c, n, uvC, col, nc),
                 id = Vertex(d, n, uvD, col, nc);
        Tri(ia, ib, ic);
        Tri(ia, ic, id);
        ++face;
    }
    void Triangle(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c, glm::vec3 outward) {
        glm::vec3 n = glm::cross(b - a, c - a);
        if (glm::length(n) < 1e-12f) {
            ++face;
            return;
        }
        n = glm::normalize(n);
        if (glm::dot(n, outward) < 0) n = -n;
        Color col = FaceColor();
        auto nc = FaceNight();
        // C++ does not fix the order of these three calls. That can change the numbering but not
        // the triangle, as each call returns its own index.
        Tri(Vertex(a, n, {0, 0}, col, nc), Vertex(b, n, {1, 0}, col, nc), Vertex(c, n, {0.5f, 1}, col, nc));
        ++face;
    }
};

void Box(PartBuilder& b, const Reader& r) {
    // `size` is the full edge length; P takes the signs of a corner and scales them by the half
    // size. The order of the quads is also the order in which `faceColors` are given out.
    glm::vec3 h = r.Vec<3>("size", glm::vec3(1)) * 0.5f;
    auto P = [&](float x, float y, float z) { return glm::vec3(x * h.x, y * h.y, z * h.z); };
    // +x, -x, +y, -y, +z, -z
    b.Quad(P(1, -1, -1), P(1, 1, -1), P(1, 1, 1), P(1, -1, 1), {1, 0, 0});
    b.Quad(P(-1, -1, 1), P(-1, 1, 1), P(-1, 1, -1), P(-1, -1, -1), {-1, 0, 0});
    b.Quad(P(-1, 1, -1), P(-1, 1, 1), P(1, 1, 1), P(1, 1, -1), {0, 1, 0});
    b.Quad(P(-1, -1, 1), P(-1, -1, -1), P(1, -1, -1), P(1, -1, 1), {0, -1, 0});
    b.Quad(P(1, -1, 1), P(1, 1, 1), P(-1, 1, 1), P(-1, -1, 1), {0, 0, 1});
    b.Quad(P(-1, -1, -1), P(-1, 1, -1), P(1, 1, -1), P(1, -1, -1), {0, 0, -1});
}

// A ramp rising along +z: full bottom, a vertical back face at +z, the slope facing up and back.
void Wedge(PartBuilder& b, const Reader& r) {
    // Faces are counted bottom, back, slope, -x side, +x side, so the fourth entry of `faceColors`
    // paints the -x side.
    glm::vec3 h = r.Vec<3>("size", glm::vec3(1)) * 0.5f;
    glm::vec3 bl(-h.x, -h.y, -h.z), br(h.x, -h.y, -h.z), fl(-h.x, -h.y, h.z), fr(h.x, -h.y, h.z);
    glm::vec3 tl(-h.x, h.y, h.z), tr(h.x, h.y, h.z);
    b.Quad(bl, fl, fr, br, {0, -1, 0});                       // bottom
    b.Quad(fl, tl, tr, fr, {0, 0, 1});                        // back
    // Square to the slope's direction: for size (1, 1, 2) the slope runs along (0, 1, 2) and the
    // outward vector is (0, 2, -1), whose dot product is 2 - 2 = 0.
    b.Quad(bl, tl, tr, br, glm::vec3(0, 2 * h.z, -2 * h.y));  // slope
    b.Triangle(bl, fl, tl, {-1, 0, 0});
    b.Triangle(br, fr, tr, {1, 0, 0});
}

// Cylinder and cone along y, centred: `topRadius` 0 makes a cone.
void Round(PartBuilder& b, float radius, float topRadius, float height, int segments, bool caps, bool smooth) {
    // Goes round the side first, then fans out the ends. Faces are counted in that order: a capped
    // cylinder of 12 segments has its side in 0 to 11, the bottom in 12 to 23 and the top in 24 to
    // 35.
    float h = height * 0.5f;
    const float step = glm::two_pi<float>() / segments;
    auto ring = [&](float rad, float y, int i) {
        float a = i * step;
        return glm::vec3(std::cos(a) * rad, y, std::sin(a) * rad);
    };
    for (int i = 0; i < segments; ++i) {
        glm::vec3 a = ring(radius, -h, i), c = ring(radius, -h, i + 1);
        glm::vec3 bt = ring(topRadius, h, i), d = ring(topRadius, h, i + 1);
        glm::vec3 mid = glm::normalize(glm::vec3(std::cos((i + 0.5f) * step), 0, std::sin((i + 0.5f) * step)));
        float u0 = float(i) / segments, u1 = float(i + 1) / segments;
        if (smooth) {
            // The y part tilts the normal square to the side: radius 0.5 to 0 over height 1 gives
            // 0.5. The floor avoids dividing by zero, as a recipe may give height 0.
            float slope = (radius - topRadius) / std::max(height, 1e-6f);
            auto n = [&](int k) {
                return glm::normalize(glm::vec3(std::cos(k * step), slope, std::sin(k * step)));
            };
            Color col = b.FaceColor();
            auto nc = b.FaceNight();
            // Neighbouring segments repeat the edge vertices with the same normals. Shading runs
            // on smoothly, while each segment can have its own face colour and u can reach 1 at
            // the seam instead of falling back to 0.
            uint32_t ia = b.Vertex(a, n(i), {u0, 0}, col, nc), ic = b.Vertex(c, n(i + 1), {u1, 0}, col, nc);
            uint32_t ib = b.Vertex(bt, n(i), {u0, 1}, col, nc), id = b.Vertex(d, n(i + 1), {u1, 1}, col, nc);
            if (topRadius > 0) {
                b.Tri(ia, ib, id);
                b.Tri(ia, id, ic);
            } else {
                // At the tip of a cone ib and id are one point, so this triangle covers the whole
                // segment.
                b.Tri(ia, ib, ic);
            }
            ++b.face;
        } else if (topRadius > 0) {
            b.Quad(a, bt, d, c, mid, {u0, 0}, {u0, 1}, {u1, 1}, {u1, 0});
        } else {
            b.Triangle(a, bt, c, mid + glm::vec3(0, radius / std::max(height, 1e-6f), 0));
        }
    }
    if (caps) {
        for (int i = 0; i < segments; ++i) b.Triangle(glm::vec3(0, -h, 0), ring(radius, -h, i), ring(radius, -h, i + 1), {0, -1, 0});
        if (topRadius > 0)
            for (int i = 0; i < segments; ++i) b.Triangle(glm::vec3(0, h, 0), ring(topRadius, h, i), ring(topRadius, h, i + 1), {0, 1, 0});
    }
}

// A sphere (or a capsule when `cylinder` > 0: the two halves pulled apart along y).
void Sphere(PartBuilder& b, float radius, float cylinder, int segments, int rings, bool smooth) {
    // `band` is the strip being drawn, not the ring, and decides which half of a capsule the point
    // moves with. With 8 rings the equator, ring 4, sits at +cylinder / 2 for strip 3 and at
    // -cylinder / 2 for strip 4. That leaves the gap which the straight middle fills.
    auto point = [&](int ring, int seg, glm::vec3& n, int band) {
        float v = glm::pi<float>() * ring / rings;  // 0 top .. pi bottom
        float u = glm::two_pi<float>() * seg / segments;
        n = glm::vec3(std::sin(v) * std::cos(u), std::cos(v), std::sin(v) * std::sin(u));
        glm::vec3 p = n * radius;
        if (cylinder > 0) p.y += (band * 2 < rings) ? cylinder * 0.5f : -cylinder * 0.5f;
        return p;
    };
    // A capsule has an even ring count so the equator splits the halves; its straight middle follows.
    for (int ring = 0; ring < rings; ++ring) {
        for (int seg = 0; seg < segments; ++seg) {
            glm::vec3 na, nb, nc, nd;
            glm::vec3 a = point(ring, seg, na, ring), bq = point(ring, seg + 1, nb, ring);
            glm::vec3 c = point(ring + 1, seg + 1, nc, ring), d = point(ring + 1, seg, nd, ring);
            glm::vec2 ua(float(seg) / segments, 1 - float(ring) / rings), ub(float(seg + 1) / segments, ua.y);
            glm::vec2 uc(ub.x, 1 - float(ring + 1) / rings), ud(ua.x, uc.y);
            if (smooth) {
                Color col = b.FaceColor();
                auto nn = b.FaceNight();
                uint32_t ia = b.Vertex(a, na, ua, col, nn), ib = b.Vertex(bq, nb, ub, col, nn);
                uint32_t ic = b.Vertex(c, nc, uc, col, nn), id = b.Vertex(d, nd, ud, col, nn);
                // The strip at each pole has two corners in one point, so one triangle of each
                // quad has no area: a-b-c at the top, a-c-d at the bottom.
                if (ring != 0) b.Tri(ia, ib, ic);
                if (ring != rings - 1) b.Tri(ia, ic, id);
                ++b.face;
            } else {
                glm::vec3 out = na + nb + nc + nd;
                // With at least 2 rings, the top and bottom strips are different ones, and each
                // needs just one triangle per segment.
                if (ring == 0) {
                    b.Triangle(a, c, d, out);
                } else if (ring == rings - 1) {
                    b.Triangle(a, bq, c, out);
                } else {
                    b.Quad(a, bq, c, d, out, ua, ub, uc, ud);
                }
            }
        }
    }
    if (cylinder > 0) {
        for (int seg = 0; seg < segments; ++seg) {
            float u0 = glm::two_pi<float>() * seg / segments, u1 = glm::two_pi<float>() * (seg + 1) / segments;
            glm::vec3 n0(std::cos(u0), 0, std::sin(u0)), n1(std::cos(u1), 0, std::sin(u1));
            float h = cylinder * 0.5f;
            // These strips are flat shaded, also when `smooth` is set. They are counted after the
            // halves: 16 segments and 8 rings take faces 0 to 127, so the first strip is face 128.
            // With three or more segments n0 + n1 cannot cancel out.
            b.Quad(n0 * radius + glm::vec3(0, -h, 0), n0 * radius + glm::vec3(0, h, 0), n1 * radius + glm::vec3(0, h, 0),
                   n1 * radius + glm::vec3(0, -h, 0), n0 + n1);
        }
    }
}

// A flat grid facing up, centred on the origin, with `size` as x by z. Each cell is a quad with
// its own four vertices, so 256 subdivisions make 65536 quads and 262144 vertices, which takes
// 32-bit indices.
void Plane(PartBuilder& b, const Reader& r) {
    glm::vec2 size = r.Vec<2>("size", glm::vec2(1));
    int nx = r.Int("subdivisions", 1, 1, 256);
    for (int z = 0; z < nx; ++z)
        for (int x = 0; x < nx; ++x) {
            // With size 10 and 2 cells, the first cell runs from (0 - 0.5) * 10 = -5 to 0.
            float x0 = (float(x) / nx - 0.5f) * size.x, x1 = (float(x + 1) / nx - 0.5f) * size.x;
            float z0 = (float(z) / nx - 0.5f) * size.y, z1 = (float(z + 1) / nx - 0.5f) * size.y;
            b.Quad({x0, 0, z0}, {x0, 0, z1}, {x1, 0, z1}, {x1, 0, z0}, {0, 1, 0}, {float(x) / nx, float(z) / nx},
                   {float(x) / nx, float(z + 1) / nx}, {float(x + 1) / nx, float(z + 1) / nx},
                   {float(x + 1) / nx, float(z) / nx});
        }
}

// A 2D profile (x right, y up) swept along a path. Faces point to the left of each profile
// segment's direction: list a road surface from left to right, a closed profile clockwise.
void Extrude(PartBuilder& b, const Reader& r) {
    // Builds a right and up frame at each path point, places the profile in it and joins
    // neighbouring copies with quads. The length checks come first because the code below needs
    // two or more points in both lists.
    if (!r.Has("profile")) r.Fail("an extrusion needs a \"profile\"");
    if (!r.Has("path")) r.Fail("an extrusion needs a \"path\"");
    Reader pr = r.At("profile"), pa = r.At("path");
    if (!pr.j.is_array() || pr.j.size() < 2) pr.Fail("expected at least 2 profile points");
    if (!pa.j.is_array() || pa.j.size() < 2) pa.Fail("expected at least 2 path points");
    std::vector<glm::vec2> profile;
    for (size_t i = 0; i < pr.j.size(); ++i) profile.push_back(pr.At(i).Vec<2>());
    std::vector<glm::vec3> path;
    for (size_t i = 0; i < pa.j.size(); ++i) path.push_back(pa.At(i).Vec<3>());
    // Anything but a boolean true counts as false here, without an error, and `caps` takes effect
    // only on a closed profile.
    bool closed = r.Has("closed") && r.At("closed").j.is_boolean() && r.At("closed").j.get<bool>();
    bool caps = closed && r.Has("caps") && r.At("caps").j.is_boolean() && r.At("caps").j.get<bool>();
    glm::vec3 up = r.Vec<3>("up", glm::vec3(0, 1, 0));
    // Optional: the up vector at every path point (a track whose banking is authored), instead of
    // the start's up carried along.
    std::vector<glm::vec3> givenUps;
    if (r.Has("ups")) {
        Reader ur = r.At("ups");
        if (!ur.j.is_array() || ur.j.size() != pa.j.size()) ur.Fail("expected one up vector per path point");
        for (size_t i = 0; i < ur.j.size(); ++i) givenUps.push_back(ur.At(i).Vec<3>());
    }
    std::vector<Color> segmentColors;
    if (r.Has("profileColors")) segmentColors = r.At("profileColors").Colours();

    // Frames along the path, carrying the up vector over (loops keep a continuous twist).
    const size_t n = path.size();
    std::vector<glm::vec3> right(n), ups(n);
    glm::vec3 prevUp = up, prevFwd(0);
    for (size_t i = 0; i < n; ++i) {
        // The tangent spans both neighbours, so it lies between the directions of the two
        // sections; at the ends it follows the one section there is. A path that goes out and
        // comes back to the same point has no tangent at the turn and is refused there.
        glm::vec3 fwd = path[std::min(i + 1, n - 1)] - path[i == 0 ? 0 : i - 1];
        if (glm::length(fwd) < 1e-9f) pa.At(i).Fail("path points must differ");
        fwd = glm::normalize(fwd);
        // Carry the up vector by the turn from the last tangent to this one.
        glm::vec3 u = !givenUps.empty() ? givenUps[i] : i == 0 ? prevUp : glm::rotation(prevFwd, fwd) * prevUp;
        u -= fwd * glm::dot(u, fwd);
        // Nothing is left when up runs along the path, as the default up does on a vertical path.
        // World y is taken then, or z where the tangent itself is close to y.
        if (glm::length(u) < 1e-6f) {
            u = std::abs(fwd.y) < 0.9f ? glm::vec3(0, 1, 0) : glm::vec3(0, 0, 1);
            u -= fwd * glm::dot(u, fwd);
        }
        u = glm::normalize(u);
        // Up along y crossed with forward along z gives right along x.
        right[i] = glm::normalize(glm::cross(u, fwd));
        ups[i] = u;
        prevUp = u;
        prevFwd = fwd;
    }
    auto at = [&](size_t i, const glm::vec2& p) { return path[i] + right[i] * p.x + ups[i] * p.y; };
    // A closed profile also joins its last point to its first: 4 points give 4 segments, against 3
    // when open.
    const size_t segs = closed ? profile.size() : profile.size() - 1;
    // Distance along the path serves as v, so a texture keeps its scale however the points are
    // spaced.
    std::vector<float> along(n, 0);
    for (size_t i = 1; i < n; ++i) along[i] = along[i - 1] + glm::length(path[i] - path[i - 1]);
    for (size_t s = 0; s < segs; ++s) {
        const glm::vec2 p0 = profile[s], p1 = profile[(s + 1) % profile.size()];
        glm::vec2 d = p1 - p0;
        // Left of the segment: (1, 0) gives (0, 1), so a road listed from left to right faces up.
        glm::vec2 left2(-d.y, d.x);
        // The segment colour stands in for the part's own, so it shows only when there are no
        // `faceColors`. Putting the old one back leaves the caps in the part's colour.
        Color saved = b.color;
        if (!segmentColors.empty()) b.color = segmentColors[s % segmentColors.size()];
        for (size_t i = 0; i + 1 < n; ++i) {
            glm::vec3 outward = right[i] * left2.x + ups[i] * left2.y;
            b.Quad(at(i, p0), at(i, p1), at(i + 1, p1), at(i + 1, p0), outward, {0, along[i]}, {1, along[i]},
                   {1, along[i + 1]}, {0, along[i + 1]});
        }
        b.color = saved;
    }
    if (caps) {
        // The frame loop has already refused a zero length for both differences, so they can be
        // normalized.
        glm::vec3 fwd0 = glm::normalize(path[1] - path[0]), fwd1 = glm::normalize(path[n - 1] - path[n - 2]);
        // A fan from the first point fits a profile whose whole outline can be seen from that
        // point, as in a convex shape.
        for (size_t s = 1; s + 1 < profile.size(); ++s) {
            b.Triangle(at(0, profile[0]), at(0, profile[s]), at(0, profile[s + 1]), -fwd0);
            b.Triangle(at(n - 1, profile[0]), at(n - 1, profile[s]), at(n - 1, profile[s + 1]), fwd1);
        }
    }
}

// A grid of heights over x (width) and z (length), centred on x, starting at z = 0.
void Heightfield(PartBuilder& b, const Reader& r) {
    glm::vec2 size = r.Vec<2>("size", glm::vec2(10));
    if (!r.Has("resolution")) r.Fail("a heightfield needs \"resolution\": [columns, rows]");
    Reader res = r.At("resolution");
    glm::vec2 rv = res.Vec<2>();
    int nx = static_cast<int>(rv.x), nz = static_cast<int>(rv.y);
    // The resolution is read as floats; comparing back refuses 2.5, which the cast would cut to 2.
    if (nx < 1 || nz < 1 || nx > 512 || nz > 512 || float(nx) != rv.x || float(nz) != rv.y)
        res.Fail("expected whole numbers of cells between 1 and 512");
    if (!r.Has("heights")) r.Fail("a heightfield needs \"heights\"");
    Reader hr = r.At("heights");
    // Heights sit on cell corners, one more than the cells each way: resolution [2, 3] needs 3 x 4
    // = 12.
    const size_t count = size_t(nx + 1) * (nz + 1);
    if (!hr.j.is_array() || hr.j.size() != count)
        hr.Fail("expected " + std::to_string(count) + " heights ((columns + 1) x (rows + 1))");
    std::vector<float> heights(count);
    for (size_t i = 0; i < count; ++i) heights[i] = hr.At(i).Number();
    // Colour by height: [[height, "#colour"], ...] in rising order.
    std::vector<std::pair<float, Color>> bands;
    if (r.Has("colorByHeight")) {
        Reader cb = r.At("colorByHeight");
        if (!cb.j.is_array()) cb.Fail("expected [[height, colour], ...]");
        for (size_t i = 0; i < cb.j.size(); ++i) {
            Reader e = cb.At(i);
            if (!e.j.is_array() || e.j.size() != 2) e.Fail("expected [height, colour]");
            bands.push_back({e.At(size_t(0)).Number(), e.At(size_t(1)).Colour()});
        }
    }
    auto P = [&](int x, int z) {
        // Heights are listed row by row along x: with 2 columns, x = 1 and z = 2 is entry 2 * 3 +
        // 1 = 7.
        return glm::vec3((float(x) / nx - 0.5f) * size.x, heights[size_t(z) * (nx + 1) + x], float(z) / nz * size.y);
    };
    for (int z = 0; z < nz; ++z)
        for (int x = 0; x < nx; ++x) {
            glm::vec3 a = P(x, z), bq = P(x, z + 1), c = P(x + 1, z + 1), d = P(x + 1, z);
            Color saved = b.color;
            if (!bands.empty()) {
                // A cell takes one colour, chosen by its mean corner height. The last level
                // reached wins, hence the rising order: with levels 0, 5 and 10 a height of 7 gets
                // the second colour. Below the lowest level the first colour applies.
                float h = (a.y + bq.y + c.y + d.y) * 0.25f;
                b.color = bands.front().second;
                for (auto& [level, col] : bands)
                    if (h >= level) b.color = col;
            }
            // Four heights need not lie in one plane, so each triangle gets its own normal and
            // counts as a face of its own.
            b.Triangle(a, bq, c, {0, 1, 0});
            b.Triangle(a, c, d, {0, 1, 0});
            b.color = saved;
        }
}

// Reads the settings all types share, then calls the function for the type. Parts append to the
// mesh in recipe order. When one throws, the vertices already added stay, so the caller must
// discard the mesh.
void BuildPart(Mesh& mesh, const Reader& r, uint32_t subMeshLimit) {
    if (!r.j.is_object()) r.Fail("expected a part object");
    if (!r.Has("type")) r.Fail("a part needs a \"type\"");
    Reader t = r.At("type");
    if (!t.j.is_string()) t.Fail("expected a part type name");
    const std::string type = t.j.get<std::string>();

    // A new builder for each part starts the face count, and with it the face colours, again from
    // zero.
    PartBuilder b{mesh, glm::mat4(1), glm::mat3(1), Color::White(), {}, std::nullopt, {}, 0, 0};
    glm::vec3 pos = r.Vec<3>("position", glm::vec3(0));
    glm::vec3 rot = r.Vec<3>("rotation", glm::vec3(0));
    glm::vec3 scale = r.Vec<3>("scale", glm::vec3(1));
    // Applied from right to left: scale, rotate, move. The scale thus follows the part's own axes
    // and the part turns about its own origin.
    b.xf = glm::translate(glm::mat4(1), pos) * glm::mat4_cast(EulerToQuat(rot)) * glm::scale(glm::mat4(1), scale);
    // Scale (2, 1, 1) doubles x but halves the x of a normal, which keeps it square to slanted
    // faces.
    b.nxf = glm::transpose(glm::inverse(glm::mat3(b.xf)));
    if (r.Has("color")) b.color = r.At("color").Colour();
    if (r.Has("faceColors")) b.faceColors = r.At("faceColors").Colours();
    if (r.Has("night")) b.night = r.At("night").Colour();
    if (r.Has("nightFaceColors")) b.nightFaceColors = r.At("nightFaceColors").Colours();
    b.subMesh = static_cast<uint32_t>(r.Int("subMesh", 0, 0, static_cast<int>(subMeshLimit) - 1));
    if (r.Has("inside")) {
        Reader in = r.At("inside");
        if (!in.j.is_boolean()) in.Fail("expected true or false");
        b.inside = in.j.get<bool>();
    }
    // `smooth` is checked on each type, but only cylinder, cone, sphere and capsule use it.
    bool smoothDefault = type == "sphere" || type == "capsule";
    bool smooth = smoothDefault;
    if (r.Has("smooth")) {
        Reader s = r.At("smooth");
        if (!s.j.is_boolean()) s.Fail("expected true or false");
        smooth = s.j.get<bool>();
    }

    if (type == "box") {
        Box(b, r);
    } else if (type == "wedge") {
        Wedge(b, r);
    } else if (type == "cylinder") {
        float radius = r.Number("radius", 0.5f, 0, 1e6f);
        Round(b, radius, radius, r.Number("height", 1, 0, 1e6f), r.Int("segments", 12, 3, 256), true, smooth);
    } else if (type == "cone") {
        // The fixed 0 is the top radius, which selects the cone branches in Round.
        Round(b, r.Number("radius", 0.5f, 0, 1e6f), 0, r.Number("height", 1, 0, 1e6f), r.Int("segments", 12, 3, 256),
              true, smooth);
    } else if (type == "sphere") {
        Sphere(b, r.Number("radius", 0.5f, 0, 1e6f), 0, r.Int("segments", 16, 3, 256), r.Int("rings", 8, 2, 256),
               smooth);
    } else if (type == "capsule") {
        float radius = r.Number("radius", 0.5f, 0, 1e6f);
        float height = r.Number("height", 2, 0, 1e6f);
        int rings = r.Int("rings", 8, 2, 256);
        // An odd count would put the equator in the middle of a strip, where the halves could not
        // be parted; 7 becomes 8.
        if (rings % 2) rings += 1;
        // `height` includes both round ends: height 2 and radius 0.5 leave a straight part of 1. A
        // height below the diameter leaves none, and the result is a sphere.
        Sphere(b, radius, std::max(0.0f, height - 2 * radius), r.Int("segments", 16, 3, 256), rings, smooth);
    } else if (type == "plane") {
        Plane(b, r);
    } else if (type == "extrude") {
        Extrude(b, r);
    } else if (type == "heightfield") {
        Heightfield(b, r);
    } else {
        t.Fail("unknown part type \"" + type +
               "\" (box, wedge, cylinder, cone, sphere, capsule, plane, extrude, heightfield)");
    }
}

}  // namespace

// Returns the mesh, or null with the source, place and reason in `error`, which is left alone on
// success.
std::shared_ptr<Mesh> BuildMeshFromJson(const Json& recipe, const std::string& source, std::string& error) {
    auto mesh = std::make_shared<Mesh>();
    try {
        Reader root{recipe, ""};
        if (!recipe.is_object()) root.Fail("expected a mesh recipe object");
        if (root.Has("name")) {
            Reader n = root.At("name");
            if (!n.j.is_string()) n.Fail("expected a name");
            mesh->name = n.j.get<std::string>();
        } else {
            // Falls back to the last part of the source: props/tree.mesh.json gives
            // tree.mesh.json.
            auto slash = source.find_last_of('/');
            mesh->name = slash == std::string::npos ? source : source.substr(slash + 1);
        }
        int subMeshes = root.Int("subMeshes", 8, 1, 64);
        if (!root.Has("parts")) root.Fail("a mesh recipe needs \"parts\"");
        Reader parts = root.At("parts");
        if (!parts.j.is_array()) parts.Fail("expected an array of parts");
        for (size_t i = 0; i < parts.j.size(); ++i) BuildPart(*mesh, parts.At(i), static_cast<uint32_t>(subMeshes));
        // The number limits the slots parts may use. When the recipe states it, it is also the
        // least number of slots: 4, with parts in slot 0 only, adds empty slots 1 to 3.
        if (root.Has("subMeshes") && mesh->subMeshes.size() < static_cast<size_t>(subMeshes))
            mesh->subMeshes.resize(subMeshes);
        if (root.Has("readable")) {
            Reader rd = root.At("readable");
            if (!rd.j.is_boolean()) rd.Fail("expected true or false");
            if (!rd.j.get<bool>()) mesh->MarkNoLongerReadable();
        }
    } catch (const RecipeError& e) {
        // This type is caught ahead of its base std::exception, whose handler below has no path to
        // report.
        error = source + ": " + e.where + ": " + e.what();
        return nullptr;
    } catch (const std::exception& e) {
        error = source + ": " + e.what();
        return nullptr;
    }
    // Chosen by the final total, once all parts are in, with the same limit as in Validate and
    // Combine.
    mesh->indexFormat = mesh->vertices.size() > 65536 ? IndexFormat::UInt32 : IndexFormat::UInt16;
    mesh->RecalculateBounds();
    return mesh;
}

// The last argument of parse turns exceptions off, so bad text comes back as a discarded value and
// is reported like other errors.
std::shared_ptr<Mesh> BuildMeshFromText(const std::string& text, const std::string& source, std::string& error) {
    Json recipe = Json::parse(text, nullptr, false);
    if (recipe.is_discarded()) {
        error = source + ": not valid JSON";
        return nullptr;
    }
    return BuildMeshFromJson(recipe, source, error);
}

// The reader treats the bytes as JSON text and hands the mesh back as an untyped pointer, null
// when the recipe is bad. The file's name goes in as the source, so it leads each message and is
// cut off again afterwards.
ResourceLoader Mesh::MakeLoader() {
    ResourceLoader l;
    l.extensions = {".mesh.json"};
    l.read = [](const ResourceFile& file, std::vector<uint8_t>&& bytes, std::string& error) -> std::shared_ptr<void> {
        auto mesh = BuildMeshFromText(std::string(bytes.begin(), bytes.end()), file.file, error);
        // The resource system names the file itself.
        if (error.rfind(file.file + ": ", 0) == 0) error.erase(0, file.file.size() + 2);
        return mesh;
    };
    return l;
}

}  // namespace engine::render
