#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/Log.h"

namespace engine {

namespace detail {
struct EventCore {
    virtual ~EventCore() = default;
    virtual void Remove(uint64_t id) = 0;
};
}  // namespace detail

// A listener's registration. Move-only; unsubscribes when destroyed or reassigned, so a component
// that keeps it in a member is never called after its lifetime.
class Subscription {
public:
    Subscription() = default;
    Subscription(std::weak_ptr<detail::EventCore> core, uint64_t id) : core(std::move(core)), id(id) {}
    Subscription(Subscription&& other) noexcept : core(std::move(other.core)), id(other.id) { other.id = 0; }
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            Reset();
            core = std::move(other.core);
            id = other.id;
            other.id = 0;
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { Reset(); }

    void Reset() {
        if (id != 0) {
            if (auto c = core.lock()) c->Remove(id);
        }
        core.reset();
        id = 0;
    }
    bool Active() const { return id != 0 && !core.expired(); }
    // Lets the listener live on with the event (for process-long services).
    void Forget() {
        core.reset();
        id = 0;
    }

private:
    std::weak_ptr<detail::EventCore> core;
    uint64_t id = 0;
};

// A multicast event. Raising calls the listeners in subscription order over the list as it was
// when the raise began: listeners added meanwhile wait for the next raise, listeners removed
// meanwhile are skipped if not called yet. A listener that throws is reported; the rest still run.
template <class... Args>
class Event {
public:
    using Listener = std::function<void(Args...)>;

    Event() : core(std::make_shared<Core>()) {}
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    [[nodiscard]] Subscription Subscribe(Listener listener) {
        uint64_t id = ++core->nextId;
        core->entries.push_back({id, std::make_shared<Listener>(std::move(listener))});
        return Subscription(core, id);
    }

    // For listeners that live as long as the process (static services).
    void SubscribeForever(Listener listener) { Subscribe(std::move(listener)).Forget(); }

    bool HasListeners() const {
        for (const auto& e : core->entries)
            if (e.id != 0) return true;
        return false;
    }
    size_t ListenerCount() const {
        size_t n = 0;
        for (const auto& e : core->entries) n += e.id != 0;
        return n;
    }
    void Clear() {
        for (auto& e : core->entries) e.id = 0;
        core->dirty = true;
        core->Compact();
    }

    void Raise(Args... args) const {
        auto keep = core;  // a listener may destroy the event's owner
        size_t count = keep->entries.size();
        ++keep->raising;
        for (size_t i = 0; i < count; ++i) {
            auto& entry = keep->entries[i];
            if (entry.id == 0) continue;
            std::shared_ptr<Listener> fn = entry.fn;  // the entry may be removed while it runs
            try {
                (*fn)(args...);
            } catch (...) {
                ReportException(std::current_exception(), "event listener");
            }
        }
        --keep->raising;
        keep->Compact();
    }
    void operator()(Args... args) const { Raise(args...); }

private:
    struct Entry {
        uint64_t id;
        std::shared_ptr<Listener> fn;
    };
    struct Core : detail::EventCore {
        std::vector<Entry> entries;
        uint64_t nextId = 0;
        int raising = 0;
        bool dirty = false;
        void Remove(uint64_t id) override {
            for (auto& e : entries) {
                if (e.id == id) {
                    e.id = 0;
                    dirty = true;
                }
            }
            Compact();
        }
        void Compact() {
            if (raising > 0 || !dirty) return;
            std::erase_if(entries, [](const Entry& e) { return e.id == 0; });
            dirty = false;
        }
    };
    std::shared_ptr<Core> core;
};

}  // namespace engine
