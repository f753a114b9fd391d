#include "engine/text/Uri.h"

#include "engine/text/Case.h"

namespace engine {

namespace {
// Expects the scheme in lower case, as Parse stores it. The -1 for other schemes equals the port
// Parse stores when none is given.
int DefaultPort(const std::string& scheme) {
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    return -1;
}

// The return value is only there for the comma expressions in Parse, which discard it and return
// nullopt.
bool Fail(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return false;
}

// Escapes what may not appear as written in a path or query; keeps existing escapes.
std::string EscapeLoose(std::string_view s) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (char ch : s) {
        // Without the unsigned conversion, bytes from 0x80 up could be negative and index outside
        // digits. Such bytes are escaped one by one, so a two-byte character becomes two escapes.
        // '%' itself passes through, which keeps "%20" from turning into "%2520".
        auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' || c == '`' ||
            c == '{' || c == '|' || c == '}') {
            out.push_back('%');
            out.push_back(digits[c >> 4]);
            out.push_back(digits[c & 15]);
        } else {
            out.push_back(ch);
        }
    }
    return out;
}
}  // namespace

std::optional<Uri> Uri::Parse(std::string_view text, std::string* error) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    if (text.empty()) return Fail(error, "empty address"), std::nullopt;
    size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0) return Fail(error, "no scheme in the address"), std::nullopt;
    Uri uri;
    for (size_t i = 0; i < colon; ++i) {
        char c = text[i];
        // The first character must be a letter; digits, '+', '-' and '.' are allowed only after
        // it.
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                  (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
        if (!ok) return Fail(error, "invalid character in the scheme"), std::nullopt;
    }
    uri.scheme = ToLower(text.substr(0, colon));
    std::string_view rest = text.substr(colon + 1);
    // The fragment is cut before the query because a '?' after '#' belongs to the fragment:
    // "a:b#c?d" has the fragment "c?d" and no query.
    size_t hash = rest.find('#');
    if (hash != std::string_view::npos) {
        uri.fragment = EscapeLoose(rest.substr(hash + 1));
        rest = rest.substr(0, hash);
    }
    size_t question = rest.find('?');
    if (question != std::string_view::npos) {
        uri.query = EscapeLoose(rest.substr(question + 1));
        rest = rest.substr(0, question);
    }
    if (rest.substr(0, 2) == "//") {
        uri.hasAuthority = true;
        rest.remove_prefix(2);
        size_t slash = rest.find('/');
        std::string_view authority = rest.substr(0, slash);
        // The slash stays with the path, so a path after an authority starts with '/'.
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
        // The last '@' separates the user info, so earlier ones remain part of it. It is stored as
        // written, without escaping.
        size_t at = authority.rfind('@');
        if (at != std::string_view::npos) {
            uri.userInfo = std::string(authority.substr(0, at));
            authority = authority.substr(at + 1);
        }
        std::string_view hostPart = authority;
        std::string_view portPart;
        bool hasPort = false;
        // Colons inside brackets belong to the host: "[::1]:80" gives host "[::1]" and port 80.
        if (!authority.empty() && authority[0] == '[') {
            size_t close = authority.find(']');
            if (close == std::string_view::npos) return Fail(error, "unclosed '[' in the host"), std::nullopt;
            hostPart = authority.substr(0, close + 1);
            std::string_view after = authority.substr(close + 1);
            if (!after.empty()) {
                if (after[0] != ':') return Fail(error, "unexpected text after the host"), std::nullopt;
                portPart = after.substr(1);
                hasPort = true;
            }
        } else {
            // Only the last colon starts a port; an earlier one stays in hostPart and is refused
            // by the character check below.
            size_t portColon = authority.rfind(':');
            if (portColon != std::string_view::npos) {
                hostPart = authority.substr(0, portColon);
                portPart = authority.substr(portColon + 1);
                hasPort = true;
            }
        }
        if (hostPart.empty() && uri.scheme != "file") return Fail(error, "no host in the address"), std::nullopt;
        // A ':' outside brackets would turn into a port on the next parse ("a://b:c:/").
        const bool bracketed = !hostPart.empty() && hostPart[0] == '[';
        for (char c : hostPart) {
            auto u = static_cast<unsigned char>(c);
            if ((c == ':' && !bracketed) || u <= 0x20 || c == '<' || c == '>' || c == '"' || c == '\\' || c == '%' ||
                c == '{' || c == '}' || c == '|' || c == '^' || c == '`')
                return Fail(error, "invalid character in the host"), std::nullopt;
        }
        uri.host = ToLower(hostPart);
        if (hasPort) {
            if (portPart.empty()) {
                uri.port = DefaultPort(uri.scheme);
            } else {
                long port = 0;
                for (char c : portPart) {
                    if (c < '0' || c > '9') return Fail(error, "the port is not a number"), std::nullopt;
                    port = port * 10 + (c - '0');
                    // Checked after every digit, so a long run of digits is refused before port
                    // can overflow.
                    if (port > 65535) return Fail(error, "the port is out of range"), std::nullopt;
                }
                uri.port = static_cast<int>(port);
            }
        } else {
            uri.port = DefaultPort(uri.scheme);
        }
        uri.absolutePath = rest.empty() ? "/" : EscapeLoose(rest);
    } else {
        // Without "//" the whole rest is the path, and an empty one stays empty: "mailto:a@b" has
        // the path "a@b" and no port.
        uri.absolutePath = EscapeLoose(rest);
        uri.port = -1;
    }
    if (error) error->clear();
    return uri;
}

bool Uri::IsDefaultPort() const { return port == DefaultPort(scheme); }

std::string Uri::Authority() const {
    if (IsDefaultPort() || port < 0) return host;
    return host + ":" + std::to_string(port);
}

// An empty query is not told apart from a missing one, so a lone '?' at the end is dropped.
std::string Uri::PathAndQuery() const { return query.empty() ? absolutePath : absolutePath + "?" + query; }

std::string Uri::ToString() const {
    std::string out = scheme + ":";
    if (hasAuthority) {
        out += "//";
        if (!userInfo.empty()) out += userInfo + "@";
        out += Authority();
    }
    out += PathAndQuery();
    if (!fragment.empty()) out += "#" + fragment;
    return out;
}

}  // namespace engine
