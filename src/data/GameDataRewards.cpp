// Time-based rewards: presents, season presents, the daily-login calendar, the coin multiplier,
// bonus periods and the rewards held over for the next run.
#include "data/GameData.h"
#include "data/SeasonsBase.h"
#include "screens/run/CommonScreen.h"
#include "services/TimeChecker.h"
#include "store/BonusPeriodHandler.h"
#include "engine/time/WallClock.h"

namespace vg {

namespace {
// Dereferences the record without a test, so GameData::current must be set before calling anything
// here that goes through G().
GameData& G() { return *GameData::current; }
constexpr engine::TimeSpan kPresentInterval = engine::TimeSpan(0, 6, 0, 0);

// Local midnight of today, as UTC plus the network clock's difference.
engine::DateTime StartOfToday() {
    // Date() cuts at the player's own midnight because Now() is local; ToUtc() and the difference
    // then bring it onto the clock of ServerTime(), so it can be compared with stored award times.
    return engine::WallClock::Now().Date().ToUtc() + TimeChecker::GetDifference();
}
}  // namespace

engine::DateTime GameData::ServerTime() { return engine::WallClock::UtcNow() + TimeChecker::GetDifference(); }

// ---- presents ----

void GameData::SetPresentCollected() {
    G().presentLastAwardedTime = ServerTime();
    G().presentsCollected += 1;
}

// Zero before the first present, so that one is due at once. Later the result turns negative once
// the interval has passed, so test for zero or less, not for equality.
engine::TimeSpan GameData::TimeToNextPresent() {
    if (G().presentsCollected == 0) return {};
    return (G().presentLastAwardedTime + kPresentInterval) - ServerTime();
}

int GameData::GetPresentsCollected() { return G().presentsCollected; }

// The streak goes up without a test for a missed day or another season.
// GetPresentsForSeasonCollectedStreak() makes that test from the time and identifier overwritten
// here, so it has to run first for a lapsed streak to restart at 1.
void GameData::SetPresentForSeasonCollected() {
    G().presentForSeasonLastAwardedTime = ServerTime();
    G().presentsForSeasonCollected += 1;
    G().presentsForSeasonIdentifier = SeasonsBase::getPresentsSeasonIdentifier();
    G().presentsForSeasonCollectedStreak += 1;
}

bool GameData::EligibleForPresentForSeason() {
    if (G().presentsForSeasonCollected == 0) return true;
    // Goes by calendar day, not by hours elapsed: after a present taken at 23:50 the next is open
    // at 00:00.
    return G().presentForSeasonLastAwardedTime < StartOfToday();
}

int GameData::GetPresentsForSeasonCollectedStreak() {
    GameData& g = G();
    bool otherSeason = g.presentsForSeasonIdentifier != SeasonsBase::getPresentsSeasonIdentifier();
    // Measured from today's midnight, not from now. A present taken at 20:00 yesterday gives 4
    // hours and keeps the streak; one from 20:00 the day before gives 28 hours, about 1.17 days,
    // and ends it.
    bool dayMissed = (StartOfToday() - g.presentForSeasonLastAwardedTime).TotalDays() > 1.0;
    if (otherSeason || dayMissed) g.presentsForSeasonCollectedStreak = 0;
    return g.presentsForSeasonCollectedStreak;
}

// ---- daily login ----

bool GameData::IsNewLogin() {
    GameData& g = G();
    engine::DateTime now = engine::WallClock::UtcNow();
    engine::DateTime last = g.lastDailyLogin;
    // Has to come before lastDailyLogin is overwritten below, or a change of month would go
    // unnoticed and the old month's cleared days would stay.
    if (now.Month() != last.Month() || now.Year() != last.Year()) g.dailyLoginCleared = {};
    if (now.Date() == last.Date()) return false;
    g.lastDailyLogin = now;
    // The date is recorded by now, so a second call on the same day returns false. Days of the
    // month past kDailyLoginDays have no slot in the calendar and are not reported as new.
    return now.Day() <= static_cast<int>(kDailyLoginDays);
}

void GameData::ClearDailyLogin(int day) {
    if (day < 0 || day >= static_cast<int>(kDailyLoginDays)) return;
    G().dailyLoginCleared[static_cast<size_t>(day)] = true;
}

bool GameData::IsDailyLoginCleared(int day) {
    if (day < 0 || day >= static_cast<int>(kDailyLoginDays)) return false;
    return G().dailyLoginCleared[static_cast<size_t>(day)];
}

// ---- coin multiplier ----

int GameData::GetCoinMultiplier() { return G().coinMultiplier; }

engine::TimeSpan GameData::CoinMultiplierSpan(int duration) {
    switch (static_cast<CoinMultiplierDuration>(duration)) {
        case CoinMultiplierDuration::FiveMinutes: return engine::TimeSpan::FromMinutes(5);
        case CoinMultiplierDuration::TenMinutes: return engine::TimeSpan::FromMinutes(10);
        case CoinMultiplierDuration::HalfHour: return engine::TimeSpan::FromMinutes(30);
        case CoinMultiplierDuration::OneHour: return engine::TimeSpan::FromHours(1);
        case CoinMultiplierDuration::SixHours: return engine::TimeSpan::FromHours(6);
        case CoinMultiplierDuration::OneDay: return engine::TimeSpan::FromDays(1);
        case CoinMultiplierDuration::OneMonth: return engine::TimeSpan::FromDays(28);
        // About a hundred years, so that Lifetime goes through the same end-time arithmetic as the
        // other durations.
        case CoinMultiplierDuration::Lifetime: return engine::TimeSpan::FromDays(36500);
    }
    // Reached when the number matches no enumerator, since the cast accepts it anyway; it then
    // gets the shortest span.
    return engine::TimeSpan::FromMinutes(5);
}

// The end time is set and tested on the same clock (server time), so a network clock ahead of
// the device neither shortens the multiplier nor ends it at once.
void GameData::ScheduleCoinMultiplier(int multiplier, int duration) {
    // Replaces a running multiplier instead of extending it: with 20 minutes left, a new half hour
    // leaves 30 minutes, not 50.
    G().coinMultiplier = multiplier;
    G().coinMultiplierDuration = ServerTime() + CoinMultiplierSpan(duration);
    if (CommonScreen::instance) CommonScreen::ToggleCoinMultiplier();
}

engine::TimeSpan GameData::TimeRemainingToCoinMultiplier() {
    GameData& g = G();
    if (g.coinMultiplier == 1) return {};
    engine::TimeSpan remaining = g.coinMultiplierDuration - ServerTime();
    // Expiry is applied here, on being asked; GetCoinMultiplier() returns the stored value without
    // looking at the end time. The call that finds the end returns zero or less, and later ones
    // return zero from the test above.
    if (remaining <= engine::TimeSpan()) {
        g.coinMultiplier = 1;
        g.coinMultiplierDuration = engine::WallClock::UtcNow();
        if (CommonScreen::instance) CommonScreen::ToggleCoinMultiplier();
    }
    return remaining;
}

// ---- bonus periods ----

void GameData::ActivateBonusPeriodHandlers() {
    // Keeps repeated calls from subscribing twice. ResetClassState() drops both subscriptions,
    // after which a call here makes them anew.
    if (bonusActivated.Active()) return;
    bonusActivated = BonusPeriodHandler::onActivated.Subscribe(
        [](const BonusPeriodHandler::BonusPeriod& bonus) { onBonusChange(bonus.type, true); });
    bonusDeactivated = BonusPeriodHandler::onDeactivated.Subscribe(
        [](const BonusPeriodHandler::BonusPeriod& bonus) { onBonusChange(bonus.type, false); });
}

void GameData::onBonusChange(const std::string& type, bool active) {
    if (type == "coins") {
        doubleCoinsBonus = active;
    } else if (type == "miles") {
        doubleMilesBonus = active;
    } else if (type == "coins+miles") {
        doubleCoinsBonus = active;
        doubleMilesBonus = active;
    }
}

// ---- next-run rewards ----

void GameData::ScheduleFreeRevive(bool active) { G().freeRevive = active; }
bool GameData::HasFreeRevive() { return G().freeRevive; }
void GameData::ScheduleFreePowerup(int ability, int count) {
    G().freePowerup = ability;
    G().freePowerupCount = count;
}
int GameData::HasFreePowerup() { return G().freePowerup; }
int GameData::FreePowerupCount() { return G().freePowerupCount; }
void GameData::ScheduleFreeCrashEffect(int effect) { G().freeCrashEffect = effect; }
int GameData::HasFreeCrashEffect() { return G().freeCrashEffect; }
void GameData::ScheduleFreeHeadStart(int length) { G().freeHeadStart = length; }
int GameData::HasFreeHeadStart() { return G().freeHeadStart; }

int GameData::GetRankProgress() { return G().rankProgress; }
void GameData::SetRankProgress(int progress) { G().rankProgress = progress; }

}  // namespace vg
