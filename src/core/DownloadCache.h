#pragma once

#include "core/CacheSprite.h"
#include "core/TavrelHttp.h"
#include "engine/time/DateTime.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vg {

// A named on-disk HTTP cache. Server content is fetched through one by address, so the game works
// offline with the last good copies, revalidates with conditional requests (304), never runs two
// requests for one entry at once, and can fetch a byte range (206). Addresses beginning "res:" are
// served from the packaged resources.
//
// Per entry: "<name>.data" (the body as received, enciphered when the cache is) and "<name>.info"
// (JSON metadata). Entry names are the lower-case MD5 of the address unless the owner names them;
// a name outside [A-Za-z0-9_-]{1,64} is replaced by its MD5. Files are written to a temporary
// file, flushed and renamed into place: the body first, then its metadata.
//
// Least recently used order: every use sets the body file's access time explicitly (mounts with
// relatime or noatime would not), and opening orders the entries by it.
//
// All bookkeeping and every callback run on the main thread, either at once (fresh sprite hit,
// FetchCachedText of a missing entry) or on a later frame. Every fetch ends in exactly one callback.
class DownloadCache {
public:
    static constexpr const char* DATA_FILE_EXT = ".data";
    static constexpr const char* RESOURCE_URI_PROTOCOL = "res:";

    struct CacheFileInfo {
        static constexpr const char* FILE_EXT = ".info";

        std::string filename;
        std::string uri;
        std::string responseUri;  // only when it differs from uri
        std::string contentType;
        engine::DateTime expiry;  // UTC
        bool bExpires = false;    // goes stale at expiry; false = never stale
        std::string etag;
        engine::DateTime lastModified;  // MinValue = unknown
        int32_t partialStart = 0;
        int32_t partialEnd = 0;
        int32_t length = 0;       // total length of the resource; 0 = unknown

        bool IsPartial() const { return partialStart != 0 || partialEnd != 0; }
        // The whole body is held (no range, or the range 0..length-1 of a known length).
        bool IsComplete() const;
        // Whether the held bytes cover [start, end] (end 0 = to the end; both 0 = the whole body).
        bool CanSatisfy(int64_t start, int64_t end) const;
        bool IsStale(engine::DateTime nowUtc) const { return bExpires && nowUtc >= expiry; }

        nlohmann::json ToJson() const;
        // Unreadable or missing keys keep their defaults.
        static CacheFileInfo FromJson(const nlohmann::json& json, std::string filename);
    };

    using Bytes = std::vector<uint8_t>;
    using FetchCompletion = std::function<void(std::shared_ptr<TavrelHttp>, bool useCached)>;
    using TextCallback = std::function<void(std::optional<std::string>)>;
    using BytesCallback = std::function<void(std::optional<Bytes>)>;
    using SpriteCallback = std::function<void(std::shared_ptr<CacheSprite>)>;

    // capacity 0 or -1 = unlimited.
    DownloadCache(std::string name, bool useTemporaryCache, int capacity, bool encrypt);
    ~DownloadCache();
    DownloadCache(const DownloadCache&) = delete;
    DownloadCache& operator=(const DownloadCache&) = delete;

    void FetchText(const std::string& uri, TextCallback onCompletion);
    void FetchText(const std::string& filename, const std::string& uri, TextCallback onCompletion);
    void FetchBytes(const std::string& filename, const std::string& uri, BytesCallback onCompletion);
    // Bytes rangeStart..rangeEnd inclusive (rangeEnd 0 = to the end; both 0 = the whole body); an
    // empty filename names the entry by the address's MD5.
    void FetchBytes(const std::string& filename, const std::string& uri, int32_t rangeStart, int32_t rangeEnd,
                    BytesCallback onCompletion);
    void FetchSprite(const std::string& uri, SpriteCallback onCompletion);
    void FetchSprite(const std::string& filename, const std::string& uri, SpriteCallback onCompletion);
    // The text of a complete cached entry, without the network; nothing when absent or partial.
    void FetchCachedText(const std::string& filename, TextCallback onCompletion);

