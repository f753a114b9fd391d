// Server messages against the content server on loopback: the message files named by the remote
// values in the folders of a signed master configuration, their filters, their actions run once
// and revoked when a file leaves the list or changes, hostile content refused; and the store,
// parsers and colours on their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "../core/CoreFixtures.h"
#include "../core/CoreTestSupport.h"
#include "SignText.h"
#include "core/DownloadCache.h"
#include "platform/Services.h"
#include "platform/Settings.h"
#include "platform/config/LocalRemoteConfig.h"
#include "platform/review/UrlOpener.h"
#include "services/CloudConfig.h"
#include "services/CloudSettings.h"
#include "services/DeepLinks.h"
#include "services/TavrelMessages.h"
#include "store/BonusPeriodHandler.h"

using vg::TavrelMessages;
using Json = TavrelMessages::Json;

namespace {

namespace fs = std::filesystem;

// The private key is read once per run and kept in a static. A signing failure is recorded as a
// test failure with its error text, and the caller then gets an empty string instead of an
// exception.
std::string Signed(const std::string& payload) {
    static const std::string key = coretest::ReadFile(VG_DEV_SIGNING_PRIVATE_KEY);
    std::string error;
    auto text = signtext::Sign(payload, key, &error);
    EXPECT_TRUE(text) << error;
    return text.value_or("");
}

// Ids come back in the store's own order, which a test may compare directly only when a single
// file supplies them.
std::vector<std::string> Ids() {
    std::vector<std::string> ids;
    for (const auto& n : TavrelMessages::Notifications()) ids.push_back(n->id);
    return ids;
}

// Files arrive in any order: their notifications compared as a set.
std::vector<std::string> SortedIds() {
    auto ids = Ids();
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Drives the message service end to end: a test writes files below the content server's directory,
// UseFolders points the settings at a signed master file, SetRemote chooses the file names, and
// Start or Refresh steps the world until the fetches have ended. Results are then read from the
// static store and from the popups collected here.
struct Messages : ::testing::Test {
    coretest::Servers& net = coretest::Servers::Get();
    // The running test's name becomes part of the address, for example
    // "/live/HostileContentIsRefused", so files and request counts on the shared server do not mix
    // between tests.
    std::string folder = "/live/" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name());
    vgtest::FreshProcess fresh;
    std::optional<coretest::RootWorld> root;
    std::shared_ptr<platform::LocalRemoteConfig> remote;
    // Not owned: SetUp hands the object itself to RootPlatform, so this pointer must not be used
    // once a test installs another platform.
    vgtest::ScriptedPlatform* platform = nullptr;
    std::vector<std::string> popups;
    engine::Subscription popupListener;

    void SetUp() override {
        // The services keep their state in statics, so it is wiped before the world is built;
        // otherwise notifications, handlers or a master configuration from an earlier test would
        // still be there.
        TavrelMessages::ResetForTests();
        vg::CloudConfig::ResetForTests();
        vg::DeepLinks::ResetForTests();
        vg::BonusPeriodHandler::ResetForTests();
        root.emplace();
        remote = std::make_shared<platform::LocalRemoteConfig>();
        platform::Services::Set<platform::RemoteConfig>(remote);
        auto scripted = std::make_unique<vgtest::ScriptedPlatform>();
        platform = scripted.get();
        vg::RootPlatform::Install(std::move(scripted));
        // Popups are kept as head texts, not pointers, so a test can compare them long after the
        // event has passed.
        popupListener = TavrelMessages::showPopup.Subscribe([this](const TavrelMessages::Popup* p) {
            if (p) popups.push_back(p->GetHead());
        });
    }
    void TearDown() override {
        // The listener captures this fixture, so it is released before the fixture goes away and
        // before the resets below.
        popupListener.Reset();
        TavrelMessages::ResetForTests();
        vg::CloudConfig::ResetForTests();
        vg::DeepLinks::ResetForTests();
        vg::BonusPeriodHandler::ResetForTests();
        platform::Settings::Reset();
    }

    std::string Serve(const std::string& name, const std::string& body) {
        // The leading slash is cut because joining a filesystem path with an absolute one would
        // discard net.content. "/live/X" and "local/a.json" end up as live/X/local/a.json below
        // the content directory, while the address keeps the slash.
        coretest::WriteFile(net.content / (folder.substr(1) + "/" + name), body);
        return net.Url(folder + "/" + name);
    }
    void Unserve(const std::string& name) { fs::remove(net.content / (folder.substr(1) + "/" + name)); }
    std::string FolderUrl(const std::string& sub) { return net.Url(folder + "/" + sub); }

    // A signed master configuration naming the two message folders under this test's folder.
    void UseFolders(const std::string& local, const std::string& global) {
        // An empty argument leaves its key out altogether, so the service sees an unconfigured
        // folder and not a blank address.
        Json master = Json::object();
        if (!local.empty()) master["messagesFolder"] = FolderUrl(local);
        if (!global.empty()) master["messagesFolderGlobal"] = FolderUrl(global);
        // Serve runs while the argument is being built, so the signed master file is already on
        // disk when the settings begin to name it.
        platform::Settings::Override({{"cloudConfig", {{"masterUri", Serve("master.txt", Signed(master.dump()))}}}});
    }
    void SetRemote(const std::map<std::string, std::string>& values) { remote->SetDefaults(values); }

    // Runs the service until every listed file was fetched (and a little longer).
    void Start() {
        std::set<std::string> done;
        // Subscribed before the service is started, so that no fetch can end unnoticed.
        auto sub = TavrelMessages::onFileFetched.Subscribe([&](const std::string& a) { done.insert(a); });
        TavrelMessages::GetMessagesFromServer();
        // A failed ASSERT in a helper returns from the helper alone; the calling test goes on and
        // its own expectations will then fail too.
        ASSERT_TRUE(root->StepUntilInRealTime([&] {
            auto addresses = TavrelMessages::MessageAddresses();
            // The address list is asked for again on each step because it stays empty until the
            // configuration has been read. The emptiness check matters: all_of over an empty list
            // is true and would end the wait at once.
            return !addresses.empty() &&
                   std::all_of(addresses.begin(), addresses.end(), [&](const auto& a) { return done.count(a) > 0; });
        }));
        root->Settle(5);
    }
    // Runs a second pass over the files. Fetch ends are collected from the moment
    // RefreshMessagesFromServer has returned, so the ones that count are those raised while the
    // world is stepped.
    void Refresh() {
        TavrelMessages::RefreshMessagesFromServer();
        Settle();
    }
    // Steps until every listed file's fetch of this pass ended.
    void Settle() {
        // Copied once, unlike in Start: the refresh must already have settled its list when it
        // returns. An address dropped from the remote value but still in this copy would never be
        // reported, and the wait would time out.
        auto addresses = TavrelMessages::MessageAddresses();
        std::set<std::string> done;
        auto sub = TavrelMessages::onFileFetched.Subscribe([&](const std::string& a) { done.insert(a); });
        ASSERT_TRUE(root->StepUntilInRealTime([&] {
            return !TavrelMessages::MessageAddresses().empty() &&
                   std::all_of(addresses.begin(), addresses.end(), [&](const auto& a) { return done.count(a) > 0; });
        }));
        root->Settle(5);
    }
    // The count adds up over the whole test, so one Start and one Refresh give 2 for a file listed
    // in both passes.
    int Fetches(const std::string& sub) { return net.main->RequestCount(folder + "/" + sub); }

    // NoteFile("a") gives {"payload":[{"Notification":{"id":"a","title":"T a"}}]}. The extra text
    // lands after the payload array, so it has to begin with a comma, and the id is inserted
    // unescaped, so it must hold no quotes or backslashes.
    static std::string NoteFile(const std::string& id, const std::string& extra = "") {
        return R"({"payload":[{"Notification":{"id":")" + id + R"(","title":"T )" + id + "\"}}]" + extra + "}";
    }
};

}  // namespace

