/*
 * Holds the public key that signed texts are checked against and does the checking.
 * GetVerifiedString reads the header lines, takes the signature from them, builds the key through
 * GetParams and PublicKeyPem, and returns the payload once the engine's verifier accepts it. The
 * small helpers in between write the key as DER, innermost part first, because each DER length
 * must be known before its content can be wrapped. The override set by SetStoredKey is shared
 * between threads under one mutex; while it is empty, the settings supply the key.
 */
#include "core/TavrelKey.h"

#include "core/CoreSettings.h"
#include "engine/crypto/Crypto.h"

#include <mutex>

namespace vg {

namespace {

// Guards the two overrides below as a pair, so that GetParams cannot combine the array of one
// SetStoredKey call with the exponent of another.
std::mutex keyMutex;
std::vector<uint8_t> storedOverride;
uint64_t exponentOverride = 0;

// ---- a SubjectPublicKeyInfo in DER, from n and e ----

void AppendLength(std::vector<uint8_t>& out, size_t length) {
    // Lengths under 128 fit in one byte. Longer ones start with 0x80 plus the number of length
    // bytes, then the length big-endian: 270 is 0x010e and gives 82 01 0e.
    if (length < 0x80) {
        out.push_back(static_cast<uint8_t>(length));
        return;
    }
    std::vector<uint8_t> digits;
    for (size_t v = length; v; v >>= 8) digits.insert(digits.begin(), static_cast<uint8_t>(v & 0xff));
    out.push_back(static_cast<uint8_t>(0x80 | digits.size()));
    out.insert(out.end(), digits.begin(), digits.end());
}

std::vector<uint8_t> Tagged(uint8_t tag, const std::vector<uint8_t>& content) {
    std::vector<uint8_t> out{tag};
    AppendLength(out, content.size());
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

// DER integers are signed and must be as short as possible. Leading zeros are dropped, but one
// byte stays so that zero is still written; a zero byte goes in front when the top bit is set, or
// the number would read as negative. A 256-byte modulus starting with 0x80 or more therefore takes
// 257 bytes.
std::vector<uint8_t> Integer(std::vector<uint8_t> bigEndian) {
    size_t skip = 0;
    while (skip + 1 < bigEndian.size() && bigEndian[skip] == 0) ++skip;
    bigEndian.erase(bigEndian.begin(), bigEndian.begin() + static_cast<std::ptrdiff_t>(skip));
    if (bigEndian.empty()) bigEndian.push_back(0);
    if (bigEndian[0] & 0x80) bigEndian.insert(bigEndian.begin(), 0);
    return Tagged(0x02, bigEndian);
}

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace

void TavrelKey::SetStoredKey(std::vector<uint8_t> storedN, uint64_t exponent) {
    std::lock_guard lock(keyMutex);
    storedOverride = std::move(storedN);
    exponentOverride = exponent;
}

std::optional<TavrelKey::Params> TavrelKey::GetParams() {
    std::vector<uint8_t> stored;
    uint64_t e = 0;
    {
        std::lock_guard lock(keyMutex);
        stored = storedOverride;
        e = exponentOverride;
    }
    if (stored.empty()) {
        auto n = CoreSettings::Get("signingKeyN");
        auto exponent = CoreSettings::Get("signingKeyE");
        if (!n.is_string() || !exponent.is_number_unsigned()) return std::nullopt;
        auto bytes = engine::Crypto::FromHex(n.get<std::string>());
        if (!bytes) return std::nullopt;
        stored = std::move(*bytes);
        e = exponent.get<uint64_t>();
    }
    // The size must be exact, since the loop below reads index 256 + i up to 511. An RSA exponent
    // is odd and at least 3.
    if (stored.size() != 512 || e < 3 || (e & 1) == 0) return std::nullopt;
    Params params;
    params.exponent = e;
    params.modulus.resize(256);
    // Each modulus byte is the XOR of the bytes at the same place in the two halves: 0x5a and 0xff
    // give 0xa5.
    for (size_t i = 0; i < 256; ++i) params.modulus[i] = static_cast<uint8_t>(stored[i] ^ stored[256 + i]);
    return params;
}

std::string TavrelKey::PublicKeyPem(const Params& params) {
    if (params.modulus.empty() || params.exponent == 0) return {};
    std::vector<uint8_t> e;
    for (uint64_t v = params.exponent; v; v >>= 8) e.insert(e.begin(), static_cast<uint8_t>(v & 0xff));
    auto rsaKey = Tagged(0x30, Concat({Integer(params.modulus), Integer(e)}));
    // rsaEncryption (1.2.840.113549.1.1.1) with NULL parameters.
    std::vector<uint8_t> algorithm{0x30, 0x0d, 0x06, 0x09, 0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x01, 0x01, 0x01, 0x05, 0x00};
    // A DER bit string begins with the count of unused bits in its last byte, which is zero for
    // whole bytes.
    std::vector<uint8_t> bits{0x00};
    bits.insert(bits.end(), rsaKey.begin(), rsaKey.end());
    auto spki = Tagged(0x30, Concat({algorithm, Tagged(0x03, bits)}));
    std::string b64 = engine::Crypto::Base64Encode(spki);
    std::string pem = "-----BEGIN PUBLIC KEY-----\n";
    for (size_t i = 0; i < b64.size(); i += 64) pem += b64.substr(i, 64) + "\n";
    pem += "-----END PUBLIC KEY-----\n";
    return pem;
}

namespace {

// Standard alphabet, padded, length a multiple of four, nothing else.
std::optional<std::vector<uint8_t>> StrictBase64(std::string_view text) {
    if (text.empty() || text.size() % 4 != 0) return std::nullopt;
    size_t padding = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        bool alpha = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
        if (c == '=') {
            // The length is at least 4 here, so the subtraction cannot wrap. Padding may stand in
            // the last two places, and the branch below refuses a letter after it, as in "AB=C".
            if (i < text.size() - 2) return std::nullopt;
            ++padding;
        } else if (!alpha || padding > 0) {
            return std::nullopt;
        }
    }
    return engine::Crypto::Base64Decode(text);
}

}  // namespace

std::optional<std::string> TavrelKey::GetVerifiedString(const std::optional<std::string>& txt) {
    if (!txt) return std::nullopt;
    const std::string& text = *txt;
    size_t position = 0;
    std::optional<std::vector<uint8_t>> signature;
    bool badSignature = false;
    // The position is at most one past a line feed that was found, so it never exceeds the text
    // size and the unsigned subtraction cannot wrap.
    while (text.size() - position >= kHeaderPrefix.size() &&
           text.compare(position, kHeaderPrefix.size(), kHeaderPrefix) == 0) {
        size_t lineFeed = text.find('\n', position);
        if (lineFeed == std::string::npos) return std::nullopt;
        std::string_view line(text.data() + position, lineFeed - position);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.starts_with(kSignaturePrefix)) {
            // A later signature line replaces an earlier one even when it fails to decode, so a
            // good line followed by a malformed one ends in refusal.
            signature = StrictBase64(line.substr(kSignaturePrefix.size()));
            badSignature = !signature;
        }
        position = lineFeed + 1;
    }
    if (!signature || badSignature) return std::nullopt;
    auto params = GetParams();
    if (!params) return std::nullopt;
    std::string pem = PublicKeyPem(*params);
    std::vector<uint8_t> payload(text.begin() + static_cast<std::ptrdiff_t>(position), text.end());
    if (!engine::Crypto::RsaVerifyPkcs1Sha256(pem, payload, *signature)) return std::nullopt;
    return text.substr(position);
}

}  // namespace vg
