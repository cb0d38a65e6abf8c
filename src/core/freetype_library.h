#pragma once
// FreeType libraries lent to the threads that read fonts. A library is never used by two
// threads at once, and each is kept for the next piece of work rather than made per file.
// Not thread_local: MinGW's emulated TLS frees a thread's storage before the destructors of
// its thread_local objects run, so a library closed at thread exit crashed the reading
// threads on Windows.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <mutex>
#include <vector>

namespace quirelle {

class FreeTypeLease {
public:
    FreeTypeLease() : lib_(pool().take()) {}
    ~FreeTypeLease() {
        if (lib_) pool().give(lib_);
    }
    FreeTypeLease(const FreeTypeLease&) = delete;
    FreeTypeLease& operator=(const FreeTypeLease&) = delete;

    // Null when FreeType could not start.
    FT_Library lib() const { return lib_; }

private:
    struct Pool {
        std::mutex m;
        std::vector<FT_Library> idle;
        FT_Library take() {
            {
                std::lock_guard lock(m);
                if (!idle.empty()) {
                    FT_Library lib = idle.back();
                    idle.pop_back();
                    return lib;
                }
            }
            FT_Library lib = nullptr;
            return FT_Init_FreeType(&lib) == 0 ? lib : nullptr;
        }
        void give(FT_Library lib) {
            std::lock_guard lock(m);
            idle.push_back(lib);
        }
    };
    // Never destroyed: a reading thread may still hold a lease while statics are torn down.
    static Pool& pool() {
        static Pool* p = new Pool;
        return *p;
    }

    FT_Library lib_;
};

}  // namespace quirelle
