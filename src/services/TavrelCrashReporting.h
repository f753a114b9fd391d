#pragma once

#include <memory>
#include <string>

#include "engine/routine/AsyncOperation.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

namespace vg {

// The game's side of crash reporting: log lines and custom keys reach the service only once it
// is ready (one frame after its start, which the start-up sequence runs first of all).
class TavrelCrashReporting : public engine::Component {
public:
    static void Describe(engine::Fields<TavrelCrashReporting>&) {}

    static TavrelCrashReporting* instance() { return published.Get(); }
    static bool bInited() { return inited; }

    // Starts the service; the operation finishes (and bInited turns true) one frame later at the
    // earliest, once the service says it is ready. Calling it again returns the running start.
    static std::shared_ptr<engine::AsyncOperation> InitSystem();
    // Adds the component to the app root unless one exists.
    static void Create();

    static void Log(const std::string& message);
    static void SetCustomKey(const std::string& key, const std::string& value);

    // Test aid: throws "test exception please ignore" every 60th call.
    void throwExceptionEvery60Updates();
    int updatesBeforeException = 0;

    static void Reset();  // tests

private:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    static inline engine::Ref<TavrelCrashReporting> published;
    static inline bool inited = false;
    static inline std::shared_ptr<engine::AsyncOperation> starting;
};

}  // namespace vg
