/*
 * Serves a content folder, an echo endpoint and a small replay store over HTTP or HTTPS for tests,
 * with scripted delays and answers per path. Start binds a port and runs the accept loop on its
 * own thread. Pool threads then call Impl::Handle, which records the request, looks up hooks, and
 * hands over to Scripted, Replay or Resolve followed by ServeFile. One mutex guards hooks,
 * records, counts and pending uploads, because test code changes them while requests run. Stop
 * first wakes held requests, then ends the loop, joins the thread and drops the server, after
 * which Start may be called again.
 */
#include "ContentServer.h"

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <thread>

namespace contentserver {

namespace fs = std::filesystem;
using Headers = std::vector<std::pair<std::string, std::string>>;

namespace {

constexpr const char* dayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* monthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Builds the text from fixed English tables, so the process locale cannot change the day or month
// names as it could with strftime.
std::string HttpDate(std::time_t time) {
    std::tm tm{};
    gmtime_r(&time, &tm);
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%s, %02d %s %04d %02d:%02d:%02d GMT", dayNames[tm.tm_wday], tm.tm_mday,
                  monthNames[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buffer;
}

// "Sun, 06 Nov 1994 08:49:37 GMT" only.
std::optional<std::time_t> ParseHttpDate(const std::string& text) {
    // Four bytes hold the three characters that %3s allows plus the terminator. The weekday is
    // read to get past it but is not compared with the date.
    char day[4] = {}, month[4] = {};
    int mday = 0, year = 0, hour = 0, minute = 0, second = 0;
    char zone[4] = {};
    if (std::sscanf(text.c_str(), "%3s, %d %3s %d %d:%d:%d %3s", day, &mday, month, &year, &hour, &minute, &second,
                    zone) != 8)
        return std::nullopt;
    if (std::string(zone) != "GMT") return std::nullopt;
    int monthIndex = -1;
    for (int i = 0; i < 12; ++i) {
        if (std::string(month) == monthNames[i]) monthIndex = i;
    }
    if (monthIndex < 0) return std::nullopt;
    std::tm tm{};
    tm.tm_mday = mday;
    tm.tm_mon = monthIndex;
    // tm counts years from 1900, so 1994 is stored as 94. timegm then reads the fields as UTC,
    // where mktime would apply the local time zone.
    tm.tm_year = year - 1900;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return timegm(&tm);
}

// Returns the whole file as bytes, or nothing when it cannot be opened or a read fails. An empty
// file gives an empty string, which is a different result from nothing.
std::optional<std::string> ReadFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) return std::nullopt;
    return content;
}

std::string Hex(const unsigned char* data, std::size_t size) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < size; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

// Returns the raw digest bytes, 32 for SHA-256 and 16 for MD5. Callers turn them into text with
// Hex or UrlSafeBase64.
std::string Digest(const EVP_MD* md, const std::string& data) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(data.data(), data.size(), out, &size, md, nullptr);
    return std::string(reinterpret_cast<char*>(out), size);
}

// Unpadded encoding. The 128 bits of an MD5 make 21 full groups of 6 bits with 2 bits left over,
// so the result has 22 characters, the length Replay demands at submit.
std::string UrlSafeBase64(const std::string& bytes) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    std::uint32_t buffer = 0;
    int bits = 0;
    for (unsigned char c : bytes) {
        // Old high bits fall off the 32-bit buffer. That is harmless, since at most 5 bits are
        // still pending when the next 8 arrive.
        buffer = (buffer << 8) | c;
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            out += alphabet[(buffer >> bits) & 63];
        }
    }
    // Leftover bits are filled with zeros on the right. The single byte 0xFF gives 63 ('_'), then
    // its last two bits become 110000, which is 48 ('w').
    if (bits > 0) out += alphabet[(buffer << (6 - bits)) & 63];
    return out;
}

std::string ContentTypeFor(const fs::path& path) {
    std::string ext = path.extension().string();
    // Lowering the extension lets "A.PNG" find the ".png" entry. An extension not in the table
    // falls back to application/octet-stream.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    static const std::map<std::string, std::string> types = {
        {".json", "application/json"}, {".txt", "text/plain; charset=utf-8"}, {".html", "text/html; charset=utf-8"},
        {".png", "image/png"},         {".jpg", "image/jpeg"},                {".jpeg", "image/jpeg"},
        {".csv", "text/csv"},          {".xml", "text/xml"},
    };
    auto it = types.find(ext);
    return it != types.end() ? it->second : "application/octet-stream";
}

