/*
 * Gathers marks in one shared list while `on` is set; Take swaps the list out, so a mark is handed
 * over once.
 */
#include "engine/core/FrameMarks.h"

#include <utility>

namespace engine {

namespace {
std::vector<std::string>& Pending() {
    static std::vector<std::string> marks;
    return marks;
}
}  // namespace

void FrameMarks::Note(std::string what) {
    if (on) Pending().push_back(std::move(what));
}

std::vector<std::string> FrameMarks::Take() {
    std::vector<std::string> out;
    out.swap(Pending());
    return out;
}

}  // namespace engine