TEST_F(Messages, TheListedFilesOfBothFoldersAreFetchedAndTheirActionsRunOnce) {
    Serve("local/a.json", NoteFile("a"));
    Serve("local/b.json", NoteFile("b"));
    Serve("global/default.json", NoteFile("g"));
    UseFolders("local", "global");
    // The middle entry is blank and has to be skipped. Were it taken for the default name,
    // local/default.json would be requested, which the zero count below rules out.
    SetRemote({{"messages", "a, ,b"}});
    Start();
    EXPECT_EQ(Fetches("local/a.json"), 1);
    EXPECT_EQ(Fetches("local/b.json"), 1);
    EXPECT_EQ(Fetches("local/default.json"), 0) << "the remote value replaces the default name";
    EXPECT_EQ(Fetches("global/default.json"), 1) << "no remote value: default.json";
    EXPECT_EQ(SortedIds(), (std::vector<std::string>{"a", "b", "g"}));

    // Counting starts after the first pass, so the three notifications added by Start are not
    // included and zero means that the refresh added none.
    int added = 0;
    auto sub = TavrelMessages::notificationAdded.Subscribe([&](auto) { ++added; });
    Refresh();
    EXPECT_EQ(Fetches("local/a.json"), 2) << "every refresh asks again";
    EXPECT_EQ(added, 0) << "an unchanged text runs nothing again";
}

