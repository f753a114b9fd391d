/*
 * Checks a JSON description of an HTTP request and answers with an empty string when it is
 * acceptable, otherwise with the reason. A description is either a bare address or an object,
 * whose address, method, headers, text fields and time-out are checked in that order, stopping at
 * the first problem. Only the address is required, and keys not checked here are passed over.
 */
#include "replay/UploadRequests.h"

#include "core/TavrelHttp.h"
#include "engine/text/Uri.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace vg {

namespace {

std::string Lower(std::string_view s) {
    std::string out(s);
    // tolower is undefined for negative values, so each char goes through unsigned char first.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

bool Loopback(const std::string& host) {
    std::string h = Lower(host);
    // An IPv6 host may arrive with or without its brackets, so both spellings are listed.
    return h == "localhost" || h == "[::1]" || h == "::1" || h.rfind("127.", 0) == 0;
}

std::string CheckAddress(const std::string& address) {
    auto uri = engine::Uri::Parse(address);
    if (!uri || uri->host.empty()) return "not an address";
    // Compared in lower case, so HTTPS counts as https. Plain http passes only for a loopback
    // host.
    std::string scheme = Lower(uri->scheme);
    if (scheme == "https") return "";
    if (scheme == "http" && Loopback(uri->host)) return "";
    return "the scheme " + scheme + " is not allowed";
}

// Header tokens (RFC 9110) only, and a value without line breaks or NUL.
bool HeaderName(std::string_view name) {
    static constexpr std::string_view kExtra = "!#$%&'*+-.^_`|~";
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || kExtra.find(c) != std::string_view::npos;
    });
}
bool HeaderValue(std::string_view value) {
    // The explicit length 3 keeps the NUL in the set; built from the bare literal, the view would
    // end before it.
    return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// What the HTTP layer writes itself, or what a description sets through its own fields.
constexpr std::array<std::string_view, 16> kOwnHeaders = {
    "host", "content-length", "transfer-encoding", "connection", "accept", "accept-encoding",
    "accept-language", "user-agent", "content-type", "range", "referer", "te", "upgrade", "expect",
    "proxy-authorization", "keep-alive"};

}  // namespace

std::string CheckUploadRequest(const nlohmann::json& description) {
    if (description.is_string()) return CheckAddress(description.get<std::string>());
    if (!description.is_object()) return "a request description is an address or an object";
    auto uri = description.find("uri");
    if (uri == description.end() || !uri->is_string()) return "no address";
    if (std::string problem = CheckAddress(uri->get<std::string>()); !problem.empty()) return problem;
    if (auto method = description.find("method"); method != description.end()) {
        // JSON strings compare exactly, so "get" in lower case is refused.
        if (!method->is_string() || (*method != "GET" && *method != "POST")) return "the method is not GET or POST";
    }
    if (auto headers = description.find("headers"); headers != description.end()) {
        if (!headers->is_object()) return "the headers are not an object";
        for (const auto& [name, value] : headers->items()) {
            // The string test must come before get, which throws on any other JSON type.
            if (!HeaderName(name) || !value.is_string() || !HeaderValue(value.get<std::string>()))
                return "a malformed header";
            // The list is in lower case and header names ignore case, so "Content-Length" is
            // lowered before the search.
            if (std::find(kOwnHeaders.begin(), kOwnHeaders.end(), Lower(name)) != kOwnHeaders.end())
                return "the header " + name + " is the HTTP layer's own";
        }
    }
    // Both are optional, but a field that is present with null is refused, because null isn't a
    // string.
    for (const char* field : {"referer", "contentType"})
        if (auto it = description.find(field); it != description.end())
            if (!it->is_string() || !HeaderValue(it->get<std::string>())) return std::string("a malformed ") + field;
    if (auto timeout = description.find("timeout"); timeout != description.end()) {
        // The integer test refuses 5.0 as well as text; after it, both ends of the range are
        // allowed and 0 is not.
        if (!timeout->is_number_integer() || *timeout < 1 || *timeout > TavrelHttp::DEFAULT_TIMEOUT)
            return "a time-out beyond the HTTP layer's (1 to " + std::to_string(TavrelHttp::DEFAULT_TIMEOUT) + " s)";
    }
    return "";
}

}  // namespace vg