// Lines "Name: value" of a sidecar file.
Headers ReadSidecar(const fs::path& path) {
    Headers headers;
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        auto colon = line.find(':');
        // Lines without a colon or with an empty name are skipped. The split is at the first
        // colon, so a value may hold further colons.
        if (colon == std::string::npos || colon == 0) continue;
        std::string value = line.substr(colon + 1);
        // When the value is only blanks the search gives npos and erase clears it all. Trailing
        // blanks are kept.
        value.erase(0, value.find_first_not_of(" \t"));
        headers.emplace_back(line.substr(0, colon), value);
    }
    return headers;
}

// Both ends are inclusive, as in the header, so 0-99 means 100 bytes.
struct Range {
    std::uint64_t first = 0, last = 0;
};
// None makes ServeFile send the full body with 200, Satisfiable a 206 and Unsatisfiable a 416.
enum class RangeResult { None, Satisfiable, Unsatisfiable };

// One "bytes=" range against a body of size bytes; several ranges or bad syntax are ignored.
RangeResult ParseRange(const std::string& header, std::uint64_t size, Range& out) {
    const std::string prefix = "bytes=";
    if (header.rfind(prefix, 0) != 0) return RangeResult::None;
    std::string spec = header.substr(prefix.size());
    if (spec.find(',') != std::string::npos) return RangeResult::None;
    auto dash = spec.find('-');
    if (dash == std::string::npos) return RangeResult::None;
    std::string a = spec.substr(0, dash), b = spec.substr(dash + 1);
    auto digits = [](const std::string& s) {
        // At most 18 digits are accepted. Such a number fits in 64 bits, so the stoull calls below
        // cannot throw.
        return !s.empty() && s.size() < 19 && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
    };
    // Suffix form, the last b bytes: "bytes=-500" of 1000 bytes gives 500-999. A suffix longer
    // than the body gives all of it.
    if (a.empty()) {
        if (!digits(b)) return RangeResult::None;
        std::uint64_t suffix = std::stoull(b);
        if (suffix == 0 || size == 0) return RangeResult::Unsatisfiable;
        out.first = suffix >= size ? 0 : size - suffix;
        out.last = size - 1;
        return RangeResult::Satisfiable;
    }
    if (!digits(a) || (!b.empty() && !digits(b))) return RangeResult::None;
    out.first = std::stoull(a);
    // An open end such as "bytes=900-" runs to the last byte. An empty body gets 0 here to avoid
    // wrapping below zero, and the check of first against size then rejects it.
    out.last = b.empty() ? (size ? size - 1 : 0) : std::stoull(b);
    if (!b.empty() && out.last < out.first) return RangeResult::None;
    if (out.first >= size) return RangeResult::Unsatisfiable;
    // An end past the body is cut back, so "bytes=900-2000" of 1000 bytes becomes 900-999. The
    // size cannot be 0 here, because first is less than size.
    out.last = std::min<std::uint64_t>(out.last, size - 1);
    return RangeResult::Satisfiable;
}

// Compares against a comma-separated list. Splitting at commas suits the tags ServeFile makes,
// which hold only quotes and hex digits.
bool IfNoneMatchMatches(const std::string& header, const std::string& etag) {
    std::stringstream list(header);
    std::string item;
    while (std::getline(list, item, ',')) {
        item.erase(0, item.find_first_not_of(" \t"));
        item.erase(item.find_last_not_of(" \t") + 1);
        if (item == "*") return true;
        // Dropping the weak prefix makes W/"x" equal to "x", the weak comparison that HTTP uses
        // for If-None-Match.
        if (item.rfind("W/", 0) == 0) item = item.substr(2);
        if (item == etag) return true;
    }
    return false;
}

// Sixteen random bytes become 32 lowercase hex digits, exactly the form IsReplayId accepts.
std::string NewId() {
    std::random_device device;
    unsigned char bytes[16];
    for (auto& b : bytes) b = static_cast<unsigned char>(device());
    return Hex(bytes, sizeof bytes);
}

