/*
 * Starts the platform's crash reporting and lets log lines and keys through once it is ready.
 * InitSystem starts the service and hands a polled operation to the engine; when that finishes it
 * sets `inited`, which Log and SetCustomKey check. The first component to wake is published as the
 * instance and starts the service if nobody has yet.
 */
#include "services/TavrelCrashReporting.h"

#include <stdexcept>

#include "core/Global.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/SceneObject.h"
#include "platform/Services.h"
#include "platform/crash/CrashReporting.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(vg::TavrelCrashReporting, "TavrelCrashReporting");

namespace {
platform::CrashReporting& Service() { return platform::Services::Get<platform::CrashReporting>(); }

// Finishes on the first poll after the frame it was started in, once the service is ready.
class InitOperation : public engine::AsyncOperation {
public:
    explicit InitOperation(std::function<void()> onDone) : onDone(std::move(onDone)) {}
    bool Poll() override {
        // The `done` check keeps onDone to a single call, however often the operation is polled.
        if (!done && Service().IsReady()) {
            Finish();
            onDone();
        }
        return done;
    }

private:
    std::function<void()> onDone;
};
}  // namespace

std::shared_ptr<engine::AsyncOperation> TavrelCrashReporting::InitSystem() {
    // The operation is kept after it finishes, so later callers get the finished one and the
    // service isn't started twice.
    if (starting) return starting;
    Service().Start();
    starting = std::make_shared<InitOperation>([] { inited = true; });
    engine::AsyncOperation::Track(starting);
    return starting;
}

void TavrelCrashReporting::Create() {
    if (published || !Global::instance) return;
    Global::instance->Owner().AddComponent<TavrelCrashReporting>();
}

void TavrelCrashReporting::Awake() {
    if (!published) published = this;
}

void TavrelCrashReporting::Start() {
    if (!inited) InitSystem();
}

void TavrelCrashReporting::OnDestroy() {
    // Only the published component clears the reference; destroying a duplicate leaves the first
    // in place.
    if (published.Get() == this) published = nullptr;
}

void TavrelCrashReporting::Log(const std::string& message) {
    // Messages that come before the service is ready are dropped, not queued.
    if (inited) Service().Log(message);
}

void TavrelCrashReporting::SetCustomKey(const std::string& key, const std::string& value) {
    if (inited) Service().SetCustomKey(key, value);
}

void TavrelCrashReporting::throwExceptionEvery60Updates() {
    if (updatesBeforeException <= 0) {
        updatesBeforeException = 60;
        throw std::runtime_error("test exception please ignore");
    }
    --updatesBeforeException;
}

void TavrelCrashReporting::Reset() {
    inited = false;
    starting.reset();
}

}  // namespace vg
