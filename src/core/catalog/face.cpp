#include "catalog/face.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <map>
#include <utility>

#include "catalog/coverage.h"
#include "catalog/fontio.h"
#include "catalog/ranges.h"
#include "text.h"

namespace quirelle::catalog {
namespace {

constexpr uint32_t MAX_CODEPOINT = 0x10FFFF;

// Byte offsets of the fields read here, under the tables' own field names.
namespace os2 {  // `OS/2`
constexpr size_t sFamilyClass = 30;
constexpr size_t panose = 32;  // 10 bytes: bFamilyType, bSerifStyle, bWeight, bProportion, ...
constexpr size_t panose_bFamilyType = panose + 0;
constexpr size_t panose_bSerifStyle = panose + 1;
constexpr size_t panose_bProportion = panose + 3;
constexpr size_t usWinAscent = 74;
constexpr size_t usWinDescent = 76;
}  // namespace os2
namespace head {  // `head`
constexpr size_t unitsPerEm = 18;
constexpr uint64_t size = 54;  // through glyphDataFormat
}  // namespace head
namespace post {  // `post`
constexpr size_t isFixedPitch = 12;
}
namespace maxp {  // `maxp`
constexpr size_t numGlyphs = 4;
}
constexpr uint64_t MAX_FACES = 0xFFFF;

constexpr uint32_t make_tag(char a, char b, char c, char d) {
    return (uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) |
           (uint32_t(uint8_t(c)) << 8) | uint32_t(uint8_t(d));
}

uint32_t tag_of(std::string_view tag) {
    char t[4] = {' ', ' ', ' ', ' '};
    std::memcpy(t, tag.data(), std::min<size_t>(4, tag.size()));
    return make_tag(t[0], t[1], t[2], t[3]);
}

// Big-endian reads that fail instead of reading past the end.
bool u8_at(std::string_view d, size_t off, uint32_t& out) {
    if (off >= d.size()) return false;
    out = static_cast<unsigned char>(d[off]);
    return true;
}
bool u16_at(std::string_view d, size_t off, uint32_t& out) {
    if (off > d.size() || d.size() - off < 2) return false;
    auto b = reinterpret_cast<const unsigned char*>(d.data()) + off;
    out = (uint32_t(b[0]) << 8) | b[1];
    return true;
}
bool u32_at(std::string_view d, size_t off, uint32_t& out) {
    if (off > d.size() || d.size() - off < 4) return false;
    auto b = reinterpret_cast<const unsigned char*>(d.data()) + off;
    out = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
    return true;
}
// Unchecked forms for loops whose bounds were checked once up front.
inline uint32_t be16(const unsigned char* p) {
    return (uint32_t(p[0]) << 8) | p[1];
}
inline uint32_t be32(const unsigned char* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

using text::append_utf8;

constexpr uint16_t MAC_ROMAN_HIGH[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3,
    0x00E5, 0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3,
    0x00A7, 0x2022, 0x00B6, 0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA,
    0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB,
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D,
    0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1, 0x00CB, 0x00C8, 0x00CD, 0x00CE,
    0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};

std::string decode_mac_roman(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (unsigned char c : bytes) append_utf8(out, c < 0x80 ? c : MAC_ROMAN_HIGH[c - 0x80]);
    return out;
}

// Strict UTF-16BE; with `lenient` an odd trailing byte is dropped and an unpaired surrogate
// becomes U+FFFD, which is the reader's plain form of a record it cannot decode.
std::optional<std::string> decode_utf16be(std::string_view bytes, bool lenient) {
    if (bytes.size() % 2 != 0 && !lenient) return std::nullopt;
    auto p = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t n = bytes.size() / 2;
    std::string out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        uint32_t u = be16(p + 2 * i);
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n) {
            uint32_t lo = be16(p + 2 * i + 2);
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
                append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
                ++i;
                continue;
            }
        }
        if (u >= 0xD800 && u <= 0xDFFF) {
            if (!lenient) return std::nullopt;
            u = 0xFFFD;
        }
        append_utf8(out, u);
    }
    return out;
}

// ---- cmap ----

