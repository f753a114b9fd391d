#pragma once

#include "engine/net/Http.h"
#include "engine/routine/Routine.h"
#include "engine/time/DateTime.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vg {

// One asynchronous HTTP(S) exchange. It is sent and read on the HTTP client's worker and
// completed on the main thread by a routine on the app root, which also enforces the time-out in
// unscaled time (it runs at time scale 0 too). The routine makes its first completion test on the
// next frame, so the caller sets `onResponse` right after Request returns and hears exactly once.
//
// Success: `errorMessage` is nothing and a 2xx response was read. A text body ("text/*" or
// "application/json", parameters and case ignored) lands in `text`, any other non-empty body in
// `bytes`. An HTTP error status (304 included) sets `errorMessage` and keeps `response` with its
// status, headers and body.
class TavrelHttp {
public:
    static constexpr int DEFAULT_TIMEOUT = 20;
    static constexpr uint64_t kDefaultBodyCap = 32ull << 20;
    static constexpr const char* kDefaultContentType = "application/binary";

    // Why an exchange failed, in the classic web-exception terms.
    enum class WebExceptionStatus {
        None,
        ProtocolError,        // the server answered with a non-2xx status
        Timeout,              // our time-out passed and the request was aborted
        RequestCanceled,      // aborted for another reason
        NameResolutionFailure,
        ConnectFailure,
        TrustFailure,         // TLS handshake or certificate refused
        MessageLengthLimitExceeded,
        UnknownError,
    };

    using Callback = std::function<void(TavrelHttp&)>;
    using Bytes = std::vector<uint8_t>;

    engine::HttpRequest request;
    std::optional<Bytes> data;  // body still to be sent; dropped once the exchange is started
    std::optional<engine::HttpResponse> response;
    WebExceptionStatus webException = WebExceptionStatus::None;
    std::optional<std::string> errorMessage;
    std::optional<Bytes> bytes;
    std::optional<std::string> text;
    Callback onResponse;
    int timeout = DEFAULT_TIMEOUT;  // seconds of unscaled time

    // A request for the address with that method; a content sets the body.
    static std::shared_ptr<TavrelHttp> Request(const std::string& method, const std::string& uri,
                                               std::optional<Bytes> content = std::nullopt,
                                               const std::string& contentType = "");
    // Starts a prepared request (headers, range, conditional headers already set).
    static std::shared_ptr<TavrelHttp> Request(engine::HttpRequest request, std::optional<Bytes> data,
                                               const std::string& contentType = "");
    // A request from a description: an address (GET, or POST with a content), or an object with
    // "uri", "headers", "referer", "range", "rangeEnd", "contentType", "body", "method",
    // "timeout". Any other kind of description throws std::invalid_argument.
    static std::shared_ptr<TavrelHttp> Request(const nlohmann::json& description,
                                               std::optional<Bytes> content = std::nullopt,
                                               const std::string& contentType = "");

    // RFC 1123 text of a time (a local time is converted to UTC first).
    static std::string DateString(engine::DateTime time);
    // Exactly the RFC 1123 form; the result is UTC.
    static bool TryParseDate(std::string_view text, engine::DateTime& time);
    // "{product without spaces}/{version} ({platform})".
    static const std::string& userAgent();
    // The Accept-Language value; the device language until the localisation sets its own.
    static inline std::function<std::string()> language;

    // True for "text/*" and "application/json", parameters and case ignored.
    static bool IsTextContentType(std::string_view contentType);

    int StatusCode() const { return response ? response->status : 0; }
    std::string ResponseHeader(std::string_view name) const { return response ? response->Header(name) : ""; }
    bool Completed() const { return completed; }
    void Abort();

    TavrelHttp() = default;
    ~TavrelHttp();  // an exchange nobody can hear any more is aborted
    TavrelHttp(const TavrelHttp&) = delete;
    TavrelHttp& operator=(const TavrelHttp&) = delete;

private:
    static engine::Routine Complete(std::shared_ptr<TavrelHttp> self);
    void TakeResponse();

    std::shared_ptr<engine::HttpExchange> exchange;
    bool timedOut = false;
    bool completed = false;
};

}  // namespace vg
