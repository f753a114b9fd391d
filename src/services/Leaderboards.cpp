/*
 * Translates the game's leaderboard names into platform ids and forwards score reports, the
 * leaderboard screen and score queries. Board does the lookup for each request, and an unknown
 * name ends the request quietly, without calling back. GetScores chains two platform requests,
 * first the rows and then the players' names, and sends the joined result through Deliver. The
 * result of a score report goes straight to the caller without that hop.
 */
#include "services/Leaderboards.h"

#include <memory>

#include "core/Global.h"
#include "platform/Services.h"
#include "platform/games/GameServices.h"
#include "services/GameServicesConfig.h"
#include "services/GameServicesManager.h"

namespace vg {

namespace {
platform::GameServices& Platform() { return platform::Services::Get<platform::GameServices>(); }

// The pointer leads into the loaded configuration and dies with GameServicesConfig::Reset, so use
// it at once and do not store it.
const GameServicesConfig::Leaderboard* Board(const std::string& name) {
    const auto& boards = GameServicesConfig::instance().leaderboards;
    auto it = boards.find(name);
    return it == boards.end() ? nullptr : &it->second;
}

platform::LeaderboardTimeSpan Span(GKLeaderboardTimeScope scope) {
    switch (scope) {
        case GKLeaderboardTimeScope::Today: return platform::LeaderboardTimeSpan::Daily;
        case GKLeaderboardTimeScope::Week: return platform::LeaderboardTimeSpan::Weekly;
        // Leaves the switch to share the return below, which also covers a value outside the enum.
        case GKLeaderboardTimeScope::AllTime: break;
    }
    return platform::LeaderboardTimeSpan::AllTime;
}

// Hands a result to the main thread through the root's waiter (directly when there is no root).
void Deliver(std::function<void()> callback) {
    if (!Global::instance) {
        callback();
        return;
    }
    // Created and released straight away: there is nothing to wait for, only the change of thread
    // is wanted.
    auto waiter = Global::CreateWaiter(std::move(callback));
    Global::ReleaseWaiter(waiter);
}
}  // namespace

void Leaderboards::ReportScore(const std::string& leaderboardId, int64_t score, bool setAsDefault,
                               std::function<void(bool)> onComplete) {
    const auto* board = Board(leaderboardId);
    if (!board) return;
    // The wrapper lets callers pass no callback, since calling an empty std::function would throw.
    Platform().ReportScore(score, board->gpgsID, [onComplete](bool ok) {
        if (onComplete) onComplete(ok);
    });
    // Does not wait for the report, so the default is requested even if the report later fails.
    if (setAsDefault) Platform().SetDefaultLeaderboard(board->gpgsID);
}

void Leaderboards::Show(const std::string& leaderboardId) {
    const auto* board = Board(leaderboardId);
    if (!board) return;
    if (GameServicesManager::UserSignedIn()) {
        Platform().ShowLeaderboardUI(board->gpgsID, [](platform::UIStatus status) {
            if (status == platform::UIStatus::NotAuthorized) GameServicesManager::SignOut();
        });
    }
    Platform().ShowLeaderboardUI("", nullptr);
}

void Leaderboards::GetScores(const std::string& leaderboardId, bool friendsOnly, GKLeaderboardTimeScope timeScope, int /*skip*/,
                             int limit, std::function<void(std::optional<std::vector<LeaderboardScore>>)> onResult) {
    const auto* board = Board(leaderboardId);
    if (!board) return;
    // Owns the caller's function and is copied into the callbacks below, so it outlives this call.
    auto finish = [onResult](std::optional<std::vector<LeaderboardScore>> rows) {
        Deliver([onResult, rows = std::move(rows)] {
            if (onResult) onResult(rows);
        });
    };
    Platform().LoadScores(
        board->gpgsID, platform::LeaderboardStart::TopScores, limit,
        friendsOnly ? platform::LeaderboardCollection::Social : platform::LeaderboardCollection::Public, Span(timeScope),
        [finish](const platform::LeaderboardData& data) {
            // A failed load gives the caller no list at all, while a valid board without rows goes
            // on and ends as an empty list.
            if (!data.valid) {
                finish(std::nullopt);
                return;
            }
            std::vector<std::string> ids;
            for (const auto& row : data.rows) ids.push_back(row.userId);
            // The data is only borrowed for this callback, so the rows are copied into shared
            // storage that the name request can hold on to.
            auto rows = std::make_shared<std::vector<platform::ScoreRow>>(data.rows);
            Platform().LoadUsers(ids, [finish, rows](const std::vector<platform::PlayerProfile>& profiles) {
                std::map<std::string, std::string> names;
                for (const auto& p : profiles) names[p.id] = p.userName;
                std::vector<LeaderboardScore> out;
                out.reserve(rows->size());
                // Walks the rows, not the profiles, so the ranking keeps its order and length
                // however many profiles come back.
                for (const auto& row : *rows) {
                    LeaderboardScore score;
                    score.rank = row.rank;
                    score.value = row.value;
                    score.formattedValue = row.formattedValue;
                    score.player.id = row.userId;
                    auto it = names.find(row.userId);
                    // A player without a profile, or with an empty name, is shown by id: row "p7"
                    // with the name "" displays "p7".
                    score.player.displayName = it != names.end() && !it->second.empty() ? it->second : row.userId;
                    out.push_back(std::move(score));
                }
                finish(std::move(out));
            });
        });
}

}  // namespace vg
