/*
 * Saves and loads files through stream handlers supplied by the caller, enciphered on request with
 * a random 16-byte IV stored in front of the ciphertext. A safe save writes a temporary file first
 * and then swaps it in, keeping the previous file as the backup; a safe load tries the real,
 * temporary and backup files in that order. Background saves snapshot the data on the calling
 * thread and hand it to a queue for that path, where a newer snapshot replaces one still waiting.
 * The queue's busy flag makes workers, synchronous saves and safe loads of one path take turns.
 * Asynchronous reads run on a pool worker and deliver on the main thread.
 */
#include "core/Persist.h"

#include "core/CoreSettings.h"
#include "core/Global.h"
#include "engine/core/Log.h"
#include "engine/crypto/Crypto.h"
#include "engine/crypto/CryptoStream.h"
#include "engine/io/Files.h"
#include "engine/threads/MainThread.h"
#include "engine/threads/ThreadPool.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace vg {

namespace {

using Bytes = Persist::Bytes;

// ---- the file key ----

std::mutex keyMutex;
Bytes keyFirst, keySecond;  // overrides; empty = the settings

// Expects 64 hex digits, which make 32 bytes. Anything else gives an empty half, and GetCryptoKey
// then reports that there is no key.
Bytes KeyHalf(const char* name) {
    auto value = CoreSettings::Get(name);
    if (!value.is_string()) return {};
    auto bytes = engine::Crypto::FromHex(value.get<std::string>());
    return bytes && bytes->size() == 32 ? *bytes : Bytes{};
}

// Writing through a volatile pointer keeps the compiler from dropping stores to a buffer that is
// not read again. The vector is empty afterwards, so sizes must be checked before this call.
void Wipe(Bytes& bytes) {
    volatile uint8_t* p = bytes.data();
    for (size_t i = 0; i < bytes.size(); ++i) p[i] = 0;
    bytes.clear();
}

// A writer's stream that remembers a failed write (full disk, closed file) so that a writer
// ignoring write results cannot make a failed save look like a success.
class CheckedStream : public engine::Stream {
public:
    // Keeps a reference, so the wrapped stream must outlive this one.
    explicit CheckedStream(engine::Stream& inner) : inner(inner) {}
    using Stream::Write;
    int64_t Read(void* buffer, int64_t count) override { return inner.Read(buffer, count); }
    bool Write(const void* data, int64_t count) override {
        bool ok = !closed && inner.Write(data, count);
        // Stays set once a write has failed, even if later writes succeed, because the record
        // already has a gap.
        if (!ok) failed = true;
        return ok;
    }
    int64_t Seek(int64_t offset, engine::SeekOrigin origin) override { return inner.Seek(offset, origin); }
    int64_t Position() const override { return inner.Position(); }
    int64_t Length() const override { return inner.Length(); }
    bool SetLength(int64_t length) override { return inner.SetLength(length); }
    bool Flush() override { return inner.Flush(); }
    bool CanRead() const override { return false; }
    bool CanWrite() const override { return inner.CanWrite(); }
    bool CanSeek() const override { return inner.CanSeek(); }
    // Persist closes the file itself; a writer that closes early cannot write any more.
    bool Close() override {
        closed = true;
        return true;
    }