// Collects half-open ranges, fusing a range that touches the previous one.
struct RangeSink {
    CodepointRanges pairs;
    size_t limit_hits = 0;
    void add(uint32_t first, uint32_t last_inclusive) {
        if (first > MAX_CODEPOINT) return;
        last_inclusive = std::min(last_inclusive, MAX_CODEPOINT);
        if (first > last_inclusive) return;
        uint32_t end = last_inclusive + 1;
        if (!pairs.empty() && pairs.back() == first) {
            pairs.back() = end;
            return;
        }
        pairs.push_back(first);
        pairs.push_back(end);
    }
    void add_one(uint32_t cp) { add(cp, cp); }
};

bool cmap_format0(std::string_view s, RangeSink& sink) {
    if (s.size() < 6 + 256) return false;
    auto p = reinterpret_cast<const unsigned char*>(s.data()) + 6;
    for (uint32_t c = 0; c < 256; ++c)
        if (p[c]) sink.add_one(c);
    return true;
}

bool cmap_format2(std::string_view s, RangeSink& sink) {
    constexpr size_t KEYS = 6, HEADERS = KEYS + 512;
    if (s.size() < HEADERS) return false;
    auto base = reinterpret_cast<const unsigned char*>(s.data());
    for (uint32_t hi = 0; hi < 256; ++hi) {
        uint32_t k = be16(base + KEYS + 2 * hi) / 8;
        size_t sh = HEADERS + size_t(k) * 8;
        uint32_t first, count, delta, range_offset;
        if (!u16_at(s, sh, first) || !u16_at(s, sh + 2, count) || !u16_at(s, sh + 4, delta) ||
            !u16_at(s, sh + 6, range_offset))
            continue;
        // Subheader 0 maps single bytes: only the high byte itself, when it is in range.
        uint32_t lo_begin = first, lo_end = std::min<uint32_t>(first + count, 256);
        for (uint32_t lo = lo_begin; lo < lo_end; ++lo) {
            if (k == 0 && lo != hi) continue;
            uint32_t g;
            if (!u16_at(s, sh + 6 + range_offset + 2 * size_t(lo - first), g) || g == 0) continue;
            if (((g + delta) & 0xFFFF) == 0) continue;
            sink.add_one(k == 0 ? hi : (hi << 8) | lo);
        }
    }
    return true;
}

bool cmap_format4(std::string_view s, RangeSink& sink) {
    uint32_t seg_x2;
    if (!u16_at(s, 6, seg_x2)) return false;
    size_t seg = seg_x2 / 2;
    size_t ends = 14, starts = ends + 2 * seg + 2, deltas = starts + 2 * seg,
           offsets = deltas + 2 * seg;
    if (offsets + 2 * seg > s.size()) return false;
    auto p = reinterpret_cast<const unsigned char*>(s.data());
    // Sound segments never overlap, so they hold at most 65536 codes between them; the
    // budget keeps overlapping hostile ones from costing time quadratic in the table size.
    size_t budget = 0x10000;
    for (size_t i = 0; i < seg; ++i) {
        uint32_t end = be16(p + ends + 2 * i), start = be16(p + starts + 2 * i);
        uint32_t delta = be16(p + deltas + 2 * i), ro = be16(p + offsets + 2 * i);
        if (start > end) continue;
        if (ro == 0) {
            // Glyph = (c + idDelta) mod 65536: exactly one code of the segment can hit glyph 0.
            uint32_t zero = (0x10000 - delta) & 0xFFFF;
            if (zero >= start && zero <= end) {
                if (zero > start) sink.add(start, zero - 1);
                if (zero < end) sink.add(zero + 1, end);
            } else {
                sink.add(start, end);
            }
            continue;
        }
        // idRangeOffset counts from its own position into glyphIdArray.
        size_t at = offsets + 2 * i + ro;
        for (uint32_t c = start; c <= end; ++c) {
            uint32_t g;
            if (budget == 0) return true;
            --budget;
            if (!u16_at(s, at + 2 * size_t(c - start), g)) break;
            if (g != 0 && ((g + delta) & 0xFFFF) != 0) sink.add_one(c);
        }
    }
    return true;
}

