#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace contentserver {

struct ContentServerConfig {
    std::filesystem::path root;          // content folder served at "/"
    std::filesystem::path replayFolder;  // where uploaded replays are kept; empty = replay service off
    std::filesystem::path certFile;      // PEM certificate (chain) and key, for HTTPS
    std::filesystem::path keyFile;
    bool plainHttp = false;              // serve plain HTTP instead (no certificate needed)
    std::string host = "127.0.0.1";
    std::size_t maxReplayBytes = 8u << 20;
    // Sent with every file response (e.g. {"Cache-Control", "max-age=600"}).
    std::vector<std::pair<std::string, std::string>> fileHeaders;
};

// One request as the server saw it (kept in memory for tests, never logged).
struct RecordedRequest {
    std::string method;
    std::string path;    // decoded path, without the query
    std::string target;  // path and query as sent
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    std::string Header(const std::string& name) const;  // "" when absent
};

// A scripted answer for one path, replacing whatever the server would do.
struct ScriptedRoute {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string contentType = "text/plain";
    bool chunked = false;      // send the body without Content-Length, in chunks
    bool neverAnswer = false;  // hold the connection until the server stops
    // When larger than the body: Content-Length claims this many bytes, the body is sent and the
    // connection closes (an answer cut short).
    std::size_t declaredLength = 0;
};

// The local content server: a folder of files with validators and byte ranges, a "Date" header
// on every answer for network time, and a small replay service (submit, upload, confirm, fetch).
//
// Files: GET and HEAD with ETag and Last-Modified; If-None-Match / If-Modified-Since give 304;
// one byte range gives 206 with Content-Range (416 when unsatisfiable). A file "X.headers" beside
// "X" adds its "Name: value" lines to X's answers and is never served itself. Nothing outside the
// folder is reachable: "..", absolute paths and symbolic links that lead out are refused (403).
//
// "/echo" answers any method with the request's body and content type, its method as
// X-Echo-Method and each request header as X-Echo-<name>.
//
// Replays: GET /replay/submit?user=U&length=N&md5=M (M the URL-safe Base64 MD5 of the file)
// answers {"upload": address, "onUploaded": address}; POST /replay/upload/<id> with an
// "application/binary" body of exactly N bytes answers {"id": id}; POST /replay/confirm with that
// answer as body answers {"url", "link", "subject", "body"}; GET /replay/<id> serves the file.
class ContentServer {
public:
    explicit ContentServer(ContentServerConfig config);
    ~ContentServer();
    ContentServer(const ContentServer&) = delete;
    ContentServer& operator=(const ContentServer&) = delete;

    // Listens on host:port (0 = a free port) in a background thread. False when it cannot.
    bool Start(int port = 0);
    void Stop();  // also releases held and delayed answers
    int Port() const;
    std::string BaseUrl() const;  // "https://127.0.0.1:PORT" (or http://)
    std::string Url(const std::string& path) const { return BaseUrl() + path; }

    // Test hooks, by exact decoded path. They apply to every method.
    void SetDelay(const std::string& path, double seconds);             // wait before answering
    void SetStatus(const std::string& path, int status, std::string body = {});
    void SetRoute(const std::string& path, ScriptedRoute route);
    void ClearHooks();
    int RequestCount(const std::string& path) const;
    std::vector<RecordedRequest> Requests() const;
    void ClearRecords();

    struct Impl;

private:
    std::unique_ptr<Impl> impl;
};

}  // namespace contentserver