TEST_F(Messages, AChangedFileRevokesItsOldActionsAndAFileDroppedFromTheListIsRevoked) {
    Serve("local/a.json", NoteFile("a1"));
    // One file with three kinds of action: the notification and the banner can be taken back when
    // the file goes, the popup cannot.
    Serve("local/b.json", R"({"payload":[{"Notification":{"id":"b"}},{"Banner":{"id":"ban","template":"T"}},
                              {"Popup":{"header":"from b"}}]})");
    UseFolders("local", "");
    SetRemote({{"messages", "a,b"}});
    Start();
    EXPECT_EQ(SortedIds(), (std::vector<std::string>{"a1", "b"}));
    EXPECT_EQ(popups, (std::vector<std::string>{"from b"}));
    ASSERT_TRUE(TavrelMessages::GetBanners());
    EXPECT_EQ(TavrelMessages::GetBanners()->size(), 1u);

    std::vector<std::string> removed;
    // The notification is held here so that its onRemove event outlives its removal from the
    // store.
    auto a1 = TavrelMessages::GetNotification("a1");
    auto sub = a1->onRemove.Subscribe([&] { removed.push_back("a1"); });
    // The address stays the same and the text alone differs, so it is the comparison of contents
    // that must trigger the revoking.
    Serve("local/a.json", NoteFile("a2"));
    Refresh();
    EXPECT_EQ(removed, (std::vector<std::string>{"a1"}));
    EXPECT_EQ(SortedIds(), (std::vector<std::string>{"a2", "b"}));

    // File b stays on the server; leaving the list is enough to revoke it, without a failed
    // request.
    SetRemote({{"messages", "a"}});
    Refresh();
    EXPECT_EQ(Ids(), (std::vector<std::string>{"a2"})) << "b's notification went with its file";
    // Once banners have been stored, taking the last one away leaves an empty list, not an absent
    // value as before the first banner.
    EXPECT_TRUE(TavrelMessages::GetBanners()->empty()) << "and so did its banner";
    EXPECT_EQ(popups, (std::vector<std::string>{"from b"})) << "a popup shown is not taken back";
    // One record remains, for a.json: its new text replaced the old record and b's record went
    // with the file.
    EXPECT_EQ(TavrelMessages::ProcessedFiles().size(), 1u);
}

// The window includes its minimum, and a missing version part ranks below a written zero. Hence
// 1.0.0 satisfies the minimum 1.0, yet lies above the maximum 1.0, and is below the maximum
// 1.0.0.0. A version that cannot be parsed keeps the whole file out.
TEST_F(Messages, FilesOutsideTheVersionWindowOrForOtherPlatformsDoNothing) {
    // The app is 1.0.0 on Android.
    struct Case {
        const char* name;
        // Raw JSON members for the top level of the file, beside the payload. Platform names are
        // compared without regard to case or surrounding blanks, so " ANDROID " matches Android.
        const char* keys;
        bool applies;
    } cases[] = {
        {"min1", R"("minimum-version":"1.0")", true},  {"min2", R"("minimum-version":"1.0.1")", false},
        {"max1", R"("maximum-version":"1.0")", false}, {"max2", R"("maximum-version":"1.0.0.0")", true},
        {"plat1", R"("platforms":" iOS , ANDROID ")", true}, {"plat2", R"("platforms":"ios,web")", false},
        {"bad", R"("minimum-version":"one")", false},
    };
    std::string names;
    for (const auto& c : cases) {
        std::string file = NoteFile(c.name);
        // Index 1 is just behind the opening brace, so min1 becomes
        // {"minimum-version":"1.0","payload":[...]}.
        file.insert(1, std::string(c.keys) + ",");
        Serve(std::string("local/") + c.name + ".json", file);
        names += std::string(names.empty() ? "" : ",") + c.name;
    }
    Serve("local/broken.json", "{\"payload\": [");
    Serve("local/nopayload.json", R"({"minimum-version":"1.0"})");
    UseFolders("local", "");
    // The two defective files are listed as well. Start waits for them too, so a text that fails
    // to parse must still be reported as fetched.
    SetRemote({{"messages", names + ",broken,nopayload"}});
    Start();
    for (const auto& c : cases) EXPECT_EQ(TavrelMessages::GetNotification(c.name) != nullptr, c.applies) << c.name;
}

