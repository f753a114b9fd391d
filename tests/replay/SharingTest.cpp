// Sharing a run and answering a challenge link, against the HTTPS content server on loopback with
// its replay service: the game-over screen's replay panel uploads and shares, the challenge
// screen of another game (another data folder) fetches, previews and queues the replay.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "../core/CoreFixtures.h"
#include "../core/CoreTestSupport.h"
#include "ReplayFixtures.h"
#include "SignText.h"
#include "core/DownloadCache.h"
#include "core/StartScreen.h"
#include "data/CostumeItemInfo.h"
#include "data/ThemeInfo.h"
#include "data/VehicleInfo.h"
#include "engine/anim/AnimatorSystem.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/UiTestKit.h"
#include "platform/Settings.h"
#include "replay/ChallengeScreen.h"
#include "replay/GruvelReplayManager.h"
#include "replay/ReplayPanel.h"
#include "replay/UploadRequests.h"
#include "services/CloudConfig.h"
#include "services/DeepLinks.h"
#include "ui/PopupDialog.h"

using engine::ui::UiTestKit;
using vg::ChallengeScreen;
using vg::GruvelReplayManager;
using vg::ReplayPanel;
namespace fs = std::filesystem;

namespace {

// One content server with the replay service for the whole process.
struct ReplayService {
    fs::path folder;
    std::unique_ptr<contentserver::ContentServer> server;
    // Built on first use and then kept, so tests share one server. Scripted answers and request
    // records stay in it until ClearHooks and ClearRecords, which the fixture calls before a test.
    static ReplayService& Get() {
        static ReplayService service;
        return service;
    }
    std::string Url(const std::string& path) const { return server->Url(path); }

private:
    ReplayService() {
        auto& shared = coretest::Servers::Get();  // certificates and the trusted test CA
        folder = shared.folder / "replay-service";
        contentserver::ContentServerConfig config;
        config.root = shared.content;
        config.replayFolder = folder / "replays";
        config.certFile = shared.certs.serverCert;
        config.keyFile = shared.certs.serverKey;
        // One mebibyte, or 1,048,576 bytes, is the largest replay that the service takes.
        config.maxReplayBytes = 1u << 20;
        server = std::make_unique<contentserver::ContentServer>(config);
        // A constructor can't use ASSERT, which returns from the function, so the failure is
        // recorded and the test goes on to fail at its first request.
        if (!server->Start(0)) ADD_FAILURE() << "replay service did not start";
    }
};

// Signs a configuration text with the development key, which is read from disk once. On failure it
// reports the error and returns an empty string, so the caller writes an empty file instead of
// stopping.
std::string Signed(const std::string& payload) {
    static const std::string key = coretest::ReadFile(VG_DEV_SIGNING_PRIVATE_KEY);
    std::string error;
    auto text = signtext::Sign(payload, key, &error);
    EXPECT_TRUE(text) << error;
    return text.value_or("");
}

// One game: a data folder, the app root, a canvas, a recording platform.
struct Game {
    vgtest::FreshProcess fresh;
    coretest::RootWorld root;
    UiTestKit kit{root.world};
    engine::SceneObject* canvas = nullptr;
    vgtest::ScriptedPlatform* platform = nullptr;

    Game() {
        engine::anim::Install();
        auto p = std::make_unique<vgtest::ScriptedPlatform>();
        // The raw pointer is taken before ownership moves to RootPlatform. It is for reading what
        // was shared and is dead once the game is gone.
        platform = p.get();
        vg::RootPlatform::Install(std::move(p));
        canvas = &kit.CreateCanvas("HUD");
    }
    bool StepUntil(const std::function<bool()>& pred) { return root.StepUntil(pred); }
    void Settle(int frames = 30) { root.Settle(frames); }
};

// These classes keep static state that would survive the destruction of a Game. Calling this
// between two games is what makes the second one behave like a fresh start of the program.
void ResetProcess() {
    vg::CloudConfig::ResetForTests();
    ChallengeScreen::ResetForTests();
    vg::DeepLinks::ResetForTests();
    GruvelReplayManager::ResetForTests();
    vg::StartScreen::quickStart = false;
}

struct Sharing : ::testing::Test {
    ReplayService& service = ReplayService::Get();
    // The test's name is part of the path, so the configuration files of different tests don't
    // overwrite one another on the shared server.
    std::string folder = std::string("sharing/") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::optional<Game> game;
    // Where a file:// description would make the HTTP layer write.
    std::string uploadTarget = (std::filesystem::temp_directory_path() / ("vg-upload-target-" + std::to_string(getpid()))).string();

