/*
 * Reads the daily reward table and its icons, turns spreadsheet names into reward types, and
 * grants rewards. The table functions work on one loaded asset, while ApplyReward is static and
 * needs none: it passes the reward to GameData, or to the prize screen for a crate, and then plays
 * a pickup sound. Rewards such as power-ups and revives are scheduled in GameData rather than used
 * on the spot.
 */
#include "data/DailyLoginData.h"

#include <map>

#include "data/GameData.h"
#include "run/AudioManager.h"
#include "run/CrashEffect.h"
#include "run/Vehicle.h"
#include "screens/run/CommonScreen.h"
#include "screens/run/DailyLoginScreen.h"
#include "screens/run/HUDManager.h"
#include "ui/CoinBlinger.h"
#include "ui/Fader.h"

namespace vg {

ENGINE_REGISTER_DATA_ASSET(DailyLoginData, "DailyLoginData");

void DailyLoginData::Reward::Describe(engine::Fields<Reward>& f) {
    f.Field("type", &Reward::type);
    f.Field("amount", &Reward::amount);
}
void DailyLoginData::RewardIcon::Describe(engine::Fields<RewardIcon>& f) {
    f.Field("type", &RewardIcon::type);
    f.Field("icon", &RewardIcon::icon);
}
void DailyLoginData::Describe(engine::Fields<DailyLoginData>& f) {
    f.Field("data", &DailyLoginData::data);
    f.Field("icons", &DailyLoginData::icons);
}

// Gives back a copy, so changing the result does not alter the table. Days count from 0: a table
// of 7 answers for 0 to 6.
std::optional<DailyLoginData::Reward> DailyLoginData::GetData(int index) const {
    if (index < 0 || index >= static_cast<int>(data.size())) return std::nullopt;
    return data[static_cast<size_t>(index)];
}

std::string DailyLoginData::GetIcon(RewardType type) const {
    for (const RewardIcon& icon : icons)
        if (icon.type == type) return icon.icon;
    return {};
}

// The match is exact, including capitals and spaces: "Head Start" is found, but "HeadStart" falls
// through to Shield.
DailyLoginData::RewardType DailyLoginData::GetRewardFromString(const std::string& text) {
    static const std::map<std::string, RewardType> sheet = {
        {"Coins", Coins},         {"Head Start", HeadStart},     {"Missile", Missiles},
        {"Coin Doubler", CoinDoubler}, {"Revive", Revive},       {"Hamster Ball", HamsterBall},
        {"Jetpack", Jetpack},     {"Low Gravity", LowGravity},   {"Crate", Crate},
        {"Armor", Armor},         {"Time Slow", TimeSlow},       {"Powerup Duration", PowerupDuration},
    };
    auto it = sheet.find(text);
    return it == sheet.end() ? Shield : it->second;
}

// Replaces an existing day in the loaded asset and never adds one, so an index past the end is
// dropped silently. Unknown text is stored as a Shield reward with the given amount.
void DailyLoginData::UpdateRewardFromSheet(int index, const std::string& text, int amount) {
    if (index < 0 || index >= static_cast<int>(data.size())) return;
    data[static_cast<size_t>(index)] = {GetRewardFromString(text), amount};
}

// The amount counts for coins, head starts and power-ups. The coin doubler, revive and crash
// effect rewards ignore it, so an amount of 3 still grants one hour of doubled coins or a single
// revive.
void DailyLoginData::ApplyReward(RewardType type, int amount) {
    using Sound = AudioManager::SoundType;
    // The sound for the cases that do not choose their own; the two coin rewards replace it.
    Sound sound = Sound::MissilePickup;
    switch (type) {
        case Coins:
            GameData::AddPresentCoins(amount);
            CoinBlinger::SpawnBling(glm::vec3(0), amount, false);
            sound = Sound::CoinPickup;
            break;
        case HeadStart: GameData::ScheduleFreeHeadStart(amount); break;
        case Missiles: GameData::ScheduleFreePowerup(Vehicle::Missiles, amount); break;
        case MachineGun: GameData::ScheduleFreePowerup(Vehicle::LMG, amount); break;
        case Shield: GameData::ScheduleFreePowerup(Vehicle::Shield, amount); break;
        case CoinDoubler:
            // The factor is 2 and the duration one hour, whatever the amount.
            GameData::ScheduleCoinMultiplier(2, static_cast<int>(GameData::CoinMultiplierDuration::OneHour));
            sound = Sound::CoinPickup;
            break;
        case Revive: GameData::ScheduleFreeRevive(true); break;
        case HamsterBall: GameData::ScheduleFreeCrashEffect(CrashEffect::HamsterBall); break;
        case Jetpack: GameData::ScheduleFreeCrashEffect(CrashEffect::RocketPack); break;
        case LowGravity: GameData::ScheduleFreeCrashEffect(CrashEffect::LowGravity); break;
        case Crate:
            // The prize screen gives the crate.
            CommonScreen::ToggleDimmer(false);
            DailyLoginScreen::ToggleScreen(false);
            HUDManager::GoToScreen(HUDManager::Prize);
            Fader::FadeIn(0.1f, false, {});
            // Leaves before the sound below, because nothing has been granted yet at this point.
            return;
        case Armor: GameData::ScheduleFreePowerup(Vehicle::Armor, amount); break;
        case TimeSlow: GameData::ScheduleFreePowerup(Vehicle::Hourglass, amount); break;
        // Grants nothing here but still reaches the pickup sound, unlike the default case, which
        // returns in silence.
        case PowerupDuration: break;  // longer power-ups follow from the rank itself
        default: return;
    }
    AudioManager::PlaySoundEffect(sound);
}

}  // namespace vg
