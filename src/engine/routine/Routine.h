#pragma once

#include <coroutine>
#include <exception>
#include <functional>
#include <type_traits>
#include <memory>
#include <optional>
#include <utility>

#include "engine/routine/AsyncOperation.h"
#include "engine/scene/Ref.h"

namespace engine {

class Component;

namespace detail {
struct RoutineSlot;
}

// ---- what a routine can wait for ----
struct NextFrame {};
struct Frames {
    int count = 1;
};
struct Seconds {  // game time: never elapses at time scale 0
    double seconds;
};
struct RealSeconds {  // unscaled time
    double seconds;
};
struct EndOfFrame {};
struct FixedStep {};
// Conditions are built inside the co_await expression, where GCC 12 destroys a temporary closure
// twice: a lambda that captures a shared_ptr (or anything else with a destructor) by value frees
// what it holds while the routine still uses it. Only closures without a destructor are taken:
// capture by reference (the routine's frame outlives its own wait), or await the operation itself
// (`co_await task;`).
template <class F>
concept RoutineCondition = std::is_invocable_r_v<bool, F&> && std::is_trivially_destructible_v<F>;

struct Until {  // resumes once the condition holds, polled once per frame
    template <RoutineCondition F>
    Until(F f) : condition(std::move(f)) {}
    std::function<bool()> condition;
};
struct While {  // resumes once the condition stops holding
    template <RoutineCondition F>
    While(F f) : condition(std::move(f)) {}
    std::function<bool()> condition;
};

// A started routine. Reads as not running once it finished or was stopped.
class RoutineHandle {
public:
    RoutineHandle() = default;
    explicit RoutineHandle(std::weak_ptr<detail::RoutineSlot> slot) : slot(std::move(slot)) {}
    bool IsRunning() const;
    void Stop();
    const std::weak_ptr<detail::RoutineSlot>& Slot() const { return slot; }

private:
    std::weak_ptr<detail::RoutineSlot> slot;
};

namespace detail {

enum class WaitKind { None, NextFrame, Frames, GameTime, RealTime, EndOfFrame, FixedStep, Until, While, Operation, Handle };

struct PromiseBase;

// One top-level routine as the scheduler sees it.
struct RoutineSlot {
    std::coroutine_handle<> top;
    std::coroutine_handle<> leaf;  // innermost routine that is running or waiting
    Ref<Component> owner;
    bool owned = false;
    bool running = false;
    bool finished = false;
    bool stopRequested = false;
    WaitKind wait = WaitKind::None;
    int64_t sinceFrame = 0;
    int64_t sinceFixed = 0;
    int64_t sinceEnd = 0;
    int64_t frames = 0;
    double until = 0;
    std::function<bool()> condition;
    std::shared_ptr<AsyncOperation> operation;
    std::weak_ptr<RoutineSlot> other;
};

struct PromiseBase {
    RoutineSlot* slot = nullptr;
    std::coroutine_handle<> continuation;  // the routine awaiting this one
    bool failed = false;

    std::suspend_always initial_suspend() noexcept { return {}; }
    struct FinalAwaiter {
        bool await_ready() noexcept { return false; }
        template <class P>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<P> h) noexcept {
            PromiseBase& p = h.promise();
            if (p.continuation && !p.failed && p.slot && !p.slot->finished) {
                p.slot->leaf = p.continuation;
                return p.continuation;
            }
            if (p.slot && !p.continuation) p.slot->finished = true;
            return std::noop_coroutine();
        }
        void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void unhandled_exception();

