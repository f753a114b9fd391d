// The signer and verifier of signed texts, with the development key pair.
#include "SignText.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

// Binary mode keeps line ends as stored. A file that cannot be opened gives an empty string rather
// than an error, which the key presence test below turns into a clear failure.
std::string ReadFile(const char* path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Read on first use and kept for the rest of the run, so the tests share one copy.
const std::string& PrivateKey() {
    static const std::string key = ReadFile(VG_DEV_SIGNING_PRIVATE_KEY);
    return key;
}

const std::string& PublicKey() {
    static const std::string key = ReadFile(VG_DEV_SIGNING_PUBLIC_KEY);
    return key;
}

// The line comes back without its line feed. With no line feed in the text, find gives npos and
// the whole text is returned.
std::string SignatureLine(const std::string& signedText) { return signedText.substr(0, signedText.find('\n')); }

TEST(SignText, DevelopmentKeysArePresentAndMatch) {
    ASSERT_FALSE(PrivateKey().empty());
    ASSERT_FALSE(PublicKey().empty());
    auto params = signtext::ReadPublicKeyParams(PublicKey());
    ASSERT_TRUE(params);
    EXPECT_EQ(params->modulusHex.size(), 512u);  // 2048 bits
    EXPECT_EQ(params->exponent, 65537u);
}

TEST(SignText, SignedTextsHaveOneSignatureLineAndVerify) {
    const std::string payloads[] = {
        "{\"uri\":\"https://127.0.0.1/master.json\"}",
        "line one\r\nline two\r\n",             // payload line ends are kept as they are
        "// a comment\n//sig-not-a-header\n",   // only the leading run is the header
        "",
        "Grüße, 你好\n",
    };
    for (const auto& payload : payloads) {
        auto signedText = signtext::Sign(payload, PrivateKey());
        ASSERT_TRUE(signedText) << payload;
        EXPECT_TRUE(signedText->starts_with("//sig-0:")) << payload;
        std::string line = SignatureLine(*signedText);
        // The prefix "//sig-0:" takes 8 characters. 256 bytes make 85 full groups of three and one
        // byte over, so 86 groups of four characters, 344 with padding.
        EXPECT_EQ(line.size(), 8u + 344u) << payload;  // 256 signature bytes in Base64
        EXPECT_EQ(signedText->substr(line.size() + 1), payload);
        auto verified = signtext::Verify(*signedText, PublicKey());
        // This tests the optional, not the string: the empty payload verifies to an engaged
        // optional holding "".
        ASSERT_TRUE(verified) << payload;
        EXPECT_EQ(*verified, payload);
    }
}

TEST(SignText, SigningASignedTextReplacesItsHeader) {
    auto once = signtext::Sign("payload", PrivateKey());
    ASSERT_TRUE(once);
    // Both leading header lines, the extra one and the old signature, are dropped before signing,
    // so the signed bytes are again just "payload".
    auto twice = signtext::Sign("//sig-extra:x\n" + *once, PrivateKey());
    ASSERT_TRUE(twice);
    EXPECT_EQ(*twice, *once);  // PKCS#1 v1.5 signatures are deterministic
    std::string error;
    // A header line that never ends leaves no point where the payload could begin, so signing
    // fails and fills the error.
    EXPECT_FALSE(signtext::Sign("//sig-0:no line feed", PrivateKey(), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(signtext::Sign("payload", PublicKey(), &error));  // a public key cannot sign
}

TEST(SignText, VerificationCases) {
    const std::string payload = "{\"a\":1}\n";
    const std::string good = *signtext::Sign(payload, PrivateKey());
    const std::string line = SignatureLine(good);
    const std::string other = SignatureLine(*signtext::Sign("something else", PrivateKey()));
    std::string flippedSignature = good;
    // Index 20 lies past the 8-character prefix, inside the Base64. Swapping in another letter of
    // the alphabet keeps the line well formed, so the case reaches the signature check instead of
    // failing at decoding; the A/B choice guarantees a real change.
    flippedSignature[20] = flippedSignature[20] == 'A' ? 'B' : 'A';
    std::string flippedPayload = good;
    // Replaces the payload's final line feed and leaves the header intact, so only the signed
    // content differs.
    flippedPayload.back() = ' ';

    // An empty optional means verification must fail. The two cases with a pair of signature lines
    // hold the same lines in opposite order, which pins down that the last one decides.
    struct Case {
        const char* name;
        std::string text;
        std::optional<std::string> payload;
    } cases[] = {
        {"valid", good, payload},
        {"CRLF after the signature line", line + "\r\n" + payload, payload},
        {"other header line before the signature", "//sig-x:anything\n" + good, payload},
        {"other header line after the signature", line + "\n//sig-1:more\n" + payload, payload},
        {"second signature line counts", other + "\n" + good, payload},
        {"first signature line does not count", line + "\n" + other + "\n" + payload, std::nullopt},
        {"payload changed", flippedPayload, std::nullopt},
        {"signature changed", flippedSignature, std::nullopt},
        {"no header", payload, std::nullopt},
        {"header without line feed", line, std::nullopt},
        {"bad Base64", "//sig-0:not*base64!\n" + payload, std::nullopt},
        {"Base64 with a space", "//sig-0: " + line.substr(8) + "\n" + payload, std::nullopt},
        {"shorter than the prefix", "//sig", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(signtext::Verify(c.text, PublicKey()), c.payload) << c.name;
    }
}

TEST(SignText, Base64IsStrict) {
    // Accepted texts carry their exact bytes; an empty optional marks a text that must be refused,
    // such as missing or surplus padding, data after padding, the URL-safe alphabet or a trailing
    // line feed. For "Zg==", 'f' is 0x66: its top six bits are 25, 'Z', and the last two, filled
    // with zeros, give 32, 'g'.
    struct Case {
        const char* text;
        std::optional<std::vector<std::uint8_t>> bytes;
    } cases[] = {
        {"", std::vector<std::uint8_t>{}},
        {"Zg==", std::vector<std::uint8_t>{'f'}},
        {"Zm8=", std::vector<std::uint8_t>{'f', 'o'}},
        {"Zm9v", std::vector<std::uint8_t>{'f', 'o', 'o'}},
        {"+/+/", std::vector<std::uint8_t>{0xfb, 0xff, 0xbf}},
        {"Zg", std::nullopt},
        {"Zg=", std::nullopt},
        {"Z===", std::nullopt},
        {"Zg==Zg==", std::nullopt},
        {"-_-_", std::nullopt},
        {"Zm9v\n", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(signtext::DecodeBase64(c.text), c.bytes) << c.text;
        // Only accepted texts have bytes to encode back, and they must reproduce the same text,
        // padding included.
        if (c.bytes) {
            EXPECT_EQ(signtext::EncodeBase64(*c.bytes), c.text);
        }
    }
}

}  // namespace
