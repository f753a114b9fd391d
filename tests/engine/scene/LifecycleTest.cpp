#include <gtest/gtest.h>

#include "engine/resources/Template.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneObject.h"
#include "engine/testing/TestWorld.h"
#include "support/CallLog.h"

using vgtest::CallLog;
using vgtest::Logger;

namespace {

// Logs as "object.tag.Hook", so that two of them on one object tell apart.
class TaggedLogger : public engine::Component {
public:
    static void Describe(engine::Fields<TaggedLogger>&) {}
    // Set after AddComponent has returned, so the object has to be inactive at that moment: on an
    // active one Awake and OnEnable would already have logged with an empty tag.
    std::string tag;

protected:
    void Awake() override { Add("Awake"); }
    void OnEnable() override { Add("OnEnable"); }
    void OnDisable() override { Add("OnDisable"); }
    void OnDestroy() override { Add("OnDestroy"); }

private:
    void Add(const char* hook) { CallLog::Entries().push_back(Owner().Name() + "." + tag + "." + hook); }
};
ENGINE_REGISTER_COMPONENT(TaggedLogger, "TaggedLogger");

// Takes the object's first tagged logger out as it wakes or sleeps, as a prop's bake takes the
// renderers it baked.
class RemovesFirstLogger : public engine::Component {
public:
    static void Describe(engine::Fields<RemovesFirstLogger>&) {}
    // Chooses the callback that removes the logger: Awake when false, OnDisable when true. It too
    // must be set before the object is activated.
    bool onDisable = false;

protected:
    void Awake() override {
        if (!onDisable) Remove();
    }
    void OnDisable() override {
        if (onDisable) Remove();
    }

private:
    void Remove() {
        // The first match is the logger added earliest, which here stands before this component in
        // the list, so the removal shifts the list under the walk that is calling it.
        if (auto* first = GetComponent<TaggedLogger>()) engine::SceneObject::DestroyImmediate(first);
    }
};
ENGINE_REGISTER_COMPONENT(RemovesFirstLogger, "RemovesFirstLogger");

std::vector<std::string> Without(std::vector<std::string> log, const std::string& hook) {
    // The dot makes the whole hook name match: "Enable" would not strip "a.OnEnable", while
    // "Start" strips "b.Start".
    std::erase_if(log, [&](const std::string& e) { return e.ends_with("." + hook); });
    return log;
}

}  // namespace

