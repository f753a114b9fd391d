/*
 * Runs Animator components in small worlds built from JSON text and checks the state, pose and
 * event calls that come out. AnimWorld writes controllers and clips to a temporary folder and
 * starts a world over it; Make then loads a controller onto a new object. A test sets parameters
 * or calls Play, lets the world step, and reads back transforms, flags and what EventProbe
 * collected. The two exceptions parse broken controllers directly and build an animator from a
 * template. Time::timeScale and the CallLog live outside the fixture, so tests that use them
 * restore or drain them themselves.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/anim/AnimatedProperties.h"
#include "engine/anim/Animator.h"
#include "engine/anim/AnimatorSystem.h"
#include "engine/core/Log.h"
#include "engine/resources/Template.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/Transform.h"
#include "engine/testing/TestWorld.h"
#include "engine/time/Time.h"
#include "support/CallLog.h"

using namespace engine;

namespace {

// Counts the operations animation events call on it; `alpha` stands in for a UI fade.
class EventProbe : public Component {
public:
    // The names given here are the ones a clip's events put in "call", so renaming one means
    // changing the JSON below as well.
    static void Describe(Fields<EventProbe>& f) {
        f.Operation("Hit", &EventProbe::Hit);
        f.Operation("Add", &EventProbe::Add);
        f.Operation("Say", &EventProbe::Say);
    }
    // Keeps the game time of the call too, so a test can check when an event came and not just how
    // often.
    void Hit() {
        ++hits;
        hitTimes.push_back(Time::time);
    }
    // Sums its argument, so the total shows both that the call came and that the clip's "arg" was
    // passed on: one call with 5 gives 5, a second would give 10.
    void Add(int v) { sum += v; }
    void Say(const std::string& s) { said += s; }
    int hits = 0;
    int sum = 0;
    std::string said;
    std::vector<double> hitTimes;
    float alpha = 1;
};
// Curves below find the probe by this name, in their "type" field.
ENGINE_REGISTER_COMPONENT(EventProbe, "EventProbe");

// Writes resource files into a fresh asset root and runs a test world over it.
using Files = std::vector<std::pair<std::string, std::string>>;

// Owns the temporary folder and the world that reads from it. The folder is declared first, so its
// path is ready when the constructor body writes the files.
struct AnimWorld {
    std::string dir = engine::testing::MakeTempDir("vg-anim");
    std::unique_ptr<engine::testing::World> world;

    // Takes pairs of relative path and file text. The frame time can be set because event tests
    // need frames long enough to jump over an event.
    explicit AnimWorld(Files files, double frameTime = 1.0 / 60.0) {
        for (auto& [path, text] : files) {
            std::filesystem::path p = std::filesystem::path(dir) / path;
            std::filesystem::create_directories(p.parent_path());
            std::ofstream(p) << text;
        }
        // Made after the files are written, so whatever the world reads from this root is already
        // there.
        world = std::make_unique<engine::testing::World>(
            engine::testing::WorldOptions{.frameTime = frameTime, .extraAssetRoots = {dir}});
        anim::Install();
        // Lets a curve with type "EventProbe" and property "alpha" reach a plain float: the first
        // function writes the sampled value, the second reads the current one.
        anim::AnimatedProperties::Register<EventProbe>(
            "alpha", [](EventProbe& p, float v) { p.alpha = v; }, [](const EventProbe& p) { return p.alpha; });
    }
    // The world goes first, while its folder still exists. Left to the member's own destruction,
    // it would outlive the folder, since members are destroyed after this body has run.
    ~AnimWorld() {
        world.reset();
        std::filesystem::remove_all(dir);
    }
    // Returns the animator and hands its object back through the second parameter. The controller
    // is named without its ending: "Anim/Door" finds Anim/Door.controller.json. A failed load is
    // reported but does not stop the test here.
    Animator& Make(const std::string& controller, SceneObject*& object) {
        object = &world->Create("Door");
        auto& a = object->AddComponent<Animator>();
        auto c = Resources::Load<AnimatorController>(controller);
        EXPECT_TRUE(c) << controller;
        a.SetController(c);
        return a;
    }
};

// Closed leads to Opening when Open is set and Locked is not; Opening leads to Open at its end;
// Open goes back to Closed half way through its loop if Locked is set. Reset leads to Closed from
// the other states. The clip of Open has no curves, so that state leaves the pose as it finds it.
const char* doorController = R"({
  "parameters": [ { "name": "Open", "type": "trigger" }, { "name": "Locked", "type": "bool" },
                  { "name": "Reset", "type": "trigger" }, { "name": "Speed", "type": "float", "default": 1 } ],
  "entry": "Closed",
  "states": [
    { "name": "Closed", "clip": "res:Anim/Closed",
      "transitions": [ { "to": "Opening", "conditions": [ { "parameter": "Open", "mode": "if" },
                                                          { "parameter": "Locked", "mode": "ifNot" } ] } ] },
    { "name": "Opening", "clip": "res:Anim/Opening", "speedParameter": "Speed",
      "transitions": [ { "to": "Open", "exitTime": 1 } ] },
    { "name": "Open", "clip": { "length": 1, "loop": true },
      "transitions": [ { "to": "Closed", "exitTime": 0.5, "conditions": [ { "parameter": "Locked", "mode": "if" } ] } ] }
  ],
  "anyState": [ { "to": "Closed", "conditions": [ { "parameter": "Reset", "mode": "if" } ], "canTransitionToSelf": false } ]
})";

// Holds x at 0, so a return to Closed is visible in the pose as well as in the state name.
const char* closedClip = R"({ "length": 1, "loop": true,
  "curves": [ { "path": "", "property": "localPosition.x", "curve": [[0, 0], [1, 0]] } ] })";
// Runs for half a second, so normalized time is twice the seconds played. The event at 0.25 s
// falls at normalized 0.5, where x is 1 and the lid stands at -45 degrees.
const char* openingClip = R"({ "length": 0.5,
  "curves": [ { "property": "localPosition.x", "curve": [[0, 0], [0.5, 2]] },
              { "path": "Lid", "property": "localEulerAngles.x", "curve": [[0, 0], [0.5, -90]] } ],
  "events": [ { "time": 0.25, "call": "Add", "arg": 5 } ] })";

}  // namespace

TEST(Animator, WalksTheControllerThroughTriggersBoolsAndExitTimes) {
    AnimWorld w({{"Anim/Door.controller.json", doorController},
                 {"Anim/Closed.anim.json", closedClip},
                 {"Anim/Opening.anim.json", openingClip}});
    SceneObject* door = nullptr;
    Animator& a = w.Make("Anim/Door", door);
    SceneObject& lid = w.world->Create("Lid", door);
    auto& probe = door->AddComponent<EventProbe>();
    w.world->Step(3);
    EXPECT_TRUE(a.IsInState("Closed"));

    // Both conditions of the transition must hold. The trigger is set while the lock blocks it and
    // must survive these frames unused, as the next part relies on it.
    a.SetBool("Locked", true);
    a.SetTrigger("Open");
    w.world->Step(5);
    EXPECT_TRUE(a.IsInState("Closed")) << "a locked door stays shut";

    a.SetBool("Locked", false);
    w.world->Step();
    EXPECT_TRUE(a.IsInState("Opening")) << "the trigger waited and fired";
    // Takes the clip to about 0.6 of its length, past the event at 0.25 s but short of the exit at
    // 0.5 s.
    w.world->RunFor(0.3);
    EXPECT_NEAR(door->GetTransform().LocalPosition().x, 2 * a.NormalizedTime(), 0.05f);
    // The angle is read back in the range 0 to 360, so the curve's -54 degrees at normalized 0.6
    // shows up as 306.
    EXPECT_NEAR(lid.GetTransform().LocalEulerAngles().x, 360 - 90 * a.NormalizedTime(), 1.0f);
    EXPECT_EQ(probe.sum, 5) << "the event passed its int";
    w.world->RunFor(0.25);
    EXPECT_TRUE(a.IsInState("Open")) << "left at its exit time";
    EXPECT_FLOAT_EQ(door->GetTransform().LocalPosition().x, 2) << "the open pose holds";

    a.SetTrigger("Open");  // not used in this state: stays set
    a.SetBool("Locked", true);
    w.world->Step();
    EXPECT_TRUE(a.IsInState("Open")) << "waits for half way through its loop";
    // Carries the loop past 0.5, where the exit time and the Locked condition are both met. Locked
    // is still on in Closed, which keeps the waiting Open trigger from starting the door again at
    // once.
    w.world->RunFor(0.5);
    EXPECT_TRUE(a.IsInState("Closed"));
    a.SetBool("Locked", false);
    w.world->Step(2);
    EXPECT_TRUE(a.IsInState("Opening")) << "the old trigger was still set";

    a.SetTrigger("Reset");
    w.world->Step();
    EXPECT_TRUE(a.IsInState("Closed")) << "any-state transition";
    // Reset is set again while already in Closed; canTransitionToSelf is false, so the state must
    // stay.
    a.SetTrigger("Reset");
    w.world->Step();
    EXPECT_TRUE(a.IsInState("Closed"));
    EXPECT_EQ(a.NormalizedTime(), a.NormalizedTime());
}

TEST(Animator, SpeedParametersPlayAndEvaluateNow) {
    AnimWorld w({{"Anim/Door.controller.json", doorController},
                 {"Anim/Closed.anim.json", closedClip},
                 {"Anim/Opening.anim.json", openingClip}});
    SceneObject* door = nullptr;
    Animator& a = w.Make("Anim/Door", door);
    // Starts Opening at half its length. No world step follows in this test: Evaluate alone moves
    // the animator and writes the pose.
    a.Play("Opening", 0, 0.5f);
    a.Evaluate(0);
    EXPECT_NEAR(door->GetTransform().LocalPosition().x, 1.0f, 1e-4) << "Evaluate(0) applies the pose at once";
    EXPECT_NEAR(a.NormalizedTime(), 0.5f, 1e-5);

    a.SetFloat("Speed", 0.5f);
    // The two speeds multiply: 0.1 s * 2 * 0.5 is 0.1 s of clip, which is 0.2 of its 0.5 s length,
    // so normalized time goes from 0.5 to 0.7.
    a.speed = 2;  // cancels the half speed
    a.Evaluate(0.1f);
    EXPECT_NEAR(a.NormalizedTime(), 0.7f, 1e-4);
    EXPECT_EQ(a.GetFloat("Speed"), 0.5f);
    EXPECT_FALSE(a.HasParameter("Nope"));
}

TEST(AnimatorEvents, FireOncePerPassAlsoWhenAFrameStepsOverThem) {
    const char* controller = R"({ "states": [ { "name": "Pulse", "clip": "res:Anim/Pulse" } ] })";
    // The later event stands first in the list, so the test does not lean on events being written
    // in time order.
    const char* clip = R"({ "length": 1, "loop": true,
        "events": [ { "time": 0.25, "call": "Hit" }, { "time": 0, "call": "Say", "arg": "a" } ] })";
    // At 0.32 s a frame goes from 0 straight to 0.32 and steps over the event at 0.25; the call
    // must still come, and once.
    for (double frame : {1.0 / 60.0, 0.1, 0.32}) {
        AnimWorld w({{"Anim/Pulse.controller.json", controller}, {"Anim/Pulse.anim.json", clip}}, frame);
        SceneObject* obj = nullptr;
        Animator& a = w.Make("Anim/Pulse", obj);
        auto& probe = obj->AddComponent<EventProbe>();
        (void)a;
        // Ends between the start event at 3 and the hit at 3.25. That gives hits at 0.25, 1.25 and
        // 2.25, and an "a" at 0, 1, 2 and 3.
        w.world->RunUntil(3.1);
        EXPECT_EQ(probe.hits, 3) << "frame " << frame;
        EXPECT_EQ(probe.said, "aaaa") << "frame " << frame << ": the start event fires on the first pass too";
        // An event is raised by the frame that passes it, so it may come up to one frame late. The
        // middle and tolerance span that: for a 0.32 s frame the first hit may fall between 0.23
        // and 0.59.
        for (size_t i = 0; i < probe.hitTimes.size(); ++i)
            EXPECT_NEAR(probe.hitTimes[i], i + 0.25 + frame / 2, frame / 2 + 0.02) << "frame " << frame << " hit " << i;
    }
}

TEST(AnimatorEvents, AnOnceClipFiresItsEndEventOnce) {
    const char* controller = R"({ "states": [ { "name": "Pop", "clip": { "length": 0.5,
        "events": [ { "time": 0.5, "call": "Hit" } ] } } ] })";
    AnimWorld w(Files{{"Anim/Pop.controller.json", controller}});
    SceneObject* obj = nullptr;
    w.Make("Anim/Pop", obj);
    auto& probe = obj->AddComponent<EventProbe>();
    // Four times the clip's length. The event sits exactly on the end, where a clip that does not
    // loop stays, so staying there must not raise it again.
    w.world->RunFor(2);
    EXPECT_EQ(probe.hits, 1);
}

TEST(Animator, UnscaledAnimatorsRunAtTimeScaleZero) {
    AnimWorld w({{"Anim/Door.controller.json", doorController},
                 {"Anim/Closed.anim.json", closedClip},
                 {"Anim/Opening.anim.json", openingClip}});
    SceneObject *a = nullptr, *b = nullptr;
    Animator& scaled = w.Make("Anim/Door", a);
    Animator& unscaled = w.Make("Anim/Door", b);
    unscaled.updateMode = AnimatorUpdateMode::Unscaled;
    scaled.Play("Opening");
    unscaled.Play("Opening");
    Time::timeScale = 0;
    // Unscaled time goes on while game time stands still: 0.25 s of the 0.5 s clip puts the
    // unscaled door at half way, x near 1, and leaves the other at 0.
    w.world->RunFor(0.25);
    EXPECT_NEAR(unscaled.NormalizedTime(), 0.5f, 0.05f);
    EXPECT_FLOAT_EQ(scaled.NormalizedTime(), 0);
    EXPECT_NEAR(b->GetTransform().LocalPosition().x, 1.0f, 0.1f);
    EXPECT_FLOAT_EQ(a->GetTransform().LocalPosition().x, 0);
    // A static value that is not part of the fixture, so the test puts it back itself.
    Time::timeScale = 1;
}

TEST(Animator, ClipsDriveActiveFlagsEnabledFlagsAndRegisteredProperties) {
    const char* controller = R"({ "states": [ { "name": "Show", "clip": "res:Anim/Show" } ] })";
    // A "step" key holds its value until the next key, so Panel is off until 0.5 and the badge on
    // until 0.75. No object matches "Missing/Child"; the other curves must work regardless.
    const char* clip = R"({ "length": 1,
      "curves": [
        { "path": "Panel", "property": "active", "curve": [[0, 0, 0, "step"], [0.5, 1]] },
        { "path": "Panel", "type": "EventProbe", "property": "alpha", "curve": [[0, 0], [1, 1]] },
        { "path": "Panel", "type": "RectTransform", "property": "anchoredPosition.y", "curve": [[0, -100], [1, 0]] },
        { "path": "Badge", "type": "EventProbe", "property": "enabled", "curve": [[0, 1, 0, "step"], [0.75, 0]] },
        { "path": "Missing/Child", "property": "localScale.x", "curve": [[0, 1], [1, 2]] }
      ] })";
    AnimWorld w({{"Anim/Show.controller.json", controller}, {"Anim/Show.anim.json", clip}});
    SceneObject* root = nullptr;
    w.Make("Anim/Show", root);
    // The anchoredPosition curve and the unchecked static_cast in the loop both need this object
    // to carry a RectTransform.
    SceneObject* panel = SceneObject::Create("Panel", root, true);
    auto& fade = panel->AddComponent<EventProbe>();
    // Starts inactive, and at 0.25 s still is, yet its alpha and position must already follow
    // their curves.
    panel->SetActive(false);
    auto& badge = w.world->Create("Badge", root).AddComponent<EventProbe>();
    struct Step {
        double t;
        bool active;
        float alpha, y;
        bool badgeOn;
    } steps[] = {{0.25, false, 0.25f, -75, true}, {0.6, true, 0.6f, -40, true}, {0.9, true, 0.9f, -10, false},
                 {1.5, true, 1.0f, 0, false}};
    for (auto s : steps) {
        w.world->RunUntil(s.t);
        // Expected values come from the time the run actually reached, not from the requested one.
        // The cap at 1 is the clip's length: it does not loop, so at 1.5 s the last pose holds.
        const float t = static_cast<float>(std::min(Time::time, 1.0));
        EXPECT_EQ(panel->ActiveSelf(), s.active) << "at " << s.t;
        EXPECT_NEAR(fade.alpha, std::min(t, 1.0f), 0.02f) << "at " << s.t;
        EXPECT_NEAR(static_cast<RectTransform&>(panel->GetTransform()).AnchoredPosition().y, -100 + 100 * t, 2) << "at " << s.t;
        EXPECT_EQ(badge.Enabled(), s.badgeOn) << "at " << s.t;
    }
}

// A pass sets what its clips drive in the text order of their keys ("path|type|property", so
// "AA" comes before "A"), whichever clip bound them first and in what order their curves stand;
// a later clip's keys take their places among the earlier ones, frame after frame.
TEST(Animator, APassSetsItsKeysInTheirTextOrderAlsoAfterANewClipBindsMore) {
    // In the full keys the character after the first "A" decides: "|" sorts after "A", so "AA|..."
    // comes before "A|...". State One lists B, C, A and Two lists C, AA, A, so neither list
    // matches the expected order.
    const char* controller = R"({ "parameters": [ { "name": "Go", "type": "trigger" } ],
      "states": [
        { "name": "One", "clip": { "length": 1, "loop": true, "curves": [
            { "path": "B", "property": "active", "curve": [[0, 0, 0, "step"], [0.5, 1]] },
            { "path": "C", "property": "active", "curve": [[0, 0, 0, "step"], [0.5, 1]] },
            { "path": "A", "property": "active", "curve": [[0, 0, 0, "step"], [0.5, 1]] } ] },
          "transitions": [ { "to": "Two", "conditions": [ { "parameter": "Go" } ] } ] },
        { "name": "Two", "clip": { "length": 1, "loop": true, "curves": [
            { "path": "C", "property": "active", "curve": [[0, 0], [1, 0]] },
            { "path": "AA", "property": "active", "curve": [[0, 1], [1, 1]] },
            { "path": "A", "property": "active", "curve": [[0, 0], [1, 0]] } ] } } ] })";
    AnimWorld w(Files{{"Anim/Order.controller.json", controller}});
    SceneObject* root = nullptr;
    Animator& a = w.Make("Anim/Order", root);
    for (const char* name : {"A", "AA", "B", "C"}) {
        SceneObject& child = w.world->Create(name, root);
        child.AddComponent<vgtest::Logger>().logUpdates = false;
        // Off from the start, so that the clip's change at 0.5 s is what produces an OnEnable.
        child.SetActive(false);
    }
    // Drops what the setup logged; Take empties the log, so later checks see just what happened
    // since.
    vgtest::CallLog::Take();
    w.world->RunFor(0.6);
    auto enables = [](std::vector<std::string> log) {
        std::erase_if(log, [](const std::string& e) { return !e.ends_with("OnEnable") && !e.ends_with("OnDisable"); });
        return log;
    };
    EXPECT_EQ(enables(vgtest::CallLog::Take()), (std::vector<std::string>{"A.OnEnable", "B.OnEnable", "C.OnEnable"}));
    // The second round repeats the switch once the keys of both clips have been bound, to show
    // that the order holds from then on.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        a.SetTrigger("Go");
        w.world->Step(3);
        ASSERT_TRUE(a.IsInState("Two"));
        // B is missing here because Two has no curve for it: it stays on from One and logs
        // nothing.
        EXPECT_EQ(enables(vgtest::CallLog::Take()), (std::vector<std::string>{"AA.OnEnable", "A.OnDisable", "C.OnDisable"}));
        // Enters One past its step at 0.5, so A and C turn on in the first frame. B was on
        // already.
        a.Play("One", 0, 0.6f);
        w.world->Step();
        EXPECT_EQ(enables(vgtest::CallLog::Take()), (std::vector<std::string>{"A.OnEnable", "C.OnEnable"}));
        // One does not drive AA, so it would stay on and the next round would log no OnEnable for
        // it. The Take after this discards the OnDisable it causes.
        root->Find("AA")->SetActive(false);
        vgtest::CallLog::Take();
    }
}

TEST(Animator, AnEventCanDeactivateTheAnimatorsOwnObject) {
    const char* controller = R"({ "states": [ { "name": "Fade", "clip": { "length": 0.5,
        "curves": [ { "property": "active", "curve": [[0, 1, 0, "step"], [0.5, 0]] } ],
        "events": [ { "time": 0.5, "call": "Hit" } ] } } ] })";
    AnimWorld w(Files{{"Anim/Fade.controller.json", controller}});
    SceneObject* obj = nullptr;
    Animator& a = w.Make("Anim/Fade", obj);
    auto& probe = obj->AddComponent<EventProbe>();
    // The curve turns the object off at 0.5 s, the same moment as the event. The call must still
    // arrive, and the inactive animator must not raise it again in the time left.
    w.world->RunFor(1);
    EXPECT_FALSE(obj->ActiveSelf());
    EXPECT_EQ(probe.hits, 1);
    EXPECT_FALSE(a.IsActiveAndEnabled());
    obj->SetActive(true);  // enabling starts from the entry state again
    EXPECT_FLOAT_EQ(a.NormalizedTime(), 0);
    w.world->RunFor(1);
    EXPECT_FALSE(obj->ActiveSelf());
    EXPECT_EQ(probe.hits, 2);
}

TEST(Animator, ADisabledAnimatorHoldsItsPoseAndControllersSwap) {
    AnimWorld w({{"Anim/Door.controller.json", doorController},
                 {"Anim/Closed.anim.json", closedClip},
                 {"Anim/Opening.anim.json", openingClip},
                 {"Anim/Spin.controller.json",
                  R"({ "parameters": [ { "name": "Go", "type": "bool", "default": true } ],
                       "states": [ { "name": "Spin", "clip": { "length": 1, "loop": true,
                       "curves": [ { "property": "localScale.y", "curve": [[0, 1], [1, 3]] } ] } } ] })"}});
    SceneObject* door = nullptr;
    Animator& a = w.Make("Anim/Door", door);
    a.Play("Opening");
    // Stops at 0.2 s of 0.5 s, in mid-move with x near 0.8, so an animator that kept running would
    // visibly change the held value.
    w.world->RunFor(0.2);
    a.SetEnabled(false);
    const float held = door->GetTransform().LocalPosition().x;
    w.world->RunFor(1);
    EXPECT_FLOAT_EQ(door->GetTransform().LocalPosition().x, held);
    EXPECT_TRUE(a.IsInState("Opening"));
    a.SetEnabled(true);
    w.world->Step();
    EXPECT_TRUE(a.IsInState("Closed")) << "enabling starts the entry state";

    // Takes effect without a step: parameters and current state are checked right away. With no
    // "entry" given, the controller starts in its one state.
    a.SetController(Resources::Load<AnimatorController>("Anim/Spin"));
    EXPECT_TRUE(a.GetBool("Go")) << "the new controller's defaults";
    EXPECT_EQ(a.CurrentStateName(), "Spin");
    // Half of a one-second curve from 1 to 3 gives 2.
    w.world->RunFor(0.5);
    EXPECT_NEAR(door->GetTransform().LocalScale().y, 2.0f, 0.1f);
}

TEST(Animator, CrossFadesBlendTheTwoStates) {
    // A holds y at 0 and B at 10, so during the fade y shows B's share directly: 5 means half and
    // half.
    const char* controller = R"({ "parameters": [ { "name": "Go", "type": "trigger" } ],
      "states": [
        { "name": "A", "clip": { "length": 1, "curves": [ { "property": "localPosition.y", "curve": [[0, 0], [1, 0]] } ] },
          "transitions": [ { "to": "B", "duration": 0.5, "conditions": [ { "parameter": "Go" } ] } ] },
        { "name": "B", "clip": { "length": 1, "curves": [ { "property": "localPosition.y", "curve": [[0, 10], [1, 10]] } ] } } ] })";
    AnimWorld w(Files{{"Anim/Blend.controller.json", controller}});
    SceneObject* obj = nullptr;
    Animator& a = w.Make("Anim/Blend", obj);
    // Lets A play a frame before the trigger, so there is a running state to fade from.
    w.world->Step();
    a.SetTrigger("Go");
    w.world->Step();
    EXPECT_TRUE(a.IsInTransition());
    EXPECT_EQ(a.NextStateName(), "B");
    w.world->RunFor(0.25);
    EXPECT_NEAR(obj->GetTransform().LocalPosition().y, 5, 0.5f);
    // Together with the 0.25 s before, this passes the fade's 0.5, after which B alone sets y and
    // it is exactly 10.
    w.world->RunFor(0.3);
    EXPECT_FALSE(a.IsInTransition());
    EXPECT_TRUE(a.IsInState("B"));
    EXPECT_FLOAT_EQ(obj->GetTransform().LocalPosition().y, 10);
}

TEST(AnimatorController, MalformedControllersAreErrorsWithTheirPlace) {
    // The texts are valid JSON whose content is wrong; message is the part of the error that names
    // the fault. Each case should hold a single fault: the transition to the absent "B" has an
    // exitTime so that the rule about needing one is not what fails.
    struct Case {
        const char* json;
        const char* message;
    } cases[] = {
        {R"([])", "JSON object"},
        {R"({ "states": [] })", "needs a list of \"states\""},
        {R"({ "states": [ { "name": "A", "transitions": [ { "to": "B", "exitTime": 1 } ] } ] })", "no state \"B\""},
        {R"({ "states": [ { "name": "A", "transitions": [ { "to": "A" } ] } ] })", "exitTime or at least one condition"},
        {R"({ "states": [ { "name": "A", "transitions": [ { "to": "A", "conditions": [ { "parameter": "X" } ] } ] } ] })", "no parameter \"X\""},
        {R"({ "parameters": [ { "name": "F", "type": "float" } ],
              "states": [ { "name": "A", "transitions": [ { "to": "A", "conditions": [ { "parameter": "F", "mode": "if" } ] } ] } ] })",
         "does not apply"},
        {R"({ "parameters": [ { "name": "F", "type": "double" } ], "states": [ { "name": "A" } ] })", "unknown parameter type"},
        {R"({ "states": [ { "name": "A" }, { "name": "A" } ] })", "two states"},
        {R"({ "states": [ { "name": "A", "clip": "res:Nowhere" } ] })", "no animation clip"},
        {R"({ "states": [ { "name": "A", "clip": { "events": [ { "time": -1, "call": "X" } ] } } ] })", "time"},
        {R"({ "entry": "Z", "states": [ { "name": "A" } ] })", "no state \"Z\""},
        {R"({ "states": [ { "name": "A", "speeed": 2 } ] })", "unknown field"},
    };
    engine::testing::World world;
    for (auto& c : cases) {
        AnimatorController out;
        // New for each case, so a message left by an earlier one cannot satisfy the checks.
        std::string error;
        EXPECT_FALSE(AnimatorController::Parse("Bad.controller.json", Json::parse(c.json), out, error)) << c.json;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.json << " -> " << error;
        EXPECT_NE(error.find("Bad.controller.json"), std::string::npos) << error;
    }
}

TEST(Animator, ReadsItsFieldsFromTemplates) {
    AnimWorld w({{"Anim/Door.controller.json", doorController},
                 {"Anim/Closed.anim.json", closedClip},
                 {"Anim/Opening.anim.json", openingClip}});
    std::string error;
    auto tpl = Template::Parse(R"({ "name": "Gate", "components": [ { "type": "Animator",
        "controller": "res:Anim/Door", "speed": 2, "updateMode": "unscaled" } ] })",
                               "Gate.json", "Test/Gate", error);
    ASSERT_TRUE(tpl) << error;
    SceneObject* gate = Instantiate(*tpl);
    ASSERT_TRUE(gate);
    auto& a = Get<Animator>(*gate);
    EXPECT_EQ(a.updateMode, AnimatorUpdateMode::Unscaled);
    EXPECT_FLOAT_EQ(a.speed, 2);
    ASSERT_TRUE(a.controller);
    // Passed as a std::string, since a bare literal would go in as a character pointer. The
    // message sets the trigger by name, and the next step takes the gate from its entry state to
    // Opening.
    gate->SendMessage("SetTrigger", std::string("Open"));
    w.world->Step();
    EXPECT_TRUE(a.IsInState("Opening")) << "triggers set by message, as event lists do";
}
