// assetgen RECIPES_DIR OUT_DIR: makes every generated asset (pictures, sounds) from the recipes in
// RECIPES_DIR/<kind>/*.json into the build's generated asset folder.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

#include "AssetKinds.h"
#include "Kinds.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

namespace fs = std::filesystem;

namespace assetgen {

// Turns a tree of recipes into asset files and reports through the exit code whether any failed.
// Both kind tables are static objects inside functions, so registering objects in other source
// files can fill them before main, whatever order those files initialise in. Main first runs the
// kinds that own an output folder, then parses each remaining recipe and hands it to the generator
// named by its top folder. The picture and text writers here all end in WriteFileAtomically, and
// their failures travel back as RecipeError, caught per recipe so that the rest still run.
std::map<std::string, Generator>& Kinds() {
    static std::map<std::string, Generator> kinds;
    return kinds;
}

Rgba ParseColour(const Json& v, const std::string& where) {
    if (!v.is_string()) throw RecipeError{where, "expected a colour \"#rrggbb\" or \"#rrggbbaa\""};
    std::string s = v.get<std::string>();
    // Checking length and digits first means the stoi below only sees valid hex pairs.
    if ((s.size() != 7 && s.size() != 9) || s[0] != '#' ||
        s.find_first_not_of("0123456789abcdefABCDEF", 1) != std::string::npos)
        throw RecipeError{where, "expected a colour \"#rrggbb\" or \"#rrggbbaa\", not \"" + s + "\""};
    // "#ff8000" gives 1, 128 / 255 = 0.502 and 0, with alpha 1 as no fourth pair is present.
    auto hex = [&](size_t i) { return float(std::stoi(s.substr(i, 2), nullptr, 16)) / 255.0f; };
    return {hex(1), hex(3), hex(5), s.size() == 9 ? hex(7) : 1.0f};
}

// The fallback covers only a missing key. A key with a bad value is an error, as in NumberAt.
Rgba ColourAt(const Json& recipe, const std::string& key, Rgba fallback) {
    if (!recipe.contains(key)) return fallback;
    return ParseColour(recipe[key], "/" + key);
}

float NumberAt(const Json& recipe, const std::string& key, float fallback) {
    if (!recipe.contains(key)) return fallback;
    if (!recipe[key].is_number()) throw RecipeError{"/" + key, "expected a number"};
    return recipe[key].get<float>();
}

std::string OutputOf(const Json& recipe) {
    if (!recipe.contains("output") || !recipe["output"].is_string())
        throw RecipeError{"/output", "expected the resource path to write (\"Common/Sky/Day\")"};
    std::string out = recipe["output"].get<std::string>();
    // The result is joined to the output root, so a leading slash or a step upwards is refused.
    // The test looks for ".." anywhere, so a name such as "a..b" is refused too.
    if (out.empty() || out[0] == '/' || out.find("..") != std::string::npos || out.find('\\') != std::string::npos)
        throw RecipeError{"/output", "must be a relative resource path without \"..\""};
    return out;
}

// Clamps before converting, since a value above 1 would not fit in a byte, then rounds: 0.5 gives
// 128.
uint8_t Byte(float v) { return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

// Turns the error string into a RecipeError with no place in the recipe, which main prints without
// a location.
static void WriteBytes(const fs::path& file, const std::string& bytes) {
    std::string error;
    if (!WriteFileAtomically(file, std::vector<unsigned char>(bytes.begin(), bytes.end()), error))
        throw RecipeError{"", error};
}

void WritePng(const fs::path& file, int width, int height, const std::vector<uint8_t>& rgba) {
    std::string bytes;
    // The encoder hands over its output in pieces, which the callback appends to `bytes`. `rgba`
    // must hold width * height * 4 bytes without row padding.
    stbi_write_png_to_func(
        [](void* ctx, void* data, int size) { static_cast<std::string*>(ctx)->append(static_cast<char*>(data), size); },
        &bytes, width, height, 4, rgba.data(), width * 4);
    if (bytes.empty()) throw RecipeError{"", "PNG encoding failed for " + file.string()};
    WriteBytes(file, bytes);
}

void WriteJpeg(const fs::path& file, int width, int height, const std::vector<uint8_t>& rgba, int quality) {
    std::string bytes;
    // The encoder takes four channels but ignores alpha, so transparency is lost.
    stbi_write_jpg_to_func(
        [](void* ctx, void* data, int size) { static_cast<std::string*>(ctx)->append(static_cast<char*>(data), size); },
        &bytes, width, height, 4, rgba.data(), quality);
    if (bytes.empty()) throw RecipeError{"", "JPEG encoding failed for " + file.string()};
    WriteBytes(file, bytes);
}

void WriteText(const fs::path& file, const std::string& text) { WriteBytes(file, text); }

static float Hash(int x, int y, int z, uint32_t seed) {
    // Unsigned arithmetic wraps by definition, so negative coordinates work and the same inputs
    // give the same value in each run.
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(z) * 2147483647u + seed * 144665u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    // Keeps 24 bits, which a float holds exactly. Both 0 and 1 can come out.
    return float(h & 0xffffff) / float(0xffffff);
}

float Noise3(float x, float y, float z, uint32_t seed) {
    // Floor, not a plain cast, so that -0.3 belongs to cell -1 with fraction 0.7 and the pattern
    // does not mirror around zero.
    int xi = int(std::floor(x)), yi = int(std::floor(y)), zi = int(std::floor(z));
    float fx = x - xi, fy = y - yi, fz = z - zi;
    // This curve is flat at 0 and 1, so the noise shows no crease where cells meet.
    auto s = [](float t) { return t * t * (3 - 2 * t); };
    float u = s(fx), v = s(fy), w = s(fz);
    auto lerp = [](float a, float b, float t) { return a + (b - a) * t; };
    float c[2][2][2];
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            for (int k = 0; k < 2; ++k) c[i][j][k] = Hash(xi + i, yi + j, zi + k, seed);
    // Blends the eight corners along x, then y, then z. At whole coordinates all weights are 0 and
    // the result is the hash of that one corner, which the stars in Sky.cpp rely on.
    return lerp(lerp(lerp(c[0][0][0], c[1][0][0], u), lerp(c[0][1][0], c[1][1][0], u), v),
                lerp(lerp(c[0][0][1], c[1][0][1], u), lerp(c[0][1][1], c[1][1][1], u), v), w);
}

// `octaves` must be at least 1, or the final division would be by zero.
float Fbm(float x, float y, float z, uint32_t seed, int octaves) {
    float sum = 0, amp = 0.5f, norm = 0;
    for (int i = 0; i < octaves; ++i) {
        // Each octave gets its own seed, about twice the detail and half the weight. Dividing by
        // the sum of weights (0.96875 for five octaves) keeps the result in 0 to 1.
        sum += amp * Noise3(x, y, z, seed + uint32_t(i) * 31u);
        norm += amp;
        x *= 2.03f;
        y *= 2.03f;
        z *= 2.03f;
        amp *= 0.5f;
    }
    return sum / norm;
}

}  // namespace assetgen

namespace assetgen {

// Kinds run in the order they registered, which C++ does not fix between source files, so a kind
// must not depend on another having run.
std::vector<AssetKind>& FileKinds() {
    static std::vector<AssetKind> kinds;
    return kinds;
}

bool WriteFileAtomically(const fs::path& path, const std::vector<unsigned char>& bytes, std::string& error) {
    std::error_code ec;
    // An error here is not checked: if the folder is missing, opening the temporary file fails and
    // is reported below.
    fs::create_directories(path.parent_path(), ec);
    // Unchanged output is left alone, so its time stamp stays.
    {
        // The inner block closes this stream before the rename, as some platforms refuse to
        // replace an open file.
        std::ifstream in(path, std::ios::binary);
        if (in) {
            std::vector<unsigned char> old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (old == bytes) return true;
        }
    }
    // The temporary file sits beside the target, so the rename stays within one file system.
    fs::path temp = path;
    temp += ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Flushing first brings out write errors that would otherwise stay hidden in the buffer
        // until the stream closes.
        out.flush();
        if (!out) {
            error = "cannot write " + temp.string();
            fs::remove(temp, ec);
            return false;
        }
    }
    fs::rename(temp, path, ec);
    if (ec) {
        // The message is built before the clean-up, because remove overwrites `ec`.
        error = "cannot replace " + path.string() + ": " + ec.message();
        fs::remove(temp, ec);
        return false;
    }
    return true;
}

}  // namespace assetgen