TEST_F(Messages, HostileContentIsRefused) {
    // With one command registered, "format-disk" fails because it has no handler of its own and
    // not because the handler table is empty.
    vg::DeepLinks::RegisterDeeplinkHandler("message", [](const std::string&, const auto&) {});
    // The raw string needs its own delimiter, since the text contains a closing parenthesis
    // followed by a quote, which would end a plain one. In the third link the Android address is
    // chosen over the general one, and its refusal does not fall back to fine.example.
    Serve("local/default.json", R"json({"payload":[
        {"Link":{"url":"file:///etc/passwd"}},
        {"Link":{"url":"-oProxyCommand=evil"}},
        {"Link":{"url-android":"javascript:alert(1)","url":"https://fine.example/"}},
        {"Link":{"url":"https://ok.example/page"}},
        {"Deeplink":{"command":"format-disk","path":"/"}},
        {"Notification":{"id":"escape","title":"{5} {","image":{"url":"res:../../secret","color":"#zz"}}},
        {"Notification":{"id":"absolute","image":{"url":"res:/etc/passwd"}}},
        {"Notification":{"title":"no id"}},
        {"Banner":{"id":"no-template"}},
        {"Unknown":{"x":1}},
        {"Notification":"not an object"}
    ]})json");
    UseFolders("local", "");
    // The real root platform between the messages and the desktop's opener.
    vg::RootPlatform::Install(nullptr);
    // This opener records what it is asked to open, so the list shows exactly which addresses got
    // past the scheme check. It has to be in place before Start, because links run as soon as
    // their file is processed.
    auto opener = std::make_shared<platform::LocalUrlOpener>();
    platform::Services::Set<platform::UrlOpener>(opener);
    Start();
    EXPECT_EQ(opener->Opened(), (std::vector<std::string>{"https://ok.example/page"}))
        << "only http and https reach the opener";
    // A bad picture address costs a notification its picture and not its place. The entry without
    // an id is dropped, and refused entries do not stop those that follow them.
    EXPECT_EQ(Ids(), (std::vector<std::string>{"escape", "absolute"}));
    EXPECT_FALSE(TavrelMessages::GetBanners().has_value());

    // A "res:" path outside the packaged tree gives no picture; the card draws its own.
    std::optional<bool> got;
    TavrelMessages::ImageCache().FetchSprite(TavrelMessages::GetNotification("escape")->image.url,
                                             [&](std::shared_ptr<vg::CacheSprite> s) { got = s != nullptr; });
    // The optional separates a callback that has not run yet from one that answered without a
    // sprite.
    ASSERT_TRUE(root->StepUntil([&] { return got.has_value(); }));
    EXPECT_FALSE(*got);
    EXPECT_EQ(TavrelMessages::GetNotification("escape")->GetTitle(), "{5} {") << "patterns are shown as written";
}

