/*
 * Runs HTTP and HTTPS transfers on one background thread, with libcurl opened at run time. A
 * request becomes a shared exchange that passes through a mutex-guarded queue to the worker, which
 * sets up a curl handle for it and drives it beside the others through one multi handle. Curl's
 * callbacks fill a private response, which is moved into the exchange just before its done flag is
 * set, so a reader who has seen that flag needs no lock. Trust anchors and the certificate check
 * are process-wide and carry a generation number; the worker compares it with the one its
 * connection cache was made under before reusing connections.
 */
#include "engine/net/Http.h"

#include <curl/curl.h>
#include <dlfcn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <thread>
#include <unordered_map>

#include "engine/threads/ThreadPool.h"

namespace engine {

namespace {

constexpr long maxRedirects = 10;

// libcurl loads with the first exchange, not with the player: it brings some thirty libraries of
// its own (TLS, HTTP/2, SSH, LDAP, Kerberos, IDN), and every library loaded at start-up makes the
// start, and the graphics driver's own loading after it, look symbols up through one more.
struct CurlLibrary {
    void* handle = nullptr;
    std::string error;  // why it could not be loaded
// One list produces both the typed pointers and their lookups, so a function added here gets both.
// The entry global_init, for example, becomes the member global_init, looked up as
// "curl_global_init".
#define VG_CURL_FUNCTIONS(X)                                                                                     \
    X(global_init) X(multi_init) X(multi_setopt) X(multi_wakeup) X(multi_cleanup) X(multi_remove_handle)         \
    X(multi_perform) X(multi_info_read) X(multi_poll) X(multi_add_handle) X(easy_init) X(easy_cleanup)           \
    X(easy_setopt) X(easy_getinfo) X(easy_strerror) X(slist_append) X(slist_free_all)
// decltype takes the signature from curl's header without calling the function, so nothing here
// needs libcurl at link time.
#define VG_CURL_POINTER(name) decltype(&::curl_##name) name = nullptr;
    VG_CURL_FUNCTIONS(VG_CURL_POINTER)
#undef VG_CURL_POINTER

