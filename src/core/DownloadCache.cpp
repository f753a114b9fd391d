/*
 * Answers requests for text, bytes and sprites from files on disk, and goes to the network when an
 * entry is absent, stale or does not cover the range asked for. An entry is a body file and an
 * info file, mirrored in filesDict; filesLru and lruNodes keep the order of use when a capacity is
 * set. Fetch reports the stored copy as usable, or joins or starts an exchange; OnFetched stores
 * the answer and runs the waiting callbacks, which read the body or pass the answer on. Packaged
 * resources bypass all this. Late callbacks check alive, since the cache may be gone by then.
 */
#include "core/DownloadCache.h"

#include "core/Global.h"
#include "core/Persist.h"
#include "core/TavrelIO.h"
#include "engine/core/Log.h"
#include "engine/crypto/Crypto.h"
#include "engine/io/Files.h"
#include "engine/resources/Resources.h"
#include "engine/threads/MainThread.h"
#include "engine/time/WallClock.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <sys/stat.h>

namespace vg {

namespace {

using Info = DownloadCache::CacheFileInfo;
using engine::DateTime;

DateTime UtcNow() { return engine::WallClock::UtcNow(); }

std::string Lower(std::string_view text) {
    std::string out(text);
    // The inner cast matters where char is signed: tolower is undefined for negative values other
    // than EOF.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Returns a view into the same storage, so the result is valid no longer than the text passed in.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// The whole text must be a number that fits: "12" gives 12, while "12a", " 12", "+12", an empty
// text and an overflowing value give nothing.
template <class Int>
std::optional<Int> ParseInt(std::string_view text) {
    Int value{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

// Cache-Control directives: lower-cased names, values after the first "=" with one pair of
// enclosing quotes removed; a later duplicate replaces an earlier one.
std::map<std::string, std::string> Directives(std::string_view header) {
    std::map<std::string, std::string> out;
    size_t start = 0;
    // The bound includes header.size(), so an empty header or a trailing comma yields one last
    // empty part, which is skipped.
    while (start <= header.size()) {
        size_t comma = header.find(',', start);
        std::string_view part = Trim(header.substr(start, comma == std::string_view::npos ? std::string_view::npos
                                                                                        : comma - start));
        if (!part.empty()) {
            size_t eq = part.find('=');
            // Without "=", eq is npos and substr takes the whole part as the name. The header
            // Public, max-age="60" gives "public" with an empty value and "max-age" with 60.
            std::string key = Lower(Trim(part.substr(0, eq)));
            std::string value;
            if (eq != std::string_view::npos) {
                std::string_view v = Trim(part.substr(eq + 1));
                if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
                value = std::string(v);
            }
            out[key] = value;
        }
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return out;
}

struct ContentRange {
    int32_t first = 0, last = 0, total = 0;
};

// "bytes F-L/T" (T "*" = unknown, kept as 0).
std::optional<ContentRange> ParseContentRange(std::string_view header) {
    if (!header.starts_with("bytes ")) return std::nullopt;
    std::string_view rest = header.substr(6);
    size_t dash = rest.find('-');
    size_t slash = rest.find('/');
    if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash) return std::nullopt;
    auto first = ParseInt<int32_t>(Trim(rest.substr(0, dash)));
    auto last = ParseInt<int32_t>(Trim(rest.substr(dash + 1, slash - dash - 1)));
    std::string_view totalText = Trim(rest.substr(slash + 1));
    std::optional<int32_t> total = totalText == "*" ? std::optional<int32_t>(0) : ParseInt<int32_t>(totalText);
    if (!first || !last || !total || *first < 0 || *last < *first) return std::nullopt;
    // Positions count from 0, so with a known total "0-999/1000" passes and "0-1000/1000" does
    // not.
    if (*total != 0 && *last >= *total) return std::nullopt;
    return ContentRange{*first, *last, *total};
}

size_t BodySize(const TavrelHttp& exchange) {
    return exchange.bytes ? exchange.bytes->size() : exchange.text ? exchange.text->size() : 0;
}

// A 206 answer holds the range asked for [start, end] (end 0 = to the end): its first byte is the
// one asked for, its last byte lies inside the range asked for, and its body holds exactly
// last - first + 1 bytes. Anything else (another range, no Content-Range, a short body) is a
// failed exchange.
bool PartialAnswerMatches(const TavrelHttp& exchange, int64_t start, int64_t end) {
    auto range = ParseContentRange(exchange.ResponseHeader("Content-Range"));
    if (!range || range->first != std::max<int64_t>(start, 0)) return false;
    // Fewer bytes than asked for are accepted: for [100, 199] the answer 100-149 passes if its
    // body holds 50 bytes, while 100-249 fails.
    if (end != 0 && range->last > end) return false;
    return BodySize(exchange) == static_cast<size_t>(range->last - range->first + 1);
}

// The last byte a request [start, end] asks for, given the resource's length.
int64_t LastByte(int64_t end, int64_t length) { return end != 0 && (end < length || length <= 0) ? end : length - 1; }

// Calls back on the main thread on a later frame.
void Later(std::function<void()> work) {
    if (Global::instance) {
        Global::After(engine::NextFrame{}, std::move(work));
    } else {
        engine::MainThread::Post(std::move(work));
    }
}

template <class T>
void WhenLoaded(std::shared_ptr<engine::ResourceRequest<T>> request, std::function<void(std::shared_ptr<T>)> done) {
    // The closure holds the request, which keeps it alive until the load is finished although the
    // caller keeps no reference.
    auto finish = [request, done = std::move(done)] { done(request->Asset()); };
    if (Global::instance) {
        Global::After(request, std::move(finish));
    } else {
        finish();  // no frame loop to wait in: the result is whatever the load has reached
    }
}

// The monotonic stamp written as a body's access time on every use.
DateTime NextUseStamp() {
    static int64_t last = 0;
    int64_t now = UtcNow().Ticks();
    // Two uses within one clock tick, or a clock set back during the run, still give stamps at
    // least a millisecond apart. The order of the stamps is thus the order of use, which Open
    // needs to rebuild the list after a restart.
    last = std::max(now, last + engine::TimeSpan::kTicksPerMillisecond);
    return DateTime(last, engine::DateTimeKind::Utc);
}

}  // namespace

// ---- entry metadata ----

bool Info::IsComplete() const {
    if (!IsPartial()) return true;
    // A stored range counts as complete when it spans the resource: 0-999 of 1000 does, 0-499 does
    // not, and with an unknown length none does.
    return partialStart == 0 && length > 0 && partialEnd == length - 1;
}

bool Info::CanSatisfy(int64_t start, int64_t end) const {
    if (!IsPartial()) return true;
    if (start < 0 || end < 0) return false;
    // "To the end" cannot be resolved without a length. With one, a stored 0-499 of 1000 satisfies
    // [100, 200] but not [100, 0], whose last byte is 999.
    if (end == 0 && length <= 0) return false;
    int64_t last = LastByte(end, length);
    return partialStart <= start && start <= last && last <= partialEnd;
}

nlohmann::json Info::ToJson() const {
    nlohmann::json json = nlohmann::json::object();
    // Fields at their default are left out, and FromJson reads an absent field back as that
    // default. The expiry is written only with bExpires set, because its presence is what sets the
    // flag again on reading.
    if (!uri.empty()) json["uri"] = uri;
    if (!responseUri.empty()) json["responseUri"] = responseUri;
    if (!contentType.empty()) json["contentType"] = contentType;
    if (bExpires) json["expires"] = TavrelHttp::DateString(expiry.WithKind(engine::DateTimeKind::Utc));
    if (!etag.empty()) json["etag"] = etag;
    if (lastModified != DateTime::MinValue())
        json["lastModified"] = TavrelHttp::DateString(lastModified.WithKind(engine::DateTimeKind::Utc));
    if (length != 0) json["length"] = length;
    if (partialStart != 0) json["partialStart"] = partialStart;
    if (partialEnd != 0) json["partialEnd"] = partialEnd;
    return json;
}

Info Info::FromJson(const nlohmann::json& json, std::string filename) {
    Info info;
    info.filename = std::move(filename);
    // Unreadable metadata is no error: a null or discarded document gives an entry that knows just
    // its file name.
    if (!json.is_object()) return info;
    auto text = [&](const char* key) -> std::string {
        auto it = json.find(key);
        return it != json.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    auto int32 = [&](const char* key) -> int32_t {
        auto it = json.find(key);
        if (it == json.end() || !it->is_number_integer()) return 0;
        int64_t v = it->get<int64_t>();
        // A number outside the 32-bit range reads as 0 instead of being cut down to a wrong value.
        return v < INT32_MIN || v > INT32_MAX ? 0 : static_cast<int32_t>(v);
    };
    info.uri = text("uri");
    info.responseUri = text("responseUri");
    info.contentType = text("contentType");
    if (auto it = json.find("expires"); it != json.end()) {
        DateTime parsed;
        if (it->is_string() && TavrelHttp::TryParseDate(it->get<std::string>(), parsed)) {
            info.expiry = parsed;
            info.bExpires = true;
        } else if (it->is_number_integer()) {
            // Besides a date string, an integer is accepted and read as a file time.
            info.expiry = DateTime::FromFileTimeUtc(it->get<int64_t>());
            info.bExpires = true;
        }
    }
    info.etag = text("etag");
    DateTime modified;
    if (TavrelHttp::TryParseDate(text("lastModified"), modified)) info.lastModified = modified;
    info.length = int32("length");
    info.partialStart = int32("partialStart");
    info.partialEnd = int32("partialEnd");
    // An impossible range such as 50-20 is reset to 0-0, so later offset arithmetic does not start
    // from it.
    if (info.partialStart < 0 || info.partialEnd < info.partialStart) info.partialStart = info.partialEnd = 0;
    return info;
}

// ---- names ----

bool DownloadCache::IsValidEntryName(const std::string& entry) {
    // With letters, digits, "_" and "-" alone, a name can hold neither a slash nor a dot, so it
    // stays one file name inside the cache folder.
    if (entry.empty() || entry.size() > 64) return false;
    return std::all_of(entry.begin(), entry.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
    });
}

std::string DownloadCache::EntryName(const std::string& entry) {
    // A hash in hex is itself a valid name, so converting twice changes nothing. RemoveFile and
    // SetFileUsed depend on this, as they are also given names already converted.
    return IsValidEntryName(entry) ? entry : engine::Crypto::Md5Hex(entry);
}

bool DownloadCache::IsResourceUri(const std::string& uri) { return uri.starts_with(RESOURCE_URI_PROTOCOL); }

// ---- opening ----

DownloadCache::DownloadCache(std::string name_, bool useTemporaryCache, int capacity_, bool encrypt)
    : name(std::move(name_)), capacity(capacity_ < 0 ? 0 : capacity_), encrypted(encrypt),
      alive(std::make_shared<bool>(true)) {
    // The trailing slash is part of the path's contract: Open cuts off exactly cachePath.size()
    // characters to get at a file's bare name.
    cachePath = (useTemporaryCache ? TavrelIO::TemporaryCachePath() : TavrelIO::PersistentDataPath()) + "/" +
                EntryName(name) + "/";
    Open();
}

DownloadCache::~DownloadCache() {
    *alive = false;
    // An exchange can outlive the cache, so its handler is detached here; clearing alive covers
    // handlers already queued for a later frame. Callbacks still waiting are dropped without being
    // called.
    for (auto& [entry, pending] : pendingFetches)
        if (pending.exchange) pending.exchange->onResponse = nullptr;
}

void DownloadCache::Open() {
    // A missing folder is simply an empty cache; the first write creates it.
    if (!TavrelIO::Directory::Exists(cachePath)) return;
    // Temporary files of writes that a crash interrupted.
    for (const auto& file : engine::Files::ListFiles(cachePath, "*.tmp*")) engine::Files::Delete(file);
    struct Found {
        std::string entry;
        DateTime used;
    };
    std::vector<Found> found;
    // Bodies decide what exists: an info file without a body makes no entry.
    for (const auto& file : engine::Files::ListFiles(cachePath, "*.data")) {
        std::string base = file.substr(cachePath.size());
        // 5 is the length of ".data".
        std::string entry = base.substr(0, base.size() - 5);
        if (!IsValidEntryName(entry)) {
            // Not a name this cache writes: never trust it as a path part.
            engine::Files::Delete(file);
            continue;
        }
        nlohmann::json json;
        if (auto text = Persist::ReadAllText(InfoPath(entry), encrypted))
            json = nlohmann::json::parse(*text, nullptr, false);
        filesDict[entry] = Info::FromJson(json, entry);
        // A body whose access time cannot be read counts as the oldest and is the first to go.
        found.push_back({entry, engine::Files::LastAccessTimeUtc(file).value_or(DateTime::MinValue())});
    }
    if (capacity > 0) {
        // Oldest first, so that the front of filesLru is the least recently used entry. Trimming
        // then applies a capacity that may have shrunk since the last run: with five bodies and a
        // capacity of 3, the two oldest are deleted.
        std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.used < b.used; });
        for (const auto& f : found) lruNodes[f.entry] = filesLru.insert(filesLru.end(), f.entry);
        Trim();
    }
}

void DownloadCache::Trim() {
    // A capacity of 0 means no limit. Otherwise the loop ends because RemoveFile takes the front
    // entry out of the list.
    if (capacity <= 0) return;
    while (static_cast<int>(filesLru.size()) > capacity) RemoveFile(filesLru.front());
}

// ---- bookkeeping ----

std::vector<std::string> DownloadCache::FileNames() const {
    std::vector<std::string> out;
    for (const auto& [entry, info] : filesDict) out.push_back(entry);
    return out;
}

const Info* DownloadCache::GetFileInfo(const std::string& key, bool getHash) const {
    // Entries fetched by address alone are named by the address's hash; getHash finds those, even
    // where the key would itself be a valid name. The pointer returned is valid until the entry is
    // removed.
    auto it = filesDict.find(getHash ? engine::Crypto::Md5Hex(key) : EntryName(key));
    return it == filesDict.end() ? nullptr : &it->second;
}

void DownloadCache::TouchBody(const std::string& entry) {
    if (capacity <= 0) return;
    std::string path = DataPath(entry);
    // A new entry is marked as used before its body is written, so the file may not be there yet;
    // WriteBody stamps it afterwards.
    if (engine::Files::Exists(path)) engine::Files::SetLastAccessTimeUtc(path, NextUseStamp());
}

void DownloadCache::MarkUsed(Info& info) {
    if (capacity <= 0) return;
    auto node = lruNodes.find(info.filename);
    // Splicing moves the node without invalidating the iterator stored in lruNodes.
    if (node != lruNodes.end()) filesLru.splice(filesLru.end(), filesLru, node->second);
    TouchBody(info.filename);
}

// Finds or creates the entry and makes it the most recently used. Creating one can delete others,
// files included: with a capacity of 2 and entries a and b, adding c removes a. Pointers to other
// entries must not be kept across this call.
Info& DownloadCache::SetFileUsed(const std::string& key) {
    std::string entry = EntryName(key);
    auto it = filesDict.find(entry);
    if (it != filesDict.end()) {
        MarkUsed(it->second);
        return it->second;
    }
    Info& info = filesDict[entry];
    info.filename = entry;
    if (capacity > 0) {
        lruNodes[entry] = filesLru.insert(filesLru.end(), entry);
        TouchBody(entry);
        // Trimming never removes the entry just made: it is the most recently used.
        while (static_cast<int>(filesLru.size()) > capacity && filesLru.front() != entry) RemoveFile(filesLru.front());
    }
    return info;
}

void DownloadCache::RemoveFile(const std::string& key) {
    // A copy is taken before anything is erased, because the key may refer to the very list node
    // that is erased below.
    std::string entry = EntryName(key);
    // The hook runs before the deletion, so a body that exists can still be read at the path it is
    // given.
    if (onRemoveFile) engine::Guarded("DownloadCache onRemoveFile", [&] { onRemoveFile(DataPath(entry)); });
    if (auto node = lruNodes.find(entry); node != lruNodes.end()) {
        filesLru.erase(node->second);
        lruNodes.erase(node);
    }
    filesDict.erase(entry);
    engine::Files::Delete(DataPath(entry));
    engine::Files::Delete(InfoPath(entry));
}

bool DownloadCache::WriteInfo(const Info& info) {
    std::string text = info.ToJson().dump();
    Bytes bytes(text.begin(), text.end());
    if (encrypted) {
        auto enveloped = Persist::Encipher(bytes);
        // If enciphering fails nothing is written; the plain text is not used instead.
        if (!enveloped) return false;
        bytes = std::move(*enveloped);
    }
    if (!TavrelIO::Directory::CreateDirectory(cachePath) || !engine::Files::SafeReplace(InfoPath(info.filename), bytes))
        return false;
    if (encrypted) ::chmod(InfoPath(info.filename).c_str(), Persist::kPrivateFileMode);
    return true;
}

// The exchange must hold bytes or text: without bytes, the text is dereferenced unchecked.
// OnFetched makes sure of it before calling.
bool DownloadCache::WriteBody(const std::string& entry, const TavrelHttp& exchange) {
    // Written straight from the answer: a large body is never copied on its way to disk.
    bool written = false;
    if (!TavrelIO::Directory::CreateDirectory(cachePath)) return false;
    if (encrypted) {
        std::optional<Bytes> enveloped =
            exchange.bytes ? Persist::Encipher(*exchange.bytes)
                           : Persist::Encipher(Bytes(exchange.text->begin(), exchange.text->end()));
        written = enveloped && engine::Files::SafeReplace(DataPath(entry), *enveloped);
    } else if (exchange.bytes) {
        written = engine::Files::SafeReplace(DataPath(entry), *exchange.bytes);
    } else {
        written = engine::Files::SafeReplace(DataPath(entry), std::string_view(*exchange.text));
    }
    if (!written) return false;
    if (encrypted) ::chmod(DataPath(entry).c_str(), Persist::kPrivateFileMode);
    TouchBody(entry);
    return true;
}

// ---- fetching through the cache ----

void DownloadCache::Fetch(const std::string& entry, const std::string& uri, int64_t start, int64_t end,
                          FetchCompletion done) {
    // The callback's arguments tell three outcomes apart: no exchange and true means the stored
    // copy is to be used, an exchange and false means a new answer, and no exchange with false
    // means failure.
    auto it = filesDict.find(entry);
    bool existed = it != filesDict.end();
    bool couldSatisfy = existed && it->second.CanSatisfy(start, end);
    // A fresh copy is reported before Fetch returns, with no request sent.
    if (couldSatisfy && !it->second.IsStale(UtcNow())) {
        MarkUsed(it->second);
        done(nullptr, true);
        return;
    }
    // While an entry's exchange is running, further callers join it instead of sending a second
    // request.
    if (auto pending = pendingFetches.find(entry); pending != pendingFetches.end()) {
        pending->second.callbacks.push_back(std::move(done));
        return;
    }
    engine::HttpRequest request;
    request.url = uri;
    // Validators are sent only if the stored copy could serve this range, since a 304 answer
    // brings no body and would otherwise leave nothing to hand over.
    if (couldSatisfy) {
        const Info& info = it->second;
        if (info.lastModified != DateTime::MinValue())
            request.headers.emplace_back("If-Modified-Since", TavrelHttp::DateString(info.lastModified));
        if (!info.etag.empty()) request.headers.emplace_back("If-None-Match", info.etag);
    }
    // [0, 0] asks for the whole resource and sends no range; [100, 0] asks from byte 100 to the
    // end.
    if (start != 0 || end != 0) {
        engine::HttpRequest::ByteRange range{static_cast<uint64_t>(std::max<int64_t>(start, 0)), std::nullopt};
        if (end != 0) range.to = static_cast<uint64_t>(end);
        request.range = range;
    }
    // The callback is registered before the request is made, so the outcome finds it waiting.
    PendingRequest& pending = pendingFetches[entry];
    pending.callbacks.push_back(std::move(done));
    auto exchange = TavrelHttp::Request(std::move(request), std::nullopt);
    pending.exchange = exchange;
    // Both references are weak: the cache may be destroyed first, and an exchange holding itself
    // through its own handler would not be freed. pendingFetches keeps it alive meanwhile.
    std::weak_ptr<bool> life = alive;
    std::weak_ptr<TavrelHttp> weakExchange = exchange;
    auto onResponse = [this, life, weakExchange, entry, uri, start, end, existed, couldSatisfy](TavrelHttp&) {
        auto lock = life.lock();
        auto self = weakExchange.lock();
        if (!lock || !*lock || !self) return;
        OnFetched(entry, uri, start, end, existed, couldSatisfy, self);
    };
    if (exchange->Completed()) {
        // Refused before it started (no app root): still one outcome, on a later frame.
        Later([onResponse, exchange] { onResponse(*exchange); });
    } else {
        exchange->onResponse = onResponse;
    }
}

void DownloadCache::OnFetched(const std::string& entry, const std::string& uri, int64_t start, int64_t end,
                              bool existed, bool couldSatisfy, const std::shared_ptr<TavrelHttp>& exchange) {
    std::vector<FetchCompletion> callbacks;
    if (auto pending = pendingFetches.find(entry); pending != pendingFetches.end()) {
        // The pending record goes before the callbacks run, so a callback that fetches the same
        // entry again starts a new exchange instead of joining a finished one.
        callbacks = std::move(pending->second.callbacks);
        pendingFetches.erase(pending);
    }
    bool ok = !exchange->errorMessage;
    // A partial answer that names its range counts as a success even when the exchange reports an
    // error; its contents are checked next.
    if (!ok && exchange->StatusCode() == 206 && exchange->ResponseHeader("Content-Range").starts_with("bytes "))
        ok = true;
    bool hasBody = exchange->bytes || exchange->text;
    if (ok && exchange->StatusCode() == 206 && !PartialAnswerMatches(*exchange, start, end)) {
        engine::LogWarning("download cache \"" + name + "\": a partial answer for " + uri +
                           " does not hold the range asked for (\"" + exchange->ResponseHeader("Content-Range") +
                           "\", " + std::to_string(BodySize(*exchange)) + " bytes)");
        ok = false;
    }
    std::shared_ptr<TavrelHttp> result;
    bool useCached = false;
    if (ok && hasBody) {
        // StoreInfo comes first because it decides whether the answer may be kept and creates the
        // entry that the body and info are written for.
        if (StoreInfo(entry, uri, *exchange)) {
            auto it = filesDict.find(entry);
            if (!WriteBody(entry, *exchange) || it == filesDict.end() || !WriteInfo(it->second)) {
                engine::LogWarning("download cache \"" + name + "\": an entry could not be written");
                RemoveFile(entry);  // a half-stored entry must never be served
            }
        }
        // The caller gets the new answer even if it could not or must not be stored.
        result = exchange;
    } else if (existed) {
        // A 304 renews the dates and headers while the body stays. Its headers may also forbid
        // caching, in which case StoreInfo has removed the entry; hence the lookups that follow.
        if (exchange->StatusCode() == 304 && StoreInfo(entry, uri, *exchange)) {
            if (auto it = filesDict.find(entry); it != filesDict.end()) WriteInfo(it->second);
        }
        // After a failure without a usable body, a stale copy is still served if it covers the
        // range, so cached content stays available without a connection.
        useCached = couldSatisfy && filesDict.count(entry) > 0;
    }
    for (auto& callback : callbacks)
        if (callback) engine::Guarded("DownloadCache fetch callback", [&] { callback(result, useCached); });
}

// Moves an answer's caching headers into its entry. False means that nothing may be stored; where
// the headers forbid or do not allow caching, the existing entry is deleted too, whereas a partial
// answer without a readable range leaves it untouched.
bool DownloadCache::StoreInfo(const std::string& entry, const std::string& uri, const TavrelHttp& exchange) {
    if (!exchange.response) return false;
    const engine::HttpResponse& response = *exchange.response;
    const DateTime now = UtcNow();
    // max-age is counted from the server's own Date where there is one, so a wrong local clock
    // does not shift the sum: Date 12:00:00 with max-age=60 expires at 12:01:00.
    DateTime base = now;
    if (const std::string* date = response.FindHeader("Date")) {
        DateTime parsed;
        if (TavrelHttp::TryParseDate(*date, parsed)) base = parsed;
    }
    DateTime expiry = DateTime::MinValue();
    bool staleCapable = true;
    bool cacheable = false;
    bool maxAge = false;
    const std::string* cacheControl = response.FindHeader("Cache-Control");
    if (cacheControl) {
        auto directives = Directives(*cacheControl);
        // The three are treated alike: the answer is not stored, and an older copy goes as well.
        if (directives.count("no-cache") || directives.count("must-revalidate") || directives.count("no-store")) {
            RemoveFile(entry);
            return false;
        }
        if (directives.count("public") || directives.count("private")) cacheable = true;
        if (auto it = directives.find("max-age"); it != directives.end()) {
            cacheable = true;
            maxAge = true;
            // An unreadable max-age leaves the expiry at the minimum date. maxAge is set all the
            // same, so Expires is not consulted in its place.
            if (auto seconds = ParseInt<uint32_t>(it->second)) expiry = base.AddSeconds(*seconds);
        }
        staleCapable = directives.count("immutable") == 0;
        // A Cache-Control header must allow caching by public, private or max-age; one holding
        // just "no-transform" ends here.
        if (!cacheable) {
            RemoveFile(entry);
            return false;
        }
    }
    if (!maxAge) {
        // Expires counts only without max-age. When neither it nor Cache-Control is present, the
        // server has said nothing about caching and the entry is dropped.
        if (const std::string* expires = response.FindHeader("Expires")) {
            DateTime parsed;
            if (TavrelHttp::TryParseDate(*expires, parsed)) {
                expiry = parsed;
                // A date 365 days or more ahead is taken as "does not expire"; one 30 days ahead
                // is an ordinary expiry.
                staleCapable = expiry < now.AddDays(365);
            }
        } else if (!cacheControl) {
            RemoveFile(entry);
            return false;
        }
    }
    std::optional<ContentRange> range;
    // Checked before SetFileUsed, so a refused partial answer neither creates an entry nor pushes
    // out another.
    if (response.status == 206) {
        range = ParseContentRange(response.Header("Content-Range"));
        if (!range) return false;
    }
    Info& info = SetFileUsed(entry);
    info.uri = uri;
    // Kept only if redirects led to another address than the one asked for.
    info.responseUri = !response.effectiveUrl.empty() && response.effectiveUrl != uri ? response.effectiveUrl : "";
    if (std::string type = response.Header("Content-Type"); !type.empty()) info.contentType = type;
    // A full answer without Last-Modified must not keep the old body's date, which would be sent
    // as If-Modified-Since later. A 304 confirms the old body, so its date stays.
    if (response.status != 304) info.lastModified = DateTime::MinValue();
    DateTime modified;
    if (TavrelHttp::TryParseDate(response.Header("Last-Modified"), modified)) info.lastModified = modified;
    if (std::string etag = response.Header("ETag"); !etag.empty()) info.etag = etag;
    info.bExpires = staleCapable;
    info.expiry = expiry;
    if (range) {
        // "bytes 0-499/1000" is stored as 0, 499 and 1000; an unknown total is stored as length 0.
        info.partialStart = range->first;
        info.partialEnd = range->last;
        info.length = range->total;
    } else if (response.status != 304) {
        // A new full body replaces any stored range. A 304 skips this branch, because the body on
        // disk and its length have not changed.
        info.partialStart = info.partialEnd = 0;
        size_t received = exchange.bytes ? exchange.bytes->size() : exchange.text ? exchange.text->size() : 0;
        info.length = received > static_cast<size_t>(INT32_MAX) ? 0 : static_cast<int32_t>(received);
    }
    return true;
}

// ---- text ----

void DownloadCache::FetchText(const std::string& uri, TextCallback onCompletion) {
    if (IsResourceUri(uri)) {
        LoadTextFromResources(uri, std::move(onCompletion));
        return;
    }
    FetchTextEntry(engine::Crypto::Md5Hex(uri), uri, true, std::move(onCompletion));
}

void DownloadCache::FetchText(const std::string& filename, const std::string& uri, TextCallback onCompletion) {
    if (IsResourceUri(uri)) {
        LoadTextFromResources(uri, std::move(onCompletion));
        return;
    }
    // An empty file name falls back to the address's hash, the same entry that the overload
    // without a file name uses.
    FetchTextEntry(EntryName(filename.empty() ? engine::Crypto::Md5Hex(uri) : filename), uri, true,
                   std::move(onCompletion));
}

// refetch says whether a body that turns out to be unreadable may be downloaded again. The second
// attempt passes false, so a broken disk cannot cause endless requests.
void DownloadCache::FetchTextEntry(const std::string& entry, const std::string& uri, bool refetch,
                                   TextCallback onCompletion) {
    Fetch(entry, uri, 0, 0, [this, entry, uri, refetch, onCompletion](std::shared_ptr<TavrelHttp> exchange,
                                                                     bool useCached) {
        if (useCached) {
            ReadText(entry, uri, refetch, onCompletion);
        } else if (exchange && exchange->text) {
            onCompletion(exchange->text);
        } else if (exchange && exchange->bytes) {
            // The bytes are taken over one by one; no character set is converted.
            onCompletion(std::string(exchange->bytes->begin(), exchange->bytes->end()));
        } else {
            onCompletion(std::nullopt);
        }
    });
}

void DownloadCache::ReadText(const std::string& entry, const std::string& uri, bool refetch,
                             TextCallback onCompletion) {
    std::weak_ptr<bool> life = alive;
    Persist::ReadAllTextAsync(DataPath(entry), [this, life, entry, uri, refetch, onCompletion](
                                                   std::optional<std::string> text) {
        auto lock = life.lock();
        // Text that was read is delivered even if the cache is gone. The steps below use members,
        // so they need a living cache.
        if (text || !lock || !*lock) {
            onCompletion(std::move(text));
            return;
        }
        // The body is gone or unreadable: forget the entry, and fetch it again once.
        RemoveFile(entry);
        if (refetch && !uri.empty()) {
            FetchTextEntry(entry, uri, false, onCompletion);
        } else {
            onCompletion(std::nullopt);
        }
    }, encrypted);
}

void DownloadCache::FetchCachedText(const std::string& filename, TextCallback onCompletion) {
    std::string entry = EntryName(filename);
    auto it = filesDict.find(entry);
    // Works from disk alone: a missing or incomplete entry gives nothing at once, while a stale
    // one is still read. The empty address passed on below rules out a download.
    if (it == filesDict.end() || !it->second.IsComplete()) {
        onCompletion(std::nullopt);
        return;
    }
    MarkUsed(it->second);
    ReadText(entry, "", false, std::move(onCompletion));
}

// ---- bytes ----

void DownloadCache::FetchBytes(const std::string& filename, const std::string& uri, BytesCallback onCompletion) {
    FetchBytes(filename, uri, 0, 0, std::move(onCompletion));
}

void DownloadCache::FetchBytes(const std::string& filename, const std::string& uri, int32_t rangeStart,
                               int32_t rangeEnd, BytesCallback onCompletion) {
    if (IsResourceUri(uri)) {
        LoadTextFromResources(uri, [onCompletion](std::optional<std::string> text) {
            if (!text) return onCompletion(std::nullopt);
            onCompletion(Bytes(text->begin(), text->end()));
        });
        return;
    }
    std::string entry = EntryName(filename.empty() ? engine::Crypto::Md5Hex(uri) : filename);
    FetchBytesRange(entry, uri, rangeStart, rangeEnd, true, std::move(onCompletion));
}

void DownloadCache::FetchBytesRange(const std::string& entry, const std::string& uri, int64_t start, int64_t end,
                                    bool refetch, BytesCallback onCompletion) {
    // A negative position is refused on a later frame, before any request is made.
    if (start < 0 || end < 0) {
        Later([onCompletion] { onCompletion(std::nullopt); });
        return;
    }
    Fetch(entry, uri, start, end, [this, entry, uri, start, end, refetch, onCompletion](
                                      std::shared_ptr<TavrelHttp> exchange, bool useCached) {
        if (useCached) {
            ReadBytes(entry, uri, start, end, refetch, onCompletion);
            return;
        }
        if (!exchange || !(exchange->bytes || exchange->text)) return onCompletion(std::nullopt);
        // One copy for the caller, of only the bytes it asked for.
        const uint8_t* data = exchange->bytes ? exchange->bytes->data()
                                              : reinterpret_cast<const uint8_t*>(exchange->text->data());
        const int64_t size = static_cast<int64_t>(BodySize(*exchange));
        // A partial answer has already been checked by OnFetched to start at the byte asked for,
        // so its body is passed on uncut.
        if ((start == 0 && end == 0) || exchange->StatusCode() == 206) return onCompletion(Bytes(data, data + size));
        // The server ignored the range and sent everything: hand over the bytes asked for.
        const Info* info = GetFileInfo(entry);
        int64_t length = info ? info->length : size;
        // For a 150-byte body, [100, 199] ends at byte 149 and gives 50 bytes; [200, 299] also
        // ends at 149, before its start, and gives nothing.
        int64_t last = std::min<int64_t>(LastByte(end, length), size - 1);
        if (last < start) return onCompletion(std::nullopt);
        onCompletion(Bytes(data + start, data + last + 1));
    });
}

void DownloadCache::ReadBytes(const std::string& entry, const std::string& uri, int64_t start, int64_t end,
                              bool refetch, BytesCallback onCompletion) {
    auto it = filesDict.find(entry);
    if (it == filesDict.end()) return Later([onCompletion] { onCompletion(std::nullopt); });
    const Info& info = it->second;
    // How many bytes the read must give: a body shorter than its entry says (cut on disk, or
    // stored short) removes the entry and fetches once more.
    int64_t expected = -1;
    // A stored range 100-199 read whole must give 100 bytes, and [100, 0] of a 1000-byte resource
    // 900. If a full body's length is unknown, expected stays -1 and the size is not checked.
    if (start == 0 && end == 0) {
        if (info.IsPartial()) {
            expected = static_cast<int64_t>(info.partialEnd) - info.partialStart + 1;
        } else if (info.length > 0) {
            expected = info.length;
        }
    } else {
        expected = LastByte(end, info.length) - start + 1;
    }
    std::weak_ptr<bool> life = alive;
    auto done = [this, life, entry, uri, start, end, refetch, expected, onCompletion](std::optional<Bytes> bytes) {
        auto lock = life.lock();
        // A body of the wrong size is turned into a missing one, so both take the same path:
        // remove the entry, then download once more.
        if (bytes && expected >= 0 && static_cast<int64_t>(bytes->size()) != expected) bytes.reset();
        if (bytes || !lock || !*lock) return onCompletion(std::move(bytes));
        RemoveFile(entry);
        if (refetch) return FetchBytesRange(entry, uri, start, end, false, onCompletion);
        onCompletion(std::nullopt);
    };
    if (start == 0 && end == 0) {
        Persist::ReadAllBytesAsync(DataPath(entry), done, encrypted);
        return;
    }
    int64_t last = LastByte(end, info.length);
    // A range that cannot be resolved, or that starts beyond the last byte, says nothing about the
    // body on disk, so the entry is kept.
    if ((end == 0 && info.length == 0) || last < start) return Later([onCompletion] { onCompletion(std::nullopt); });
    // Positions refer to the whole resource, but the file may start later: with 100-199 stored,
    // [150, 159] is read at offset 50 with a count of 10.
    int64_t offset = start - info.partialStart;
    int64_t count = last - start + 1;
    // A plain body can be read in part; an enciphered one is read whole below and then cut.
    if (!encrypted) {
        Persist::ReadByteRangeAsync(DataPath(entry), offset, count, done);
        return;
    }
    Persist::ReadAllBytesAsync(DataPath(entry), [done, offset, count](std::optional<Bytes> all) {
        // A body too short for the slice becomes a missing one, which makes done remove the entry.
        if (!all || offset < 0 || offset + count > static_cast<int64_t>(all->size())) return done(std::nullopt);
        done(Bytes(all->begin() + offset, all->begin() + offset + count));
    }, true);
}

// ---- sprites ----

std::shared_ptr<CacheSprite> DownloadCache::CreateSprite(std::shared_ptr<CacheTexture> texture) {
    // Passing null through lets callers hand over a failed load without a check of their own.
    if (!texture) return nullptr;
    auto sprite = std::make_shared<CacheSprite>();
    texture->clampWrap = true;
    sprite->width = static_cast<float>(texture->width);
    sprite->height = static_cast<float>(texture->height);
    sprite->texture = std::move(texture);
    return sprite;
}

std::shared_ptr<CacheSprite> DownloadCache::LoadSprite(const Bytes& bytes, const std::string& textureName) {
    std::string error;
    auto texture = CacheTexture::Decode(bytes, textureName, &error);
    if (!texture) {
        engine::LogWarning("image \"" + textureName + "\" not loaded: " + error);
        return nullptr;
    }
    return CreateSprite(std::move(texture));
}

void DownloadCache::FetchSprite(const std::string& uri, SpriteCallback onCompletion) {
    if (IsResourceUri(uri)) {
        LoadSpriteFromResources(uri, std::move(onCompletion));
        return;
    }
    FetchSprite(engine::Crypto::Md5Hex(uri), uri, std::move(onCompletion));
}

void DownloadCache::FetchSprite(const std::string& filename, const std::string& uri, SpriteCallback onCompletion) {
    if (IsResourceUri(uri)) {
        LoadSpriteFromResources(uri, std::move(onCompletion));
        return;
    }
    // textureCache holds weak references, so sprites of one address share a texture while any is
    // in use, and the cache alone keeps none in memory. A hit answers at once, without a look at
    // the disk or the expiry.
    if (auto it = textureCache.find(uri); it != textureCache.end()) {
        if (auto texture = it->second.lock()) {
            onCompletion(CreateSprite(std::move(texture)));
            return;
        }
        textureCache.erase(it);
    }
    std::string entry = EntryName(filename.empty() ? engine::Crypto::Md5Hex(uri) : filename);
    std::weak_ptr<bool> life = alive;
    FetchBytes(entry, uri, [this, life, entry, uri, onCompletion](std::optional<Bytes> bytes) {
        if (!bytes) return onCompletion(nullptr);
        auto sprite = LoadSprite(*bytes, entry);
        if (!sprite) return onCompletion(nullptr);
        auto lock = life.lock();
        // Without a living cache the sprite is still delivered, but textureCache must not be
        // touched.
        if (lock && *lock) {
            auto& slot = textureCache[uri];
            if (auto shared = slot.lock()) {
                sprite->texture = shared;  // decoded meanwhile by another fetch: share that one
            } else {
                slot = sprite->texture;
            }
        }
        onCompletion(sprite);
    });
}

// ---- packaged resources ----

void DownloadCache::LoadTextFromResources(const std::string& uri, TextCallback onCompletion) {
    std::string path = uri.substr(std::string_view(RESOURCE_URI_PROTOCOL).size());
    if (!engine::Resources::IsValidPath(path) || !engine::Resources::Exists(path)) {
        Later([onCompletion] { onCompletion(std::nullopt); });
        return;
    }
    WhenLoaded<engine::TextAsset>(engine::Resources::LoadAsync<engine::TextAsset>(path),
                                  [onCompletion](std::shared_ptr<engine::TextAsset> text) {
                                      if (!text) return onCompletion(std::nullopt);
                                      onCompletion(text->Text());
                                  });
}

void DownloadCache::LoadSpriteFromResources(const std::string& uri, SpriteCallback onCompletion) {
    std::string path = uri.substr(std::string_view(RESOURCE_URI_PROTOCOL).size());
    // Packaged paths leave the extension out; an address written with its picture's extension
    // ("res:Common/Offers/Images/ad.png") names the same picture.
    for (std::string_view ext : {".png", ".jpg", ".jpeg"}) {
        // The extension is cut only if nothing exists under the path as written, so a resource
        // really named that way wins.
        if (path.size() > ext.size() && path.ends_with(ext) && engine::Resources::IsValidPath(path) &&
            !engine::Resources::Exists(path)) {
            path.resize(path.size() - ext.size());
            break;
        }
    }
    if (!engine::Resources::IsValidPath(path) || !engine::Resources::Exists(path)) {
        Later([onCompletion] { onCompletion(nullptr); });
        return;
    }
    // The kind of file is settled before loading, since pictures and text assets are requested as
    // different types.
    if (engine::Resources::Find(path, {".png", ".jpg", ".jpeg"})) {
        WhenLoaded<CacheTexture>(engine::Resources::LoadAsync<CacheTexture>(path),
                                 [onCompletion](std::shared_ptr<CacheTexture> texture) {
                                     onCompletion(CreateSprite(std::move(texture)));
                                 });
        return;
    }
    // Not an image file: a text resource whose bytes are an image.
    WhenLoaded<engine::TextAsset>(engine::Resources::LoadAsync<engine::TextAsset>(path),
                                  [onCompletion, uri](std::shared_ptr<engine::TextAsset> text) {
                                      if (!text) return onCompletion(nullptr);
                                      onCompletion(LoadSprite(text->Bytes(), uri));
                                  });
}

}  // namespace vg
