#include "data/DailyLoginData.h"

#include <map>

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

std::optional<DailyLoginData::Reward> DailyLoginData::GetData(int index) const {
    if (index < 0 || index >= static_cast<int>(data.size())) return std::nullopt;
    return data[static_cast<size_t>(index)];
}

std::string DailyLoginData::GetIcon(RewardType type) const {
    for (const RewardIcon& icon : icons)
        if (icon.type == type) return icon.icon;
    return {};
}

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

void DailyLoginData::UpdateRewardFromSheet(int index, const std::string& text, int amount) {
    if (index < 0 || index >= static_cast<int>(data.size())) return;
    data[static_cast<size_t>(index)] = {GetRewardFromString(text), amount};
}

}  // namespace vg
