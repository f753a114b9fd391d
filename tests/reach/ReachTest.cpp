// The reach check: what the game builds, the game a player launches reaches. It fails on a
// component type of the game that no reachable content places and no game code adds, on a
// resource address that resolves to nothing, and on a service hook that the real start-up leaves
// empty; tests/reach/allow-list.txt names the honest exceptions, each with its reason, and an
// entry that the game now reaches fails too, so the list only shrinks.
#include <gtest/gtest.h>

#include <cxxabi.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "engine/app/Engine.h"
#include "engine/app/Player.h"
#include "engine/resources/Resources.h"
#include "engine/scene/Component.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/SceneManager.h"
#include "engine/testing/TestWorld.h"
#include "engine/time/Time.h"
#include "reach/HookSlots.h"
#include "reach/Reach.h"
#include "run/HeadlessRuns.h"
#include "screens/run/HUDManager.h"
#include "store/AgeEntry.h"

namespace {

const std::string kAllowList = std::string(VG_SOURCE_DIR) + "/tests/reach/allow-list.txt";

std::string Demangled(const std::type_index& type) {
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    return status == 0 && name ? name.get() : type.name();
}

std::string ClassName(const std::string& qualified) {
    size_t colon = qualified.rfind("::");
    return colon == std::string::npos ? qualified : qualified.substr(colon + 2);
}

// An address names a resource (with or without its file's extension, as the download cache
// takes it) or a folder.
bool Resolves(std::string path) {
    if (!path.empty() && path.back() == '/') path.pop_back();
    auto exists = [](const std::string& p) {
        return engine::Resources::IsValidPath(p) && (engine::Resources::Exists(p) || !engine::Resources::PathsUnder(p).empty());
    };
    if (exists(path)) return true;
    size_t dot = path.rfind('.');
    return dot != std::string::npos && path.find('/', dot) == std::string::npos && exists(path.substr(0, dot));
}

std::map<std::string, reach::Allowed> AllowedOf(const std::string& kind) {
    std::vector<std::string> errors;
    std::map<std::string, reach::Allowed> out;
    for (auto& a : reach::ReadAllowList(kAllowList, errors))
        if (a.kind == kind) out.emplace(a.name, a);
    return out;
}

}  // namespace

TEST(Reach, TheAllowListGivesAReasonForEveryEntry) {
    std::vector<std::string> errors;
    auto entries = reach::ReadAllowList(kAllowList, errors);
    for (const auto& e : errors) ADD_FAILURE() << "allow-list.txt " << e;
    std::set<std::string> seen;
    for (const auto& a : entries)
        EXPECT_TRUE(seen.insert(a.kind + " " + a.name).second) << "allow-list.txt line " << a.line << ": " << a.name << " twice";
}

TEST(Reach, EveryComponentTypeOfTheGameIsPlacedByReachableContentOrAddedByGameCode) {
    engine::testing::World world;
    engine::SceneManager::LoadBuildTable();
    reach::Content content;
    content.FollowGame(VG_SOURCE_DIR);
    ASSERT_GT(content.Reached().size(), 50u) << "the build table's scenes lead nowhere";

    // The game's registered types, by their name in data.
    std::map<std::string, const engine::ComponentType*> game;
    for (const engine::ComponentType* type : engine::ComponentRegistry::All()) {
        if (Demangled(type->type).rfind("vg::", 0) == 0) game.emplace(type->name, type);
    }
    // Wired: placed by reachable content or added by game code; a base type is wired when one
    // of its wired subclasses is.
    std::vector<std::unique_ptr<engine::Component>> samples;
    std::set<std::string> wired;
    for (const auto& [name, type] : game) {
        if (content.PlacedTypes().count(name) || content.AddedByCode().count(ClassName(Demangled(type->type)))) {
            wired.insert(name);
            if (type->create) samples.push_back(type->create());
        }
    }
    for (const auto& [name, type] : game) {
        for (const auto& sample : samples)
            if (type->isInstance(sample.get())) wired.insert(name);
    }

    auto allowed = AllowedOf("component");
    for (const auto& [name, type] : game) {
        bool listed = allowed.count(name) > 0;
        if (!wired.count(name) && !listed)
            ADD_FAILURE() << "component " << name << " (" << Demangled(type->type)
                          << "): nothing the game reaches places it and no game code adds it; place it where "
                             "its owner puts it, or list it in tests/reach/allow-list.txt with the reason";
        if (wired.count(name) && listed)
            ADD_FAILURE() << "component " << name << ": the game reaches it now; take it off allow-list.txt (line "
                          << allowed.at(name).line << ")";
    }
    for (const auto& [name, a] : allowed)
        EXPECT_TRUE(game.count(name)) << "allow-list.txt line " << a.line << ": no component type named " << name;
}

