#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace engine {

// An absolute address split into its parts. Scheme and host are lower-cased; the path keeps
// its escapes as written (spaces and non-ASCII bytes are escaped).
struct Uri {
    std::string scheme;        // "https"
    std::string userInfo;      // before '@' in the authority, usually empty
    std::string host;          // "example.com", "[::1]" for IPv6
    int port = -1;             // the explicit port, else the scheme's default (80, 443, 21), else -1
    std::string absolutePath;  // "/a/b%20c"; "/" when a hierarchical address has none
    std::string query;         // after '?', without it
    std::string fragment;      // after '#', without it
    bool hasAuthority = false; // "scheme://..." rather than "mailto:..."

    // Nothing for a malformed address; `error` (when given) then says what is wrong.
    static std::optional<Uri> Parse(std::string_view text, std::string* error = nullptr);

    bool IsDefaultPort() const;
    std::string Authority() const;     // "host" or "host:port" when the port is not the default
    std::string PathAndQuery() const;  // "/a/b?x=1"
    std::string ToString() const;
};

}  // namespace engine
