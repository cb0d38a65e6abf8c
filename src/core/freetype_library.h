#pragma once
// A FreeType library instance for one piece of work: FreeType libraries are not shared
// between threads, so each reader opens its own.

#include <ft2build.h>
#include FT_FREETYPE_H

namespace quirelle {

struct FreeTypeLibrary {
    FT_Library lib = nullptr;
    FreeTypeLibrary() {
        if (FT_Init_FreeType(&lib) != 0) lib = nullptr;
    }
    ~FreeTypeLibrary() {
        if (lib) FT_Done_FreeType(lib);
    }
    FreeTypeLibrary(const FreeTypeLibrary&) = delete;
    FreeTypeLibrary& operator=(const FreeTypeLibrary&) = delete;
};

}  // namespace quirelle
