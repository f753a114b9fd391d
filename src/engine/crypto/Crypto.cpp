/*
 * Wraps OpenSSL for AES, digests, signature checks and random bytes, and codes Base64 and hex by
 * hand. Whole buffers go through AesCbc in one pass, while CryptoStream keeps a cipher context
 * alive between calls and feeds it at most 4096 bytes at a time. The stream finalises its cipher
 * once: in Close when encrypting, at the inner stream's end when decrypting. A stream that fails
 * stays failed and refuses further reads and writes.
 */
#include "engine/crypto/Crypto.h"
#include "engine/crypto/CryptoStream.h"
#include "engine/threads/ThreadPool.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/pem.h>
#include <openssl/rand.h>

#include <cstring>

namespace engine {

namespace {

// Owns one OpenSSL context. Allocation can fail, so users test ctx before use; freeing null is
// harmless. It must not be copied, since both copies would free the same context.
struct CipherCtx {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    ~CipherCtx() { EVP_CIPHER_CTX_free(ctx); }
};

std::optional<Bytes> AesCbc(const Bytes& key, const Bytes& iv, const Bytes& input, bool encrypt) {
    if (key.size() != 32 || iv.size() != 16) return std::nullopt;
    // Padding adds at least one byte, so even an empty plaintext has a 16-byte ciphertext and an
    // empty one cannot be valid.
    if (!encrypt && (input.empty() || input.size() % 16 != 0)) return std::nullopt;
    CipherCtx c;
    if (!c.ctx || EVP_CipherInit_ex(c.ctx, EVP_aes_256_cbc(), nullptr, key.data(), iv.data(), encrypt ? 1 : 0) != 1)
        return std::nullopt;
    // Padding adds 1 to 16 bytes, so one spare block is enough: 20 bytes become 32, and 16 bytes
    // also become 32.
    Bytes out(input.size() + 16);
    int n1 = 0, n2 = 0;
    if (EVP_CipherUpdate(c.ctx, out.data(), &n1, input.data(), static_cast<int>(input.size())) != 1) return std::nullopt;
    // Final continues where Update stopped. For 20 bytes of plaintext Update writes 16 and Final
    // the other 16; when decrypting, this is the step that checks the padding.
    if (EVP_CipherFinal_ex(c.ctx, out.data() + n1, &n2) != 1) return std::nullopt;
    out.resize(static_cast<size_t>(n1 + n2));
    return out;
}

Bytes Digest(const EVP_MD* md, const void* data, size_t size) {
    Bytes out(EVP_MAX_MD_SIZE);
    unsigned int n = 0;
    if (EVP_Digest(data, size, out.data(), &n, md, nullptr) != 1) return {};
    out.resize(n);
    return out;
}

const char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Takes three bytes as 24 bits and emits four symbols; sym masks to six bits, so the higher bits
// left by the shifts do no harm. A last single byte 0x4D becomes 0x4D0000, whose top two groups
// are 19 and 16: "TQ", plus "==" when padded.
std::string Encode64(const Bytes& data, char c62, char c63, bool pad) {
    std::string out;
    out.reserve((data.size() + 2) / 3 * 4);
    auto sym = [&](uint32_t v) {
        char c = kB64[v & 63];
        if (c == '+') c = c62;
        if (c == '/') c = c63;
        out.push_back(c);
    };
    size_t i = 0;
    for (; i + 2 < data.size(); i += 3) {
        uint32_t v = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
        sym(v >> 18), sym(v >> 12), sym(v >> 6), sym(v);
    }
    size_t rest = data.size() - i;
    if (rest == 1) {
        uint32_t v = data[i] << 16;
        sym(v >> 18), sym(v >> 12);
        if (pad) out += "==";
    } else if (rest == 2) {
        uint32_t v = (data[i] << 16) | (data[i + 1] << 8);
        sym(v >> 18), sym(v >> 12), sym(v >> 6);
        if (pad) out += "=";
    }
    return out;
}

// Collects six bits a symbol and emits a byte as soon as eight are there. For "TQ==" the values 19
// and 16 make 1232 in 12 bits; shifting out the low 4 gives 77, which is 0x4D. Old bits fall off
// the top of acc unnoticed, as no more than 12 are needed at a time.
std::optional<Bytes> Decode64(std::string_view text, char c62, char c63) {
    Bytes out;
    uint32_t acc = 0;
    int bits = 0, symbols = 0, padding = 0;
    for (char c : text) {
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
        if (c == '=') {
            ++padding;
            continue;
        }
        if (padding > 0) return std::nullopt;  // data after padding
        int v;
        if (c >= 'A' && c <= 'Z') v = c - 'A';
        else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
        else if (c >= '0' && c <= '9') v = c - '0' + 52;
        else if (c == c62) v = 62;
        else if (c == c63) v = 63;
        else return std::nullopt;
        acc = (acc << 6) | static_cast<uint32_t>(v);
        bits += 6;
        ++symbols;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<uint8_t>(acc >> bits));
        }
    }
    // A lone last symbol carries six bits, too few for a byte, so no encoder produces it.
    if (symbols % 4 == 1) return std::nullopt;
    if (padding > 0 && (symbols + padding) % 4 != 0) return std::nullopt;
    if (padding > 2) return std::nullopt;
    // "TR==" would give the same byte as "TQ==" but leaves a 1 in the low four bits; refusing it
    // leaves one spelling of the symbols for each byte string.
    if ((acc & ((1u << bits) - 1)) != 0) return std::nullopt;  // leftover bits must be zero
    return out;
}

}  // namespace

