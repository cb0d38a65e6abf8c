/*
 * Gathers a face's declared facts into one record by reading its `name` and `OS/2` tables and
 * checking which other tables it has. The path overload opens the file and face, adds the
 * modification time and hands over to the overload for an open face. Each table reader turns
 * missing or damaged data into an empty value, so one bad table leaves the other fields filled.
 */
#include "catalog/facts.h"

#include "catalog/cache.h"
#include "text.h"

namespace quirelle::catalog {
namespace {

namespace os2 {  // `OS/2`
constexpr size_t fsType = 8;
constexpr size_t achVendID = 58;  // Tag: 4 bytes
}  // namespace os2

// A name record's text; "" when the name table is damaged (the other fields stay).
std::string name_or_empty(std::string_view name_table, int name_id) {
    try {
        return name_text(name_table, name_id);
    } catch (const NameTableError&) {
        return {};
    }
}

std::string vendor_id(std::string_view os2_table) {
    // The tag fills bytes 58 to 61, so a table under 62 bytes gives an empty ID.
    if (os2_table.size() < os2::achVendID + 4) return {};
    std::string out;
    for (const char c : os2_table.substr(os2::achVendID, 4)) {
        const auto b = static_cast<unsigned char>(c);
        if (b == 0) break;  // padded with NULs by some makers, with spaces by the rest
        // Control bytes are skipped without ending the tag: 41 01 42 00 gives "AB".
        if (b < 0x20 || b == 0x7F) continue;
        text::append_utf8(out, b);  // a tag's bytes, read as Latin-1
    }
    return std::string(text::trim(out));
}

std::string outline_format(const Face& face) {
    // Outlines are tested before strikes, so a face with both `glyf` and `EBDT` is "TrueType".
    if (face.has_table("glyf")) return "TrueType";
    if (face.has_table("CFF2")) return "CFF2";
    if (face.has_table("CFF ")) return "CFF";
    for (const char* strikes : {"EBDT", "CBDT", "sbix", "bdat"})
        if (face.has_table(strikes)) return "Bitmap only";
    return {};
}

}  // namespace

std::optional<uint16_t> fs_type(const Face& face) {
    const std::string_view t = face.table("OS/2");
    if (t.size() < os2::fsType + 2) return std::nullopt;
    // Big-endian: bytes 01 04 give 0x0104. Without the casts, a signed char of 0x80 or more would
    // sign-extend and spoil the high byte.
    return uint16_t((static_cast<unsigned char>(t[os2::fsType]) << 8) |
                    static_cast<unsigned char>(t[os2::fsType + 1]));
}

FaceFacts face_facts(const Face& face, unsigned index, double modified) {
    FaceFacts f;
    const std::string_view names = face.table("name");
    const auto name = [&](int id) { return name_or_empty(names, id); };
    f.copyright = name(0);
    f.full_name = name(4);
    f.version = name(5);
    f.postscript_name = name(6);
    f.trademark = name(7);
    f.manufacturer = name(8);
    f.designer = name(9);
    f.description = name(10);
    f.vendor_url = name(11);
    f.designer_url = name(12);
    f.license = name(13);
    f.license_url = name(14);
    f.vendor_id = vendor_id(face.table("OS/2"));
    f.fs_type = fs_type(face);
    f.format = outline_format(face);
    f.variable = is_variable(face);
    f.face_index = index;
    f.face_count = face.file().face_count();
    f.file_size = face.file().size();
    f.modified = modified;
    return f;
}

std::optional<FaceFacts> face_facts(const std::string& path, unsigned index) {
    try {
        // The face points into `file`, so `file` is declared first and destroyed last.
        FontFile file(path);
        Face face(file, index);
        return face_facts(face, index, file_mtime(path));
    } catch (const FaceOpenError&) {
        return std::nullopt;
    }
}

}  // namespace quirelle::catalog
