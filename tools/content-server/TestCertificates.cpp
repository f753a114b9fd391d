/*
 * Creates short-lived certificates and keys for HTTPS tests and writes them as PEM files. Generate
 * makes two separate certificate authorities: the first signs a loopback server certificate and
 * one for another host name, the second signs a loopback certificate that clients trusting only
 * the first will reject. Each certificate passes through MakeCertificate, which fills in the
 * fields, adds extensions and signs last. OpenSSL objects and files sit in owning pointers, so the
 * exceptions thrown on failure release them.
 */
#include "TestCertificates.h"

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>

namespace contentserver {

namespace {

struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
    void operator()(X509* c) const { X509_free(c); }
};
struct FileClose {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;
using CertPtr = std::unique_ptr<X509, CertFree>;

// Reports the oldest queued OpenSSL error, then empties the queue so that a later failure is not
// explained by a stale entry.
[[noreturn]] void Fail(const std::string& what) {
    std::string detail;
    if (unsigned long code = ERR_get_error()) {
        char buffer[256];
        ERR_error_string_n(code, buffer, sizeof buffer);
        detail = std::string(": ") + buffer;
    }
    ERR_clear_error();
    throw std::runtime_error("test certificates: " + what + detail);
}

KeyPtr NewKey() {
    KeyPtr key(EVP_EC_gen("P-256"));
    if (!key) Fail("key generation failed");
    return key;
}

void AddExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The context gives the extension code both certificates: "hash" reads the subject's public
    // key and "keyid" the issuer's key identifier.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    if (!ext) Fail("bad extension " + value);
    bool ok = X509_add_ext(cert, ext, -1) == 1;
    // X509_add_ext stores its own copy, so ext is freed here whether or not adding it worked.
    X509_EXTENSION_free(ext);
    if (!ok) Fail("cannot add extension " + value);
}

// A certificate for key, signed by issuerKey (self-signed when issuer is null).
CertPtr MakeCertificate(EVP_PKEY* key, const std::string& commonName, X509* issuer, EVP_PKEY* issuerKey,
                        bool isCa, const std::string& altNames) {
    CertPtr cert(X509_new());
    if (!cert) Fail("X509_new");
    // The field counts from zero, so 2 means X.509 version 3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    unsigned char serial[16];
    if (RAND_bytes(serial, sizeof serial) != 1) Fail("random serial");
    // Clearing the top bit keeps the number positive within 16 bytes; a first byte of 0xff becomes
    // 0x7f.
    serial[0] &= 0x7f;
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    if (!bn || !BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()))) Fail("serial");
    BN_free(bn);
    // Starting an hour in the past tolerates a client clock that runs slightly behind. The end is
    // seven days, or 604800 seconds, from now.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7L * 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Vorny Gruvel test"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
    // A self-signed certificate is its own issuer, so the subject name must be complete before it
    // is copied as the issuer name below.
    X509* signer = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));

    AddExtension(cert.get(), signer, NID_basic_constraints, isCa ? "critical,CA:TRUE" : "critical,CA:FALSE");
    AddExtension(cert.get(), signer, NID_key_usage,
                 isCa ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature,keyEncipherment");
    // Hashes the public key, which must therefore be set already. The authority identifier that
    // follows is taken from the signer's value of this extension.
    AddExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    if (issuer) AddExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
    if (!isCa) {
        AddExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
        AddExtension(cert.get(), signer, NID_subject_alt_name, altNames);
    }
    // The signature covers everything set above, so any later change to the certificate would
    // invalidate it.
    if (X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256()) == 0) Fail("signing " + commonName);
    return cert;
}

std::unique_ptr<std::FILE, FileClose> OpenForWrite(const std::filesystem::path& path, bool secret) {
    // Removing an old file first means a new one is created, instead of reusing the old file's
    // permissions or writing through a link.
    std::filesystem::remove(path);
    std::unique_ptr<std::FILE, FileClose> file(std::fopen(path.c_str(), "wb"));
    if (!file) throw std::runtime_error("test certificates: cannot write " + path.string());
    // Restricts the file to its owner before the caller writes any key data.
    if (secret) ::chmod(path.c_str(), 0600);
    return file;
}

void WriteCert(X509* cert, const std::filesystem::path& path) {
    auto file = OpenForWrite(path, false);
    if (PEM_write_X509(file.get(), cert) != 1) Fail("writing " + path.string());
}

void WriteKey(EVP_PKEY* key, const std::filesystem::path& path) {
    auto file = OpenForWrite(path, true);
    // Without a cipher or passphrase the key is stored unencrypted, so a server can load it with
    // no prompt.
    if (PEM_write_PrivateKey(file.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1) Fail("writing " + path.string());
}

}  // namespace

// Each call makes new keys and replaces the files in folder. The authorities' private keys are not
// written, so nothing more can be signed with them once this returns.
TestCertificates TestCertificates::Generate(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    TestCertificates set;
    set.caCert = folder / "test-ca.pem";
    set.serverCert = folder / "server.pem";
    set.serverKey = folder / "server-key.pem";
    set.untrustedCaCert = folder / "untrusted-ca.pem";
    set.untrustedServerCert = folder / "untrusted-server.pem";
    set.untrustedServerKey = folder / "untrusted-server-key.pem";
    set.wrongHostCert = folder / "wrong-host.pem";
    set.wrongHostKey = folder / "wrong-host-key.pem";

    const std::string loopbackNames = "DNS:localhost,IP:127.0.0.1,IP:::1";

    KeyPtr caKey = NewKey();
    CertPtr ca = MakeCertificate(caKey.get(), "Vorny Gruvel test CA", nullptr, nullptr, true, "");
    KeyPtr serverKey = NewKey();
    CertPtr server = MakeCertificate(serverKey.get(), "localhost", ca.get(), caKey.get(), false, loopbackNames);
    KeyPtr wrongKey = NewKey();
    // Signed by the same authority as the good server certificate, so a client that trusts it
    // should fail only on the host name.
    CertPtr wrong = MakeCertificate(wrongKey.get(), "wrong-host.invalid", ca.get(), caKey.get(), false,
                                    "DNS:wrong-host.invalid");

    KeyPtr otherCaKey = NewKey();
    CertPtr otherCa = MakeCertificate(otherCaKey.get(), "Untrusted test CA", nullptr, nullptr, true, "");
    KeyPtr untrustedKey = NewKey();
    // Carries the same names as the good server certificate, so only the unknown authority
    // distinguishes the two cases.
    CertPtr untrusted = MakeCertificate(untrustedKey.get(), "localhost", otherCa.get(), otherCaKey.get(), false,
                                        loopbackNames);

    WriteCert(ca.get(), set.caCert);
    WriteCert(server.get(), set.serverCert);
    WriteKey(serverKey.get(), set.serverKey);
    WriteCert(otherCa.get(), set.untrustedCaCert);
    WriteCert(untrusted.get(), set.untrustedServerCert);
    WriteKey(untrustedKey.get(), set.untrustedServerKey);
    WriteCert(wrong.get(), set.wrongHostCert);
    WriteKey(wrongKey.get(), set.wrongHostKey);
    return set;
}

}  // namespace contentserver