namespace {

// The kinds that own an output folder: each recipe makes its files, stale outputs go.
int RunFileKinds(const fs::path& recipes, const fs::path& out, int& made) {
    int failures = 0;
    for (const assetgen::AssetKind& kind : assetgen::FileKinds()) {
        fs::path dir = recipes / kind.folder;
        if (!fs::is_directory(dir)) continue;
        std::vector<fs::path> files;
        for (const auto& entry : fs::recursive_directory_iterator(dir))
            if (entry.is_regular_file() && entry.path().extension() == ".json") files.push_back(entry.path());
        // Directory order is unspecified, so sorting keeps the run and its messages in a steady
        // order.
        std::sort(files.begin(), files.end());
        std::set<fs::path> stems;
        for (const fs::path& recipe : files) {
            fs::path relative = fs::relative(recipe, dir);
            relative.replace_extension();
            // Noted before generating, so a recipe that fails still protects its earlier output
            // from removal.
            stems.insert((out / kind.outputFolder / relative).lexically_normal());
            std::string error;
            if (kind.generate(recipe, out / kind.outputFolder / relative, error)) {
                ++made;
            } else {
                std::fprintf(stderr, "assetgen: %s: %s\n", recipe.string().c_str(), error.c_str());
                ++failures;
            }
        }
        std::error_code ec;
        // Whatever lies here without a matching recipe is deleted, so the folder must belong to
        // one kind and hold no hand-made files.
        const fs::path owned = out / kind.outputFolder;
        // Collected first and removed after the walk, so the folder does not change under the
        // iterator.
        std::vector<fs::path> stale;
        for (auto it = fs::recursive_directory_iterator(owned, ec); !ec && it != fs::recursive_directory_iterator(); ++it) {
            if (!it->is_regular_file()) continue;
            fs::path stem = it->path().lexically_normal();
            // Strips one extension, so "ui/click.wav" matches the recipe "ui/click.json". An
            // output with two extensions would match no recipe of that name and be removed.
            stem.replace_extension();
            if (!stems.count(stem)) stale.push_back(it->path());
        }
        for (const fs::path& p : stale) fs::remove(p, ec);
    }
    return failures;
}

bool IsFileKind(const std::string& folder) {
    for (const auto& kind : assetgen::FileKinds())
        if (kind.folder == folder) return true;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace assetgen;
    if (argc != 3) {
        std::fprintf(stderr, "usage: assetgen RECIPES_DIR OUT_DIR\n");
        return 2;
    }
    fs::path recipes = argv[1], out = argv[2];
    int made = 0;
    int failures = RunFileKinds(recipes, out, made);
    std::vector<fs::path> files;
    std::error_code ec;
    // Stepping with `ec` lets an unreadable folder end the loop and be reported below instead of
    // throwing.
    for (auto it = fs::recursive_directory_iterator(recipes, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_regular_file() && it->path().extension() == ".json") files.push_back(it->path());
    if (ec) {
        std::fprintf(stderr, "assetgen: cannot read %s: %s\n", recipes.c_str(), ec.message().c_str());
        return 1;
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        // The first folder is the kind: "sky/a/day.json" gives "sky". A recipe lying directly in
        // the root yields its own file name and is reported as having no generator.
        std::string kind = fs::relative(file, recipes).begin()->string();
        if (IsFileKind(kind)) continue;
        auto gen = Kinds().find(kind);
        std::string name = fs::relative(file, recipes).string();
        if (gen == Kinds().end()) {
            std::fprintf(stderr, "assetgen: %s: no generator for the kind \"%s\"\n", name.c_str(), kind.c_str());
            ++failures;
            continue;
        }
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        // With exceptions turned off, bad JSON comes back as a discarded value, tested next.
        Json recipe = Json::parse(text.str(), nullptr, false);
        if (recipe.is_discarded() || !recipe.is_object()) {
            std::fprintf(stderr, "assetgen: %s: not a JSON object\n", name.c_str());
            ++failures;
            continue;
        }
        try {
            gen->second(recipe, out);
            ++made;
        } catch (const RecipeError& e) {
            std::fprintf(stderr, "assetgen: %s: %s%s%s\n", name.c_str(), e.where.c_str(), e.where.empty() ? "" : ": ",
                         e.what.c_str());
            ++failures;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "assetgen: %s: %s\n", name.c_str(), e.what());
            ++failures;
        }
    }
    std::printf("assetgen: %d recipe(s) generated, %d failed\n", made, failures);
    return failures ? 1 : 0;
}
