/*
 * Turns rule text into a grammar that can be looked up by symbol, and answers questions about that
 * grammar. Text comes from a resource or, when a caller asks for a different hash, from a
 * process-wide cache of older texts. RuleParser walks it line by line, collects rules apart from
 * the result and hands them over only when the whole text is good. Mode and state labels become
 * bits in order of first appearance, so a bit has meaning only for the GenerationRules object that
 * assigned it. The queries use those bits and treat a symbol without a rule as a terminal.
 */
#include "world/GenerationRules.h"

#include <cmath>

#include "core/Global.h"
#include "engine/core/Log.h"
#include "engine/crypto/Crypto.h"
#include "engine/resources/Resources.h"
#include "engine/text/Numbers.h"
#include "engine/text/TextUtil.h"

namespace vg {

namespace {

// Older rule texts keyed by their own hash. As a function-local static the map is built on first
// use, so it does not depend on the initialisation order of other globals.
std::map<std::string, std::string>& OldRules() {
    static std::map<std::string, std::string> cache;
    return cache;
}
// Kept apart from the map because an empty map is also a valid result of loading; testing for
// emptiness would scan the folder again on each lookup.
bool& OldRulesLoaded() {
    static bool loaded = false;
    return loaded;
}

// Lines ended by LF, CR LF or CR; a final line without an end counts too.
std::vector<std::string_view> SplitLines(std::string_view text) {
    // The views point into the input text, which must outlive them.
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || text[i] == '\r') {
            lines.push_back(text.substr(start, i - start));
            // CR LF has to count as one end. Taken as two it would yield an empty line after each
            // real one, and an empty line closes a rule.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            start = i + 1;
        }
    }
    // Text that ends with a line end adds no further empty line here.
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

// Split at every single space: two spaces in a row give an empty token.
std::vector<std::string_view> SplitSpaces(std::string_view text) {
    std::vector<std::string_view> tokens;
    size_t start = 0;
    // The loop runs one step past the last character to emit the final token. Empty text therefore
    // gives one empty token, and callers may read tokens[0] without a size check.
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == ' ') {
            tokens.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return tokens;
}

// Narrows the view without copying; text of nothing but white space comes back empty.
std::string_view TrimWhite(std::string_view s) {
    auto white = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    while (!s.empty() && white(s.front())) s.remove_prefix(1);
    while (!s.empty() && white(s.back())) s.remove_suffix(1);
    return s;
}

}  // namespace

// One pass over one rule text. Rules gather in `parsed`, while label bits go straight into `out`,
// so after a failed Run `out` may hold labels but no rules; Parse then drops the whole object. The
// first error ends the run.
class RuleParser {
public:
    RuleParser(GenerationRules& out, std::string& error) : out(out), error(error) {}

    bool Run(std::string_view text) {
        auto lines = SplitLines(text);
        size_t i = 0;
        while (i < lines.size()) {
            std::string_view line = lines[i];
            // Counted from 1, for the message built by Fail.
            lineNumber = i + 1;
            if (line.empty() || line[0] == '#') {
                ++i;
                continue;
            }
            ProductionRule rule;
            if (!ReadHead(line, rule)) return false;
            ++i;
            // Only a truly empty line ends the rule. A line of blanks is still handed to
            // ReadAlternative, which rejects it, so a stray space cannot silently merge or split
            // rules.
            for (; i < lines.size() && !lines[i].empty(); ++i) {
                lineNumber = i + 1;
                std::string_view alt = lines[i];
                if (alt[0] == '#' || (alt.size() > 1 && alt[0] == '\t' && alt[1] == '#')) continue;
                if (!ReadAlternative(alt, rule)) return false;
            }
            if (rule.productions.empty()) return Fail("rule \"" + rule.symbol + "\" has no alternatives");
            // ReadAlternative stores a weight for each alternative, conditioned or not. A rule
            // with conditions is chosen by state, so its weights are dropped here.
            if (rule.HasConditions()) rule.probabilities.clear(), rule.probabilityTotal = 0;
            if (!parsed.emplace(rule.symbol, std::move(rule)).second) return false;  // checked at the head
        }
        out.rules = std::move(parsed);
        return true;
    }

private:
    // Returns false so that callers can report and leave in one statement.
    bool Fail(const std::string& what) {
        error = "line " + std::to_string(lineNumber) + ": " + what;
        return false;
    }