TEST_F(Messages, TheShippedMessageFilesParseAndRunTheirActions) {
    // The shipped files are copied into this test's own folder, so they take the same route as
    // handwritten ones. An unreadable file ends the test here, before an empty body could be
    // served.
    for (const char* sub : {"local", "global"}) {
        std::string text = coretest::ReadFile(std::string(VG_LIVE_CONTENT_DIR) + "/messages/" + sub + "/default.json");
        ASSERT_FALSE(text.empty()) << sub;
        Serve(std::string(sub) + "/default.json", text);
    }
    std::vector<std::string> links;
    // Registered before Start so that the banner's action finds a handler for its "message"
    // command when it is called below.
    vg::DeepLinks::RegisterDeeplinkHandler("message", [&](const std::string& path, const auto&) { links.push_back(path); });
    UseFolders("local", "global");
    Start();
    EXPECT_EQ(SortedIds(), (std::vector<std::string>{"server.map", "server.welcome"}));
    auto welcome = TavrelMessages::GetNotification("server.welcome");
    EXPECT_TRUE(welcome->autoCancel);
    EXPECT_TRUE(welcome->image.sdf);
    EXPECT_EQ(welcome->priority, TavrelMessages::Priority::Normal);
    // Checked with ASSERT because the next line calls it, and an empty callback cannot be called.
    ASSERT_TRUE(welcome->tapAction);
    welcome->tapAction();
    ASSERT_EQ(popups.size(), 1u) << "a tap shows the welcome popup";
    // Compared with the translation key and not with a wording, so the check does not depend on
    // the language or on later edits of the text.
    EXPECT_NE(popups[0], "messages.welcome.header") << "its head is translated";

    auto banners = TavrelMessages::GetBanners();
    ASSERT_TRUE(banners);
    ASSERT_EQ(banners->size(), 1u);
    EXPECT_EQ((*banners)[0]->templateName, "SeasonBanner");
    EXPECT_EQ((*banners)[0]->images.at("icon").url, "res:Common/NotificationIcons/Coins");
    ASSERT_TRUE((*banners)[0]->action);
    (*banners)[0]->action();
    EXPECT_EQ(links, (std::vector<std::string>{"server.welcome"}));
    EXPECT_EQ(vg::BonusPeriodHandler::periods.count("weekend-coins-2027-01"), 1u) << "the bonus period was handed on";

    // The callback writes to a variable of this iteration, so the loop waits for the answer before
    // it moves on to the next icon.
    for (const char* icon : {"Welcome", "Coins", "Map"}) {
        std::optional<bool> got;
        TavrelMessages::ImageCache().FetchSprite(std::string("res:Common/NotificationIcons/") + icon,
                                                 [&](std::shared_ptr<vg::CacheSprite> s) { got = s != nullptr; });
        ASSERT_TRUE(root->StepUntil([&] { return got.has_value(); }));
        EXPECT_TRUE(*got) << icon << " is packaged";
    }
}

// The master file is still served and validly signed, but is an empty object. Start cannot be used
// because it waits for a non-empty address list, so the world is stepped a fixed amount instead.
TEST_F(Messages, WithoutConfiguredFoldersNothingIsFetched) {
    UseFolders("", "");
    TavrelMessages::GetMessagesFromServer();
    root->Settle(40);
    EXPECT_TRUE(TavrelMessages::MessageAddresses().empty());
    EXPECT_FALSE(TavrelMessages::GetNotifications(false).has_value());
    EXPECT_TRUE(TavrelMessages::ProcessedFiles().empty());
}

// ---- the store, the parsers and the helpers ----

TEST(MessageStore, NotificationsAreKeptByIdAndListedByPriority) {
    // These tests have no fixture, so the static store is cleared by hand at both ends.
    TavrelMessages::ResetForTests();
    EXPECT_FALSE(TavrelMessages::GetNotifications(true).has_value());
    EXPECT_EQ(TavrelMessages::GetNotificationsCount(), 0);
    int added = 0, removed = 0;
    auto a = TavrelMessages::notificationAdded.Subscribe([&](auto) { ++added; });
    auto r = TavrelMessages::notificationRemoved.Subscribe([&] { ++removed; });
    // Builds a record directly, without the parser, so the store is tested apart from the file
    // format.
    auto make = [](const char* id, TavrelMessages::Priority p, const char* title = "") {
        auto n = std::make_shared<TavrelMessages::Notification>();
        n->id = id;
        n->priority = p;
        n->title = title;
        return n;
    };
    using P = TavrelMessages::Priority;
    // Added out of priority order on purpose, so that insertion order and sorted order differ and
    // can be told apart below.
    TavrelMessages::AddNotification(make("low", P::Low));
    TavrelMessages::AddNotification(make("high", P::High));
    TavrelMessages::AddNotification(make("normal", P::Normal, "first"));
    TavrelMessages::AddNotification(make("normal", P::Normal, "second"));
    TavrelMessages::AddNotification(make("top", P::VeryHigh));
    EXPECT_EQ(added, 4) << "a second record under one id is no new notification";
    EXPECT_EQ(TavrelMessages::GetNotification("normal")->title, "second");
    std::vector<std::string> order;
    auto sorted = TavrelMessages::GetNotifications(true);
    for (const auto& n : *sorted) order.push_back(n->id);
    EXPECT_EQ(order, (std::vector<std::string>{"top", "high", "normal", "low"}));
    // Sorting works on a copy: the store itself still lists its records in the order they were
    // added.
    EXPECT_EQ(Ids(), (std::vector<std::string>{"low", "high", "normal", "top"}));

    bool sawRemove = false;
    auto s = TavrelMessages::GetNotification("high")->onRemove.Subscribe([&] { sawRemove = true; });
    TavrelMessages::RemoveNotification("high");
    // An unknown id is ignored without an event, which is why the removal count below stays at 1.
    TavrelMessages::RemoveNotification("nobody");
    EXPECT_TRUE(sawRemove);
    EXPECT_EQ(removed, 1);
    EXPECT_EQ(TavrelMessages::GetNotificationsCount(), 3);
    EXPECT_EQ(TavrelMessages::GetNotification("high"), nullptr);
    TavrelMessages::ResetForTests();
}

