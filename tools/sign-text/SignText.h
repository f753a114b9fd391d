#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Signed texts: zero or more leading header lines beginning "//sig-", each ended by a line feed
// (a carriage return before it is not part of the line). The last line beginning "//sig-0:"
// carries the Base64 (standard alphabet, padded) RSASSA-PKCS1-v1_5 SHA-256 signature of the
// payload: every byte after the last header line, exactly as stored.
namespace signtext {

struct SignedText {
    std::string payload;
    std::vector<std::uint8_t> signature;
};

// Header and payload of a signed text; nothing when it has no signature line, a header line
// without a line feed, or a signature that is not valid Base64.
std::optional<SignedText> Parse(std::string_view text);

// The payload when the signature verifies with the PEM public key, else nothing.
std::optional<std::string> Verify(std::string_view text, std::string_view publicKeyPem);

// A signed text for payload: one "//sig-0:" line, LF, then the payload. Leading "//sig-" lines of
// payload are dropped first, so signing a signed text signs it again. Nothing (and *error set)
// when the key is no RSA private key or the payload has a header line without a line feed.
std::optional<std::string> Sign(std::string_view payload, std::string_view privateKeyPem, std::string* error = nullptr);

// Modulus (big-endian, hex) and public exponent of a PEM RSA public key, for builds that keep the
// key as numbers. Nothing when it is not an RSA public key.
struct PublicKeyParams {
    std::string modulusHex;
    std::uint64_t exponent = 0;
};
std::optional<PublicKeyParams> ReadPublicKeyParams(std::string_view publicKeyPem);

std::string EncodeBase64(const std::vector<std::uint8_t>& bytes);
// Strict: standard alphabet, length a multiple of four, "=" padding only at the end, no spaces.
std::optional<std::vector<std::uint8_t>> DecodeBase64(std::string_view text);

}  // namespace signtext
