/*
 * Loads scenes in a world that is stepped by hand and checks what is live, logged and reported
 * after each step. A request through LoadScene or LoadSceneAsync does not switch scenes itself;
 * the switch comes in a later world.Step(), so checks placed before and after a step see different
 * scenes. Async tests use StepUntil to let background reading finish within a bounded number of
 * frames. The fixture sets the build table and empties the call log before each test, because both
 * are reached through static calls.
 */
#include <gtest/gtest.h>

#include "engine/resources/BackgroundJobs.h"
#include "engine/resources/Resources.h"
#include "engine/routine/Routine.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/SceneManager.h"
#include "engine/testing/TestWorld.h"
#include "support/CallLog.h"

using vgtest::CallLog;

namespace {
// Moves its object to the scene kept across loads as it wakes, as a game's root objects do.
class KeepAcrossLoadsOnAwake : public engine::Component {
public:
    static void Describe(engine::Fields<KeepAcrossLoadsOnAwake>&) {}

protected:
    void Awake() override {
        // Logged before the move, so the log shows the order in which roots were woken.
        vgtest::CallLog::Add(*this, "Awake");
        engine::SceneObject::KeepAcrossLoads(&Owner());
    }
};
ENGINE_REGISTER_COMPONENT(KeepAcrossLoadsOnAwake, "KeepAcrossLoadsOnAwake");

struct Scenes : ::testing::Test {
    // A new fixture object is made per test, so each starts with its own world, which exists
    // before SetUp runs.
    engine::testing::World world;
    void SetUp() override {
        // Numeric loads index this list in order: 0 is First, 1 is Second and 2 is Keepers.
        engine::SceneManager::SetBuildTable(
            {{"First", "Test/Scenes/First"}, {"Second", "Test/Scenes/Second"}, {"Keepers", "Test/Scenes/Keepers"}});
        CallLog::Take();
    }
    // Frames until the background reader has delivered, without moving past what a test checks.
    void StepUntil(const std::function<bool()>& done, int limit = 200) {
        // The condition is tested before each frame, so no frame passes if it already holds. When
        // the limit runs out the function returns without failing, so the caller has to check the
        // condition again.
        for (int i = 0; i < limit && !done(); ++i) {
            engine::BackgroundJobs::Drain();
            world.Step();
        }
    }
};
}  // namespace

TEST_F(Scenes, LoadAtOnceTakesEffectAtTheNextFrameAndReplacesTheScene) {
    std::vector<std::string> loaded;
    auto s = engine::SceneManager::onSceneLoaded.Subscribe(
        [&](engine::Scene& scene, engine::LoadSceneMode) { loaded.push_back(scene.Name()); });
    engine::SceneManager::LoadScene("First");
    EXPECT_EQ(engine::SceneObject::FindByName("One"), nullptr) << "not before the next frame";
    world.Step();
    EXPECT_EQ(loaded, (std::vector<std::string>{"First"}));
    ASSERT_NE(engine::SceneObject::FindByName("One"), nullptr);
    EXPECT_NE(engine::SceneObject::FindByName("A1"), nullptr) << "nested template built";
    EXPECT_TRUE(engine::SceneManager::GetActiveScene()->render.fog);
    EXPECT_FLOAT_EQ(engine::SceneManager::GetActiveScene()->render.fogEnd, 260);
    // Index 1 is Second in the build table, so One must go and Three must appear.
    engine::SceneManager::LoadScene(1);
    world.Step();
    EXPECT_EQ(engine::SceneObject::FindByName("One"), nullptr);
    EXPECT_NE(engine::SceneObject::FindByName("Three"), nullptr);
    EXPECT_EQ(engine::SceneManager::SceneCount(), 1u);
}

// A root that keeps itself across loads as it wakes leaves the loading scene's list of roots
// while that list is being woken: every root after it still wakes, the kept ones in the kept scene.
TEST_F(Scenes, EveryRootWakesWhenRootsMoveThemselvesToTheKeptSceneAsTheyWake) {
    engine::SceneManager::LoadScene("Keepers");
    world.Step();
    std::vector<std::string> awake;
    for (const std::string& entry : CallLog::Take())
        if (entry.ends_with(".Awake")) awake.push_back(entry);
    // The roots alternate on purpose. A plain index walk would wake KeptFirst at 0, see After1
    // slide into 0 as KeptFirst leaves, then go on to index 1 and miss After1.
    EXPECT_EQ(awake, (std::vector<std::string>{"KeptFirst.Awake", "After1.Awake", "KeptSecond.Awake", "After2.Awake"}));
    for (const char* name : {"KeptFirst", "After1", "KeptSecond", "After2"}) {
        engine::SceneObject* o = engine::SceneObject::FindByName(name);
        ASSERT_NE(o, nullptr) << name;
        EXPECT_TRUE(o->ActiveInHierarchy()) << name;
        // The expected flag is read from the name: true for KeptFirst and KeptSecond, false for
        // the two After roots.
        EXPECT_EQ(o->KeptAcrossLoads(), std::string(name).starts_with("Kept")) << name;
    }
    engine::SceneManager::LoadScene("Second");
    world.Step();
    EXPECT_NE(engine::SceneObject::FindByName("KeptFirst"), nullptr) << "kept through the next load";
    EXPECT_NE(engine::SceneObject::FindByName("KeptSecond"), nullptr);
    EXPECT_EQ(engine::SceneObject::FindByName("After1"), nullptr);
}