    bool failed = false;
    bool closed = false;

private:
    engine::Stream& inner;
};

// A rename is recorded in the folder, so the folder itself is synced to make the swap survive a
// power loss. This is best effort: a folder that can't be opened is skipped. A bare file name has
// an empty parent and stands for the current folder.
void SyncFolderOf(const std::string& path) {
    std::string folder = std::filesystem::path(path).parent_path().string();
    if (folder.empty()) folder = ".";
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// A missing reader counts as a failed load.
bool RunReader(engine::Stream& stream, const Persist::LoadDataHandler& reader) {
    if (!reader) return false;
    try {
        return reader(stream);
    } catch (...) {
        return false;  // a reader that throws read no valid record
    }
}

// Puts the freshly written temporary file in place (the previous real file becomes the backup).
bool PutInPlace(const std::string& realPath, const std::string& tempPath, const std::string& backupPath) {
    // The first save of a file has no predecessor to keep, so it is a plain move.
    bool ok = engine::Files::Exists(realPath) ? engine::Files::Replace(tempPath, realPath, backupPath)
                                              : engine::Files::Move(tempPath, realPath);
    if (ok) SyncFolderOf(realPath);
    return ok;
}

// The real file and its backup are untouched until the temporary file has been completely written
// and closed, so a failed write costs nothing but the new data.
bool SafeSaveNow(const std::string& realPath, const std::string& tempPath, const std::string& backupPath,
                 const Persist::SaveDataHandler& writer, bool encrypt) {
    if (!Persist::SaveDataToPath(tempPath, writer, encrypt)) {
        engine::Files::Delete(tempPath);  // half written: of no use to a later load
        return false;
    }
    return PutInPlace(realPath, tempPath, backupPath);
}

// ---- background saves: one serial queue per real path ----

struct SaveJob {
    // The writer's output in plain form; enciphering happens when the worker writes the file.
    Bytes payload;
    std::string tempPath, backupPath;
    bool encrypt = false;
    std::vector<Persist::SaveDoneHandler> callbacks;
};

// The state of one path. At most one job waits here; a pending job implies that busy is set, so
// the current owner of the path will see to it.
struct PathQueue {
    std::optional<SaveJob> pending;
    bool busy = false;  // a worker (or a synchronous save) owns the path
    std::condition_variable idle;
};

// Guards the map and the fields of each queue. It is released while files are written, so new
// snapshots can arrive in the meantime.
std::mutex queuesMutex;
// Entries are not removed, so a path keeps the same queue once it has one.
std::map<std::string, std::shared_ptr<PathQueue>> queues;

// Different spellings of one path must share a queue: "saves/a.dat" and "./saves/../saves/a.dat"
// give the same key. Symbolic links are not resolved. If the absolute path can't be found, the
// path is normalised as given.
std::string QueueKey(const std::string& path) {
    std::error_code ec;
    auto absolute = std::filesystem::absolute(path, ec);
    return (ec ? std::filesystem::path(path) : absolute).lexically_normal().string();
}

// The caller must hold queuesMutex, as this may insert into the map.
std::shared_ptr<PathQueue> QueueFor(const std::string& realPath) {
    auto& q = queues[QueueKey(realPath)];
    if (!q) q = std::make_shared<PathQueue>();
    return q;
}

// Callbacks run later on the main thread, each guarded on its own so that one that throws does not
// stop the rest.
void Deliver(std::vector<Persist::SaveDoneHandler> callbacks, bool written) {
    if (callbacks.empty()) return;
    engine::MainThread::Post([callbacks = std::move(callbacks), written] {
        for (const auto& callback : callbacks)
            if (callback) engine::Guarded("Persist save callback", [&] { callback(written); });
    });
}

void ReportFailedSave(const std::string& realPath) {
    // To the crash-reporting service, which takes every exception the engine reports once it runs
    // (before that, to the log).
    engine::ReportException(
        std::make_exception_ptr(std::runtime_error(
            "background save of \"" + std::filesystem::path(realPath).filename().string() + "\" failed")),
        "Persist::SaveDataWithBackup");
}

// Writes jobs until none is left; the caller has already set busy on its behalf.
void DrainQueue(std::string realPath, std::shared_ptr<PathQueue> q) {
    while (true) {
        SaveJob job;
        {
            std::lock_guard lock(queuesMutex);
            // The test for work and the clearing of busy share one lock. A save queued just before
            // is seen here; one queued just after finds busy false and starts a new worker.
            if (!q->pending) {
                q->busy = false;
                q->idle.notify_all();
                return;
            }
            // Taken out of the queue before writing, so a snapshot that arrives meanwhile becomes
            // the next job and does not disturb this one.
            job = std::move(*q->pending);
            q->pending.reset();
        }
        const Bytes& payload = job.payload;
        // The snapshot is replayed as an ordinary writer, so background and synchronous saves
        // share the same temporary-file steps.
        bool ok = SafeSaveNow(realPath, job.tempPath, job.backupPath, [&](engine::Stream& s) {
            s.Write(payload);
            s.Flush();
        }, job.encrypt);
        if (!ok) ReportFailedSave(realPath);
        Deliver(std::move(job.callbacks), ok);
    }
}

// Never called under queuesMutex.
void QueueWork(std::function<void()> work) {
    engine::ThreadPool::Queue(std::move(work));
}

// Needs queuesMutex held. Busy is set before the worker begins, so a second save in that gap does
// not start another worker on the same path.
void StartWorkerLocked(const std::string& realPath, const std::shared_ptr<PathQueue>& q) {
    q->busy = true;
    engine::ThreadPool::Queue([realPath, q] { DrainQueue(realPath, q); });
}

// Returns at once for a path that has no queue yet. Otherwise the wait gives up the lock, which
// the worker needs to finish.
void WaitIdle(const std::string& realPath) {
    std::unique_lock lock(queuesMutex);
    auto it = queues.find(QueueKey(realPath));
    if (it == queues.end()) return;
    auto q = it->second;
    q->idle.wait(lock, [&] { return !q->busy; });
}

// Runs `work` on a pool worker and `done` on the main thread on a later frame.
template <class Result>
engine::RoutineHandle OnWorkerThenMain(std::function<Result()> work, std::function<void(Result)> done) {
    // Shared by the worker and the main thread, which touch it one after the other: the worker
    // writes it before releasing the waiter or posting, and delivery comes after that.
    auto result = std::make_shared<Result>();
    auto deliver = [result, done = std::move(done)] {
        if (done) engine::Guarded("Persist read callback", [&] { done(std::move(*result)); });
    };
    engine::RoutineHandle handle;
    if (Global::instance) {
        auto waiter = Global::CreateWaiter(deliver, &handle);
        QueueWork([work = std::move(work), result, waiter] {
            // A failure becomes an empty result, so the waiter is still released and the callback
            // still hears about it.
            try {
                *result = work();
            } catch (...) {
                *result = Result{};
            }
            Global::ReleaseWaiter(waiter);
        });
    } else {
        // No app root yet (tools, early start-up): the main-thread queue hands the result over.
        QueueWork([work = std::move(work), result, deliver] {
            try {
                *result = work();
            } catch (...) {
                *result = Result{};
            }
            engine::MainThread::Post(deliver);
        });
    }
    // Without an app root no routine was started, so this is an empty handle.
    return handle;
}

// Removes a UTF-8 byte order mark. The casts are needed because a plain char may be signed, and
// 0xEF would then compare as a negative number.
std::string DropBom(std::string text) {
    if (text.size() >= 3 && static_cast<uint8_t>(text[0]) == 0xEF && static_cast<uint8_t>(text[1]) == 0xBB &&
        static_cast<uint8_t>(text[2]) == 0xBF)
        text.erase(0, 3);
    return text;
}

}  // namespace

// ---- key ----

Bytes Persist::GetCryptoKey() {
    Bytes a, b;
    {
        std::lock_guard lock(keyMutex);
        a = keyFirst;
        b = keySecond;
    }
    // If either override is missing, both halves come from the settings; the two sources are not
    // mixed.
    if (a.empty() || b.empty()) {
        a = KeyHalf("fileKeyA");
        b = KeyHalf("fileKeyB");
    }
    // An empty result means that there is no usable key; callers test the size and give up.
    if (a.size() != 32 || b.size() != 32) return {};
    Bytes key(32);
    // The key is the exclusive or of the halves, byte by byte: 0x5A and 0x0F give 0x55.
    for (size_t i = 0; i < 32; ++i) key[i] = static_cast<uint8_t>(a[i] ^ b[i]);
    Wipe(a);
    Wipe(b);
    return key;
}

// Lengths are not checked here; a half that is not 32 bytes long makes GetCryptoKey return an
// empty key. Passing an empty half returns to the settings.
void Persist::SetKeyHalves(Bytes first, Bytes second) {
    std::lock_guard lock(keyMutex);
    keyFirst = std::move(first);
    keySecond = std::move(second);
}

std::optional<Bytes> Persist::Encipher(const Bytes& payload) {
    Bytes key = GetCryptoKey();
    // A fresh IV each time makes equal payloads produce different envelopes.
    Bytes iv = engine::Crypto::SecureRandomBytes(16);
    if (key.size() != 32 || iv.size() != 16) return std::nullopt;
    Bytes cipher = engine::Crypto::Aes256CbcEncrypt(key, iv, payload);
    Wipe(key);
    if (cipher.empty()) return std::nullopt;
    // The ciphertext is appended to the IV, the layout that Decipher and enciphered files share.
    iv.insert(iv.end(), cipher.begin(), cipher.end());
    return iv;
}

std::optional<Bytes> Persist::Decipher(const Bytes& envelope) {
    // Needs the IV and at least one whole cipher block. 48 bytes pass as 16 + 32; 40 are refused
    // because 24 is not a multiple of 16, and 16 because no block follows the IV.
    if (envelope.size() < 32 || (envelope.size() - 16) % 16 != 0) return std::nullopt;
    Bytes key = GetCryptoKey();
    if (key.size() != 32) return std::nullopt;
    Bytes iv(envelope.begin(), envelope.begin() + 16);
    Bytes cipher(envelope.begin() + 16, envelope.end());
    auto plain = engine::Crypto::Aes256CbcDecrypt(key, iv, cipher);
    Wipe(key);
    return plain;
}

// ---- single files ----

bool Persist::SaveDataToPath(const std::string& path, const SaveDataHandler& writer, bool encrypt) {
    if (!writer) return false;
    try {
        // Locked against any other save of the same file while it is written.
        auto file = engine::FileStream::Open(path, engine::FileMode::OpenOrCreateExclusive);
        // Emptied only after the exclusive open has succeeded, so a save that loses the race does
        // not cut off the file another one is writing.
        if (!file || !file->SetLength(0)) return false;
        // Set before any content goes into the file.
        if (encrypt) ::chmod(path.c_str(), kPrivateFileMode);
        bool ok = true;
        if (!encrypt) {
            CheckedStream out(*file);
            writer(out);
            ok = !out.failed;
        } else {
            Bytes key = GetCryptoKey();
            Bytes iv = engine::Crypto::SecureRandomBytes(16);
            // The IV is written to the file itself, ahead of the cipher stream, because a load
            // needs it in the clear.
            if (key.size() != 32 || iv.size() != 16 || !file->Write(iv)) {
                Wipe(key);
                return false;
            }
            auto cipher = engine::CryptoStream::Create(*file, engine::CryptoStream::Mode::Encrypt, key, iv);
            Wipe(key);
            if (!cipher) return false;
            CheckedStream out(*cipher);
            writer(out);
            // A block cipher can hold back its last block until it is closed, so a failed Close
            // means an incomplete file.
            ok = !out.failed && cipher->Close();
        }
        ok = ok && file->Flush();
        // Close comes first in the expression so that the file is closed even when an earlier step
        // failed.
        ok = file->Close() && ok;
        return ok;
    } catch (...) {
        return false;  // a writer that throws wrote no complete record
    }
}

bool Persist::LoadDataFromStream(engine::Stream& stream, const LoadDataHandler& reader, bool encrypt) {
    std::optional<Bytes> content;
    {
        // Straight into one buffer of the stream's length (a baked-mesh cache is megabytes); a
        // stream that grows while read, or knows no length, is read on in chunks.
        Bytes all;
        const int64_t known = stream.Length() - stream.Position();
        size_t filled = 0;
        // The spare byte lets the end be noticed without growing: with 1000 bytes known the buffer
        // holds 1001, the first read can fill 1000 and the next one returns 0.
        all.resize(size_t(std::max<int64_t>(known, 0)) + 1);
        bool ok = true;
        while (true) {
            // Grows by half, but by at least 16384 bytes: a full buffer of 1001 becomes 17385.
            if (filled == all.size()) all.resize(all.size() + std::max<size_t>(all.size() / 2, 16384));
            int64_t n = stream.Read(all.data() + filled, int64_t(all.size() - filled));
            // A read error discards what was read so far, so the reader does not see a cut-off
            // record.
            if (n < 0) ok = false;
            if (n <= 0) break;
            filled += size_t(n);
        }
        all.resize(filled);
        // The caller's stream is closed on success and failure alike.
        stream.Close();
        if (ok) content = std::move(all);
    }
    if (!content) return false;
    if (encrypt) {
        content = Decipher(*content);
        if (!content) return false;
    }
    // The reader works on the complete, deciphered content in memory, with the file already
    // closed.
    engine::MemoryStream memory(std::move(*content), false);
    return RunReader(memory, reader);
}

bool Persist::LoadDataFromPath(const std::string& path, const LoadDataHandler& reader, bool encrypt) {
    if (!engine::Files::Exists(path)) return false;
    auto file = engine::FileStream::Open(path, engine::FileMode::OpenRead);
    if (!file) return false;
    return LoadDataFromStream(*file, reader, encrypt);
}

// ---- safe saves ----

bool Persist::SaveDataWithBackupSync(const std::string& realPath, const std::string& tempPath,
                                     const std::string& backupPath, const SaveDataHandler& writer, bool encrypt) {
    std::shared_ptr<PathQueue> q;
    std::vector<SaveDoneHandler> superseded;
    {
        std::unique_lock lock(queuesMutex);
        q = QueueFor(realPath);
        if (q->pending) {
            // This save is newer than the queued snapshot: the snapshot is never written.
            superseded = std::move(q->pending->callbacks);
            // Dropped before the wait, so the worker does not spend time writing it.
            q->pending.reset();
        }
        // The wait releases the lock so that the current owner can finish; taking busy under the
        // same lock then keeps everyone else off the path.
        q->idle.wait(lock, [&] { return !q->busy; });
        q->busy = true;
    }
    // The writer runs on the calling thread and writes straight to the temporary file, without a
    // snapshot.
    bool ok = SafeSaveNow(realPath, tempPath, backupPath, writer, encrypt);
    {
        std::lock_guard lock(queuesMutex);
        // A background save that arrived during the write found busy set and started no worker, so
        // the path is handed to one here instead of being freed.
        if (q->pending) {
            StartWorkerLocked(realPath, q);
        } else {
            q->busy = false;
            q->idle.notify_all();
        }
    }
    // Listeners of the dropped snapshot hear the result of the save that took its place.
    Deliver(std::move(superseded), ok);
    return ok;
}

bool Persist::SaveDataWithBackup(const std::string& realPath, const std::string& tempPath,
                                 const std::string& backupPath, const SaveDataHandler& writer, bool encrypt,
                                 SaveDoneHandler onDone) {
    if (!writer) return false;
    // The writer runs now, on the calling thread, so the caller may change its data as soon as
    // this returns.
    engine::MemoryStream memory;
    try {
        CheckedStream out(memory);
        writer(out);
        // When false is returned nothing was queued and onDone is not called. True means queued;
        // whether the file was written is told by onDone.
        if (out.failed) return false;
    } catch (...) {
        return false;
    }
    SaveJob job;
    job.payload = memory.ToVector();
    job.tempPath = tempPath;
    job.backupPath = backupPath;
    job.encrypt = encrypt;
    if (onDone) job.callbacks.push_back(std::move(onDone));
    std::lock_guard lock(queuesMutex);
    auto q = QueueFor(realPath);
    if (q->pending) {
        // The older snapshot is replaced; its listeners hear how the newer one fares.
        for (auto& callback : q->pending->callbacks) job.callbacks.push_back(std::move(callback));
    }
    // With A being written, B and then C queued, B is replaced by C: its bytes are not written and
    // its listeners get C's result.
    q->pending = std::move(job);
    // If the path is busy, its current owner picks the job up when it finishes.
    if (!q->busy) StartWorkerLocked(realPath, q);
    return true;
}

// Files are finished when this returns, but their callbacks are posted to the main thread and may
// still be waiting there. Each wait releases the lock; a path added to the map meanwhile does not
// invalidate the loop's position.
void Persist::FlushBackgroundSaves() {
    std::unique_lock lock(queuesMutex);
    for (auto& entry : queues) {
        auto& q = entry.second;  // not a structured binding: clang 14 cannot capture one
        q->idle.wait(lock, [&] { return !q->busy; });
    }
}

bool Persist::LoadDataOrBackup(const std::string& realPath, const std::string& tempPath,
                               const std::string& backupPath, const LoadDataHandler& reader, bool encrypt) {
    WaitIdle(realPath);  // never promote a temporary file that a worker is still writing
    // The reader may be called up to three times, once per file, so it must not rely on state left
    // by an attempt that returned false.
    if (LoadDataFromPath(realPath, reader, encrypt)) return true;
    // A complete temporary file is left when a save stopped before the swap. It is put in place
    // now, and a failure to do so does not matter to this load, as the reader already has the
    // data.
    if (LoadDataFromPath(tempPath, reader, encrypt)) {
        PutInPlace(realPath, tempPath, backupPath);
        return true;
    }
    return LoadDataFromPath(backupPath, reader, encrypt);
}

// ---- whole files ----

std::optional<Bytes> Persist::ReadAllBytes(const std::string& path, bool encrypt) {
    std::optional<Bytes> out;
    LoadDataFromPath(path, [&](engine::Stream& s) {
        out = s.ReadToEnd();
        return true;
    }, encrypt);
    return out;
}

std::optional<std::string> Persist::ReadAllText(const std::string& path, bool encrypt) {
    auto bytes = ReadAllBytes(path, encrypt);
    if (!bytes) return std::nullopt;
    return DropBom(std::string(bytes->begin(), bytes->end()));
}

// Writes the file in place, without a temporary file or backup. The handler drops the write
// result, but the checked stream around it remembers a failure.
bool Persist::WriteAllBytes(const std::string& path, const Bytes& bytes, bool encrypt) {
    return SaveDataToPath(path, [&](engine::Stream& s) { s.Write(bytes); }, encrypt);
}

bool Persist::WriteAllText(const std::string& path, const std::string& text, bool encrypt) {
    return SaveDataToPath(path, [&](engine::Stream& s) { s.Write(text.data(), static_cast<int64_t>(text.size())); },
                          encrypt);
}

// ---- asynchronous reads ----

engine::RoutineHandle Persist::ReadAllBytesAsync(const std::string& path,
                                                 std::function<void(std::optional<Bytes>)> callback, bool encrypt) {
    // The path is captured by value because the worker may run after this call has returned.
    return OnWorkerThenMain<std::optional<Bytes>>([path, encrypt] { return ReadAllBytes(path, encrypt); },
                                                  std::move(callback));
}

engine::RoutineHandle Persist::ReadAllTextAsync(const std::string& path,
                                                std::function<void(std::optional<std::string>)> callback,
                                                bool encrypt) {
    return OnWorkerThenMain<std::optional<std::string>>([path, encrypt] { return ReadAllText(path, encrypt); },
                                                        std::move(callback));
}

// Gives the stored bytes as they are, with no deciphering.
std::optional<Bytes> Persist::ReadByteRange(const std::string& path, int64_t offset, int64_t length) {
    if (offset < 0 || length < 0) return std::nullopt;
    auto file = engine::FileStream::Open(path, engine::FileMode::OpenRead);
    if (!file) return std::nullopt;
    int64_t total = file->Length();
    // An offset equal to the length is allowed and gives an empty result.
    if (total < 0 || offset > total) return std::nullopt;
    // A length of 0 means up to the end, and longer requests are cut: offset 90 and length 20 in a
    // file of 100 give 10 bytes. Comparing with the remainder avoids the overflow that offset +
    // length could cause.
    if (length == 0 || length > total - offset) length = total - offset;
    if (offset > 0 && file->Seek(offset, engine::SeekOrigin::Begin) != offset) return std::nullopt;
    Bytes out(static_cast<size_t>(length));
    int64_t done = 0;
    // A read may return fewer bytes than asked for, so it is repeated until the range is full.
    while (done < length) {
        int64_t n = file->Read(out.data() + done, length - done);
        if (n < 0) return std::nullopt;
        if (n == 0) break;  // the file ended early: the tail stays zero
        done += n;
    }
    return out;
}

engine::RoutineHandle Persist::ReadByteRangeAsync(const std::string& path, int64_t offset, int64_t length,
                                                  std::function<void(std::optional<Bytes>)> callback) {
    return OnWorkerThenMain<std::optional<Bytes>>(
        [path, offset, length] { return ReadByteRange(path, offset, length); }, std::move(callback));
}

}  // namespace vg
