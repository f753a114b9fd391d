// The game's static hook slots (std::function members of its service structs), each with a probe
// that answers whether it is filled; the list is written at build time from the headers.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace reach {

struct HookSlot {
    std::string name;    // "StartScreenServices::openHub"
    std::string header;  // where it is declared, under src/
    std::function<bool()> filled;
};

std::vector<HookSlot> HookSlots();

}  // namespace reach