    // By entry name, or by address (its MD5 name) when getHash; nothing when absent.
    const CacheFileInfo* GetFileInfo(const std::string& name, bool getHash = false) const;
    int FileCount() const { return static_cast<int>(filesDict.size()); }
    std::vector<std::string> FileNames() const;
    // The entry, created when absent, marked most recently used (the cache may trim at once).
    CacheFileInfo& SetFileUsed(const std::string& name);
    void RemoveFile(const std::string& name);

    static std::shared_ptr<CacheSprite> LoadSprite(const Bytes& bytes, const std::string& name);
    static std::shared_ptr<CacheSprite> CreateSprite(std::shared_ptr<CacheTexture> texture);
    // Packaged text or sprite at the path after "res:", loaded in the background.
    static void LoadTextFromResources(const std::string& uri, TextCallback onCompletion);
    static void LoadSpriteFromResources(const std::string& uri, SpriteCallback onCompletion);
    static bool IsResourceUri(const std::string& uri);
    // The entry name used on disk for an owner's name or an address.
    static std::string EntryName(const std::string& name);
    static bool IsValidEntryName(const std::string& name);

    const std::string& Name() const { return name; }
    const std::string& CachePath() const { return cachePath; }
    int Capacity() const { return capacity; }
    bool Encrypted() const { return encrypted; }
    std::string DataPath(const std::string& entry) const { return cachePath + entry + DATA_FILE_EXT; }
    std::string InfoPath(const std::string& entry) const { return cachePath + entry + CacheFileInfo::FILE_EXT; }
    // Entry names, least recently used first (empty for an unlimited cache).
    std::vector<std::string> UsageOrder() const { return {filesLru.begin(), filesLru.end()}; }

    // Called with the body path of an entry before it is removed.
    std::function<void(const std::string&)> onRemoveFile;

private:
    struct PendingRequest {
        std::shared_ptr<TavrelHttp> exchange;
        std::vector<FetchCompletion> callbacks;
    };

    void Open();
    void Trim();
    void MarkUsed(CacheFileInfo& info);
    void TouchBody(const std::string& entry);
    void Fetch(const std::string& entry, const std::string& uri, int64_t start, int64_t end, FetchCompletion done);
    void OnFetched(const std::string& entry, const std::string& uri, int64_t start, int64_t end, bool existed,
                   bool couldSatisfy, const std::shared_ptr<TavrelHttp>& exchange);
    // Applies the caching headers of a response to the entry; false when it may not be stored.
    bool StoreInfo(const std::string& entry, const std::string& uri, const TavrelHttp& exchange);
    bool WriteInfo(const CacheFileInfo& info);
    bool WriteBody(const std::string& entry, const TavrelHttp& exchange);
    void ReadText(const std::string& entry, const std::string& uri, bool refetch, TextCallback onCompletion);
    void ReadBytes(const std::string& entry, const std::string& uri, int64_t start, int64_t end, bool refetch,
                   BytesCallback onCompletion);
    void FetchBytesRange(const std::string& entry, const std::string& uri, int64_t start, int64_t end, bool refetch,
                         BytesCallback onCompletion);
    void FetchTextEntry(const std::string& entry, const std::string& uri, bool refetch, TextCallback onCompletion);

    std::string name;
    std::string cachePath;  // ends with "/"
    int capacity = 0;
    bool encrypted = false;
    std::map<std::string, CacheFileInfo> filesDict;
    std::list<std::string> filesLru;
    std::map<std::string, std::list<std::string>::iterator> lruNodes;
    std::map<std::string, PendingRequest> pendingFetches;
    std::map<std::string, std::weak_ptr<CacheTexture>> textureCache;
    std::shared_ptr<bool> alive;  // callbacks that outlive the cache see it gone
};

}  // namespace vg