// The order of callbacks, scenario by scenario.
TEST(Lifecycle, CallbackOrderScenarios) {
    // The expected list holds what is in the log when the action returns. An action that takes the
    // log midway thereby leaves its own setup out of the comparison.
    struct Scenario {
        const char* name;
        std::function<void(engine::testing::World&)> act;
        std::vector<std::string> expected;
    };
    std::vector<Scenario> scenarios = {
        {"instantiate active: depth-first pre-order inside the call, inactive child skipped",
         [](engine::testing::World& w) { w.Instantiate("res:Test/Tree"); },
         {"Tree(Clone).Awake", "Tree(Clone).OnEnable", "A.Awake", "A.OnEnable", "A1.Awake", "A1.OnEnable"}},
        {"start runs next frame before updates",
         [](engine::testing::World& w) {
             // Awake and OnEnable run inside this call, so taking the log next leaves the step
             // with Start and Update alone. The three starts come before the first update, not
             // interleaved object by object.
             w.Instantiate("res:Test/Tree");
             CallLog::Take();
             w.Step();
         },
         {"Tree(Clone).Start", "A.Start", "A1.Start", "Tree(Clone).Update", "A.Update", "A1.Update"}},
        {"activating an inactive child creates it then",
         [](engine::testing::World& w) {
             auto& tree = w.Instantiate("res:Test/Tree");
             CallLog::Take();
             tree.Find("B")->SetActive(true);
         },
         {"B.Awake", "B.OnEnable"}},
        {"deactivating a parent disables the subtree in pre-order",
         [](engine::testing::World& w) {
             auto& tree = w.Instantiate("res:Test/Tree");
             CallLog::Take();
             tree.SetActive(false);
         },
         {"Tree(Clone).OnDisable", "A.OnDisable", "A1.OnDisable"}},
        {"instantiate under an inactive parent: nothing until activation",
         [](engine::testing::World& w) {
             auto& holder = w.Create("Holder");
             holder.SetActive(false);
             w.Instantiate("res:Test/Tree", &holder);
         },
         {}},
        {"disabling a component runs OnDisable only for it",
         [](engine::testing::World& w) {
             auto& tree = w.Instantiate("res:Test/Tree");
             CallLog::Take();
             tree.Find("A")->GetComponent<Logger>()->SetEnabled(false);
         },
         {"A.OnDisable"}},
        {"destroy is deferred to the end of the frame, children included",
         [](engine::testing::World& w) {
             auto& tree = w.Instantiate("res:Test/Tree");
             // This frame gets Start out of the way, so the later step can log only updates and
             // the end callbacks.
             w.Step();
             CallLog::Take();
             engine::SceneObject::Destroy(tree.Find("A"));
             EXPECT_EQ(tree.Find("A"), nullptr) << "detached at once";
             EXPECT_EQ(tree.ChildCount(), 1u);
             // A marker in the log: it comes first in the expected list, which proves that the
             // Destroy call itself ran no callback. The step then updates the root alone, disables
             // A and its child, and only after both are disabled destroys them.
             CallLog::Add(*tree.GetComponent<Logger>(), "AfterDestroyCall");
             w.Step();
         },
         {"Tree(Clone).AfterDestroyCall", "Tree(Clone).Update", "A.OnDisable", "A1.OnDisable", "A.OnDestroy",
          "A1.OnDestroy"}},
        {"destroying a never-activated object runs no callbacks",
         [](engine::testing::World& w) {
             auto& tree = w.Instantiate("res:Test/Tree");
             CallLog::Take();
             // B is inactive in the template and has never been awake, so it has no OnDisable or
             // OnDestroy to get. The expected entries are the ordinary first frame of the others.
             engine::SceneObject::Destroy(tree.Find("B"));
             w.Step();
         },
         {"Tree(Clone).Start", "A.Start", "A1.Start", "Tree(Clone).Update", "A.Update", "A1.Update"}},
    };
    for (auto& s : scenarios) {
        engine::testing::World world;
        // The log outlives each world, so whatever an earlier scenario left is thrown away before
        // this one acts.
        CallLog::Take();
        s.act(world);
        EXPECT_EQ(CallLog::Take(), s.expected) << s.name;
    }
}

class SelfDestroyer : public engine::Component {
public:
    // The object to destroy, which in the test is another object than the owner. While it is empty
    // the component merely logs its updates.
    engine::Ref<engine::SceneObject> victim;

protected:
    void Update() override {
        if (auto* v = victim.Get()) engine::SceneObject::Destroy(v);
        CallLog::Add(*this, "Update");
    }
};

TEST(Lifecycle, DestroyDuringUpdateStopsItsUpdatesThatFrameAndRefsReadEmptyAfter) {
    engine::testing::World world;
    auto& a = world.Create("a");
    auto& killer = a.AddComponent<SelfDestroyer>();
    auto& b = world.Create("b");
    auto& logger = b.AddComponent<Logger>();
    engine::Ref<Logger> ref(&logger);
    world.Step();
    CallLog::Take();
    // Object a was created before b, so its update comes first in the frame and b is destroyed
    // while its own update is still due.
    killer.victim = &b;
    world.Step();
    // b was destroyed by a's update before its own turn: it gets no update, then its end callbacks.
    EXPECT_EQ(Without(CallLog::Take(), "Start"), (std::vector<std::string>{"a.Update", "b.OnDisable", "b.OnDestroy"}));
    EXPECT_FALSE(ref) << "the handle reads empty once the frame ended";
}

TEST(Lifecycle, ComponentsAddedAtRunTimeAwakeInsideTheCallAndStartNextFrame) {
    engine::testing::World world;
    auto& o = world.Create("o");
    CallLog::Take();
    auto& l = o.AddComponent<Logger>();
    // With update logging off, the step below can add nothing but Start.
    l.logUpdates = false;
    EXPECT_EQ(CallLog::Take(), (std::vector<std::string>{"o.Awake", "o.OnEnable"}));
    world.Step();
    EXPECT_EQ(CallLog::Take(), (std::vector<std::string>{"o.Start"}));
    // Re-enabling does not create or start again.
    o.SetActive(false);
    // Off and on again gives one OnDisable and one OnEnable; a second Awake or Start would show up
    // in the log.
    o.SetActive(true);
    world.Step();
    EXPECT_EQ(CallLog::Take(), (std::vector<std::string>{"o.OnDisable", "o.OnEnable"}));
}