bool cmap_format6(std::string_view s, RangeSink& sink) {
    uint32_t first, count;
    if (!u16_at(s, 6, first) || !u16_at(s, 8, count)) return false;
    count = std::min<uint32_t>(count, uint32_t((s.size() - 10) / 2));
    auto p = reinterpret_cast<const unsigned char*>(s.data()) + 10;
    for (uint32_t i = 0; i < count; ++i)
        if (be16(p + 2 * i)) sink.add_one(first + i);
    return true;
}

bool cmap_format10(std::string_view s, RangeSink& sink) {
    uint32_t first, count;
    if (!u32_at(s, 12, first) || !u32_at(s, 16, count)) return false;
    count = std::min<uint32_t>(count, uint32_t((s.size() - 20) / 2));
    auto p = reinterpret_cast<const unsigned char*>(s.data()) + 20;
    for (uint32_t i = 0; i < count && uint64_t(first) + i <= MAX_CODEPOINT; ++i)
        if (be16(p + 2 * i)) sink.add_one(first + i);
    return true;
}

// Format 12 (segmented coverage) and 13 (many-to-one): groups of consecutive codes.
bool cmap_groups(std::string_view s, RangeSink& sink, bool many_to_one) {
    uint32_t groups;
    if (!u32_at(s, 12, groups)) return false;
    groups = std::min<uint32_t>(groups, uint32_t((s.size() - 16) / 12));
    auto p = reinterpret_cast<const unsigned char*>(s.data()) + 16;
    for (uint32_t i = 0; i < groups; ++i, p += 12) {
        uint32_t start = be32(p), end = be32(p + 4), glyph = be32(p + 8);
        if (start > end) continue;
        if (glyph == 0) {
            if (many_to_one || start == end) continue;
            ++start;  // only the group's first code lands on glyph 0
        }
        sink.add(start, end);
    }
    return true;
}

// Parses one subtable; false when it is damaged or of a format that maps no characters.
bool cmap_subtable(std::string_view cmap, uint32_t offset, RangeSink& sink) {
    if (offset >= cmap.size()) return false;
    // Lengths inside subtables are often wrong (format 4 overflows 16 bits), so the bound is
    // the end of the cmap table.
    std::string_view s = cmap.substr(offset);
    uint32_t format;
    if (!u16_at(s, 0, format)) return false;
    switch (format) {
        case 0:
            return cmap_format0(s, sink);
        case 2:
            return cmap_format2(s, sink);
        case 4:
            return cmap_format4(s, sink);
        case 6:
            return cmap_format6(s, sink);
        case 10:
            return cmap_format10(s, sink);
        case 12:
            return cmap_groups(s, sink, false);
        case 13:
            return cmap_groups(s, sink, true);
        default:
            return false;  // 8 (mixed 16/32) is unused in practice; 14 maps no characters
    }
}

// Unicode subtables from the widest repertoire down, as the common readers prefer them.
constexpr std::pair<uint32_t, uint32_t> UNICODE_PREFERENCE[] = {{3, 10}, {0, 6}, {0, 4}, {3, 1},
                                                                {0, 3},  {0, 2}, {0, 1}, {0, 0}};

}  // namespace

// ---- FontFile / Face ----

FontFile::FontFile(const std::string& path) {
    file_ = fontio::open(path, size_);
    if (!file_) throw FaceOpenError("cannot open " + path);
    read_header();
}

FontFile FontFile::from_bytes(std::string_view bytes) {
    FontFile f;
    f.bytes_ = std::string(bytes);
    f.size_ = bytes.size();
    f.read_header();
    return f;
}

FontFile::FontFile(FontFile&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)),
      bytes_(std::move(other.bytes_)),
      size_(other.size_),
      face_offsets_(std::move(other.face_offsets_)) {}

FontFile& FontFile::operator=(FontFile&& other) noexcept {
    if (this != &other) {
        fontio::close(file_);
        file_ = std::exchange(other.file_, nullptr);
        bytes_ = std::move(other.bytes_);
        size_ = other.size_;
        face_offsets_ = std::move(other.face_offsets_);
    }
    return *this;
}

FontFile::~FontFile() {
    fontio::close(file_);
}

std::string FontFile::read(uint64_t offset, uint64_t length) const {
    if (offset >= size_) return {};
    length = std::min(length, size_ - offset);
    if (!file_) return bytes_.substr(size_t(offset), size_t(length));
    std::string out(size_t(length), '\0');
    if (!fontio::read_at(file_, offset, out.data(), out.size())) return {};
    return out;
}

