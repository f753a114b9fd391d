#pragma once

#include <string>
#include <vector>

namespace vg {

// Trust set-up of every HTTPS exchange, once per process before the first request: the configured
// certificates (setting "trustedCertificates": PEM texts, or PEM/DER files relative to the assets
// folder) become extra trust anchors in the verify store, beside the system's. The engine's client
// always asks for TLS 1.2 or newer and verifies the whole chain and the host name; any
// verification error refuses the connection. A chain is never accepted merely because the server
// sent a copy of a trusted certificate.
class TavrelHttpCert {
public:
    // Idempotent; false when a configured certificate could not be read (the others still apply).
    static bool Init();
    static bool Initialised() { return bInited; }
    // Replaces the trusted list (tests, release builds) and applies it at once.
    static bool SetTrusted(std::vector<std::string> certificates);
    static const std::vector<std::string>& Trusted() { return trusted; }

private:
    static bool Apply();
    static inline bool bInited = false;
    static inline std::vector<std::string> trusted;
};

}  // namespace vg
