#include "engine/device/LinkInbox.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/core/Log.h"
#include "engine/device/Device.h"

namespace engine {

namespace {
bool StartsWithScheme(const std::string& link) {
    const std::string scheme = LinkInbox::kScheme;
    if (link.size() <= scheme.size()) return false;
    for (size_t i = 0; i < scheme.size(); ++i) {
        char c = link[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != scheme[i]) return false;
    }
    return true;
}
}  // namespace

LinkInbox::~LinkInbox() { Close(); }

bool LinkInbox::IsWellFormed(const std::string& link) {
    if (link.size() > kMaxLinkBytes || !StartsWithScheme(link)) return false;
    for (unsigned char c : link)
        if (c < 0x21 || c > 0x7e) return false;  // printable, no spaces: an address as a shell hands it over
    return true;
}

bool LinkInbox::Open(const std::string& folder, std::string& error) {
    Close();
    path = folder + "/" + kFileName;
    // Whatever is there was left by an earlier player: the lock says no other one runs.
    ::unlink(path.c_str());
    if (::mkfifo(path.c_str(), 0600) != 0) {
        error = "cannot make " + path + ": " + std::strerror(errno);
        return false;
    }
    // Read and write: the pipe then never reads as ended between two senders.
    fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        ::unlink(path.c_str());
        return false;
    }
    return true;
}

void LinkInbox::Close() {
    if (fd < 0) return;
    ::close(fd);
    fd = -1;
    ::unlink(path.c_str());
    pending.clear();
    discarding = false;
}

std::vector<std::string> LinkInbox::Poll() {
    std::vector<std::string> links;
    if (fd < 0) return links;
    char buffer[1024];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;  // nothing more now (EAGAIN), or an error: try again next frame
        for (ssize_t i = 0; i < n; ++i) {
            char c = buffer[i];
            if (c == '\n') {
                if (!discarding && IsWellFormed(pending)) links.push_back(pending);
                else LogWarning("a link handed over by another launch was refused");
                pending.clear();
                discarding = false;
            } else if (!discarding) {
                pending.push_back(c);
                if (pending.size() > kMaxLinkBytes) {
                    pending.clear();
                    discarding = true;
                }
            }
        }
    }
    return links;
}

void LinkInbox::Deliver() {
    for (const std::string& link : Poll()) Device::onDeepLinkActivated.Raise(link);
}

bool LinkInbox::Send(const std::string& folder, const std::string& link, std::string& error) {
    if (!IsWellFormed(link)) {
        error = "not a link of the game: " + link.substr(0, 64);
        return false;
    }
    const std::string target = folder + "/" + kFileName;
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode)) {
        error = "the running player takes no links (no " + target + ")";
        return false;
    }
    // Without a reader the open fails at once (ENXIO) rather than waiting.
    int out = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (out < 0) {
        error = "the running player takes no links: " + std::string(std::strerror(errno));
        return false;
    }
    const std::string line = link + "\n";  // below the pipe's atomic size: never mixed with another
    ssize_t written = ::write(out, line.data(), line.size());
    int reason = errno;
    ::close(out);
    if (written != static_cast<ssize_t>(line.size())) {
        error = "the link could not be handed over: " + std::string(written < 0 ? std::strerror(reason) : "short write");
        return false;
    }
    return true;
}

}  // namespace engine
