#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vg {

// Checks downloaded texts that carry an RSA signature header. A signed text starts with lines
// beginning "//sig-", each ended by a line feed (a carriage return before it is not part of the
// line); the last line beginning "//sig-0:" holds the Base64 RSASSA-PKCS1-v1_5 SHA-256 signature
// of the payload, every byte after the last header line. An unsigned or altered text yields
// nothing. The trusted public key is a setting ("signingKeyN", "signingKeyE").
class TavrelKey {
public:
    struct Params {
        std::vector<uint8_t> modulus;  // big-endian, 256 bytes
        uint64_t exponent = 0;
    };

    static std::optional<std::string> GetVerifiedString(const std::optional<std::string>& txt);
    // The public key: the stored 512-byte array's two halves combined byte by byte, and the
    // exponent. Nothing when the settings are missing or malformed.
    static std::optional<Params> GetParams();

    // The same key as a PEM public key text (for the verifier), or empty.
    static std::string PublicKeyPem(const Params& params);

    // Replaces the stored array and exponent (tests, release builds); an empty array returns to
    // the settings.
    static void SetStoredKey(std::vector<uint8_t> storedN, uint64_t exponent);

    static constexpr std::string_view kHeaderPrefix = "//sig-";
    static constexpr std::string_view kSignaturePrefix = "//sig-0:";
};

}  // namespace vg
