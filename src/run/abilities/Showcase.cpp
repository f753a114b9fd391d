/*
 * Turns command-line options into abilities, effects and a crash in a real run. TakeArguments
 * parses the options into one static Requests record and subscribes OnLaunch to the game-started
 * event; OnLaunch then applies that record at each start without clearing it, so the same wishes
 * come back in later runs. Parsing has to happen before the start it should affect. The delayed
 * crash runs as a routine on Global.
 */
#include "run/abilities/Showcase.h"

#include <cstdio>
#include <cstdlib>

#include "engine/routine/Routine.h"
#include "engine/scene/Transform.h"
#include "engine/time/Time.h"
#include "run/Costume.h"
#include "run/CrashEffect.h"
#include "run/Driver.h"
#include "run/GameManager.h"
#include "run/ObjectTrail.h"
#include "run/Vehicle.h"
#include "run/VehicleAbilityManager.h"
#include "core/Global.h"

namespace vg {

namespace {

// Sentinels mark what was not asked for: -1 for the numbers, None for the enums, an empty costume.
// Index 0 is thus a real antenna or exhaust choice, and a crash delay of 0 is a real delay.
struct Requests {
    std::vector<Vehicle::Ability> abilities;
    CrashEffect::Effect effect = CrashEffect::None;
    ObjectTrail::Trail trail = ObjectTrail::None;
    float crashAfter = -1;
    std::string costume;
    int antenna = -1, exhaust = -1;
    engine::Subscription launched;
};
Requests& Wanted() {
    static Requests r;
    return r;
}

// The vehicle is looked up after the wait, not passed in, since it may have been replaced or
// destroyed meanwhile; with no vehicle, or one already crashed, nothing happens.
engine::Routine CrashLater(float seconds) {
    co_await engine::Seconds{seconds};
    GameManager* gm = GameManager::instance.Get();
    Vehicle* v = gm ? gm->playerVehicle.Get() : nullptr;
    if (!v || v->crashed) co_return;
    v->crashCause = "showcase";
    v->Crash(v->xForm ? v->xForm->Position() : glm::vec3(0), glm::quat(1, 0, 0, 0), false, false);
}

void OnLaunch() {
    Requests& r = Wanted();
    if (VehicleAbilityManager* m = VehicleAbilityManager::instance.Get())
        for (Vehicle::Ability a : r.abilities) {
            // Armor is switched on through its own object with 3, the rest through the manager
            // with 30; a name given twice is activated twice.
            if (a == Vehicle::Armor) m->Armor().Activate(3);
            else m->ActivateAbility(a, 30);
        }
    GameManager* gm = GameManager::instance.Get();
    Vehicle* v = gm ? gm->playerVehicle.Get() : nullptr;
    if (v && r.antenna >= 0) v->InitialiseAntenna(r.antenna);
    if (v && r.exhaust >= 0) v->InitialiseExhaustFX(r.exhaust);
    if (Driver* d = v ? v->myDriver.Get() : nullptr; d && !r.costume.empty()) {
        Costume& dress = Costume::Of(d->Owner());
        dress.SetCostume(std::string_view(r.costume));
        if (dress.crashEffect() != CrashEffect::None) d->crashEffect = static_cast<CrashEffect::Effect>(dress.crashEffect());
        if (dress.objectTrail() != ObjectTrail::None) ObjectTrail::Init(static_cast<ObjectTrail::Trail>(dress.objectTrail()));
    }
    // Comes after the costume, so an effect named by --ability is applied last; the trail below
    // follows the same order.
    if (Driver* d = v ? v->myDriver.Get() : nullptr; d && r.effect != CrashEffect::None)
        d->AddCrashEffect(CrashEffect::Name(r.effect), false);
    if (r.trail != ObjectTrail::None) ObjectTrail::Init(r.trail);
    if (r.crashAfter >= 0 && Global::instance) Global::instance->StartRoutine(CrashLater(r.crashAfter));
}

}  // namespace

bool AbilityShowcase::TakeArguments(std::vector<std::string>& args, std::string& error) {
    Requests& r = Wanted();
    bool any = false;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] != "--ability" && args[i] != "--crash-after" && args[i] != "--costume" && args[i] != "--antenna" &&
            args[i] != "--exhaust")
            continue;
        if (i + 1 >= args.size()) return error = args[i] + " needs a value", false;
        // Refers into args, so it must not be used after the erase below.
        const std::string& v = args[i + 1];
        if (args[i] == "--antenna" || args[i] == "--exhaust") {
            (args[i] == "--antenna" ? r.antenna : r.exhaust) = std::atoi(v.c_str());
        } else if (args[i] == "--costume") {
            r.costume = v;
        } else if (args[i] == "--crash-after") {
            char* end = nullptr;
            r.crashAfter = std::strtof(v.c_str(), &end);
            // strtof stops at the first character it cannot use: for "2.5s" end points at the s
            // and the value is refused, for "2.5" it points at the terminator.
            if (!end || *end || r.crashAfter < 0) return error = "--crash-after needs seconds", false;
        } else {
            static const char* abilityNames[] = {"Missiles", "Shield", "Armor", "LMG", "Hourglass"};
            bool known = false;
            // The position in abilityNames is cast straight to the enum, so this list must keep
            // the order of the Vehicle::Ability values 0 to 4.
            for (int a = 0; a < 5; ++a)
                if (v == abilityNames[a]) r.abilities.push_back(static_cast<Vehicle::Ability>(a)), known = true;
            if (CrashEffect::FromName(v) != CrashEffect::None) r.effect = CrashEffect::FromName(v), known = true;
            if (v == "Christmas") r.trail = ObjectTrail::Christmas, known = true;
            if (v == "Pumpkins") r.trail = ObjectTrail::Pumpkins, known = true;
            if (!known)
                return error = "--ability takes Missiles, Shield, Armor, LMG, Hourglass, HamsterBall, LowGravity, "
                               "RocketPack, BombBoost, Christmas or Pumpkins",
                       false;
        }
        args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
        // Two entries are gone, so the next unread one now sits at i. At i = 0 the unsigned index
        // wraps round and the loop's ++i brings it back to 0.
        --i;
        any = true;
    }
    // Subscribes once even if called again; a second subscription would run OnLaunch twice per
    // start.
    if (any && !r.launched.Active()) r.launched = GameManager::onGameStarted.Subscribe([] { OnLaunch(); });
    return true;
}

void AbilityShowcase::Usage() {
    std::printf("  --ability NAME      grant an ability (Missiles, Shield, Armor, LMG, Hourglass), a crash effect\n"
                "                      (HamsterBall, LowGravity, RocketPack, BombBoost) or a trail (Christmas, Pumpkins)\n"
                "  --crash-after S     crash the vehicle S seconds after the launch\n"
                "  --costume ID        dress the rider in a costume of the catalogue (orvik.santa, mirela.hamster, ...)\n"
                "  --antenna N, --exhaust N   show antenna / exhaust trail N of its catalogue\n");
}

}  // namespace vg