// An empty result can only mean failure, because an empty plaintext still encrypts to one block.
Bytes Crypto::Aes256CbcEncrypt(const Bytes& key, const Bytes& iv, const Bytes& plaintext) {
    auto out = AesCbc(key, iv, plaintext, true);
    return out ? *out : Bytes{};
}

std::optional<Bytes> Crypto::Aes256CbcDecrypt(const Bytes& key, const Bytes& iv, const Bytes& ciphertext) {
    return AesCbc(key, iv, ciphertext, false);
}

Bytes Crypto::HmacSha256(const Bytes& key, const Bytes& data) {
    Bytes out(EVP_MAX_MD_SIZE);
    unsigned int n = 0;
    // An empty vector's data() may be null, so a real address goes to OpenSSL together with length
    // zero.
    static const uint8_t empty = 0;
    if (!HMAC(EVP_sha256(), key.empty() ? &empty : key.data(), static_cast<int>(key.size()),
              data.empty() ? &empty : data.data(), data.size(), out.data(), &n))
        return {};
    out.resize(n);
    return out;
}

bool Crypto::ConstantTimeEquals(const Bytes& a, const Bytes& b) {
    if (a.size() != b.size()) return false;
    if (a.empty()) return true;
    // Looks at all bytes whatever they hold, so the time taken does not show where the first
    // difference is. Only the length check above returns early.
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

Bytes Crypto::Md5(const Bytes& data) { return Digest(EVP_md5(), data.data(), data.size()); }
std::string Crypto::Md5Hex(std::string_view text) { return ToHex(Digest(EVP_md5(), text.data(), text.size())); }
Bytes Crypto::Sha256(const Bytes& data) { return Digest(EVP_sha256(), data.data(), data.size()); }

bool Crypto::RsaVerifyPkcs1Sha256(std::string_view publicKeyPem, const Bytes& data, const Bytes& signature) {
    if (signature.empty()) return false;
    // The BIO reads the caller's text in place, without a copy; it can be freed once the key has
    // been parsed.
    BIO* bio = BIO_new_mem_buf(publicKeyPem.data(), static_cast<int>(publicKeyPem.size()));
    if (!bio) return false;
    EVP_PKEY* key = PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    if (!key) return false;
    bool ok = false;
    // A PEM public key may be of another kind, such as an elliptic curve, for which RSA padding
    // has no meaning.
    if (EVP_PKEY_base_id(key) == EVP_PKEY_RSA) {
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        EVP_PKEY_CTX* pctx = nullptr;
        if (ctx && EVP_DigestVerifyInit(ctx, &pctx, EVP_sha256(), nullptr, key) == 1 &&
            EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PADDING) == 1) {
            // OpenSSL returns 0 for a mismatch and may return a negative number for an error, so
            // only exactly 1 counts as verified.
            ok = EVP_DigestVerify(ctx, signature.data(), signature.size(), data.data(), data.size()) == 1;
        }
        // This also frees pctx, which belongs to ctx.
        EVP_MD_CTX_free(ctx);
    }
    EVP_PKEY_free(key);
    return ok;
}

std::string Crypto::Base64Encode(const Bytes& data) { return Encode64(data, '+', '/', true); }
std::optional<Bytes> Crypto::Base64Decode(std::string_view text) { return Decode64(text, '+', '/'); }
std::string Crypto::Base64UrlEncode(const Bytes& data, bool pad) { return Encode64(data, '-', '_', pad); }
std::optional<Bytes> Crypto::Base64UrlDecode(std::string_view text) { return Decode64(text, '-', '_'); }

Bytes Crypto::SecureRandomBytes(size_t count) {
    Bytes out(count);
    // A count of zero gives an empty result too, so emptiness means failure only when bytes were
    // asked for.
    if (count > 0 && RAND_bytes(out.data(), static_cast<int>(count)) != 1) return {};
    return out;
}

void Crypto::PrepareInBackground() {
    ThreadPool::Queue([] {
        unsigned char byte = 0;
        RAND_bytes(&byte, 1);
    });
}

std::string Crypto::ToHex(const Bytes& data) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(data.size() * 2);
    for (uint8_t b : data) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

