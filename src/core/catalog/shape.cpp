#include "catalog/shape.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_ADVANCES_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>

#include "catalog/face.h"
#include "freetype_library.h"

namespace quirelle::catalog::shape {
namespace {

std::optional<double> median(std::vector<double> values) {
    if (values.empty()) return std::nullopt;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

const Glyph* find(const std::vector<std::pair<char, Glyph>>& letters, char c) {
    for (const auto& [ch, glyph] : letters)
        if (ch == c && !glyph.outline.empty()) return &glyph;
    return nullptr;
}

// Curves are flattened into this many straight pieces: enough for ink widths to a few
// hundredths of a stem.
constexpr int CURVE_STEPS = 8;

struct Flattener {
    Outline outline;
    Point at;

    static Point point(const FT_Vector* v) { return {double(v->x), double(v->y)}; }
    static int move_to(const FT_Vector* to, void* user) {
        auto* self = static_cast<Flattener*>(user);
        self->outline.emplace_back().reserve(64);  // a flattened contour takes dozens of points
        self->at = point(to);
        self->outline.back().push_back(self->at);
        return 0;
    }
    static int line_to(const FT_Vector* to, void* user) {
        auto* self = static_cast<Flattener*>(user);
        if (self->outline.empty()) self->outline.emplace_back();
        self->at = point(to);
        self->outline.back().push_back(self->at);
        return 0;
    }
    static int conic_to(const FT_Vector* control, const FT_Vector* to, void* user) {
        auto* self = static_cast<Flattener*>(user);
        if (self->outline.empty()) self->outline.emplace_back();
        const Point p0 = self->at, p1 = point(control), p2 = point(to);
        for (int i = 1; i <= CURVE_STEPS; ++i) {
            const double t = double(i) / CURVE_STEPS, u = 1 - t;
            self->outline.back().push_back({u * u * p0.x + 2 * u * t * p1.x + t * t * p2.x,
                                            u * u * p0.y + 2 * u * t * p1.y + t * t * p2.y});
        }
        self->at = p2;
        return 0;
    }
    static int cubic_to(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
        auto* self = static_cast<Flattener*>(user);
        if (self->outline.empty()) self->outline.emplace_back();
        const Point p0 = self->at, p1 = point(c1), p2 = point(c2), p3 = point(to);
        for (int i = 1; i <= CURVE_STEPS; ++i) {
            const double t = double(i) / CURVE_STEPS, u = 1 - t;
            const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
            self->outline.back().push_back({a * p0.x + b * p1.x + c * p2.x + d * p3.x,
                                            a * p0.y + b * p1.y + c * p2.y + d * p3.y});
        }
        self->at = p3;
        return 0;
    }
};

// FreeType reads the face through the reader's open file. Its own stream would open the file
// a second time and map it, and unmapping (a TLB flush on every core the scan runs on) cost
// more than the measures. It asks for many small frames (a table's fields, one glyph's
// charstring), mostly near each other, so a few blocks of the file are kept; a small file,
// most of which it reads, is one block.
class FileStream {
public:
    explicit FileStream(const FontFile& file) : file_(file) {
        // Font offsets are 32-bit: nothing past 4 GiB is a face's.
        rec_.size = static_cast<unsigned long>(std::min<uint64_t>(file.size(), 0xFFFFFFFFu));
        rec_.descriptor.pointer = this;
        rec_.read = &FileStream::read;
        whole_ = file.size() <= WHOLE;
        block_ = whole_ ? file.size() : BLOCK;
    }
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    FT_Stream stream() { return &rec_; }

private:
    static constexpr uint64_t BLOCK = 16 * 1024;
    static constexpr uint64_t ALIGN = 4 * 1024;
    static constexpr uint64_t WHOLE = 64 * 1024;
    struct Block {
        uint64_t start = 0;
        size_t size = 0;
        std::unique_ptr<char[]> bytes;
    };

    // FreeType's stream contract: a count of 0 asks only whether `offset` can be sought to
    // (0 yes); otherwise the bytes copied, fewer meaning an error.
    static unsigned long read(FT_Stream rec, unsigned long offset, unsigned char* out,
                              unsigned long count) {
        auto* self = static_cast<FileStream*>(rec->descriptor.pointer);
        if (count == 0) return offset <= rec->size ? 0 : 1;
        const uint64_t end = uint64_t(offset) + count;
        for (const Block& b : self->blocks_)
            if (b.size > 0 && offset >= b.start && end <= b.start + b.size) {
                std::memcpy(out, b.bytes.get() + (offset - b.start), count);
                return count;
            }
        const uint64_t start = self->whole_ ? 0 : offset - offset % ALIGN;
        if (end > start + self->block_)  // large frames (a whole table) are read as they are
            return static_cast<unsigned long>(
                self->file_.read_into(offset, reinterpret_cast<char*>(out), count));
        Block& b = self->blocks_[self->next_];
        self->next_ = (self->next_ + 1) % self->blocks_.size();
        if (!b.bytes) b.bytes = std::make_unique_for_overwrite<char[]>(self->block_);
        b.start = start;
        b.size = self->file_.read_into(start, b.bytes.get(), self->block_);
        // Short only at the end of the file (or on a read error): what there is.
        const uint64_t have = b.start + b.size;
        const uint64_t got = offset < have ? std::min<uint64_t>(count, have - offset) : 0;
        std::memcpy(out, b.bytes.get() + (offset - b.start), size_t(got));
        return static_cast<unsigned long>(got);
    }

    FT_StreamRec rec_{};
    const FontFile& file_;
    std::array<Block, 4> blocks_;
    size_t next_ = 0;
    bool whole_ = false;
    uint64_t block_ = BLOCK;
};

// Letters whose outlines are measured: stems, then lower-case letters that a joined script
// runs into the next; advances are read for more (equal_advances).
constexpr char STEM_LETTERS[] = "IliLT";
constexpr char JOIN_LETTERS[] = "acdehmnortu";
constexpr int JOIN_LETTERS_SEEN = 5;  // fewer say nothing of the joins
constexpr char ADVANCE_LETTERS[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr size_t ADVANCES_SEEN = 36;  // fewer (digits alone) say nothing of the letters
constexpr int LETTERS_DRAWN = 8;

// Whether a drawn letter's ink runs past its box by more than a hundredth of the em; nullopt
// for a letter that is missing, undrawn or without an advance.
std::optional<bool> overhangs(const Glyph* g, double units_per_em) {
    if (!g || g->advance <= 0) return std::nullopt;
    double lo = 0, hi = 0;
    bool first = true;
    for (const auto& contour : g->outline)
        for (const Point& p : contour) {
            lo = first ? p.x : std::min(lo, p.x);
            hi = first ? p.x : std::max(hi, p.x);
            first = false;
        }
    const double slack = 0.01 * units_per_em;
    return lo < -slack || hi > g->advance + slack;
}

bool all_alike(const std::vector<double>& advances) {
    const auto [lo, hi] = std::minmax_element(advances.begin(), advances.end());
    return lo != advances.end() && *lo > 0 && *hi == *lo;
}

}  // namespace

bool joins_settled(int over, int seen, int left) {
    // Each letter left may overhang or not, or be missing: the share ends between these.
    const double least = double(over) / (seen + left), most = double(over + left) / (seen + left);
    if (seen >= JOIN_LETTERS_SEEN && least >= classify::JOINED_AT_LEAST) return true;
    return most < classify::JOINED_AT_LEAST;
}

InkSpan ink_at(const Outline& outline, double y) {
    std::vector<std::pair<double, int>> crossings;  // x, winding step
    crossings.reserve(16);
    for (const auto& contour : outline) {
        const size_t n = contour.size();
        for (size_t i = 0; i < n; ++i) {
            const Point& a = contour[i];
            const Point& b = contour[(i + 1) % n];
            if (a.y == b.y) continue;
            // Half-open on the upper end, so that a line through a vertex counts it once.
            const bool up = b.y > a.y;
            const double lo = up ? a.y : b.y, hi = up ? b.y : a.y;
            if (y < lo || y >= hi) continue;
            crossings.emplace_back(a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y), up ? 1 : -1);
        }
    }
    std::sort(crossings.begin(), crossings.end());
    InkSpan span;
    int winding = 0;
    double start = 0, first = 0, last = 0;
    bool any = false;
    for (const auto& [x, step] : crossings) {
        const int before = winding;
        winding += step;
        if (before == 0 && winding != 0) {
            start = x;
            if (!any) first = span.left = x;
            any = true;
        } else if (before != 0 && winding == 0) {
            span.width += x - start;
            ++span.pieces;
            last = x;
        }
    }
    if (any) span.extent = last - first;
    return span;
}

std::optional<VerticalBounds> vertical_bounds(const Outline& outline) {
    std::optional<VerticalBounds> out;
    for (const auto& contour : outline)
        for (const Point& p : contour) {
            if (!out) out = VerticalBounds{p.y, p.y};
            out->bottom = std::min(out->bottom, p.y);
            out->top = std::max(out->top, p.y);
        }
    return out;
}

std::optional<double> stem_end_ratio(const Outline& outline) {
    const auto bounds = vertical_bounds(outline);
    if (!bounds || bounds->top <= bounds->bottom) return std::nullopt;
    const double h = bounds->top - bounds->bottom;
    const double stem = ink_at(outline, bounds->bottom + 0.5 * h).width;
    if (stem <= 0) return std::nullopt;
    // Serifs are a few hundredths of the letter's height thick; hairline ones thinner.
    InkSpan foot;
    for (double f : {0.01, 0.02, 0.035})
        if (const InkSpan at = ink_at(outline, bounds->bottom + f * h); at.extent > foot.extent)
            foot = at;
    // The stem's sides just above a bracketed serif, near enough to the foot that a slanted
    // stem has hardly moved.
    const InkSpan low = ink_at(outline, bounds->bottom + 0.15 * h);
    if (low.pieces > 0 && foot.pieces > 0) {
        const double reach = 0.1 * stem;
        const bool left = foot.left < low.left - reach;
        const bool right = foot.left + foot.extent > low.left + low.extent + reach;
        if (left != right) return 1.0;
    }
    return foot.extent / stem;
}

ShapeTraits measure(const std::vector<std::pair<char, Glyph>>& letters,
                    const std::vector<double>& advances, double units_per_em) {
    ShapeTraits out;
    std::vector<double> ratios;
    for (char c : {'I', 'l', 'i'})
        if (const Glyph* g = find(letters, c))
            if (auto r = stem_end_ratio(g->outline)) ratios.push_back(*r);
    out.serif_ratio = median(ratios);
    std::vector<double> weights;
    for (char c : {'I', 'l'})
        if (const Glyph* g = find(letters, c))
            if (const auto b = vertical_bounds(g->outline); b && b->top > b->bottom) {
                const double h = b->top - b->bottom;
                if (const double w = ink_at(g->outline, b->bottom + 0.5 * h).width; w > 0)
                    weights.push_back(w / h);
            }
    out.stem_weight = median(weights);

    // Digits alone are tabular in most faces: letters must be there too. Advances alike show
    // a monospaced design only where the letters are drawn (a face of empty glyphs advances
    // alike too); unequal ones say no however many are drawn.
    const auto drawn = std::count_if(letters.begin(), letters.end(),
                                     [](const auto& item) { return !item.second.outline.empty(); });
    if (advances.size() >= ADVANCES_SEEN) {
        if (!all_alike(advances))
            out.equal_advances = false;
        else if (drawn >= LETTERS_DRAWN)
            out.equal_advances = true;
    }

    if (units_per_em > 0) {
        int seen = 0, over = 0;
        for (char c : std::string_view(JOIN_LETTERS))
            if (const auto past = overhangs(find(letters, c), units_per_em)) {
                ++seen;
                over += *past;
            }
        if (seen >= JOIN_LETTERS_SEEN) out.overhang_share = double(over) / seen;
    }

    // Heights where a line meets the stem alone: an L's foot and a T's arm carry serifs that
    // reach up (or down) a third of a small capital.
    struct StemLine {
        char letter;
        std::array<double, 3> heights;
        int count;
    };
    constexpr std::array<StemLine, 4> STEM_LINES = {{{'I', {0.3, 0.5, 0.7}, 3},
                                                     {'l', {0.3, 0.5, 0.7}, 3},
                                                     {'L', {0.5, 0.7, 0}, 2},
                                                     {'T', {0.3, 0.5, 0}, 2}}};
    std::vector<double> pieces, points;
    for (const StemLine& line : STEM_LINES) {
        const Glyph* g = find(letters, line.letter);
        if (!g) continue;
        points.push_back(double(g->points));
        const auto bounds = vertical_bounds(g->outline);
        if (!bounds) continue;
        const double h = bounds->top - bounds->bottom;
        int most = 0;
        for (int i = 0; i < line.count; ++i) {
            const double y = bounds->bottom + line.heights[size_t(i)] * h;
            most = std::max(most, ink_at(g->outline, y).pieces);
        }
        pieces.push_back(double(most));
    }
    out.stem_pieces = median(pieces);
    out.stem_points = median(points);
    return out;
}

ShapeTraits measure_face(const FontFile& file, unsigned index) {
    const FreeTypeLease library;
    if (!library.lib()) return {};
    FileStream stream(file);
    FT_Open_Args args{};
    args.flags = FT_OPEN_STREAM;
    args.stream = stream.stream();
    FT_Face face = nullptr;
    if (FT_Open_Face(library.lib(), &args, FT_Long(index), &face) != 0) return {};
    struct Closer {
        FT_Face f;
        ~Closer() { FT_Done_Face(f); }
    } closer{face};
    if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0) return {};