size_t FontFile::read_into(uint64_t offset, char* out, size_t length) const {
    if (offset >= size_) return 0;
    length = size_t(std::min<uint64_t>(length, size_ - offset));
    if (!file_) {
        std::memcpy(out, bytes_.data() + offset, length);
        return length;
    }
    return fontio::read_at(file_, offset, out, length) ? length : 0;
}

void FontFile::read_header() {
    std::string head = read(0, 12);
    uint32_t version, count;
    if (!u32_at(head, 0, version)) return;
    if (version == make_tag('t', 't', 'c', 'f')) {
        if (!u32_at(head, 8, count)) return;
        // Offsets that the file cannot hold are not faces.
        count = uint32_t(std::min<uint64_t>({count, (size_ - 12) / 4, MAX_FACES}));
        std::string offsets = read(12, uint64_t(count) * 4);
        auto p = reinterpret_cast<const unsigned char*>(offsets.data());
        for (uint32_t i = 0; i < count && 4 * size_t(i) + 4 <= offsets.size(); ++i)
            face_offsets_.push_back(be32(p + 4 * i));
    } else if (version == 0x00010000 || version == make_tag('O', 'T', 'T', 'O') ||
               version == make_tag('t', 'r', 'u', 'e') || version == make_tag('t', 'y', 'p', '1')) {
        face_offsets_.push_back(0);
    }
}

Face::Face(const FontFile& file, unsigned index) : file_(&file) {
    if (index >= file.face_count()) throw FaceOpenError("no face " + std::to_string(index));
    uint64_t at = file.face_offset(index);
    std::string header = file.read(at, 12);
    uint32_t count;
    if (!u16_at(header, 4, count)) throw FaceOpenError("no table directory");
    std::string records = file.read(at + 12, uint64_t(count) * 16);
    auto p = reinterpret_cast<const unsigned char*>(records.data());
    // Only whole records count; a table reaching past the end of the file keeps its part
    // inside it, and one starting past the end is absent.
    for (size_t i = 0; 16 * i + 16 <= records.size(); ++i) {
        const unsigned char* r = p + 16 * i;
        uint64_t offset = be32(r + 8), length = be32(r + 12);
        if (offset >= file.size() || length == 0) continue;
        entries_.push_back({be32(r), offset, std::min(length, file.size() - offset)});
    }
    // As FreeType does, a face needs a whole font header to count as a font; this turns away
    // files cut short after their table directory.
    if (table_size("head") < head::size && table_size("bhed") < head::size)
        throw FaceOpenError("face " + std::to_string(index) + " has no font header");
}

const Face::Entry* Face::find(std::string_view tag) const {
    uint32_t t = tag_of(tag);
    for (const Entry& e : entries_)
        if (e.tag == t) return &e;
    return nullptr;
}

bool Face::has_table(std::string_view tag) const {
    return find(tag) != nullptr;
}

uint64_t Face::table_size(std::string_view tag) const {
    const Entry* e = find(tag);
    return e ? e->length : 0;
}

std::string_view Face::table(std::string_view tag) const {
    const Entry* e = find(tag);
    if (!e) return {};
    for (const auto& [t, bytes] : tables_)
        if (t == e->tag) return *bytes;
    tables_.emplace_back(e->tag, std::make_unique<std::string>(file_->read(e->offset, e->length)));
    return *tables_.back().second;
}

std::string_view Face::table_part(std::string_view tag, uint64_t offset, uint64_t length) const {
    const Entry* e = find(tag);
    if (!e || offset >= e->length) return {};
    length = std::min(length, e->length - offset);
    parts_.push_back(std::make_unique<std::string>(file_->read(e->offset + offset, length)));
    return *parts_.back();
}

// ---- fields ----

std::string strip_text(std::string_view s) {
    return std::string(text::trim(s));
}