    void SetUp() override {
        ResetProcess();
        // The game comes after the reset and before UseService, so the configuration is asked for
        // by a running game with clean statics.
        game.emplace();
        UseService(service.Url("/replay/submit?length=${length}&md5=${md5}"), service.Url("/replay/${replay_id}"));
        service.server->ClearHooks();
        service.server->ClearRecords();
    }
    void TearDown() override {
        // The game is destroyed before the statics are reset, so its screens and panels are gone
        // when the state they use disappears.
        game.reset();
        ResetProcess();
        platform::Settings::Reset();
    }
    // A signed master configuration naming the replay service's two templates.
    void UseService(const std::string& submit, const std::string& fetch) {
        // The counter gives each call a new file name, so a second configuration in one test has
        // an address of its own and can't be mistaken for the first.
        static int version = 0;
        std::string name = folder + "/master-" + std::to_string(++version) + ".txt";
        coretest::WriteFile(coretest::Servers::Get().content / name,
                            Signed(R"({"replaySubmit":")" + submit + R"(","replayFetch":")" + fetch + R"("})"));
        platform::Settings::Override({{"cloudConfig", {{"masterUri", service.Url("/" + name)}}}});
        // Drops the configuration that was already loaded, so the next question about the service
        // reads the new address.
        vg::CloudConfig::ResetForTests();
    }
    void NoService() {
        platform::Settings::Override({{"cloudConfig", {{"masterUri", ""}}}});
        vg::CloudConfig::ResetForTests();
    }

    engine::SceneObject& At(engine::SceneObject& root, const char* path) { return UiTestKit::Find(root, path); }
    std::string TextAt(engine::SceneObject& root, const char* path) { return UiTestKit::ReadText(At(root, path)); }
    // Returns false both for a closed popup and for an element without a PopupDialog. A wrong path
    // is therefore not told apart from a closed dialog here.
    bool Open(engine::SceneObject& root, const char* path) {
        auto* p = At(root, path).GetComponent<vg::PopupDialog>();
        return p && p->IsOpen();
    }
    void Tap(engine::SceneObject& root, const char* path) {
        game->Settle(25);  // the popup's opening animation
        game->kit.Tap(At(root, path));
    }

    // ---- the sharing side ----
    struct Panel {
        ReplayPanel* panel = nullptr;
        engine::SceneObject* root = nullptr;
        std::vector<bool> interaction;
    };
    // The replay goes into the manager before the panel is created, because the panel takes it
    // from there and not from an argument. Passing null gives a run without a recording.
    Panel MakePanel(std::shared_ptr<vg::GruvelReplay> replay) {
        GruvelReplayManager::currentPrevious = std::move(replay);
        Panel p;
        p.root = &game->root.world.Instantiate("res:Gruvel/Screens/ReplayPanel", game->canvas);
        p.panel = p.root->GetComponent<ReplayPanel>();
        return p;
    }
    void SetUpPanel(Panel& p, ReplayPanel::EndedRun run = {true, false, false}) {
        // The callback keeps the address of p.interaction, so the Panel must stay where it is
        // until its screen is destroyed. That is why it is passed by reference here, after
        // MakePanel has returned it.
        auto* log = &p.interaction;
        p.panel->enableInteraction = [log](bool on) { log->push_back(on); };
        p.panel->Setup(run);
        // The option depends on the downloaded configuration, so it takes some frames to appear. A
        // failed ASSERT leaves this helper and not the test that called it.
        ASSERT_TRUE(game->StepUntil([&] { return At(*p.root, "Menu/Dialog/Options/ShareReplay").ActiveSelf(); }))
            << "the share option appears once the service is known to be there";
    }
    // Share button, then "yes" in the question.
    void Share(Panel& p) {
        Tap(*p.root, "Buttons/Share");
        ASSERT_TRUE(game->StepUntil([&] { return Open(*p.root, "MessageDialog"); }));
        EXPECT_EQ(TextAt(*p.root, "MessageDialog/Dialog/Content/Text"), "Challenge your friends to beat this run?");
        Tap(*p.root, "MessageDialog/Dialog/Options/Option0");
    }
    // The error dialog the upload ended in: its message, once the routine gave interaction back.
    std::string UploadError(Panel& p) {
        // The question before the upload uses the same MessageDialog, so an open dialog is not
        // enough. The visible header marks the error, and Uploading() must be false so that the
        // routine has finished its own cleanup.
        EXPECT_TRUE(game->StepUntil([&] {
            return !p.panel->Uploading() && Open(*p.root, "MessageDialog") && At(*p.root, "MessageDialog/Dialog/Header").ActiveSelf();
        }));
        EXPECT_EQ(TextAt(*p.root, "MessageDialog/Dialog/Header/Title"), "Error");
        // Reads the last entry of the log: at least one call must have come, and the last must
        // have switched interaction on. A missing call counts as a failure too.
        EXPECT_FALSE(p.interaction.empty() || !p.interaction.back()) << "interaction is back on";
        EXPECT_TRUE(game->platform->shares.empty()) << "nothing shared";
        EXPECT_TRUE(p.panel->replayShareURL.empty());
        return TextAt(*p.root, "MessageDialog/Dialog/Content/Text");
    }

    // ---- the challenged side ----
    engine::SceneObject* MakeChallengeScreen() {
        return &game->root.world.Instantiate("res:Gruvel/Screens/ChallengeScreen", game->canvas);
    }
    // Delivers a link as the platform would. The handlers are registered at the first link of a
    // game; a test that resets the process and goes on must clear linksRegistered, or its links
    // reach nobody.
    void Link(const std::string& id) {
        if (!linksRegistered) ChallengeScreen::RegisterDeeplinkHandlers();
        linksRegistered = true;
        vg::DeepLinks::ExecuteDeeplink("replay", id, std::nullopt);
    }
    bool linksRegistered = false;
    // Requests that reached the replay service (the master configuration's fetch left out).
    size_t ReplayRequests() {
        size_t n = 0;
        // A path counts when it begins with "/replay/": rfind with position 0 looks at the very
        // start only. Configuration files lie under "/sharing/" and are therefore not counted.
        for (const auto& r : service.server->Requests()) n += r.path.rfind("/replay/", 0) == 0;
        return n;
    }
};

std::string IdOf(const std::string& link) { return link.substr(link.rfind('/') + 1); }

}  // namespace