    CurlLibrary() {
        // RTLD_NOW makes unresolved symbols fail here, where they can be reported, and not in the
        // middle of a transfer. RTLD_LOCAL keeps curl's symbols out of the lookups of libraries
        // loaded later.
        handle = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            // dlerror clears its message when read, so it is called once and kept; building a
            // string from null would be undefined.
            const char* why = dlerror();
            error = std::string("the network library libcurl.so.4 could not be loaded: ") + (why ? why : "unknown error");
            return;
        }
// The first missing function names the error; later ones leave it as it is.
#define VG_CURL_RESOLVE(name)                                                           \
    name = reinterpret_cast<decltype(&::curl_##name)>(dlsym(handle, "curl_" #name));  \
    if (!name && error.empty()) error = "libcurl.so.4 has no curl_" #name;
        VG_CURL_FUNCTIONS(VG_CURL_RESOLVE)
#undef VG_CURL_RESOLVE
    }
    // A library that opened but lacks a function has both a handle and an error, and counts as not
    // loaded.
    bool Loaded() const { return handle && error.empty(); }
#undef VG_CURL_FUNCTIONS
};

// Loaded once, on first use, and kept for the process (curl's own exit handlers stay valid).
const CurlLibrary& Curl() {
    // Concurrent first calls wait here for a single load, so a background load and the first
    // exchange may overlap. A failed load is remembered too and is not tried again.
    static const CurlLibrary library;
    return library;
}

struct X509Free {
    void operator()(X509* x) const { X509_free(x); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;

struct BioFree {
    void operator()(BIO* b) const { BIO_free(b); }
};
using BioPtr = std::unique_ptr<BIO, BioFree>;

// Trust settings shared by every exchange; read on the worker during handshakes.
struct TrustSettings {
    // Guards anchors and check; generation is atomic and is read without it.
    std::mutex mutex;
    std::vector<std::shared_ptr<X509>> anchors;
    std::function<bool(const CertificateInfo&)> check;
    std::atomic<std::uint64_t> generation{0};  // bumped on every change
};

TrustSettings& Trust() {
    static TrustSettings settings;
    return settings;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

// Empties the calling thread's OpenSSL error queue, oldest error first, joined with "; ". The
// result is empty when nothing was queued.
std::string OpenSslErrors() {
    std::string text;
    while (unsigned long code = ERR_get_error()) {
        char buffer[256];
        ERR_error_string_n(code, buffer, sizeof buffer);
        if (!text.empty()) text += "; ";
        text += buffer;
    }
    return text;
}

// Every certificate of a PEM text, or nothing when it holds none or a broken one.
bool ReadPemCertificates(std::string_view pem, std::vector<std::shared_ptr<X509>>& out) {
    // The BIO reads straight from pem without copying, so the text must outlive it.
    BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (!bio) return false;
    std::size_t found = 0;
    for (;;) {
        X509* cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr);
        if (!cert) break;
        out.emplace_back(cert, X509_free);
        ++found;
    }
    // The loop ends with an end-of-data error; anything else is a broken certificate.
    unsigned long last = ERR_peek_last_error();
    // Two good certificates followed by the end give found = 2 and a "no start line" error, which
    // is success. A damaged second one gives found = 1 with another reason, which is failure.
    bool cleanEnd = last == 0 || ERR_GET_REASON(last) == PEM_R_NO_START_LINE;
    // The queue belongs to the thread, so an error left here could be taken for the failure of a
    // later call.
    ERR_clear_error();
    return found > 0 && cleanEnd;
}

std::string NameText(const X509_NAME* name) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio || !name) return {};
    X509_NAME_print_ex(bio.get(), name, 0, XN_FLAG_RFC2253);
    char* data = nullptr;
    // The pointer leads into the BIO's own buffer, which has no terminating zero and goes with the
    // BIO; the text is therefore copied by length.
    long size = BIO_get_mem_data(bio.get(), &data);
    return size > 0 ? std::string(data, static_cast<std::size_t>(size)) : std::string();
}

// Needs a non-null certificate. A part that cannot be produced leaves its string empty.
CertificateInfo DescribeCertificate(X509* cert) {
    CertificateInfo info;
    info.subject = NameText(X509_get_subject_name(cert));
    info.issuer = NameText(X509_get_issuer_name(cert));
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (X509_digest(cert, EVP_sha256(), digest, &length) == 1) {
        static constexpr char hex[] = "0123456789abcdef";
        for (unsigned int i = 0; i < length; ++i) {
            // High half first: the byte 0xA7 becomes "a7", so the 32 bytes of a SHA-256 give 64
            // characters.
            info.sha256Fingerprint += hex[digest[i] >> 4];
            info.sha256Fingerprint += hex[digest[i] & 15];
        }
    }
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (bio && PEM_write_bio_X509(bio.get(), cert) == 1) {
        char* data = nullptr;
        long size = BIO_get_mem_data(bio.get(), &data);
        if (size > 0) info.pem.assign(data, static_cast<std::size_t>(size));
    }
    return info;
}

// The slot under which OnSslContext stores the exchange's Impl and OnVerify finds it again. It is
// reserved once, since both must use the same number.
int CtxExchangeIndex() {
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

std::string SchemeOf(std::string_view url) {
    auto colon = url.find("://");
    if (colon == std::string_view::npos) return {};
    std::string scheme(url.substr(0, colon));
    // tolower is undefined for negative values, which a plain char may hold, hence the cast.
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return scheme;
}

}  // namespace

bool HeaderNameEquals(std::string_view a, std::string_view b) {
    // Equal lengths also make the index into b valid in the loop below.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// The pointer leads into headers and is good only until that list changes. Of repeated headers,
// only the first to arrive is found.
const std::string* HttpResponse::FindHeader(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (HeaderNameEquals(key, name)) return &value;
    }
    return nullptr;
}

// An absent header and one with an empty value look the same here; FindHeader tells them apart.
std::string HttpResponse::Header(std::string_view name) const {
    const std::string* value = FindHeader(name);
    return value ? *value : std::string();
}

// The curl side of one exchange. Touched only by the worker thread, except the atomics.
struct HttpExchange::Impl {
    // Must stay unchanged during the transfer, because curl keeps a pointer to the body bytes and
    // makes no copy.
    HttpRequest request;
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    // Filled piece by piece by the callbacks; Finish moves it out whole, so callers do not see a
    // partial response.
    HttpResponse building;
    // OnBody can only tell curl that writing failed; this flag lets Complete report the real
    // cause.
    bool capExceeded = false;
    // Plays the same part for OnVerify, whose refusal reaches curl as an ordinary TLS failure.
    bool certificateRefused = false;
    std::string certificateRefusal;
    std::atomic<bool> abortRequested{false};
    // Written by OnProgress and read from the caller's thread. Each value is whole, but the four
    // may come from different moments.
    std::atomic<std::uint64_t> uploaded{0}, uploadTotal{0}, downloaded{0}, downloadTotal{0};

    ~Impl() { Release(); }

