#pragma once
// The one handler boundary. Every slot, timer and event filter that can fail runs its work
// through guarded(): a failure ends that handler only, is reported on standard error, and
// the event loop goes on. Only start-up failures reach the last-chance handler.

#include <cstdio>
#include <exception>
#include <type_traits>

namespace quirelle::app {

inline void report_handler_failure(const char* what, const char* message) {
    std::fprintf(stderr, "quirelle: %s: %s\n", what, message);
    std::fflush(stderr);
}

// Runs fn; on failure returns a value-initialised result (false for a handler that answers
// "consumed").
template <class Fn>
auto guarded(const char* what, Fn&& fn) -> std::invoke_result_t<Fn&> {
    using Result = std::invoke_result_t<Fn&>;
    try {
        return fn();
    } catch (const std::exception& e) {
        report_handler_failure(what, e.what());
    } catch (...) {
        report_handler_failure(what, "unknown failure");
    }
    if constexpr (!std::is_void_v<Result>) return Result{};
}

}  // namespace quirelle::app
