// Signed texts with the development key pair: only a valid signature yields the payload.
#include "core/TavrelKey.h"

#include "CoreTestSupport.h"
#include "SignText.h"

#include "engine/crypto/Crypto.h"

#include <gtest/gtest.h>

namespace {

using vg::TavrelKey;

// The file is read once, on the first call, and the reference stays valid for the rest of the
// process.
const std::string& PrivateKey() {
    static const std::string key = coretest::ReadFile(VG_DEV_SIGNING_PRIVATE_KEY);
    return key;
}

// A signing failure is recorded but not fatal: the caller gets an empty text and goes on. A good
// result is the signature line, a line feed and then the payload.
std::string SignedText(const std::string& payload) {
    std::string error;
    auto text = signtext::Sign(payload, PrivateKey(), &error);
    EXPECT_TRUE(text) << error;
    return text.value_or("");
}

// Leaves out the line feed. A text without one is returned whole, because substr then runs to the
// end.
std::string SignatureLine(const std::string& text) { return text.substr(0, text.find('\n')); }

TEST(TavrelKey, TheStoredKeyIsTheDevelopmentPublicKey) {
    auto params = TavrelKey::GetParams();
    ASSERT_TRUE(params);
    // 256 bytes make a 2048-bit RSA modulus.
    EXPECT_EQ(params->modulus.size(), 256u);
    EXPECT_EQ(params->exponent, 65537u);
    auto dev = signtext::ReadPublicKeyParams(coretest::ReadFile(VG_DEV_SIGNING_PUBLIC_KEY));
    ASSERT_TRUE(dev);
    EXPECT_EQ(engine::Crypto::ToHex(params->modulus), dev->modulusHex) << "the two halves combine to the modulus";
    // Writes the parameters out as PEM and reads them back, which checks the encoder against the
    // independent reader in signtext.
    auto rebuilt = signtext::ReadPublicKeyParams(TavrelKey::PublicKeyPem(*params));
    ASSERT_TRUE(rebuilt);
    EXPECT_EQ(rebuilt->modulusHex, dev->modulusHex);
}

TEST(TavrelKey, OnlyAValidSignatureYieldsThePayload) {
    const std::string payload = "{\"uri\":\"https://127.0.0.1/master.json\",\"n\":1}\n// a comment line\n";
    const std::string good = SignedText(payload);
    const std::string sig = SignatureLine(good);
    std::string flippedSig = sig;
    // Position 20 lies behind the eight characters of "//sig-0:", so a Base64 letter is changed.
    // Swapping it for another valid letter keeps the line decodable and makes the signature itself
    // wrong.
    flippedSig[20] = flippedSig[20] == 'A' ? 'B' : 'A';
    std::string otherSig = SignatureLine(SignedText("another payload"));

    // A carriage return that ends the signature line is ignored, while one inside the payload
    // changes the signed bytes. A 256-byte signature encodes to 344 characters ending in "==", so
    // cutting two characters removes just the padding.
    struct Case {
        const char* name;
        std::optional<std::string> text;
        std::optional<std::string> expected;
    } cases[] = {
        {"valid", good, payload},
        {"CRLF after the signature line", sig + "\r\n" + payload, payload},
        {"other header lines are skipped", "//sig-x:whatever\n" + sig + "\n//sig-1:more\n" + payload, payload},
        {"the last signature line counts", otherSig + "\n" + sig + "\n" + payload, payload},
        {"an earlier valid line does not rescue the last", sig + "\n" + otherSig + "\n" + payload, std::nullopt},
        {"payload changed", sig + "\n" + payload.substr(0, payload.size() - 2) + "X\n", std::nullopt},
        {"CRLF inside the payload changes it", sig + "\n" + "{\"uri\":\"https://127.0.0.1/master.json\",\"n\":1}\r\n// a comment line\n", std::nullopt},
        {"signature changed", flippedSig + "\n" + payload, std::nullopt},
        {"signature of another text", otherSig + "\n" + payload, std::nullopt},
        {"no header at all", payload, std::nullopt},
        {"only other header lines", "//sig-x:abc\n" + payload, std::nullopt},
        {"bad Base64", "//sig-0:not*base64!!\n" + payload, std::nullopt},
        {"Base64 without padding", sig.substr(0, sig.size() - 2) + "\n" + payload, std::nullopt},
        {"empty signature", "//sig-0:\n" + payload, std::nullopt},
        {"header line without line feed", sig, std::nullopt},
        {"shorter than the prefix", std::string("//sig"), std::nullopt},
        {"empty", std::string(), std::nullopt},
        {"nothing", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(TavrelKey::GetVerifiedString(c.text), c.expected) << c.name;
}

TEST(TavrelKey, ATextSignedWithAnotherKeyIsRefused) {
    // A throw-away key: its own signature verifies only against itself.
    const std::string text = SignedText("payload");
    auto params = TavrelKey::GetParams();
    ASSERT_TRUE(params);
    // The stored form is two halves of 256 bytes each. The first stays zero and the second takes
    // the modulus byte by byte.
    std::vector<uint8_t> stored(512, 0);
    for (size_t i = 0; i < 256; ++i) stored[256 + i] = params->modulus[i];
    // Flips bit 1 of the last, least significant byte and leaves bit 0 set, since an RSA modulus
    // is a product of odd primes.
    stored[256 + 255] ^= 0x02;  // another odd modulus
    TavrelKey::SetStoredKey(stored, 65537);
    EXPECT_EQ(TavrelKey::GetVerifiedString(text), std::nullopt);
    TavrelKey::SetStoredKey(std::vector<uint8_t>(100, 1), 65537);
    EXPECT_EQ(TavrelKey::GetVerifiedString(text), std::nullopt) << "a malformed stored key verifies nothing";
    // An empty key with exponent 0 brings the built-in key back. The stored key is shared state,
    // so later tests depend on this; the last check shows that the original signature verifies
    // again.
    TavrelKey::SetStoredKey({}, 0);
    EXPECT_EQ(TavrelKey::GetVerifiedString(text), "payload");
}

}  // namespace