    // May be called repeatedly, as each pointer is nulled. The easy handle goes first because it
    // still refers to the header list, and it must already be out of the multi handle.
    void Release() {
        if (easy) Curl().easy_cleanup(easy);
        easy = nullptr;
        if (headerList) Curl().slist_free_all(headerList);
        headerList = nullptr;
    }
};

// The one HTTP worker thread: drives every exchange through a curl multi handle.
class HttpWorker {
public:
    static HttpWorker& Instance() {
        static HttpWorker worker;
        return worker;
    }

    void Submit(std::shared_ptr<HttpExchange> exchange) {
        // Without curl the exchange ends on the calling thread, so it is already done when Start
        // returns.
        if (!Curl().Loaded()) {
            Finish(*exchange, HttpError::Other, Curl().error);
            return;
        }
        std::lock_guard lock(mutex);
        // The thread is not joinable before the first exchange and again after Shutdown has moved
        // it away, so both cases start a worker.
        if (!thread.joinable()) StartLocked();
        incoming.push_back(std::move(exchange));
        // A wake-up sent while the worker is not polling makes its next poll return at once, so an
        // exchange queued between the two does not wait out the poll.
        Curl().multi_wakeup(multi);
    }

    void Wake() {
        std::lock_guard lock(mutex);
        // There is no multi handle while no worker exists. The lock keeps it from being freed
        // during the call.
        if (multi) Curl().multi_wakeup(multi);
    }

    void Shutdown() {
        std::thread worker;
        {
            std::lock_guard lock(mutex);
            if (!thread.joinable()) return;
            stopping = true;
            Curl().multi_wakeup(multi);
            // The thread is moved out so that the join happens without the mutex; Run takes that
            // mutex every round, and joining while holding it would deadlock.
            worker = std::move(thread);
        }
        worker.join();
        std::lock_guard lock(mutex);
        // The worker uses the multi handle without the lock, so it may be freed only after the
        // join.
        Curl().multi_cleanup(multi);
        multi = nullptr;
        stopping = false;
    }

    ~HttpWorker() { Shutdown(); }

private:
    HttpWorker() { Trust(); }  // the settings outlive the worker at exit

    // Like a browser, a few connections per host at most; further exchanges wait for one.
    static CURLM* NewMulti() {
        CURLM* handle = Curl().multi_init();
        if (handle) Curl().multi_setopt(handle, CURLMOPT_MAX_HOST_CONNECTIONS, 8L);
        return handle;
    }

    void StartLocked() {
        // The worker can be started again after Shutdown, but curl's global set-up must run once,
        // before the other curl calls.
        static std::once_flag globalInit;
        std::call_once(globalInit, [] { Curl().global_init(CURL_GLOBAL_DEFAULT); });
        multi = NewMulti();
        // Settings changed before this point already apply to every connection the new handle will
        // make, so the two numbers start out equal.
        multiGeneration = Trust().generation.load();
        thread = std::thread([this] { Run(); });
    }

    void Run() {
        for (;;) {
            std::vector<std::shared_ptr<HttpExchange>> fresh;
            bool stop;
            {
                std::lock_guard lock(mutex);
                // The swap keeps the lock short: curl calls and Finish then run on a private list
                // while other threads go on queueing.
                fresh.swap(incoming);
                stop = stopping;
            }
            if (stop) {
                // Exchanges still in the queue have no curl handle yet and only need their result;
                // running ones must leave the multi handle before Finish frees theirs.
                for (auto& exchange : fresh) Finish(*exchange, HttpError::Aborted, "aborted: the HTTP client shut down");
                for (auto& [easy, exchange] : running) {
                    Curl().multi_remove_handle(multi, easy);
                    Finish(*exchange, HttpError::Aborted, "aborted: the HTTP client shut down");
                }
                running.clear();
                return;
            }
            // Comes before Begin, since the renewal needs an empty running map and this round's
            // exchanges should profit from the new handle.
            RenewMultiIfTrustChanged();
            for (auto& exchange : fresh) Begin(std::move(exchange));
            for (auto it = running.begin(); it != running.end();) {
                // The map entry keeps the exchange alive until the erase below, so this reference
                // outlasts Finish.
                HttpExchange& exchange = *it->second;
                if (exchange.impl->abortRequested.load()) {
                    Curl().multi_remove_handle(multi, it->first);
                    Finish(exchange, HttpError::Aborted, "aborted");
                    it = running.erase(it);
                } else {
                    ++it;
                }
            }
            int stillRunning = 0;
            Curl().multi_perform(multi, &stillRunning);
            int left = 0;
            while (CURLMsg* message = Curl().multi_info_read(multi, &left)) {
                if (message->msg != CURLMSG_DONE) continue;
                // Handle and result are copied out first, because the message is no longer valid
                // once the handle is removed.
                CURL* easy = message->easy_handle;
                CURLcode result = message->data.result;
                auto it = running.find(easy);
                if (it == running.end()) continue;
                // This may be the last reference if the caller has dropped theirs; it keeps the
                // exchange alive through Complete.
                std::shared_ptr<HttpExchange> exchange = std::move(it->second);
                running.erase(it);
                Curl().multi_remove_handle(multi, easy);
                Complete(*exchange, result);
            }
            // Sleeps up to 1000 ms when idle and 100 ms with transfers running; socket activity or
            // a wake-up ends the sleep sooner.
            Curl().multi_poll(multi, nullptr, 0, running.empty() ? 1000 : 100, nullptr);
        }
    }

