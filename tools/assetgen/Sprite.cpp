// "sprite" recipes: UI pictures (panels, buttons, circles, coins, icons, logos) drawn from simple
// vector shapes with smooth edges. Coordinates are pixels from the top left.
#include <algorithm>
#include <cmath>

#include "Kinds.h"

namespace assetgen {

namespace {

// Draws a picture by measuring the signed distance from each pixel centre to a shape and turning
// that distance into coverage, which gives edges one pixel wide. Each shape in the recipe becomes
// a function `dist`, so one painting loop serves them all. Shapes are blended in list order into a
// float image that starts fully transparent, and it becomes bytes only at the end. In
// distance-field mode nothing is blended: the smallest distance over all shapes is kept per pixel
// and written as alpha.
struct P {
    float x, y;
};

float Len(float x, float y) { return std::sqrt(x * x + y * y); }

// Signed distance (negative inside) of each shape kind.
float RoundRectDistance(P p, float x, float y, float w, float h, float radius) {
    float cx = x + w / 2, cy = y + h / 2;
    // Limits the radius to half the shorter side: a 100 by 20 rectangle with radius 50 gets 10 and
    // becomes a pill.
    float r = std::min({radius, w / 2, h / 2});
    float qx = std::abs(p.x - cx) - (w / 2 - r), qy = std::abs(p.y - cy) - (h / 2 - r);
    // The first term measures from the box shrunk by r and acts outside it, the second acts inside
    // it, and taking off r rounds the corners. At the centre of a 10 by 10 square with r = 2, both
    // q values are -3 and the result is -5.
    return Len(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - r;
}

// The size is the distance to the nearest edge and the sign comes from counting edge crossings, so
// areas a polygon covers twice count as outside.
float PolygonDistance(P p, const std::vector<P>& pts) {
    float d = 1e30f;
    bool inside = false;
    // `j` starts at the last point, so the closing edge is included and recipes need not repeat
    // the first point.
    for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
        P a = pts[j], b = pts[i];
        float ex = b.x - a.x, ey = b.y - a.y, wx = p.x - a.x, wy = p.y - a.y;
        // The clamp keeps the nearest point on the segment, and the 1e-9 floor lets a repeated
        // point pass without a division by zero.
        float t = std::clamp((wx * ex + wy * ey) / std::max(ex * ex + ey * ey, 1e-9f), 0.0f, 1.0f);
        d = std::min(d, Len(wx - ex * t, wy - ey * t));
        // Counts edges crossed by a ray going right from p. Exactly one end must lie above p.y, so
        // a shared corner is not counted twice and level edges are skipped, which also keeps the
        // divisor from being zero.
        if (((a.y > p.y) != (b.y > p.y)) && (p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)) inside = !inside;
    }
    return inside ? -d : d;
}

void Blend(std::vector<float>& img, size_t i, Rgba c, float coverage) {
    float a = c.a * coverage;
    if (a <= 0) return;
    float da = img[i + 3];
    // Colours are stored without alpha multiplied in, hence the division by `oa` below.
    // Half-opaque paint over a half-opaque pixel gives 0.5 + 0.5 * 0.5 = 0.75.
    float oa = a + da * (1 - a);
    for (int k = 0; k < 3; ++k) {
        float src = k == 0 ? c.r : k == 1 ? c.g : c.b;
        img[i + k] = oa > 0 ? (src * a + img[i + k] * da * (1 - a)) / oa : 0;
    }
    img[i + 3] = oa;
}

std::vector<float> Numbers(const Json& v, const std::string& where, size_t n) {
    if (!v.is_array() || v.size() != n) throw RecipeError{where, "expected " + std::to_string(n) + " numbers"};
    std::vector<float> out;
    for (size_t i = 0; i < n; ++i) {
        if (!v[i].is_number()) throw RecipeError{where + "/" + std::to_string(i), "expected a number"};
        out.push_back(v[i].get<float>());
    }
    return out;
}

void GenerateSprite(const Json& r, const std::filesystem::path& outRoot) {
    const std::string output = OutputOf(r);
    if (!r.contains("size")) throw RecipeError{"/size", "expected [width, height]"};
    auto size = Numbers(r["size"], "/size", 2);
    int w = int(size[0]), h = int(size[1]);
    if (w < 1 || h < 1 || w > 4096 || h > 4096) throw RecipeError{"/size", "must be 1..4096 pixels each way"};
    if (!r.contains("shapes") || !r["shapes"].is_array()) throw RecipeError{"/shapes", "expected a list of shapes"};
    std::vector<float> img(size_t(w) * h * 4, 0.0f);
    const Json& shapes = r["shapes"];
    // A distance field instead of a picture: white, with the union's signed distance in alpha,
    // 0.5 on the edge and `distanceField` per pixel (what the UI's distance-field images read).
    bool field = r.contains("distanceField");
    // A value that is not a number becomes 0 and is then refused by the range check.
    float fieldScale = field && r["distanceField"].is_number() ? r["distanceField"].get<float>() : 0.0f;
    if (field && !(fieldScale > 0 && fieldScale <= 0.5f)) throw RecipeError{"/distanceField", "expected a number in (0, 0.5]"};
    // Empty for an ordinary picture, which makes the loop over `nearest` at the end do nothing.
    std::vector<float> nearest(field ? size_t(w) * h : 0, 1e30f);
    for (size_t s = 0; s < shapes.size(); ++s) {
        const Json& sh = shapes[s];
        const std::string at = "/shapes/" + std::to_string(s);
        if (!sh.is_object() || !sh.contains("shape") || !sh["shape"].is_string())
            throw RecipeError{at + "/shape", "expected roundRect, circle, ring or polygon"};
        std::string kind = sh["shape"].get<std::string>();
        std::function<float(P)> dist;
        if (kind == "roundRect") {
            auto rc = Numbers(sh.value("rect", Json::array({0, 0, w, h})), at + "/rect", 4);
            float radius = sh.value("radius", 0.0f);
            // Captured by copy, because `rc` and `radius` go out of scope before `dist` is called.
            dist = [=](P p) { return RoundRectDistance(p, rc[0], rc[1], rc[2], rc[3], radius); };
        } else if (kind == "circle" || kind == "ring") {
            auto c = Numbers(sh.value("center", Json::array({w / 2.0f, h / 2.0f})), at + "/center", 2);
            float radius = sh.value("radius", std::min(w, h) / 2.0f);
            // The ring's band is centred on the radius: radius 20 with thickness 4 covers 18 to
            // 22.
            float thickness = sh.value("thickness", 4.0f);
            if (kind == "circle")
                dist = [=](P p) { return Len(p.x - c[0], p.y - c[1]) - radius; };
            else
                dist = [=](P p) { return std::abs(Len(p.x - c[0], p.y - c[1]) - radius) - thickness / 2; };
        } else if (kind == "polygon") {
            if (!sh.contains("points") || !sh["points"].is_array() || sh["points"].size() < 3)
                throw RecipeError{at + "/points", "expected at least 3 [x, y] points"};
            std::vector<P> pts;
            for (size_t i = 0; i < sh["points"].size(); ++i) {
                auto v = Numbers(sh["points"][i], at + "/points/" + std::to_string(i), 2);
                pts.push_back({v[0], v[1]});
            }
            dist = [pts](P p) { return PolygonDistance(p, pts); };
        } else {
            throw RecipeError{at + "/shape", "unknown shape \"" + kind + "\" (roundRect, circle, ring, polygon)"};
        }
        bool hasFill = sh.contains("fill");
        Rgba fill = hasFill ? ParseColour(sh["fill"], at + "/fill") : Rgba{};
        bool hasOutline = sh.contains("outline");
        Rgba outline = hasOutline ? ParseColour(sh["outline"], at + "/outline") : Rgba{};
        float ow = sh.value("outlineWidth", 2.0f);
        // A vertical gradient: "fill" at the top to "fillBottom" at the bottom of the picture.
        bool gradient = sh.contains("fillBottom");
        Rgba bottom = gradient ? ParseColour(sh["fillBottom"], at + "/fillBottom") : fill;
        if (field) {
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    float& n = nearest[size_t(y) * w + x];
                    // The union of shapes is the minimum of their distances.
                    n = std::min(n, dist({x + 0.5f, y + 0.5f}));
                }
            continue;
        }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                float d = dist({x + 0.5f, y + 0.5f});
                size_t i = (size_t(y) * w + x) * 4;
                if (hasFill) {
                    Rgba c = fill;
                    if (gradient) {
                        float t = (y + 0.5f) / h;
                        c = {fill.r + (bottom.r - fill.r) * t, fill.g + (bottom.g - fill.g) * t,
                             fill.b + (bottom.b - fill.b) * t, fill.a + (bottom.a - fill.a) * t};
                    }
                    // Coverage is 0.5 on the edge, full from half a pixel inside and none from
                    // half a pixel outside.
                    Blend(img, i, c, std::clamp(0.5f - d, 0.0f, 1.0f));
                }
                // The outline lies inside the edge: width 2 covers distances -2 to 0. It is
                // painted after the fill and so covers it.
                if (hasOutline) Blend(img, i, outline, std::clamp(0.5f - (std::abs(d + ow / 2) - ow / 2), 0.0f, 1.0f));
            }
    }
    for (size_t p = 0; p < nearest.size(); ++p) {
        img[p * 4 + 0] = img[p * 4 + 1] = img[p * 4 + 2] = 1.0f;
        // With a scale of 0.1, alpha reaches 1 five pixels inside the edge and 0 five pixels
        // outside.
        img[p * 4 + 3] = std::clamp(0.5f - nearest[p] * fieldScale, 0.0f, 1.0f);
    }
    std::vector<uint8_t> px(img.size());
    for (size_t i = 0; i < img.size(); ++i) px[i] = Byte(img[i]);
    WritePng(outRoot / (output + ".png"), w, h, px);
}

RegisterKind sprite("sprite", GenerateSprite);

}  // namespace

}  // namespace assetgen
