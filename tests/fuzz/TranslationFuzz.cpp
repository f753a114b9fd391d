// A translation table (packaged or a downloaded patch): read, merged into a table as a patch is,
// and its texts used as format patterns.
#include "FuzzSupport.h"
#include "core/Translation.h"
#include "engine/text/Format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto table = vg::Translation::JsonToTable(fuzz::Text(data, size));
    if (!table) return 0;
    vg::Translation::Table base = {{"common.version", std::string("Version {0}")}, {"a", std::nullopt}};
    vg::Translation::UpdateTranslationTable(*table, base);
    vg::Translation::UpdateTranslationTable(base, *table);
    int n = 0;
    for (const auto& [key, text] : base) {
        if (text) engine::Format(*text, 42, 2.5, std::string("text"));
        vg::Translation::Str(text);
        if (++n > 64) break;
    }
    return 0;
}