    // New trust settings must not ride on connections verified under the old ones: once the worker
    // is idle the connection cache goes with the old multi handle; until then new exchanges use
    // fresh connections that are not kept.
    void RenewMultiIfTrustChanged() {
        if (multiGeneration == Trust().generation.load() || !running.empty()) return;
        // Submit and Wake use the multi handle from other threads under this mutex, so it is
        // replaced under it as well.
        std::lock_guard lock(mutex);
        Curl().multi_cleanup(multi);
        multi = NewMulti();
        multiGeneration = Trust().generation.load();
    }

    // Every path ends either in the running map or in Finish; an exchange that reached neither
    // would leave its caller polling forever.
    void Begin(std::shared_ptr<HttpExchange> exchange) {
        HttpExchange::Impl& impl = *exchange->impl;
        if (impl.abortRequested.load()) {
            Finish(*exchange, HttpError::Aborted, "aborted");
            return;
        }
        std::string scheme = SchemeOf(impl.request.url);
        if (scheme != "http" && scheme != "https") {
            Finish(*exchange, HttpError::BadRequest, "unsupported address (only http and https)");
            return;
        }
        impl.easy = Curl().easy_init();
        if (!impl.easy) {
            Finish(*exchange, HttpError::Other, "could not create a transfer");
            return;
        }
        if (!Configure(impl, scheme)) {
            Finish(*exchange, HttpError::BadRequest, "the request could not be set up");
            return;
        }
        // With the cache made under generation 3 and the settings now at 4, this exchange must
        // neither take an old connection nor leave its own behind.
        if (multiGeneration != Trust().generation.load()) {
            Curl().easy_setopt(impl.easy, CURLOPT_FRESH_CONNECT, 1L);
            Curl().easy_setopt(impl.easy, CURLOPT_FORBID_REUSE, 1L);
        }
        if (Curl().multi_add_handle(multi, impl.easy) != CURLM_OK) {
            Finish(*exchange, HttpError::Other, "could not start the transfer");
            return;
        }
        CURL* easy = impl.easy;
        // Keyed by the easy handle because that is what curl names when a transfer is finished.
        running.emplace(easy, std::move(exchange));
    }

