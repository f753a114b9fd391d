#pragma once

#include <filesystem>
#include <string>

namespace contentserver {

// A throw-away certificate set made at run time for servers on loopback. Nothing of it is kept in
// the repository: every test run makes its own keys.
struct TestCertificates {
    std::filesystem::path caCert;              // the test CA: give it to Http::SetExtraTrustAnchors

    std::filesystem::path serverCert;          // leaf for localhost, 127.0.0.1 and ::1, signed by the test CA
    std::filesystem::path serverKey;

    std::filesystem::path untrustedCaCert;     // a second CA that nobody trusts
    std::filesystem::path untrustedServerCert; // leaf for localhost, 127.0.0.1 and ::1, signed by that CA
    std::filesystem::path untrustedServerKey;

    std::filesystem::path wrongHostCert;       // leaf for "wrong-host.invalid" only, signed by the test CA
    std::filesystem::path wrongHostKey;

    // Writes the whole set into folder (created when missing); key files get mode 0600.
    // Throws std::runtime_error when OpenSSL or the file system fails.
    static TestCertificates Generate(const std::filesystem::path& folder);
};

}  // namespace contentserver
