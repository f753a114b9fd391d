#pragma once

#include <string>
#include <vector>

namespace vg {

// Says plainly what the player must know about their saves, once each time it becomes true:
// progress that cannot be written (a full disk, a failing write) and, later, that writing works
// again; damaged saves set aside. One log line each, and the same words on a toast in front of a
// windowed player. The records themselves keep their last good files and try again at the next save.
class SaveNotices {
public:
    // `record` names the record ("progress", "missions"); `folder` is where it is written.
    static void WriteFailed(const std::string& record, const std::string& folder);
    static void WriteSucceeded(const std::string& record);
    static bool Failing();

    // Moves each existing file of a record that could not be read to "<file>.bad" (".bad2", ...
    // when that exists), says so once, and returns the new names. Nothing for files not there.
    static std::vector<std::string> SetAside(const std::string& record, const std::vector<std::string>& files);

    // Every line said so far in this process (tests read them).
    static const std::vector<std::string>& Said();
    static void Reset();
};

}  // namespace vg