    // Returns false for a refused option or a malformed header. A header list built up to then
    // stays in impl, where Release frees it.
    static bool Configure(HttpExchange::Impl& impl, const std::string& scheme) {
        CURL* easy = impl.easy;
        const HttpRequest& request = impl.request;
        bool ok = true;
        // After the first refusal the remaining options are skipped. The value keeps its exact
        // type because curl reads a variadic argument by the option's type, hence 1L and the
        // curl_off_t casts.
        auto set = [&](CURLoption option, auto value) { ok = ok && Curl().easy_setopt(easy, option, value) == CURLE_OK; };

        set(CURLOPT_URL, request.url.c_str());
        set(CURLOPT_NOSIGNAL, 1L);
        set(CURLOPT_ERRORBUFFER, impl.errorBuffer);
        set(CURLOPT_PROTOCOLS_STR, "http,https");
        set(CURLOPT_REDIR_PROTOCOLS_STR, scheme == "https" ? "https" : "http,https");
        set(CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L);
        set(CURLOPT_MAXREDIRS, maxRedirects);

        // The method and body.
        const std::string& method = request.method;
        // An empty POST, PUT or PATCH still takes the body path and announces a length of 0; a GET
        // takes it only when it has a body.
        bool sendsBody = !request.body.empty() || method == "POST" || method == "PUT" || method == "PATCH";
        if (method == "HEAD") {
            set(CURLOPT_NOBODY, 1L);
        } else if (sendsBody) {
            set(CURLOPT_POST, 1L);
            set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
            set(CURLOPT_POSTFIELDS, reinterpret_cast<const char*>(request.body.data()));
            // The POST option makes curl send the body; this only replaces the method word, so a
            // PUT travels as a POST under another name.
            if (method != "POST") set(CURLOPT_CUSTOMREQUEST, method.c_str());
        } else if (method != "GET") {
            set(CURLOPT_CUSTOMREQUEST, method.c_str());
        }

        // Headers exactly as given; curl's implicit form type and 100-continue wait are suppressed.
        bool hasContentType = false, hasExpect = false;
        for (const auto& [name, value] : request.headers) {
            // A line break would end the header early and begin another one, and a colon in the
            // name would move the split between name and value.
            if (name.find_first_of(":\r\n") != std::string::npos || value.find_first_of("\r\n") != std::string::npos)
                return false;
            hasContentType = hasContentType || HeaderNameEquals(name, "Content-Type");
            hasExpect = hasExpect || HeaderNameEquals(name, "Expect");
            // "Name;" is curl's way of sending a header with an empty value.
            std::string line = value.empty() ? name + ";" : name + ": " + value;
            impl.headerList = Curl().slist_append(impl.headerList, line.c_str());
        }
        // A name with a colon and nothing after it removes curl's own header, unlike the "Name;"
        // form above, which sends an empty one.
        if (sendsBody && !hasContentType) impl.headerList = Curl().slist_append(impl.headerList, "Content-Type:");
        if (sendsBody && !hasExpect) impl.headerList = Curl().slist_append(impl.headerList, "Expect:");
        if (impl.headerList) set(CURLOPT_HTTPHEADER, impl.headerList);

        if (request.range) {
            // From 100 to 199 gives "100-199"; without an end it gives "100-".
            std::string range = std::to_string(request.range->from) + "-";
            if (request.range->to) range += std::to_string(*request.range->to);
            set(CURLOPT_RANGE, range.c_str());  // copied by curl
        }
        // Curl takes 0 as no time-out, so 0.0004 seconds, cut down to 0 ms, would wait forever;
        // the lower bound makes it 1 ms.
        if (request.timeoutSeconds > 0)
            set(CURLOPT_TIMEOUT_MS, static_cast<long>(std::max(1.0, request.timeoutSeconds * 1000.0)));
        // Lets curl refuse a response by its announced length; OnBody counts the bytes for
        // responses that announce none.
        if (request.maxBodyBytes > 0)
            set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxBodyBytes));

        set(CURLOPT_WRITEFUNCTION, &HttpWorker::OnBody);
        set(CURLOPT_WRITEDATA, &impl);
        set(CURLOPT_HEADERFUNCTION, &HttpWorker::OnHeader);
        set(CURLOPT_HEADERDATA, &impl);
        set(CURLOPT_NOPROGRESS, 0L);
        set(CURLOPT_XFERINFOFUNCTION, &HttpWorker::OnProgress);
        set(CURLOPT_XFERINFODATA, &impl);

        // TLS: 1.2 at least, chain and host name always verified.
        set(CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
        set(CURLOPT_SSL_VERIFYPEER, 1L);
        set(CURLOPT_SSL_VERIFYHOST, 2L);
#if LIBCURL_VERSION_NUM >= 0x075700
        set(CURLOPT_CA_CACHE_TIMEOUT, 0L);  // our anchors are added per connection
#endif
        set(CURLOPT_SSL_CTX_FUNCTION, &HttpWorker::OnSslContext);
        set(CURLOPT_SSL_CTX_DATA, &impl);
        return ok;
    }

    static size_t OnBody(char* data, size_t size, size_t count, void* user) {
        auto& impl = *static_cast<HttpExchange::Impl*>(user);
        std::size_t bytes = size * count;
        auto& body = impl.building.body;
        // Checked before the insert, so the body does not grow past the cap. With a cap of 1000
        // and 900 bytes held, 100 more fit and 101 fail.
        if (impl.request.maxBodyBytes > 0 && body.size() + bytes > impl.request.maxBodyBytes) {
            impl.capExceeded = true;
            return 0;  // curl fails the transfer with a write error
        }
        if (impl.abortRequested.load()) return 0;
        body.insert(body.end(), data, data + bytes);
        return bytes;
    }