class Prioritised : public engine::Component {
public:
    // A negative order puts this type's updates ahead of the loggers', although its object is
    // created last.
    static constexpr int executionOrder = -10;

protected:
    void Update() override { CallLog::Add(*this, "Update"); }
};

TEST(Lifecycle, UpdatesRunInCreationOrderUnlessATypeDeclaresAPriority) {
    engine::testing::World world;
    world.Create("first").AddComponent<Logger>();
    world.Create("second").AddComponent<Logger>();
    world.Create("early").AddComponent<Prioritised>();
    world.Step();
    CallLog::Take();
    world.Step();
    EXPECT_EQ(CallLog::Take(), (std::vector<std::string>{"early.Update", "first.Update", "second.Update"}));
}

TEST(Lifecycle, KeptObjectsSurviveASceneSwitchAndOthersAreDestroyed) {
    engine::testing::World world;
    // One entry, so the scene is loaded below by index 0.
    engine::SceneManager::SetBuildTable({{"Empty", "Scenes/Splash"}});
    auto& kept = world.Create("kept");
    kept.AddComponent<Logger>().logUpdates = false;
    auto& gone = world.Create("gone");
    gone.AddComponent<Logger>().logUpdates = false;
    engine::SceneObject::KeepAcrossLoads(&kept);
    world.Step();
    CallLog::Take();
    engine::SceneManager::LoadScene(0);
    world.Step();
    // The object that goes accounts for both entries, so the kept one was neither disabled nor
    // enabled again by the switch.
    EXPECT_EQ(CallLog::Take(), (std::vector<std::string>{"gone.OnDisable", "gone.OnDestroy"}));
    EXPECT_EQ(engine::SceneObject::FindByName("kept"), &kept);
    EXPECT_EQ(engine::SceneObject::FindByName("gone"), nullptr);
}

class Throwing : public engine::Component {
protected:
    void Update() override { throw std::runtime_error("boom"); }
};

TEST(Lifecycle, AThrowingCallbackIsReportedAndTheFrameGoesOn) {
    engine::testing::World world;
    std::vector<std::string> reports;
    // Each report joins the callback's name and the exception's text, giving "Update: boom". The
    // handler refers to the local list and is cleared before that list goes away.
    engine::SetExceptionHandler([&](std::exception_ptr e, std::string_view where) {
        reports.push_back(std::string(where) + ": " + engine::DescribeException(e));
    });
    world.Create("bad").AddComponent<Throwing>();
    world.Create("good").AddComponent<Logger>();
    world.Step(2);
    engine::SetExceptionHandler(nullptr);
    // One report per frame: a component that threw is still updated in the next frame.
    EXPECT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports.at(0), "Update: boom");
    auto log = CallLog::Take();
    // The good object comes after the throwing one in creation order, so two updates show that
    // neither throw cut the frame short.
    EXPECT_EQ(std::count(log.begin(), log.end(), "good.Update"), 2);
}

class DestroysItself : public engine::Component {
protected:
    // Frees the object, and this component with it, while the engine is still inside its
    // activation. Nothing of the component may be touched after the call.
    void Awake() override { engine::SceneObject::DestroyImmediate(&Owner()); }
};

class DeactivatesParent : public engine::Component {
protected:
    // Needs an owner with a parent. It runs in the middle of that parent's own activation and
    // reverses it.
    void OnEnable() override { Owner().Parent()->SetActive(false); }
};

