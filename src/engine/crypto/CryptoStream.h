#pragma once

#include "engine/crypto/Crypto.h"
#include "engine/io/Stream.h"

#include <memory>

namespace engine {

// AES-256-CBC (PKCS#7) over another stream, one direction only and not seekable. Encrypting:
// bytes written are enciphered into the inner stream, and the final padded block is written
// by Close (or the destructor). Decrypting: reads give the plaintext; a bad final block makes
// the read fail (-1) and Failed() true. The inner stream stays open and must outlive this one.
class CryptoStream : public Stream {
public:
    enum class Mode { Encrypt, Decrypt };

    // Nothing for a key that is not 32 bytes or an IV that is not 16.
    static std::unique_ptr<CryptoStream> Create(Stream& inner, Mode mode, const Bytes& key, const Bytes& iv);
    ~CryptoStream() override;
    CryptoStream(const CryptoStream&) = delete;
    CryptoStream& operator=(const CryptoStream&) = delete;

    using Stream::Write;
    int64_t Read(void* buffer, int64_t count) override;
    bool Write(const void* data, int64_t count) override;
    int64_t Seek(int64_t, SeekOrigin) override { return -1; }
    int64_t Position() const override { return position; }
    int64_t Length() const override { return -1; }
    bool SetLength(int64_t) override { return false; }
    bool Flush() override;  // flushes the inner stream; the final block waits for Close
    bool CanRead() const override;
    bool CanWrite() const override;
    bool CanSeek() const override { return false; }
    bool Close() override;  // false when the final block could not be written
    bool Failed() const { return failed; }

private:
    struct Impl;
    CryptoStream(Stream& inner, Mode mode, std::unique_ptr<Impl> impl);

    Stream& inner;
    Mode mode;
    std::unique_ptr<Impl> impl;
    int64_t position = 0;
    bool closed = false;
    bool failed = false;
};

}  // namespace engine
