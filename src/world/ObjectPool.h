#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene/Component.h"

namespace engine {
class SceneObject;
class Template;
}  // namespace engine

namespace vg {

// Recycles instances of object templates: one last-in first-out stack of idle instances per
// template, keyed by the template's name. An instance carries exactly its template's name, which
// is how it finds its way back. Idle instances are inactive children of the pool's object.
class ObjectPool : public engine::Component {
public:
    using TemplateList = std::vector<std::shared_ptr<engine::Template>>;

    static void Describe(engine::Fields<ObjectPool>& f);

    // The templates set in data; the pool initialises itself with them when created.
    TemplateList objects;

    void Init(TemplateList objectArray, bool prewarm);
    void Init(const std::vector<TemplateList>& objectArrays, bool prewarm);
    bool Initialised() const { return initialised; }

    // An inactive instance detached from the pool (local values kept); the caller positions,
    // parents and activates it. A new instance has run its creation-time set-up already.
    engine::SceneObject* GetObject(int index);
    engine::SceneObject* GetObject(std::string_view name);  // null for a name the pool does not hold
    // Takes an instance back. A second release is ignored and a foreign instance is destroyed,
    // both with a log line.
    void ReleaseObject(engine::SceneObject* instance);

    // A copy of the template named exactly like it before any of its callbacks run, attached
    // under `parent` (which runs them when the parent is active).
    static engine::SceneObject* InstantiateNamed(const engine::Template& source, engine::SceneObject* parent);

    int GetObjectIndex(std::string_view name) const;  // -1 when absent
    const engine::Template* GetTemplate(int index) const;
    const engine::Template* GetTemplate(std::string_view name) const;
    size_t TemplateCount() const { return objects.size(); }
    bool HasCheckouts() const;
    int CheckoutCount(int index) const;
    size_t IdleCount(int index) const;
    size_t IdleCount() const;
    // Demand learnt from use, for filling the pool ahead of need: `MarkDemand` closes a span of
    // use (the road marks each section's placement) and keeps, per template, the most handed out
    // in one span; `TopUp` makes up to `budget` new idle instances where the idle ones fall short
    // of that (the road calls it on frames with nothing else to build), so the next span takes
    // instances ready made. New instances go under the idle ones, which are handed out first.
    void MarkDemand();
    size_t TopUp(size_t budget);
    int Demand(int index) const;
    // Demand known before any use (what the content will take): raises the template's demand to
    // at least `count`, so that `TopUp` makes its instances ahead of the first span.
    void ExpectDemand(int index, int count);

    // Whether a template's instances are nothing but still meshes, which may be switched on a few
    // frames after they are placed (nothing collides with them or runs on them). Unknown until
    // the pool's user finds out from an instance and says so; forgotten when the pool is set up.
    std::optional<bool> KnownStill(int index) const;
    void SetKnownStill(int index, bool still);

    // Number of existing instances per template (idle plus handed out), logged.
    void LogCounts(const std::string& label) const;

protected:
    void Awake() override;
    // The meshes and sounds that templates with no copy yet name are read on the background
    // reader (the road's read-ahead), so that a first copy made mid-run (a crow, a power-up)
    // finds them read instead of reading them from the disk on that frame.
    void Start() override;

private:
    engine::SceneObject* Create(int index);

    bool initialised = false;
    // While Init fills the pool: the copies made, whose collision trees are built together after.
    std::vector<engine::Ref<engine::SceneObject>>* preparing = nullptr;
    std::map<std::string, int, std::less<>> indexLookup;
    std::vector<std::vector<engine::Ref<engine::SceneObject>>> pool;
    std::vector<int32_t> checkoutCount;
    std::vector<int32_t> takenInSpan;  // handed out since the last MarkDemand
    std::vector<int8_t> stillness;     // -1 unknown, else KnownStill
    std::vector<int32_t> demand;       // the most handed out in one span
    bool topUpDue = false;             // since the last mark, not every template is covered
};

}  // namespace vg