// Takes both letter cases, two digits a byte: "7F" is 7 * 16 + 15 = 127. Empty text gives empty
// bytes, not a failure.
std::optional<Bytes> Crypto::FromHex(std::string_view hex) {
    if (hex.size() % 2 != 0) return std::nullopt;
    auto v = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    Bytes out;
    for (size_t i = 0; i < hex.size(); i += 2) {
        int hi = v(hex[i]), lo = v(hex[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out.push_back(static_cast<uint8_t>(hi * 16 + lo));
    }
    return out;
}

// --- CryptoStream ---

struct CryptoStream::Impl {
    CipherCtx cipher;
    Bytes pending;        // decrypted bytes not handed out yet
    // Index of the next byte to hand out; pending is refilled only once this reaches its end.
    size_t pendingPos = 0;
    // Set when the inner stream has ended, so that the cipher is finalised only once.
    bool innerDone = false;
};

std::unique_ptr<CryptoStream> CryptoStream::Create(Stream& inner, Mode mode, const Bytes& key, const Bytes& iv) {
    if (key.size() != 32 || iv.size() != 16) return nullptr;
    auto impl = std::make_unique<Impl>();
    if (!impl->cipher.ctx || EVP_CipherInit_ex(impl->cipher.ctx, EVP_aes_256_cbc(), nullptr, key.data(), iv.data(),
                                               mode == Mode::Encrypt ? 1 : 0) != 1)
        return nullptr;
    // The constructor is private, so std::make_unique cannot reach it.
    return std::unique_ptr<CryptoStream>(new CryptoStream(inner, mode, std::move(impl)));
}

CryptoStream::CryptoStream(Stream& inner_, Mode mode_, std::unique_ptr<Impl> impl_)
    : inner(inner_), mode(mode_), impl(std::move(impl_)) {}

// The result of Close is lost here; a caller that must know whether the last block was written
// calls Close itself.
CryptoStream::~CryptoStream() { Close(); }

bool CryptoStream::CanRead() const { return !closed && !failed && mode == Mode::Decrypt; }
bool CryptoStream::CanWrite() const { return !closed && !failed && mode == Mode::Encrypt; }

bool CryptoStream::Write(const void* data, int64_t count) {
    if (!CanWrite() || count < 0) return false;
    auto p = static_cast<const uint8_t*>(data);
    uint8_t out[4096 + 32];
    while (count > 0) {
        int chunk = static_cast<int>(count > 4096 ? 4096 : count);
        int n = 0;
        // The cipher holds back incomplete blocks, so n can be 0: 10 bytes written give nothing,
        // and 10 more give 16 with 4 kept.
        if (EVP_CipherUpdate(impl->cipher.ctx, out, &n, p, chunk) != 1 || (n > 0 && !inner.Write(out, n))) {
            failed = true;
            return false;
        }
        p += chunk;
        count -= chunk;
        position += chunk;
    }
    return true;
}

// Alternates between handing out pending plaintext and refilling it with up to 4096 deciphered
// bytes, until the request is met or the input ends. A short count, then 0, marks the end.
int64_t CryptoStream::Read(void* buffer, int64_t count) {
    if (!CanRead() || count < 0) return -1;
    auto out = static_cast<uint8_t*>(buffer);
    int64_t given = 0;
    while (given < count) {
        if (impl->pendingPos < impl->pending.size()) {
            size_t n = std::min(static_cast<size_t>(count - given), impl->pending.size() - impl->pendingPos);
            std::memcpy(out + given, impl->pending.data() + impl->pendingPos, n);
            impl->pendingPos += n;
            given += static_cast<int64_t>(n);
            continue;
        }
        if (impl->innerDone) break;
        uint8_t in[4096];
        int64_t got = inner.Read(in, sizeof in);
        // Room for a whole input chunk plus a block held over from the previous one.
        impl->pending.assign(sizeof in + 32, 0);
        impl->pendingPos = 0;
        int n = 0;
        bool ok;
        if (got < 0) {
            ok = false;
        } else if (got == 0) {
            impl->innerDone = true;
            ok = EVP_CipherFinal_ex(impl->cipher.ctx, impl->pending.data(), &n) == 1;
        } else {
            ok = EVP_CipherUpdate(impl->cipher.ctx, impl->pending.data(), &n, in, static_cast<int>(got)) == 1;
        }
        if (!ok) {
            failed = true;
            impl->pending.clear();
            // Bytes already copied into the buffer by this call do not count: position stays as it
            // was and the caller must discard them.
            return -1;
        }
        // May be empty, since the last block is held back for the padding check; the loop then
        // reads on.
        impl->pending.resize(static_cast<size_t>(n));
    }
    position += given;
    return given;
}

bool CryptoStream::Flush() { return !failed && inner.Flush(); }

bool CryptoStream::Close() {
    if (closed) return !failed;
    // Set first, so a second Close or the destructor cannot finalise again and just repeats the
    // outcome.
    closed = true;
    // Decrypting has nothing to write out. Closing before the end has been read therefore makes no
    // padding check.
    if (mode == Mode::Encrypt && !failed) {
        uint8_t out[32];
        int n = 0;
        if (EVP_CipherFinal_ex(impl->cipher.ctx, out, &n) != 1 || (n > 0 && !inner.Write(out, n))) failed = true;
    }
    return !failed;
}

}  // namespace engine
