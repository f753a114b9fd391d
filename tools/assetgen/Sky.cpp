// "sky" recipes: the six faces of a cube map (gradient, sun, clouds, stars) and its .cubemap.json.
#include <cmath>

#include "Kinds.h"

namespace assetgen {

namespace {

// Renders a sky as six square pictures by turning each texel into a unit direction and colouring
// it from that direction alone, so neighbouring faces meet without a seam. The layers go on in a
// fixed order, each mixed over the last: gradient, stars, clouds, sun. The static object at the
// end puts the generator in the kind table before main starts, and main then calls it with a
// parsed recipe. The settings of all layers are read before the first face is drawn.
struct V3 {
    float x, y, z;
};
// The vector must not be zero, since its length is the divisor. The directions from FaceDirection
// meet this, as one component is 1 or -1.
V3 Norm(V3 v) {
    float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return {v.x / l, v.y / l, v.z / l};
}
Rgba Mix(Rgba a, Rgba b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// The world direction of a face texel, as the sky shader samples it (s right, t down the picture).
V3 FaceDirection(int face, float s, float t) {
    // The face numbers match the order of `names` in GenerateSky. The centre of face 4 (s = 0, t =
    // 0) gives (0, 0, 1), and its top row, where t is near -1, looks upwards because y is -t.
    switch (face) {
        case 0: return {1, -t, -s};   // +x
        case 1: return {-1, -t, s};   // -x
        case 2: return {s, 1, t};     // +y
        case 3: return {s, -1, -t};   // -y
        case 4: return {s, -t, 1};    // +z
        default: return {-s, -t, -1};  // -z
    }
}

void GenerateSky(const Json& r, const std::filesystem::path& outRoot) {
    const std::string output = OutputOf(r);
    int size = int(NumberAt(r, "size", 128));
    if (size < 4 || size > 2048) throw RecipeError{"/size", "must be between 4 and 2048"};
    Rgba zenith = ColourAt(r, "zenith", {0.25f, 0.45f, 0.85f, 1});
    Rgba horizon = ColourAt(r, "horizon", {0.75f, 0.85f, 0.95f, 1});
    Rgba ground = ColourAt(r, "ground", {0.4f, 0.45f, 0.5f, 1});
    float curve = NumberAt(r, "curve", 0.6f);

    bool sun = r.contains("sun");
    V3 sunDir{0, 1, 0};
    Rgba sunColour{1, 1, 0.9f, 1};
    float sunSize = 0.03f, glow = 0.2f;
    if (sun) {
        const Json& s = r["sun"];
        if (!s.is_object()) throw RecipeError{"/sun", "expected an object"};
        if (s.contains("direction")) {
            const Json& d = s["direction"];
            if (!d.is_array() || d.size() != 3) throw RecipeError{"/sun/direction", "expected [x, y, z]"};
            // Unit length makes the dot product with a texel's direction the cosine of the angle
            // between them.
            sunDir = Norm({d[0].get<float>(), d[1].get<float>(), d[2].get<float>()});
        }
        if (s.contains("color")) sunColour = ParseColour(s["color"], "/sun/color");
        sunSize = s.value("size", sunSize);
        glow = s.value("glow", glow);
    }
    bool clouds = r.contains("clouds");
    Rgba cloudColour{1, 1, 1, 1};
    float cover = 0.5f, scale = 3;
    uint32_t cloudSeed = 1;
    if (clouds) {
        const Json& c = r["clouds"];
        if (!c.is_object()) throw RecipeError{"/clouds", "expected an object"};
        if (c.contains("color")) cloudColour = ParseColour(c["color"], "/clouds/color");
        cover = c.value("cover", cover);
        scale = c.value("scale", scale);
        cloudSeed = c.value("seed", 1u);
    }
    bool stars = r.contains("stars");
    float density = 0.002f;
    uint32_t starSeed = 2;
    if (stars) {
        const Json& st = r["stars"];
        if (!st.is_object()) throw RecipeError{"/stars", "expected an object"};
        density = st.value("density", density);
        starSeed = st.value("seed", 2u);
    }

    // "faces": "numbered" writes six JPEG faces 0 to 5 into the output folder instead of a cube map.
    const bool numbered = r.value("faces", std::string()) == "numbered";
    static const char* names[6] = {"px", "nx", "py", "ny", "pz", "nz"};
    std::string leaf = output.substr(output.find_last_of('/') + 1);
    Json faces = Json::object();
    // One buffer serves all six faces, as each face overwrites every texel.
    std::vector<uint8_t> px(size_t(size) * size * 4);
    for (int f = 0; f < 6; ++f) {
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                // Samples texel centres: with size 4 the columns fall at -0.75, -0.25, 0.25 and
                // 0.75.
                float s = (x + 0.5f) / size * 2 - 1, t = (y + 0.5f) / size * 2 - 1;
                V3 d = Norm(FaceDirection(f, s, t));
                // Both halves start from the horizon colour at y = 0, so they join without a line.
                // A `curve` below 1 puts most of the change low down: at y = 0.1 the default 0.6
                // is already a quarter of the way to the zenith.
                Rgba c = d.y >= 0 ? Mix(horizon, zenith, std::pow(d.y, curve)) : Mix(horizon, ground, std::pow(-d.y, 0.5f));
                if (stars && d.y > 0.05f) {
                    // Stars: sparse bright cells on a fine grid of directions.
                    float cell = 180;
                    // Whole-number coordinates make Noise3 return the plain hash of one lattice
                    // point, so a whole cell shares one value.
                    float h = Noise3(std::floor(d.x * cell), std::floor(d.y * cell), std::floor(d.z * cell), starSeed);
                    // The default density 0.002 gives a threshold of 0.92. Density 0 gives 1,
                    // which no hash exceeds, so the division below is not reached.
                    if (h > 1 - density * 40) {
                        float b = (h - (1 - density * 40)) / (density * 40);
                        c = Mix(c, {1, 1, 1, 1}, std::min(1.0f, 0.4f + b) * std::min(1.0f, d.y * 4));
                    }
                }
                if (clouds && d.y > 0.02f) {
                    // Projects the direction onto a flat layer overhead. The added 0.15 keeps the
                    // divisor away from zero near the horizon.
                    float u = d.x / (d.y + 0.15f), v = d.z / (d.y + 0.15f);
                    float n = Fbm(u * scale * 0.5f, v * scale * 0.5f, 0.5f, cloudSeed, 5);
                    // With cover 0.5, noise up to 0.5 is clear sky, 0.575 is half cloud and 0.65
                    // is full cloud. The last factor fades clouds out towards the horizon.
                    float k = std::clamp((n - (1 - cover)) / 0.15f, 0.0f, 1.0f) * std::min(1.0f, d.y * 6);
                    c = Mix(c, cloudColour, k * cloudColour.a);
                }
                if (sun) {
                    float cosA = d.x * sunDir.x + d.y * sunDir.y + d.z * sunDir.z;
                    // Rounding can push the cosine just past 1, where acos would give NaN.
                    float a = std::acos(std::clamp(cosA, -1.0f, 1.0f));
                    float disc = a < sunSize ? 1.0f : 0.0f;
                    // Angles are in radians. The default glow 0.2 gives a falloff of 0.05, so the
                    // halo drops from 0.6 at the centre to about 0.22 at that angle.
                    float halo = glow > 0 ? std::exp(-a / std::max(glow * 0.25f, 1e-3f)) * 0.6f : 0.0f;
                    c = Mix(c, sunColour, std::min(1.0f, disc + halo) * sunColour.a);
                }
                size_t i = (size_t(y) * size + x) * 4;
                px[i] = Byte(c.r);
                px[i + 1] = Byte(c.g);
                px[i + 2] = Byte(c.b);
                px[i + 3] = 255;
            }
        if (numbered) {
            // A theme's packaged sky: "<output>/<face number>.jpg", read by the sky loader.
            WriteJpeg(outRoot / (output + "/" + std::to_string(f) + ".jpg"), size, size, px, 92);
            continue;
        }
        std::string facePath = output + "_" + names[f];
        WritePng(outRoot / (facePath + ".png"), size, size, px);
        faces[names[f]] = "res:" + facePath;
    }
    if (numbered) return;
    Json cube = {{"format", r.value("format", std::string("RGB24"))}, {"faces", faces}};
    // Written last, when the six faces it names are already in place.
    WriteText(outRoot / (output + ".cubemap.json"), cube.dump(2) + "\n");
    (void)leaf;
}

RegisterKind sky("sky", GenerateSky);

}  // namespace

}  // namespace assetgen
