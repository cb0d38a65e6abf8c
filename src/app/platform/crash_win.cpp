// The last-chance handler on Windows: std::terminate for exceptions nobody caught, and the
// unhandled-exception filter for crashes (access violations and other structured
// exceptions). The call chain is module+offset per frame; symbols need a debugger.

#include "platform/crash.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "appdir.h"

namespace quirelle::app {

namespace {

// The frames that led here, innermost first, as the module's file and the offset in it.
std::string call_chain(unsigned long skip) {
    void* frames[62];
    const USHORT n = CaptureStackBackTrace(skip + 1, 62, frames, nullptr);
    std::string out;
    for (USHORT i = 0; i < n; ++i) {
        HMODULE module = nullptr;
        char name[MAX_PATH] = "?";
        if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                   GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                               static_cast<LPCSTR>(frames[i]), &module))
            GetModuleFileNameA(module, name, MAX_PATH);
        const auto offset =
            reinterpret_cast<const char*>(frames[i]) - reinterpret_cast<const char*>(module);
        char line[MAX_PATH + 64];
        std::snprintf(line, sizeof line, "  #%u %s+0x%llx\n", unsigned(i), name,
                      static_cast<unsigned long long>(offset));
        out += line;
    }
    return out;
}

[[noreturn]] void last_chance() {
    std::string kind = "unknown", message;
    if (std::exception_ptr e = std::current_exception()) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& ex) {
            kind = "C++ exception";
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

LONG WINAPI on_unhandled(EXCEPTION_POINTERS* info) {
    char kind[64];
    std::snprintf(kind, sizeof kind, "structured exception 0x%08lX",
                  info && info->ExceptionRecord ? info->ExceptionRecord->ExceptionCode : 0UL);
    write_failure_report(kind, "the program crashed", call_chain(1));
    return EXCEPTION_EXECUTE_HANDLER;  // ends the process without the system's crash dialog
}

}  // namespace

void install_last_chance_handler() {
    std::set_terminate(last_chance);
    try {
        quirelle::store::ensure_app_dir();
    } catch (...) {
        // No data folder: failures still reach standard error.
    }
    SetUnhandledExceptionFilter(on_unhandled);
}

}  // namespace quirelle::app
