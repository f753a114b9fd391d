#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace engine {

// A developer's look inside slow frames: with a threshold set (the player's `--slow-calls MS`),
// every component callback, routine step, engine system phase and frame phase that takes longer
// is logged as "slow: frame N <what> <who> X ms". Calls inside a slow call are logged too, so a
// line's time includes those logged above it for the same frame. Off (0) costs one comparison.
struct SlowCalls {
    static inline double thresholdMs = 0;
    static bool On() { return thresholdMs > 0; }
    static void Note(std::string_view what, std::string_view who, double ms);

    // Times `fn` when the log is on; `who` is called only for a slow call.
    template <class Fn, class Who>
    static void Time(std::string_view what, Who&& who, Fn&& fn) {
        if (!On()) {
            fn();
            return;
        }
        const auto start = std::chrono::steady_clock::now();
        fn();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (ms >= thresholdMs) Note(what, who(), ms);
    }
};

}  // namespace engine
