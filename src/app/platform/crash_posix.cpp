// The last-chance handler on Linux and other POSIX systems: std::terminate for exceptions
// nobody caught (reported before the stack unwinds, so the call chain shows the throw) and
// signal handlers for crashes.

#include "platform/crash.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "appdir.h"

namespace quirelle::app {

namespace {

std::string abi_name(const char* mangled) {
    int status = 0;
    char* name = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string out = status == 0 && name ? name : mangled;
    std::free(name);
    return out;
}

// The chain of calls that led here, innermost first, with demangled names.
std::string call_chain(int skip) {
    void* frames[128];
    const int n = backtrace(frames, 128);
    char** symbols = backtrace_symbols(frames, n);
    std::string out;
    for (int i = skip; i < n; ++i) {
        std::string line = symbols ? symbols[i] : "?";
        const auto open = line.find('(');
        const auto plus = line.find('+', open == std::string::npos ? 0 : open);
        if (open != std::string::npos && plus != std::string::npos && plus > open + 1) {
            const std::string mangled = line.substr(open + 1, plus - open - 1);
            int status = 0;
            char* name = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
            if (status == 0 && name) line.replace(open + 1, plus - open - 1, name);
            std::free(name);
        }
        out += "  #" + std::to_string(i - skip) + " " + line + "\n";
    }
    std::free(symbols);
    return out;
}

// An exception that no handler catches arrives here before the stack unwinds, so the call
// chain still shows where it was thrown.
[[noreturn]] void last_chance() {
    std::string kind = "unknown", message;
    if (std::exception_ptr e = std::current_exception()) {
        if (auto* type = abi::__cxa_current_exception_type()) kind = abi_name(type->name());
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& ex) {
            message = ex.what();
        } catch (...) {
        }
    } else {
        kind = "std::terminate";
        message = "terminate called without an active exception";
    }
    write_failure_report(kind, message, call_chain(1));
    std::_Exit(EXIT_FAILURE);
}

// Crashes: the log path is fixed at start, so the handler only makes async-signal-safe calls.
char g_log_path[4096];

void on_fatal_signal(int sig) {
    const char* name = strsignal(sig);
    char head[256];
    const int len = std::snprintf(head, sizeof head,
                                  "==== Quirelle failure\nkind: fatal signal %d\nmessage: %s\n"
                                  "call chain (innermost first):\n",
                                  sig, name ? name : "?");
    void* frames[128];
    const int n = backtrace(frames, 128);
    const int fd =
        g_log_path[0] ? open(g_log_path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644) : -1;
    for (int out : {fd, STDERR_FILENO}) {
        if (out < 0) continue;
        if (write(out, head, static_cast<size_t>(len)) < 0) continue;
        backtrace_symbols_fd(frames, n, out);
        if (write(out, "\n", 1) < 0) continue;
    }
    if (fd >= 0) close(fd);
    signal(sig, SIG_DFL);
    raise(sig);
}

}  // namespace

void install_last_chance_handler() {
    std::set_terminate(last_chance);
    try {
        quirelle::store::ensure_app_dir();
        const std::string path = quirelle::store::ERROR_LOG().string();
        if (path.size() < sizeof g_log_path) std::memcpy(g_log_path, path.c_str(), path.size() + 1);
    } catch (...) {
        // No data folder: failures still reach standard error.
    }
    void* warm[1];
    backtrace(warm, 1);  // loads the unwinder now, not inside a signal handler
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) signal(sig, on_fatal_signal);
}

}  // namespace quirelle::app