    // Reads "Symbol" or "Symbol [labels]" and ORs the label bits into rule.mode. "road [night
    // rain]" splits into "road", "[night" and "rain]"; if these are the first two mode labels of
    // the text they get bits 1 and 2, and the mode becomes 3.
    bool ReadHead(std::string_view line, ProductionRule& rule) {
        auto tokens = SplitSpaces(TrimWhite(line));
        rule.symbol = std::string(tokens[0]);
        if (rule.symbol.empty()) return Fail("a rule head without a symbol");
        if (parsed.count(rule.symbol)) return Fail("a second rule for \"" + rule.symbol + "\"");
        if (tokens.size() == 1) return true;
        if (tokens[1].empty() || tokens[1][0] != '[')
            return Fail("mode labels of \"" + rule.symbol + "\" must be written in [ ]");
        size_t t = 1;
        std::string_view first = tokens[1].substr(1);
        bool closed = false;
        for (; t < tokens.size(); ++t) {
            std::string_view label = t == 1 ? first : tokens[t];
            // The bracket may stand apart from the labels, as in "road [ night ]", where the
            // closing "]" arrives as a token of its own and leaves an empty label that is allowed.
            if (t == 1 && label.empty()) continue;  // "[" standing alone
            bool last = engine::EndsWith(label, "]");
            if (last) label.remove_suffix(1);
            if (label.empty() && !last) return Fail("an empty mode label (two spaces) in \"" + rule.symbol + "\"");
            if (!label.empty()) {
                auto bit = out.CreateModeFlag(label);
                if (!bit) return Fail("too many mode labels: \"" + std::string(label) + "\" is the 33rd");
                rule.mode |= *bit;
            }
            if (last) {
                closed = true;
                break;
            }
        }
        if (!closed) return Fail("mode labels of \"" + rule.symbol + "\" lack the closing \"]\"");
        // The loop stopped on the token with the "]", so a token after it is stray text.
        if (t + 1 < tokens.size()) return Fail("text after the mode labels of \"" + rule.symbol + "\"");
        return true;
    }

    // Reads an optional prefix, a weight or a condition but not both, then the symbols. `first`
    // ends up as the index of the first symbol token. With "%2.5 road:2 tree" the weight is 2.5
    // and symbols start at token 1; with "(wet !dark) road" wet is required, dark is excluded and
    // symbols start at token 2.
    bool ReadAlternative(std::string_view line, ProductionRule& rule) {
        std::string_view trimmed = TrimWhite(line);
        if (trimmed.empty()) return Fail("an alternative of \"" + rule.symbol + "\" is blank");
        auto tokens = SplitSpaces(trimmed);
        size_t first = 0;
        float weight = 1;
        bool conditioned = false;
        ConditionFlags condition;
        if (tokens[0].size() > 0 && tokens[0][0] == '%') {
            auto w = engine::ParseFloat(tokens[0].substr(1));
            // A negative or non-finite weight would spoil probabilityTotal, the sum of the
            // weights. Zero is accepted.
            if (!w || !std::isfinite(*w) || *w < 0)
                return Fail("bad weight \"" + std::string(tokens[0]) + "\" in \"" + rule.symbol + "\"");
            weight = *w;
            first = 1;
        } else if (!tokens[0].empty() && tokens[0][0] == '(') {
            if (tokens[0] == "(") return Fail("a condition in \"" + rule.symbol + "\" opens with \"(\" alone");
            conditioned = true;
            bool closed = false;
            for (size_t t = 0; t < tokens.size(); ++t) {
                std::string_view label = tokens[t];
                if (t == 0) label.remove_prefix(1);
                // The label and the closing bracket may share a token, so the bracket is cut off
                // before the label is looked at. "()" is accepted and gives a condition without
                // bits, which holds in any state.
                bool last = engine::EndsWith(label, ")");
                if (last) label.remove_suffix(1);
                if (!label.empty()) {
                    bool exclude = label[0] == '!';
                    if (exclude) label.remove_prefix(1);
                    if (label.empty()) return Fail("an empty \"!\" label in a condition of \"" + rule.symbol + "\"");
                    auto bit = out.CreateLogicState(label);
                    if (!bit) return Fail("too many state labels: \"" + std::string(label) + "\" is the 33rd");
                    (exclude ? condition.exclusions : condition.requirements) |= *bit;
                }
                if (last) {
                    closed = true;
                    first = t + 1;
                    break;
                }
            }
            if (!closed) return Fail("a condition in \"" + rule.symbol + "\" lacks the closing \")\"");
        }
        if (conditioned) {
            // conditions[i] belongs to productions[i]. The sizes are equal only while no plain
            // alternative has been read, so this test keeps the indices paired.
            if (rule.conditions.size() != rule.productions.size())
                return Fail("conditioned alternative of \"" + rule.symbol + "\" after a plain one");
            rule.conditions.push_back(condition);
        }
        // A prefix with nothing after it, such as "%3", leaves the production empty: an
        // alternative that expands to nothing.
        Production production;
        for (size_t t = first; t < tokens.size(); ++t) {
            SymbolRange range;
            if (!ReadSymbol(tokens[t], rule, range)) return false;
            production.push_back(std::move(range));
        }
        rule.productions.push_back(std::move(production));
        rule.probabilities.push_back(weight);
        rule.probabilityTotal += weight;
        return true;
    }

