#pragma once

#include "missions/MissionsSystem.h"

#include "engine/event/Event.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {
class Transform;
}

namespace vg {

class DownloadCache;

// The game's missions: the missions engine with the game's grants, started as a component on
// the app root. It reads the packaged "missions.json" (or the last accepted download of it),
// loads "user-missions", counts the start-up, evaluates, and from then on applies queued stat
// changes every few seconds, takes in remote updates and writes the save when marked.
//
// Around the missions:
// - `StartRound` / `EndRound`: the run manager starts a round at a run's launch, the HUD ends it
//   when the game-over screen opens (neither while a replay plays).
// - The game reports no progressive stats (the engine's hook stays empty); the run's totals reach
//   the stats when its round ends.
// - The missions screen, its button and the intro cards live in src/screens/missions.
class GruvelMissions : public engine::Component {
public:
    static void Describe(engine::Fields<GruvelMissions>&) {}

    // Adds 1 to a stat (queued while the missions engine runs).
    static void AddStat(const std::string& key);
    // The stat, saturated to 32 bits; 0 for a stat never counted.
    static int GetStat(const std::string& key);
    // One use of a vehicle ability (0 to 3 count) or a crash effect (1 to 4 count).
    static void UseAbility(int ability);
    static void UseCrashEffect(int effect);
    // The stats the statistics ticker shows, in the stats map's order (none until it exists).
    static std::vector<std::string> GetStatTickerStats() { return tickerStats; }

    // The destructible-prop categories: category -> template names, and a name's category.
    struct DestructiblesMapping {
        std::map<std::string, std::vector<std::string>> structure;
        std::map<std::string, std::string> mapping;
    };
    // Reads "destructibles_map"; entries that are not lists are skipped; none when not an object.
    static std::optional<DestructiblesMapping> ReadDestructiblesMapping(const std::string& text);
    // A destroyed or shot prop part: its prop counted once, by the category of its template.
    static void AddDestructible(engine::Transform& hit);
    static inline std::optional<DestructiblesMapping> destructablesMapping;
    // Props broken in the round in progress, by category; folded into the stats at its end.
    static inline std::map<std::string, int32_t> destructablesRunningScore;

    static void Reset();
    // The missions component on the app root.
    static void Create();
    static GruvelMissions* instance() { return published.Get(); }
    // The engine, when the component runs with a usable configuration.
    static missions::MissionsSystem* System();

    static void StartRound();
    static void EndRound();

    // Whether a downloaded configuration may replace the one in use: newer "updated", this app
    // strictly above its "minimum-version", and different text.
    static bool AcceptsUpdate(const missions::MissionsConfig& inUse, const missions::MissionsConfig& candidate,
                              const missions::AppVersion& app);
    // Takes in a downloaded text; false (and nothing changed) when refused.
    bool OfferUpdate(const std::string& text);
    // Asks the master configuration for the update address and fetches it through the cache.
    void CheckForUpdate();
    // Fetches the missions file at `uri` through the "missions" cache and offers it; `done` hears
    // whether it was taken in.
    void FetchUpdate(const std::string& uri, std::function<void(bool)> done = {});
    // When the next update check is due (UTC): an hour after a check that brought nothing usable,
    // at the cached copy's expiry (five minutes at the least) after one that brought a file.
    engine::DateTime NextCheck() const { return nextCheck_; }
    // The engine's clock (the session's calendar), or the wall clock before the engine exists.
    engine::DateTime Now() const;

    // Parses the packaged configuration on a pool worker (the splash, before the game root is
    // set up), so that the start-up takes the parsed copy instead of parsing on its frame. A start
    // that comes first, or with another text, parses its own.
    static void ParsePackagedAhead();
    // Starts the engine from the texts and files given (the component's start-up, and tests).
    // `cached` is the last downloaded configuration, if any.
    bool Start(const std::optional<std::string>& packaged, const std::optional<std::string>& cached,
               const std::string& savePath);

    static constexpr const char* MissionsFilename = "missions.json";
    static constexpr const char* UserFileName = "user-missions";
    static constexpr const char* CacheName = "missions";

    static inline std::vector<std::string> tickerStats;
    // A mission reward granted: coins, and metres of distance.
    static inline engine::Event<int32_t> onAddMissionCoins, onAddMissionMiles;

    void Awake() override;
    void Update() override;
    void OnApplicationPause(bool paused) override;
    void OnApplicationQuit() override;
    void OnDestroy() override;

    // Called with the new configuration after a remote update is taken in.
    std::function<void()> onChangedMissionsConfig;

private:
    class Engine;
    void SwapPending();

    std::shared_ptr<Engine> engine_;
    std::optional<missions::MissionsConfig> pending_;
    std::shared_ptr<DownloadCache> cache_;
    engine::DateTime nextCheck_;
    engine::Subscription destructibleCounted_;

    static inline engine::Ref<GruvelMissions> published;
    // Counts kept before (or without) the component.
    static inline std::map<std::string, int> stats;
};

}  // namespace vg