// A name as the systems list it: fontconfig and GDI read it as a C string, so it ends at a
// NUL (else "Vesta\0" and fontconfig's "Vesta" are two families); other control
// characters (C0, DEL, C1) are no part of a name.
static std::string plain_name(std::string s) {
    s.resize(std::min(s.size(), s.find('\0')));
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 || c == 0x7F) continue;
        if (c == 0xC2 && i + 1 < s.size() && (static_cast<unsigned char>(s[i + 1]) & 0xE0) == 0x80) {
            ++i;  // U+0080-U+009F
            continue;
        }
        out += s[i];
    }
    return strip_text(out);
}

std::string name_text(const Face& face, int name_id) {
    return name_text(face.table("name"), name_id);
}

std::string name_text(std::string_view t, int name_id) {
    if (t.empty()) return {};
    uint32_t count, storage;
    if (!u16_at(t, 2, count) || !u16_at(t, 4, storage) || 6 + size_t(count) * 12 > t.size())
        throw NameTableError("damaged name table");
    auto rec = reinterpret_cast<const unsigned char*>(t.data()) + 6;
    // Candidates in lookup order; the first record of the table wins within each.
    constexpr size_t NONE = size_t(-1);
    size_t found[4] = {NONE, NONE, NONE, NONE};
    for (size_t i = 0; i < count; ++i) {
        const unsigned char* r = rec + 12 * i;
        if (be16(r + 6) != uint32_t(name_id)) continue;
        uint32_t platform = be16(r), encoding = be16(r + 2), language = be16(r + 4);
        if (platform == 3 && encoding == 1) {
            if (language == 1033 && found[0] == NONE) found[0] = i;
            if (found[1] == NONE) found[1] = i;
        } else if (platform == 3 && encoding == 10 && language == 1033) {
            if (found[2] == NONE) found[2] = i;
        } else if (platform == 1 && encoding == 0) {
            if (found[3] == NONE) found[3] = i;
        }
    }
    for (size_t pick : found) {
        if (pick == NONE) continue;
        const unsigned char* r = rec + 12 * pick;
        size_t length = be16(r + 8), at = size_t(storage) + be16(r + 10);
        // A record reaching past the table keeps the part that is there.
        std::string_view bytes = at < t.size() ? t.substr(at, length) : std::string_view{};
        if (be16(r) == 1) return plain_name(decode_mac_roman(bytes));
        if (auto text = decode_utf16be(bytes, false)) return plain_name(*text);
        return plain_name(*decode_utf16be(bytes, true));
    }
    return {};
}

Os2Class os2_class(const Face& face) {
    Os2Class out;
    std::string_view t = face.table("OS/2");
    uint32_t v;
    if (!u16_at(t, os2::sFamilyClass, v)) return out;
    out.ibm_class = int(int16_t(uint16_t(v))) >> 8;  // sFamilyClass: class ID in the high byte
    uint32_t family, serif, proportion;
    if (u8_at(t, os2::panose_bFamilyType, family) && u8_at(t, os2::panose_bSerifStyle, serif) &&
        u8_at(t, os2::panose_bProportion, proportion)) {
        out.panose_family = int(family);
        out.panose_serif = int(serif);
        out.panose_proportion = int(proportion);
    }
    return out;
}

double line_ratio(const Face& face) {
    uint32_t units;
    if (!u16_at(face.table("head"), head::unitsPerEm, units) || units == 0) return 0.0;
    std::string_view t = face.table("OS/2");
    if (t.empty()) return 0.0;
    uint32_t ascent = 0, descent = 0;
    u16_at(t, os2::usWinAscent, ascent);
    u16_at(t, os2::usWinDescent, descent);
    uint64_t total = uint64_t(ascent) + descent;
    if (total == 0) return 0.0;
    // Exact decimal rounding of total / units to 4 places, a tie to the even digit.
    uint64_t scaled = total * 10000, q = scaled / units, r = scaled % units;
    if (2 * r > units || (2 * r == units && (q & 1))) ++q;
    return double(q) / 10000.0;
}

bool is_fixed_pitch(const Face& face) {
    uint32_t v;
    return u32_at(face.table("post"), post::isFixedPitch, v) && v != 0;
}

int64_t glyph_count(const Face& face) {
    uint32_t v;
    return u16_at(face.table("maxp"), maxp::numGlyphs, v) ? int64_t(v) : 0;
}

bool is_variable(const Face& face) {
    return face.has_table("fvar");
}

