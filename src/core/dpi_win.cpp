// Both functions are looked up at run time: shcore.dll is absent before Windows 8.1 and
// the program must still start there.

#include <windows.h>

#include "dpi.h"

namespace quirelle {

void enable_dpi() {
    using SetAwareness = HRESULT(WINAPI*)(int);
    using SetAware = BOOL(WINAPI*)();
    if (HMODULE shcore = LoadLibraryW(L"shcore.dll")) {
        auto fn = reinterpret_cast<SetAwareness>(
            reinterpret_cast<void*>(GetProcAddress(shcore, "SetProcessDpiAwareness")));
        if (fn != nullptr) fn(1);  // PROCESS_SYSTEM_DPI_AWARE; the setting outlives the module
        FreeLibrary(shcore);
        if (fn != nullptr) return;
    }
    if (HMODULE user32 = GetModuleHandleW(L"user32.dll")) {
        auto fn = reinterpret_cast<SetAware>(
            reinterpret_cast<void*>(GetProcAddress(user32, "SetProcessDPIAware")));
        if (fn != nullptr) fn();
    }
}

}  // namespace quirelle
