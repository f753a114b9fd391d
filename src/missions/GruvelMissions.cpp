/*
 * Ties the missions engine to the running game: it passes game events on as stats, writes rewards
 * to the game's save and keeps the configuration current. Start chooses between the packaged text
 * and the last download, loads the user's state and evaluates once; Update then drives the engine.
 * A downloaded file travels from CheckForUpdate through FetchUpdate and OfferUpdate into pending_,
 * and SwapPending puts it in use from a later Update that applied no stat changes. Static entry
 * points reach the engine through System(), and AddStat and GetStat use a static map while that is
 * null. Broken props gather in a static tally until ApplySessionStats folds them into the stats.
 */
#include "missions/GruvelMissions.h"

#include "services/Analytics.h"

#include "core/DownloadCache.h"
#include "core/Global.h"
#include "core/TavrelIO.h"
#include "data/GameData.h"
#include "engine/core/Log.h"
#include "engine/crypto/Crypto.h"
#include "engine/device/Device.h"
#include "engine/resources/Resources.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/time/Time.h"
#include "engine/threads/ThreadPool.h"
#include "engine/time/WallClock.h"
#include "services/Analytics.h"
#include "services/CloudConfig.h"
#include "world/BaseProp.h"
#include "world/hazards/Destructible.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <future>

namespace vg {

using missions::MissionsConfig;

// The engine with the game's grants.
class GruvelMissions::Engine : public missions::MissionsSystem {
protected:
    // Each grant is written to the game's save at once, so mission coins never wait on another save.
    void GrantDigitalProduct(const std::string& rewardId, int32_t qty) override {
        // Without a loaded save there is nowhere to put the grant, so it is logged and dropped;
        // nothing here keeps it for later.
        if (!GameData::current) {
            engine::LogError("missions: a reward came before the game's save was loaded: " + rewardId);
            return;
        }
        // Any other reward id returns before the save and the events. The quantity of "miles"
        // becomes a float, which holds whole numbers exactly only up to 16,777,216.
        if (rewardId == "coins") GameData::AddMissionCoins(qty);
        else if (rewardId == "miles") GameData::AddDistanceFromReward(static_cast<float>(qty));
        else return;
        // The save comes before the events, so listeners run after the new totals have been handed
        // to it.
        GameData::Save(false);
        if (rewardId == "coins") onAddMissionCoins.Raise(qty);
        else onAddMissionMiles.Raise(qty);
    }

    // The run just ended, from the game's run counters (distances in millimetres), and the props
    // it broke by category. The engine skips additions of 0.
    void ApplySessionStats() override {
        IncrementStat("distance_travelled", Millis(GameData::travelledDistance));
        IncrementStat("distance_thrown", Millis(GameData::CountedThrownDistance()));
        IncrementStat("height_thrown", Millis(GameData::thrownHeight));
        IncrementStat("car_flips", GameData::carFlips);
        IncrementStat("trees_hit", GameData::treesHit);
        IncrementStat("coins_collected", GameData::coinsCollected);
        // The category becomes part of the stat name: 3 broken props of category "fence" add 3 to
        // "destructible_fence".
        for (const auto& [category, count] : destructablesRunningScore) IncrementStat("destructible_" + category, count);
        // Emptied here so that the next round does not add the same props again.
        destructablesRunningScore.clear();
    }