// Ids from clients become file names under replayFolder. An accepted id has no slash or dot, so it
// names a direct entry there and cannot match a ".tmp" upload in progress.
bool IsReplayId(const std::string& id) {
    return id.size() == 32 && std::all_of(id.begin(), id.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// ordered_json keeps the keys in the order the caller wrote them. The void result lets handlers
// write "return SendJson(...)" to answer and leave in one step.
void SendJson(httplib::Response& res, int status, const nlohmann::ordered_json& json) {
    res.status = status;
    res.set_content(json.dump(), "application/json");
}

}  // namespace

// Header names are compared without regard to case. When a name occurs more than once, the first
// recorded value is returned.
std::string RecordedRequest::Header(const std::string& name) const {
    for (const auto& [key, value] : headers) {
        if (key.size() == name.size() && std::equal(key.begin(), key.end(), name.begin(), [](char x, char y) {
                return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
            }))
            return value;
    }
    return {};
}

struct ContentServer::Impl {
    // The configuration is filled in by the constructor and read by handlers without the lock, so
    // it must not change while the server runs.
    ContentServerConfig config;
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    std::atomic<bool> listening{false};  // the accept loop has not returned yet
    // Set by Start before the listening thread exists, so request threads can read it in BaseUrl
    // without the lock.
    int port = 0;

    mutable std::mutex mutex;  // guards everything below
    std::condition_variable wake;
    // The condition Hold waits for on wake. Stop sets it and Start clears it again.
    bool stopping = false;
    std::map<std::string, double> delays;
    std::map<std::string, ScriptedRoute> routes;
    std::map<std::string, int> counts;
    std::vector<RecordedRequest> records;
    // What a client promised at submit. The upload must match both values before it is stored.
    struct PendingReplay {
        std::uint64_t length = 0;
        std::string md5;
    };
    std::map<std::string, PendingReplay> pendingReplays;

    std::string BaseUrl() const {
        return std::string(config.plainHttp ? "http" : "https") + "://" + config.host + ":" + std::to_string(port);
    }

    // Waits up to seconds (forever when negative) or until the server stops.
    void Hold(double seconds) {
        std::unique_lock lock(mutex);
        if (seconds < 0) {
            wake.wait(lock, [&] { return stopping; });
        } else {
            wake.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return stopping; });
        }
    }

    void Handle(const httplib::Request& req, httplib::Response& res) {
        RecordedRequest record;
        record.method = req.method;
        record.path = req.path;
        record.target = req.target;
        for (const auto& [key, value] : req.headers) record.headers.emplace_back(key, value);
        record.body = req.body;
        double delay = 0;
        std::optional<ScriptedRoute> route;
        {
            // The delay and the route are copied out under the lock and used after it. Hold locks
            // the same non-recursive mutex, so calling it inside this block would deadlock. The
            // copies also let tests change hooks while a request is waiting.
            std::lock_guard lock(mutex);
            ++counts[req.path];
            records.push_back(std::move(record));
            if (auto it = delays.find(req.path); it != delays.end()) delay = it->second;
            if (auto it = routes.find(req.path); it != routes.end()) route = it->second;
        }
        // Our own range handling below must not be applied a second time by the library.
        const_cast<httplib::Request&>(req).ranges.clear();
        // The delay comes before a scripted answer, so one path can have both. Zero and negative
        // delays are skipped here, since Hold treats a negative time as forever.
        if (delay > 0) Hold(delay);
        if (route) {
            Scripted(*route, res);
            return;
        }
        const std::string& path = req.path;
        if (path == "/echo") {
            // Answers with what it got: method, the request headers as X-Echo-<name>, and the body.
            res.status = 200;
            res.set_header("X-Echo-Method", req.method);
            for (const auto& [key, value] : req.headers) res.set_header("X-Echo-" + key, value);
            std::string type = req.get_header_value("Content-Type");
            res.set_content(req.body, type.empty() ? "application/octet-stream" : type);
            return;
        }
        // With no replay folder set, these paths fall through and are looked up as ordinary files
        // under root.
        if (path.rfind("/replay/", 0) == 0 && !config.replayFolder.empty()) {
            Replay(req, res);
            return;
        }
        // The echo and replay branches come before this check because they take other methods. A
        // scripted route also answers before it.
        if (req.method != "GET" && req.method != "HEAD") {
            res.status = 405;
            res.set_header("Allow", "GET, HEAD");
            res.set_content("method not allowed\n", "text/plain");
            return;
        }
        auto file = Resolve(config.root, path);
        if (!file) {
            res.status = 403;
            res.set_content("forbidden\n", "text/plain");
            return;
        }
        // Folders get 404 too, as there is no index page or listing.
        if (file->extension() == ".headers" || !fs::is_regular_file(*file)) {
            res.status = 404;
            res.set_content("not found\n", "text/plain");
            return;
        }
        Headers extra = config.fileHeaders;
        // The sidecar name is the full file name plus ".headers", so "a.json" is paired with
        // "a.json.headers".
        for (auto& header : ReadSidecar(file->string() + ".headers")) extra.push_back(std::move(header));
        ServeFile(req, res, *file, ContentTypeFor(*file), extra);
    }

    void Scripted(const ScriptedRoute& route, httplib::Response& res) {
        if (route.neverAnswer) {
            // Returns only when Stop sets the flag. Until then the request occupies one of the
            // pool's threads.
            Hold(-1);
            res.status = 503;
            return;
        }
        res.status = route.status;
        for (const auto& [name, value] : route.headers) res.set_header(name, value);
        if (route.declaredLength > route.body.size()) {
            // The provider runs after this method has returned and the caller's route is gone, so
            // the lambda shares ownership of its own copy of the body.
            auto body = std::make_shared<std::string>(route.body);
            res.set_content_provider(route.declaredLength, route.contentType,
                                     [body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                         // With a 10-byte body and a declared length of 100, the
                                         // first call at offset 0 writes all 10 bytes and the
                                         // next, at offset 10, returns false.
                                         if (offset < body->size()) {
                                             sink.write(body->data() + offset, body->size() - offset);
                                             return true;
                                         }
                                         return false;  // cut short: the connection closes
                                     });
        } else if (route.chunked) {
            auto body = std::make_shared<std::string>(route.body);
            res.set_chunked_content_provider(route.contentType, [body](std::size_t offset, httplib::DataSink& sink) {
                if (offset < body->size()) {
                    std::size_t piece = std::min<std::size_t>(1000, body->size() - offset);
                    sink.write(body->data() + offset, piece);
                }
                // A 2500-byte body goes out at offsets 0, 1000 and 2000, and the third call also
                // ends the stream because 3000 is past the end. An empty body ends on the first
                // call.
                if (offset + 1000 >= body->size()) sink.done();
                return true;
            });
        } else {
            res.set_content(route.body, route.contentType);
        }
    }

    // The file under root for a request path, or nothing when the path leads outside root.
    static std::optional<fs::path> Resolve(const fs::path& root, const std::string& path) {
        if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos || path.find('\\') != std::string::npos)
            return std::nullopt;
        // Only the first slash is dropped, so "//etc/x" still leaves the absolute "/etc/x".
        // Joining that to base would replace base entirely, hence the check that follows.
        fs::path relative = fs::path(path.substr(1)).lexically_normal();
        if (relative.is_absolute()) return std::nullopt;
        // Looks at the path before normalising, because "a/../b" would already have become "b".
        // Such a path is refused even when it would stay inside root.
        for (const auto& part : fs::path(path.substr(1))) {
            if (part == "..") return std::nullopt;
        }
        std::error_code error;
        // Root's own symbolic links are resolved here so that both sides of the comparison below
        // are in the same form. A root that does not exist gives an error and so a refusal.
        fs::path base = fs::canonical(root, error);
        if (error) return std::nullopt;
        // Unlike canonical, this accepts a path whose tail does not exist, so a missing file
        // reaches the caller's 404 instead of a 403.
        fs::path candidate = fs::weakly_canonical(base / relative, error);
        if (error) return std::nullopt;
        // Compares whole path components, not characters, so "/srv/content-old" does not count as
        // being inside "/srv/content".
        auto [baseEnd, candidateIt] = std::mismatch(base.begin(), base.end(), candidate.begin(), candidate.end());
        if (baseEnd != base.end()) return std::nullopt;  // a symbolic link out of the folder
        return candidate;
    }

    void ServeFile(const httplib::Request& req, httplib::Response& res, const fs::path& file,
                   const std::string& contentType, const Headers& extra) {
        // The whole file is read even when the answer turns out to be 304 or 416, because the ETag
        // is computed from its content.
        auto content = ReadFile(file);
        std::error_code error;
        auto modified = fs::last_write_time(file, error);
        if (!content || error) {
            res.status = 500;
            res.set_content("cannot read the file\n", "text/plain");
            return;
        }
        // HTTP dates have no fractions. Cutting to seconds lets a client that sends back our
        // Last-Modified value compare as equal; a leftover fraction would make the file look
        // newer.
        auto modifiedSeconds = std::chrono::duration_cast<std::chrono::seconds>(
                                   std::chrono::file_clock::to_sys(modified).time_since_epoch())
                                   .count();
        std::string digest = Digest(EVP_sha256(), *content);
        std::string etag(1, '"');  // strong validator from the content
        // The first 12 digest bytes give 24 hex digits between quotes. Equal content has an equal
        // tag whatever its modification time.
        etag.append(Hex(reinterpret_cast<const unsigned char*>(digest.data()), 12)).push_back('"');
        res.set_header("ETag", etag);
        res.set_header("Last-Modified", HttpDate(static_cast<std::time_t>(modifiedSeconds)));
        res.set_header("Accept-Ranges", "bytes");
        // Set before the outcome is decided, so 304, 206 and 416 answers carry these headers as
        // well.
        for (const auto& [name, value] : extra) res.set_header(name, value);

        bool notModified = false;
        // If-None-Match takes precedence: when it is present, the date is ignored even if no tag
        // matches.
        if (req.has_header("If-None-Match")) {
            notModified = IfNoneMatchMatches(req.get_header_value("If-None-Match"), etag);
        } else if (req.has_header("If-Modified-Since")) {
            auto since = ParseHttpDate(req.get_header_value("If-Modified-Since"));
            // A date that cannot be parsed leaves since empty, and the file is sent in full.
            notModified = since && modifiedSeconds <= *since;
        }
        if (notModified) {
            res.status = 304;
            return;
        }
        Range range;
        // A request without a Range header gives an empty string here, which ParseRange reports as
        // None.
        switch (ParseRange(req.get_header_value("Range"), content->size(), range)) {
            case RangeResult::None:
                res.status = 200;
                res.set_content(*content, contentType);
                return;
            case RangeResult::Unsatisfiable:
                res.status = 416;
                res.set_header("Content-Range", "bytes */" + std::to_string(content->size()));
                return;
            case RangeResult::Satisfiable:
                res.status = 206;
                res.set_header("Content-Range", "bytes " + std::to_string(range.first) + "-" +
                                                    std::to_string(range.last) + "/" + std::to_string(content->size()));
                res.set_content(content->substr(range.first, range.last - range.first + 1), contentType);
                return;
        }
    }

    void Replay(const httplib::Request& req, httplib::Response& res) {
        const std::string rest = req.path.substr(std::string("/replay/").size());
        if (rest == "submit" && req.method == "GET") {
            std::string lengthText = req.get_param_value("length");
            std::string md5 = req.get_param_value("md5");
            std::uint64_t length = 0;
            // At most 18 digits, so stoull cannot throw on what the client sent.
            bool lengthOk = !lengthText.empty() && lengthText.size() < 19 &&
                            std::all_of(lengthText.begin(), lengthText.end(), [](unsigned char c) { return std::isdigit(c); });
            if (lengthOk) length = std::stoull(lengthText);
            if (!lengthOk || length == 0) return SendJson(res, 400, {{"error", "bad length"}});
            if (length > config.maxReplayBytes) return SendJson(res, 413, {{"error", "replay too large"}});
            if (md5.size() != 22) return SendJson(res, 400, {{"error", "bad md5"}});
            std::string id = NewId();
            {
                std::lock_guard lock(mutex);
                pendingReplays[id] = {length, md5};
            }
            // The client uploads to the first address and then posts the upload's answer to the
            // second.
            return SendJson(res, 200, {{"upload", BaseUrl() + "/replay/upload/" + id}, {"onUploaded", BaseUrl() + "/replay/confirm"}});
        }
        if (rest.rfind("upload/", 0) == 0 && req.method == "POST") {
            std::string id = rest.substr(std::string("upload/").size());
            PendingReplay pending;
            {
                std::lock_guard lock(mutex);
                auto it = pendingReplays.find(id);
                if (it == pendingReplays.end()) return SendJson(res, 404, {{"error", "unknown upload"}});
                // Copied so that hashing and disk work below run without holding the lock.
                pending = it->second;
            }
            if (req.get_header_value("Content-Type") != "application/binary")
                return SendJson(res, 415, {{"error", "expected application/binary"}});
            if (req.body.size() > config.maxReplayBytes) return SendJson(res, 413, {{"error", "replay too large"}});
            if (req.body.size() != pending.length) return SendJson(res, 400, {{"error", "length mismatch"}});
            if (UrlSafeBase64(Digest(EVP_md5(), req.body)) != pending.md5) return SendJson(res, 400, {{"error", "md5 mismatch"}});
            std::error_code error;
            fs::create_directories(config.replayFolder, error);
            fs::path target = config.replayFolder / id;
            // The body is written under a temporary name and renamed when complete, so a fetch by
            // id does not find a half-written file.
            fs::path temporary = config.replayFolder / (id + ".tmp");
            {
                std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
                out.write(req.body.data(), static_cast<std::streamsize>(req.body.size()));
                // Flushing brings buffered write errors to light before the stream is tested. The
                // enclosing block then closes the file ahead of the rename.
                out.flush();
                if (!out) {
                    fs::remove(temporary, error);
                    return SendJson(res, 500, {{"error", "cannot store the replay"}});
                }
            }
            fs::rename(temporary, target, error);
            if (error) return SendJson(res, 500, {{"error", "cannot store the replay"}});
            {
                std::lock_guard lock(mutex);
                // Forgotten only after the file is in place, so a rejected or failed upload can be
                // retried with the same id. A later upload to it gets 404.
                pendingReplays.erase(id);
            }
            return SendJson(res, 200, {{"id", id}});
        }
        if (rest == "confirm" && req.method == "POST") {
            // With exceptions turned off, malformed JSON yields a discarded value that fails the
            // is_object test.
            auto json = nlohmann::json::parse(req.body, nullptr, false);
            if (!json.is_object() || !json.contains("id") || !json["id"].is_string())
                return SendJson(res, 400, {{"error", "bad confirmation"}});
            std::string id = json["id"].get<std::string>();
            // The form of the id is checked first, so arbitrary client text is never joined to the
            // folder path.
            if (!IsReplayId(id) || !fs::is_regular_file(config.replayFolder / id))
                return SendJson(res, 404, {{"error", "unknown replay"}});
            std::string link = "vornygruvel://replay/" + id;
            return SendJson(res, 200, {{"url", link}, {"link", link}, {"subject", "Vorny Gruvel"},
                                       {"body", "Check out my score in Vorny Gruvel! {0}"}});
        }
        if (IsReplayId(rest) && (req.method == "GET" || req.method == "HEAD")) {
            fs::path file = config.replayFolder / rest;
            if (!fs::is_regular_file(file)) return SendJson(res, 404, {{"error", "unknown replay"}});
            // Stored replays get the same validators and ranges as content files, but the empty
            // list means no configured or sidecar headers.
            return ServeFile(req, res, file, "application/octet-stream", {});
        }
        SendJson(res, 404, {{"error", "not found"}});
    }
};