    // Splits "name:n" or "name:a-b" at the first colon: "road:3" gives min and max 3, "road:2-5"
    // gives 2 and 5. Without a count the range keeps its default bounds.
    bool ReadSymbol(std::string_view token, const ProductionRule& rule, SymbolRange& range) {
        if (token.empty()) return Fail("an empty symbol (two spaces) in \"" + rule.symbol + "\"");
        size_t colon = token.find(':');
        // A leading colon would leave no name before it, so such a token is taken whole as the
        // name.
        if (colon == std::string_view::npos || colon == 0) {
            range.symbol = std::string(token);
            return true;
        }
        range.symbol = std::string(token.substr(0, colon));
        std::string_view count = token.substr(colon + 1);
        size_t dash = count.find('-');
        auto bad = [&] {
            return Fail("bad count \"" + std::string(token) + "\" in \"" + rule.symbol + "\" (counts are 0.." +
                        std::to_string(GenerationRules::kMaxSymbolCount) + ")");
        };
        if (dash == std::string_view::npos) {
            auto n = engine::ParseInt(count);
            if (!n || *n < 0 || *n > GenerationRules::kMaxSymbolCount) return bad();
            range.min = range.max = *n;
        } else {
            auto a = engine::ParseInt(count.substr(0, dash));
            auto b = engine::ParseInt(count.substr(dash + 1));
            // Requires 0 <= a <= b <= kMaxSymbolCount, so whoever draws a count can rely on an
            // ordered range.
            if (!a || !b || *a < 0 || *b < *a || *b > GenerationRules::kMaxSymbolCount) return bad();
            range.min = *a;
            range.max = *b;
        }
        return true;
    }

    GenerationRules& out;
    std::string& error;
    // Also serves ReadHead to detect a second rule for the same symbol.
    std::map<std::string, ProductionRule, std::less<>> parsed;
    size_t lineNumber = 0;
};

// Returns either a complete rule set or null, never a partly filled one. The hash is taken from
// the text actually parsed.
std::shared_ptr<GenerationRules> GenerationRules::Parse(std::string_view input, std::string& error,
                                                        std::string_view /*fileName*/) {
    auto result = std::make_shared<GenerationRules>();
    error.clear();
    RuleParser parser(*result, error);
    if (!parser.Run(input)) return nullptr;
    result->hash = GetHashFromText(input);
    return result;
}

std::string GenerationRules::GetHashFromText(std::string_view text) { return engine::Crypto::Md5Hex(text); }

// Leaves both outputs untouched when the resource cannot be loaded.
bool GenerationRules::GetContentsAndHashOfFile(const std::string& path, std::string& contents, std::string& hash) {
    auto text = engine::Resources::Load<engine::TextAsset>(path);
    if (!text) return false;
    contents = text->Text();
    hash = GetHashFromText(contents);
    return true;
}

// Looks for the requested hash in the current file first and reads the cache only on a mismatch.
// When no older text matches, the current file is parsed instead, so a caller that needs the exact
// version must compare the returned object's `hash` with the one it asked for. `error` is written
// only on failure.
std::shared_ptr<GenerationRules> GenerationRules::FromResource(const std::string& path, const std::string& hash,
                                                               std::string* error) {
    std::string contents, fileHash, why;
    if (!GetContentsAndHashOfFile(path, contents, fileHash)) {
        why = "rule file \"" + path + "\" is missing";
        engine::LogError(why);
        if (error) *error = why;
        return nullptr;
    }
    std::string source = path;
    if (!hash.empty() && hash != fileHash) {
        std::string older;
        if (GetContentsOfCachedRules(older, hash)) {
            contents = std::move(older);
            // Names the cache in the message below, so that a parse error is not blamed on the
            // current file.
            source = RulesCacheFolder() + " (" + hash + ")";
        }
    }
    auto rules = Parse(contents, why, source);
    if (!rules) {
        why = "rule file \"" + source + "\": " + why;
        engine::LogError(why);
        if (error) *error = why;
    }
    return rules;
}

// A resource root of "base" gives "base/Rules"; without a root, or with an empty one, the folder
// is "Rules".
std::string GenerationRules::RulesCacheFolder() {
    auto root = Global::ResourceRoot();
    return root && !root->empty() ? *root + "/Rules" : "Rules";
}