    constexpr FT_Int32 flags = FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP;
    std::vector<std::pair<char, Glyph>> letters;
    // Adds the letter's outline, flattened; false when the face cannot give one.
    const auto load = [&](char c) {
        const FT_UInt gid = FT_Get_Char_Index(face, FT_ULong(c));
        if (gid == 0 || FT_Load_Glyph(face, gid, flags) != 0) return false;
        const FT_GlyphSlot slot = face->glyph;
        if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return false;
        Flattener flat;
        const FT_Outline_Funcs funcs = {&Flattener::move_to,
                                        &Flattener::line_to,
                                        &Flattener::conic_to,
                                        &Flattener::cubic_to,
                                        0,
                                        0};
        if (FT_Outline_Decompose(&slot->outline, &funcs, &flat) != 0) return false;
        letters.emplace_back(c, Glyph{std::move(flat.outline), double(slot->advance.x),
                                      int(slot->outline.n_points)});
        return true;
    };
    for (const char* c = STEM_LETTERS; *c; ++c) load(*c);
    std::vector<double> advances;
    for (const char* c = ADVANCE_LETTERS; *c; ++c) {
        const FT_UInt gid = FT_Get_Char_Index(face, FT_ULong(*c));
        FT_Fixed advance = 0;
        if (gid != 0 && FT_Get_Advance(face, gid, flags, &advance) == 0)
            advances.push_back(double(advance));
    }
    // Glyphs are the cost: the joins are read only until their share cannot cross the
    // classifier's mark, except where equal advances wait on the count of drawn letters.
    const bool count_drawn = advances.size() >= ADVANCES_SEEN && all_alike(advances);
    const double units_per_em = double(face->units_per_EM);
    const std::string_view joins = JOIN_LETTERS;
    int over = 0, seen = 0;
    for (size_t i = 0; i < joins.size(); ++i) {
        if (!count_drawn && joins_settled(over, seen, int(joins.size() - i))) break;
        if (!load(joins[i])) continue;
        if (const auto past = overhangs(find(letters, joins[i]), units_per_em)) {
            ++seen;
            over += *past;
        }
    }
    ShapeTraits out = measure(letters, advances, units_per_em);
    // FreeType's flag: OS/2 fsSelection italic or oblique bit, head macStyle bit 1 without OS/2.
    out.declared_italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        os2 && os2->version != 0xFFFF)
        out.declared_weight = int(os2->usWeightClass);
    return out;
}

ShapeTraits measure_face(const std::string& path, unsigned index) {
    try {
        const FontFile file(path);
        return measure_face(file, index);
    } catch (const FaceOpenError&) {
        return {};
    }
}

}  // namespace quirelle::catalog::shape
