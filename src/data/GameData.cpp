/*
 * Keeps the player's profile and moves it to and from a versioned binary save. The format has no
 * field tags, so SaveData and Load_v_0_X must agree on order and width, and a field added later is
 * read under a test of the minor version. Load fills a separate record from the main file or a
 * backup, sets aside files it cannot use, then publishes the record as current; Save writes
 * current back through Persist. The same magic number opens and closes the data, which lets a
 * misaligned read be noticed at the end.
 */
#include "data/GameData.h"
#include "data/SaveNotices.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/Persist.h"
#include "data/ThemeInfo.h"
#include "engine/device/Device.h"
#include "engine/io/Files.h"
#include "engine/io/BinaryReader.h"
#include "engine/io/BinaryWriter.h"
#include "engine/time/WallClock.h"

namespace vg {

namespace {

// The theme given to profiles whose save has minor version 16 or lower.
constexpr int kOldProfileTheme = 13;

// Dates are bare tick counts, read back as UTC.
engine::DateTime ReadTicks(engine::BinaryReader& r) { return engine::DateTime(r.ReadI64(), engine::DateTimeKind::Utc); }
void WriteTicks(engine::BinaryWriter& w, const engine::DateTime& d) { w.WriteI64(d.Ticks()); }

// The trial start alone keeps its kind: bits 0-61 the ticks, bits 62-63 the kind.
constexpr uint64_t kTickBits = (uint64_t{1} << 62) - 1;
// Kind values other than Utc and Local, including the unused pattern 3, become Unspecified, so a
// damaged top pair of bits cannot produce an invalid kind.
engine::DateTime ReadPackedDate(engine::BinaryReader& r) {
    uint64_t raw = r.ReadU64();
    auto kind = static_cast<engine::DateTimeKind>((raw >> 62) & 3);
    if (kind != engine::DateTimeKind::Utc && kind != engine::DateTimeKind::Local) kind = engine::DateTimeKind::Unspecified;
    return engine::DateTime(static_cast<int64_t>(raw & kTickBits), kind);
}
void WritePackedDate(engine::BinaryWriter& w, const engine::DateTime& d) {
    uint64_t kind = static_cast<uint64_t>(d.Kind()) & 3;
    // The ticks are masked first so that high bits of a negative count cannot spill into the kind.
    w.WriteU64((static_cast<uint64_t>(d.Ticks()) & kTickBits) | (kind << 62));
}

// A single read into a decimal keeps about seven significant digits, as the format always has.
double SingleToDecimal(float v) {
    if (!std::isfinite(v)) return 0;
    char text[32];
    std::snprintf(text, sizeof text, "%.7g", static_cast<double>(v));
    return std::strtod(text, nullptr);
}

// Reads exactly `count` bytes into the start of `buffer`; a short read fails the load.
bool BufferRead(engine::BinaryReader& r, uint8_t* buffer, size_t count) {
    auto bytes = r.ReadBytes(count);
    if (bytes.size() != count || !r.ok()) return false;
    std::copy(bytes.begin(), bytes.end(), buffer);
    return true;
}

// Sizes in bytes of the unlock masks inside a save, with one bit per item.
struct MaskLengths {
    size_t vehicles;
    size_t costumes;
};
// The last row, 22 and 18 bytes, has room for 176 vehicles and 144 costumes. SaveData writes both
// arrays whole, so their sizes must equal this row; enlarging one needs a new minor version and a
// new row, or every later field is read from the wrong place.
MaskLengths MaskLengthsFor(int minor) {
    if (minor <= 4) return {8, 8};
    if (minor <= 7) return {12, 8};
    if (minor == 8) return {12, 12};
    if (minor <= 12) return {16, 16};
    if (minor <= 20) return {20, 16};
    return {22, 18};
}

}  // namespace

// A new profile starts with vehicle 0 and costumes 0 and 1 unlocked, and its dates at the present
// moment. These values also serve as defaults for fields that an older save does not hold.
GameData::GameData() {
    engine::DateTime now = engine::WallClock::UtcNow();
    creationDate = presentLastAwardedTime = presentForSeasonLastAwardedTime = now;
    lastDailyLogin = coinMultiplierDuration = now;
    SetUnlocked(vehiclesUnlocked.data(), vehiclesUnlocked.size(), 0, true);
    SetUnlocked(costumesUnlocked.data(), costumesUnlocked.size(), 0, true);
    SetUnlocked(costumesUnlocked.data(), costumesUnlocked.size(), 1, true);
}

// Index 13 is byte 1, bit 5.
bool GameData::IsUnlocked(const uint8_t* mask, size_t bytes, int index) {
    // The negative test must come first: -1 / 8 is 0 in C++, so the size test alone would let -1
    // through to a negative shift.
    if (index < 0 || static_cast<size_t>(index / 8) >= bytes) return false;
    return (mask[index / 8] >> (index % 8)) & 1;
}

void GameData::SetUnlocked(uint8_t* mask, size_t bytes, int index, bool unlocked) {
    // An index outside the mask is ignored, matching IsUnlocked, which reports such an index as
    // locked.
    if (index < 0 || static_cast<size_t>(index / 8) >= bytes) return;
    uint8_t bit = static_cast<uint8_t>(1u << (index % 8));
    mask[index / 8] = unlocked ? (mask[index / 8] | bit) : (mask[index / 8] & ~bit);
}

// Writes the newest layout whatever version the profile was loaded from, so the first save after
// an update converts the file. A line moved here must move in Load_v_0_X too.
void GameData::SaveData(engine::Stream& stream) const {
    engine::BinaryWriter w(stream);
    w.WriteU32(kMagic);
    w.WriteU16(kVersionMajor);
    w.WriteU16(kVersionMinor);
    w.WriteU32(flags);
    WriteTicks(w, creationDate);
    w.WriteU32(runs);
    w.WriteBool(identitySelected);
    w.WriteI32(prizesCollected);
    w.WriteI32(presentsCollected);
    WriteTicks(w, presentLastAwardedTime);
    w.WriteI32(presentsForSeasonCollected);
    WriteTicks(w, presentForSeasonLastAwardedTime);
    w.WriteI64(presentsForSeasonIdentifier);
    w.WriteI32(presentsForSeasonCollectedStreak);
    w.WriteI32(trialsUsed);
    w.WriteI32(trialOfferRunsTilNext);
    w.WriteI32(trialRunsRemaining);
    w.WriteI32(trialVehicleIndex);
    // The order inside these braces is the order in the file, as in the other grouped lists below.
    for (int32_t v : {coinsSpentPrizes, coinsSpentProducts, coinsSpentRevives, coinsCollectedTotal, coinsByAd,
                      coinsByPresent, coinsByMission, coinsfromcarsforcoins, coinsPurchased, coinsFromMilestones})
        w.WriteI32(v);
    w.WriteI32(driverIndex);
    w.WriteI32(costumeIndex[0]);
    w.WriteI32(costumeIndex[1]);
    w.WriteBytes(costumesUnlocked.data(), costumesUnlocked.size());
    w.WriteI32(vehicleIndex);
    w.WriteBytes(vehiclesUnlocked.data(), vehiclesUnlocked.size());
    for (float v : {travelledDistanceMax, travelledDistanceTotal, thrownDistanceMax, thrownDistanceTotal, thrownHeightMax})
        w.WriteFloat(v);
    w.WriteI32(carFlipsMax);
    w.WriteI32(carFlipsTotal);
    w.WriteI32(treesHitTotal);
    w.WriteU8(version1player);
    for (int32_t v : {shieldsSpent, shieldsByMilestone, shieldsByPurchase, lmgsSpent, lmgsByMilestone, lmgsByPurchase,
                      rocketsSpent, rocketsByMilestone, rocketsByPurchase, armorSpent, armorByMilestone, armorByPurchase})
        w.WriteI32(v);
    w.WriteFloat(distanceFromPurchase);
    w.WriteFloat(distanceFromReward);
    w.WriteFloat(appliedDistanceFromPurchase);
    // Two bytes hold 16 set bits; the loader reads the same fixed count.
    w.WriteBytes(vehicleSetsUnlocked.data(), 2);
    w.WriteBytes(costumeSetsUnlocked.data(), 2);
    w.WriteFloat(appliedTravelDistance);
    w.WriteFloat(distanceFromAds);
    w.WriteFloat(appliedDistanceFromAds);
    w.WriteFloat(appliedDistanceFromReward);
    // Held as a double in memory but stored as a single; SingleToDecimal removes the widening
    // noise when it is read back.
    w.WriteFloat(static_cast<float>(rewardProgress));
    w.WriteFloat(powerupDurationMultiplier);
    w.WriteI32(upgradePowerupLevel);
    WritePackedDate(w, trialStartTime);
    WriteTicks(w, lastDailyLogin);
    // The count goes before the days so that a build with a longer calendar can read this list and
    // leave the added days uncleared.
    w.WriteU16(static_cast<uint16_t>(kDailyLoginDays));
    for (bool day : dailyLoginCleared) w.WriteBool(day);
    w.WriteI32(prizeBundleID);
    for (int32_t v : {hourglassSpent, hourglassByMilestone, hourglassByPurchase, headstartSpent, headstartByMilestone,
                      headstartByPurchase})
        w.WriteI32(v);
    w.WriteBool(freeRevive);
    w.WriteI32(freePowerup);
    w.WriteI32(freeCrashEffect);
    w.WriteI32(freeHeadStart);
    w.WriteI32(freePowerupCount);
    w.WriteI32(rankLevel);
    w.WriteI32(rankProgress);
    w.WriteI32(antennaIndex);
    w.WriteI32(exhaustTrailIndex);
    w.WriteI32(coinMultiplier);
    WriteTicks(w, coinMultiplierDuration);
    // Stays last: the loader expects it directly after the final field.
    w.WriteU32(kMagic);
}

// Refuses foreign data and newer versions before any field is read, since a newer layout could not
// be followed. A false result from the later steps can leave this record half filled, so the
// caller must discard it.
bool GameData::LoadData(engine::Stream& stream) {
    engine::BinaryReader r(stream);
    if (r.ReadU32() != kMagic || !r.ok()) return false;
    int major = r.ReadU16();
    int minor = r.ReadU16();
    if (!r.ok() || major != 0 || minor > kVersionMinor) return false;
    return Load_v_0_X(r, major, minor);
}

// Reads the fields in file order, skipping those the version did not have yet; skipped fields keep
// the constructor's or the members' defaults. The upgrade steps in between turn old meanings into
// present ones.
bool GameData::Load_v_0_X(engine::BinaryReader& r, int major, int m) {
    saveVersionMajor = major;
    saveVersionMinor = m;
    MaskLengths masks = MaskLengthsFor(m);

    // The word is in the file for every version and must be consumed, but its content counts as
    // flags from minor 29 on.
    uint32_t word = r.ReadU32();
    flags = m >= 29 ? word : 0;
    if (m >= 19) {
        creationDate = ReadTicks(r);
        if (m >= 30) runs = r.ReadU32();
        if (m >= 35) identitySelected = r.ReadBool();
    } else {
        // Saves before minor 19 hold no creation date, so the moment of loading is used.
        creationDate = engine::WallClock::UtcNow();
    }

    prizesCollected = r.ReadI32();
    presentsCollected = r.ReadI32();
    presentLastAwardedTime = ReadTicks(r);
    if (m >= 11) {
        presentsForSeasonCollected = r.ReadI32();
        presentForSeasonLastAwardedTime = ReadTicks(r);
        if (m >= 15) {
            presentsForSeasonIdentifier = r.ReadI64();
            presentsForSeasonCollectedStreak = r.ReadI32();
        }
    }

    if (m >= 2) {
        trialsUsed = r.ReadI32();
        trialOfferRunsTilNext = r.ReadI32();
        trialRunsRemaining = r.ReadI32();
        if (m >= 6) trialVehicleIndex = r.ReadI32();
    }
    coinsSpentPrizes = r.ReadI32();
    if (m >= 10) coinsSpentProducts = r.ReadI32();
    if (m >= 16) coinsSpentRevives = r.ReadI32();
    coinsCollectedTotal = r.ReadI32();
    coinsByAd = r.ReadI32();
    coinsByPresent = r.ReadI32();
    if (m >= 7) coinsByMission = r.ReadI32();
    if (m >= 12) coinsfromcarsforcoins = r.ReadI32();
    if (m >= 18) coinsPurchased = r.ReadI32();
    if (m >= 20) coinsFromMilestones = r.ReadI32();

    // Minor 3 stored the driver alone; the chosen costumes and their mask follow from minor 4.
    if (m >= 3) {
        driverIndex = r.ReadI32();
        if (m >= 4) {
            costumeIndex[0] = r.ReadI32();
            costumeIndex[1] = r.ReadI32();
            // Fills the first bytes of the mask. For a shorter, older mask the remaining bytes
            // keep what the constructor set.
            if (!BufferRead(r, costumesUnlocked.data(), masks.costumes)) return false;
        }
    }
    vehicleIndex = r.ReadI32();
    if (!BufferRead(r, vehiclesUnlocked.data(), masks.vehicles)) return false;
    // Vehicle 124 is byte 15, bit 4, as 15 * 8 + 4 = 124. This has to follow the mask read, which
    // for minors 9 to 13 covers 16 bytes and would overwrite the bit.
    if (m <= 13) vehiclesUnlocked[15] |= 1 << 4;  // vehicle 124 came free with that update

    travelledDistanceMax = r.ReadFloat();
    travelledDistanceTotal = r.ReadFloat();
    thrownDistanceMax = r.ReadFloat();
    thrownDistanceTotal = r.ReadFloat();
    thrownHeightMax = r.ReadFloat();
    carFlipsMax = r.ReadI32();
    carFlipsTotal = r.ReadI32();
    treesHitTotal = r.ReadI32();
    // Up to minor 5 a running trial kept its vehicle in vehicleIndex. With vehicle 7 and 2 trial
    // runs left, 7 moves to trialVehicleIndex and the player's own choice returns to vehicle 0.
    if (m <= 5 && trialRunsRemaining > 0) {
        trialVehicleIndex = vehicleIndex;
        vehicleIndex = 0;
    }
    // Runs left without a trial vehicle could not be played, so the trial is ended.
    if (m == 8 && trialRunsRemaining > 0 && trialVehicleIndex < 0) trialRunsRemaining = 0;

    // Becomes true exactly for minor 29 and later, when the chain below runs to its end.
    bool readUpToRewardDistance = false;
    if (m <= 16) {
        version1player = 1;
        ThemeInfo::SetTheme(kOldProfileTheme);
        ThemeInfo::SetThemePreference(kOldProfileTheme);
    } else {
        version1player = r.ReadU8();
        // Each group only when the version holds it; the first missing one ends the step.
        do {
            if (m < 22) break;
            for (int32_t* v : {&shieldsSpent, &shieldsByMilestone, &shieldsByPurchase, &lmgsSpent, &lmgsByMilestone,
                               &lmgsByPurchase, &rocketsSpent, &rocketsByMilestone, &rocketsByPurchase, &armorSpent,
                               &armorByMilestone, &armorByPurchase})
                *v = r.ReadI32();
            if (m < 23) break;
            distanceFromPurchase = r.ReadFloat();
            if (m < 24) break;
            distanceFromReward = r.ReadFloat();
            if (m < 25) break;
            appliedDistanceFromPurchase = r.ReadFloat();
            if (m < 26) break;
            if (!BufferRead(r, vehicleSetsUnlocked.data(), 2) || !BufferRead(r, costumeSetsUnlocked.data(), 2)) return false;
            if (m < 27) break;
            appliedTravelDistance = r.ReadFloat();
            if (m < 28) break;
            distanceFromAds = r.ReadFloat();
            appliedDistanceFromAds = r.ReadFloat();
            if (m < 29) break;
            appliedDistanceFromReward = r.ReadFloat();
            readUpToRewardDistance = true;
        } while (false);
    }

    if (m >= 32 && readUpToRewardDistance) {
        // A damaged file can hold a non-finite value here: it is repaired to the default, never
        // saved back.
        rewardProgress = SingleToDecimal(r.ReadFloat());
        powerupDurationMultiplier = r.ReadFloat();
        if (!std::isfinite(powerupDurationMultiplier)) powerupDurationMultiplier = GameData().powerupDurationMultiplier;
        // Moves the multiplier up to the first table step that is not below it and takes that
        // step's position as the level. A value above all steps stays as read, and the level keeps
        // its default.
        for (size_t level = 0; level < powerupUpgradeDefaults.size(); ++level) {
            if (powerupUpgradeDefaults[level] >= powerupDurationMultiplier) {
                upgradePowerupLevel = static_cast<int32_t>(level);
                powerupDurationMultiplier = powerupUpgradeDefaults[level];
                break;
            }
        }
        if (m >= 33) {
            // From minor 33 the file holds the level itself, which replaces the one derived above;
            // the multiplier stays on its step.
            upgradePowerupLevel = r.ReadI32();
            trialStartTime = ReadPackedDate(r);
        }
        if (m >= 34) {
            lastDailyLogin = ReadTicks(r);
            // Day j comes from the file when j < count; a longer list leaves its tail unread, so the
            // closing magic no longer matches and the file is refused.
            size_t count = r.ReadU16();
            // Cleared first, so days past the end of a shorter list read as not cleared.
            dailyLoginCleared = {};
            for (size_t j = 0; j < kDailyLoginDays && j < count; ++j) dailyLoginCleared[j] = r.ReadBool();
        }
        if (m >= 36) prizeBundleID = r.ReadI32();
        if (m >= 37) {
            for (int32_t* v : {&hourglassSpent, &hourglassByMilestone, &hourglassByPurchase, &headstartSpent,
                               &headstartByMilestone, &headstartByPurchase})
                *v = r.ReadI32();
        }
        if (m >= 38) {
            freeRevive = r.ReadBool();
            freePowerup = r.ReadI32();
            freeCrashEffect = r.ReadI32();
            freeHeadStart = r.ReadI32();
        }
        if (m >= 39) freePowerupCount = r.ReadI32();
        if (m >= 40) {
            rankLevel = r.ReadI32();
            rankProgress = r.ReadI32();
        }
        if (m >= 41) {
            antennaIndex = r.ReadI32();
            exhaustTrailIndex = r.ReadI32();
        }
        if (m >= 42) {
            coinMultiplier = r.ReadI32();
            coinMultiplierDuration = ReadTicks(r);
        }
    }
    // Older saves did not record how much distance had been applied. Treating the whole total as
    // applied keeps past travel from counting again as new.
    if (m < 27) appliedTravelDistance = travelledDistanceTotal;

    // If an earlier read took too few or too many bytes, these four almost surely differ from the
    // magic, and the load fails instead of keeping shifted values.
    return r.ReadU32() == kMagic && r.ok();
}

std::string GameData::GetSaveGamePath() { return engine::Device::FilesPath(); }

namespace {
struct SaveFiles {
    std::string dat, tmp, old;
};
// The three names are passed to Persist in this order for loading and saving alike, so both sides
// agree on which file is the main one and which the backup.
SaveFiles Files() {
    std::string base = GameData::GetSaveGamePath() + "/savegame";
    return {base + ".dat", base + ".tmp", base + ".old"};
}

// A file this build refuses because a newer build wrote it.
bool IsNewerFormat(const std::string& path) {
    // Stays false when the file cannot be opened or is too short for the header.
    bool newer = false;
    vg::Persist::LoadDataFromPath(path, [&](engine::Stream& stream) {
        engine::BinaryReader r(stream);
        uint32_t magic = r.ReadU32();
        int major = r.ReadU16();
        int minor = r.ReadU16();
        newer = r.ok() && magic == GameData::kMagic && (major > 0 || minor > GameData::kVersionMinor);
        // The answer leaves through newer; false tells the loader that no record was taken from
        // this file.
        return false;
    }, true);
    return newer;
}
}  // namespace

// Always leaves a usable profile in current, even when it returns false: false means a fresh
// profile was started, either because no save existed or because none could be read.
bool GameData::Load() {
    SaveFiles f = Files();
    current.reset();
    auto record = std::make_unique<GameData>();
    // Each attempt reads into a fresh record; only a successful one is kept.
    bool loaded = Persist::LoadRecordOrBackup<GameData>(
        f.dat, f.tmp, f.old, [](engine::Stream& stream, GameData& r) { return r.LoadData(stream); }, true, *record);
    // The failed attempts may have filled part of the record, so a new one replaces it.
    if (!loaded) record = std::make_unique<GameData>();
    // A profile from a newer build must not be lost to the next saves, whichever attempt loaded
    // (a newer .dat with an older .old loads the .old, and the next two saves replace both).
    for (const std::string& path : {f.dat, f.tmp, f.old}) {
        // An existing copy is never replaced, so the first newer save found is the one that lasts.
        // The files are tried in the order main, temporary, backup.
        if (engine::Files::Exists(path) && !engine::Files::Exists(NewerSavePath()) && IsNewerFormat(path)) {
            engine::Files::Copy(path, NewerSavePath());
            break;
        }
    }
    // Damaged files are kept for a look, never overwritten by the fresh profile's saves.
    // (A newer build's file is already kept as savegame.newer.)
    if (!loaded) {
        std::vector<std::string> damaged;
        for (const std::string& path : {f.dat, f.tmp, f.old})
            if (engine::Files::Exists(path) && !IsNewerFormat(path)) damaged.push_back(path);
        SaveNotices::SetAside("progress", damaged);
    }
    // Published before the event below, so listeners already find the new profile and newSaveGame
    // in place.
    current = std::move(record);
    newSaveGame = !loaded;
    if (gameLoaded.HasListeners()) gameLoaded.Raise();
    return loaded;
}

// With sync, the result says whether the file was written; without it, just whether the write was
// queued, and the outcome reaches SaveNotices later. Without a loaded profile nothing is written.
bool GameData::Save(bool sync) {
    if (!current) return false;
    SaveFiles f = Files();
    // A folder found read-only at start-up was reported then; the game plays without saving.
    std::string folder = GetSaveGamePath();
    // Takes the folder by value because the queued save may call this after Save has returned.
    auto heard = [folder](bool written) {
        if (engine::Files::IsReadOnly(folder)) return;
        if (written) SaveNotices::WriteSucceeded("progress");
        else SaveNotices::WriteFailed("progress", folder);
    };
    if (sync) {
        bool written = Persist::SaveDataWithBackupSync(f.dat, f.tmp, f.old,
                                                       [](engine::Stream& s) { current->SaveData(s); }, true);
        heard(written);
        return written;
    }
    bool queued = Persist::SaveDataWithBackup(f.dat, f.tmp, f.old, [](engine::Stream& s) { current->SaveData(s); },
                                              true, heard);
    // A write that was never queued is reported here as a failure, so the player hears of it
    // either way.
    if (!queued) heard(false);
    return queued;
}

// A major version of -1 counts as no save read, so a fresh profile is not old. A loaded 0.30 is
// old as soon as kVersionMinor is 31 or more.
bool GameData::isOldVersion() {
    if (saveVersionMajor == -1) return false;
    return saveVersionMajor < 0 || (saveVersionMajor == 0 && saveVersionMinor < kVersionMinor);
}

// With no profile loaded the answer is the clock's present time, so it differs from call to call.
engine::DateTime GameData::GetCreationDate() {
    return current ? current->creationDate : engine::WallClock::Now();
}

}  // namespace vg
