#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

using Bytes = std::vector<uint8_t>;

// The cryptography the game needs (OpenSSL inside). Bad keys or input give nothing or an
// empty result; nothing throws.
class Crypto {
public:
    // AES-256-CBC with PKCS#7 padding. A key that is not 32 bytes or an IV that is not 16
    // bytes gives an empty result (encrypt) or nothing (decrypt). Decrypt gives nothing for a
    // length that is no multiple of 16 or a bad padding.
    static Bytes Aes256CbcEncrypt(const Bytes& key, const Bytes& iv, const Bytes& plaintext);
    static std::optional<Bytes> Aes256CbcDecrypt(const Bytes& key, const Bytes& iv, const Bytes& ciphertext);

    static Bytes HmacSha256(const Bytes& key, const Bytes& data);
    static bool ConstantTimeEquals(const Bytes& a, const Bytes& b);  // false for different lengths
    static Bytes Md5(const Bytes& data);
    static std::string Md5Hex(std::string_view text);  // of the UTF-8 bytes, lower-case hex
    static Bytes Sha256(const Bytes& data);

    // RSA PKCS#1 v1.5 with SHA-256. False for a bad key, a bad signature or a changed text.
    static bool RsaVerifyPkcs1Sha256(std::string_view publicKeyPem, const Bytes& data, const Bytes& signature);

    static std::string Base64Encode(const Bytes& data);
    // Standard alphabet; white space is ignored, padding is optional, anything else fails.
    static std::optional<Bytes> Base64Decode(std::string_view text);
    static std::string Base64UrlEncode(const Bytes& data, bool pad = false);  // '-' and '_'
    static std::optional<Bytes> Base64UrlDecode(std::string_view text);

    static Bytes SecureRandomBytes(size_t count);  // empty if the system generator fails
    // Sets the generator up on a pool worker (the player, after its first frame): its first use
    // reads the library's configuration and providers, about 2 ms that the frame asking for the
    // first random bytes would otherwise spend. A use meanwhile waits for the set-up to finish.
    static void PrepareInBackground();

    static std::string ToHex(const Bytes& data);  // lower case
    static std::optional<Bytes> FromHex(std::string_view hex);
    static Bytes FromText(std::string_view text) { return Bytes(text.begin(), text.end()); }
};

}  // namespace engine
