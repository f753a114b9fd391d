#pragma once

#include <string>
#include <vector>

namespace engine {

// Links opened while the player runs. The running player keeps a named pipe, "player.link", beside
// its "player.lock" in the data folder; a second launch with a link of the game's scheme finds the
// folder locked, writes the link into the pipe and exits, and the running player reads it at its
// next frame and raises Device::onDeepLinkActivated. Only one line of at most kMaxLinkBytes
// printable characters that starts with the scheme counts as a link; anything else is dropped.
class LinkInbox {
public:
    LinkInbox() = default;
    ~LinkInbox();
    LinkInbox(const LinkInbox&) = delete;
    LinkInbox& operator=(const LinkInbox&) = delete;

    // Opens the pipe in `folder` (made anew: the caller holds the folder's lock). False, with the
    // reason, when it cannot; the player then runs without it.
    bool Open(const std::string& folder, std::string& error);
    void Close();
    bool IsOpen() const { return fd >= 0; }
    // The well-formed links that arrived since the last call, oldest first.
    std::vector<std::string> Poll();
    // Poll, then Device::onDeepLinkActivated for each link.
    void Deliver();

    // Hands `link` to the player running on `folder`. False, with the reason, when the link is
    // not one of ours or no player is there to read it.
    static bool Send(const std::string& folder, const std::string& link, std::string& error);
    static bool IsWellFormed(const std::string& link);

    static constexpr const char* kFileName = "player.link";
    static constexpr const char* kScheme = "vornygruvel://";
    static constexpr size_t kMaxLinkBytes = 2048;

private:
    int fd = -1;
    std::string path;
    std::string pending;     // bytes of a line not yet ended
    bool discarding = false;  // the line being read grew too long: dropped up to its end
};

}  // namespace engine
