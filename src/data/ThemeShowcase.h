#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/scene/Component.h"

namespace vg {

class ThemeInfo;

// Dresses a scene made for looking in each theme of a list in turn, first by day and then by
// night: the theme becomes current and its fog, ambient light, main light, sky and run music are
// applied, as the run applies them. Each theme shows for `secondsPerTheme` of game time, half by
// day and half by night; then the scene loads again with the next theme, as a new level does, so
// its road is built under that theme's rules. A picture at a chosen time shows a chosen theme and
// time of day.
class ThemeShowcase : public engine::Component {
public:
    static void Describe(engine::Fields<ThemeShowcase>& f);

    std::vector<int> themes{0, 2, 4};  // theme indexes, in showing order
    float secondsPerTheme = 8;
    float blendSeconds = 1;  // the day turns to night over this time at mid-theme
    std::string defaultMusic = "Audio/Music/RunLoop";
    // The theme's packaged sky (loaded as the run loads it) instead of its menu sky material.
    bool packagedSky = false;

    // What is shown now (for tests and the log line).
    int ShownTheme() const { return shownTheme; }
    float NightFactor() const { return nightFactor; }
    const std::string& MusicPlaying() const { return musicPath; }

    // Applies a theme at day/night factor m to the active scene; the run's lighting does the same.
    static void Dress(const ThemeInfo& theme, float m);

protected:
    void Awake() override;
    void Start() override;
    void Update() override;

private:
    void Show(double time);
    void PlayMusic(const std::string& path);

    static inline bool showPackagedSky = false;  // the showing scene's packagedSky
    static inline size_t slot = 0;  // the theme of the list being shown, across loads
    bool reloading = false;
    int shownTheme = -1;
    float nightFactor = 0;
    std::string musicPath;
    double startTime = 0;
};

}  // namespace vg
