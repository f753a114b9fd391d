/*
 * Drives the seasons by the clock: Init gathers the coded seasons and those built from assets, and
 * each Update switches every season on or off for the current time. Setup and teardown follow each
 * change of the active flag, while the start and end steps are remembered across runs by a Prefs
 * key that bears the season's name. The season asset supplies these steps: start and end move the
 * theme preference and ask for a save, setup and teardown add and remove a notification. The theme
 * and location queries at the end read the loaded assets, so Init must run before them.
 */
#include "data/SeasonsBase.h"

#include <algorithm>
#include <cstdio>

#include "core/Global.h"
#include "core/Translation.h"
#include "data/GameData.h"
#include "data/GruvelThemeInfo.h"
#include "data/ThemeMapDatabase.h"
#include "engine/core/Log.h"
#include "engine/crypto/Crypto.h"
#include "engine/prefs/Prefs.h"
#include "engine/resources/Resources.h"
#include "engine/resources/ResourceFields.h"
#include "engine/scene/RefFields.h"
#include "engine/time/WallClock.h"
#include "services/TavrelMessages.h"

namespace vg {

ENGINE_REGISTER_DATA_ASSET(GruvelSeason, "GruvelSeason");

// ---- one season ----

SeasonsBase::Season::Season(std::string name_, engine::DateTime start, engine::DateTime end, bool presents, Step start_,
                            Step end_, std::function<void()> setup, std::function<void()> teardown)
    : startTime(start), endTime(end), name(std::move(name_)), startSeason(std::move(start_)), endSeason(std::move(end_)),
      onSetup(std::move(setup)), onTeardown(std::move(teardown)), hasPresents(presents), identifier(IdentifierOf(name)) {}

// The first eight bytes of the MD5 digest, lowest byte first, so a name gives the same number on
// every run. The loop goes from byte 7 down because each shift pushes the earlier bytes higher.
int64_t SeasonsBase::Season::IdentifierOf(const std::string& text) {
    auto digest = engine::Crypto::Md5(engine::Bytes(text.begin(), text.end()));
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | digest[static_cast<size_t>(i)];
    return static_cast<int64_t>(v);
}

void SeasonsBase::Season::Deactivate() {
    bool wasActive = active;
    active = false;
    // The key, not the active flag, tells whether the start step was completed, perhaps in an
    // earlier run. A season that ran out while the game was closed therefore still gets its end
    // step.
    if (!deactivating && engine::Prefs::HasKey(name)) {
        deactivating = true;
        if (endSeason) {
            // Completion may come long after this call; until then the flag keeps later updates
            // from starting the step again. The key goes only at completion, so an end step cut
            // short by the process ending is run again next time. The callback holds a plain
            // pointer to the season, which must outlive it.
            endSeason([this] {
                deactivating = false;
                engine::Prefs::DeleteKey(name);
            });
        } else {
            deactivating = false;
            engine::Prefs::DeleteKey(name);
        }
    }
    // Does not wait for the end step to complete.
    if (wasActive && onTeardown) onTeardown();
}

void SeasonsBase::Season::Activate() {
    bool wasActive = active;
    active = true;
    // Runs on each change from inactive to active, even when the key shows that the start step was
    // done in an earlier run: what it sets up lives only in this process.
    if (!wasActive && onSetup) onSetup();
    if (!activating && !engine::Prefs::HasKey(name)) {
        activating = true;
        auto done = [this] {
            activating = false;
            // Written at completion only, so a start step that never finished is tried again on
            // the next run.
            engine::Prefs::SetInt(name, 1);
        };
        if (startSeason) startSeason(done);
        else done();
    }
}

// ---- the calendar ----

engine::DateTime SeasonsBase::Now() { return localNow ? localNow() : engine::WallClock::Now(); }

void SeasonsBase::Init(std::vector<std::shared_ptr<Season>> codedSeasons, std::function<bool()> saveFunction) {
    // Coded seasons come first, so they win a name clash with an asset's season.
    seasons = std::move(codedSeasons);
    std::string folder = Global::ResourceRoot().value_or("Gruvel") + "/Seasons";
    // Calendar order is file-name order: it also decides which season's location wins.
    std::vector<std::string> paths = engine::Resources::PathsUnder(folder);
    std::sort(paths.begin(), paths.end());
    loadedSeasons.clear();
    for (const auto& path : paths) {
        auto asset = engine::Resources::Load<GruvelSeason>(path);
        if (!asset) continue;
        // Keeps the asset alive: the season it builds calls back into it through a plain pointer.
        loadedSeasons.push_back(asset);
        asset->BuildSeason();
        if (asset->season) seasons.push_back(asset->season);
    }
    seasonsDict.clear();
    // A later season with a name already taken stays in the list and is still updated; lookups by
    // name find the first.
    for (const auto& s : seasons) {
        if (seasonsDict.count(s->name)) engine::LogWarning("two seasons are named " + s->name + "; the first is kept");
        else seasonsDict[s->name] = s;
    }
    saveHandler = std::move(saveFunction);
}

void SeasonsBase::Update() {
    seasonsToActivate.clear();
    seasonsToDeactivate.clear();
    // One reading of the clock serves all seasons, so two that meet at a boundary are judged at
    // the same instant.
    engine::DateTime now = Now();
    for (const auto& s : seasons) (s->shouldActivate(now) ? seasonsToActivate : seasonsToDeactivate).push_back(s);
    // Ending comes before starting. If the old and the new season share a theme, the reverse order
    // would let the old one's end step take back the preference the new one had just set.
    for (const auto& s : seasonsToDeactivate) s->Deactivate();
    for (const auto& s : seasonsToActivate) s->Activate();
    // Worked out after both passes, so it reflects the flags this update has just set.
    usingPresents = std::any_of(seasons.begin(), seasons.end(), [](const auto& s) { return s->active && s->hasPresents; });
    if (needsSave) {
        if (saveHandler) saveHandler();
        needsSave = false;
    }
}

std::shared_ptr<SeasonsBase::Season> SeasonsBase::Get(const std::string& name) {
    auto it = seasonsDict.find(name);
    return it == seasonsDict.end() ? nullptr : it->second;
}


int64_t SeasonsBase::getPresentsSeasonIdentifier() {
    // A nonzero preset value wins over the calendar. Otherwise the first active season with
    // presents in list order answers, and 0 means there is none.
    if (presentsSeasonIdentifier != 0) return presentsSeasonIdentifier;
    for (const auto& s : seasons)
        if (s->active && s->hasPresents) return s->identifier;
    return 0;
}

bool SeasonsBase::IsActive(const std::string& name) {
    auto s = Get(name);
    return s && s->active;
}

std::optional<engine::DateTime> SeasonsBase::ParseDate(const std::string& text) {
    int day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
    char tail = 0;
    // Day comes first, and the time is optional: "24/12/2023 18:30" fills five fields and leaves
    // the seconds at 0. A count of 4 is an hour without minutes and 7 means something follows the
    // seconds; both are refused.
    int n = std::sscanf(text.c_str(), " %d/%d/%d %d:%d:%d %c", &day, &month, &year, &hour, &minute, &second, &tail);
    if (n != 3 && n != 5 && n != 6) return std::nullopt;
    return engine::DateTime::TryCreate(year, month, day, hour, minute, second);
}

// Prefs keys are left alone, so a season already marked as started stays marked after this.
void SeasonsBase::ResetForTests() {
    seasons.clear();
    seasonsDict.clear();
    loadedSeasons.clear();
    saveHandler = nullptr;
    needsSave = false;
    localNow = nullptr;
    presentsSeasonIdentifier = 0;
    usingPresents = false;
    seasonsToActivate.clear();
    seasonsToDeactivate.clear();
}

// ---- the game's season asset ----

void GruvelSeason::Describe(engine::Fields<GruvelSeason>& f) {
    f.Field("identifier", &GruvelSeason::identifier);
    f.Field("startDate", &GruvelSeason::startDate);
    f.Field("endDate", &GruvelSeason::endDate);
    f.Field("usingGifts", &GruvelSeason::usingGifts);
    f.Field("stomped", &GruvelSeason::stomped);
    f.Field("earlyStart", &GruvelSeason::earlyStart);
    f.Field("locationForSeasonId", &GruvelSeason::locationForSeasonId);
    f.Field("locationToOverrideId", &GruvelSeason::locationToOverrideId);
    f.Field("setThemeAsDefault", &GruvelSeason::setThemeAsDefault);
    f.Field("notificationTitle", &GruvelSeason::notificationTitle);
    f.Field("notificationBody", &GruvelSeason::notificationBody);
    f.Field("notificationIcon", &GruvelSeason::notificationIcon);
    f.Field("notificationIconSdf", &GruvelSeason::notificationIconSdf);
    f.Field("notificationColor", &GruvelSeason::notificationColor);
}

void GruvelSeason::BuildSeason() {
    NOTIFICATION_ID = identifier + NOTIFICATION_SUFFIX;
    // Title, body and icon must all be set, or the season shows no notification.
    usingNotification = !notificationTitle.empty() && !notificationBody.empty() && !notificationIcon.empty();

    const engine::DateTime y2016(2016, 1, 1), y2016b(2016, 1, 2);
    startDateObj = engine::DateTime::MinValue();
    endDateObj = engine::DateTime::MinValue();
    auto read = [&](const std::string& text, const char* what) {
        auto parsed = SeasonsBase::ParseDate(text);
        if (!parsed) engine::LogWarning("season " + identifier + ": the " + what + " date \"" + text + "\" does not read");
        return parsed;
    };
    bool broken = false;
    // Takes precedence over the asset's own dates and earlyStart, and leaves a one-day window in
    // January 2016.
    if (stomped) {
        startDateObj = y2016;
        endDateObj = y2016b;
    } else {
        // Only the start is replaced; the asset's end date still applies.
        if (earlyStart) {
            startDateObj = y2016;
        } else if (!startDate.empty()) {
            if (auto d = read(startDate, "start")) startDateObj = *d;
            else broken = true;
        }
        if (!endDate.empty()) {
            if (auto d = read(endDate, "end")) endDateObj = *d;
            else broken = true;
        }
    }
    // Also replaces an end date that did read when only the start date failed.
    if (broken) endDateObj = engine::DateTime::MinValue();  // a date that does not read: never active

    // Cleared first so a rebuild keeps nothing from before. Without a map database they stay this
    // way, and the season has no theme and swaps no location.
    locationForSeason = locationToOverride = -1;
    themeForSeason.reset();
    if (auto db = ThemeMapDatabase::instance()) {
        if (!locationForSeasonId.empty()) {
            locationForSeason = db->GetMapIndex(locationForSeasonId);
            if (const MapLocation* l = db->At(locationForSeason)) themeForSeason = l->theme;
        }
        if (!locationToOverrideId.empty()) locationToOverride = db->GetMapIndex(locationToOverrideId);
    }

    // The identifier becomes the season's name and so its Prefs key: changing it in an asset makes
    // the game treat the season as one not yet started. The four callbacks hold a plain pointer to
    // this asset, which must outlive the season.
    season = std::make_shared<SeasonsBase::Season>(
        identifier, startDateObj, endDateObj, usingGifts, [this](SeasonsBase::Completion done) { StartSeason(std::move(done)); },
        [this](SeasonsBase::Completion done) { EndSeason(std::move(done)); }, [this] { SetupSeason(); }, [this] { TeardownSeason(); });
}

int GruvelSeason::ThemeIndex() const { return ThemeMapDatabase::CatalogueIndexOf(themeForSeason.get()); }

namespace {
// Runs once the save game is loaded: at once when it is, else at the next load.
void WhenGameLoaded(std::function<void()> work) {
    if (GameData::IsLoaded()) {
        work();
        return;
    }
    // The listener needs the handle of its own subscription, which exists only after Subscribe
    // returns. A shared pointer lets it capture the handle now and see the value filled in
    // afterwards.
    auto sub = std::make_shared<engine::Subscription>();
    *sub = GameData::gameLoaded.Subscribe([sub, work = std::move(work)] {
        auto keep = sub;  // the listener removes itself while it runs
        keep->Reset();
        work();
    });
}
}  // namespace

// Until the save is loaded nothing happens and the completion is not called, so the season stays
// unmarked while its activating flag holds off repeats.
void GruvelSeason::StartSeason(SeasonsBase::Completion onComplete) {
    WhenGameLoaded([this, onComplete = std::move(onComplete)] {
        int index = ThemeIndex();
        // The season's world comes next, for a brand-new profile too.
        if (index >= 0 && setThemeAsDefault) {
            ThemeInfo::SetThemePreference(index);
            ThemeInfo::SetTheme(index);
        }
        SeasonsBase::SaveGame();
        if (onComplete) onComplete();
    });
}

void GruvelSeason::EndSeason(SeasonsBase::Completion onComplete) {
    int index = ThemeIndex();
    // Acts only while the preference still names the season's theme; a preference that has since
    // moved elsewhere is left as it is.
    if (setThemeAsDefault && index >= 0 && index == ThemeInfo::GetThemePreference()) {
        // The season's world was still to come: the furthest unlocked place takes its turn.
        if (auto db = ThemeMapDatabase::instance()) {
            const MapLocation* l = db->At(db->GetIndexOfLastUnlockedTheme(false));
            // With no location or no catalogue entry this is negative, and the preference keeps
            // its value.
            int back = l ? ThemeMapDatabase::CatalogueIndexOf(l->theme.get()) : -1;
            if (back >= 0) {
                ThemeInfo::SetThemePreference(back);
                ThemeInfo::SetTheme(back);
            }
        }
    }
    WhenGameLoaded([onComplete = std::move(onComplete)] {
        SeasonsBase::SaveGame();
        if (onComplete) onComplete();
    });
}

void GruvelSeason::SetupSeason() {
    if (!usingNotification) return;
    auto note = std::make_shared<TavrelMessages::Notification>();
    // Teardown removes the notification by this same id.
    note->id = NOTIFICATION_ID;
    note->title = notificationTitle;
    note->sub = "t9n:notification.expand";
    note->image.url = notificationIcon;
    note->image.sdf = notificationIconSdf;
    note->image.color = notificationColor;
    note->tint = notificationColor;
    note->priority = TavrelMessages::Priority::Normal;
    note->persist = false;
    // The popup is built at the moment of the tap from the asset's fields, so the asset must
    // outlive the notification.
    note->tapAction = [this] {
        TavrelMessages::Popup popup;
        popup.head = notificationTitle;
        // These two texts take the theme's name, so they are translated and filled in here; other
        // bodies are handed to the popup unchanged. The substr(4) drops the "t9n:" prefix, leaving
        // the bare translation key. Without a theme the name is empty.
        if (notificationBody == "t9n:common.newthemeforseason" || notificationBody == "t9n:common.newthemeforever") {
            std::string themeName = themeForSeason ? Translation::Get(themeForSeason->themeUIname) : std::string();
            popup.body = Translation::Format(notificationBody.substr(4), themeName);
        } else {
            popup.body = notificationBody;
        }
        popup.icon.url = notificationIcon;
        popup.icon.sdf = notificationIconSdf;
        popup.icon.color = notificationColor;
        popup.icon.scale = 1;
        std::vector<TavrelMessages::Popup::ButtonInfo> buttons;
        if (themeForSeason) {
            buttons.push_back({"t9n:popup.showme", nullptr, {}, false});
            buttons.push_back({"t9n:popup.okay", nullptr, {}, false});
        } else {
            buttons.push_back({"t9n:popup.okay", nullptr, {}, false});
        }
        popup.buttons = std::move(buttons);
        TavrelMessages::ShowPopup(popup);
    };
    TavrelMessages::AddNotification(note);
}

void GruvelSeason::TeardownSeason() {
    if (usingNotification) TavrelMessages::RemoveNotification(NOTIFICATION_ID);
}

// ---- the game's entry ----

void Seasons::Init() {
    // No coded seasons are passed, so the assets under the season folder supply the whole list.
    SeasonsBase::Init({}, [] { return GameData::Save(true); });
}

// Appends in file-name order without clearing the list or dropping repeats; two active seasons
// with one theme add it twice.
void Seasons::GetActiveThemes(std::vector<int>& list) {
    for (const auto& asset : SeasonsBase::loadedSeasons) {
        auto* s = dynamic_cast<GruvelSeason*>(asset.get());
        if (!s || !s->season || !s->season->active || !s->themeForSeason) continue;
        int index = s->ThemeIndex();
        if (index >= 0) list.push_back(index);
    }
}

int Seasons::ApplyThemeHijack(int location) {
    for (const auto& asset : SeasonsBase::loadedSeasons) {
        auto* s = dynamic_cast<GruvelSeason*>(asset.get());
        // Both indices must be set; without that test a location of -1 would match a season that
        // overrides nothing. The first active match in file-name order wins: if it replaces 3 with
        // 12, then 3 gives 12, and 12 is not looked up again.
        if (s && s->season && s->season->active && s->locationForSeason >= 0 && s->locationToOverride >= 0 &&
            s->locationToOverride == location)
            return s->locationForSeason;
    }
    return location;
}

}  // namespace vg
