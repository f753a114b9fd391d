/*
 * Gathers component callbacks into one shared list in the order they run, so a test can compare a
 * whole life cycle with an expected sequence. Logger's hooks append through Add, and a test drains
 * the list with Take; entries not taken carry over into the next Take.
 */
#pragma once

#include <string>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/SceneObject.h"

namespace vgtest {

// Records every callback of the components that write to it, as "object.Hook".
struct CallLog {
    static std::vector<std::string>& Entries() {
        static std::vector<std::string> entries;
        return entries;
    }
    static void Add(const engine::Component& c, const char* hook) { Entries().push_back(c.Owner().Name() + "." + hook); }
    static std::vector<std::string> Take() {
        auto out = std::move(Entries());
        // A moved-from vector has unspecified contents, so the clear makes the next recording
        // start empty.
        Entries().clear();
        return out;
    }
};

// A component that logs its life cycle.
class Logger : public engine::Component {
public:
    static void Describe(engine::Fields<Logger>& f) { f.Field("tag", &Logger::tag); }
    std::string tag;
    bool logUpdates = true;

protected:
    void Awake() override { CallLog::Add(*this, "Awake"); }
    void OnEnable() override { CallLog::Add(*this, "OnEnable"); }
    void Start() override { CallLog::Add(*this, "Start"); }
    void Update() override {
        if (logUpdates) CallLog::Add(*this, "Update");
    }
    void OnDisable() override { CallLog::Add(*this, "OnDisable"); }
    void OnDestroy() override { CallLog::Add(*this, "OnDestroy"); }
};

inline const bool loggerRegistered = engine::ComponentRegistry::Register<Logger>("Logger");

}  // namespace vgtest
