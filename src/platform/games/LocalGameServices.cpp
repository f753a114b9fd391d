/*
 * Plays the part of the online game services on one machine, with a JSON document in memory that
 * is written to the store file after each change. Reports, commits and sign-out change the
 * document at once and delay only the answer, while loads and sign-ins do their work inside the
 * delayed step and so see the state of that later moment. Later adds the latency and drops work
 * whose service is gone. The signedIn flag gates nearly every request, and the document keeps its
 * own copy so that a later start can sign in silently. Other players come from the settings, not
 * from the store.
 */
#include "platform/games/LocalGameServices.h"

#include <algorithm>
#include <map>

#include "engine/core/Log.h"
#include "engine/crypto/Crypto.h"
#include "engine/time/Time.h"
#include "engine/time/WallClock.h"
#include "platform/Dispatch.h"
#include "platform/Settings.h"
#include "platform/ui/PlatformOverlay.h"
#include "engine/io/Files.h"
#include "engine/io/JsonRead.h"

namespace platform {

std::shared_ptr<GameServices> GameServices::MakeLocal() { return std::make_shared<LocalGameServices>(); }

namespace {

int64_t NowMs() { return engine::WallClock::UtcNow().ToUnixMilliseconds(); }

// Puts a comma before each group of three digits counted from the right: 12345 has five digits, so
// at i = 2 three remain and the result is "12,345". The magnitude of a negative value is taken as
// -(value + 1) + 1 in unsigned arithmetic, because negating the lowest int64_t directly would
// overflow; -1234 gives 1233 + 1 = 1234, then "-1,234".
std::string Grouped(int64_t value) {
    std::string digits = std::to_string(value < 0 ? -(value + 1) + 1ULL : static_cast<uint64_t>(value));
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return value < 0 ? "-" + out : out;
}

// Returns a writable object inside the document. A missing section, or one of another type, is
// replaced by an empty object in memory, so even a load can add an empty section; it reaches the
// file with the next Save.
nlohmann::json& Section(nlohmann::json& doc, const char* key) {
    if (!doc.contains(key) || !doc[key].is_object()) doc[key] = nlohmann::json::object();
    return doc[key];
}

// The store's shape as the service reads it later, checked once at load: the first problem, naming
// the file and the key, or nothing.
std::string CheckStore(const nlohmann::json& doc, const std::string& file) {
    engine::JsonMembers m(doc, file);
    bool signedIn = false;
    m.Read("signedIn", signedIn);
    // Runs one check over each entry of a section and stops at the first bad one, wrapping the
    // entry's own error in a message that names its key. For a list the key is the index, such as
    // "0".
    auto entries = [&](const char* section, const nlohmann::json& list, auto&& check) {
        for (const auto& [key, value] : list.items()) {
            engine::JsonMembers e(value, file);
            check(e);
            if (!e.Ok()) return m.Fail(section, "holds a bad entry \"" + key + "\" (" + e.Error() + ")");
        }
    };
    if (const auto* a = m.Object("achievements")) {
        entries("achievements", *a, [](engine::JsonMembers& e) {
            // The values read here are thrown away; only whether they can be read as these types
            // matters.
            double percent = 0;
            int64_t ms = 0;
            e.Read("percent", percent);
            e.Read("reportedMs", ms);
        });
    }
    if (const auto* saved = m.Object("saved")) {
        entries("saved", *saved, [](engine::JsonMembers& e) {
            std::string text;
            double seconds = 0;
            int64_t ms = 0;
            e.Read("description", text);
            e.Read("playedSeconds", seconds);
            e.Read("modifiedMs", ms);
            e.Read("data", text);
        });
    }
    if (const auto* boards = m.Object("boards")) {
        for (const auto& [board, scores] : boards->items()) {
            // A board has to be a list before its scores can be checked, and the first board that
            // is not ends the loop.
            if (!scores.is_array()) {
                m.Fail("boards", "holds a board \"" + board + "\" that is no list of scores");
                break;
            }
            entries("boards", scores, [](engine::JsonMembers& e) {
                std::string user;
                int64_t value = 0;
                e.Read("userId", user);
                e.Read("value", value);
                // value serves again as a scratch variable, since the date is an int64_t as well.
                e.Read("dateMs", value);
            });
        }
    }
    return m.Error();
}

}  // namespace

LocalGameServices::LocalGameServices()
    : LocalGameServices(DataFile(Settings::String("/gameServices/storeFile", "game_services.json"))) {}

LocalGameServices::LocalGameServices(std::string storePath) : store(std::move(storePath)) {
    const std::string file = store.Path();
    auto loaded = store.Load([&file](const nlohmann::json& d) { return CheckStore(d, file); });
    // A failed load does not stop the service: the problem is kept as text and the document handed
    // back by the load is used either way.
    if (!loaded.ok) problem = loaded.problem;
    doc = std::move(loaded.doc);
}

LocalGameServices::~LocalGameServices() { *alive = false; }

// Delays work by the configured latency, read anew on each call. Work may capture this, because
// the weak pointer is tested first: once the service is destroyed the work is dropped, and a
// callback inside it is then not called.
void LocalGameServices::Later(std::function<void()> work) {
    std::weak_ptr<bool> live = alive;
    Dispatch::PostAfter(Settings::Number("/gameServices/latencySeconds", 0.1), [live, work = std::move(work)] {
        if (!live.expired()) work();
    });
}

// False means the change is not on disk. A read-only store gives the same result but no log line.
bool LocalGameServices::Save() {
    if (store.Save(doc)) return true;
    if (!engine::Files::IsReadOnly(store.Path())) engine::LogError("game services: the local store cannot be written");
    return false;
}

PlayerProfile LocalGameServices::LocalUser() const {
    if (!signedIn) return {};
    return {Settings::String("/gameServices/player/id", "local-player"), Settings::String("/gameServices/player/name", "Player"), false};
}

// Builds the list from the settings on each call, leaving out entries without a string id. A
// missing name becomes empty and a missing friend flag false.
std::vector<PlayerProfile> LocalGameServices::Players() const {
    std::vector<PlayerProfile> out;
    auto others = Settings::Value("/gameServices/otherPlayers");
    if (others.is_array())
        for (const auto& p : others)
            if (p.is_object() && p.contains("id") && p["id"].is_string()) {
                engine::JsonMembers m(p, "settings /gameServices/otherPlayers");
                out.push_back({p["id"], m.Get("name", ""), m.Get("friend", false)});
            }
    return out;
}

void LocalGameServices::AuthenticateSilently(std::function<void(SignInStatus)> done) {
    Later([this, done] {
        std::string mode = Settings::String("/gameServices/silentSignIn", "remembered");
        SignInStatus status = SignInStatus::Canceled;  // the player has to sign in by hand
        if (mode == "error") {
            status = SignInStatus::InternalError;
        } else if (mode == "always" || (mode == "remembered" && doc.value("signedIn", false))) {
            status = SignInStatus::Success;
        }
        // Worked out before signedIn is set, so that signing in again while signed in calls done
        // but raises no second event.
        bool changed = status == SignInStatus::Success && !signedIn;
        if (status == SignInStatus::Success) signedIn = true;
        if (done) done(status);
        if (changed) onSignedIn.Raise(true);
    });
}

void LocalGameServices::AuthenticateInteractive(std::function<void(bool)> done) {
    Later([this, done] {
        // A decider, when set, wins over the setting.
        bool ok = signInDecider ? signInDecider() : Settings::Flag("/gameServices/interactiveSignIn", true);
        bool changed = ok && !signedIn;
        if (ok) {
            signedIn = true;
            // Stored for the silent sign-in of a later start. The result of Save is not used: the
            // sign-in holds for this run even when the file cannot be written.
            doc["signedIn"] = true;
            Save();
        }
        if (done) done(ok);
        if (changed) onSignedIn.Raise(true);
    });
}

// The flag drops at once, so requests made right after this are refused, while listeners hear of
// it only after the latency.
void LocalGameServices::SignOut() {
    if (!signedIn) return;
    signedIn = false;
    doc["signedIn"] = false;
    Save();
    Later([this] { onSignedIn.Raise(false); });
}

void LocalGameServices::ReportProgress(const std::string& id, double percent, std::function<void(bool)> done) {
    // Written as percent >= 0 so that NaN is refused along with negative numbers.
    bool ok = signedIn && !id.empty() && percent >= 0;
    if (ok) {
        auto& a = Section(doc, "achievements");
        double before = a.contains(id) ? a[id].value("percent", 0.0) : 0.0;
        // With 60 stored, a report of 40 keeps 60 and a report of 130 is cut to 100. The report
        // time moves forward in both cases.
        a[id] = {{"percent", std::min(100.0, std::max(before, percent))}, {"reportedMs", NowMs()}};  // progress never goes back
        ok = Save();
    }
    Later([done, ok] {
        if (done) done(ok);
    });
}

void LocalGameServices::LoadAchievements(std::function<void(const std::vector<Achievement>&)> done) {
    Later([this, done] {
        std::vector<Achievement> list;
        // A signed-out player gets an empty list, the same answer as for a player with no
        // progress.
        if (signedIn) {
            for (auto& [id, a] : Section(doc, "achievements").items()) {
                double p = a.value("percent", 0.0);
                list.push_back({id, p, p >= 100.0, a.value("reportedMs", int64_t{0})});
            }
        }
        if (done) done(list);
    });
}

void LocalGameServices::ReportScore(int64_t score, const std::string& boardId, std::function<void(bool)> done) {
    bool ok = signedIn && !boardId.empty();
    if (ok) {
        auto& boards = Section(doc, "boards");
        if (!boards.contains(boardId) || !boards[boardId].is_array()) boards[boardId] = nlohmann::json::array();
        // Scores are added to the list and not replaced, even when lower than before: the all-time
        // best may be too old for a daily board, which then needs a newer, smaller score.
        boards[boardId].push_back({{"userId", LocalUser().id}, {"value", score}, {"dateMs", NowMs()}});
        ok = Save();
    }
    Later([done, ok] {
        if (done) done(ok);
    });
}

void LocalGameServices::LoadScores(const std::string& boardId, LeaderboardStart start, int rowCount,
                                   LeaderboardCollection collection, LeaderboardTimeSpan span,
                                   std::function<void(const LeaderboardData&)> done) {
    Later([this, boardId, start, rowCount, collection, span, done] {
        LeaderboardData data;
        data.boardId = boardId;
        if (!signedIn) {
            data.status = UIStatus::NotAuthorized;
            if (done) done(data);
            return;
        }
        const int64_t now = NowMs();
        // The spans are rolling windows back from now, not calendar days or weeks; -1 switches the
        // age test off for AllTime.
        const int64_t window = span == LeaderboardTimeSpan::Daily ? 86'400'000LL
                             : span == LeaderboardTimeSpan::Weekly ? 7 * 86'400'000LL : -1;
        auto players = Players();
        const std::string me = LocalUser().id;
        // Social keeps the local player and those marked as friends in the settings.
        auto included = [&](const std::string& user) {
            if (collection == LeaderboardCollection::Public || user == me) return true;
            return std::any_of(players.begin(), players.end(), [&](const PlayerProfile& p) { return p.id == user && p.isFriend; });
        };
        std::map<std::string, ScoreRow> best;  // each player's best score in the window
        auto consider = [&](const std::string& user, int64_t value, int64_t date) {
            // On a daily board a score 25 hours old is 90,000,000 ms back, beyond 86,400,000, and
            // is dropped.
            if (!included(user) || (window >= 0 && now - date > window)) return;
            auto it = best.find(user);
            // The rank stays 0 until the rows are sorted. The strict comparison keeps the earlier
            // entry, with its date, when a player repeats a score.
            if (it == best.end() || value > it->second.value) best[user] = {user, value, 0, date, Grouped(value)};
        };
        auto& boards = Section(doc, "boards");
        if (boards.contains(boardId) && boards[boardId].is_array())
            for (const auto& s : boards[boardId]) consider(s.value("userId", ""), s.value("value", int64_t{0}), s.value("dateMs", int64_t{0}));
        auto others = Settings::Value("/gameServices/otherPlayers");
        if (others.is_array())
            for (const auto& p : others)
                if (p.is_object() && p.contains("scores") && p["scores"].is_object() && p["scores"].contains(boardId)) {
                    engine::JsonMembers m(p, "settings /gameServices/otherPlayers");
                    // Scores from the settings carry no date, so they count as made now and fall
                    // inside each window. A value that cannot be read as an integer is passed
                    // over.
                    if (auto value = engine::JsonAs<int64_t>(p["scores"][boardId])) consider(m.Get("id", ""), *value, now);
                }
        std::vector<ScoreRow> rows;
        for (auto& [_, r] : best) rows.push_back(r);
        // Rows arrive ordered by user id from the map, and the stable sort keeps that order among
        // equal values. Ties still get separate ranks, such as 1 and 2.
        std::stable_sort(rows.begin(), rows.end(), [](const ScoreRow& a, const ScoreRow& b) { return a.value > b.value; });
        for (size_t i = 0; i < rows.size(); ++i) {
            rows[i].rank = static_cast<int64_t>(i + 1);
            // Taken from the full ranking before the cut below, so it is there even if the
            // player's row is not among those returned.
            if (rows[i].userId == me) data.playerScore = rows[i];
        }
        data.approximateCount = static_cast<int64_t>(rows.size());
        size_t first = 0;
        // A negative count becomes 0: no rows come back, but the result is still valid with the
        // count and the player's score.
        const size_t count = static_cast<size_t>(std::max(0, rowCount));
        // Without a score of the player there is nothing to centre on, and the rows start from the
        // top.
        if (start == LeaderboardStart::PlayerCentered && data.playerScore && count > 0) {
            size_t mine = static_cast<size_t>(data.playerScore->rank - 1);
            // Puts the player in the middle, then shifts the page back if it runs past the end.
            // With 10 rows, a count of 5 and rank 9, mine is 8 and first is 8 - 2 = 6; 6 + 5
            // exceeds 10, so first becomes 5 and ranks 6 to 10 are returned.
            first = mine > count / 2 ? mine - count / 2 : 0;
            if (first + count > rows.size()) first = rows.size() > count ? rows.size() - count : 0;
        }
        for (size_t i = first; i < rows.size() && i < first + count; ++i) data.rows.push_back(rows[i]);
        data.valid = true;
        data.status = UIStatus::Valid;
        if (done) done(data);
    });
}

void LocalGameServices::LoadUsers(const std::vector<std::string>& ids, std::function<void(const std::vector<PlayerProfile>&)> done) {
    Later([this, ids, done] {
        std::vector<PlayerProfile> found;
        auto players = Players();
        if (signedIn) players.push_back(LocalUser());
        // The result follows the order of the ids. Unknown ids are left out, so it may be shorter
        // than the request, and an id asked for twice appears twice.
        for (const auto& id : ids)
            for (const auto& p : players)
                if (p.id == id) found.push_back(p);
        if (done) done(found);
    });
}

// Shows one screen at a time. Refusals are answered through Later without touching the open screen
// or its callback; an accepted request keeps its callback in screenDone until CloseScreen.
void LocalGameServices::OpenScreen(GameServicesScreen s, std::function<void(UIStatus)> done) {
    if (!signedIn) {
        Later([done] {
            if (done) done(UIStatus::NotAuthorized);
        });
        return;
    }
    if (screen) {
        Later([done] {
            if (done) done(UIStatus::UiBusy);
        });
        return;
    }
    screen = s;
    screenDone = std::move(done);
    PlatformOverlay::InstallIfWindowed();
    std::weak_ptr<bool> live = alive;
    Dispatch::EveryFrame([this, live] {
        // Ends the per-frame work when the service is gone or the screen was closed from
        // elsewhere; live has to be tested before screen, which belongs to the service.
        if (live.expired() || !screen) return false;
        screen->openFor += engine::Time::unscaledDeltaTime;
        // With the overlay up the screen waits for its Close button, as on the phone.
        if (!PlatformOverlay::Instance() && screen->openFor + 1e-9 >= Settings::Number("/gameServices/screenSeconds", 2.0))
            CloseScreen();
        // CloseScreen above empties screen, so this turns false in the same frame.
        return screen.has_value();
    });
}

// Returns false when no screen is open. Both the screen and its callback are cleared before the
// answer is posted, so the callback can open the next screen without getting UiBusy.
bool LocalGameServices::CloseScreen() {
    if (!screen) return false;
    screen.reset();
    auto done = std::move(screenDone);
    screenDone = {};
    // Goes out without the latency and captures only the callback, so it does not depend on the
    // service still being there.
    Dispatch::Post([done] {
        if (done) done(UIStatus::Valid);
    });
    return true;
}

void LocalGameServices::ShowAchievementsUI(std::function<void(UIStatus)> done) {
    OpenScreen({GameServicesScreen::Kind::Achievements, "", 0}, std::move(done));
}

void LocalGameServices::ShowLeaderboardUI(const std::string& boardId, std::function<void(UIStatus)> done) {
    auto kind = boardId.empty() ? GameServicesScreen::Kind::AllLeaderboards : GameServicesScreen::Kind::Leaderboard;
    OpenScreen({kind, boardId, 0}, std::move(done));
}

// The source and the conflict policy play no part, as the store holds a single copy of each game.
// Unlike the score and achievement loads, this one needs a callback that is set.
void LocalGameServices::OpenSavedGame(const std::string& filename, SavedGameSource, ConflictPolicy,
                                      std::function<void(SavedGameStatus, const SavedGameMetadata&)> done) {
    Later([this, filename, done] {
        SavedGameMetadata meta;
        meta.filename = filename;
        if (!signedIn) return done(SavedGameStatus::AuthenticationError, meta);
        if (filename.empty()) return done(SavedGameStatus::BadInputError, meta);
        auto& saved = Section(doc, "saved");
        // An unknown name also opens with Success, with empty metadata; the entry itself is
        // created by the first commit.
        if (saved.contains(filename)) {
            const auto& s = saved[filename];
            meta.description = s.value("description", "");
            meta.totalPlaySeconds = s.value("playedSeconds", 0.0);
            meta.lastModifiedMs = s.value("modifiedMs", int64_t{0});
        }
        meta.isOpen = true;
        done(SavedGameStatus::Success, meta);
    });
}

void LocalGameServices::ReadSavedGame(const SavedGameMetadata& game,
                                      std::function<void(SavedGameStatus, const std::vector<uint8_t>&)> done) {
    Later([this, game, done] {
        if (!signedIn) return done(SavedGameStatus::AuthenticationError, {});
        if (!game.isOpen) return done(SavedGameStatus::BadInputError, {});
        auto& saved = Section(doc, "saved");
        std::vector<uint8_t> bytes;
        // A game that was opened but not yet committed reads as Success with no bytes, while data
        // that is not valid Base64 gives InternalError.
        if (saved.contains(game.filename)) {
            auto decoded = engine::Crypto::Base64Decode(saved[game.filename].value("data", ""));
            if (!decoded) return done(SavedGameStatus::InternalError, {});
            bytes = std::move(*decoded);
        }
        done(SavedGameStatus::Success, bytes);
    });
}

void LocalGameServices::CommitSavedGame(const SavedGameMetadata& game, const SavedGameUpdate& update,
                                        const std::vector<uint8_t>& data,
                                        std::function<void(SavedGameStatus, const SavedGameMetadata&)> done) {
    // Starts from the caller's metadata, not the stored one, so fields the update leaves unset
    // keep the caller's values.
    SavedGameMetadata meta = game;
    SavedGameStatus status = SavedGameStatus::Success;
    if (!signedIn) {
        status = SavedGameStatus::AuthenticationError;
    } else if (!game.isOpen || game.filename.empty()) {
        status = SavedGameStatus::BadInputError;
    } else {
        if (update.description) meta.description = *update.description;
        if (update.totalPlaySeconds) meta.totalPlaySeconds = *update.totalPlaySeconds;
        meta.lastModifiedMs = NowMs();
        // A commit closes the game; another one needs a fresh OpenSavedGame or it gets
        // BadInputError.
        meta.isOpen = false;
        // A copy of the whole document, so that a failed write can be undone. Memory then matches
        // the state before the commit, and the caller gets its own metadata back, still open for
        // another try.
        nlohmann::json before = doc;
        Section(doc, "saved")[game.filename] = {{"data", engine::Crypto::Base64Encode(data)},
                                                {"description", meta.description},
                                                {"playedSeconds", meta.totalPlaySeconds},
                                                {"modifiedMs", meta.lastModifiedMs}};
        if (!Save()) {
            doc = std::move(before);
            meta = game;
            status = SavedGameStatus::InternalError;
        }
    }
    Later([done, status, meta] {
        if (done) done(status, meta);
    });
}

void LocalGameServices::DeleteSavedGame(const SavedGameMetadata& game) {
    if (!signedIn) return;
    auto& saved = Section(doc, "saved");
    // erase returns the number of entries removed, so an unknown name causes no write.
    if (saved.erase(game.filename)) Save();
}

}  // namespace platform
