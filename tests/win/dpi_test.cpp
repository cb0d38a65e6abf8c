// DPI awareness through shcore, the first of the two ways.

#include <gtest/gtest.h>
#include <windows.h>

#include "dpi.h"

namespace quirelle {
namespace {

TEST(Dpi, ProcessBecomesSystemAware) {
    HMODULE shcore = LoadLibraryW(L"shcore.dll");
    ASSERT_NE(shcore, nullptr);
    using GetAwareness = HRESULT(WINAPI*)(HANDLE, int*);
    auto get = reinterpret_cast<GetAwareness>(
        reinterpret_cast<void*>(GetProcAddress(shcore, "GetProcessDpiAwareness")));
    ASSERT_NE(get, nullptr);
    int before = -1, after = -1;
    ASSERT_TRUE(SUCCEEDED(get(nullptr, &before)));
    enable_dpi();
    ASSERT_TRUE(SUCCEEDED(get(nullptr, &after)));
    FreeLibrary(shcore);
    // An unaware process becomes system aware; an awareness already fixed (by a manifest,
    // or Wine's default) cannot be changed any more and stays.
    EXPECT_EQ(after, before == 0 ? 1 : before);
    EXPECT_NE(after, 0);
    enable_dpi();  // a second call is harmless
}

}  // namespace
}  // namespace quirelle