CodepointRanges face_cmap(const Face& face) {
    std::string_view cmap = face.table("cmap");
    uint32_t count;
    if (!u16_at(cmap, 2, count)) return {};
    count = std::min<uint32_t>(count, uint32_t((cmap.size() - 4) / 8));
    struct Sub {
        uint32_t platform, encoding, offset;
    };
    std::vector<Sub> subs;
    subs.reserve(count);
    auto p = reinterpret_cast<const unsigned char*>(cmap.data()) + 4;
    for (uint32_t i = 0; i < count; ++i, p += 8)
        subs.push_back({be16(p), be16(p + 2), be32(p + 4)});

    // Several records often share one subtable: parse each offset once.
    std::map<uint32_t, CodepointRanges> parsed;
    auto mapping = [&](uint32_t offset) -> const CodepointRanges& {
        auto it = parsed.find(offset);
        if (it != parsed.end()) return it->second;
        RangeSink sink;
        if (!cmap_subtable(cmap, offset, sink)) sink.pairs.clear();
        return parsed
            .emplace(offset, merge_ranges(std::span<const CodepointRanges>(&sink.pairs, 1)))
            .first->second;
    };
    auto first_of = [&](uint32_t platform, uint32_t encoding) -> const CodepointRanges* {
        for (const Sub& s : subs)
            if (s.platform == platform && s.encoding == encoding && !mapping(s.offset).empty())
                return &mapping(s.offset);
        return nullptr;
    };
    for (auto [platform, encoding] : UNICODE_PREFERENCE)
        if (auto m = first_of(platform, encoding)) return *m;
    for (auto [platform, encoding] : CMAP_FALLBACKS)
        if (auto m = first_of(platform, encoding)) return *m;
    for (const Sub& s : subs)
        if (!mapping(s.offset).empty()) return mapping(s.offset);
    return {};
}