TEST(Lifecycle, CallbacksThatDestroyOrDeactivateDuringActivationAreSafe) {
    engine::testing::World world;
    auto& holder = world.Create("holder");
    // The holder is off while the children are built, so their callbacks wait. With it on, the
    // first AddComponent below would free "doomed" before its logger could be added.
    holder.SetActive(false);
    auto& doomed = world.Create("doomed", &holder);
    doomed.AddComponent<DestroysItself>();
    doomed.AddComponent<Logger>();
    auto& sibling = world.Create("sibling", &holder);
    sibling.AddComponent<DeactivatesParent>();
    auto& late = world.Create("late", &holder);
    late.AddComponent<Logger>();
    CallLog::Take();
    holder.SetActive(true);  // doomed frees itself in Awake; sibling switches the holder off again
    // Three children less the one that freed itself. Its logger was added after the component that
    // frees it and so never woke, and "late" stays silent because the holder was off before its
    // turn.
    EXPECT_EQ(holder.ChildCount(), 2u);
    EXPECT_FALSE(holder.ActiveSelf());
    EXPECT_TRUE(CallLog::Take().empty()) << "nothing runs on a freed or switched-off object";
    world.Step(2);
}

// A component that takes out another one before it in the list as its object wakes (or sleeps)
// leaves every component after it called all the same.
TEST(Lifecycle, RemovingAnEarlierComponentDuringActivationSkipsNoOther) {
    for (bool onDisable : {false, true}) {
        engine::testing::World world;
        auto& prop = world.Create("Prop");
        // Inactive while it is put together, so the tags and the choice of callback are in place
        // before anything wakes.
        prop.SetActive(false);
        prop.AddComponent<TaggedLogger>().tag = "baked";
        prop.AddComponent<RemovesFirstLogger>().onDisable = onDisable;
        prop.AddComponent<TaggedLogger>().tag = "after";
        CallLog::Take();
        prop.SetActive(true);
        if (!onDisable) {
            // Each component gets Awake and OnEnable before the next one wakes. The baked logger
            // is therefore fully on when the remover wakes, and its two end callbacks run inside
            // that removal, before the last logger's Awake.
            EXPECT_EQ(CallLog::Take(), (std::vector<std::string>{"Prop.baked.Awake", "Prop.baked.OnEnable", "Prop.baked.OnDisable",
                                                                 "Prop.baked.OnDestroy", "Prop.after.Awake", "Prop.after.OnEnable"}));
            continue;
        }
        CallLog::Take();
        prop.SetActive(false);
        EXPECT_EQ(CallLog::Take(), (std::vector<std::string>{"Prop.baked.OnDisable", "Prop.baked.OnDestroy", "Prop.after.OnDisable"}));
        // The logger behind the remover is the one left.
        EXPECT_EQ(prop.GetComponents<TaggedLogger>().size(), 1u);
    }
}

namespace {
// As its object wakes (OnEnable) or sleeps (OnDisable) with its tree, does something to a later
// object of the same walk, or to its own object.
class Meddler : public engine::Component {
public:
    // The first four acts work on the target, the last two on the owner and ignore the target.
    enum class Act { DestroyTargetNow, DestroyTarget, DeactivateTarget, MoveTargetOut, DestroyOwnObjectNow, ReplaceOwnLogger };
    // Added to an active object, the component meddles once straight away, with this default and a
    // still empty target. Acts that dereference the target would fail there, so the test sets both
    // fields only once the tree is built.
    Act act = Act::DestroyTargetNow;
    engine::Ref<engine::SceneObject> target;

protected:
    void OnEnable() override { Meddle(); }
    void OnDisable() override { Meddle(); }

private:
    void Meddle() {
        switch (act) {
        case Act::DestroyTargetNow: engine::SceneObject::DestroyImmediate(target.Get()); break;
        case Act::DestroyTarget: engine::SceneObject::Destroy(target.Get()); break;
        case Act::DeactivateTarget: target->SetActive(false); break;
        // Without a parent the target no longer depends on the holder. When the holder is switched
        // off it stays on and logs nothing; when the holder is switched on it still wakes, after
        // the first object's logger rather than inside this call.
        case Act::MoveTargetOut: target->SetParent(nullptr); break;
        // This frees the running component as well, so nothing may use its members afterwards.
        case Act::DestroyOwnObjectNow: engine::SceneObject::DestroyImmediate(&Owner()); break;
        case Act::ReplaceOwnLogger:
            // The new one is likely to take the freed one's address.
            engine::SceneObject::DestroyImmediate(GetComponent<Logger>());
            // When switching on, the freed logger had not woken yet, so the single Awake and
            // OnEnable expected belong to this one. When switching off, the freed one logs its end
            // and this one, added to an object already off, logs nothing.
            Owner().AddComponent<Logger>();
            break;
        }
    }
};
ENGINE_REGISTER_COMPONENT(Meddler, "Meddler");
}  // namespace