TEST_F(Sharing, ARunSharedIsPreviewedAndRacedInAnotherGame) {
    auto mine = vgtest::MakeRecordedReplay();
    // A value that must be rounded for display, so the label "124m" and the unrounded 123.6 can
    // both be checked after the trip through the server.
    mine->distance = 123.6f;
    mine->vehicleID = 1;
    mine->driverID = 1;
    mine->themeID = 2;
    Panel p = MakePanel(mine);
    SetUpPanel(p);
    EXPECT_TRUE(At(*p.root, "Buttons/Replay").ActiveSelf());
    EXPECT_TRUE(At(*p.root, "Buttons/Ghost").ActiveSelf());
    Share(p);
    ASSERT_TRUE(game->StepUntil([&] { return !game->platform->shares.empty(); }));
    // The link is copied out of the panel because the game, and the panel with it, is destroyed
    // before the link is opened.
    const std::string link = p.panel->replayShareURL;
    ASSERT_EQ(link.rfind("vornygruvel://replay/", 0), 0u) << link;
    auto sheet = game->platform->shares.front();
    EXPECT_EQ(sheet.subject, "Vorny Gruvel");
    EXPECT_EQ(sheet.text, "Check out my score in Vorny Gruvel! " + link);
    EXPECT_TRUE(game->StepUntil([&] { return !Open(*p.root, "Feedback"); })) << "the progress popup goes";
    EXPECT_EQ(service.server->RequestCount("/replay/confirm"), 1);

    // Sharing again shares the stored link at once, without another upload.
    Share(p);
    ASSERT_TRUE(game->StepUntil([&] { return game->platform->shares.size() == 2; }));
    EXPECT_EQ(service.server->RequestCount("/replay/confirm"), 1);

    // Another game, with its own data folder, opens the link.
    game.reset();
    ResetProcess();
    linksRegistered = false;
    game.emplace();
    UseService(service.Url("/replay/submit?length=${length}&md5=${md5}"), service.Url("/replay/${replay_id}"));
    Link(IdOf(link));  // arrives before any challenge screen exists: it waits
    engine::SceneObject& screen = *MakeChallengeScreen();
    ASSERT_TRUE(game->StepUntil([&] { return Open(screen, "Root"); }));
    EXPECT_EQ(TextAt(screen, "Root/Dialog/Info/Distance/Text"), "124m");
    EXPECT_EQ(TextAt(screen, "Root/Dialog/Equipped/Vehicle/Text"), vg::VehicleInfoSet::Instance()->GetData(1)->label);
    EXPECT_TRUE(ChallengeScreen::active());
    // So far just the header was read for the preview. It already carries the distance, but
    // nothing is queued until a choice is made.
    auto header = screen.GetComponent<ChallengeScreen>()->replay;
    ASSERT_TRUE(header);
    EXPECT_FLOAT_EQ(header->distance, 123.6f);

    Tap(screen, "Root/Dialog/Options/Race");
    // Racing needs the whole replay, so the queue fills some frames after the tap, once the
    // download is complete.
    ASSERT_TRUE(game->StepUntil([] { return GruvelReplayManager::nextGhostReplay() != nullptr; }));
    EXPECT_EQ(GruvelReplayManager::stateNext, GruvelReplayManager::State::Challenging);
    // The mark says that the replay came from the service; a replay with it is not uploaded again.
    EXPECT_TRUE(GruvelReplayManager::nextGhostReplay()->WasDownloaded);
    EXPECT_FLOAT_EQ(GruvelReplayManager::nextGhostReplay()->distance, 123.6f);
    EXPECT_TRUE(vg::StartScreen::quickStart) << "the game goes straight into the race";
    auto* group = screen.GetComponent<engine::ui::CanvasGroup>();
    // The screen must take input again after the download.
    EXPECT_TRUE(group->interactable);
}