TEST(MessageStore, ParsersFollowTheFileFormat) {
    TavrelMessages::Notification n;
    EXPECT_FALSE(n.Parse(Json::parse(R"({"title":"x"})")));
    // The flags go by the presence of the key and not by its value, so false and 0 both switch
    // them on.
    ASSERT_TRUE(n.Parse(Json::parse(R"({"id":"n","title":"T","subtitle":"S","autoCancel":false,"persist":0})")));
    EXPECT_TRUE(n.autoCancel) << "present at all sets the flag";
    EXPECT_TRUE(n.persist);
    EXPECT_EQ(n.sub, "S");
    EXPECT_EQ(n.tint, (engine::Color{0, 0, 0, 0})) << "no icon: nothing tints the default image in";
    EXPECT_EQ(n.image.scale, 0);

    TavrelMessages::ImageInfo image;
    // A colour that is not a string falls back to white, and a missing scale to 1.
    image.Parse(Json::parse(R"({"url":"u","color":5})"));
    EXPECT_EQ(image.color, engine::Color::White());
    EXPECT_EQ(image.scale, 1);
    EXPECT_FALSE(image.sdf);
    image.Parse(Json("text"));
    EXPECT_EQ(image.url, "u") << "anything but an object leaves it unchanged";

    TavrelMessages::Popup popup;
    // The default button is cut to a whole number, 1.7 to 1. The stray 3 among the buttons still
    // takes a place, so the index of a button matches its position in the file.
    ASSERT_TRUE(popup.Parse(Json::parse(R"({"header":"H","body":"B","template":"wide","defaultBtn":1.7,
        "buttons":[{"label":"L","color":"00FF00"}, 3]})")));
    ASSERT_TRUE(popup.buttons);
    ASSERT_EQ(popup.buttons->size(), 2u);
    EXPECT_EQ((*popup.buttons)[0].color, (engine::Color{0, 1, 0, 1}));
    EXPECT_EQ((*popup.buttons)[1].color, (engine::Color{0, 0, 0, 0}));
    EXPECT_FALSE((*popup.buttons)[1].action);
    EXPECT_EQ(popup.defaultBtn, 1);
    EXPECT_EQ(popup.templateName, "wide");
    TavrelMessages::Popup bare;
    bare.Parse(Json::object());
    // A missing default reads -1, which cannot be an index into the buttons.
    EXPECT_EQ(bare.defaultBtn, -1);

    TavrelMessages::Banner banner;
    // An empty template counts as a missing one, so the banner is refused.
    EXPECT_FALSE(banner.Parse(Json::parse(R"({"id":"b","template":""})")));
    ASSERT_TRUE(banner.Parse(Json::parse(R"({"id":"b","template":"T","colors":{"bg":"0x11223344","bad":7}})")));
    EXPECT_EQ(banner.colors.at("bad"), engine::Color::White());
    // Members with a field of their own are kept in the general data map as well.
    EXPECT_EQ(banner.data.at("template"), "T");
}

TEST(MessageStore, AnActionObjectRunsItsLastEntryAndMessagesRunInFileOrder) {
    vg::DeepLinks::ResetForTests();
    vgtest::FreshProcess fresh;
    auto scripted = std::make_unique<vgtest::ScriptedPlatform>();
    auto* platform = scripted.get();
    vg::RootPlatform::Install(std::move(scripted));
    std::vector<std::string> links;
    vg::DeepLinks::RegisterDeeplinkHandler("go", [&](const std::string& path, const std::optional<vg::DeepLinks::Arguments>& args) {
        links.push_back(path + (args ? "?" + args->at("k") : ""));
    });
    // "Last" means last in the file: sorted by key, Link would come after Deeplink and the address
    // would be opened instead.
    auto callback = TavrelMessages::Action::ToCallback(
        Json::parse(R"({"Link":{"url":"https://x.example"},"Deeplink":{"command":"go","path":"p","args":{"k":"v"}}})"));
    ASSERT_TRUE(callback);
    callback();
    EXPECT_EQ(links, (std::vector<std::string>{"p?v"}));
    EXPECT_TRUE(platform->calls.empty()) << "only the last entry runs";

    // The third entry without a delegate shows that file order is kept, since sorted keys would
    // put Link there. The names are matched exactly: "Deeplink2" and "Link " with its trailing
    // blank are unknown, yet each keeps an entry, which InvokeActions has to skip.
    auto msg = TavrelMessages::Message::Parse(Json::parse(
        R"({"Deeplink":{"command":"go","path":"z"},"Link":{"url":"https://a.example"},"Deeplink2":{},"Link ":5})"));
    ASSERT_EQ(msg.actions.size(), 4u);
    EXPECT_FALSE(msg.actions[2].actionDelegate);
    EXPECT_FALSE(msg.actions[3].actionDelegate);
    msg.InvokeActions();
    EXPECT_EQ(links.back(), "z");
    EXPECT_EQ(platform->calls, (std::vector<std::string>{"open https://a.example"}));
    msg.RevokeActions();  // links are not undone
    EXPECT_EQ(platform->calls.size(), 1u);
    vg::DeepLinks::ResetForTests();
}

TEST(MessageStore, ColoursHashesAndVersions) {
    // Six digits are red, green and blue with full alpha, and eight add the alpha, so a final 80
    // gives 128/255. Shorter text is read as a number: abc is 0x000ABC, hence green 0x0A = 10 and
    // blue 0xBC = 188. Outer blanks and a 0x prefix are accepted; a "#", other text or none gives
    // white.
    struct Case {
        std::optional<std::string> text;
        engine::Color color;
    } cases[] = {
        {"0xFF000080", {1, 0, 0, 128 / 255.0f}},
        {"00FF00", {0, 1, 0, 1}},
        {"#00FF00", {1, 1, 1, 1}},
        {"abc", {0, 10 / 255.0f, 188 / 255.0f, 1}},
        {" 0x336699 ", {0x33 / 255.0f, 0x66 / 255.0f, 0x99 / 255.0f, 1}},
        {"zz", {1, 1, 1, 1}},
        {"", {1, 1, 1, 1}},
        {std::nullopt, {1, 1, 1, 1}},
    };
    for (const auto& c : cases) {
        engine::Color got = TavrelMessages::GetColorFromHex(c.text);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR((&got.r)[i], (&c.color.r)[i], 1e-6) << c.text.value_or("none");
    }
    // The hash is the MD5 digest written as 32 lower-case hexadecimal digits.
    EXPECT_EQ(TavrelMessages::GetHashFromText("abc"), "900150983cd24fb0d6963f7d28e17f72");

    auto v = [](const char* t) { return *TavrelMessages::ParseVersion(t); };
    // A part that is absent ranks below a written zero, so 1.2 comes before 1.2.0.
    EXPECT_LT(TavrelMessages::CompareVersions(v("1.2"), v("1.2.0")), 0);
    EXPECT_GT(TavrelMessages::CompareVersions(v("1.2.3"), v("1.2")), 0);
    EXPECT_EQ(TavrelMessages::CompareVersions(v("1.2.3.4"), v("1.2.3.4")), 0);
    // Two to four numeric parts are required, with no gaps between them.
    for (const char* bad : {"1", "1.2.3.4.5", "1..2", "1.x", ""}) EXPECT_FALSE(TavrelMessages::ParseVersion(bad)) << bad;
    auto file = [](const char* keys) { return Json::parse(std::string("{") + keys + "}"); };
    EXPECT_TRUE(TavrelMessages::PassesFilters(file(R"("minimum-version":"1.2")"), "1.2.3", "Android"));
    // A maximum of 1.2 already shuts out 1.2.3, because the extra part makes that version greater.
    EXPECT_FALSE(TavrelMessages::PassesFilters(file(R"("maximum-version":"1.2")"), "1.2.3", "Android"));
}