namespace {

// Calls fn(tag, table, FeatureList offset, featureOffset) for each GSUB and GPOS
// FeatureRecord with a non-zero tag. Layout tables run to megabytes; only the header and
// the FeatureList records are read.
template <typename Fn>
void for_each_feature_record(const Face& face, Fn fn) {
    for (std::string_view name : {"GSUB", "GPOS"}) {
        uint32_t list, count;
        if (!u16_at(face.table_part(name, 0, 10), 6, list) || list == 0 ||
            !u16_at(face.table_part(name, list, 2), 0, count))
            continue;
        std::string_view records = face.table_part(name, list + 2, uint64_t(count) * 6);
        if (records.size() != size_t(count) * 6) continue;
        auto rec = reinterpret_cast<const unsigned char*>(records.data());
        for (uint32_t i = 0; i < count; ++i, rec += 6) {
            if (rec[0] == 0 && rec[1] == 0 && rec[2] == 0 && rec[3] == 0) continue;
            // Tags are four bytes; read them as Latin-1 so that a stray byte stays valid text.
            std::string tag;
            for (int k = 0; k < 4; ++k) append_utf8(tag, rec[k]);
            fn(std::move(tag), name, list, be16(rec + 4));
        }
    }
}

// Names for the interface, each looked up once (every lookup walks the whole name table).
// A damaged name table costs the names, not the whole answer.
class UiNames {
public:
    explicit UiNames(std::string_view name_table) : table_(name_table) {}
    const std::string& operator()(uint32_t name_id) {
        auto [it, added] = names_.try_emplace(name_id);
        if (added && name_id != 0 && name_id != 0xFFFF) {
            try {
                it->second = name_text(table_, int(name_id));
            } catch (const NameTableError&) {
            }
        }
        return it->second;
    }

private:
    std::string_view table_;
    std::map<uint32_t, std::string> names_;
};

double fixed_to_double(uint32_t v) {
    return double(int32_t(v)) / 65536.0;  // Fixed: signed 16.16
}

std::string format_number(double v) {
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return ec == std::errc() ? std::string(buf, end) : std::string();
}

// Names of the registered axes, for fonts whose axisNameID names nothing.
constexpr std::pair<std::string_view, std::string_view> REGISTERED_AXES[] = {
    {"ital", "Italic"}, {"opsz", "Optical size"}, {"slnt", "Slant"},
    {"wdth", "Width"},  {"wght", "Weight"},
};

// Registered names of features a toggle list shows often, beyond the catalog's labels.
constexpr std::pair<std::string_view, std::string_view> REGISTERED_FEATURES[] = {
    {"aalt", "Access all alternates"},
    {"abvm", "Above-base mark positioning"},
    {"blwm", "Below-base mark positioning"},
    {"calt", "Contextual alternates"},
    {"case", "Case-sensitive forms"},
    {"ccmp", "Glyph composition"},
    {"clig", "Contextual ligatures"},
    {"cpsp", "Capital spacing"},
    {"curs", "Cursive positioning"},
    {"dist", "Distances"},
    {"dnom", "Denominators"},
    {"frac", "Fractions"},
    {"kern", "Kerning"},
    {"liga", "Standard ligatures"},
    {"lnum", "Lining figures"},
    {"locl", "Localized forms"},
    {"mark", "Mark positioning"},
    {"mkmk", "Mark-to-mark positioning"},
    {"numr", "Numerators"},
    {"onum", "Oldstyle figures"},
    {"ordn", "Ordinals"},
    {"pnum", "Proportional figures"},
    {"rclt", "Required contextual alternates"},
    {"rlig", "Required ligatures"},
    {"rvrn", "Required variation alternates"},
    {"sinf", "Scientific inferiors"},
    {"subs", "Subscript"},
    {"sups", "Superscript"},
    {"tnum", "Tabular figures"},
    {"zero", "Slashed zero"},
};

template <size_t N>
std::string_view lookup(const std::pair<std::string_view, std::string_view> (&table)[N],
                        std::string_view key) {
    for (const auto& [k, v] : table)
        if (k == key) return v;
    return {};
}

bool numbered(std::string_view tag, std::string_view prefix) {
    return tag.size() == 4 && tag.starts_with(prefix) && tag[2] >= '0' && tag[2] <= '9' &&
           tag[3] >= '0' && tag[3] <= '9';
}

// The UINameID of a stylistic set's FeatureParams, or the FeatUILabelNameID of a character
// variant's: both are the second uint16 of the params. 0 when there is none.
uint32_t params_name_id(const Face& face, std::string_view table, uint32_t list,
                        uint32_t feature_offset) {
    uint64_t feature = uint64_t(list) + feature_offset;
    uint32_t params;
    if (!u16_at(face.table_part(table, feature, 2), 0, params) || params == 0) return 0;
    uint32_t name_id;
    if (!u16_at(face.table_part(table, feature + params, 4), 2, name_id)) return 0;
    return name_id;
}

}  // namespace

std::vector<std::string> feature_tags(const Face& face) {
    std::vector<std::string> tags;
    for_each_feature_record(face, [&](std::string tag, std::string_view, uint32_t, uint32_t) {
        tags.push_back(std::move(tag));
    });
    std::sort(tags.begin(), tags.end());
    tags.erase(std::unique(tags.begin(), tags.end()), tags.end());
    // A record per script and language system: the list grew to hundreds before the
    // duplicates went, and a scan keeps one list per face.
    tags.shrink_to_fit();
    return tags;
}

std::vector<FaceFeature> face_features(const Face& face) {
    std::vector<FeatureRecord> records;
    for_each_feature_record(
        face, [&](std::string tag, std::string_view table, uint32_t list, uint32_t feature_offset) {
            const uint32_t name_id = numbered(tag, "ss") || numbered(tag, "cv")
                                         ? params_name_id(face, table, list, feature_offset)
                                         : 0;
            records.push_back({std::move(tag), name_id});
        });
    return named_features(face.table("name"), records);
}

