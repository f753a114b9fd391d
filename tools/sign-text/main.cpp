// sign-text: signs a text file for the game's signed-text check, or verifies one.
//   sign-text --key PRIVATE.pem IN OUT
//   sign-text --verify --pub PUBLIC.pem FILE
//   sign-text --params --pub PUBLIC.pem
#include "SignText.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>

namespace {

// Binary mode keeps each byte as stored: the signature covers exact bytes, so translating line
// ends would break it. An empty file gives an empty string, not nothing.
std::optional<std::string> ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Writes beside the target and renames into place, so a failure leaves no half-written file.
bool WriteFile(const std::string& path, const std::string& content) {
    std::string temporary = path + ".tmp";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file.write(content.data(), static_cast<std::streamsize>(content.size()));
        // Pushes buffered bytes out so the test below sees a write error; a failed open is caught
        // there too, as the stream stays in its failed state.
        file.flush();
        if (!file) {
            std::remove(temporary.c_str());
            return false;
        }
    }
    std::error_code error;
    // The error_code form reports instead of throwing, and an existing target file is replaced.
    // The temporary file lies in the target's own folder, so the rename need not cross file
    // systems.
    std::filesystem::rename(temporary, path, error);
    if (error) std::remove(temporary.c_str());
    return !error;
}

int Usage() {
    std::cerr << "usage: sign-text --key PRIVATE.pem IN OUT\n"
                 "       sign-text --verify --pub PUBLIC.pem FILE\n"
                 "       sign-text --params --pub PUBLIC.pem\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string key, pub;
    bool verify = false, params = false;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Without a value after it, "--key" misses this branch and reaches the '-' test below,
        // which ends in Usage().
        if (arg == "--key" && i + 1 < argc) {
            key = argv[++i];
        } else if (arg == "--pub" && i + 1 < argc) {
            pub = argv[++i];
        } else if (arg == "--verify") {
            verify = true;
        } else if (arg == "--params") {
            params = true;
        } else if (!arg.empty() && arg[0] == '-') {
            return Usage();
        } else {
            files.push_back(arg);
        }
    }
    if (params || verify) {
        // --params takes no file and --verify exactly one; with both given, --params wins. Status
        // 1 later covers an unreadable file as well as a signature that does not verify.
        if (pub.empty() || files.size() != (params ? 0u : 1u)) return Usage();
        auto pem = ReadFile(pub);
        if (!pem) {
            std::cerr << "sign-text: cannot read " << pub << "\n";
            return 1;
        }
        if (params) {
            auto p = signtext::ReadPublicKeyParams(*pem);
            if (!p) {
                std::cerr << "sign-text: " << pub << " is not an RSA public key\n";
                return 1;
            }
            std::cout << "modulus " << p->modulusHex << "\nexponent " << p->exponent << "\n";
            return 0;
        }
        auto text = ReadFile(files[0]);
        if (!text) {
            std::cerr << "sign-text: cannot read " << files[0] << "\n";
            return 1;
        }
        if (!signtext::Verify(*text, *pem)) {
            std::cerr << files[0] << ": signature NOT valid\n";
            return 1;
        }
        std::cout << files[0] << ": signature valid\n";
        return 0;
    }
    if (key.empty() || files.size() != 2) return Usage();
    auto pem = ReadFile(key);
    auto text = ReadFile(files[0]);
    if (!pem || !text) {
        // When neither file could be read, the message names the key.
        std::cerr << "sign-text: cannot read " << (!pem ? key : files[0]) << "\n";
        return 1;
    }
    std::string error;
    auto signedText = signtext::Sign(*text, *pem, &error);
    if (!signedText) {
        std::cerr << "sign-text: " << error << "\n";
        return 1;
    }
    // Both inputs are in memory by now and WriteFile replaces its target by a rename, so OUT may
    // be the same path as IN.
    if (!WriteFile(files[1], *signedText)) {
        std::cerr << "sign-text: cannot write " << files[1] << "\n";
        return 1;
    }
    return 0;
}