void GenerationRules::LoadRulesCache() {
    if (OldRulesLoaded()) return;
    OldRulesLoaded() = true;
    for (const auto& text : engine::Resources::LoadAll<engine::TextAsset>(RulesCacheFolder())) {
        OldRules().emplace(GetHashFromText(text->Text()), text->Text());  // the first one loaded wins
    }
}

bool GenerationRules::GetContentsOfCachedRules(std::string& contents, const std::string& hash) {
    LoadRulesCache();
    auto it = OldRules().find(hash);
    if (it == OldRules().end()) return false;
    contents = it->second;
    return true;
}

// Both parts must be reset together: with the flag left set, the emptied map would never be filled
// again.
void GenerationRules::ClearRulesCache() {
    OldRules().clear();
    OldRulesLoaded() = false;
}

// Null means the symbol is a terminal. The pointer leads into `rules` and is good only while that
// entry stays in place.
const ProductionRule* GenerationRules::TryGetRule(std::string_view symbol) const {
    auto it = rules.find(symbol);
    return it == rules.end() ? nullptr : &it->second;
}

namespace {
std::optional<int32_t> CreateLabel(std::map<std::string, int32_t, std::less<>>& labels, std::string_view label) {
    auto it = labels.find(label);
    if (it != labels.end()) return it->second;
    // An int32_t holds 32 flags. The first label gets 1, the second 2, the third 4, and the 32nd
    // takes the sign bit; shifting an unsigned 1 keeps that last shift well defined.
    if (labels.size() >= GenerationRules::kMaxLabels) return std::nullopt;
    int32_t bit = static_cast<int32_t>(1u << labels.size());
    labels.emplace(std::string(label), bit);
    return bit;
}
}  // namespace

std::optional<int32_t> GenerationRules::CreateLogicState(std::string_view label) { return CreateLabel(states, label); }
std::optional<int32_t> GenerationRules::CreateModeFlag(std::string_view label) { return CreateLabel(modes, label); }

// Labels the rule text never mentions have no bit and are passed over, since no condition could
// test them.
int32_t GenerationRules::GetLogicState(const std::vector<std::string>& labels) const {
    int32_t state = 0;
    for (const auto& label : labels) {
        auto it = states.find(label);
        if (it != states.end()) state |= it->second;
    }
    return state;
}

// With night as bit 1 and rain as bit 2, {"night", "!rain"} gives requirements 1 and exclusions 2.
// Labels without a bit add nothing to either side.
ConditionFlags GenerationRules::GetModeFlags(const std::vector<std::string>& labels) const {
    ConditionFlags flags;
    for (const auto& label : labels) {
        bool exclude = !label.empty() && label[0] == '!';
        std::string_view name = exclude ? std::string_view(label).substr(1) : std::string_view(label);
        auto it = modes.find(name);
        if (it == modes.end()) continue;
        (exclude ? flags.exclusions : flags.requirements) |= it->second;
    }
    return flags;
}

// Scans all rules, whether or not an axiom leads to them and whatever their conditions are.
std::set<std::string> GenerationRules::GetTerminalSymbolsSet() const {
    std::set<std::string> out;
    for (const auto& [name, rule] : rules)
        for (const auto& production : rule.productions)
            for (const auto& range : production)
                if (!TryGetRule(range.symbol)) out.insert(range.symbol);
    return out;
}

// `visited` is shared by the axioms, so a rule that several of them lead to is expanded once. An
// axiom without a rule is itself a terminal of the result.
std::set<std::string> GenerationRules::GetReachableTerminalSet(const std::vector<std::string>& axioms,
                                                               int32_t state) const {
    std::set<std::string> visited, out;
    for (const auto& axiom : axioms) ProcessReachability(axiom, state, visited, out);
    return out;
}

void GenerationRules::ProcessReachability(const std::string& symbol, int32_t state, std::set<std::string>& visited,
                                          std::set<std::string>& out) const {
    const ProductionRule* rule = TryGetRule(symbol);
    if (!rule) {
        out.insert(symbol);
        return;
    }
    // Marking the symbol before following its productions ends the recursion for rules that refer
    // back to themselves, directly or through others.
    if (!visited.insert(symbol).second) return;
    auto follow = [&](const Production& production) {
        for (const auto& range : production) ProcessReachability(range.symbol, state, visited, out);
    };
    // A conditioned rule contributes just the production GetProduction returns for this state. A
    // weighted rule contributes all of its alternatives, even those of weight 0, and count ranges
    // are not looked at, so "tree:0" still counts as reachable.
    if (rule->HasConditions()) {
        follow(rule->GetProduction(0, state));
    } else {
        for (const auto& production : rule->productions) follow(production);
    }
}

}  // namespace vg