    // Works in double and cuts toward zero: 12.5 metres give 12500. The clamp keeps the result
    // within 32 bits, so anything above 2147483.647 metres, infinity included, gives 2147483647.
    static int64_t Millis(float metres) {
        double v = static_cast<double>(metres) * 1000.0;
        // Only NaN differs from itself. The clamp would let it through, and casting it to an
        // integer is undefined.
        if (!(v == v)) return 0;
        return static_cast<int64_t>(std::clamp(v, -2147483648.0, 2147483647.0));
    }
};

namespace {

// An asset that exists but is empty gives an empty text, not nullopt, so callers that need content
// test for both.
std::optional<std::string> PackagedText(const std::string& path) {
    if (!engine::Resources::IsValidPath(path) || !engine::Resources::Exists(path)) return std::nullopt;
    auto asset = engine::Resources::Load<engine::TextAsset>(path);
    if (!asset) return std::nullopt;
    return asset->Text();
}

std::optional<std::string> PackagedConfigText() {
    auto root = Global::ResourceRoot().value_or("");
    auto packaged = PackagedText(root + "/" + GruvelMissions::MissionsFilename);
    // The name without extension is tried only when the first asset could not be read; an empty
    // "missions.json" still wins.
    return packaged ? packaged : PackagedText(root + "/missions");
}

// The packaged configuration parsed ahead on a pool worker, with the text it came from.
struct ParsedAhead {
    std::string text;
    std::optional<MissionsConfig> config;
    std::string error;
};
// The worker fulfils the promise and does not touch this handle. ParsePackagedAhead sets it and
// ParsePackaged clears it without a lock, so those two must not run at the same time.
std::shared_future<std::shared_ptr<ParsedAhead>>& Ahead() {
    static std::shared_future<std::shared_ptr<ParsedAhead>> ahead;
    return ahead;
}

// The configuration of `text` and the parse's error: the copy parsed ahead when it is ready and
// of the same text (taken, so it is used once), else parsed here.
std::optional<MissionsConfig> ParsePackaged(const std::string& text, std::string& error) {
    auto& ahead = Ahead();
    // Waiting zero seconds polls without blocking, so an unfinished parse is not waited for.
    // valid() must come first, because waiting on an empty future is undefined.
    if (ahead.valid() && ahead.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        std::shared_ptr<ParsedAhead> parsed = ahead.get();
        ahead = {};
        // A failed parse of the same text is also answered from here, with its stored error, and
        // is not tried again. A copy of another text is already dropped by now.
        if (parsed && parsed->text == text) {
            error = parsed->error;
            return std::move(parsed->config);
        }
    }
    return MissionsConfig::Parse(text, &error);
}

}  // namespace

// A count made while System() is null goes to the static map, and GetStat reads that map only
// under the same condition.
void GruvelMissions::AddStat(const std::string& key) {
    if (auto* sys = System()) sys->IncrementStat(key, 1);
    else ++stats[key];
}

void GruvelMissions::UseAbility(int ability) {
    static const char* const keys[] = {"used_powerup_missiles", "used_powerup_shield", "used_powerup_armor",
                                       "used_powerup_lmg"};
    // The range test guards the table index; other numbers count nothing.
    if (ability >= 0 && ability < 4) AddStat(keys[ability]);
}

void GruvelMissions::UseCrashEffect(int effect) {
    static const char* const keys[] = {"used_powerup_hamsterball", "used_powerup_lowgravity",
                                       "used_powerup_rocketpack", "used_powerup_bombboost"};
    // Effects are numbered from 1, so effect 1 takes the first key and effect 0 counts nothing.
    if (effect >= 1 && effect <= 4) AddStat(keys[effect - 1]);
}

int GruvelMissions::GetStat(const std::string& key) {
    if (auto* sys = System()) return missions::SaturateToInt32(sys->GetStat(key).value_or(0));
    // Uses find, because reading with [] would add an entry for each unknown key.
    auto it = stats.find(key);
    return it == stats.end() ? 0 : it->second;
}

// Clears only static state; the engine, its configuration and its save stay as they are. Without a
// mapping AddDestructible counts no props until one is set again.
void GruvelMissions::Reset() {
    stats.clear();
    tickerStats.clear();
    destructablesMapping.reset();
    destructablesRunningScore.clear();
}

std::optional<GruvelMissions::DestructiblesMapping> GruvelMissions::ReadDestructiblesMapping(const std::string& text) {
    // With exceptions turned off, broken text gives a discarded value, which fails the object test
    // below.
    auto doc = nlohmann::json::parse(text, nullptr, false);
    if (!doc.is_object()) return std::nullopt;
    DestructiblesMapping out;
    for (const auto& [category, names] : doc.items()) {
        if (!names.is_array()) continue;
        // Created before the names are read, so a category with an empty list still appears in
        // structure.
        auto& list = out.structure[category];
        for (const auto& name : names) {
            if (!name.is_string()) continue;
            list.push_back(name.get<std::string>());
            // A name listed in several categories stays in each list but maps to the last one
            // read. The JSON object is walked in key order, so a name under both "fence" and
            // "sign" maps to "sign".
            out.mapping[list.back()] = category;
        }
    }
    return out;
}

void GruvelMissions::AddDestructible(engine::Transform& hit) {
    // The prop component sits above the broken part; a prop at the top of the hierarchy is never
    // counted.
    engine::SceneObject* object = &hit.Owner();
    BaseProp* prop = nullptr;
    while (!prop) {
        // The step up comes before the first look, so a BaseProp on the hit object itself is not
        // considered.
        object = object->Parent();
        if (!object || !object->Parent()) return;
        prop = object->GetComponent<BaseProp>();
    }
    if (prop->destructibleCounted) return;
    // Marked before the category is looked up, so a prop without a category is also finished here
    // and its other parts return early.
    prop->destructibleCounted = true;
    if (!destructablesMapping || object->ChildCount() == 0) return;
    // The template name is read from the prop's first child, not from the prop object.
    auto it = destructablesMapping->mapping.find(object->Child(0)->Name());
    if (it == destructablesMapping->mapping.end() || it->second.empty()) return;
    ++destructablesRunningScore[it->second];
}

void GruvelMissions::Create() {
    if (published || !Global::instance) return;
    Global::instance->Owner().AddComponent<GruvelMissions>();
}

// The pointer belongs to engine_, which Start replaces, so callers fetch it anew for each use and
// do not keep it.
missions::MissionsSystem* GruvelMissions::System() {
    auto* self = instance();
    return self && self->engine_ && self->engine_->Usable() ? self->engine_.get() : nullptr;
}

void GruvelMissions::StartRound() {
    if (auto* sys = System()) sys->StartRound();
}

void GruvelMissions::EndRound() {
    if (auto* sys = System()) sys->EndRound();
}

// The comparison of dates is strict: two different files with the same "updated" never replace
// each other.
bool GruvelMissions::AcceptsUpdate(const MissionsConfig& inUse, const MissionsConfig& candidate,
                                   const missions::AppVersion& app) {
    return candidate.hash != inUse.hash && candidate.updated > inUse.updated && candidate.AllowsAppVersion(app);
}

// The engine is created before the configuration is known, so after a false return engine_ is set
// but has no configuration. A non-null engine_ alone therefore does not mean that missions run.
bool GruvelMissions::Start(const std::optional<std::string>& packaged, const std::optional<std::string>& cached,
                           const std::string& savePath) {
    engine_ = std::make_shared<Engine>();
    // The engine's reports reach analytics: new missions asked for, all assigned ones done, a
    // reward claimed.
    engine_->onMissionsRefreshed = [] { Analytics::RequestedNewMissions(); };
    engine_->onRewardOwed = [] { Analytics::CompletedAssignedMissions(); };
    engine_->onRewardOwedAwarded = [](const std::string&, int32_t) { Analytics::ClaimedRewardForMissions(); };
    std::string error;
    // An empty text counts as a missing one; the error then stays empty and the log line ends
    // without a reason.
    auto config = packaged && !packaged->empty() ? ParsePackaged(*packaged, error) : std::nullopt;
    if (!config) {
        engine::LogError("missions: the packaged missions file is unusable" + (error.empty() ? "" : ": " + error));
        return false;
    }
    // When the app's own version cannot be parsed, the cached download is passed over and the
    // packaged file is used.
    auto app = missions::AppVersion::Parse(engine::Device::AppVersion());
    // The last download stays in use across restarts when it still passes, so a set made under
    // it keeps its progress.
    if (cached && app) {
        auto downloaded = MissionsConfig::Parse(*cached);
        // The download must be newer than the packaged file, so an app release that ships a later
        // file takes over from an older download.
        if (downloaded && AcceptsUpdate(*config, *downloaded, *app)) config = std::move(downloaded);
    }
    // The order matters: the configuration and path are set before the user's state is loaded, the
    // login is counted on top of the loaded state, and the queued change is applied before the
    // evaluation that should see it.
    engine_->SetConfig(std::move(*config));
    engine_->SetSavePath(savePath);
    engine_->LoadUser();
    engine_->IncrementStat("logged_in", 1);
    engine_->ApplyStatMods();
    engine_->Process(false);
    return true;
}

void GruvelMissions::ParsePackagedAhead() {
    auto text = PackagedConfigText();
    if (!text || text->empty()) return;
    // Shared with the queued task, so the promise outlives this call.
    auto promise = std::make_shared<std::promise<std::shared_ptr<ParsedAhead>>>();
    Ahead() = promise->get_future().share();
    engine::ThreadPool::Queue([promise, text = std::move(*text)]() mutable {
        auto parsed = std::make_shared<ParsedAhead>();
        parsed->config = MissionsConfig::Parse(text, &parsed->error);
        // Moved only after the parse, which still reads the text.
        parsed->text = std::move(text);
        promise->set_value(std::move(parsed));
    });
}

void GruvelMissions::Awake() {
    // The first component stays the published one; a second does not displace it.
    if (!published) published = this;
    auto root = Global::ResourceRoot().value_or("");
    auto packaged = PackagedConfigText();
    cache_ = std::make_shared<DownloadCache>(CacheName, false, -1, false);
    std::optional<std::string> cached;
    // A partly downloaded entry is not read; cached then stays empty and Start uses the packaged
    // file.
    if (const auto* info = cache_->GetFileInfo(DownloadCache::EntryName(CacheName)); info && info->IsComplete())
        cached = TavrelIO::File::ReadAllText(cache_->DataPath(DownloadCache::EntryName(CacheName)));
    // The result is not needed here: the maps below load even after a failed start, and System()
    // guards the steps that need the engine.
    Start(packaged, cached, TavrelIO::PersistentDataPath() + "/" + UserFileName);
    if (auto map = PackagedText(root + "/destructibles_map")) destructablesMapping = ReadDestructiblesMapping(*map);
    destructibleCounted_ = DestructibleProp::onDestructibleCounted.Subscribe([](engine::Transform& hit) { AddDestructible(hit); });
    // Players coming from a save older than the missions were given a head start on sessions.
    if (auto* sys = System(); sys && GameData::current && GameData::isOldVersion() && !sys->GetStat("sessions").value_or(0))
        sys->IncrementStat("sessions", 20);
    if (auto map = PackagedText(root + "/stats_map")) {
        auto doc = nlohmann::json::parse(*map, nullptr, false);
        // The list is static, so it is emptied before filling to keep a second start from doubling
        // it. A text that is not a list leaves it empty.
        tickerStats.clear();
        if (doc.is_array())
            for (const auto& s : doc)
                if (s.is_string()) tickerStats.push_back(s.get<std::string>());
    }
    CheckForUpdate();
}

bool GruvelMissions::OfferUpdate(const std::string& text) {
    auto* sys = engine_ ? engine_.get() : nullptr;
    if (!sys || !sys->Usable()) return false;
    std::string error;
    auto candidate = MissionsConfig::Parse(text, &error);
    auto app = missions::AppVersion::Parse(engine::Device::AppVersion());
    // The candidate is compared with the configuration in use, not with a pending one, so a second
    // accepted file replaces one still waiting. Files that parse but are not acceptable are
    // refused without a log line.
    if (!candidate || !app || !AcceptsUpdate(*sys->Config(), *candidate, *app)) {
        if (!candidate) engine::LogWarning("missions: a downloaded missions file was refused: " + error);
        return false;
    }
    pending_ = std::move(candidate);
    return true;
}

void GruvelMissions::SwapPending() {
    if (!pending_ || !engine_) return;
    engine_->SetConfig(std::move(*pending_));
    // A moved-from optional still counts as holding a value; without the reset the next Update
    // would swap in an emptied configuration.
    pending_.reset();
    // Listeners hear of the change when the engine already has the new configuration but has not
    // yet evaluated it.
    if (onChangedMissionsConfig) onChangedMissionsConfig();
    engine_->Process(false);
    engine_->MarkForSave();
}

void GruvelMissions::CheckForUpdate() {
    if (!cache_ || !System()) return;
    engine::Ref<GruvelMissions> self(this);
    // Set before the request goes out, so Update does not ask again while the answer is on its
    // way. It also stands as the next time when no address comes back.
    nextCheck_ = Now() + engine::TimeSpan(0, 1, 0, 0);
    CloudConfig::GetCurrent([self](std::shared_ptr<const CloudConfig> config) {
        if (self && config && config->missionsConfigUri) self->FetchUpdate(*config->missionsConfigUri);
    });
}

void GruvelMissions::FetchUpdate(const std::string& uri, std::function<void(bool)> done) {
    if (!cache_) return;
    // The fetch may end after the component is gone, so the callback tests this reference before
    // touching any member.
    engine::Ref<GruvelMissions> self(this);
    cache_->FetchText(CacheName, uri, [self, done](std::optional<std::string> text) {
        if (!self) {
            if (done) done(false);
            return;
        }
        bool taken = text && !text->empty() && self->OfferUpdate(*text);
        auto* sys = System();
        // An unchanged file is refused by OfferUpdate, yet it is a good answer. Matching the hash
        // of the text in use gives it the schedule of an accepted file instead of the one for
        // failures.
        bool same = text && !text->empty() && sys && sys->Config() && engine::Crypto::Md5Hex(*text) == sys->Config()->hash;
        auto now = self->Now();
        if (taken || same) {
            // A file in use or taken in: the next look is due when the cached copy goes stale,
            // and not sooner than five minutes.
            engine::DateTime next = now + engine::TimeSpan(0, 0, 5, 0);
            const auto* info = self->cache_->GetFileInfo(DownloadCache::EntryName(CacheName));
            // A copy that expires in 2 minutes is looked at again after 5; one that expires in 3
            // hours, after 3 hours.
            if (info && info->bExpires && info->expiry > next) next = info->expiry;
            self->nextCheck_ = next;
        } else {
            // Nothing came, or the file was refused: look again in an hour.
            self->nextCheck_ = now + engine::TimeSpan(0, 1, 0, 0);
        }
        if (done) done(taken);
    });
}

// Update compares nextCheck_ with the engine's clock, so the times stored there must come from the
// same clock.
engine::DateTime GruvelMissions::Now() const {
    return engine_ ? engine_->Now() : engine::WallClock::UtcNow();
}

void GruvelMissions::Update() {
    if (!engine_ || !engine_->Usable()) return;
    auto now = engine_->Now();
    bool applied = engine_->ProgressiveStep(engine::Time::time);
    // Queued changes wait until 4 seconds after the last evaluation, so a burst is handled at
    // once: changes made 1, 2 and 3 seconds after it are applied together at 4.
    if (!applied && engine_->QueuedStatChanges() > 0 && now - engine_->GetUser().lastProcessed >= engine::TimeSpan(0, 0, 0, 4)) {
        engine_->ApplyStatMods();
        engine_->Process(false);
        applied = true;
    }
    // A new configuration goes in only on a pass that applied no changes, which keeps the two
    // steps apart.
    if (!applied) SwapPending();
    if (now >= nextCheck_) CheckForUpdate();
    // Last, so that marks set earlier in this pass, such as SwapPending's, are written in the same
    // pass.
    engine_->SaveIfMarked();
}

void GruvelMissions::OnApplicationPause(bool paused) {
    // Writes without waiting for a mark or the next Update, which may not come while the app is in
    // the background.
    if (paused && engine_ && engine_->Usable()) engine_->SaveNow();
}

void GruvelMissions::OnApplicationQuit() {
    if (engine_ && engine_->Usable()) engine_->SaveNow();
}

void GruvelMissions::OnDestroy() {
    // Only the published component clears the reference; destroying another one leaves it in
    // place.
    if (published.Get() == this) published = nullptr;
}

}  // namespace vg