std::vector<FaceFeature> named_features(std::string_view name_table,
                                        const std::vector<FeatureRecord>& records) {
    // Several records may share a tag (one per script or table); the first that names a
    // stylistic set or character variant names it.
    std::map<std::string, FaceFeature> by_tag;
    UiNames ui_name(name_table);
    for (const FeatureRecord& r : records) {
        FaceFeature& f = by_tag[r.tag];
        if (f.tag.empty()) f.tag = r.tag;
        if (f.label.empty() && (numbered(r.tag, "ss") || numbered(r.tag, "cv")))
            f.label = ui_name(r.label_name_id);
    }
    std::vector<FaceFeature> out;
    out.reserve(by_tag.size());
    for (auto& [tag, f] : by_tag) {
        if (f.label.empty()) {
            std::string_view registered = lookup(REGISTERED_FEATURES, tag);
            f.label = registered.empty() ? feature_label(tag) : std::string(registered);
        }
        f.on_by_default = std::find(DEFAULT_ON_FEATURES.begin(), DEFAULT_ON_FEATURES.end(), tag) !=
                          DEFAULT_ON_FEATURES.end();
        out.push_back(std::move(f));
    }
    return out;
}

Variations face_variations(const Face& face) {
    std::string_view t = face.table("fvar");
    uint32_t major, axes_offset, axis_count, axis_size, instance_count, instance_size;
    if (!u16_at(t, 0, major) || !u16_at(t, 4, axes_offset) || !u16_at(t, 8, axis_count) ||
        !u16_at(t, 10, axis_size) || !u16_at(t, 12, instance_count) ||
        !u16_at(t, 14, instance_size))
        return {};
    // HarfBuzz takes the table only when both arrays lie inside it and the records have the
    // sizes its readers assume: 20-byte axes, instances with a coordinate for every axis.
    const uint64_t coords_end = 4 + 4 * uint64_t(axis_count);
    const uint64_t instances_at = uint64_t(axes_offset) + uint64_t(axis_count) * axis_size;
    if (major != 1 || axes_offset == 0 || axis_size != 20 || instance_size < coords_end ||
        instances_at + uint64_t(instance_count) * instance_size > t.size())
        return {};

    Variations out;
    auto p = reinterpret_cast<const unsigned char*>(t.data());
    for (uint32_t i = 0; i < axis_count; ++i) {
        const unsigned char* r = p + axes_offset + size_t(i) * axis_size;
        VariationAxis a;
        for (int k = 0; k < 4; ++k) append_utf8(a.tag, r[k]);
        a.def = fixed_to_double(be32(r + 8));
        a.min = std::min(fixed_to_double(be32(r + 4)), a.def);
        a.max = std::max(fixed_to_double(be32(r + 12)), a.def);
        a.flags = be16(r + 16);
        a.name_id = be16(r + 18);
        out.axes.push_back(std::move(a));
    }
    const bool has_postscript = instance_size >= coords_end + 2;
    for (uint32_t i = 0; i < instance_count; ++i) {
        const unsigned char* r = p + instances_at + size_t(i) * instance_size;
        NamedInstance n;
        n.subfamily_name_id = be16(r);
        for (uint32_t k = 0; k < axis_count; ++k)
            n.coordinates.push_back(fixed_to_double(be32(r + 4 + 4 * size_t(k))));
        if (has_postscript) {
            uint32_t id = be16(r + coords_end);
            if (id != 0xFFFF) n.postscript_name_id = id;
        }
        out.instances.push_back(std::move(n));
    }
    return named_variations(face.table("name"), std::move(out));
}

Variations named_variations(std::string_view name_table, Variations variations) {
    UiNames ui_name(name_table);
    for (VariationAxis& a : variations.axes) {
        a.name = ui_name(a.name_id);
        if (a.name.empty()) a.name = std::string(lookup(REGISTERED_AXES, a.tag));
        if (a.name.empty()) a.name = a.tag;
    }
    for (NamedInstance& n : variations.instances) {
        if (n.postscript_name_id) n.postscript_name = ui_name(*n.postscript_name_id);
        n.name = ui_name(n.subfamily_name_id);
        if (n.name.empty()) {
            for (size_t k = 0; k < n.coordinates.size() && k < variations.axes.size(); ++k) {
                if (!n.name.empty()) n.name += ' ';
                n.name += variations.axes[k].tag + ' ' + format_number(n.coordinates[k]);
            }
        }
    }
    return variations;
}

FaceDetails face_details(const std::string& path, unsigned index) {
    try {
        FontFile file(path);
        Face face(file, index);
        return {face_variations(face), face_features(face)};
    } catch (const FaceOpenError&) {
        return {};
    }
}

}  // namespace quirelle::catalog
