#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <cstdint>

#include "engine/math/Color.h"
#include "engine/resources/DataAsset.h"
#include "engine/time/DateTime.h"

namespace vg {

class GruvelThemeInfo;
struct MapLocation;

// The season calendar: named windows of local calendar time during which the game changes. A
// season is active strictly inside its window, decided again at every Update (each new level,
// and once at start-up). Its start action runs once per player across launches (the player
// preference named after the season says it ran) and its end action once after the window;
// onSetup and onTeardown follow every change of being active. A season step may ask for a save,
// which happens at the end of the Update. Main thread only.
class SeasonsBase {
public:
    using Completion = std::function<void()>;
    using Step = std::function<void(Completion)>;

    class Season {
    public:
        Season(std::string name, engine::DateTime start, engine::DateTime end, bool hasPresents, Step startSeason,
               Step endSeason, std::function<void()> setup, std::function<void()> teardown);

        engine::DateTime startTime, endTime;  // local time, no zone
        std::string name;                     // also the key of its start flag in the preferences
        Step startSeason, endSeason;          // each must call its completion when done
        std::function<void()> onSetup, onTeardown;
        bool activating = false, deactivating = false;
        bool active = false;  // inside the window at the last evaluation
        bool hasPresents = false;
        int64_t identifier = 0;  // first 8 bytes of the name's MD5, little-endian

        // startTime < now < endTime.
        bool shouldActivate(engine::DateTime now) const { return startTime < now && now < endTime; }
        void Activate();
        void Deactivate();

        static int64_t IdentifierOf(const std::string& name);
    };

    static inline std::vector<std::shared_ptr<Season>> seasons;  // calendar order
    static inline std::map<std::string, std::shared_ptr<Season>> seasonsDict;
    static inline std::vector<std::shared_ptr<class SeasonsObjectBase>> loadedSeasons;
    static inline std::function<bool()> saveHandler;
    static inline bool needsSave = false;

    // The device's local time; the game leaves it unset (the device's clock), tests and the
    // seeded headless sessions put their own clock here.
    static inline std::function<engine::DateTime()> localNow;
    static engine::DateTime Now();

    // The coded seasons, then one per asset of "<root>/Seasons" (in file-name order).
    static void Init(std::vector<std::shared_ptr<Season>> codedSeasons, std::function<bool()> saveFunction);
    static void Update();
    static std::shared_ptr<Season> Get(const std::string& name);
    static void SaveGame() { needsSave = true; }

    // The identifier of the first active season with presents; 0 when none. A non-zero
    // presentsSeasonIdentifier stands in for the calendar (tests of the presents).
    static int64_t getPresentsSeasonIdentifier();
    static inline int64_t presentsSeasonIdentifier = 0;
    // A running season hands out presents: some season with presents was active at the last
    // Update (tests of the game-over flow set it themselves).
    static inline bool usingPresents = false;

    // Whether the calendar knows the season and it was active at the last Update.
    static bool IsActive(const std::string& name);

    // A date as the season assets write it, day before month: "dd/MM/yyyy" or
    // "dd/MM/yyyy HH:mm[:ss]"; none when it does not read.
    static std::optional<engine::DateTime> ParseDate(const std::string& text);

    static void ResetForTests();

private:
    static inline std::vector<std::shared_ptr<Season>> seasonsToActivate, seasonsToDeactivate;
};

// A season asset: builds its season when the calendar loads it.
class SeasonsObjectBase : public engine::DataAsset {
public:
    std::shared_ptr<SeasonsBase::Season> season;
    virtual void BuildSeason() { season.reset(); }
};

// The game's season asset: a window, a world theme that joins the rotation (through its map
// location), a location shown in place of another while active, daily presents, and a tray
// notification whose tap shows a popup.
class GruvelSeason : public SeasonsObjectBase {
public:
    static void Describe(engine::Fields<GruvelSeason>& f);

    static constexpr const char* NOTIFICATION_SUFFIX = "_NOTIFICATION";

    std::string identifier;  // the season's name
    std::string startDate, endDate;
    engine::DateTime startDateObj = engine::DateTime::MinValue();
    engine::DateTime endDateObj = engine::DateTime::MinValue();
    bool usingGifts = false;
    bool stomped = false;     // switched off: the window becomes 2016-01-01..2016-01-02
    bool earlyStart = false;  // the window starts 2016-01-01
    std::string locationForSeasonId;
    std::string locationToOverrideId;
    int locationForSeason = -1;   // map index, -1 none
    int locationToOverride = -1;  // map index, -1 none
    std::shared_ptr<GruvelThemeInfo> themeForSeason;
    bool setThemeAsDefault = true;
    std::string notificationTitle, notificationBody, notificationIcon;
    bool notificationIconSdf = true;
    engine::Color notificationColor{0, 0, 0, 1};
    bool usingNotification = false;
    std::string NOTIFICATION_ID;

    void BuildSeason() override;
    void StartSeason(SeasonsBase::Completion onComplete);
    void EndSeason(SeasonsBase::Completion onComplete);
    void SetupSeason();
    void TeardownSeason();
    // The season theme's catalogue index; -1 without one.
    int ThemeIndex() const;
};

// The game's entry to the calendar.
class Seasons {
public:
    // The calendar with the game's save handler (a synchronous save).
    static void Init();
    // Appends the catalogue index of every active season's theme.
    static void GetActiveThemes(std::vector<int>& list);
    // The first active season that shows its own location in place of this one gives its own;
    // otherwise the location itself. Map indexes.
    static int ApplyThemeHijack(int location);
};

}  // namespace vg
