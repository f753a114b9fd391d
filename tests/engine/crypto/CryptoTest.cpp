/*
 * Tests the crypto functions against published vectors, round trips and damaged input, and then
 * the encrypting stream against the one-shot functions. The AES tests share one key, IV and
 * plaintext at namespace scope; tests that need a damaged value change a copy. Because the
 * one-shot cipher is first checked against the NIST vector, it can serve as the reference for the
 * stream. Failures are expected as false or empty results, not as exceptions.
 */
#include "engine/crypto/Crypto.h"
#include "engine/crypto/CryptoStream.h"
#include "engine/io/Stream.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

namespace {

using engine::Bytes;
using engine::Crypto;

// Dereferences the parse result unchecked, so it is meant only for valid hex literals.
Bytes Hex(const char* hex) { return *Crypto::FromHex(hex); }
Bytes Text(const char* s) { return Crypto::FromText(s); }

TEST(Crypto, DigestKnownAnswers) {
    EXPECT_EQ(Crypto::Md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(Crypto::Md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(Crypto::ToHex(Crypto::Md5(Text("abc"))), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(Crypto::ToHex(Crypto::Sha256(Text("abc"))),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Empty input has a digest of its own; it must not come back as an empty result.
    EXPECT_EQ(Crypto::ToHex(Crypto::Sha256({})),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(Crypto, HmacSha256Rfc4231) {
    // The last key, 131 bytes, is longer than SHA-256's 64-byte block, so HMAC has to hash it
    // before use; the shorter keys are zero-padded instead.
    struct Case {
        Bytes key, data;
        const char* mac;
    };
    const Case cases[] = {
        {Bytes(20, 0x0b), Text("Hi There"), "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {Text("Jefe"), Text("what do ya want for nothing?"),
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {Bytes(20, 0xaa), Bytes(50, 0xdd), "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {Bytes(131, 0xaa), Text("Test Using Larger Than Block-Size Key - Hash Key First"),
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
    };
    for (const auto& c : cases) {
        Bytes mac = Crypto::HmacSha256(c.key, c.data);
        EXPECT_EQ(Crypto::ToHex(mac), c.mac);
        EXPECT_TRUE(Crypto::ConstantTimeEquals(mac, Hex(c.mac)));
        Bytes tampered = mac;
        // A single flipped bit must be enough to make the comparison fail.
        tampered[5] ^= 1;
        EXPECT_FALSE(Crypto::ConstantTimeEquals(mac, tampered));
    }
    // The shared bytes are equal here, so only the length can tell the two apart.
    EXPECT_FALSE(Crypto::ConstantTimeEquals(Bytes{1, 2}, Bytes{1, 2, 3}));
}

// These constants are built before main runs, so FromHex must work during static initialization.
// The expected ciphertext stays as text because it is compared with ToHex output.
const Bytes kNistKey = Hex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
const Bytes kNistIv = Hex("000102030405060708090a0b0c0d0e0f");
const Bytes kNistPlain = Hex(
    "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e5130c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
const char* kNistCipher =
    "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b";

TEST(Crypto, Aes256CbcNistVectorAndPadding) {
    Bytes cipher = Crypto::Aes256CbcEncrypt(kNistKey, kNistIv, kNistPlain);
    ASSERT_EQ(cipher.size(), 80u);  // a whole padding block follows 64 bytes
    // The vector covers four blocks without padding, so the fifth block is left out of the
    // comparison.
    EXPECT_EQ(Crypto::ToHex(Bytes(cipher.begin(), cipher.begin() + 64)), kNistCipher);
    EXPECT_EQ(Crypto::Aes256CbcDecrypt(kNistKey, kNistIv, cipher), kNistPlain);

    for (size_t n : {0u, 1u, 15u, 16u, 17u, 1000u}) {
        Bytes plain(n, 0x5a);
        Bytes c = Crypto::Aes256CbcEncrypt(kNistKey, kNistIv, plain);
        // Padding adds 1 to 16 bytes, never none: 15 bytes give 16, 16 give 32, and 1000 give
        // 1008.
        EXPECT_EQ(c.size(), (n / 16 + 1) * 16);
        EXPECT_EQ(Crypto::Aes256CbcDecrypt(kNistKey, kNistIv, c), plain);
    }
    Bytes wrongKey = kNistKey;
    wrongKey[0] ^= 1;
    auto decoded = Crypto::Aes256CbcDecrypt(wrongKey, kNistIv, cipher);
    // CBC carries no authentication. A wrong key normally breaks the padding, but garbage can end
    // in valid padding by chance, so wrong plaintext is accepted as well as a failure.
    EXPECT_TRUE(!decoded || *decoded != kNistPlain);
    // 79 bytes are not whole blocks, and the empty input below lacks even the padding block, so
    // neither can be decrypted.
    EXPECT_FALSE(Crypto::Aes256CbcDecrypt(kNistKey, kNistIv, Bytes(cipher.begin(), cipher.end() - 1)));
    EXPECT_FALSE(Crypto::Aes256CbcDecrypt(kNistKey, kNistIv, {}));
    // Encryption reports a wrong key size through an empty result, which cannot be mistaken for
    // success, since real output has at least 16 bytes.
    EXPECT_TRUE(Crypto::Aes256CbcEncrypt(Bytes(31), kNistIv, kNistPlain).empty());
    EXPECT_FALSE(Crypto::Aes256CbcDecrypt(kNistKey, Bytes(8), cipher));
}

TEST(Crypto, Base64AndUrlSafeBase64) {
    const std::pair<const char*, const char*> rfc4648[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"}};
    for (const auto& [plain, encoded] : rfc4648) {
        EXPECT_EQ(Crypto::Base64Encode(Text(plain)), encoded);
        EXPECT_EQ(Crypto::Base64Decode(encoded), Text(plain));
    }
    // These bytes split into the 6-bit values 62, 63, 62, 63, the two positions where the standard
    // and the URL-safe alphabets differ.
    Bytes awkward = {0xfb, 0xff, 0xbf};
    EXPECT_EQ(Crypto::Base64Encode(awkward), "+/+/");
    EXPECT_EQ(Crypto::Base64UrlEncode(awkward), "-_-_");
    // The URL-safe form drops the padding unless the second argument asks for it; decoding accepts
    // both.
    EXPECT_EQ(Crypto::Base64UrlEncode(Text("f")), "Zg");
    EXPECT_EQ(Crypto::Base64UrlEncode(Text("f"), true), "Zg==");
    EXPECT_EQ(Crypto::Base64UrlDecode("Zg"), Text("f"));
    EXPECT_EQ(Crypto::Base64UrlDecode("Zg=="), Text("f"));
    // Line breaks inside the text are skipped, as in wrapped Base64.
    EXPECT_EQ(Crypto::Base64Decode("Zm9v\nYmFy"), Text("foobar"));
    // Decoding is strict: it refuses a lone character, data after padding, foreign characters, the
    // URL-safe alphabet and surplus padding. "Zh==" fails because its unused low bits are not
    // zero, so one value cannot have two spellings.
    for (const char* bad : {"Z", "Zg=a", "Zm9v!", "-_-_", "Zh==", "Zg==="}) EXPECT_FALSE(Crypto::Base64Decode(bad)) << bad;
    EXPECT_FALSE(Crypto::Base64UrlDecode("+/+/"));
}

TEST(Crypto, SecureRandomBytesDiffer) {
    Bytes a = Crypto::SecureRandomBytes(32), b = Crypto::SecureRandomBytes(32);
    EXPECT_EQ(a.size(), 32u);
    // Two equal 32-byte draws have a chance of 1 in 2^256, so this does not fail at random.
    EXPECT_NE(a, b);
}

// Generates an RSA key pair with OpenSSL, signs with the private key, verifies with ours.
TEST(Crypto, RsaPkcs1Sha256Verification) {
    EVP_PKEY* key = EVP_RSA_gen(2048);
    ASSERT_TRUE(key);
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PUBKEY(bio, key);
    char* pemData = nullptr;
    long pemSize = BIO_get_mem_data(bio, &pemData);
    // The memory belongs to the BIO, so the text is copied before BIO_free. It is not
    // zero-terminated either, hence the explicit size.
    std::string pem(pemData, static_cast<size_t>(pemSize));
    BIO_free(bio);

    Bytes message = Text("{\"config\":\"signed text\"}");
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    size_t sigSize = 0;
    ASSERT_EQ(EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, key), 1);
    // With a null buffer the call only reports the largest possible size. The second call signs
    // and stores the size really used, which is why the buffer is resized after it.
    ASSERT_EQ(EVP_DigestSign(ctx, nullptr, &sigSize, message.data(), message.size()), 1);
    Bytes signature(sigSize);
    ASSERT_EQ(EVP_DigestSign(ctx, signature.data(), &sigSize, message.data(), message.size()), 1);
    signature.resize(sigSize);
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(key);

    EXPECT_TRUE(Crypto::RsaVerifyPkcs1Sha256(pem, message, signature));
    Bytes tampered = message;
    tampered[3] ^= 1;
    EXPECT_FALSE(Crypto::RsaVerifyPkcs1Sha256(pem, tampered, signature));
    Bytes badSignature = signature;
    badSignature.back() ^= 1;
    EXPECT_FALSE(Crypto::RsaVerifyPkcs1Sha256(pem, message, badSignature));
    // Unreadable keys and empty signatures must give a plain false, just like a signature that
    // does not match.
    EXPECT_FALSE(Crypto::RsaVerifyPkcs1Sha256("not a key", message, signature));
    EXPECT_FALSE(Crypto::RsaVerifyPkcs1Sha256(pem, message, {}));
}

TEST(CryptoStream, EncryptsOnWriteWithTheFinalBlockOnClose) {
    engine::MemoryStream sink;
    {
        auto enc = engine::CryptoStream::Create(sink, engine::CryptoStream::Mode::Encrypt, kNistKey, kNistIv);
        ASSERT_TRUE(enc);
        enc->Write(kNistPlain.data(), 10);  // in uneven pieces
        // The first 10 bytes do not fill a block and are held back; these 54 complete 64 bytes,
        // which is four whole blocks.
        enc->Write(kNistPlain.data() + 10, 54);
        EXPECT_EQ(sink.Length(), 64);  // whole blocks go out at once; the padding waits for Close
        EXPECT_TRUE(enc->Close());
        EXPECT_EQ(sink.Length(), 80);
    }
    // How the writes were split must leave no trace in the ciphertext.
    EXPECT_EQ(sink.ToVector(), Crypto::Aes256CbcEncrypt(kNistKey, kNistIv, kNistPlain));

    // Writing left the position at the end, so without the rewind the decrypting stream would find
    // nothing to read.
    sink.SetPosition(0);
    auto dec = engine::CryptoStream::Create(sink, engine::CryptoStream::Mode::Decrypt, kNistKey, kNistIv);
    ASSERT_TRUE(dec);
    EXPECT_EQ(dec->ReadToEnd(), kNistPlain);
    EXPECT_FALSE(dec->Failed());

    // 100000 bytes are exactly 6250 blocks, large enough to pass through the stream in many parts
    // and still end in a full padding block.
    Bytes big(100000);
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7);
    engine::MemoryStream bigSink;
    {
        auto enc = engine::CryptoStream::Create(bigSink, engine::CryptoStream::Mode::Encrypt, kNistKey, kNistIv);
        enc->Write(big);
    }  // the destructor closes
    bigSink.SetPosition(0);
    auto bigDec = engine::CryptoStream::Create(bigSink, engine::CryptoStream::Mode::Decrypt, kNistKey, kNistIv);
    EXPECT_EQ(bigDec->ReadToEnd(), big);
}

TEST(CryptoStream, BadPaddingFailsTheRead) {
    Bytes cipher = Crypto::Aes256CbcEncrypt(kNistKey, kNistIv, kNistPlain);
    // Changing any bit of the last ciphertext block scrambles that whole block on decryption, and
    // with it the padding.
    cipher.back() ^= 0x55;
    engine::MemoryStream source(cipher);
    auto dec = engine::CryptoStream::Create(source, engine::CryptoStream::Mode::Decrypt, kNistKey, kNistIv);
    uint8_t buffer[256];
    int64_t total = 0, n;
    while ((n = dec->Read(buffer, sizeof buffer)) > 0) total += n;
    // Blocks before the damaged one may be delivered first, so the loop reads on to the end; -1
    // then tells the failure apart from the 0 of a normal end.
    EXPECT_EQ(n, -1);
    EXPECT_TRUE(dec->Failed());
    // AES-256 needs a 32-byte key, so Create must refuse 16 bytes instead of returning a stream
    // that fails later.
    EXPECT_FALSE(engine::CryptoStream::Create(source, engine::CryptoStream::Mode::Decrypt, Bytes(16), kNistIv));
}

}  // namespace
