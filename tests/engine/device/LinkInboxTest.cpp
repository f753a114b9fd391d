// The pipe beside the player's lock that takes links from a second launch: what arrives in it,
// what is refused, and a sender with nobody to read it.
#include "engine/device/LinkInbox.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "engine/device/Device.h"
#include "engine/testing/TestWorld.h"

namespace {

using engine::LinkInbox;

struct LinkInboxTest : ::testing::Test {
    std::string folder = engine::testing::MakeTempDir("vg-links");
    void TearDown() override { std::filesystem::remove_all(folder); }
    // Raw bytes into the pipe, as a sender that does not use Send would write them.
    void Write(const std::string& bytes) {
        int fd = ::open((folder + "/" + LinkInbox::kFileName).c_str(), O_WRONLY | O_NONBLOCK);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ::close(fd);
    }
};

TEST_F(LinkInboxTest, LinksSentArriveInOrderAndReachTheDeepLinkEvent) {
    LinkInbox inbox;
    std::string error;
    ASSERT_TRUE(inbox.Open(folder, error)) << error;
    EXPECT_TRUE(inbox.Poll().empty());
    ASSERT_TRUE(LinkInbox::Send(folder, "vornygruvel://replay/abc123", error)) << error;
    ASSERT_TRUE(LinkInbox::Send(folder, "VornyGruvel://message/7?x=1;y=2", error)) << error;
    EXPECT_EQ(inbox.Poll(), (std::vector<std::string>{"vornygruvel://replay/abc123", "VornyGruvel://message/7?x=1;y=2"}));
    EXPECT_TRUE(inbox.Poll().empty()) << "each link once";

    std::vector<std::string> raised;
    auto sub = engine::Device::onDeepLinkActivated.Subscribe([&](const std::string& link) { raised.push_back(link); });
    ASSERT_TRUE(LinkInbox::Send(folder, "vornygruvel://pack/gruvel.pack1", error));
    inbox.Deliver();
    EXPECT_EQ(raised, std::vector<std::string>{"vornygruvel://pack/gruvel.pack1"});
}

TEST_F(LinkInboxTest, WhatIsNotALinkOfTheGameIsRefusedAndTheLinksAroundItStillArrive) {
    LinkInbox inbox;
    std::string error;
    ASSERT_TRUE(inbox.Open(folder, error)) << error;
    struct Case {
        std::string link;
        const char* why;
    };
    const Case refused[] = {
        {"https://example.com/", "another scheme"},
        {"vornygruvel://", "the scheme alone"},
        {"vornygruvel://replay/a b", "a space"},
        {std::string("vornygruvel://replay/\x01x", 23), "a control character"},
        {"vornygruvel://replay/" + std::string(LinkInbox::kMaxLinkBytes, 'a'), "too long"},
    };
    for (const Case& c : refused) {
        EXPECT_FALSE(LinkInbox::IsWellFormed(c.link)) << c.why;
        EXPECT_FALSE(LinkInbox::Send(folder, c.link, error)) << c.why;
    }
    // Written past Send: a far too long line, a refused one, then a good one, in one write.
    Write(std::string(10000, 'x') + "\nftp://x\nvornygruvel://replay/ok1\n");
    EXPECT_EQ(inbox.Poll(), std::vector<std::string>{"vornygruvel://replay/ok1"});
    // A line not yet ended waits for its end.
    Write("vornygruvel://replay/ok2");
    EXPECT_TRUE(inbox.Poll().empty());
    Write("\n");
    EXPECT_EQ(inbox.Poll(), std::vector<std::string>{"vornygruvel://replay/ok2"});
}

TEST_F(LinkInboxTest, WithNoPlayerReadingTheSenderIsToldAndNothingWaits) {
    std::string error;
    EXPECT_FALSE(LinkInbox::Send(folder, "vornygruvel://replay/abc", error));
    EXPECT_NE(error.find("takes no links"), std::string::npos) << error;
    {
        LinkInbox inbox;
        ASSERT_TRUE(inbox.Open(folder, error)) << error;
    }
    // The player that kept the pipe has gone: its pipe went with it.
    EXPECT_FALSE(std::filesystem::exists(folder + "/" + LinkInbox::kFileName));
    // A pipe left behind by a player that died has no reader.
    ASSERT_EQ(::mkfifo((folder + "/" + LinkInbox::kFileName).c_str(), 0600), 0);
    error.clear();
    EXPECT_FALSE(LinkInbox::Send(folder, "vornygruvel://replay/abc", error));
    EXPECT_NE(error.find("takes no links"), std::string::npos) << error;
    // The next player makes it anew.
    LinkInbox inbox;
    ASSERT_TRUE(inbox.Open(folder, error)) << error;
    EXPECT_TRUE(LinkInbox::Send(folder, "vornygruvel://replay/abc", error)) << error;
}

}  // namespace