    // Curl hands over one header line per call. Every path returns the full count, as a different
    // number would fail the transfer.
    static size_t OnHeader(char* data, size_t size, size_t count, void* user) {
        auto& impl = *static_cast<HttpExchange::Impl*>(user);
        std::size_t bytes = size * count;
        std::string_view line(data, bytes);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
        if (StartsWith(line, "HTTP/")) {
            // A new status line: an interim or redirect response's headers are not the final ones.
            impl.building.headers.clear();
            // Bytes of an earlier response would otherwise stand in front of the final body.
            impl.building.body.clear();
            return bytes;
        }
        auto colon = line.find(':');
        // The blank line that closes the headers has no colon and is passed over here.
        if (colon == std::string_view::npos || colon == 0) return bytes;
        std::string_view name = line.substr(0, colon);
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
        impl.building.headers.emplace_back(std::string(name), std::string(value));
        return bytes;
    }

    static int OnProgress(void* user, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal, curl_off_t ulNow) {
        auto& impl = *static_cast<HttpExchange::Impl*>(user);
        impl.downloadTotal = static_cast<std::uint64_t>(dlTotal);
        impl.downloaded = static_cast<std::uint64_t>(dlNow);
        impl.uploadTotal = static_cast<std::uint64_t>(ulTotal);
        impl.uploaded = static_cast<std::uint64_t>(ulNow);
        // A non-zero result makes curl stop the transfer, so an abort takes effect even while no
        // body data arrives.
        return impl.abortRequested.load() ? 1 : 0;
    }

    // Per TLS connection: add our anchors to the verify store and put the certificate check after
    // OpenSSL's own chain verification.
    static CURLcode OnSslContext(CURL*, void* sslContext, void* user) {
        auto* ctx = static_cast<SSL_CTX*>(sslContext);
        SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
        X509_STORE* store = SSL_CTX_get_cert_store(ctx);
        {
            std::lock_guard lock(Trust().mutex);
            // The lock is needed because SetExtraTrustAnchors may replace the list meanwhile. The
            // store takes its own reference to each certificate, so a later replacement does not
            // disturb this connection.
            for (const auto& cert : Trust().anchors) {
                X509_STORE_add_cert(store, cert.get());  // a duplicate is harmless
            }
        }
        // An error left by adding certificates could otherwise be read as a failure of the
        // handshake that follows.
        ERR_clear_error();
        SSL_CTX_set_ex_data(ctx, CtxExchangeIndex(), user);
        SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, &HttpWorker::OnVerify);
        return CURLE_OK;
    }

