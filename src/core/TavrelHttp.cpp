/*
 * Starts HTTP exchanges and turns each outcome into text, bytes or an error. The other ways of
 * starting one lead to the overload that takes a prepared request, which fills in headers and
 * limits, starts the exchange and launches the Complete routine. That routine polls the exchange
 * frame by frame, aborts it past the time-out, then lets TakeResponse sort the result before
 * onResponse is called. The routine holds its own shared pointer, so a caller may drop the
 * returned one and still be called back.
 */
#include "core/TavrelHttp.h"

#include "core/Global.h"
#include "core/TavrelHttpCert.h"
#include "engine/core/Log.h"
#include "engine/device/Device.h"
#include "engine/text/Utf8.h"
#include "engine/time/Time.h"

#include <cctype>
#include <charconv>
#include <stdexcept>

namespace vg {

namespace {

using Status = TavrelHttp::WebExceptionStatus;

std::string Lower(std::string_view text) {
    std::string out(text);
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which a plain char holds for non-ASCII bytes where char is signed.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view TrimSpaces(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

Status StatusOf(engine::HttpError kind) {
    switch (kind) {
        case engine::HttpError::None: return Status::None;
        case engine::HttpError::Resolve: return Status::NameResolutionFailure;
        case engine::HttpError::Connect: return Status::ConnectFailure;
        case engine::HttpError::Tls: return Status::TrustFailure;
        case engine::HttpError::Timeout: return Status::Timeout;
        case engine::HttpError::TooLarge: return Status::MessageLengthLimitExceeded;
        case engine::HttpError::Aborted: return Status::RequestCanceled;
        default: return Status::UnknownError;
    }
}

// Yields nothing unless the whole trimmed value is one decimal number that fits 64 bits: " 120 "
// gives 120, while "120, 120", "-1" and an empty value count as undeclared, which turns the length
// checks in TakeResponse off.
std::optional<uint64_t> DeclaredLength(const engine::HttpResponse& response) {
    const std::string* header = response.FindHeader("Content-Length");
    if (!header) return std::nullopt;
    std::string_view value = TrimSpaces(*header);
    uint64_t length = 0;
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
    if (error != std::errc() || end != value.data() + value.size()) return std::nullopt;
    return length;
}

// Overwrites the first header whose name matches, or appends one, so a value set here wins over
// one the caller supplied.
void SetHeader(engine::HttpRequest& request, const std::string& name, const std::string& value) {
    for (auto& [n, v] : request.headers)
        if (engine::HeaderNameEquals(n, name)) {
            v = value;
            return;
        }
    request.headers.emplace_back(name, value);
}

bool HasHeader(const engine::HttpRequest& request, std::string_view name) {
    for (const auto& [n, v] : request.headers)
        if (engine::HeaderNameEquals(n, name)) return true;
    return false;
}

}  // namespace

// ---- helpers ----

bool TavrelHttp::IsTextContentType(std::string_view contentType) {
    // Without a semicolon, find returns npos and substr keeps the whole value. "Text/HTML ;
    // charset=utf-8" becomes "text/html".
    std::string media = Lower(TrimSpaces(contentType.substr(0, contentType.find(';'))));
    return media.starts_with("text/") || media == "application/json";
}

std::string TavrelHttp::DateString(engine::DateTime time) {
    // Only a time marked Local is converted; one of any other kind is formatted as it stands.
    if (time.Kind() == engine::DateTimeKind::Local) time = time.ToUtc();
    return time.Format("R");
}

bool TavrelHttp::TryParseDate(std::string_view text, engine::DateTime& time) {
    auto parsed = engine::DateTime::ParseRfc1123(text);
    // On a failed parse the caller's time stays untouched.
    if (!parsed) return false;
    time = parsed->WithKind(engine::DateTimeKind::Utc);
    return true;
}

const std::string& TavrelHttp::userAgent() {
    // Built on the first call and kept for the life of the process. A product "Sky Run" at version
    // 1.2 gives "SkyRun/1.2" followed by the platform in brackets.
    static const std::string agent = [] {
        std::string product = engine::Device::ProductName();
        std::erase(product, ' ');
        return product + "/" + engine::Device::AppVersion() + " (" + engine::Device::PlatformName() + ")";
    }();
    return agent;
}

// ---- starting ----

std::shared_ptr<TavrelHttp> TavrelHttp::Request(const std::string& method, const std::string& uri,
                                                std::optional<Bytes> content, const std::string& contentType) {
    engine::HttpRequest request;
    request.method = method;
    request.url = uri;
    return Request(std::move(request), std::move(content), contentType);
}

std::shared_ptr<TavrelHttp> TavrelHttp::Request(engine::HttpRequest request, std::optional<Bytes> data,
                                                const std::string& contentType) {
    // Has to precede the exchange so that the extra trust anchors are in place when it connects;
    // after the first request this returns at once.
    TavrelHttpCert::Init();
    SetHeader(request, "User-Agent", userAgent());
    SetHeader(request, "Accept-Language", language ? language() : engine::Device::SystemLanguage());
    // Zero means the caller set no cap, so the default of 32 MiB applies.
    if (request.maxBodyBytes == 0) request.maxBodyBytes = kDefaultBodyCap;
    request.followRedirects = true;  // at most 10 hops, never from https down to http
    request.timeoutSeconds = 0;      // the completion routine keeps the time-out

    auto self = std::make_shared<TavrelHttp>();
    if (data) {
        request.body = std::move(*data);
        // Unlike the two headers above, a Content-Type the caller already set is kept.
        if (!HasHeader(request, "Content-Type"))
            SetHeader(request, "Content-Type", contentType.empty() ? kDefaultContentType : contentType);
    }
    // The copy is taken after the headers are final, so request shows what was sent, apart from
    // the body. TakeResponse later reads the method from it.
    self->request = request;
    self->request.body.clear();  // the exchange owns the body from here on
    if (!Global::instance) {
        // Without the app root nothing could complete the exchange on the main thread.
        self->errorMessage = "no app root to complete the request";
        // The object comes back already completed and no routine is started, so the outcome is
        // read from its fields and not through onResponse.
        self->webException = Status::UnknownError;
        self->completed = true;
        return self;
    }
    // Must come before Complete is started, because the routine uses the exchange without a null
    // check.
    self->exchange = engine::HttpExchange::Start(std::move(request));
    Global::instance->StartRoutine(Complete(self));
    return self;
}

std::shared_ptr<TavrelHttp> TavrelHttp::Request(const nlohmann::json& description, std::optional<Bytes> content,
                                                const std::string& contentType) {
    engine::HttpRequest request;
    std::string type = contentType;
    int seconds = DEFAULT_TIMEOUT;
    if (description.is_string()) {
        request.url = description.get<std::string>();
        request.method = content ? "POST" : "GET";
    } else if (description.is_object()) {
        auto text = [&](const char* key) -> std::optional<std::string> {
            auto it = description.find(key);
            if (it == description.end() || !it->is_string()) return std::nullopt;
            return it->get<std::string>();
        };
        auto integer = [&](const char* key) -> std::optional<int64_t> {
            auto it = description.find(key);
            if (it == description.end() || !it->is_number_integer()) return std::nullopt;
            return it->get<int64_t>();
        };
        request.url = text("uri").value_or("");
        // A header value that is not a string is sent as its JSON text, so the number 5 becomes
        // "5".
        if (auto it = description.find("headers"); it != description.end() && it->is_object())
            for (const auto& [name, value] : it->items())
                request.headers.emplace_back(name, value.is_string() ? value.get<std::string>() : value.dump());
        if (auto referer = text("referer")) request.headers.emplace_back("Referer", *referer);
        if (auto from = integer("range"); from && *from >= 0) {
            engine::HttpRequest::ByteRange range{static_cast<uint64_t>(*from), std::nullopt};
            // An end below the start is ignored: range 100 with rangeEnd 50 asks for everything
            // from 100 on.
            if (auto to = integer("rangeEnd"); to && *to >= *from) range.to = static_cast<uint64_t>(*to);
            request.range = range;
        }
        // A body in the description replaces the content argument and its type. A string is sent
        // as it is, anything else as serialised JSON.
        if (auto it = description.find("body"); it != description.end() && !it->is_null()) {
            std::string body = it->is_string() ? it->get<std::string>() : it->dump();
            content = Bytes(body.begin(), body.end());
            type = it->is_string() ? "text/plain" : "application/json";
        }
        // An explicit type is read after the body, so it outranks both the argument and the type
        // derived from the body.
        if (auto given = text("contentType"); given && !given->empty()) type = *given;
        if (auto method = text("method")) {
            request.method = *method;
            // The comparison is case-sensitive, and only this spelling drops the content.
            if (*method == "GET") content.reset();
        } else {
            request.method = content ? "POST" : "GET";
        }
        // Zero and negative values keep the default of 20 seconds, and large ones are cut to a
        // day, so 100000 becomes 86400. The cut also keeps the narrowing to int in range.
        if (auto t = integer("timeout"); t && *t > 0) seconds = static_cast<int>(std::min<int64_t>(*t, 24 * 3600));
    } else {
        throw std::invalid_argument("invalid operation: a request description is an address or an object");
    }
    auto self = Request(std::move(request), std::move(content), type);
    // Setting this after the start is in time, since the routine reads timeout only after its
    // first frame wait.
    self->timeout = seconds;
    return self;
}

TavrelHttp::~TavrelHttp() {
    if (exchange && !exchange->IsDone()) exchange->Abort();
}

void TavrelHttp::Abort() {
    // Only asks the exchange to stop; the routine then notices the end and reports it as usual,
    // with timedOut still false. After completion the pointer is empty and this does nothing.
    if (exchange) exchange->Abort();
}

// ---- completion ----

engine::Routine TavrelHttp::Complete(std::shared_ptr<TavrelHttp> self) {
    const double start = engine::Time::unscaledTime;
    // The first test waits for the next frame: a request that fails at once still calls back
    // after the caller has set onResponse.
    co_await engine::NextFrame{};
    while (!self->exchange->IsDone()) {
        if (engine::Time::unscaledTime - start > self->timeout) {
            // Recorded before the abort, because the exchange reports the same Aborted error for a
            // time-out and for a caller's Abort.
            self->timedOut = true;
            self->exchange->Abort();  // repeated on every later step until the worker is done
        }
        co_await engine::NextFrame{};
    }
    self->TakeResponse();
    // Set before the callback so that Completed() is already true inside it.
    self->completed = true;
    if (self->onResponse) {
        // Moving the callback out frees its captures when this block ends; a callback that
        // captured the shared pointer to this object would otherwise keep it alive in a cycle.
        auto callback = std::move(self->onResponse);
        engine::Guarded("TavrelHttp onResponse", [&] { callback(*self); });
    }
    self->exchange.reset();
}

void TavrelHttp::TakeResponse() {
    engine::HttpResponse result = exchange->Response();
    if (!result.TransportOk()) {
        // A body shorter than its declared length arrives as a transfer failure.
        auto declared = DeclaredLength(result);
        // With 1000 bytes declared and 600 received, the partial body stays in response, text and
        // bytes stay unset, and webException remains None. Failures with a more specific kind skip
        // this branch.
        if (result.status >= 200 && result.status < 300 && declared && result.body.size() < *declared &&
            result.errorKind == engine::HttpError::Other) {
            errorMessage = "stream too short";
            response = std::move(result);
            return;
        }
        // A time-out counts as such only if the abort is what ended the exchange; if a connect
        // failure got in first, that failure is reported.
        webException = timedOut && result.errorKind == engine::HttpError::Aborted ? Status::Timeout
                                                                                   : StatusOf(result.errorKind);
        errorMessage = webException == Status::Timeout && timedOut
                           ? "the request timed out after " + std::to_string(timeout) + " s"
                           : (result.error.empty() ? "request failed" : result.error);
        // Without a status line there is no response, and StatusCode() returns 0.
        if (result.status > 0) response = std::move(result);
        return;
    }
    if (result.status < 200 || result.status >= 300) {
        webException = Status::ProtocolError;
        errorMessage = "the server answered with status " + std::to_string(result.status);
        response = std::move(result);
        return;
    }
    std::string contentType = result.Header("Content-Type");
    auto declared = DeclaredLength(result);
    // A HEAD answer may declare a length yet carry no body, so it is exempt. For other methods a
    // short body sets the error and fills neither text nor bytes.
    if (declared && result.body.size() < *declared && request.method != "HEAD") {
        errorMessage = "stream too short";
    } else if (IsTextContentType(contentType)) {
        // Set even for an empty body, so an empty text answer gives an empty string, whereas an
        // empty binary one leaves bytes unset.
        text = engine::utf8::Sanitize(std::string_view(reinterpret_cast<const char*>(result.body.data()),
                                                       result.body.size()));
    } else if (!result.body.empty()) {
        bytes = result.body;
    }
    result.body.clear();  // the body now lives in text or bytes
    response = std::move(result);
}

}  // namespace vg
