// The "user-missions" record: little-endian, texts as a 7-bit length then UTF-8, dates as ticks
// of 100 ns since 0001-01-01 UTC. Version 3 is written; versions 1 and 2 (no set, no hash, no
// evaluation time) still read.
#include "missions/MissionsSystem.h"

#include <filesystem>

#include "core/Persist.h"
#include "data/SaveNotices.h"
#include "engine/io/Files.h"
#include "engine/core/Log.h"
#include "engine/io/BinaryReader.h"
#include "engine/io/BinaryWriter.h"
#include "services/TavrelCrashReporting.h"

namespace vg::missions {

using engine::BinaryReader;
using engine::BinaryWriter;
using engine::DateTime;

namespace {

void WriteDate(BinaryWriter& w, const DateTime& d) { w.WriteI64(d.Ticks()); }
// Only the tick count is stored, so the kind has to be put back here as UTC.
DateTime ReadDate(BinaryReader& r) { return DateTime(r.ReadI64(), engine::DateTimeKind::Utc); }

void WriteProgress(BinaryWriter& w, const Progress& p) {
    w.WriteU8(1);
    WriteDate(w, p.date);
    // The count is one byte: 256 entries would be written as 0, and the reader would then take the
    // first stat name for the tier. SaveListsFit keeps such a record from being written.
    w.WriteU8(static_cast<uint8_t>(p.bases.size()));
    for (const auto& [stat, base] : p.bases) {
        w.WriteString(stat);
        w.WriteI64(base);
    }
    // Signed, because an untiered mission has tier -1, which must come back as -1 and not as 255.
    w.WriteI8(static_cast<int8_t>(p.tier));
}

// Reads the fields in the order WriteProgress wrote them, so the two must change together. On
// false `p` may be half filled; ReadUser builds into a local User and drops it.
bool ReadProgress(BinaryReader& r, Progress& p) {
    if (r.ReadU8() != 1) return false;
    p.date = ReadDate(r);
    int n = r.ReadU8();
    for (int i = 0; i < n && r.ok(); ++i) {
        std::string stat = r.ReadString();
        p.bases[stat] = r.ReadI64();
    }
    p.tier = r.ReadI8();
    return r.ok();
}

void WriteList(BinaryWriter& w, const std::map<std::string, Progress>& list) {
    w.WriteU8(static_cast<uint8_t>(list.size()));
    for (const auto& [id, p] : list) {
        w.WriteString(id);
        WriteProgress(w, p);
    }
}

bool ReadList(BinaryReader& r, std::map<std::string, Progress>& list) {
    int n = r.ReadU8();
    for (int i = 0; i < n && r.ok(); ++i) {
        std::string id = r.ReadString();
        // The entry is created first and filled in place. A repeated id reads into the same entry:
        // the bases merge, and the later date and tier win.
        if (!ReadProgress(r, list[id])) return false;
    }
    return r.ok();
}

void WriteSet(BinaryWriter& w, const UserSet& s) {
    w.WriteU8(1);
    WriteDate(w, s.lastAssignedMissions);
    w.WriteI64(s.dayWeekMonth);
    WriteDate(w, s.missionsCompletedDate);
    WriteList(w, s.completed);
    WriteList(w, s.inProgress);
    w.WriteU8(static_cast<uint8_t>(s.rewardSet.type));
    // For another reward type the type byte stands alone, and ReadSet likewise goes straight on to
    // the part that depends on the list type.
    if (s.rewardSet.type == UserRewardSet::Type::Single) {
        w.WriteU8(1);
        w.WriteString(s.rewardSet.owed.value_or(""));
        w.WriteString(s.rewardSet.offered.value_or(""));
    }
    if (s.type == SetType::SingleList) {
        w.WriteU8(1);
    } else {
        w.WriteU8(1);
        // Clamped to the byte it is stored in, so a larger count reads back as 255 instead of
        // wrapping to a small one.
        w.WriteU8(static_cast<uint8_t>(std::min(255, s.missionsCompletedToday)));
        w.WriteU8(static_cast<uint8_t>(s.assigned.size()));
        for (const auto& id : s.assigned) w.WriteString(id);
    }
}

// `s` comes in as the set's own setup made it: a stored reward-set type 0 keeps that reward set.
bool ReadSet(BinaryReader& r, SetType type, UserSet& s) {
    // ReadUser has already taken this type from the stream, ahead of the set's own version byte.
    // It decides below whether the small set's counter and assigned ids follow.
    s.type = type;
    if (r.ReadU8() != 1) return false;
    s.lastAssignedMissions = ReadDate(r);
    s.dayWeekMonth = r.ReadI64();
    s.missionsCompletedDate = ReadDate(r);
    if (!ReadList(r, s.completed) || !ReadList(r, s.inProgress)) return false;
    uint8_t rewardType = r.ReadU8();
    if (rewardType == 1) {
        if (r.ReadU8() != 1) return false;
        s.rewardSet.type = UserRewardSet::Type::Single;
        // An empty id is a real set (the standing one): the first two fields keep it.
        std::string owed = r.ReadString(), offered = r.ReadString();
        s.rewardSet.owed = owed;
        s.rewardSet.offered = offered;
    } else if (rewardType != 0) {
        return false;
    }
    // The single list's byte and the small set's version byte are read, not tested: every writer
    // so far wrote 1, and a file holding another value loses nothing by being read.
    r.ReadU8();
    if (type == SetType::SmallSet) {
        s.missionsCompletedToday = r.ReadU8();
        int n = r.ReadU8();
        for (int i = 0; i < n && r.ok(); ++i) s.assigned.push_back(r.ReadString());
    }
    return r.ok();
}

}  // namespace

// Checks the counts that are narrowed when written: stats to a signed 32-bit number, the lists and
// the bases of each progress to one byte. A new list in the format needs its check here.
bool MissionsSystem::SaveListsFit() const {
    if (user_.stats.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return false;
    if (!user_.set) return true;
    const UserSet& s = *user_.set;
    if (s.completed.size() > kMaxSaveListEntries || s.inProgress.size() > kMaxSaveListEntries ||
        s.assigned.size() > kMaxSaveListEntries)
        return false;
    for (const auto* list : {&s.completed, &s.inProgress})
        for (const auto& [id, p] : *list)
            if (p.bases.size() > kMaxSaveListEntries) return false;
    return true;
}

// The order of the writes is the file format and must match ReadUser. Lists that do not fit give
// false before a single byte is written.
bool MissionsSystem::WriteUser(engine::Stream& out) const {
    if (!SaveListsFit()) return false;
    BinaryWriter w(out);
    w.WriteU32(kMagic);
    w.WriteU8(kVersion);
    w.WriteString(user_.uuid);
    w.WriteString(user_.rankId);
    w.WriteI64(user_.round);
    w.WriteBool(user_.roundActive);
    w.WriteI32(static_cast<int32_t>(user_.stats.size()));
    for (const auto& [name, stat] : user_.stats) {
        w.WriteString(name);
        w.WriteU8(1);
        w.WriteI64(stat.value);
        w.WriteI64(stat.roundDay);
    }
    if (user_.set) {
        w.WriteU8(static_cast<uint8_t>(user_.set->type));
        WriteSet(w, *user_.set);
    } else {
        // A zero type stands for no set; the reader then expects the hash next.
        w.WriteU8(0);
    }
    // Ties the set to the configuration it was made under: ReadUser compares this hash and drops
    // the set when it differs.
    w.WriteString(config_ ? config_->hash : std::string());
    WriteDate(w, user_.lastProcessed);
    return w.ok();
}

// Fills a local User and moves it into user_ as the last step, so a false result leaves the
// player's present state as it was.
bool MissionsSystem::ReadUser(engine::Stream& in) {
    BinaryReader r(in);
    if (r.ReadU32() != kMagic) return false;
    uint8_t version = r.ReadU8();
    if (version < 1 || version > 3) return false;
    User u;
    u.uuid = r.ReadString();
    u.rankId = r.ReadString();
    u.round = r.ReadI64();
    u.roundActive = r.ReadBool();
    int32_t count = r.ReadI32();
    if (count < 0) return false;
    for (int32_t i = 0; i < count && r.ok(); ++i) {
        std::string name = r.ReadString();
        if (r.ReadU8() != 1) return false;
        Stat s;
        s.value = r.ReadI64();
        s.roundDay = r.ReadI64();
        u.stats[name] = s;
    }
    if (!r.ok()) return false;
    if (version < 3) {
        // Older records end here for this reader. The present time stands in for the evaluation
        // time, and the set stays absent until EnsureSet makes one.
        u.lastProcessed = Now();
        user_ = std::move(u);
        return true;
    }
    uint8_t type = r.ReadU8();
    if (type == 1 || type == 2) {
        UserSet set;
        if (config_) OfferStanding(set);
        // The set is parsed even when it will be dropped below, because the hash that decides this
        // comes after it in the stream.
        if (!ReadSet(r, static_cast<SetType>(type), set)) return false;
        u.set = std::move(set);
    } else if (type != 0) {
        return false;
    }
    std::string hash = r.ReadString();
    u.lastProcessed = ReadDate(r);
    if (!r.ok()) return false;
    // A set made under another configuration does not fit this one: stats, rank and round stay.
    if (!config_ || hash != config_->hash) u.set.reset();
    user_ = std::move(u);
    return true;
}

// Needs SetConfig first: without a configuration ReadUser drops the stored set, and a new player
// gets no starting rank here.
bool MissionsSystem::LoadUser() {
    const std::string& b = savePath_;
    bool ok = Persist::LoadDataOrBackup(b + ".dat", b + ".tmp", b + ".old",
                                        [this](engine::Stream& s) { return ReadUser(s); }, true);
    if (!ok) {
        // Damaged files are kept for a look, never overwritten by the new record's saves.
        SaveNotices::SetAside("missions record", {b + ".dat", b + ".tmp", b + ".old"});
        user_ = User{};
        if (config_ && !config_->ranks.empty()) user_.rankId = config_->ranks.front().id;
    }
    return ok;
}

// A synchronous save passes over both a save in flight and the retry delay; the ordinary one waits
// for them and leaves the mark standing.
void MissionsSystem::SaveIfMarked(bool sync) {
    if (!saveMarked_ || savePath_.empty() || (saving_ && !sync)) return;
    if (!sync && Now() < retryAfter_) return;
    if (!SaveListsFit()) {
        // Written, this record would not read back: the previous file stays.
        engine::LogError("missions: a list of the missions save holds more than 255 entries; not saved");
        TavrelCrashReporting::Log("missions save refused: a list holds more than 255 entries");
        // Unmarked, so the refusal is logged once and not on each call; the next change that marks
        // the record tries again.
        saveMarked_ = false;
        return;
    }
    const std::string& b = savePath_;
    auto writer = [this](engine::Stream& s) { WriteUser(s); };
    // Cleared before the write starts, so a change marked while it runs stays marked and gets a
    // save of its own. A failure sets the mark again in `done`.
    saveMarked_ = false;
    std::string folder = std::filesystem::path(b).parent_path().string();
    auto done = [this, folder, alive = std::weak_ptr<int>(alive_)](bool written) {
        // The result can arrive after this object is gone, so the token is tested before a member
        // is touched.
        if (alive.expired()) return;
        saving_ = false;
        if (!engine::Files::IsReadOnly(folder)) {
            if (written) SaveNotices::WriteSucceeded("missions");
            else SaveNotices::WriteFailed("missions", folder);
        }
        if (written) {
            failures_ = 0;
            return;
        }
        saveMarked_ = true;
        ++failures_;
        // The wait doubles with each failure in a row: 2 s, 4 s, 8 s, up to 32 s after the fifth,
        // then 60 s. The inner limit keeps the shift small.
        retryAfter_ = Now() + engine::TimeSpan(0, 0, 0, std::min(60, 1 << std::min(failures_, 6)));
    };
    if (sync) {
        done(Persist::SaveDataWithBackupSync(b + ".dat", b + ".tmp", b + ".old", writer, true));
        return;
    }
    // Set before the call, so that `done` can clear it whenever it runs. A save that could not be
    // started goes through `done` as a failure and gets the same retry.
    saving_ = true;
    if (!Persist::SaveDataWithBackup(b + ".dat", b + ".tmp", b + ".old", writer, true, done)) done(false);
}

void MissionsSystem::SaveNow() {
    ApplyStatMods();
    Process(false);
    // Process may queue "achievements_completed" for missions it has just closed; this second pass
    // puts it into the record before the write.
    ApplyStatMods();
    MarkForSave();
    SaveIfMarked(true);
}

}  // namespace vg::missions
