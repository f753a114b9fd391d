#pragma once

#include <functional>
#include <optional>

#include "platform/JsonFile.h"
#include "platform/games/GameServices.h"

namespace platform {

// One of the services' own screens as the UI layer draws it (GameServicesView is the seam).
struct GameServicesScreen {
    enum class Kind { Achievements, Leaderboard, AllLeaderboards } kind = Kind::Achievements;
    std::string boardId;
    double openFor = 0;  // unscaled seconds
};

// The local game services: the player of "/gameServices/player", the other players of
// "/gameServices/otherPlayers" (with optional "friend" and "scores"), everything else kept in
// the store file "/gameServices/storeFile" in the data folder. Callbacks come after
// "/gameServices/latencySeconds". Screens close by CloseScreen, or by themselves after
// "/gameServices/screenSeconds" when no UI keeps them (headless).
class LocalGameServices : public GameServices {
public:
    LocalGameServices();
    explicit LocalGameServices(std::string storePath);
    ~LocalGameServices() override;

    void AuthenticateSilently(std::function<void(SignInStatus)> done) override;
    void AuthenticateInteractive(std::function<void(bool)> done) override;
    void SignOut() override;
    bool IsAuthenticated() const override { return signedIn; }
    PlayerProfile LocalUser() const override;

    void ReportProgress(const std::string& achievementId, double percent, std::function<void(bool)> done) override;
    void LoadAchievements(std::function<void(const std::vector<Achievement>&)> done) override;
    void ShowAchievementsUI(std::function<void(UIStatus)> done) override;

    void ReportScore(int64_t score, const std::string& boardId, std::function<void(bool)> done) override;
    void SetDefaultLeaderboard(const std::string& boardId) override { defaultBoard = boardId; }
    void ShowLeaderboardUI(const std::string& boardId, std::function<void(UIStatus)> done) override;
    void LoadScores(const std::string& boardId, LeaderboardStart start, int rowCount, LeaderboardCollection collection,
                    LeaderboardTimeSpan span, std::function<void(const LeaderboardData&)> done) override;
    void LoadUsers(const std::vector<std::string>& ids, std::function<void(const std::vector<PlayerProfile>&)> done) override;

    void OpenSavedGame(const std::string& filename, SavedGameSource source, ConflictPolicy policy,
                       std::function<void(SavedGameStatus, const SavedGameMetadata&)> done) override;
    void ReadSavedGame(const SavedGameMetadata& game, std::function<void(SavedGameStatus, const std::vector<uint8_t>&)> done) override;
    void CommitSavedGame(const SavedGameMetadata& game, const SavedGameUpdate& update, const std::vector<uint8_t>& data,
                         std::function<void(SavedGameStatus, const SavedGameMetadata&)> done) override;
    void DeleteSavedGame(const SavedGameMetadata& game) override;

    // ---- screens and sign-in, for the UI layer and tests ----
    const GameServicesScreen* Screen() const { return screen ? &*screen : nullptr; }
    bool CloseScreen();
    void SetSignInDecider(std::function<bool()> decider) { signInDecider = std::move(decider); }
    const std::string& DefaultLeaderboard() const { return defaultBoard; }
    const std::string& Problem() const { return problem; }
    const std::string& StorePath() const { return store.Path(); }

private:
    void Later(std::function<void()> work);
    bool Save();
    std::vector<PlayerProfile> Players() const;
    void OpenScreen(GameServicesScreen s, std::function<void(UIStatus)> done);

    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    JsonFile store;
    nlohmann::json doc;
    bool signedIn = false;
    std::string defaultBoard;
    std::optional<GameServicesScreen> screen;
    std::function<void(UIStatus)> screenDone;
    std::function<bool()> signInDecider;
    std::string problem;
};

}  // namespace platform