    void Wait(WaitKind kind);
};

template <class T>
struct Promise : PromiseBase {
    std::optional<T> result;
    void return_value(T value) { result = std::move(value); }
};
template <>
struct Promise<void> : PromiseBase {
    void return_void() {}
};

// The awaiters of the simple waits.
struct WaitAwaiter {
    WaitAwaiter(WaitKind kind, double value = 0, std::function<bool()> condition = {},
                std::shared_ptr<AsyncOperation> operation = {})
        : kind(kind), value(value), condition(std::move(condition)), operation(std::move(operation)) {}
    WaitKind kind;
    double value = 0;
    std::function<bool()> condition;
    std::shared_ptr<AsyncOperation> operation;
    std::weak_ptr<RoutineSlot> other;
    bool await_ready() const noexcept { return false; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) {
        Apply(h.promise());
    }
    void await_resume() const noexcept {}
    void Apply(PromiseBase& p);
};

}  // namespace detail

// A routine: a coroutine resumed once per frame by the engine. `BasicRoutine<T>` returns a value
// to the routine that awaits it.
template <class T = void>
class [[nodiscard]] BasicRoutine {
public:
    struct promise_type : detail::Promise<T> {
        BasicRoutine get_return_object() {
            return BasicRoutine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        // Everything a routine body can co_await.
        detail::WaitAwaiter await_transform(NextFrame) { return {detail::WaitKind::NextFrame}; }
        detail::WaitAwaiter await_transform(Frames f) {
            return {detail::WaitKind::Frames, static_cast<double>(f.count)};
        }
        detail::WaitAwaiter await_transform(Seconds s) { return {detail::WaitKind::GameTime, s.seconds}; }
        detail::WaitAwaiter await_transform(RealSeconds s) { return {detail::WaitKind::RealTime, s.seconds}; }
        detail::WaitAwaiter await_transform(EndOfFrame) { return {detail::WaitKind::EndOfFrame}; }
        detail::WaitAwaiter await_transform(FixedStep) { return {detail::WaitKind::FixedStep}; }
        detail::WaitAwaiter await_transform(Until u) {
            return {detail::WaitKind::Until, 0, std::move(u.condition)};
        }
        detail::WaitAwaiter await_transform(While w) {
            return {detail::WaitKind::While, 0, std::move(w.condition)};
        }
        template <class Op>
            requires std::is_base_of_v<AsyncOperation, Op>
        detail::WaitAwaiter await_transform(std::shared_ptr<Op> op) {
            return {detail::WaitKind::Operation, 0, {}, std::move(op)};
        }
        detail::WaitAwaiter await_transform(RoutineHandle h);
        template <class U>
        auto await_transform(BasicRoutine<U>&& child) {
            return typename BasicRoutine<U>::Awaiter{std::move(child)};
        }
        template <class U>
        auto await_transform(BasicRoutine<U>& child) {
            return typename BasicRoutine<U>::Awaiter{std::move(child)};
        }
    };

    BasicRoutine(BasicRoutine&& other) noexcept : handle(std::exchange(other.handle, {})) {}
    BasicRoutine& operator=(BasicRoutine&& other) noexcept {
        if (this != &other) {
            Destroy();
            handle = std::exchange(other.handle, {});
        }
        return *this;
    }
    ~BasicRoutine() { Destroy(); }

    // Hands the coroutine to the scheduler (StartRoutine does this).
    std::coroutine_handle<promise_type> Release() { return std::exchange(handle, {}); }

    // Awaiting a routine runs it at once up to its first wait; the awaiting routine resumes
    // when it ends.
    struct Awaiter {
        BasicRoutine child;
        bool await_ready() const noexcept { return !child.handle; }
        template <class P>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<P> parent) {
            auto& cp = child.handle.promise();
            cp.slot = parent.promise().slot;
            cp.continuation = parent;
            cp.slot->leaf = child.handle;
            cp.slot->wait = detail::WaitKind::None;
            return child.handle;
        }
        T await_resume() {
            if constexpr (!std::is_void_v<T>) {
                if (child.handle && child.handle.promise().result) return std::move(*child.handle.promise().result);
                return T{};
            }
        }
    };

private:
    explicit BasicRoutine(std::coroutine_handle<promise_type> h) : handle(h) {}
    void Destroy() {
        if (handle) {
            handle.destroy();
            handle = {};
        }
    }
    std::coroutine_handle<promise_type> handle;
};

using Routine = BasicRoutine<void>;
template <class T>
using RoutineOf = BasicRoutine<T>;

// The scheduler of all routines.
class Routines {
public:
    // Runs the routine up to its first wait. `owner` may be null for routines that live for the process.
    static RoutineHandle Start(Routine routine, Component* owner);
    static void Stop(RoutineHandle& handle);
    static void StopOwnedBy(Component* owner);

    // The frame loop's resumption passes.
    static void ResumeFrame();       // next frame, time, conditions, operations, other routines
    static void ResumeFixedStep();   // after each fixed step's physics callbacks
    static void ResumeEndOfFrame();  // after rendering

    static size_t RunningCount();
    static void Reset();  // stops everything (tests, shutdown)
};

template <class T>
detail::WaitAwaiter BasicRoutine<T>::promise_type::await_transform(RoutineHandle h) {
    detail::WaitAwaiter w{detail::WaitKind::Handle};
    w.other = h.Slot();
    return w;
}

}  // namespace engine
