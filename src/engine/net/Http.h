#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

// Ordered header list; names compare case-insensitively when searched.
using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// Case-insensitive ASCII comparison of header names.
bool HeaderNameEquals(std::string_view a, std::string_view b);

// One request as the caller prepares it. Nothing is added implicitly except what HTTP itself needs
// (Host, Content-Length, Accept); the caller sets User-Agent, Content-Type and the like as headers.
struct HttpRequest {
    std::string method = "GET";              // any method: GET, HEAD, POST, PUT, DELETE, ...
    std::string url;                         // http:// or https://
    HttpHeaders headers;                     // sent in this order
    std::vector<std::uint8_t> body;          // sent when not empty (or always for POST/PUT)
    struct ByteRange {
        std::uint64_t from = 0;
        std::optional<std::uint64_t> to;     // inclusive; nothing = to the end
    };
    std::optional<ByteRange> range;          // sent as "Range: bytes=from-[to]"
    double timeoutSeconds = 0;               // whole exchange; 0 = none (the caller may Abort instead)
    std::uint64_t maxBodyBytes = 0;          // response body cap; 0 = none
    bool followRedirects = false;            // at most 10 hops, never from https down to http

    void SetBody(std::string_view text) { body.assign(text.begin(), text.end()); }
};

// Why a transfer failed. A server that answered (any status) is a transport success: None.
enum class HttpError {
    None,
    Resolve,      // the host name could not be resolved
    Connect,      // no connection could be made (refused, unreachable)
    Tls,          // handshake or certificate verification failed, or the certificate check refused
    Timeout,      // the request's own time-out passed
    TooLarge,     // the response body exceeded maxBodyBytes
    Aborted,      // Abort() or Http::Shutdown()
    BadRequest,   // the request itself is unusable (bad URL, unsupported scheme)
    Other,        // any other transport or protocol failure
};

struct HttpResponse {
    int status = 0;                          // 0 when no response arrived
    HttpHeaders headers;                     // of the final response, in arrival order
    std::vector<std::uint8_t> body;          // kept for every status, 4xx and 5xx included
    std::string effectiveUrl;                // after redirects
    std::string error;                       // "" on transport success; otherwise a clear message
    HttpError errorKind = HttpError::None;

    bool TransportOk() const { return errorKind == HttpError::None; }
    // First header of that name (case-insensitive), or nothing.
    const std::string* FindHeader(std::string_view name) const;
    // Its value, or "" when absent.
    std::string Header(std::string_view name) const;
    std::string BodyText() const { return std::string(body.begin(), body.end()); }
};

// Byte counts of a running exchange; totals are 0 while unknown.
struct HttpProgress {
    std::uint64_t uploaded = 0, uploadTotal = 0;
    std::uint64_t downloaded = 0, downloadTotal = 0;
};

// One asynchronous HTTP(S) exchange. Start returns at once; the transfer runs on the shared HTTP
// worker thread. The main thread polls IsDone once per frame and then reads Response.
class HttpExchange {
public:
    static std::shared_ptr<HttpExchange> Start(HttpRequest request);

    ~HttpExchange();
    HttpExchange(const HttpExchange&) = delete;
    HttpExchange& operator=(const HttpExchange&) = delete;

    bool IsDone() const { return done.load(std::memory_order_acquire); }
    // Ends the exchange with an Aborted error unless it is already done. Safe from any thread at
    // any time, any number of times.
    void Abort();
    // Valid once IsDone() is true.
    const HttpResponse& Response() const { return response; }

    HttpProgress Progress() const;
    float UploadProgress() const;    // 0..1 (1 once done)
    float DownloadProgress() const;  // 0..1 (1 once done)

    struct Impl;

private:
    HttpExchange();
    friend class HttpWorker;

    std::unique_ptr<Impl> impl;
    HttpResponse response;
    std::atomic<bool> done{false};
};

// What the certificate check sees of the server's leaf certificate.
struct CertificateInfo {
    std::string subject;           // RFC 2253 form, e.g. "CN=localhost,O=Vorny Gruvel test"
    std::string issuer;            // same form
    std::string sha256Fingerprint; // lower-case hex of the SHA-256 of the DER encoding
    std::string pem;               // the leaf itself
};

// Process-wide settings of the HTTP client.
class Http {
public:
    // Certificates trusted in addition to the system's: each entry is a PEM text, or the path of a
    // PEM (one or more certificates) or DER file. Replaces earlier extra anchors. False (and
    // nothing changed) when an entry cannot be read; the reason goes to *error when given.
    static bool SetExtraTrustAnchors(const std::vector<std::string>& pemFilesOrTexts,
                                     std::string* error = nullptr);
    // Consulted for every new TLS connection once chain verification has passed; returning false
    // fails the exchange with a TLS error. An empty function removes the check.
    static void SetCertificateCheck(std::function<bool(const CertificateInfo&)> check);
    // Aborts every running exchange and joins the worker. A later Start starts a new worker.
    static void Shutdown();
    // The network library loads with the first exchange; this loads it on a pool worker now, so
    // that the first exchange does not wait for it on the main thread. The player calls it once
    // its first frame is out.
    static void LoadInBackground();
};

// Builds an application/x-www-form-urlencoded body.
class HttpForm {
public:
    static constexpr const char* contentType = "application/x-www-form-urlencoded";

    HttpForm& Add(std::string_view name, std::string_view value);
    const std::string& Body() const { return body; }
    // A POST request to url carrying this form.
    HttpRequest MakePost(std::string url) const;
    // Form escaping: letters, digits and "-._*" as they are, space as "+", every other byte %XX.
    static std::string Escape(std::string_view text);

private:
    std::string body;
};

}  // namespace engine
