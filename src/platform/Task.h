#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "engine/routine/AsyncOperation.h"
#include "platform/Dispatch.h"

namespace platform {

enum class TaskStatus { Running, Completed, Canceled, Faulted };

// The result of a service call that finishes later, shaped like the SDKs' tasks. Routines can
// co_await it (it is an engine::AsyncOperation); continuations run on the main thread in a later
// frame, never inside the call that added them or finished the task.
template <class T = std::monostate>
class Task : public engine::AsyncOperation, public std::enable_shared_from_this<Task<T>> {
public:
    using Continuation = std::function<void(const Task&)>;

    static std::shared_ptr<Task> Make() { return std::make_shared<Task>(); }

    TaskStatus Status() const { return status; }
    bool IsCompleted() const { return status == TaskStatus::Completed; }  // finished with a result
    bool IsCanceled() const { return status == TaskStatus::Canceled; }
    bool IsFaulted() const { return status == TaskStatus::Faulted; }
    const std::string& Error() const { return error; }  // for Faulted and Canceled
    const T& Result() const { return result; }           // valid when completed

    void ContinueWith(Continuation next) {
        if (status != TaskStatus::Running) {
            auto self = this->shared_from_this();
            Dispatch::Post([self, next = std::move(next)] { next(*self); });
        } else {
            continuations.push_back(std::move(next));
        }
    }

    // The service's side, on the main thread.
    void SetResult(T value) {
        result = std::move(value);
        End(TaskStatus::Completed, "");
    }
    void SetFaulted(std::string message) { End(TaskStatus::Faulted, std::move(message)); }
    void SetCanceled(std::string message = "canceled") { End(TaskStatus::Canceled, std::move(message)); }

private:
    void End(TaskStatus s, std::string message) {
        if (status != TaskStatus::Running) return;
        status = s;
        error = std::move(message);
        Finish();
        auto self = this->shared_from_this();
        for (auto& next : continuations) Dispatch::Post([self, next = std::move(next)] { next(*self); });
        continuations.clear();
    }

    TaskStatus status = TaskStatus::Running;
    std::string error;
    T result{};
    std::vector<Continuation> continuations;
};

}  // namespace platform