// A callback in the middle of switching a tree on or off that frees, destroys, deactivates or
// moves another object of the tree, or frees its own object or a component of it: every object
// and component still there gets its callbacks in order, the freed ones none.
TEST(Lifecycle, CallbacksThatChangeTheTreeDuringItsWalkAreSafe) {
    using Act = Meddler::Act;
    struct Case {
        const char* name;
        Act act;
        std::vector<std::string> off;  // switching the holder off, Meddler acting in OnDisable
        std::vector<std::string> on;   // switching it on for the first time, acting in OnEnable
    };
    // The meddler stands before the logger on the first object, so its act takes effect before
    // that logger is called. Hence a target freed at once while switching off logs all its end
    // callbacks ahead of "first.OnDisable".
    const std::vector<Case> cases = {
        {"a later object freed", Act::DestroyTargetNow,
         {"target.OnDisable", "targetChild.OnDisable", "target.OnDestroy", "targetChild.OnDestroy", "first.OnDisable", "last.OnDisable"},
         {"first.Awake", "first.OnEnable", "last.Awake", "last.OnEnable"}},
        {"a later object destroyed at the end of the frame", Act::DestroyTarget,
         {"first.OnDisable", "target.OnDisable", "targetChild.OnDisable", "last.OnDisable"},
         {"first.Awake", "first.OnEnable", "last.Awake", "last.OnEnable"}},
        {"a later object deactivated", Act::DeactivateTarget,
         {"first.OnDisable", "target.OnDisable", "targetChild.OnDisable", "last.OnDisable"},
         {"first.Awake", "first.OnEnable", "last.Awake", "last.OnEnable"}},
        {"a later object moved out of the tree", Act::MoveTargetOut,
         {"first.OnDisable", "last.OnDisable"},
         {"first.Awake", "first.OnEnable", "target.Awake", "target.OnEnable", "targetChild.Awake", "targetChild.OnEnable",
          "last.Awake", "last.OnEnable"}},
        {"its own object freed", Act::DestroyOwnObjectNow,
         {"first.OnDisable", "first.OnDestroy", "target.OnDisable", "targetChild.OnDisable", "last.OnDisable"},
         {"target.Awake", "target.OnEnable", "targetChild.Awake", "targetChild.OnEnable", "last.Awake", "last.OnEnable"}},
        {"a later component of its own object freed and replaced", Act::ReplaceOwnLogger,
         {"first.OnDisable", "first.OnDestroy", "target.OnDisable", "targetChild.OnDisable", "last.OnDisable"},
         {"first.Awake", "first.OnEnable", "target.Awake", "target.OnEnable", "targetChild.Awake", "targetChild.OnEnable",
          "last.Awake", "last.OnEnable"}},
    };
    for (const Case& c : cases) {
        for (bool switchingOff : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (switchingOff ? ", switching off" : ", switching on"));
            engine::testing::World world;
            auto& holder = world.Create("holder");
            // Switched off before it has children, so that the later activation is their first and
            // includes Awake.
            if (!switchingOff) holder.SetActive(false);
            auto& first = world.Create("first", &holder);
            auto& meddler = first.AddComponent<Meddler>();
            first.AddComponent<Logger>();
            auto& target = world.Create("target", &holder);
            target.AddComponent<Logger>();
            world.Create("targetChild", &target).AddComponent<Logger>();
            world.Create("last", &holder).AddComponent<Logger>();
            world.Step();
            // Set only now, after the meddler's own OnEnable in the switching-off runs, so the act
            // happens once, during the switch below.
            meddler.target = &target;
            meddler.act = c.act;
            CallLog::Take();
            holder.SetActive(!switchingOff);
            // Compared before another frame runs, so a target destroyed at the end of the frame
            // shows no OnDestroy in the list.
            EXPECT_EQ(CallLog::Take(), switchingOff ? c.off : c.on);
            world.Step(2);  // the end of the frame copes with what is left
            if (!switchingOff && c.act == Act::ReplaceOwnLogger) {
                // The replacement is there once: the freed logger is gone from the list and the
                // walk has not added a second.
                EXPECT_EQ(first.GetComponents<Logger>().size(), 1u);
            }
        }
    }
}

