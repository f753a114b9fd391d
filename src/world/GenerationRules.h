#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "world/ConditionFlags.h"
#include "world/ProductionRule.h"

namespace vg {

// A parsed rule file of the generation grammar (road sections, props, colour filters).
//
// Format, line by line (LF, CR LF or CR): outside a rule an empty line or a "#" line is skipped;
// any other line is a rule head "Symbol" or "Symbol [mode labels]". The lines after it up to the
// next empty line are its alternatives: "%w sym ..." (weighted), "(req !excl ...) sym ..."
// (conditioned, before any plain one; the first plain one after them is the default) or
// "sym ..." (weight 1). A symbol is "name", "name:n" or "name:a-b". Lines starting "#" or
// TAB "#" inside a rule are comments.
class GenerationRules {
public:
    static constexpr int kMaxLabels = 32;
    // The largest count a symbol may carry ("straight:0-1000"): a bound at parse time, so that a
    // hostile or broken file cannot overflow the draw of a count (max + 1) or stall the producer.
    static constexpr int kMaxSymbolCount = 1000;

    std::map<std::string, ProductionRule, std::less<>> rules;
    std::map<std::string, int32_t, std::less<>> states;
    std::map<std::string, int32_t, std::less<>> modes;
    std::string hash;

    // Parses a rule text; nothing (and `error` naming the line) when it breaks the format.
    static std::shared_ptr<GenerationRules> Parse(std::string_view input, std::string& error,
                                                  std::string_view fileName = {});

    // Loads the text resource at `path`. A non-empty `hash` that differs from the file's selects
    // an older text of that hash from the older-rules folder when there is one; otherwise the
    // current file is used. Nothing when the file is missing or does not parse.
    static std::shared_ptr<GenerationRules> FromResource(const std::string& path, const std::string& hash,
                                                         std::string* error = nullptr);
    static bool GetContentsAndHashOfFile(const std::string& path, std::string& contents, std::string& hash);
    static std::string GetHashFromText(std::string_view text);

    // The older rule texts under the resource root's "Rules" folder, by hash; built once.
    static void LoadRulesCache();
    static bool GetContentsOfCachedRules(std::string& contents, const std::string& hash);
    static void ClearRulesCache();  // tests and a changed resource tree
    static std::string RulesCacheFolder();

    const ProductionRule* TryGetRule(std::string_view symbol) const;
    bool TryGetRule(std::string_view symbol, const ProductionRule*& rule) const {
        rule = TryGetRule(symbol);
        return rule != nullptr;
    }

    int32_t GetLogicState(const std::vector<std::string>& labels) const;
    ConditionFlags GetModeFlags(const std::vector<std::string>& labels) const;
    std::set<std::string> GetTerminalSymbolsSet() const;
    std::set<std::string> GetReachableTerminalSet(const std::vector<std::string>& axioms, int32_t state) const;

private:
    // Bit of a label, assigning the next on first use; nothing past the 32nd label.
    std::optional<int32_t> CreateLogicState(std::string_view label);
    std::optional<int32_t> CreateModeFlag(std::string_view label);
    void ProcessReachability(const std::string& symbol, int32_t state, std::set<std::string>& visited,
                             std::set<std::string>& out) const;

    friend class RuleParser;
};

}  // namespace vg