TEST_F(Scenes, HeldActivationStopsAtNinetyPercentAndSwitchesAtTheNextFrameOnceAllowed) {
    auto op = engine::SceneManager::LoadSceneAsync(0);
    // Set before any frame is stepped, so the load has no chance to switch first.
    op->allowSceneActivation = false;
    StepUntil([&] { return op->Progress() >= 0.9f; });
    // Ten more frames show that the load really stays held, not merely that the switch comes a
    // little later.
    world.Step(10);
    EXPECT_FLOAT_EQ(op->Progress(), 0.9f);
    EXPECT_FALSE(op->IsDone());
    EXPECT_EQ(engine::SceneObject::FindByName("One"), nullptr) << "nothing of the held scene is live";
    EXPECT_TRUE(CallLog::Take().empty()) << "no callbacks while held";

    // A routine waiting on the load resumes in the frame of the switch.
    auto& waiter = world.Create("waiter").AddComponent<vgtest::Logger>();
    // An update logged by this object could otherwise come ahead of One.Awake, which must be first
    // in the log below.
    waiter.logUpdates = false;
    // Without this the switch would take the waiter away with the old scene, and its routine with
    // it.
    engine::SceneObject::KeepAcrossLoads(&waiter.Owner());
    int64_t resumedAt = -1;
    // The operation and the result are passed as parameters, not captured. A coroutine keeps its
    // parameters in its own frame, while captures live in the lambda object, which is gone when
    // this statement ends.
    waiter.StartRoutine([](std::shared_ptr<engine::SceneLoadOperation> load, int64_t& at) -> engine::Routine {
        co_await load;
        at = engine::Time::frameCount;
    }(op, resumedAt));
    CallLog::Take();

    op->allowSceneActivation = true;
    // Allowing activation only permits the switch; the operation is not done until the next step.
    EXPECT_FALSE(op->IsDone());
    world.Step();
    EXPECT_TRUE(op->IsDone());
    EXPECT_FLOAT_EQ(op->Progress(), 1.0f);
    // resumedAt started at -1, so equality shows both that the routine resumed and that it did so
    // in this very frame.
    EXPECT_EQ(resumedAt, engine::Time::frameCount);
    auto log = CallLog::Take();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "One.Awake");
}

TEST_F(Scenes, OtherLoadsCompleteWhileASceneLoadIsHeld) {
    auto op = engine::SceneManager::LoadSceneAsync(0);
    op->allowSceneActivation = false;
    auto text = engine::Resources::LoadAsync<engine::TextAsset>("Test/Scenes/Second");
    StepUntil([&] { return text->IsDone(); });
    // StepUntil may have given up at its limit, so completion is asserted before the asset is
    // used.
    ASSERT_TRUE(text->IsDone());
    ASSERT_TRUE(text->Asset());
    EXPECT_NE(text->Asset()->Text().find("Three"), std::string::npos);
    EXPECT_FALSE(op->IsDone());
}

TEST_F(Scenes, AMissingOrMalformedSceneFailsCleanly) {
    engine::SceneManager::SetBuildTable({{"Missing", "Test/Scenes/Nowhere"}, {"Broken", "Test/Tree"}});
    std::vector<std::string> errors;
    engine::SetLogSink([&](engine::LogLevel, std::string_view m) { errors.emplace_back(m); });
    auto missing = engine::SceneManager::LoadSceneAsync(0);
    // The table has two entries, so index 7 names no scene; the caller still gets an operation,
    // finished and carrying an error.
    auto outOfRange = engine::SceneManager::LoadSceneAsync(7);
    StepUntil([&] { return missing->IsDone(); });
    // The sink writes into a local vector, so it is taken out before that vector goes away.
    engine::SetLogSink(nullptr);
    EXPECT_TRUE(missing->IsDone());
    EXPECT_FALSE(missing->Error().empty());
    EXPECT_TRUE(outOfRange->IsDone());
    EXPECT_FALSE(outOfRange->Error().empty());
    EXPECT_EQ(engine::SceneManager::GetActiveScene()->Name(), "Test") << "the current scene stays";
}

TEST_F(Scenes, ValuesOfTheWrongTypeInASceneAreReportedWithFileAndKey) {
    engine::SceneManager::SetBuildTable({{"Odd", "Test/Scenes/OddValues"}});
    std::vector<std::string> errors;
    engine::SetLogSink([&](engine::LogLevel, std::string_view m) { errors.emplace_back(m); });
    auto load = engine::SceneManager::LoadSceneAsync(0);
    StepUntil([&] { return load->IsDone(); });
    world.Step();
    engine::SetLogSink(nullptr);
    ASSERT_TRUE(load->IsDone());
    auto* scene = engine::SceneManager::GetActiveScene();
    ASSERT_EQ(scene->Name(), "Odd");
    EXPECT_TRUE(scene->render.fog) << "1 reads as on, as in every boolean field of scene data";
    // Compared with a freshly made RenderSettings, so the check follows the default if that
    // changes.
    EXPECT_FLOAT_EQ(scene->render.fogEnd, engine::RenderSettings{}.fogEnd) << "an out-of-range end keeps the default";
    for (const char* expected : {"/render/fog/start: expected a number",
                                 "/render/fog/end: expected a number within range",
                                 "/objects/0/layer: expected a layer name or a number 0..31"}) {
        // One single message must hold both the file name and the expected text; finding them in
        // two separate messages does not count.
        bool found = std::any_of(errors.begin(), errors.end(), [&](auto& m) {
            return m.find("OddValues") != std::string::npos && m.find(expected) != std::string::npos;
        });
        EXPECT_TRUE(found) << "missing: " << expected;
    }
}