// Impl exists from construction on, so hooks can be set before Start.
ContentServer::ContentServer(ContentServerConfig config) : impl(std::make_unique<Impl>()) {
    impl->config = std::move(config);
}

ContentServer::~ContentServer() { Stop(); }

bool ContentServer::Start(int port) {
    // A running server must be stopped before it can be started again.
    if (impl->server) return false;
    const ContentServerConfig& config = impl->config;
    if (config.plainHttp) {
        impl->server = std::make_unique<httplib::Server>();
    } else {
        impl->server = std::make_unique<httplib::SSLServer>(config.certFile.c_str(), config.keyFile.c_str());
    }
    httplib::Server& server = *impl->server;
    // An HTTPS server is invalid when its certificate or key could not be loaded. Resetting the
    // pointer on each failure path lets a later Start try again.
    if (!server.is_valid()) {
        impl->server.reset();
        return false;
    }
    {
        std::lock_guard lock(impl->mutex);
        impl->stopping = false;
    }
    // Idle keep-alive connections each hold a thread, so give the pool room for many clients.
    // The library takes ownership of the raw pointer it asks for.
    server.new_task_queue = [] { return new httplib::ThreadPool(64); };
    server.set_keep_alive_timeout(2);
    // A loaded machine (a parallel test run) can take seconds for a TLS handshake.
    server.set_read_timeout(30);
    server.set_write_timeout(30);
    server.set_keep_alive_max_count(100);
    server.set_tcp_nodelay(true);  // answers go out in pieces; no delayed-ACK stalls
    // The library refuses larger bodies itself, before Handle sees or records them. A small replay
    // limit still leaves 1 MiB for other requests.
    server.set_payload_max_length(std::max<std::size_t>(config.maxReplayBytes, 1u << 20));
    server.set_post_routing_handler([](const httplib::Request&, httplib::Response& res) {
        res.set_header("Date", HttpDate(std::time(nullptr)));
    });
    // Capturing this is valid because the class can be neither copied nor moved, and Stop joins
    // the thread before destruction.
    auto handler = [this](const httplib::Request& req, httplib::Response& res) { impl->Handle(req, res); };
    // The library also routes HEAD requests to Get handlers.
    server.Get(".*", handler);
    server.Post(".*", handler);
    server.Put(".*", handler);
    server.Patch(".*", handler);
    server.Delete(".*", handler);
    server.Options(".*", handler);
    if (port == 0) {
        impl->port = server.bind_to_any_port(config.host);
        if (impl->port <= 0) {
            impl->server.reset();
            return false;
        }
    } else {
        if (!server.bind_to_port(config.host, port)) {
            impl->server.reset();
            return false;
        }
        impl->port = port;
    }
    // Set before the thread starts. If the thread set it, an early Stop could see false, skip
    // stop() and then wait forever in join.
    impl->listening = true;
    impl->thread = std::thread([this, &server] {
        server.listen_after_bind();
        impl->listening = false;
    });
    // The library ignores stop() until its accept loop runs, so Start returns only once it does.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!server.is_running() && impl->listening && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

void ContentServer::Stop() {
    if (!impl->server) return;
    {
        std::lock_guard lock(impl->mutex);
        // Changed under the mutex so that a request between testing the flag and going to sleep
        // cannot miss the notification. Held requests must be released first, because the accept
        // loop waits for its workers before it returns.
        impl->stopping = true;
    }
    impl->wake.notify_all();
    // Repeated because a single stop() could come before the accept loop is running and be lost.
    while (impl->listening) {
        impl->server->stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (impl->thread.joinable()) impl->thread.join();
    impl->server.reset();
}

// Stop leaves the value alone, so the last port can still be read afterwards.
int ContentServer::Port() const { return impl->port; }

std::string ContentServer::BaseUrl() const { return impl->BaseUrl(); }

void ContentServer::SetDelay(const std::string& path, double seconds) {
    std::lock_guard lock(impl->mutex);
    impl->delays[path] = seconds;
}

// Shorthand for a plain text route. It must not lock the mutex itself, since SetRoute does.
void ContentServer::SetStatus(const std::string& path, int status, std::string body) {
    ScriptedRoute route;
    route.status = status;
    route.body = std::move(body);
    SetRoute(path, std::move(route));
}

void ContentServer::SetRoute(const std::string& path, ScriptedRoute route) {
    std::lock_guard lock(impl->mutex);
    impl->routes[path] = std::move(route);
}

// Requests already waiting keep the delay or route they copied, so this does not release them.
void ContentServer::ClearHooks() {
    std::lock_guard lock(impl->mutex);
    impl->delays.clear();
    impl->routes.clear();
}

int ContentServer::RequestCount(const std::string& path) const {
    std::lock_guard lock(impl->mutex);
    // Uses find because operator[] would add an entry for each path asked about, and it is not
    // available on a const map.
    auto it = impl->counts.find(path);
    return it == impl->counts.end() ? 0 : it->second;
}

std::vector<RecordedRequest> ContentServer::Requests() const {
    std::lock_guard lock(impl->mutex);
    // Returns a copy made under the lock, which stays valid while further requests are recorded.
    return impl->records;
}

void ContentServer::ClearRecords() {
    std::lock_guard lock(impl->mutex);
    // Cleared together with the counts under one lock, so the two continue to agree.
    impl->records.clear();
    impl->counts.clear();
}

}  // namespace contentserver
