/*
 * Tracks which records cannot be written and speaks only when that set stops being empty or
 * becomes empty again, so repeated failures stay quiet. Damaged files are handled apart from the
 * set: they are renamed out of the way, and one notice covers them all. Every notice passes
 * through one helper that stores it, logs it and shows a toast.
 */
#include "data/SaveNotices.h"

#include <set>
#include <sys/statvfs.h>

#include "engine/core/Log.h"
#include "engine/io/Files.h"
#include "platform/Services.h"
#include "platform/android/AndroidBridge.h"

namespace vg {

namespace {

struct State {
    std::set<std::string> failing;
    std::vector<std::string> said;
};
State& S() {
    static State s;
    return s;
}

bool DiskFull(const std::string& folder) {
    struct statvfs fs {};
    // A folder that cannot be queried counts as not full; less than 64 KiB available counts as
    // full.
    return statvfs(folder.c_str(), &fs) == 0 && fs.f_bavail * fs.f_frsize < 64 * 1024;
}

// The log line says everything (folders, files); the toast only what a player needs, short
// enough for its two lines.
void Say(const std::string& line, const std::string& toast, bool warning) {
    S().said.push_back(line);
    if (warning) engine::LogWarning(line);
    else engine::LogInfo(line);
    platform::Services::Get<platform::AndroidBridge>().ShowToast(toast, true);
}

std::string FreeBadName(const std::string& path) {
    std::string name = path + ".bad";
    // Tries .bad, .bad2, .bad3 and so on until one is free, so an earlier damaged copy is not
    // overwritten.
    for (int n = 2; engine::Files::Exists(name); ++n) name = path + ".bad" + std::to_string(n);
    return name;
}

}  // namespace

void SaveNotices::WriteFailed(const std::string& record, const std::string& folder) {
    // Read before the insert: a second failing record finds the set filled and joins it silently.
    bool first = S().failing.empty();
    S().failing.insert(record);
    if (!first) return;
    bool full = DiskFull(folder);
    std::string why = full ? "the disk is full" : "writing into " + folder + " failed";
    Say("Your progress cannot be saved: " + why + ". The last saved progress is kept, and the game tries again at the next save.",
        full ? "Your progress cannot be saved: the disk is full. The game keeps trying."
             : "Your progress cannot be saved. The game keeps trying.",
        true);
}

void SaveNotices::WriteSucceeded(const std::string& record) {
    // Erasing nothing means this record was not failing. If progress and missions both fail, the
    // first to recover is silent and the second brings the notice.
    if (!S().failing.erase(record) || !S().failing.empty()) return;
    Say("Saving works again: your progress is saved.", "Saving works again.", false);
}

bool SaveNotices::Failing() { return !S().failing.empty(); }

std::vector<std::string> SaveNotices::SetAside(const std::string& record, const std::vector<std::string>& files) {
    std::vector<std::string> moved;
    for (const std::string& file : files) {
        if (!engine::Files::Exists(file)) continue;
        std::string bad = FreeBadName(file);
        if (engine::Files::Move(file, bad)) moved.push_back(bad);
    }
    bool damaged = false;
    // A file still here could not be moved; this tells a failed move, which is reported, from no
    // files at all, which is not.
    for (const std::string& file : files) damaged |= engine::Files::Exists(file);
    if (moved.empty() && !damaged) return moved;
    std::string where;
    for (const std::string& m : moved) where += (where.empty() ? "" : ", ") + m;
    Say("The saved " + record + " could not be read and " +
            (moved.empty() ? std::string("could not be set aside") : "was set aside as " + where) +
            "; starting afresh.",
        "The saved " + record + " was damaged. It is kept aside, and a new one begins.", true);
    return moved;
}

const std::vector<std::string>& SaveNotices::Said() { return S().said; }

void SaveNotices::Reset() { S() = State{}; }

}  // namespace vg
