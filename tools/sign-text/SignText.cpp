/*
 * Signs and verifies texts that carry their signature in a leading header line, with OpenSSL doing
 * the RSA work. Sign strips old header lines, signs the remaining bytes and puts a fresh signature
 * line in front; Verify has Parse split the text again and checks the signature over those same
 * bytes. Keys for both come through ReadKey, which accepts RSA only. No state is kept between
 * calls, and the public functions that can fail return an empty optional.
 */
#include "SignText.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

namespace signtext {

namespace {

constexpr std::string_view headerPrefix = "//sig-";
// Itself begins with headerPrefix, so the loops that skip header lines pass over signature lines
// too.
constexpr std::string_view signaturePrefix = "//sig-0:";
constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

// Null when the PEM cannot be read or holds another kind of key. The BIO reads pem's memory
// without copying it, which is enough because the BIO is gone before the caller gets the key.
KeyPtr ReadKey(std::string_view pem, bool isPrivate) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), &BIO_free);
    if (!bio) return nullptr;
    KeyPtr key(isPrivate ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr)
                         : PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
    ERR_clear_error();
    if (key && EVP_PKEY_base_id(key.get()) != EVP_PKEY_RSA) return nullptr;
    return key;
}

// Position after the leading header lines, or nothing when one has no line feed.
std::optional<std::size_t> HeaderEnd(std::string_view text) {
    // position stays at most text.size(), where substr is still legal and yields an empty view, so
    // a text of headers alone ends the loop. "//sig-1:a\n//sig-0:b\nhi" gives 20.
    std::size_t position = 0;
    while (text.substr(position, headerPrefix.size()) == headerPrefix) {
        std::size_t lineFeed = text.find('\n', position);
        if (lineFeed == std::string_view::npos) return std::nullopt;
        position = lineFeed + 1;
    }
    return position;
}