// Each case scripts one step of the upload and names the text that the player sees. The steps are
// submit, upload and confirm. A case that scripts only one of them leaves the others to the real
// service, so the confirm cases run after a real upload.
TEST_F(Sharing, EveryUploadFailureEndsInItsErrorDialog) {
    struct Case {
        const char* what;
        std::function<void(contentserver::ContentServer&)> script;
        std::string message;
    } cases[] = {
        {"submit answers 500", [](auto& s) { s.SetStatus("/replay/submit", 500, "oops"); }, "Can't connect to server."},
        {"init not JSON", [](auto& s) { s.SetRoute("/replay/submit", {200, {}, "<html>", "text/html"}); }, "Bad init response."},
        {"init not an object", [](auto& s) { s.SetRoute("/replay/submit", {200, {}, "[1]", "application/json"}); },
         "Bad init response."},
        {"init refuses", [](auto& s) { s.SetRoute("/replay/submit", {200, {}, R"({"error":"Too many uploads"})", "application/json"}); },
         "Too many uploads"},
        {"init refuses without text", [](auto& s) { s.SetRoute("/replay/submit", {200, {}, R"({"error":7})", "application/json"}); },
         "Server refused upload."},
        {"init names nothing", [](auto& s) { s.SetRoute("/replay/submit", {200, {}, R"({"hello":1})", "application/json"}); },
         "Bad init response."},
        {"upload fails",
         [this](auto& s) {
             // The upload address leads to a path the service doesn't know, so this step fails
             // after a good submit answer. It is the case that also names onError, which is why
             // the report is checked for it further down.
             s.SetRoute("/replay/submit", {200, {}, nlohmann::json{{"upload", service.Url("/replay/upload/nothing")},
                                                                   {"onUploaded", service.Url("/replay/confirm")},
                                                                   {"onError", service.Url("/replay/error-report")}}.dump(),
                                           "application/json"});
         },
         "Error - upload failed"},
        {"no onUploaded",
         [this](auto& s) {
             // The echo address takes the upload, but the answer gives no address to confirm it
             // with. Without a confirmation there is no link to share, so the run ends in the
             // plain error.
             s.SetRoute("/replay/submit", {200, {}, nlohmann::json{{"upload", service.Url("/echo")}}.dump(), "application/json"});
         },
         "Error"},
        {"confirm url not a text", [](auto& s) { s.SetRoute("/replay/confirm", {200, {}, R"({"url":42})", "application/json"}); },
         "Error - Bad confirm response."},
        {"confirm url empty", [](auto& s) { s.SetRoute("/replay/confirm", {200, {}, R"({"url":""})", "application/json"}); },
         "Error - Bad confirm response."},
        {"confirm not JSON", [](auto& s) { s.SetRoute("/replay/confirm", {200, {}, "nope", "text/plain"}); },
         "Error - Bad confirm response."},
        {"confirm refuses", [](auto& s) { s.SetRoute("/replay/confirm", {200, {}, R"({"error":null})", "application/json"}); },
         "Error validating upload."},
        {"confirm 500", [](auto& s) { s.SetStatus("/replay/confirm", 500); }, "Error"},
        // Descriptions the service may not give: refused before anything is sent.
        {"upload to a local file",
         [this](auto& s) {
             // The address is well formed but names a file. The check after the dialog makes sure
             // that no such file has appeared.
             s.SetRoute("/replay/submit", {200, {}, nlohmann::json{{"upload", "file://" + uploadTarget},
                                                                   {"onUploaded", service.Url("/replay/confirm")}}.dump(),
                                           "application/json"});
         },
         "Bad init response."},
        {"upload by DELETE",
         [this](auto& s) {
             // A description may be a plain address or an object with more fields. This object
             // asks for a method outside the accepted ones, though the address itself would be
             // fine.
             s.SetRoute("/replay/submit", {200, {}, nlohmann::json{{"upload", {{"uri", service.Url("/echo")}, {"method", "DELETE"}}},
                                                                   {"onUploaded", service.Url("/replay/confirm")}}.dump(),
                                           "application/json"});
         },
         "Bad init response."},
        {"upload with the HTTP layer's own header",
         [this](auto& s) {
             s.SetRoute("/replay/submit", {200, {}, nlohmann::json{{"upload", {{"uri", service.Url("/echo")}, {"headers", {{"Host", "evil"}}}}},
                                                                   {"onUploaded", service.Url("/replay/confirm")}}.dump(),
                                           "application/json"});
         },
         "Bad init response."},
        {"upload waiting a day",
         [this](auto& s) {
             // 86400 seconds are one day, far above the 20 s that the request check accepts at
             // most.
             s.SetRoute("/replay/submit", {200, {}, nlohmann::json{{"upload", {{"uri", service.Url("/echo")}, {"timeout", 86400}}},
                                                                   {"onUploaded", service.Url("/replay/confirm")}}.dump(),
                                           "application/json"});
         },
         "Bad init response."},
        {"confirmation to a local file",
         [this](auto& s) {
             // The upload's own description is fine here, so the submit answer passes. The refusal
             // comes from the confirmation, which explains the plain "Error" where the cases
             // before it give "Bad init response."
             s.SetRoute("/replay/submit", {200, {}, nlohmann::json{{"upload", service.Url("/echo")},
                                                                   {"onUploaded", {{"uri", "file://" + uploadTarget}}}}.dump(),
                                           "application/json"});
         },
         "Error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The script and the records of the case before are removed first. Otherwise its answer
        // would still apply, and the report count would not start from 0.
        service.server->ClearHooks();
        service.server->ClearRecords();
        c.script(*service.server);
        Panel p = MakePanel(vgtest::MakeRecordedReplay());
        SetUpPanel(p);
        Share(p);
        EXPECT_EQ(UploadError(p), c.message);
        if (std::string(c.what) == "upload fails") {
            // The report is a request of its own and may reach the server after the dialog has
            // opened, so the test waits for it instead of counting at once.
            ASSERT_TRUE(game->StepUntil([&] { return service.server->RequestCount("/replay/error-report") == 1; }));
            auto requests = service.server->Requests();
            auto report = std::find_if(requests.begin(), requests.end(), [](auto& r) { return r.path == "/replay/error-report"; });
            EXPECT_EQ(report->Header("Content-Type"), "text/plain");
            EXPECT_FALSE(report->body.empty());
        }
        EXPECT_FALSE(std::filesystem::exists(uploadTarget)) << "nothing written to a local file";
        Tap(*p.root, "MessageDialog/Dialog/Options/Option0");
        game->Settle();
        // The panel is removed so that the next one does not share the canvas with it; two frames
        // let the destruction take effect.
        engine::SceneObject::Destroy(p.root);
        game->Settle(2);
    }
}

// Tests the check on its own, without a server. An empty result means that the description is
// accepted; a non-empty one is the reason for refusing it.
TEST(UploadRequests, OnlyHttpsTheUploadsMethodsNoOwnHeadersAndTheLayersTimeOuts) {
    using nlohmann::json;
    struct Case {
        const char* what;
        // Braces holding pairs that start with a text become a JSON object. The case that needs a
        // real list therefore has to say json::array.
        json description;
        bool allowed;
    } cases[] = {
        {"an https address", "https://replays.example/up", true},
        {"http on loopback", "http://127.0.0.1:8080/up", true},
        {"http elsewhere", "http://replays.example/up", false},
        {"a local file", "file:///tmp/x", false},
        {"ftp", {{"uri", "ftp://replays.example/x"}}, false},
        {"no address", {{"method", "POST"}}, false},
        {"not a description", json::array({"https://a.example/"}), false},
        {"POST with a header of its own", {{"uri", "https://a.example/"}, {"method", "POST"}, {"headers", {{"X-Upload-Token", "t"}}}}, true},
        {"GET", {{"uri", "https://a.example/"}, {"method", "GET"}}, true},
        {"PUT", {{"uri", "https://a.example/"}, {"method", "PUT"}}, false},
        {"Content-Length", {{"uri", "https://a.example/"}, {"headers", {{"content-length", "9"}}}}, false},
        {"User-Agent", {{"uri", "https://a.example/"}, {"headers", {{"User-Agent", "x"}}}}, false},
        {"a split header", {{"uri", "https://a.example/"}, {"headers", {{"X-A", "1\r\nX-B: 2"}}}}, false},
        {"a header name with a space", {{"uri", "https://a.example/"}, {"headers", {{"X A", "1"}}}}, false},
        {"a number as a header value", {{"uri", "https://a.example/"}, {"headers", {{"X-A", 1}}}}, false},
        {"a split referer", {{"uri", "https://a.example/"}, {"referer", "a\nb"}}, false},
        {"20 s", {{"uri", "https://a.example/"}, {"timeout", 20}}, true},
        {"21 s", {{"uri", "https://a.example/"}, {"timeout", 21}}, false},
        {"0 s", {{"uri", "https://a.example/"}, {"timeout", 0}}, false},
        {"a day", {{"uri", "https://a.example/"}, {"timeout", 86400}}, false},
    };
    // The table gives both sides of the limits: 20 s passes while 21 s and 0 s do not, GET and
    // POST pass while PUT does not. The lower-case "content-length" shows that header names are
    // compared without regard to case.
    for (const auto& c : cases) EXPECT_EQ(vg::CheckUploadRequest(c.description).empty(), c.allowed) << c.what;
}

// Four separate situations share one game. Each block makes its own panel and destroys it if
// another follows, and a scripted route stays in force until ClearHooks.
TEST_F(Sharing, ServerDownMissingAddressAndUpgradeAnswers) {
    {
        SCOPED_TRACE("server down");
        // The submit template points at a loopback port without a server, while the fetch template
        // stays good, so the service counts as present and the failure comes at the connection.
        UseService("https://127.0.0.1:1/replay/submit?length=${length}&md5=${md5}", service.Url("/replay/${replay_id}"));
        Panel p = MakePanel(vgtest::MakeRecordedReplay());
        SetUpPanel(p);
        Share(p);
        EXPECT_EQ(UploadError(p), "Connection failure");
        engine::SceneObject::Destroy(p.root);
        game->Settle(2);
    }
    {
        SCOPED_TRACE("upgrade true");
        UseService(service.Url("/replay/submit?length=${length}&md5=${md5}"), service.Url("/replay/${replay_id}"));
        // The answer also offers an upload address. The upgrade flag must win over it, so the
        // address is not used and the player gets the update text.
        service.server->SetRoute("/replay/submit", {200, {}, R"({"upgrade":true,"upload":"https://x.invalid/"})", "application/json"});
        Panel p = MakePanel(vgtest::MakeRecordedReplay());
        SetUpPanel(p);
        Share(p);
        EXPECT_EQ(UploadError(p), "You need to be on the latest version to use this feature");
        EXPECT_EQ(TextAt(*p.root, "MessageDialog/Dialog/Options/Option0/Label"), "Update the game to watch this replay.");
        EXPECT_FALSE(At(*p.root, "MessageDialog/Dialog/Options/Option1").ActiveSelf()) << "the single update option";
        engine::SceneObject::Destroy(p.root);
        game->Settle(2);
    }
    {
        SCOPED_TRACE("upgrade false uploads normally");
        // The route from the block before would still answer with the upgrade flag.
        service.server->ClearHooks();
        Panel p = MakePanel(vgtest::MakeRecordedReplay());
        SetUpPanel(p);
        // No run is going on, so currentReplay falls back to the previous one, which is what the
        // panel sends. Its saved size is compared with the size of the request body.
        auto bytes = vg::GruvelReplayManager::currentReplay()->SaveDataToMemory();
        ASSERT_TRUE(bytes);
        service.server->SetRoute("/replay/submit",
                                 {200, {}, nlohmann::json{{"upgrade", false}, {"upload", service.Url("/echo")},
                                                          {"onUploaded", service.Url("/echo")}}.dump(),
                                  "application/json"});
        // "/echo" sends the body back: the confirm step then reads the replay bytes as its answer,
        // which is no JSON object. What matters here: the upload went out as "application/binary".
        Share(p);
        EXPECT_EQ(UploadError(p), "Error - Bad confirm response.");
        auto requests = service.server->Requests();
        auto sent = std::find_if(requests.begin(), requests.end(), [](auto& r) { return r.path == "/echo"; });
        ASSERT_NE(sent, requests.end());
        EXPECT_EQ(sent->method, "POST");
        EXPECT_EQ(sent->Header("Content-Type"), "application/binary");
        EXPECT_EQ(sent->body.size(), bytes->size());
        engine::SceneObject::Destroy(p.root);
        game->Settle(2);
    }
    {
        SCOPED_TRACE("no submit address");
        UseService("", service.Url("/replay/${replay_id}"));
        Panel p = MakePanel(vgtest::MakeRecordedReplay());
        // SetUpPanel can't be used here, since it waits for the share option and this service has
        // none. The log is therefore connected by hand.
        p.panel->enableInteraction = [&p](bool on) { p.interaction.push_back(on); };
        p.panel->Setup({true, false, false});
        game->Settle();
        // Without a submit address the service counts as absent: the share option stays hidden.
        EXPECT_FALSE(At(*p.root, "Menu/Dialog/Options/ShareReplay").ActiveSelf());
        p.panel->ShareReplayViaLink();  // reached anyway (a layout with the option always on)
        ASSERT_TRUE(game->StepUntil([&] { return Open(*p.root, "MessageDialog"); }));
        // Answers yes to the question; the missing address is reported after that and not before.
        Tap(*p.root, "MessageDialog/Dialog/Options/Option0");
        EXPECT_EQ(UploadError(p), "No Server Found");
        EXPECT_EQ(TextAt(*p.root, "MessageDialog/Dialog/Options/Option0/Label"), "Okay");
    }
}

TEST_F(Sharing, ARunWithoutAReplayOrAWatchedOrRevivedRunOffersNoUpload) {
    {
        SCOPED_TRACE("no replay to send");
        Panel p = MakePanel(nullptr);
        // The option still appears, because it depends on the service and the kind of run and not
        // on the replay. The missing replay is noticed after the question, before anything is
        // sent.
        SetUpPanel(p);
        Share(p);
        EXPECT_EQ(UploadError(p), "Error");
        EXPECT_EQ(service.server->RequestCount("/replay/submit"), 0);
        engine::SceneObject::Destroy(p.root);
        game->Settle(2);
    }
    for (bool revived : {false, true}) {
        SCOPED_TRACE(revived ? "revived" : "watched");
        // The flag is static in the manager and not part of the panel, so it must be put back to
        // false after the loop, or the last block would see a revived run.
        GruvelReplayManager::revived = revived;
        Panel p = MakePanel(vgtest::MakeRecordedReplay());
        // With revived false this is {true, true, false}, the watched run. With revived true it is
        // {false, false, false}, so the manager's flag alone has to hide the option.
        p.panel->Setup({!revived, !revived, false});
        game->Settle();
        EXPECT_FALSE(At(*p.root, "Menu/Dialog/Options/ShareReplay").ActiveSelf());
        Tap(*p.root, "Buttons/Share");
        game->Settle();
        EXPECT_FALSE(Open(*p.root, "MessageDialog")) << "the share button has nothing to do";
        EXPECT_FALSE(Open(*p.root, "Menu"));
        engine::SceneObject::Destroy(p.root);
        game->Settle(2);
    }
    GruvelReplayManager::revived = false;
    {
        SCOPED_TRACE("a downloaded replay is never uploaded");
        auto theirs = vgtest::MakeRecordedReplay();
        // The run itself is an ordinary one and the option appears; the mark on the replay is what
        // keeps the share button from asking.
        theirs->WasDownloaded = true;
        Panel p = MakePanel(theirs);
        SetUpPanel(p);
        Tap(*p.root, "Buttons/Share");
        game->Settle();
        EXPECT_FALSE(Open(*p.root, "MessageDialog"));
    }
}

TEST_F(Sharing, ALostRaceOffersTheGhostAgainAndTheButtonsQueueTheNextRun) {
    auto mine = vgtest::MakeRecordedReplay();
    auto ghost = vgtest::MakeRecordedReplay();
    mine->distance = 80;
    ghost->distance = 150;
    // The panel compares this with its own run when it offers another race: 150 beats 80, so the
    // ghost is the one to queue.
    GruvelReplayManager::ghostPrevious = ghost;
    Panel p = MakePanel(mine);
    std::vector<bool> restarts;
    // Stands in for the reload of the scene and notes the argument. Without it the test could not
    // see that a button both queues a run and starts it.
    p.panel->restart = [&](bool quick) { restarts.push_back(quick); };
    // The third flag is the one that differs from the other tests here, and it makes the panel
    // open the retry popup by itself.
    p.panel->Setup({false, false, true});
    ASSERT_TRUE(game->StepUntil([&] { return Open(*p.root, "RetryGhostPopup"); }));
    Tap(*p.root, "RetryGhostPopup/Dialog/Options/Option1");
    ASSERT_TRUE(game->StepUntil([&] { return !restarts.empty(); }));
    EXPECT_EQ(restarts, std::vector<bool>{true});
    EXPECT_EQ(GruvelReplayManager::stateNext, GruvelReplayManager::State::Challenging);
    EXPECT_EQ(GruvelReplayManager::nextGhostReplay(), ghost) << "the better of the race";

    restarts.clear();
    // The replay button replaces the queued race with watching. It must restart as well, and the
    // list was cleared so that this is seen on its own.
    Tap(*p.root, "Buttons/Replay");
    EXPECT_EQ(restarts, std::vector<bool>{true});
    EXPECT_EQ(GruvelReplayManager::stateNext, GruvelReplayManager::State::Playing);
}

TEST_F(Sharing, HostileLinksAreRefusedBeforeTheyReachAFileOrAnAddress) {
    engine::SceneObject& screen = *MakeChallengeScreen();
    const std::string cacheFolder = game->root.world.DataDir();
    // The ids cover a step up in the folders, the same step percent-encoded, one character more
    // than the longest allowed id, a letter outside ASCII, a slash and an empty text.
    for (std::string id : {std::string("../savegame"), std::string("%2e%2e%2fsave"), std::string(65, 'a'),
                           std::string("h\xC3\xA9llo"), std::string("a/b"), std::string("")}) {
        SCOPED_TRACE(id);
        service.server->ClearRecords();
        Link(id);
        ASSERT_TRUE(game->StepUntil([&] { return Open(screen, "MessageDialog"); }));
        EXPECT_EQ(TextAt(screen, "MessageDialog/Dialog/Content/Text"), "Something went wrong. Please try again later.");
        // The message alone does not prove an early refusal, because a failed download shows the
        // same text. The request count tells the two apart.
        EXPECT_EQ(ReplayRequests(), 0u) << "nothing fetched";
        Tap(screen, "MessageDialog/Dialog/Options/Option0");
        game->Settle();
    }
    EXPECT_EQ(ChallengeScreen::ReplayFilesCache().FileCount(), 0);
    // The accepted side of the rule: 64 characters still pass, where 65 were refused above, and
    // letters, digits, hyphen and underscore may be mixed.
    EXPECT_TRUE(ChallengeScreen::IsValidReplayId(std::string(64, 'Z')));
    EXPECT_TRUE(ChallengeScreen::IsValidReplayId("abc-DEF_123"));
}

TEST_F(Sharing, LinksWaitForAScreenTheLaterWinsAndWithoutAServiceTheyAreDropped) {
    auto stored = vgtest::MakeRecordedReplay();
    stored->distance = 7.4f;
    auto bytes = stored->SaveDataToMemory();
    ASSERT_TRUE(bytes);
    // The files are put straight into the service's folder instead of being uploaded. The folder
    // may not exist yet, so it is created here.
    fs::create_directories(service.folder / "replays");
    coretest::WriteFile(service.folder / "replays" / "f1f1f1f1f1f1f1f1f1f1f1f1f1f1f1f1", std::string(bytes->begin(), bytes->end()));
    coretest::WriteFile(service.folder / "replays" / "5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e", std::string(bytes->begin(), bytes->end()));

    Link("f1f1f1f1f1f1f1f1f1f1f1f1f1f1f1f1");
    Link("5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e");  // replaces the first while no screen is enabled
    engine::SceneObject& screen = *MakeChallengeScreen();
    ASSERT_TRUE(game->StepUntil([&] { return Open(screen, "Root"); }));
    EXPECT_EQ(screen.GetComponent<ChallengeScreen>()->replay_id, "5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e");
    // The replaced link must leave no trace on the server; a request for it would mean that both
    // links were taken up.
    EXPECT_EQ(service.server->RequestCount("/replay/f1f1f1f1f1f1f1f1f1f1f1f1f1f1f1f1"), 0);
    EXPECT_EQ(TextAt(screen, "Root/Dialog/Info/Distance/Text"), "07m");
    auto req = service.server->Requests();
    auto header = std::find_if(req.begin(), req.end(), [](auto& r) { return r.path == "/replay/5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e"; });
    ASSERT_NE(header, req.end());
    // HTTP ranges include both ends, so this asks for 101 bytes.
    EXPECT_EQ(header->Header("Range"), "bytes=0-100") << "only the header is fetched for the preview";

    // Closing the popup downloads nothing and queues nothing.
    Tap(screen, "Root/Dialog/Close");
    game->Settle();
    // The count is still the one request of the preview. A download started by closing the popup
    // would make it 2.
    EXPECT_EQ(service.server->RequestCount("/replay/5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e"), 1);
    EXPECT_EQ(GruvelReplayManager::nextReplay(), nullptr);
    EXPECT_EQ(GruvelReplayManager::nextGhostReplay(), nullptr);

    // Watching queues the replay for watching.
    Link("5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e");
    ASSERT_TRUE(game->StepUntil([&] { return Open(screen, "Root"); }));
    Tap(screen, "Root/Dialog/Options/Watch");
    ASSERT_TRUE(game->StepUntil([] { return GruvelReplayManager::nextReplay() != nullptr; }));
    EXPECT_EQ(GruvelReplayManager::stateNext, GruvelReplayManager::State::Playing);

    // Without the replay service the link is dropped.
    NoService();
    service.server->ClearRecords();
    Link("f1f1f1f1f1f1f1f1f1f1f1f1f1f1f1f1");
    // Nothing is expected to happen, so there is no condition to wait for. A fixed 60 frames gives
    // a dialog or a request the time to show up.
    game->Settle(60);
    EXPECT_FALSE(Open(screen, "Root"));
    EXPECT_FALSE(Open(screen, "MessageDialog"));
    EXPECT_EQ(ReplayRequests(), 0u);
    // A link that stayed behind here would open by surprise once the service came back.
    EXPECT_FALSE(ChallengeScreen::onLoad) << "taken, then dropped";
}

TEST_F(Sharing, TamperedMissingAndNewerReplaysShowTheirErrors) {
    auto stored = vgtest::MakeRecordedReplay();
    auto bytes = stored->SaveDataToMemory();
    ASSERT_TRUE(bytes);
    std::vector<uint8_t> tampered = *bytes;
    // XOR with a value other than 0 changes the byte for certain, whatever it was. The preview
    // reads the header and does not notice; the complete replay does not pass its check.
    tampered[tampered.size() / 2 + 60] ^= 0x5A;  // inside the body: the header still reads
    std::vector<uint8_t> newer = *bytes;
    newer[4] = 9;  // a major format version this game does not know
    auto put = [&](const std::string& id, const std::vector<uint8_t>& b) {
        coretest::WriteFile(service.folder / "replays" / id, std::string(b.begin(), b.end()));
    };
    put("7a7a7a7a7a7a7a7a7a7a7a7a7a7a7a7a", tampered);
    put("9e9e9e9e9e9e9e9e9e9e9e9e9e9e9e9e", newer);
    engine::SceneObject& screen = *MakeChallengeScreen();
    auto* challenge = screen.GetComponent<ChallengeScreen>();

    // A well-formed id that was not stored. It passes the check on ids, so this error comes from
    // the service's answer.
    Link("00000000000000000000000000000000");
    ASSERT_TRUE(game->StepUntil([&] { return Open(screen, "MessageDialog"); }));
    EXPECT_EQ(TextAt(screen, "MessageDialog/Dialog/Content/Text"), "Something went wrong. Please try again later.");
    EXPECT_TRUE(challenge->replay_id.empty());
    Tap(screen, "MessageDialog/Dialog/Options/Option0");
    game->Settle();
    // The progress popup must be gone together with the error, or it would cover the screen.
    EXPECT_FALSE(Open(screen, "Feedback"));

    Link("9e9e9e9e9e9e9e9e9e9e9e9e9e9e9e9e");
    ASSERT_TRUE(game->StepUntil([&] { return Open(screen, "MessageDialog"); }));
    // Any text will do; what counts is that the newer format is reported at the preview, and that
    // the popup with the race and watch options stays closed.
    EXPECT_NE(TextAt(screen, "MessageDialog/Dialog/Content/Text"), "");
    EXPECT_FALSE(Open(screen, "Root"));
    Tap(screen, "MessageDialog/Dialog/Options/Option0");
    game->Settle();

    Link("7a7a7a7a7a7a7a7a7a7a7a7a7a7a7a7a");
    ASSERT_TRUE(game->StepUntil([&] { return Open(screen, "Root"); })) << "the header alone reads";
    Tap(screen, "Root/Dialog/Options/Race");
    // The failure shows after the choice, when the whole file has been downloaded. The checks
    // below make sure that nothing was queued, that the screen takes input again, and that no
    // quick start was set.
    ASSERT_TRUE(game->StepUntil([&] { return Open(screen, "MessageDialog"); }));
    EXPECT_EQ(GruvelReplayManager::nextGhostReplay(), nullptr) << "a replay that fails its digest is never raced";
    EXPECT_TRUE(screen.GetComponent<engine::ui::CanvasGroup>()->interactable);
    EXPECT_FALSE(vg::StartScreen::quickStart);
}

TEST(SharingTexts, DistanceLabelsAndShareTexts) {
    // Distances are rounded to whole metres and filled up to two digits: 7.4 gives "07m", 0 gives
    // "00m", 9.5 rounds up to "10m". Longer numbers keep their length.
    struct Case {
        float distance;
        const char* label;
    } cases[] = {{7.4f, "07m"}, {123.6f, "124m"}, {0, "00m"}, {9.5f, "10m"}, {2500, "2500m"}};
    for (auto c : cases) EXPECT_EQ(ChallengeScreen::DistanceLabel(c.distance), c.label) << c.distance;
    EXPECT_EQ(ChallengeScreen::FormatLink("Beat me! {0}", "vornygruvel://replay/x"), "Beat me! vornygruvel://replay/x");
    // Double braces become single ones, {0} is replaced with the link, and a width as in {0,10}
    // adds no padding. The {1} has no value and stays as it is. In the next line a lone brace
    // leaves the text unchanged, so a badly written translation still gives a message.
    EXPECT_EQ(ChallengeScreen::FormatLink("{{0}} {0} {0,10} {1}", "L"), "{0} L L {1}");
    EXPECT_EQ(ChallengeScreen::FormatLink("no link {", "L"), "no link {");
}