    static int OnVerify(int preverifyOk, X509_STORE_CTX* storeCtx) {
        // What OpenSSL has rejected stays rejected; the check can only narrow the result, not
        // widen it.
        if (!preverifyOk) return 0;
        // Depth 0 is the server's own certificate. Its issuers pass without consulting the check.
        if (X509_STORE_CTX_get_error_depth(storeCtx) != 0) return 1;
        std::function<bool(const CertificateInfo&)> check;
        {
            std::lock_guard lock(Trust().mutex);
            // Copied so that the check runs without the lock and may itself change the trust
            // settings without a deadlock.
            check = Trust().check;
        }
        if (!check) return 1;
        X509* leaf = X509_STORE_CTX_get_current_cert(storeCtx);
        bool accepted = false;
        // An exception must not travel through the C code of OpenSSL and curl, so one thrown by
        // the check counts as a refusal.
        try {
            accepted = leaf && check(DescribeCertificate(leaf));
        } catch (...) {
            accepted = false;
        }
        if (accepted) return 1;
        // The way back to the exchange: from the store context to the connection, from there to
        // its SSL_CTX, and to the Impl stored in it.
        auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(storeCtx, SSL_get_ex_data_X509_STORE_CTX_idx()));
        if (ssl) {
            if (auto* impl = static_cast<HttpExchange::Impl*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), CtxExchangeIndex())))
                impl->certificateRefused = true;
        }
        // Chain verification had succeeded, so the reason for this failure has to be set by hand.
        X509_STORE_CTX_set_error(storeCtx, X509_V_ERR_APPLICATION_VERIFICATION);
        return 0;
    }

    // Needs an easy handle that has left the multi handle but is not yet freed, since the status
    // and final address are read from it.
    static void Complete(HttpExchange& exchange, CURLcode result) {
        HttpExchange::Impl& impl = *exchange.impl;
        long status = 0;
        Curl().easy_getinfo(impl.easy, CURLINFO_RESPONSE_CODE, &status);
        char* effective = nullptr;
        Curl().easy_getinfo(impl.easy, CURLINFO_EFFECTIVE_URL, &effective);
        impl.building.status = static_cast<int>(status);
        // The address string belongs to the easy handle, so it is copied before Finish frees that
        // handle.
        if (effective) impl.building.effectiveUrl = effective;
        if (result == CURLE_OK) {
            Finish(exchange, HttpError::None, "");
            return;
        }
        // Curl's own buffer has the more exact text but may be empty; the general text for the
        // code then stands in.
        std::string detail = impl.errorBuffer[0] ? impl.errorBuffer : Curl().easy_strerror(result);
        HttpError kind = HttpError::Other;
        std::string message;
        // The flags come before curl's code because curl sees these cases only as callback, write
        // or TLS errors. An abort that came too late to stop a successful transfer does not reach
        // this point.
        if (impl.abortRequested.load()) {
            kind = HttpError::Aborted;
            message = "aborted";
        } else if (impl.capExceeded || result == CURLE_FILESIZE_EXCEEDED) {
            kind = HttpError::TooLarge;
            message = "response body larger than the cap of " + std::to_string(impl.request.maxBodyBytes) + " bytes";
        } else if (impl.certificateRefused) {
            kind = HttpError::Tls;
            message = "TLS error: the server certificate was refused by the certificate check";
        } else {
            switch (result) {
                case CURLE_COULDNT_RESOLVE_HOST:
                case CURLE_COULDNT_RESOLVE_PROXY:
                    kind = HttpError::Resolve;
                    message = "could not resolve the host: " + detail;
                    break;
                case CURLE_COULDNT_CONNECT:
                    kind = HttpError::Connect;
                    message = "connection failed: " + detail;
                    break;
                case CURLE_OPERATION_TIMEDOUT:
                    kind = HttpError::Timeout;
                    message = "timed out: " + detail;
                    break;
                case CURLE_SSL_CONNECT_ERROR:
                case CURLE_PEER_FAILED_VERIFICATION:
                case CURLE_SSL_CERTPROBLEM:
                case CURLE_SSL_CIPHER:
                case CURLE_SSL_CACERT_BADFILE:
                case CURLE_SSL_ISSUER_ERROR:
                case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
                case CURLE_SSL_INVALIDCERTSTATUS:
                    kind = HttpError::Tls;
                    message = "TLS error: " + detail;
                    break;
                case CURLE_URL_MALFORMAT:
                case CURLE_UNSUPPORTED_PROTOCOL:
                    kind = HttpError::BadRequest;
                    message = "bad request address: " + detail;
                    break;
                case CURLE_TOO_MANY_REDIRECTS:
                    // The kind stays Other; only the message tells this case apart.
                    message = "too many redirects";
                    break;
                default:
                    message = "transfer failed: " + detail;
                    break;
            }
        }
        Finish(exchange, kind, std::move(message));
    }

    static void Finish(HttpExchange& exchange, HttpError kind, std::string message) {
        HttpExchange::Impl& impl = *exchange.impl;
        impl.Release();
        exchange.response = std::move(impl.building);
        // Set after the move, which overwrites the whole response, error fields included.
        exchange.response.errorKind = kind;
        exchange.response.error = std::move(message);
        // Covers exchanges that ended before curl could report an address.
        if (exchange.response.effectiveUrl.empty()) exchange.response.effectiveUrl = impl.request.url;
        // Must stay the last step: it pairs with the acquire in IsDone, so a thread that sees true
        // also sees the complete response.
        exchange.done.store(true, std::memory_order_release);
    }

    std::mutex mutex;  // guards incoming, stopping, thread and the multi handle's lifetime
    std::vector<std::shared_ptr<HttpExchange>> incoming;
    bool stopping = false;
    std::thread thread;
    CURLM* multi = nullptr;
    // The trust generation under which the connections cached in multi were verified.
    std::uint64_t multiGeneration = 0;
    std::unordered_map<CURL*, std::shared_ptr<HttpExchange>> running;  // worker only
};

HttpExchange::HttpExchange() : impl(std::make_unique<Impl>()) {}

// Defined here because unique_ptr can delete Impl only where its full definition is known.
HttpExchange::~HttpExchange() = default;

std::shared_ptr<HttpExchange> HttpExchange::Start(HttpRequest request) {
    std::shared_ptr<HttpExchange> exchange(new HttpExchange());  // private constructor
    // Stored before Submit, since the worker may begin the exchange before Submit returns.
    exchange->impl->request = std::move(request);
    HttpWorker::Instance().Submit(exchange);
    return exchange;
}

void HttpExchange::Abort() {
    // exchange returns the previous value, so only the first call wakes the worker. The worker
    // sets the result a little later, so IsDone may still be false on return.
    if (IsDone() || impl->abortRequested.exchange(true)) return;
    HttpWorker::Instance().Wake();
}

