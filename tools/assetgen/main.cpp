// assetgen --recipes DIR --out DIR: makes every generated asset from its recipe.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>

#include "AssetKinds.h"

namespace fs = std::filesystem;

namespace assetgen {

std::vector<AssetKind>& Kinds() {
    static std::vector<AssetKind> kinds;
    return kinds;
}

bool WriteFileAtomically(const fs::path& path, const std::vector<unsigned char>& bytes, std::string& error) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    // Unchanged output is left alone, so its time stamp stays.
    {
        std::ifstream in(path, std::ios::binary);
        if (in) {
            std::vector<unsigned char> old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (old == bytes) return true;
        }
    }
    fs::path temp = path;
    temp += ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        if (!out) {
            error = "cannot write " + temp.string();
            fs::remove(temp, ec);
            return false;
        }
    }
    fs::rename(temp, path, ec);
    if (ec) {
        error = "cannot replace " + path.string() + ": " + ec.message();
        fs::remove(temp, ec);
        return false;
    }
    return true;
}

}  // namespace assetgen

int main(int argc, char** argv) {
    fs::path recipes, out;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--recipes") recipes = argv[i + 1];
        else if (a == "--out") out = argv[i + 1];
    }
    if (recipes.empty() || out.empty()) {
        std::fprintf(stderr, "usage: assetgen --recipes DIR --out DIR\n");
        return 2;
    }
    int failures = 0, made = 0;
    for (const assetgen::AssetKind& kind : assetgen::Kinds()) {
        fs::path dir = recipes / kind.folder;
        if (!fs::is_directory(dir)) continue;
        std::vector<fs::path> files;
        for (const auto& entry : fs::recursive_directory_iterator(dir))
            if (entry.is_regular_file() && entry.path().extension() == ".json") files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        std::set<fs::path> stems;
        for (const fs::path& recipe : files) {
            fs::path relative = fs::relative(recipe, dir);
            relative.replace_extension();
            stems.insert((out / kind.outputFolder / relative).lexically_normal());
            std::string error;
            if (kind.generate(recipe, out / kind.outputFolder / relative, error)) {
                ++made;
            } else {
                std::fprintf(stderr, "assetgen: %s: %s\n", recipe.string().c_str(), error.c_str());
                ++failures;
            }
        }
        // Outputs whose recipe is gone go too (the kind owns its output folder).
        std::error_code ec;
        const fs::path owned = out / kind.outputFolder;
        std::vector<fs::path> stale;
        for (auto it = fs::recursive_directory_iterator(owned, ec); !ec && it != fs::recursive_directory_iterator(); ++it) {
            if (!it->is_regular_file()) continue;
            fs::path stem = it->path().lexically_normal();
            stem.replace_extension();
            if (!stems.count(stem)) stale.push_back(it->path());
        }
        for (const fs::path& p : stale) fs::remove(p, ec);
    }
    std::printf("assetgen: %d assets made, %d failed\n", made, failures);
    return failures ? 1 : 0;
}
