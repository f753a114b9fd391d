#pragma once

#include "engine/io/Stream.h"
#include "engine/routine/Routine.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vg {

// The one place where the game writes and reads its own files. Callers hand over a writer that
// serialises a record into a stream, or a reader that reads one back; Persist decides where the
// bytes go, whether they are enciphered, and how a save survives a crash half-way.
//
// Enciphered files: 16 random bytes of IV in clear, then AES-256-CBC (PKCS#7) of the payload. The
// file key is combined at run time from the two key settings; it never appears in a log.
//
// Safe saves write the temporary file, flush it, keep the previous real file as the backup (hard
// link), rename the temporary file into place and flush the folder. Loading tries the real file,
// then the temporary file (promoted when it loads), then the backup.
//
// Nothing here throws; failures are results. Every callback runs on the main thread.
class Persist {
public:
    using SaveDataHandler = std::function<void(engine::Stream&)>;
    using LoadDataHandler = std::function<bool(engine::Stream&)>;
    using SaveDoneHandler = std::function<void(bool written)>;
    using Bytes = std::vector<uint8_t>;

    static bool SaveDataToPath(const std::string& path, const SaveDataHandler& writer, bool encrypt);
    static bool LoadDataFromPath(const std::string& path, const LoadDataHandler& reader, bool encrypt);
    // Reads the stream to its end (deciphering it first when asked), then runs the reader; the
    // stream is closed afterwards.
    static bool LoadDataFromStream(engine::Stream& stream, const LoadDataHandler& reader, bool encrypt);

    // Safe save on the calling thread. First supersedes or waits out any background save of the
    // same real path, so the record written here is the newest on disk.
    static bool SaveDataWithBackupSync(const std::string& realPath, const std::string& tempPath,
                                       const std::string& backupPath, const SaveDataHandler& writer, bool encrypt);
    // Background save: the writer runs now into memory; a pool worker writes the bytes. Saves of
    // one real path go through one serial queue; a newer snapshot replaces one still queued.
    // `onDone`, when given, later hears on the main thread whether the snapshot (or the newer one
    // that replaced it) reached the disk. A failed write is also reported as an exception.
    // Returns whether the write was queued (false when the writer failed).
    static bool SaveDataWithBackup(const std::string& realPath, const std::string& tempPath,
                                   const std::string& backupPath, const SaveDataHandler& writer, bool encrypt,
                                   SaveDoneHandler onDone = {});
    static bool LoadDataOrBackup(const std::string& realPath, const std::string& tempPath,
                                 const std::string& backupPath, const LoadDataHandler& reader, bool encrypt);
    // The same for a record type: every attempt reads into a fresh record and only a successful
    // attempt's record reaches `out`.
    template <class Record>
    static bool LoadRecordOrBackup(const std::string& realPath, const std::string& tempPath,
                                   const std::string& backupPath,
                                   const std::function<bool(engine::Stream&, Record&)>& reader, bool encrypt,
                                   Record& out) {
        std::optional<Record> loaded;
        bool ok = LoadDataOrBackup(realPath, tempPath, backupPath, [&](engine::Stream& stream) {
            Record fresh{};
            if (!reader(stream, fresh)) return false;
            loaded = std::move(fresh);
            return true;
        }, encrypt);
        if (ok && loaded) out = std::move(*loaded);
        return ok && loaded.has_value();
    }

    // Blocks until every queued background save has been written (quitting, tests).
    static void FlushBackgroundSaves();

    static std::optional<Bytes> ReadAllBytes(const std::string& path, bool encrypt);
    static std::optional<std::string> ReadAllText(const std::string& path, bool encrypt);  // BOM dropped
    static bool WriteAllBytes(const std::string& path, const Bytes& bytes, bool encrypt);
    static bool WriteAllText(const std::string& path, const std::string& text, bool encrypt);  // no BOM

    // Reads on a pool worker; the callback runs on the main thread on a later frame with the
    // content, or nothing. The handle is the waiting routine on the app root.
    static engine::RoutineHandle ReadAllBytesAsync(const std::string& path,
                                                   std::function<void(std::optional<Bytes>)> callback, bool encrypt);
    static engine::RoutineHandle ReadAllTextAsync(const std::string& path,
                                                  std::function<void(std::optional<std::string>)> callback,
                                                  bool encrypt);
    // `length` bytes of a plain file from `offset` (0 or too long: to the end). A file that ends
    // early leaves a zero tail; an offset beyond the end gives nothing.
    static engine::RoutineHandle ReadByteRangeAsync(const std::string& path, int64_t offset, int64_t length,
                                                    std::function<void(std::optional<Bytes>)> callback);
    static std::optional<Bytes> ReadByteRange(const std::string& path, int64_t offset, int64_t length);

    // The whole envelope of an enciphered file in memory, and back (nothing for a wrong key, a
    // bad length or bad padding).
    static std::optional<Bytes> Encipher(const Bytes& payload);
    static std::optional<Bytes> Decipher(const Bytes& envelope);

    // The file key: the two 32-byte key settings combined byte by byte, fresh on every call.
    // Empty when the settings are missing or malformed.
    static Bytes GetCryptoKey();
    // Replaces the two key halves (tests, release builds); empty vectors return to the settings.
    static void SetKeyHalves(Bytes first, Bytes second);

    // Creation flags of files written here: 0600 when enciphered.
    static constexpr unsigned kPrivateFileMode = 0600;
};

}  // namespace vg
