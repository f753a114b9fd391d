#include "missions/GruvelMissions.h"

#include "core/DownloadCache.h"
#include "core/Global.h"
#include "core/TavrelIO.h"
#include "data/GameData.h"
#include "engine/core/Log.h"
#include "engine/device/Device.h"
#include "engine/resources/Resources.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/time/WallClock.h"
#include "services/CloudConfig.h"
#include "world/BaseProp.h"

#include <nlohmann/json.hpp>

namespace vg {

using missions::MissionsConfig;

// The engine with the game's grants.
class GruvelMissions::Engine : public missions::MissionsSystem {
protected:
    // Each grant is written to the game's save at once, so mission coins never wait on another save.
    void GrantDigitalProduct(const std::string& rewardId, int32_t qty) override {
        if (!GameData::current) {
            engine::LogError("missions: a reward came before the game's save was loaded: " + rewardId);
            return;
        }
        if (rewardId == "coins") GameData::AddMissionCoins(qty);
        else if (rewardId == "miles") GameData::AddDistanceFromReward(static_cast<float>(qty));
        else return;
        GameData::Save(false);
        if (rewardId == "coins") onAddMissionCoins.Raise(qty);
        else onAddMissionMiles.Raise(qty);
    }
    // The round's broken props, by category. (The run's distances, flips, trees and coins join
    // here once the run statistics reach the missions.)
    void ApplySessionStats() override {
        for (const auto& [category, count] : destructablesRunningScore) IncrementStat("destructible_" + category, count);
        destructablesRunningScore.clear();
    }
};

namespace {

std::optional<std::string> PackagedText(const std::string& path) {
    if (!engine::Resources::IsValidPath(path) || !engine::Resources::Exists(path)) return std::nullopt;
    auto asset = engine::Resources::Load<engine::TextAsset>(path);
    if (!asset) return std::nullopt;
    return asset->Text();
}

}  // namespace

void GruvelMissions::AddStat(const std::string& key) {
    if (auto* sys = System()) sys->IncrementStat(key, 1);
    else ++stats[key];
}

void GruvelMissions::AddDestructible(engine::Transform& hit) {
    BaseProp* prop = nullptr;
    for (engine::Transform* t = hit.Parent(); t && !prop; t = t->Parent()) {
        if (!t->Parent()) return;  // a prop at the top of its hierarchy is never counted
        prop = t->Owner().GetComponent<BaseProp>();
    }
    if (!prop || prop->destructibleCounted) return;
    prop->destructibleCounted = true;
    engine::Transform* first = prop->GetTransform().ChildCount() ? prop->GetTransform().GetChild(0) : nullptr;
    if (!first) return;
    auto it = destructibleCategories.find(first->Owner().Name());
    if (it == destructibleCategories.end() || it->second.empty()) return;
    destructablesRunningScore[it->second] += 1;
}

void GruvelMissions::LoadDestructiblesMap(const std::string& text) {
    destructibleCategories.clear();
    auto doc = nlohmann::json::parse(text, nullptr, false);
    if (!doc.is_object()) {
        engine::LogWarning("missions: the destructibles map is not a JSON object");
        return;
    }
    for (const auto& [category, names] : doc.items())
        if (names.is_array())
            for (const auto& name : names)
                if (name.is_string()) destructibleCategories[name.get<std::string>()] = category;
}

void GruvelMissions::UseAbility(int ability) {
    static const char* const keys[] = {"used_powerup_missiles", "used_powerup_shield", "used_powerup_armor",
                                       "used_powerup_lmg"};
    if (ability >= 0 && ability < 4) AddStat(keys[ability]);
}

void GruvelMissions::UseCrashEffect(int effect) {
    static const char* const keys[] = {"used_powerup_hamsterball", "used_powerup_lowgravity",
                                       "used_powerup_rocketpack", "used_powerup_bombboost"};
    if (effect >= 1 && effect <= 4) AddStat(keys[effect - 1]);
}

int GruvelMissions::GetStat(const std::string& key) {
    if (auto* sys = System()) return missions::SaturateToInt32(sys->GetStat(key).value_or(0));
    auto it = stats.find(key);
    return it == stats.end() ? 0 : it->second;
}

void GruvelMissions::Reset() {
    stats.clear();
    tickerStats.clear();
    destructablesRunningScore.clear();
}

void GruvelMissions::Create() {
    if (published || !Global::instance) return;
    Global::instance->Owner().AddComponent<GruvelMissions>();
}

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

bool GruvelMissions::AcceptsUpdate(const MissionsConfig& inUse, const MissionsConfig& candidate,
                                   const missions::AppVersion& app) {
    return candidate.hash != inUse.hash && candidate.updated > inUse.updated && candidate.AllowsAppVersion(app);
}

bool GruvelMissions::Start(const std::optional<std::string>& packaged, const std::optional<std::string>& cached,
                           const std::string& savePath) {
    engine_ = std::make_shared<Engine>();
    std::string error;
    auto config = packaged && !packaged->empty() ? MissionsConfig::Parse(*packaged, &error) : std::nullopt;
    if (!config) {
        engine::LogError("missions: the packaged missions file is unusable" + (error.empty() ? "" : ": " + error));
        return false;
    }
    auto app = missions::AppVersion::Parse(engine::Device::AppVersion());
    // The last download stays in use across restarts when it still passes, so a set made under
    // it keeps its progress.
    if (cached && app) {
        auto downloaded = MissionsConfig::Parse(*cached);
        if (downloaded && AcceptsUpdate(*config, *downloaded, *app)) config = std::move(downloaded);
    }
    engine_->SetConfig(std::move(*config));
    engine_->SetSavePath(savePath);
    engine_->LoadUser();
    engine_->IncrementStat("logged_in", 1);
    engine_->ApplyStatMods();
    engine_->Process(false);
    return true;
}

void GruvelMissions::Awake() {
    if (!published) published = this;
    auto root = Global::ResourceRoot().value_or("");
    auto packaged = PackagedText(root + "/" + MissionsFilename);
    if (!packaged) packaged = PackagedText(root + "/missions");
    cache_ = std::make_shared<DownloadCache>(CacheName, false, -1, false);
    std::optional<std::string> cached;
    if (const auto* info = cache_->GetFileInfo(DownloadCache::EntryName(CacheName)); info && info->IsComplete())
        cached = TavrelIO::File::ReadAllText(cache_->DataPath(DownloadCache::EntryName(CacheName)));
    Start(packaged, cached, TavrelIO::PersistentDataPath() + "/" + UserFileName);
    if (auto map = PackagedText(root + "/destructibles_map")) LoadDestructiblesMap(*map);
    if (auto map = PackagedText(root + "/stats_map")) {
        auto doc = nlohmann::json::parse(*map, nullptr, false);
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
    pending_.reset();
    if (onChangedMissionsConfig) onChangedMissionsConfig();
    engine_->Process(false);
    engine_->MarkForSave();
}

void GruvelMissions::CheckForUpdate() {
    if (!cache_ || !System()) return;
    engine::Ref<GruvelMissions> self(this);
    nextCheck_ = engine::WallClock::UtcNow() + engine::TimeSpan(0, 1, 0, 0);
    CloudConfig::GetCurrent([self](std::shared_ptr<const CloudConfig> config) {
        if (self && config && config->missionsConfigUri) self->FetchUpdate(*config->missionsConfigUri);
    });
}

void GruvelMissions::FetchUpdate(const std::string& uri, std::function<void(bool)> done) {
    if (!cache_) return;
    engine::Ref<GruvelMissions> self(this);
    cache_->FetchText(CacheName, uri, [self, done](std::optional<std::string> text) {
        bool taken = self && text && self->OfferUpdate(*text);
        if (self && text) self->nextCheck_ = engine::WallClock::UtcNow() + engine::TimeSpan(0, 0, 5, 0);
        if (done) done(taken);
    });
}

void GruvelMissions::Update() {
    if (!engine_ || !engine_->Usable()) return;
    auto now = engine_->Now();
    bool applied = false;
    if (engine_->QueuedStatChanges() > 0 && now - engine_->GetUser().lastProcessed >= engine::TimeSpan(0, 0, 0, 4)) {
        engine_->ApplyStatMods();
        engine_->Process(false);
        applied = true;
    }
    if (!applied) SwapPending();
    if (now >= nextCheck_) CheckForUpdate();
    engine_->SaveIfMarked();
}

void GruvelMissions::OnApplicationPause(bool paused) {
    if (paused && engine_ && engine_->Usable()) engine_->SaveNow();
}

void GruvelMissions::OnApplicationQuit() {
    if (engine_ && engine_->Usable()) engine_->SaveNow();
}

void GruvelMissions::OnDestroy() {
    if (published.Get() == this) published = nullptr;
}

}  // namespace vg
