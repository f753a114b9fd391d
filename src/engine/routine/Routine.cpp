/*
 * Runs coroutines from one shared list of slots. Start runs a routine at once up to its first
 * wait; each wait records its kind and the current frame and step counters in the slot, and the
 * Resume passes continue the routines whose wait is over. Finish destroys the coroutine and lowers
 * its owner's count, but the slot stays listed until Compact, so a pass can go on walking the
 * list.
 */
#include "engine/routine/Routine.h"

#include <algorithm>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/SlowCalls.h"
#include "engine/scene/Component.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/SceneObject.h"
#include "engine/time/Time.h"

namespace engine {

namespace {

struct Scheduler {
    std::vector<std::shared_ptr<detail::RoutineSlot>> slots;  // in start order
    int64_t fixedSteps = 0;
    int64_t endsOfFrame = 0;
    bool hasFinished = false;
};

Scheduler& S() {
    static Scheduler s;
    return s;
}

void Finish(detail::RoutineSlot& slot) {
    slot.finished = true;
    if (slot.top) {
        // The slot lets go of the coroutine before destroying it, because destructors of the
        // routine's locals may reach this slot again.
        auto top = slot.top;
        slot.top = {};
        slot.leaf = {};
        top.destroy();
    }
    if (slot.owned) {
        if (Component* owner = slot.owner.Get()) --owner->EngineState().routines;
        slot.owned = false;
    }
    slot.condition = nullptr;
    slot.operation.reset();
    S().hasFinished = true;
}

void Resume(detail::RoutineSlot& slot) {
    if (slot.finished || !slot.leaf) return;
    slot.running = true;
    // A routine that suspends without setting a new wait keeps None, which no pass resumes.
    slot.wait = detail::WaitKind::None;
    SlowCalls::Time("routine", [&] {
        Component* owner = slot.owner.Get();
        return owner ? owner->Type().name + " on '" + owner->Owner().Name() + "'" : std::string("(no owner)");
    }, [&] { slot.leaf.resume(); });
    slot.running = false;
    // An exception or a stop from inside only sets a flag, as a running coroutine cannot be
    // destroyed. The cleanup follows here, once it has returned.
    if (slot.finished || slot.stopRequested) Finish(slot);
}

// A condition that throws ends its routine and counts as not ready.
bool Check(detail::RoutineSlot& slot, const std::function<bool()>& condition, bool wanted) {
    try {
        return condition() == wanted;
    } catch (...) {
        ReportException(std::current_exception(), "routine condition");
        Finish(slot);
        return false;
    }
}

bool Ready(detail::RoutineSlot& s) {
    using detail::WaitKind;
    // Most waits need a later frame than the one they began in, so even a wait of zero seconds
    // gives up the current frame. A wait of 3 frames begun in frame 10 is over in frame 13.
    bool nextFrame = Time::frameCount > s.sinceFrame;
    switch (s.wait) {
        case WaitKind::NextFrame: return nextFrame;
        case WaitKind::Frames: return Time::frameCount >= s.sinceFrame + s.frames;
        case WaitKind::GameTime: return nextFrame && Time::time >= s.until;
        case WaitKind::RealTime: return nextFrame && Time::unscaledTime >= s.until;
        case WaitKind::Until: return nextFrame && Check(s, s.condition, true);
        case WaitKind::While: return nextFrame && Check(s, s.condition, false);
        case WaitKind::Operation: return nextFrame && (!s.operation || s.operation->IsDone());
        // Needs no new frame: the waiter can go on in the very pass in which the other routine
        // finished. A slot that no longer exists counts as finished.
        case WaitKind::Handle: {
            auto other = s.other.lock();
            return !other || other->finished;
        }
        // Fixed step and end of frame waits land here; their own passes resume them.
        default: return false;
    }
}

void Compact() {
    if (!S().hasFinished) return;
    std::erase_if(S().slots, [](const auto& s) { return s->finished; });
    S().hasFinished = false;
}

template <class Pred>
void Pass(Pred ready) {
    auto& slots = S().slots;
    // The size is read anew each turn, so routines started during the pass are visited too.
    for (size_t i = 0; i < slots.size(); ++i) {
        // Slots are only freed by Compact, after the pass, so a raw pointer is safe here.
        detail::RoutineSlot* slot = slots[i].get();
        if (slot->finished || slot->running) continue;
        if (slot->owned && !slot->owner.Get()) {
            Finish(*slot);
            continue;
        }
        if (ready(*slot)) Resume(*slot);
    }
    Compact();
}

}  // namespace

void detail::PromiseBase::unhandled_exception() {
    failed = true;
    ReportException(std::current_exception(), "routine");
    if (slot) slot->finished = true;
}

void detail::WaitAwaiter::Apply(PromiseBase& p) {
    RoutineSlot* s = p.slot;
    if (!s) return;
    s->wait = kind;
    s->sinceFrame = Time::frameCount;
    s->sinceFixed = S().fixedSteps;
    s->sinceEnd = S().endsOfFrame;
    switch (kind) {
        // Fractions are cut and anything below 1 becomes 1, so 2.7 waits two frames.
        case WaitKind::Frames: s->frames = static_cast<int64_t>(value < 1 ? 1 : value); break;
        case WaitKind::GameTime: s->until = Time::time + value; break;
        case WaitKind::RealTime: s->until = Time::unscaledTime + value; break;
        case WaitKind::Until:
        case WaitKind::While: s->condition = std::move(condition); break;
        case WaitKind::Operation: s->operation = std::move(operation); break;
        case WaitKind::Handle: s->other = std::move(other); break;
        default: break;
    }
}

bool RoutineHandle::IsRunning() const {
    auto s = slot.lock();
    return s && !s->finished;
}

void RoutineHandle::Stop() {
    Routines::Stop(*this);
}

RoutineHandle Routines::Start(Routine routine, Component* owner) {
    auto handle = routine.Release();
    if (!handle) return {};
    auto slot = std::make_shared<detail::RoutineSlot>();
    slot->top = handle;
    slot->leaf = handle;
    handle.promise().slot = slot.get();
    if (owner) {
        slot->owner = Ref<Component>(owner);
        slot->owned = true;
        ++owner->EngineState().routines;
    }
    // Listed before it first runs, so StopOwnedBy can find it even when called from inside the
    // routine.
    S().slots.push_back(slot);
    Resume(*slot);
    return RoutineHandle(slot);
}

void Routines::Stop(RoutineHandle& handle) {
    auto slot = handle.Slot().lock();
    if (!slot || slot->finished) return;
    if (slot->running) {
        slot->stopRequested = true;  // a routine stopping itself ends at its next wait
        return;
    }
    Finish(*slot);
}

void Routines::StopOwnedBy(Component* owner) {
    for (auto& slot : S().slots) {
        if (slot->finished || !slot->owned || slot->owner.Get() != owner) continue;
        if (slot->running) {
            slot->stopRequested = true;
        } else {
            Finish(*slot);
        }
    }
}

void Routines::ResumeFrame() { Pass(Ready); }

void Routines::ResumeFixedStep() {
    // Raised before the pass, so a wait begun during it records the new value and is left for the
    // next step. A wait begun at 4 resumes at 5.
    int64_t step = ++S().fixedSteps;
    Pass([step](detail::RoutineSlot& s) { return s.wait == detail::WaitKind::FixedStep && s.sinceFixed < step; });
}

void Routines::ResumeEndOfFrame() {
    int64_t end = ++S().endsOfFrame;
    Pass([end](detail::RoutineSlot& s) { return s.wait == detail::WaitKind::EndOfFrame && s.sinceEnd < end; });
}

size_t Routines::RunningCount() {
    size_t n = 0;
    for (auto& s : S().slots) n += !s->finished;
    return n;
}

void Routines::Reset() {
    // The list is moved out first, so a routine started while others are being destroyed cannot
    // disturb the loop.
    auto slots = std::move(S().slots);
    S().slots.clear();
    for (auto& s : slots) {
        if (!s->finished) Finish(*s);
    }
    S().hasFinished = false;
}

}  // namespace engine