TEST(Reach, EveryResourceAddressInContentAndCodeResolves) {
    engine::testing::World world;
    engine::SceneManager::LoadBuildTable();
    reach::Content content;
    content.FollowGame(VG_SOURCE_DIR);
    auto allowed = AllowedOf("address");
    std::set<std::string> unresolved;
    for (const auto& [address, where] : content.Addresses()) {
        if (address.empty()) continue;  // the scheme alone, as code spells its prefix
        if (Resolves(address)) continue;
        unresolved.insert(address);
        if (!allowed.count(address))
            ADD_FAILURE() << "res:" << address << " (in " << where << ") resolves to nothing";
    }
    for (const auto& [name, a] : allowed)
        EXPECT_TRUE(unresolved.count(name)) << "allow-list.txt line " << a.line << ": res:" << name << " resolves now; take it off";
}

namespace {

// Watches the real player's start-up and, once the game scene has run for three seconds,
// writes down which hook slots are filled and asks the player to quit.
class SlotProbe : public engine::Component {
public:
    static inline std::map<std::string, bool> seen;

protected:
    void Update() override {
        engine::Scene* scene = engine::SceneManager::GetActiveScene();
        if (!scene || scene->Name() != "Game") return;
        if (since < 0) since = engine::Time::unscaledTime;
        if (engine::Time::unscaledTime - since < 3.0 || !seen.empty()) return;
        for (const auto& slot : reach::HookSlots()) seen[slot.name] = slot.filled();
        engine::Engine::RequestQuit();
    }

private:
    double since = -1;
};

engine::Subscription probeOnFirstScene;

bool InstallProbe(const engine::PlayerOptions& options, std::string& error) {
    if (!vg::HeadlessRuns::Install(options, error)) return false;
    probeOnFirstScene = engine::SceneManager::onSceneLoaded.Subscribe([](engine::Scene&, engine::LoadSceneMode) {
        engine::SceneObject* probe = engine::SceneObject::Create("SlotProbe");
        engine::SceneObject::KeepAcrossLoads(probe);
        probe->AddComponent<SlotProbe>();
        probeOnFirstScene = {};
    });
    return true;
}

}  // namespace

// The real player's start-up (the splash scene, the app root and its services, the game scene with
// its screens), as `vornygruvel --headless` runs it on a fresh data folder: every hook slot of the
// game is filled by the game's own composition, except the ones the allow-list names.
TEST(Reach, TheRealStartUpFillsEveryHookSlot) {
    std::string dir = engine::testing::MakeTempDir("reach-hooks");
    engine::PlayerOptions options;
    options.headless = true;
    options.dataDir = dir;
    options.seconds = 20;
    options.width = 160;  // the screens draw, at a small size
    options.height = 90;
    vg::AgeEntry::askForAge = false;  // as the headless player: nobody is there to answer
    engine::SetPlayerStartHook(&InstallProbe);
    SlotProbe::seen.clear();
    engine::RunPlayer(options);
    engine::SetPlayerStartHook(nullptr);
    probeOnFirstScene = {};
    std::filesystem::remove_all(dir);
    ASSERT_FALSE(SlotProbe::seen.empty()) << "the start-up never reached the game scene's screens";
    ASSERT_EQ(SlotProbe::seen.size(), reach::HookSlots().size());

    auto allowed = AllowedOf("hook");
    for (const auto& slot : reach::HookSlots()) {
        bool filled = SlotProbe::seen.at(slot.name), listed = allowed.count(slot.name) > 0;
        if (!filled && !listed)
            ADD_FAILURE() << "hook " << slot.name << " (src/" << slot.header
                          << ") is empty after the real start-up; fill it with the real call where its owner is "
                             "made, or list it in tests/reach/allow-list.txt with the reason";
        if (filled && listed)
            ADD_FAILURE() << "hook " << slot.name << " is filled now; take it off allow-list.txt (line "
                          << allowed.at(slot.name).line << ")";
    }
    for (const auto& [name, a] : allowed)
        EXPECT_TRUE(SlotProbe::seen.count(name)) << "allow-list.txt line " << a.line << ": no hook slot named " << name;
}