int Sextet(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

std::string EncodeBase64(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    std::size_t i = 0;
    // Written as i + 2 < size because size() - 2 would wrap round for inputs under two bytes. Each
    // 24 bits are cut into four 6-bit indexes: 4D 61 6E gives 19, 22, 5, 46, so "TWFu".
    for (; i + 2 < bytes.size(); i += 3) {
        std::uint32_t n = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
        out += alphabet[(n >> 6) & 63];
        out += alphabet[n & 63];
    }
    if (std::size_t rest = bytes.size() - i) {
        // One or two bytes are left, and the missing bits count as zero: 4D alone gives "TQ==", 4D
        // 61 gives "TWE=".
        std::uint32_t n = bytes[i] << 16;
        if (rest == 2) n |= bytes[i + 1] << 8;
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
        out += rest == 2 ? alphabet[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::optional<std::vector<std::uint8_t>> DecodeBase64(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    if (!text.empty() && text.back() == '=') ++padding;
    // Looks at each of the last two places by itself; the position test in the loop then refuses
    // odd shapes. "TQ=A" counts one, so '=' is allowed only at j = 3 and the one at j = 2 fails.
    if (text.size() >= 2 && text[text.size() - 2] == '=') ++padding;
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        std::uint32_t n = 0;
        bool last = i + 4 == text.size();
        for (std::size_t j = 0; j < 4; ++j) {
            char c = text[i + j];
            int value = Sextet(c);
            if (value < 0) {
                if (!(last && c == '=' && j >= 4 - padding)) return std::nullopt;
                value = 0;
            }
            n = (n << 6) | static_cast<std::uint32_t>(value);
        }
        out.push_back(static_cast<std::uint8_t>(n >> 16));
        // Padding cuts bytes from the last group only: "TQ==" pushes 4D and neither of the other
        // two.
        if (!last || padding < 2) out.push_back(static_cast<std::uint8_t>(n >> 8));
        if (!last || padding < 1) out.push_back(static_cast<std::uint8_t>(n));
    }
    return out;
}

std::optional<SignedText> Parse(std::string_view text) {
    std::size_t position = 0;
    std::optional<std::vector<std::uint8_t>> signature;
    while (text.substr(position, headerPrefix.size()) == headerPrefix) {
        std::size_t lineFeed = text.find('\n', position);
        if (lineFeed == std::string_view::npos) return std::nullopt;
        std::string_view line = text.substr(position, lineFeed - position);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // A later signature line replaces an earlier one, but a malformed one fails the whole text
        // even if a good one follows. Other header lines are skipped and are not covered by the
        // signature.
        if (line.substr(0, signaturePrefix.size()) == signaturePrefix) {
            signature = DecodeBase64(line.substr(signaturePrefix.size()));
            if (!signature) return std::nullopt;
        }
        position = lineFeed + 1;
    }
    if (!signature) return std::nullopt;
    return SignedText{std::string(text.substr(position)), std::move(*signature)};
}

std::optional<std::string> Verify(std::string_view text, std::string_view publicKeyPem) {
    auto parsed = Parse(text);
    if (!parsed) return std::nullopt;
    KeyPtr key = ReadKey(publicKeyPem, false);
    if (!key) return std::nullopt;
    MdCtxPtr ctx(EVP_MD_CTX_new());
    EVP_PKEY_CTX* keyCtx = nullptr;
    // keyCtx belongs to ctx and must not be freed here; the Init call fills it, so it has to come
    // before the padding call. EVP_DigestVerify returns 0 or a negative value on failure, hence
    // the comparison with 1.
    bool valid = ctx && EVP_DigestVerifyInit(ctx.get(), &keyCtx, EVP_sha256(), nullptr, key.get()) == 1 &&
                 EVP_PKEY_CTX_set_rsa_padding(keyCtx, RSA_PKCS1_PADDING) == 1 &&
                 EVP_DigestVerify(ctx.get(), parsed->signature.data(), parsed->signature.size(),
                                  reinterpret_cast<const unsigned char*>(parsed->payload.data()),
                                  parsed->payload.size()) == 1;
    ERR_clear_error();
    if (!valid) return std::nullopt;
    return std::move(parsed->payload);
}

std::optional<std::string> Sign(std::string_view payload, std::string_view privateKeyPem, std::string* error) {
    auto fail = [&](const char* message) -> std::optional<std::string> {
        if (error) *error = message;
        ERR_clear_error();
        return std::nullopt;
    };
    auto headerEnd = HeaderEnd(payload);
    if (!headerEnd) return fail("the text starts with a \"//sig-\" line that has no line feed");
    // What remains does not begin with "//sig-", so Parse later finds exactly these bytes as the
    // payload.
    payload.remove_prefix(*headerEnd);
    KeyPtr key = ReadKey(privateKeyPem, true);
    if (!key) return fail("not an RSA private key in PEM form");
    MdCtxPtr ctx(EVP_MD_CTX_new());
    EVP_PKEY_CTX* keyCtx = nullptr;
    std::size_t size = 0;
    const auto* data = reinterpret_cast<const unsigned char*>(payload.data());
    // The call with a null buffer only asks for the largest signature size; the second one below
    // signs and stores the true length in size.
    if (!ctx || EVP_DigestSignInit(ctx.get(), &keyCtx, EVP_sha256(), nullptr, key.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(keyCtx, RSA_PKCS1_PADDING) != 1 ||
        EVP_DigestSign(ctx.get(), nullptr, &size, data, payload.size()) != 1)
        return fail("signing failed");
    std::vector<std::uint8_t> signature(size);
    if (EVP_DigestSign(ctx.get(), signature.data(), &size, data, payload.size()) != 1) return fail("signing failed");
    signature.resize(size);
    std::string out(signaturePrefix);
    out += EncodeBase64(signature);
    out += '\n';
    out += payload;
    return out;
}

std::optional<PublicKeyParams> ReadPublicKeyParams(std::string_view publicKeyPem) {
    KeyPtr key = ReadKey(publicKeyPem, false);
    if (!key) return std::nullopt;
    // OpenSSL allocates each number when given a null pointer, and this function then owns it.
    // BN_free accepts null, so the frees below also suit a failed lookup.
    BIGNUM* n = nullptr;
    BIGNUM* e = nullptr;
    std::optional<PublicKeyParams> params;
    if (EVP_PKEY_get_bn_param(key.get(), OSSL_PKEY_PARAM_RSA_N, &n) == 1 &&
        EVP_PKEY_get_bn_param(key.get(), OSSL_PKEY_PARAM_RSA_E, &e) == 1) {
        std::vector<unsigned char> bytes(static_cast<std::size_t>(BN_num_bytes(n)));
        BN_bn2bin(n, bytes.data());
        static constexpr char hex[] = "0123456789abcdef";
        params.emplace();
        for (unsigned char b : bytes) {
            params->modulusHex += hex[b >> 4];
            params->modulusHex += hex[b & 15];
        }
        params->exponent = BN_get_word(e);
    }
    BN_free(n);
    BN_free(e);
    ERR_clear_error();
    return params;
}

}  // namespace signtext