HttpProgress HttpExchange::Progress() const {
    return {impl->uploaded.load(), impl->uploadTotal.load(), impl->downloaded.load(), impl->downloadTotal.load()};
}

float HttpExchange::UploadProgress() const {
    if (IsDone()) return 1.0f;
    HttpProgress p = Progress();
    // 50 of 200 bytes give 0.25; an unknown total gives 0 and avoids a division by zero.
    return p.uploadTotal ? static_cast<float>(p.uploaded) / static_cast<float>(p.uploadTotal) : 0.0f;
}

float HttpExchange::DownloadProgress() const {
    if (IsDone()) return 1.0f;
    HttpProgress p = Progress();
    return p.downloadTotal ? static_cast<float>(p.downloaded) / static_cast<float>(p.downloadTotal) : 0.0f;
}

bool Http::SetExtraTrustAnchors(const std::vector<std::string>& pemFilesOrTexts, std::string* error) {
    // Collected apart and put in place only after the last entry has been read, so a failure
    // leaves the current anchors and generation alone. An empty list removes the extra anchors.
    std::vector<std::shared_ptr<X509>> anchors;
    auto fail = [&](std::string message) {
        if (error) *error = std::move(message);
        return false;
    };
    for (const std::string& entry : pemFilesOrTexts) {
        // The marker decides whether an entry is PEM text or a path; below, the same marker
        // decides whether a file is PEM or DER.
        if (entry.find("-----BEGIN") != std::string::npos) {
            if (!ReadPemCertificates(entry, anchors)) return fail("a trust anchor PEM text holds no readable certificate");
            continue;
        }
        std::ifstream file(entry, std::ios::binary);
        if (!file) return fail("cannot read the trust anchor file " + entry);
        std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (content.find("-----BEGIN") != std::string::npos) {
            if (!ReadPemCertificates(content, anchors)) return fail("no readable certificate in " + entry);
            continue;
        }
        // d2i_X509 moves the pointer it is given, so it gets one of its own.
        const auto* data = reinterpret_cast<const unsigned char*>(content.data());
        X509* cert = d2i_X509(nullptr, &data, static_cast<long>(content.size()));
        if (!cert) {
            std::string why = OpenSslErrors();
            return fail("no readable certificate in " + entry + (why.empty() ? "" : " (" + why + ")"));
        }
        anchors.emplace_back(cert, X509_free);
    }
    TrustSettings& trust = Trust();
    {
        std::lock_guard lock(trust.mutex);
        trust.anchors = std::move(anchors);
    }
    // Raised after the new anchors are in place, so a worker that sees the new number also finds
    // the new anchors.
    ++trust.generation;
    return true;
}

void Http::SetCertificateCheck(std::function<bool(const CertificateInfo&)> check) {
    TrustSettings& trust = Trust();
    {
        std::lock_guard lock(trust.mutex);
        trust.check = std::move(check);
    }
    // Connections accepted under the previous check are retired through this number; the check
    // itself runs only during handshakes.
    ++trust.generation;
}

void Http::Shutdown() { HttpWorker::Instance().Shutdown(); }

void Http::LoadInBackground() {
    // Called only for the loading it causes. A failure is kept in the library object and reported
    // by the first Submit.
    ThreadPool::Queue([] { Curl(); });
}

HttpForm& HttpForm::Add(std::string_view name, std::string_view value) {
    // The separator goes only between pairs: adding a=1 and then b="x y" gives "a=1&b=x+y".
    if (!body.empty()) body += '&';
    body += Escape(name);
    body += '=';
    body += Escape(value);
    return *this;
}

HttpRequest HttpForm::MakePost(std::string url) const {
    HttpRequest request;
    request.method = "POST";
    request.url = std::move(url);
    // Configure suppresses curl's implicit form type, so the request has to name it.
    request.headers.emplace_back("Content-Type", contentType);
    request.SetBody(body);
    return request;
}

std::string HttpForm::Escape(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // Unsigned, so that bytes above 127 give table indexes from 0 to 15 and not negative ones.
        auto byte = static_cast<unsigned char>(c);
        // Plain ranges do not depend on the locale, as isalnum would.
        bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (alnum || c == '-' || c == '.' || c == '_' || c == '*') {
            out += c;
        } else if (c == ' ') {
            out += '+';
        } else {
            // Works byte by byte, so the UTF-8 bytes C3 A9 become "%C3%A9". A literal "+" becomes
            // "%2B" and stays distinct from an escaped space.
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 15];
        }
    }
    return out;
}

}  // namespace engine
