#pragma once

namespace vg {

// The current world theme and the player's preferred theme. This holds only what the save
// record needs so far; the theme catalogue and its lighting come with the theme data.
class ThemeInfo {
public:
    static void SetTheme(int index) { currentIndex = index; }
    static void SetThemePreference(int index) { preference = index; }
    static int CurrentIndex() { return currentIndex; }
    static int Preference() { return preference; }

private:
    static inline int currentIndex = 0;
    static inline int preference = -1;
};

}  // namespace vg