namespace {
// Frees the objects it is given as its object is switched on or off.
class FreesOthers : public engine::Component {
public:
    static void Describe(engine::Fields<FreesOthers>&) {}
    std::vector<engine::Ref<engine::SceneObject>> targets;

protected:
    void OnEnable() override { FreeAll(); }
    void OnDisable() override { FreeAll(); }

private:
    void FreeAll() {
        for (auto& t : targets)
            if (t) engine::SceneObject::DestroyImmediate(t.Get());
        targets.clear();
    }
};
ENGINE_REGISTER_COMPONENT(FreesOthers, "FreesOthers");
}  // namespace

// A callback that frees hundreds of the tree's later objects in one walk, and then a second walk
// after the record of the first is emptied: every freed object is skipped, new objects made at
// their addresses get their callbacks, and the survivors theirs, in order.
TEST(Lifecycle, AWalkSkipsEveryObjectACallbackFreesHoweverManyAndWalksAfterStartClean) {
    engine::testing::World world;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        auto& holder = world.Create("holder");
        auto& first = world.Create("first", &holder);
        auto& frees = first.AddComponent<FreesOthers>();
        std::vector<engine::SceneObject*> doomed;
        for (int i = 0; i < 300; ++i) {
            auto& o = world.Create("doomed" + std::to_string(i), &holder);
            o.AddComponent<Logger>();
            doomed.push_back(&o);
            if (i % 100 == 50) world.Create("kept" + std::to_string(i), &holder).AddComponent<Logger>();
        }
        world.Create("last", &holder).AddComponent<Logger>();
        world.Step();
        for (auto* o : doomed) frees.targets.emplace_back(o);
        CallLog::Take();
        holder.SetActive(false);
        std::vector<std::string> survivors, freed = CallLog::Take();
        std::erase_if(freed, [&](const std::string& e) { return !e.starts_with("doomed") && (survivors.push_back(e), true); });
        EXPECT_EQ(survivors, (std::vector<std::string>{"kept50.OnDisable", "kept150.OnDisable", "kept250.OnDisable", "last.OnDisable"}));
        // Each freed one hears its own switching off and destruction, once, and nothing from the walk.
        EXPECT_EQ(freed.size(), 600u);
        EXPECT_EQ(std::count_if(freed.begin(), freed.end(), [](const std::string& e) { return e.ends_with(".OnDisable"); }), 300);
        // Objects made now may take the freed ones' addresses: they are new, and heard.
        for (int i = 0; i < 20; ++i) world.Create("new" + std::to_string(i), &holder).AddComponent<Logger>();
        CallLog::Take();
        holder.SetActive(true);
        std::vector<std::string> log = CallLog::Take();
        EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& e) { return e.ends_with(".OnEnable"); }), 24);
        engine::SceneObject::DestroyImmediate(&holder);
        world.Step();
    }
}

// An object's handle stays empty once the object is gone, even when a new object is made in the
// place its life anchor had (anchors are kept for reuse): only handles to the new one see it.
TEST(Lifecycle, AHandleToAFreedObjectStaysEmptyWhileNewObjectsReuseTheAnchors) {
    engine::testing::World world;
    auto& gone = world.Create("gone");
    engine::Ref<engine::SceneObject> old(&gone);
    engine::SceneObject::DestroyImmediate(&gone);
    EXPECT_FALSE(old);
    old.Reset();  // its anchor is free for the next object
    std::vector<engine::Ref<engine::SceneObject>> handles;
    for (int i = 0; i < 3000; ++i) {  // more than one block of anchors
        auto& o = world.Create("o" + std::to_string(i));
        handles.emplace_back(&o);
        if (i % 2) engine::SceneObject::DestroyImmediate(&o);
    }
    engine::Ref<engine::SceneObject> stale = handles[1];
    for (size_t i = 0; i < handles.size(); ++i) {
        EXPECT_EQ(static_cast<bool>(handles[i]), i % 2 == 0) << i;
        if (i % 2 == 0) {
            EXPECT_EQ(handles[i]->Name(), "o" + std::to_string(i));
        }
    }
    handles.clear();
    for (int i = 0; i < 100; ++i) world.Create("again" + std::to_string(i));
    EXPECT_FALSE(stale);
}
