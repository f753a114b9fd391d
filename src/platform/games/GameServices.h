/*
 * Defines the interface for sign-in, achievements, leaderboards and saved games, with the plain
 * data types its calls hand back. Requests return nothing: results arrive through the done
 * callbacks, and onSignedIn tells of changes in the sign-in. Saved games need an order of calls:
 * OpenSavedGame gives metadata marked open, which ReadSavedGame and CommitSavedGame then take.
 * MakeLocal gives the implementation that keeps its data in a local store.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/event/Event.h"

namespace platform {

enum class SignInStatus { Success, InternalError, Canceled };

// Status codes of the services' own screens and of score loading, numbered as the SDK does.
enum class UIStatus : int {
    // Valid is the only positive code, so the sign tells success from failure.
    Valid = 1, InternalError = -2, NotAuthorized = -3, VersionUpdateRequired = -4, Timeout = -5,
    UserClosedUI = -6, UiBusy = -12,
};

enum class LeaderboardStart { TopScores = 1, PlayerCentered = 2 };
enum class LeaderboardCollection { Public = 1, Social = 2 };  // Social: friends
enum class LeaderboardTimeSpan { Daily = 1, Weekly = 2, AllTime = 3 };

struct PlayerProfile {
    std::string id;
    std::string userName;
    bool isFriend = false;
};

struct Achievement {
    std::string id;
    // From 0 to 100; completed is derived from it and holds at 100.
    double percentCompleted = 0;
    bool completed = false;
    int64_t lastReportedMs = 0;  // Unix milliseconds
};

struct ScoreRow {
    std::string userId;
    int64_t value = 0;
    int64_t rank = 0;  // 1 for the best
    int64_t dateMs = 0;
    std::string formattedValue;  // as the service shows it: "12,345"
};

struct LeaderboardData {
    std::string boardId;
    // Stays false, with rows empty, when the load is refused; status then gives the reason.
    bool valid = false;
    UIStatus status = UIStatus::InternalError;
    std::vector<ScoreRow> rows;  // in rank order
    // The local player's own row with its rank, filled even when it falls outside the requested
    // rows; empty when the player has no score in the span.
    std::optional<ScoreRow> playerScore;
    // Counts the ranked players, not just the rows handed back.
    int64_t approximateCount = 0;
};

enum class SavedGameStatus : int { Success = 1, TimeoutError = -1, InternalError = -2, AuthenticationError = -3, BadInputError = -4 };
enum class SavedGameSource { ReadCacheOrNetwork = 1, ReadNetworkOnly = 2 };
enum class ConflictPolicy { UseLongestPlaytime = 1, UseOriginal = 2, UseUnmerged = 3, UseMostRecentlySaved = 4 };

struct SavedGameMetadata {
    std::string filename;
    std::string description;
    double totalPlaySeconds = 0;
    int64_t lastModifiedMs = 0;
    // Set by OpenSavedGame and cleared by a successful commit; reading or committing while it is
    // false gives BadInputError.
    bool isOpen = false;
};

struct SavedGameUpdate {
    // An unset field keeps the value from the metadata passed to the commit, while an empty string
    // does replace the description.
    std::optional<std::string> description;
    std::optional<double> totalPlaySeconds;
};

// Game services: the player's sign-in, achievements in percent, leaderboards, profiles, saved
// games and the services' own screens. Every callback comes on the main thread in a later frame.
class GameServices {
public:
    virtual ~GameServices() = default;
    static std::shared_ptr<GameServices> MakeLocal();

    virtual void AuthenticateSilently(std::function<void(SignInStatus)> done) = 0;
    virtual void AuthenticateInteractive(std::function<void(bool)> done) = 0;
    virtual void SignOut() = 0;
    virtual bool IsAuthenticated() const = 0;
    // An empty profile while signed out.
    virtual PlayerProfile LocalUser() const = 0;

    // percent is the total reached so far, not a step to add; a value below the stored one does
    // not lower it.
    virtual void ReportProgress(const std::string& achievementId, double percent, std::function<void(bool)> done) = 0;
    virtual void LoadAchievements(std::function<void(const std::vector<Achievement>&)> done) = 0;
    virtual void ShowAchievementsUI(std::function<void(UIStatus)> done) = 0;

    virtual void ReportScore(int64_t score, const std::string& boardId, std::function<void(bool)> done) = 0;
    virtual void SetDefaultLeaderboard(const std::string& boardId) = 0;
    // An empty id shows every board.
    virtual void ShowLeaderboardUI(const std::string& boardId, std::function<void(UIStatus)> done) = 0;
    virtual void LoadScores(const std::string& boardId, LeaderboardStart start, int rowCount,
                            LeaderboardCollection collection, LeaderboardTimeSpan span,
                            std::function<void(const LeaderboardData&)> done) = 0;
    virtual void LoadUsers(const std::vector<std::string>& ids, std::function<void(const std::vector<PlayerProfile>&)> done) = 0;

    virtual void OpenSavedGame(const std::string& filename, SavedGameSource source, ConflictPolicy policy,
                               std::function<void(SavedGameStatus, const SavedGameMetadata&)> done) = 0;
    virtual void ReadSavedGame(const SavedGameMetadata& game,
                               std::function<void(SavedGameStatus, const std::vector<uint8_t>&)> done) = 0;
    virtual void CommitSavedGame(const SavedGameMetadata& game, const SavedGameUpdate& update, const std::vector<uint8_t>& data,
                                 std::function<void(SavedGameStatus, const SavedGameMetadata&)> done) = 0;
    // Has no callback, so the caller does not learn whether anything was deleted.
    virtual void DeleteSavedGame(const SavedGameMetadata& game) = 0;

    engine::Event<bool> onSignedIn;  // true when signed in, false when signed out
};

}  // namespace platform
