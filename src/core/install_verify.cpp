// Checking that a font offered for installing really opens: the face reader is lenient
// field by field and finds a family even in a font cut short; FreeType, which draws it
// later, must open it, and its tables must lie inside the file.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "install.h"
#include "freetype_library.h"

namespace quirelle::install {

namespace {

bool be32_at(std::string_view d, std::uint64_t off, std::uint32_t& out) {
    if (off > d.size() || d.size() - off < 4) return false;
    auto b = reinterpret_cast<const unsigned char*>(d.data()) + off;
    out = (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) |
          (std::uint32_t(b[2]) << 8) | b[3];
    return true;
}

bool be16_at(std::string_view d, std::uint64_t off, std::uint32_t& out) {
    if (off > d.size() || d.size() - off < 2) return false;
    auto b = reinterpret_cast<const unsigned char*>(d.data()) + off;
    out = (std::uint32_t(b[0]) << 8) | b[1];
    return true;
}

std::string tag_text(std::uint32_t tag) {
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char((tag >> shift) & 0xFF);
        out += c >= 0x20 && c < 0x7F ? c : '?';
    }
    return out;
}

// The table directory of face `index`: every TableRecord's offset + length inside the
// bytes. Empty when it is, else why not.
std::string directory_damage(std::string_view bytes, unsigned index) {
    std::uint32_t tag = 0, offset = 0;
    if (!be32_at(bytes, 0, tag)) return "damaged: no table directory";
    if (tag == 0x74746366) {  // 'ttcf': TTCHeader.tableDirectoryOffsets[index]
        std::uint32_t count = 0;
        if (!be32_at(bytes, 8, count) || index >= count ||
            !be32_at(bytes, 12 + 4 * std::uint64_t(index), offset))
            return "damaged: the collection header is cut short";
    }
    std::uint32_t tables = 0;  // TableDirectory.numTables
    if (!be16_at(bytes, std::uint64_t(offset) + 4, tables))
        return "damaged: the table directory is cut short";
    for (std::uint32_t i = 0; i < tables; ++i) {
        const std::uint64_t record = std::uint64_t(offset) + 12 + 16 * std::uint64_t(i);
        std::uint32_t table_tag = 0, table_offset = 0, length = 0;
        if (!be32_at(bytes, record, table_tag) || !be32_at(bytes, record + 8, table_offset) ||
            !be32_at(bytes, record + 12, length))
            return "damaged: the table directory is cut short";
        if (std::uint64_t(table_offset) + length > bytes.size())
            return "damaged: the '" + tag_text(table_tag) + "' table lies past the end of the file";
    }
    return {};
}


struct FaceHandle {
    FT_Face face = nullptr;
    ~FaceHandle() {
        if (face) FT_Done_Face(face);
    }
};

std::string error_text(const char* what, FT_Error error) {
    return std::string("damaged: ") + what + " (FreeType error " + std::to_string(error) + ")";
}

// A glyph a font of nearly any script has drawn: the first common character it maps,
// else glyph 1 (glyph 0 is .notdef, which may be empty by design).
FT_UInt probe_glyph(FT_Face face) {
    for (const FT_ULong c : {FT_ULong('a'), FT_ULong('A'), FT_ULong('0'), FT_ULong(0x4E00)})
        if (const FT_UInt g = FT_Get_Char_Index(face, c); g != 0) return g;
    return face->num_glyphs > 1 ? 1 : 0;
}

std::string render_damage(FT_Library lib, std::string_view bytes, unsigned index) {
    FaceHandle h;
    if (const FT_Error e =
            FT_New_Memory_Face(lib, reinterpret_cast<const FT_Byte*>(bytes.data()),
                               FT_Long(bytes.size()), FT_Long(index), &h.face))
        return error_text("FreeType cannot open it", e);
    FT_Error e = 0;
    if (FT_IS_SCALABLE(h.face))
        e = FT_Set_Pixel_Sizes(h.face, 0, 32);
    else if (h.face->num_fixed_sizes > 0)
        e = FT_Select_Size(h.face, 0);
    if (e) return error_text("no size can be set", e);
    const FT_UInt glyph = probe_glyph(h.face);
    // Unhinted: a glitch in hinting instructions is no reason to refuse a font.
    if ((e = FT_Load_Glyph(h.face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_COLOR)) ||
        (e = FT_Render_Glyph(h.face->glyph, FT_RENDER_MODE_NORMAL)))
        return error_text(("glyph " + std::to_string(glyph) + " cannot be drawn").c_str(), e);
    return {};
}

}  // namespace

std::string font_damage(std::string_view bytes, const std::vector<unsigned>& faces) {
    const FreeTypeLease library;
    if (!library.lib()) return "cannot check the font: FreeType did not start";
    if (bytes.size() > std::uint64_t(std::numeric_limits<FT_Long>::max()))
        return DECLINED_TOO_LARGE;
    for (const unsigned index : faces) {
        if (std::string damage = directory_damage(bytes, index); !damage.empty()) return damage;
        if (std::string damage = render_damage(library.lib(), bytes, index); !damage.empty())
            return damage;
    }
    return {};
}

}  // namespace quirelle::install
