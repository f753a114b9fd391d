/*
 * Keeps one list of unfinished operations, which PollAll polls once per call and clears of those
 * that are finished.
 */
#include "engine/routine/AsyncOperation.h"

#include <algorithm>

#include "engine/core/Log.h"

namespace engine {

namespace {
std::vector<std::shared_ptr<AsyncOperation>>& Tracked() {
    static std::vector<std::shared_ptr<AsyncOperation>> ops;
    return ops;
}
}  // namespace

void AsyncOperation::Track(std::shared_ptr<AsyncOperation> op) {
    if (op && !op->IsDone()) Tracked().push_back(std::move(op));
}

void AsyncOperation::PollAll() {
    auto& ops = Tracked();
    // Polling may track new operations: walk by index over what is there now.
    size_t count = ops.size();
    for (size_t i = 0; i < count; ++i) {
        // This copy keeps the operation alive and reachable even if Poll tracks another and the
        // vector moves its storage.
        auto op = ops[i];
        // Stays true when Poll throws, so a failing operation is dropped.
        bool finished = true;
        Guarded("async operation", [&] { finished = op->Poll(); });
        if (finished) ops[i].reset();
    }
    std::erase_if(ops, [](const auto& op) { return !op; });
}

void AsyncOperation::ResetAll() { Tracked().clear(); }

}  // namespace engine
