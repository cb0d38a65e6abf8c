/*
 * Turns the font catalog into JSON and back, and decides whether a stored catalog still describes
 * the installed fonts. Saving runs a Writer over the records and hands the text on in chunks.
 * Loading checks the UTF-8, fills the records through Parser and compares the stored paths and
 * times with a fresh listing of the font folders. A second file holds the facts, tied to its
 * catalog by a key computed from the same list of files. A failed load ends as an empty optional,
 * whereas a failed save lets the exception through to the caller.
 */
#include "catalog/cache.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "appdir.h"
#include "text.h"

namespace quirelle::catalog {

// ---------------------------------------------------------------------------------------
// Writing

namespace {

// Also used by facts_key, whose result is compared as text with stored keys, so a switch to upper
// case would make existing facts files stop matching.
constexpr char kHex[] = "0123456789abcdef";

// Both readers call this before parsing, because Parser::string copies bytes from 0x80 up without
// looking at them.
bool valid_utf8(std::string_view text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        // ASCII runs dominate a catalog; take them eight bytes at a time.
        while (i + 8 <= n) {
            // The mask picks the top bit of each byte, so a zero result means eight ASCII bytes,
            // whatever the byte order of the machine. memcpy avoids an unaligned read.
            uint64_t word;
            std::memcpy(&word, s + i, 8);
            if (word & 0x8080808080808080ULL) break;
            i += 8;
        }
        if (i >= n) break;
        if (s[i] < 0x80) {
            ++i;
            continue;
        }
        const text::Decoded d = text::decode(text, i);
        if (d.cp == text::INVALID) return false;
        i += d.len;
    }
    return true;
}

// Appends JSON to `out` without checking nesting or commas: the caller pairs the brackets and
// tells key() which member is first. With a sink set, `out` holds only the part not yet handed
// over.
class Writer {
public:
    std::string out;
    // Where a large text goes as it is made, so that it is never held whole; null: kept in
    // `out`.
    const ChunkSink* sink = nullptr;

    void raw(std::string_view s) { out.append(s); }
    // Hands the text made so far to the sink once there is enough of it.
    void spill() {
        // Called between records, not inside them, so a chunk can exceed 1 MiB by about one
        // record.
        if (sink != nullptr && out.size() >= (1u << 20)) flush();
    }
    void flush() {
        // Without a sink `out` is left alone, which lets to_json share write_document. The sink
        // must be done with the bytes when it returns, since the buffer is then cleared and filled
        // again.
        if (sink == nullptr || out.empty()) return;
        (*sink)(out);
        out.clear();
    }

    // Non-ASCII as itself. A byte that is not UTF-8 (a Linux file name in a legacy
    // encoding) is written as the escape of a lone low surrogate \udcXX, which the reader
    // turns back into the byte, so such a path round-trips exactly and the file stays UTF-8.
    void string(std::string_view s) {
        out.push_back('"');
        const auto* b = reinterpret_cast<const unsigned char*>(s.data());
        const size_t n = s.size();
        size_t i = 0;
        while (i < n) {
            size_t run = i;
            // Finds the longest stretch that needs no escape, to copy it in one append. 0x7f
            // counts as plain: JSON asks for escapes only below 0x20, for the quote and for the
            // backslash.
            while (run < n && b[run] >= 0x20 && b[run] < 0x80 && b[run] != '"' && b[run] != '\\') {
                ++run;
            }
            out.append(s.data() + i, run - i);
            i = run;
            if (i >= n) break;
            const unsigned char c = b[i];
            if (c >= 0x80) {
                const text::Decoded d = text::decode(s, i);
                if (d.cp != text::INVALID) {
                    out.append(s.data() + i, d.len);
                    i += d.len;
                } else {
                    out.append("\\udc");
                    out.push_back(kHex[c >> 4]);
                    out.push_back(kHex[c & 15]);
                    ++i;
                }
                continue;
            }
            switch (c) {
                case '"':
                    out.append("\\\"");
                    break;
                case '\\':
                    out.append("\\\\");
                    break;
                case '\n':
                    out.append("\\n");
                    break;
                case '\r':
                    out.append("\\r");
                    break;
                case '\t':
                    out.append("\\t");
                    break;
                case '\b':
                    out.append("\\b");
                    break;
                case '\f':
                    out.append("\\f");
                    break;
                default:
                    out.append("\\u00");
                    out.push_back(kHex[c >> 4]);
                    out.push_back(kHex[c & 15]);
            }
            ++i;
        }
        out.push_back('"');
    }

    void integer(int64_t v) {
        // An int64_t takes at most 20 characters with its sign, so to_chars cannot run out of
        // room.
        char buf[24];
        const auto r = std::to_chars(buf, buf + sizeof buf, v);
        out.append(buf, r.ptr);
    }
    void number(double v) { out.append(json_double(v)); }
    void boolean(bool v) { out.append(v ? "true" : "false"); }

    // Writes the separator after the previous member as well as the name, so the first member of
    // an object, and no other, must pass true.
    void key(std::string_view k, bool first) {
        if (!first) out.append(", ");
        string(k);
        out.append(": ");
    }

    void strings(const std::vector<std::string>& list) {
        out.push_back('[');
        for (size_t i = 0; i < list.size(); ++i) {
            if (i) out.append(", ");
            string(list[i]);
        }
        out.push_back(']');
    }
    void ranges(const CodepointRanges& list) {
        out.push_back('[');
        for (size_t i = 0; i < list.size(); ++i) {
            if (i) out.append(", ");
            integer(list[i]);
        }
        out.push_back(']');
    }
};

void write_face_ref(Writer& w, const FaceRef& f) {
    w.raw("{");
    w.key("subfamily", true), w.string(f.subfamily);
    w.key("path", false), w.string(f.path);
    w.key("index", false), w.integer(f.index);
    w.key("full_name", false), w.string(f.full_name);
    w.raw("}");
}

// The names must agree with those read_family matches: one unknown there is skipped on load
// without an error, and the field keeps its initial value. The order of the members does not
// matter to the reader.
void write_family(Writer& w, const FamilyRecord& f) {
    w.raw("{");
    w.key("name", true), w.string(f.name);
    w.key("category", false), w.string(f.category);
    w.key("scripts", false), w.strings(f.scripts);
    w.key("extra_sets", false), w.strings(f.extra_sets);
    w.key("glyph_count", false), w.integer(f.glyph_count);
    w.key("cmap_ranges", false), w.ranges(f.cmap_ranges);
    w.key("line_ratio", false), w.number(f.line_ratio);
    w.key("license_key", false), w.string(f.license_key);
    w.key("license_label", false), w.string(f.license_label);
    w.key("license_url", false), w.string(f.license_url);
    w.key("license_desc", false), w.string(f.license_desc);
    w.key("expert_features", false), w.strings(f.expert_features);
    w.key("ot_labels", false), w.strings(f.ot_labels);
    w.key("has_extras", false), w.boolean(f.has_extras);
    w.key("has_multi_script", false), w.boolean(f.has_multi_script);
    w.key("is_variable", false), w.boolean(f.is_variable);
    w.key("faces", false);
    w.raw("[");
    for (size_t i = 0; i < f.faces.size(); ++i) {
        if (i) w.raw(", ");
        write_face_ref(w, f.faces[i]);
    }
    w.raw("]}");
}

}  // namespace

// Writes a finite double so that it reads back as the same value, which matters because file times
// are compared for exact equality after a trip through the cache. The text has a point or an
// exponent, so 5 becomes 5.0. Infinities and not-a-number, which JSON cannot hold, become 0.0.
std::string json_double(double value) {
    if (!std::isfinite(value)) value = 0.0;
    char buf[64];
    // Shortest round-trip digits in scientific form, e.g. "-1.7000000001234567e+09".
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    const std::string_view sci(buf, size_t(r.ptr - buf));
    const size_t e = sci.find('e');
    std::string_view mantissa = sci.substr(0, e);
    int exponent = 0;
    // from_chars takes a minus sign but not a plus, so the plus is stepped over: "e+09" gives 9
    // and "e-05" gives -5.
    std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+' ? 1 : 0), sci.data() + sci.size(),
                    exponent);
    std::string out;
    if (!mantissa.empty() && mantissa[0] == '-') {
        out.push_back('-');
        mantissa.remove_prefix(1);
    }
    std::string digits;
    for (char c : mantissa) {
        if (c != '.') digits.push_back(c);
    }
    // Plain notation for exponents from -4 to 15. 1.7000000001234567e+09 has 17 digits and int_len
    // 10, giving 1700000000.1234567; 1.5e+03 has two digits and is padded to 1500.0.
    if (exponent >= -4 && exponent < 16) {
        if (exponent >= 0) {
            const size_t int_len = size_t(exponent) + 1;
            if (digits.size() <= int_len) {
                out += digits;
                out.append(int_len - digits.size(), '0');
                out += ".0";
            } else {
                out += digits.substr(0, int_len);
                out.push_back('.');
                out += digits.substr(int_len);
            }
        } else {
            out += "0.";
            // Exponent -3 puts two zeros after the point: 2.5e-03 becomes 0.0025.
            out.append(size_t(-exponent - 1), '0');
            out += digits;
        }
    } else {
        out.push_back(digits[0]);
        if (digits.size() > 1) {
            out.push_back('.');
            out += digits.substr(1);
        }
        out.push_back('e');
        out.push_back(exponent < 0 ? '-' : '+');
        const int mag = exponent < 0 ? -exponent : exponent;
        if (mag < 10) out.push_back('0');
        out += std::to_string(mag);
    }
    return out;
}

namespace {

// Files must stay ahead of families: catalog_from_json sizes its family list from the files
// already read, and in the other order that estimate would drop to its minimum.
void write_document(Writer& w, const CatalogDocument& doc) {
    w.raw("{");
    w.key("version", true), w.integer(doc.version);
    w.key("scanned_at", false), w.string(doc.scanned_at);
    w.key("files", false);
    w.raw("{");
    for (size_t i = 0; i < doc.files.size(); ++i) {
        w.key(doc.files[i].first, i == 0);
        w.number(doc.files[i].second);
        w.spill();
    }
    w.raw("}");
    w.key("families", false);
    w.raw("[");
    for (size_t i = 0; i < doc.families.size(); ++i) {
        if (i) w.raw(", ");
        write_family(w, doc.families[i]);
        w.spill();
    }
    w.raw("]}");
    // Sends what has gathered since the last spill; without it the end of the document would not
    // reach the sink.
    w.flush();
}

}  // namespace

void write_catalog_file(const std::string& path, const CatalogDocument& doc) {
    write_file_atomically(path, [&doc](const ChunkSink& sink) {
        Writer w;
        w.sink = &sink;
        // A little above the 1 MiB threshold, so that a record of up to about 4 KiB can cross it
        // without a reallocation.
        w.out.reserve((1u << 20) + 4096);
        write_document(w, doc);
    });
}

std::string to_json(const CatalogDocument& doc) {
    Writer w;
    // Only an estimate: one file and one family with 10 range values and 2 faces give 64 + 64 +
    // 400 + 70 + 320 = 918 bytes. A wrong guess costs a reallocation or some spare room, nothing
    // more.
    size_t guess = 64 + doc.files.size() * 64;
    for (const auto& f : doc.families)
        guess += 400 + f.cmap_ranges.size() * 7 + f.faces.size() * 160;
    w.out.reserve(guess);
    write_document(w, doc);
    // `out` is a member of a local object, which return does not move by itself; without std::move
    // the whole text would be copied.
    return std::move(w.out);
}

// Identifies one list of files, so that facts can be matched to their catalog. The result is 16
// hex digits, a dash and the number of files; an empty list mixes in nothing and gives
// cbf29ce484222325-0. The hash depends on the order of the list.
std::string facts_key(const FileSignature& files) {
    // FNV-1a over every path and modification time as the catalog writes them.
    uint64_t hash = 0xcbf29ce484222325ULL;
    const auto mix = [&](std::string_view bytes) {
        for (const char c : bytes) {
            hash ^= static_cast<unsigned char>(c);
            hash *= 0x100000001b3ULL;
        }
    };
    for (const auto& [path, mtime] : files) {
        mix(path);
        // The length has to be given, as "\0" by itself would convert to an empty view. The NUL
        // and the line break mark where path and time end, so characters shifted from one to the
        // other change the bytes hashed.
        mix(std::string_view("\0", 1));
        mix(json_double(mtime));
        mix("\n");
    }
    std::string out(16, '0');
    // Fills from the right, lowest four bits in the last place, so leading zeros are kept and the
    // width stays fixed.
    for (int i = 15; i >= 0; --i, hash >>= 4) out[size_t(i)] = kHex[hash & 15];
    return out + "-" + std::to_string(files.size());
}

namespace {
// The two tables run in parallel: facts_from_json finds a word's position here and takes the
// reason at the same position in kProblems. facts_to_json indexes with the enum's numeric value,
// so both tables must follow the enum's order too.
constexpr std::string_view kProblemKeys[] = {"damaged", "unsupported", "unreadable", "empty"};
constexpr Problem kProblems[] = {Problem::Damaged, Problem::Unsupported, Problem::Unreadable,
                                 Problem::Empty};
// facts_from_json accepts only this number, so a change to the layout of the rows needs a new one
// to keep older files from being misread.
constexpr int64_t kFactsVersion = 1;
}  // namespace

// The rows are arrays without names, so the order of their items is the format: [path, index,
// fs_type] for a face, as in ["/f/a.ttf", 0, null], and [path, reason] for a problem, as in
// ["/f/b.ttf", "damaged"].
std::string facts_to_json(const CatalogFacts& facts, const FileSignature& files) {
    Writer w;
    w.out.reserve(96 + facts.faces.size() * 80 + facts.problems.size() * 80);
    w.raw("{");
    w.key("version", true), w.integer(kFactsVersion);
    w.key("key", false), w.string(facts_key(files));
    w.key("faces", false), w.raw("[");
    for (size_t i = 0; i < facts.faces.size(); ++i) {
        const FaceRights& f = facts.faces[i];
        w.raw(i ? ", [" : "[");
        w.string(f.path), w.raw(", "), w.integer(f.index), w.raw(", ");
        // null keeps an absent value apart from a stored 0.
        if (f.fs_type)
            w.integer(*f.fs_type);
        else
            w.raw("null");
        w.raw("]");
    }
    w.raw("]");
    w.key("problems", false), w.raw("[");
    for (size_t i = 0; i < facts.problems.size(); ++i) {
        w.raw(i ? ", [" : "[");
        w.string(facts.problems[i].path), w.raw(", ");
        w.string(kProblemKeys[size_t(facts.problems[i].reason)]);
        w.raw("]");
    }
    w.raw("]}");
    return std::move(w.out);
}

// Gives the same text a family has inside the catalog, since both go through write_family.
std::string family_record_json(const FamilyRecord& family) {
    Writer w;
    write_family(w, family);
    return std::move(w.out);
}

// One face by itself, with more than the catalog's face entries hold, such as ot_features and the
// character ranges. No sink is set, so the text stays in `out` and is returned whole.
std::string face_record_json(const FaceRecord& f) {
    Writer w;
    w.raw("{");
    w.key("path", true), w.string(f.path);
    w.key("index", false), w.integer(f.index);
    w.key("cmap_ranges", false), w.ranges(f.cmap_ranges);
    w.key("line_ratio", false), w.number(f.line_ratio);
    w.key("license_key", false), w.string(f.license_key);
    w.key("license_label", false), w.string(f.license_label);
    w.key("license_url", false), w.string(f.license_url);
    w.key("license_desc", false), w.string(f.license_desc);
    w.key("family", false), w.string(f.family);
    w.key("subfamily", false), w.string(f.subfamily);
    w.key("full_name", false), w.string(f.full_name);
    w.key("category", false), w.string(f.category);
    w.key("scripts", false), w.strings(f.scripts);
    w.key("extra_sets", false), w.strings(f.extra_sets);
    w.key("glyph_count", false), w.integer(f.glyph_count);
    w.key("ot_features", false), w.strings(f.ot_features);
    w.key("expert_features", false), w.strings(f.expert_features);
    w.key("ot_labels", false), w.strings(f.ot_labels);
    w.key("has_extras", false), w.boolean(f.has_extras);
    w.key("has_multi_script", false), w.boolean(f.has_multi_script);
    w.key("is_variable", false), w.boolean(f.is_variable);
    w.raw("}");
    return std::move(w.out);
}

// ---------------------------------------------------------------------------------------
// Reading: a strict JSON parser that fills the records directly. Syntax errors anywhere
// mean "no document"; a family field of the wrong type reads as its default.

namespace {

// Limits the recursion of skip() through object() and array(), which deeply nested text could
// otherwise drive until the stack runs out. The outermost object has depth 0; a container at depth
// 129 fails the parse.
constexpr int kMaxDepth = 128;

// When is_int is set, `i` is exact and `d` is its nearest double; otherwise only `d` counts.
// `finite` is cleared when the text is out of a double's range, and `d` then stays 0.
struct Number {
    bool is_int = false;
    int64_t i = 0;
    double d = 0.0;
    bool finite = true;
};

// A cursor over text it does not own, so the text must outlive the parser. The value readers skip
// leading white space, move past what they accept and return false on a syntax error, after which
// the callers give up the document instead of resuming.
class Parser {
public:
    explicit Parser(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

    bool at_end() {
        ws();
        return p_ == end_;
    }
    void ws() {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
    }
    // Gives '\0' at the end of the text. No caller accepts that character as the start of a value,
    // so text that is cut off fails at the next step.
    char peek() {
        ws();
        return p_ < end_ ? *p_ : '\0';
    }
    bool consume(char c) {
        if (peek() != c) return false;
        ++p_;
        return true;
    }

    // Iterates the members of an object: fn(key) must consume the value and return false on
    // a syntax error.
    template <class Fn>
    bool object(int depth, Fn&& fn) {
        if (depth > kMaxDepth || !consume('{')) return false;
        // Only an empty object may close here. After a comma the loop demands another key, so
        // {"a": 1,} is refused.
        if (consume('}')) return true;
        // Local to this call: nested objects fill their own key, so this one is still intact after
        // fn has read an inner value.
        std::string key;
        for (;;) {
            if (peek() != '"' || !string(key) || !consume(':')) return false;
            if (!fn(key, depth + 1)) return false;
            if (consume(',')) continue;
            return consume('}');
        }
    }

    template <class Fn>
    bool array(int depth, Fn&& fn) {
        if (depth > kMaxDepth || !consume('[')) return false;
        if (consume(']')) return true;
        for (;;) {
            // fn must consume one whole item. A comma followed by ] fails inside fn, since no
            // value starts with that bracket.
            if (!fn(depth + 1)) return false;
            if (consume(',')) continue;
            return consume(']');
        }
    }

    bool string(std::string& out) {
        out.clear();
        if (peek() != '"') return false;
        ++p_;
        for (;;) {
            const char* run = p_;
            while (p_ < end_ && *p_ != '"' && *p_ != '\\' &&
                   static_cast<unsigned char>(*p_) >= 0x20) {
                ++p_;
            }
            out.append(run, size_t(p_ - run));
            if (p_ >= end_) return false;
            const char c = *p_++;
            if (c == '"') return true;
            if (c != '\\') return false;  // raw control character
            if (p_ >= end_) return false;
            switch (*p_++) {
                case '"':
                    out.push_back('"');
                    break;
                case '\\':
                    out.push_back('\\');
                    break;
                case '/':
                    out.push_back('/');
                    break;
                case 'b':
                    out.push_back('\b');
                    break;
                case 'f':
                    out.push_back('\f');
                    break;
                case 'n':
                    out.push_back('\n');
                    break;
                case 'r':
                    out.push_back('\r');
                    break;
                case 't':
                    out.push_back('\t');
                    break;
                case 'u':
                    if (!unicode_escape(out)) return false;
                    break;
                default:
                    return false;
            }
        }
    }

    // Checks the JSON grammar by hand before converting, because from_chars would also take forms
    // that JSON forbids, such as "1." or "007". The cursor moves only once the shape is right.
    bool number(Number& n) {
        ws();
        const char* start = p_;
        const char* q = p_;
        if (q < end_ && *q == '-') ++q;
        if (q >= end_) return false;
        const char* digits = q;
        uint64_t acc = 0;
        // A leading zero stands alone: for 012 the number ends after the 0, and the leftover 12
        // fails where a comma or bracket is expected.
        if (*q == '0') {
            ++q;
        } else if (*q >= '1' && *q <= '9') {
            while (q < end_ && *q >= '0' && *q <= '9') acc = acc * 10 + uint64_t(*q++ - '0');
        } else {
            return false;
        }
        // The largest value of 18 digits is 10^18 - 1, below the int64_t limit of about 9.22 *
        // 10^18. For longer runs acc may have wrapped and is not used.
        const bool short_int = q - digits <= 18;  // acc cannot have overflowed
        bool is_int = true;
        if (q < end_ && *q == '.') {
            is_int = false;
            ++q;
            if (q >= end_ || *q < '0' || *q > '9') return false;
            while (q < end_ && *q >= '0' && *q <= '9') ++q;
        }
        if (q < end_ && (*q == 'e' || *q == 'E')) {
            is_int = false;
            ++q;
            if (q < end_ && (*q == '+' || *q == '-')) ++q;
            if (q >= end_ || *q < '0' || *q > '9') return false;
            while (q < end_ && *q >= '0' && *q <= '9') ++q;
        }
        p_ = q;
        n = Number{};
        if (is_int && short_int) {
            n.is_int = true;
            n.i = *start == '-' ? -int64_t(acc) : int64_t(acc);
            n.d = double(n.i);
            return true;
        }
        if (is_int) {
            // Nineteen digits may or may not fit: 9223372036854775807 does and stays exact, while
            // 9223372036854775808 does not and is read as a double below.
            const auto r = std::from_chars(start, q, n.i);
            if (r.ec == std::errc()) {
                n.is_int = true;
                n.d = double(n.i);
                return true;
            }
        }
        const auto r = std::from_chars(start, q, n.d);
        if (r.ec == std::errc::result_out_of_range) {
            n.finite = false;
        } else if (r.ec != std::errc() || r.ptr != q) {
            return false;
        }
        return true;
    }

    bool literal(std::string_view word) {
        ws();
        if (size_t(end_ - p_) < word.size() || std::memcmp(p_, word.data(), word.size()) != 0) {
            return false;
        }
        p_ += word.size();
        return true;
    }

    // Consumes one value of whatever kind, still checking its syntax. `depth` is the value's own
    // depth, as object() and array() hand it to fn. A string lands in scratch_, which is not read
    // again.
    bool skip(int depth) {
        switch (peek()) {
            case '{':
                return object(depth, [&](const std::string&, int d) { return skip(d); });
            case '[':
                return array(depth, [&](int d) { return skip(d); });
            case '"':
                return string(scratch_);
            case 't':
                return literal("true");
            case 'f':
                return literal("false");
            case 'n':
                return literal("null");
            default: {
                Number n;
                return number(n);
            }
        }
    }

private:
    bool hex4(uint32_t& v) {
        if (end_ - p_ < 4) return false;
        v = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = *p_++;
            v <<= 4;
            if (c >= '0' && c <= '9') {
                v |= uint32_t(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                v |= uint32_t(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                v |= uint32_t(c - 'A' + 10);
            } else {
                return false;
            }
        }
        return true;
    }

    bool unicode_escape(std::string& out) {
        uint32_t cp;
        if (!hex4(cp)) return false;
        if (cp >= 0xD800 && cp <= 0xDBFF && end_ - p_ >= 6 && p_[0] == '\\' && p_[1] == 'u') {
            const char* save = p_;
            p_ += 2;
            uint32_t low;
            if (!hex4(low)) return false;
            if (low >= 0xDC00 && low <= 0xDFFF) {
                text::append_utf8(out, 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00));
                return true;
            }
            p_ = save;  // the next escape stands on its own
        }
        // 0xDCE9 gives back the byte 0xE9, so a string read here need not be UTF-8 itself. The
        // range starts at 0xDC80 because the writer uses this form only for bytes from 0x80 up.
        if (cp >= 0xDC80 && cp <= 0xDCFF) {
            out.push_back(char(cp - 0xDC00));  // an undecodable byte, as the writer escapes it
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            // Any other lone half stands for neither a character nor a byte. It becomes the
            // replacement character and the parse goes on.
            text::append_utf8(out, 0xFFFD);
        } else {
            text::append_utf8(out, cp);
        }
        return true;
    }

    const char* p_;
    const char* end_;
    std::string scratch_;

public:
    CodepointRanges ranges_buffer;
    std::string text_buffer;
    TextPool texts;  // the licence texts of every family read
};

// Typed field readers: each consumes one value; a value of another type is skipped and the
// field takes `fallback`. They return false only on a syntax error.

bool read_string(Parser& ps, int depth, std::string& field, std::string_view fallback) {
    if (ps.peek() == '"') {
        if (!ps.string(field)) return false;
        if (field.empty()) field = fallback;
        return true;
    }
    field = fallback;
    return ps.skip(depth);
}

// The text passes through a buffer that the next call overwrites, so it has to be interned before
// this returns.
bool read_shared(Parser& ps, int depth, SharedText& field) {
    if (!read_string(ps, depth, ps.text_buffer, "")) return false;
    field = ps.texts.intern(ps.text_buffer);
    return true;
}

bool read_bool(Parser& ps, int depth, bool& field) {
    field = false;
    // The comma expression sets the field only once the whole word has matched. "false" needs no
    // case of its own: the field is false already and skip() checks the spelling.
    if (ps.peek() == 't') return ps.literal("true") && (field = true, true);
    return ps.skip(depth);
}

// A number that is not whole, such as 2.5, leaves the field 0 without failing the parse, whereas
// 2.0 and 2e0 read as 2.
bool read_int(Parser& ps, int depth, int64_t& field, int64_t lo, int64_t hi) {
    field = 0;
    const char c = ps.peek();
    if (c != '-' && (c < '0' || c > '9')) return ps.skip(depth);
    Number n;
    if (!ps.number(n)) return false;
    if (n.is_int) {
        if (n.i >= lo && n.i <= hi) field = n.i;
    } else if (n.finite && n.d == std::trunc(n.d) && n.d >= double(lo) && n.d <= double(hi)) {
        field = int64_t(n.d);
    }
    return true;
}

bool read_double(Parser& ps, int depth, double& field) {
    field = 0.0;
    const char c = ps.peek();
    if (c != '-' && (c < '0' || c > '9')) return ps.skip(depth);
    Number n;
    if (!ps.number(n)) return false;
    // A number beyond a double, such as 1e999, leaves 0.0.
    if (n.finite) field = n.d;
    return true;
}

bool read_strings(Parser& ps, int depth, std::vector<std::string>& field) {
    field.clear();
    if (ps.peek() != '[') return ps.skip(depth);
    std::string s;
    return ps.array(depth, [&](int d) {
        if (ps.peek() != '"') return ps.skip(d);  // a stray non-text item is dropped
        if (!ps.string(s)) return false;
        field.push_back(s);
        return true;
    });
}

// Anything doubtful gives an empty list: [65, 91, 97, 123] is kept, while [65, 91, 91, 100] is
// dropped whole because the second 91 does not rise above the first. Touching ranges must
// therefore be merged before they are written.
bool read_ranges(Parser& ps, int depth, CodepointRanges& field) {
    field.clear();
    if (ps.peek() != '[') return ps.skip(depth);
    // Collected in a buffer that lives across families, then copied once at its final size.
    CodepointRanges& out = ps.ranges_buffer;
    out.clear();
    bool sound = true;
    const bool ok = ps.array(depth, [&](int d) {
        const char c = ps.peek();
        if (c != '-' && (c < '0' || c > '9')) {
            sound = false;
            return ps.skip(d);
        }
        Number n;
        if (!ps.number(n)) return false;
        // A bad value does not stop the loop, as the rest of the array must be consumed for the
        // parser to stand behind it. The sign is tested before the cast, which would turn -1 into
        // a huge number. 0x110000, one past the last code point, is allowed.
        if (!n.is_int || n.i < 0 || n.i > 0x110000 ||
            (!out.empty() && uint64_t(n.i) <= out.back())) {
            sound = false;
        } else {
            out.push_back(uint32_t(n.i));
        }
        return true;
    });
    // A list that is not strictly increasing pairs would answer lookups wrongly: drop it.
    if (sound && out.size() % 2 == 0) field.assign(out.begin(), out.end());
    return ok;
}

bool read_face_ref(Parser& ps, int depth, FaceRef& face) {
    return ps.object(depth, [&](const std::string& key, int d) {
        if (key == "subfamily") return read_string(ps, d, face.subfamily, "");
        if (key == "path") return read_string(ps, d, face.path, "");
        if (key == "full_name") return read_string(ps, d, face.full_name, "");
        if (key == "index") {
            int64_t v;
            // The 32-bit limits make the cast to int exact; an index of 3000000000 reads as 0.
            if (!read_int(ps, d, v, INT32_MIN, INT32_MAX)) return false;
            face.index = int(v);
            return true;
        }
        return ps.skip(d);
    });
}

bool read_family(Parser& ps, int depth, FamilyRecord& f) {
    return ps.object(depth, [&](const std::string& key, int d) {
        // The first letter only narrows the comparisons. A key that matches nothing in its group
        // reaches skip(), so unknown members are tolerated. A new member must go under its own
        // first letter, or it will not be matched.
        switch (key.empty() ? '\0' : key[0]) {
            case 'n':
                if (key == "name") return read_string(ps, d, f.name, "");
                break;
            case 'c':
                if (key == "category") return read_string(ps, d, f.category, "other");
                if (key == "cmap_ranges") return read_ranges(ps, d, f.cmap_ranges);
                break;
            case 's':
                if (key == "scripts") return read_strings(ps, d, f.scripts);
                break;
            case 'e':
                if (key == "extra_sets") return read_strings(ps, d, f.extra_sets);
                if (key == "expert_features") return read_strings(ps, d, f.expert_features);
                break;
            case 'g':
                if (key == "glyph_count") {
                    return read_int(ps, d, f.glyph_count, INT64_MIN, INT64_MAX);
                }
                break;
            case 'l':
                if (key == "line_ratio") return read_double(ps, d, f.line_ratio);
                if (key == "license_key") return read_string(ps, d, f.license_key, "none");
                if (key == "license_label") return read_shared(ps, d, f.license_label);
                if (key == "license_url") return read_shared(ps, d, f.license_url);
                if (key == "license_desc") return read_shared(ps, d, f.license_desc);
                break;
            case 'o':
                if (key == "ot_labels") return read_strings(ps, d, f.ot_labels);
                break;
            case 'h':
                if (key == "has_extras") return read_bool(ps, d, f.has_extras);
                if (key == "has_multi_script") return read_bool(ps, d, f.has_multi_script);
                break;
            case 'i':
                if (key == "is_variable") return read_bool(ps, d, f.is_variable);
                break;
            case 'f':
                if (key == "faces") {
                    // A repeated "faces" replaces the earlier list instead of adding to it.
                    f.faces.clear();
                    if (ps.peek() != '[') return ps.skip(d);
                    return ps.array(d, [&](int d2) {
                        if (ps.peek() != '{') return ps.skip(d2);  // a stray item is dropped
                        FaceRef face;
                        if (!read_face_ref(ps, d2, face)) return false;
                        f.faces.push_back(std::move(face));
                        return true;
                    });
                }
                break;
        }
        return ps.skip(d);
    });
}

}  // namespace

namespace {

// A repeated path keeps its first place and takes the last value, as a JSON object's
// repeated key does. Found by sorting positions, not by a copy of every path in a map.
void merge_repeated_files(FileSignature& files) {
    // [A=1, B=2, A=3] sorts to positions 0, 2, 1. Position 2 has the path of position 0, so A
    // takes the value 3 and position 2 is marked gone, leaving [A=3, B=2]. Only a stable sort
    // keeps equal paths in file order.
    std::vector<uint32_t> order(files.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = uint32_t(i);
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return files[a].first < files[b].first; });
    // Equal paths sit together in file order: the first keeps its place, the last gives the
    // value.
    std::vector<bool> gone;
    size_t first = 0;
    for (size_t i = 1; i < order.size(); ++i) {
        if (files[order[i]].first != files[order[first]].first) {
            first = i;
            continue;
        }
        // Allocated at the first repeat, so a list without repeats returns below with nothing
        // moved.
        if (gone.empty()) gone.assign(files.size(), false);
        files[order[first]].second = files[order[i]].second;
        gone[order[i]] = true;
    }
    if (gone.empty()) return;
    size_t kept = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        if (gone[i]) continue;
        if (kept != i) files[kept] = std::move(files[i]);
        ++kept;
    }
    files.resize(kept);
}

}  // namespace

// Empty on a syntax error, on text after the document, and on `files` or `families` of the wrong
// kind, where a partial list could pass for a complete one. The version is returned unjudged;
// load_cached_catalog compares it.
std::optional<CatalogDocument> catalog_from_json(std::string_view text) {
    if (!valid_utf8(text)) return std::nullopt;
    Parser ps(text);
    if (ps.peek() != '{') return std::nullopt;

    CatalogDocument doc;
    doc.version = -1;  // absent or not a whole number: never the current version
    bool damaged = false;

    const bool ok = ps.object(0, [&](const std::string& key, int d) {
        if (key == "version") return read_int(ps, d, doc.version, INT64_MIN, INT64_MAX);
        if (key == "scanned_at") return read_string(ps, d, doc.scanned_at, "");
        if (key == "files") {
            doc.files.clear();
            // null counts as an empty list, here and for the families, and not as damage.
            if (ps.peek() == 'n') return ps.literal("null");
            if (ps.peek() != '{') {
                damaged = true;
                return ps.skip(d);
            }
            return ps.object(d, [&](const std::string& k, int d2) {
                // A time that is not a number, or is out of a double's range, condemns the
                // document, since the comparison with the real file times would otherwise rest on
                // a made-up 0.
                const char c = ps.peek();
                Number n;
                if (c != '-' && (c < '0' || c > '9')) {
                    damaged = true;
                    return ps.skip(d2);
                }
                if (!ps.number(n)) return false;
                if (!n.finite) damaged = true;
                doc.files.emplace_back(k, n.d);
                return true;
            });
        }
        if (key == "families") {
            doc.families.clear();
            // About one family per file, as the cache writes them after the files: room made
            // once rather than doubled up to tens of thousands of records, each move of which
            // holds both lists. Bounded by the text, which no real family takes less of.
            doc.families.reserve(std::min(doc.files.size() + doc.files.size() / 8 + 16,
                                          text.size() / 256));
            if (ps.peek() == 'n') return ps.literal("null");
            if (ps.peek() != '[') {
                damaged = true;
                return ps.skip(d);
            }
            return ps.array(d, [&](int d2) {
                if (ps.peek() != '{') {
                    damaged = true;
                    return ps.skip(d2);
                }
                FamilyRecord family;
                if (!read_family(ps, d2, family)) return false;
                doc.families.push_back(std::move(family));
                return true;
            });
        }
        return ps.skip(d);
    });
    if (!ok || damaged || !ps.at_end()) return std::nullopt;
    // The parser appends repeated paths as they come; left in, they would falsify the count that
    // load_cached_catalog compares.
    merge_repeated_files(doc.files);
    return doc;
}

namespace {
// A whole number in [0, hi]; anything else clears `sound`. False only on a syntax error.
bool read_whole(Parser& ps, int depth, int64_t& field, int64_t hi, bool& sound) {
    const char c = ps.peek();
    // A minus sign is already a wrong value here, unlike in read_int, so no lower bound has to be
    // tested afterwards.
    if (c < '0' || c > '9') {
        sound = false;
        return ps.skip(depth);
    }
    Number n;
    if (!ps.number(n)) return false;
    if (!n.is_int || n.i > hi) sound = false;
    field = n.i;
    return true;
}
}  // namespace

// `files` must be those of the catalog the facts are to join, in the same order, because the key
// is computed from them again and compared with the stored one.
std::optional<CatalogFacts> facts_from_json(std::string_view text, const FileSignature& files) {
    if (!valid_utf8(text)) return std::nullopt;
    Parser ps(text);
    if (ps.peek() != '{') return std::nullopt;
    CatalogFacts facts;
    int64_t version = -1;
    std::string key;
    // Unlike the catalog, nothing here is taken in part: any surprise drops the whole file,
    // and the next scan writes it again.
    bool sound = true;
    const bool ok = ps.object(0, [&](const std::string& name, int d) {
        if (name == "version") return read_int(ps, d, version, INT64_MIN, INT64_MAX);
        if (name == "key") return read_string(ps, d, key, "");
        if (name == "faces") {
            facts.faces.clear();
            return ps.array(d, [&](int d2) {
                FaceRights face;
                int field = 0;
                const bool parsed = ps.array(d2, [&](int d3) {
                    // `field` counts the position in the row, which is all that tells the values
                    // apart. Exactly three must turn up: a fourth goes to the default case, and a
                    // short row fails the test after the loop.
                    switch (field++) {
                        case 0:
                            sound &= ps.peek() == '"';
                            return sound && ps.string(face.path);
                        case 1: {
                            int64_t index = 0;
                            // The limits make the casts exact: INT32_MAX for the index, and 0xFFFF
                            // for the 16-bit fs_type below.
                            if (!read_whole(ps, d3, index, INT32_MAX, sound)) return false;
                            face.index = int(index);
                            return true;
                        }
                        case 2: {
                            if (ps.peek() == 'n') return ps.literal("null");
                            int64_t fs_type = 0;
                            if (!read_whole(ps, d3, fs_type, 0xFFFF, sound)) return false;
                            face.fs_type = uint16_t(fs_type);
                            return true;
                        }
                        default:
                            sound = false;
                            return ps.skip(d3);
                    }
                });
                sound &= field == 3;
                facts.faces.push_back(std::move(face));
                return parsed;
            });
        }
        if (name == "problems") {
            facts.problems.clear();
            return ps.array(d, [&](int d2) {
                FileProblem problem;
                std::string reason;
                int field = 0;
                const bool parsed = ps.array(d2, [&](int d3) {
                    // A third item, or one that is not text, clears `sound`; from then on items
                    // are only skipped, which keeps the syntax check going.
                    sound &= field < 2 && ps.peek() == '"';
                    if (!sound) return ps.skip(d3);
                    return ps.string(field++ == 0 ? problem.path : reason);
                });
                const auto* at = std::find(std::begin(kProblemKeys), std::end(kProblemKeys), reason);
                // An unknown word makes find() return the end of the table, so the position is
                // used as an index only after this test.
                sound &= field == 2 && at != std::end(kProblemKeys);
                if (sound) problem.reason = kProblems[at - std::begin(kProblemKeys)];
                facts.problems.push_back(std::move(problem));
                return parsed;
            });
        }
        return ps.skip(d);
    });
    // The key comes last, so the hash over all the files is computed only for text that is
    // acceptable otherwise.
    if (!ok || !sound || !ps.at_end() || version != kFactsVersion || key != facts_key(files))
        return std::nullopt;
    facts.sort();
    return facts;
}

// ---------------------------------------------------------------------------------------
// Font files and the cache file

namespace {

// The last path component; Windows paths also split at backslashes.
std::string file_name_of(const std::string& path) {
    // On Linux a backslash is an ordinary character in a file name, so splitting there would cut
    // such a name short.
    constexpr bool kBackslash = std::filesystem::path::preferred_separator == '\\';
    const size_t cut = path.find_last_of(kBackslash ? "/\\" : "/");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Larger than any real catalog by far; beyond it the file is not read at all.
constexpr std::uintmax_t kMaxCacheBytes = 1ULL << 30;

// Made on first use and shared by both save_catalog overloads, so two threads cannot mix their
// facts and catalog files. It does not hold back another process.
std::mutex& save_mutex() {
    static std::mutex m;
    return m;
}

}  // namespace

namespace {

// The positions of `listed` that unique_in_file_name_order keeps, in its order; `key_of(i)`
// is the dedupe key of listed[i].
template <class KeyOf>
std::vector<size_t> unique_positions(const std::vector<std::string>& listed, KeyOf&& key_of) {
    std::vector<std::pair<std::string, size_t>> keys;
    keys.reserve(listed.size());
    // The first listed file with a given key wins, so the order of the folders decides between
    // duplicates. key_of is called once per position, which font_files_signature relies on when it
    // moves its keys out.
    std::unordered_set<std::string> seen;
    seen.reserve(listed.size());
    for (size_t i = 0; i < listed.size(); ++i)
        if (seen.insert(key_of(i)).second)
            keys.emplace_back(text::lower(file_name_of(listed[i])), i);
    // Names that differ only in case keep their listed order: Zed.ttf, alpha.ttf and ZED.ttf, all
    // with different keys, come out as positions 1, 0, 2.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<size_t> out;
    out.reserve(keys.size());
    for (const auto& [key, i] : keys) out.push_back(i);
    return out;
}

std::vector<std::string> listed_font_files() {
    std::vector<std::string> listed;
    for (const std::string& dir : font_dirs()) list_font_folder(dir, listed);
    return listed;
}

}  // namespace

std::vector<std::string> iter_font_files() {
    return unique_in_file_name_order(listed_font_files());
}

std::vector<std::string> unique_in_file_name_order(std::vector<std::string> listed) {
    std::vector<std::string> out;
    // unique_positions has finished before the loop body first runs, so moving the paths out of
    // `listed` no longer disturbs it.
    for (const size_t i : unique_positions(listed, [&](size_t i) { return dedupe_key(listed[i]); }))
        out.push_back(std::move(listed[i]));
    return out;
}

FileSignature font_files_signature() {
    std::vector<std::string> listed = listed_font_files();
    // One look at each file gives both its identity and its time: a cached catalog is
    // checked against every installed file at each start.
    std::vector<FileIdentity> identity;
    identity.reserve(listed.size());
    for (const std::string& path : listed) identity.push_back(file_identity(path));
    FileSignature out;
    for (const size_t i :
         unique_positions(listed, [&](size_t i) { return std::move(identity[i].key); }))
        out.emplace_back(std::move(listed[i]), identity[i].mtime);
    return out;
}

// Keeps the given order and any repeats, unlike font_files_signature, so entry i belongs to
// paths[i].
FileSignature file_signature(const std::vector<std::string>& paths) {
    FileSignature sig;
    sig.reserve(paths.size());
    for (const std::string& path : paths) sig.emplace_back(path, file_mtime(path));
    return sig;
}

namespace {

// The whole file; nothing when it is missing, unreadable or absurdly large.
std::optional<std::string> read_cache_file(const std::filesystem::path& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    // `ec` is tested first, as the size means nothing after an error. The limit applies before any
    // memory is taken for the text.
    if (ec || size > kMaxCacheBytes) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text(size, '\0');
    in.read(text.data(), std::streamsize(size));
    // The file may have shrunk since its size was taken, so the text is cut to what was read.
    // Reaching the end early does not set bad(), which leaves it to the parser to refuse a cut
    // document.
    text.resize(size_t(in.gcount()));
    if (in.bad()) return std::nullopt;
    return text;
}

}  // namespace

// Returns the stored catalog only if its version is current and its files and times match those
// installed now. One file added, removed or carrying another time is enough to refuse it.
std::optional<CatalogDocument> load_cached_catalog() {
    try {
        std::optional<std::string> text = read_cache_file(store::CACHE_PATH());
        if (!text) return std::nullopt;
        std::optional<CatalogDocument> doc = catalog_from_json(*text);
        text.reset();  // tens of megabytes with a large library, not needed past here
        // Tested before the font folders are listed, so an outdated cache does not cost a look at
        // every font file.
        if (!doc || doc->version != CACHE_VERSION) return std::nullopt;

        const FileSignature fresh = font_files_signature();
        // Equal counts let the search below run one way only: as no path is stored twice, a stored
        // file that has gone shows up as a fresh one that is not found.
        if (fresh.size() != doc->files.size()) return std::nullopt;
        // The cache keeps the files in the order they are listed: unchanged, they compare
        // one by one.
        if (fresh == doc->files) return doc;
        // Reached when the order or an entry differs. The keys are views into doc->files, so that
        // list must stay unchanged while the map is in use.
        std::unordered_map<std::string_view, double> cached;
        cached.reserve(doc->files.size());
        for (const auto& [p, t] : doc->files) cached.emplace(p, t);
        for (const auto& [p, t] : fresh) {
            const auto it = cached.find(p);
            if (it == cached.end() || it->second != t) return std::nullopt;
        }
        return doc;
    } catch (...) {
        // Out of memory on an absurd file, an unreadable folder: all mean "no cache".
        return std::nullopt;
    }
}

std::optional<CatalogWithFacts> load_cached_catalog_with_facts() {
    std::optional<CatalogDocument> doc = load_cached_catalog();
    if (!doc) return std::nullopt;
    CatalogWithFacts out{std::move(*doc), std::nullopt};
    // The files must come from out.doc, as `doc` has been moved from. They are in their cached
    // order, the one the facts key depends on, even if the fresh listing was ordered differently.
    // Absent facts leave the catalog usable by itself.
    out.facts = load_facts(store::CACHE_PATH(), out.doc.files);
    return out;
}

// The facts file stays as it is, and load_facts goes on accepting it only while its key fits the
// files of this catalog.
void save_catalog(const CatalogDocument& doc) {
    std::lock_guard lock(save_mutex());
    store::ensure_app_dir();
    write_catalog_file(text::path_text(store::CACHE_PATH()), doc);
}

void save_catalog(const CatalogDocument& doc, const CatalogFacts& facts) {
    // Built before the lock is taken, so other savers wait only for the writing, and an exception
    // here leaves both files untouched.
    const std::string facts_text = facts_to_json(facts, doc.files);
    std::lock_guard lock(save_mutex());
    store::ensure_app_dir();
    // Facts first: should the catalog's write fail, the new facts carry another catalog's
    // key and are ignored beside the old catalog.
    write_file_atomically(text::path_text(facts_path(store::CACHE_PATH())), facts_text);
    write_catalog_file(text::path_text(store::CACHE_PATH()), doc);
}

// For text already in memory: the sink gets it as one chunk. `data` is a view, so its text must
// live until this returns.
void write_file_atomically(const std::string& path, std::string_view data) {
    write_file_atomically(path, [data](const ChunkSink& sink) { sink(data); });
}

std::filesystem::path facts_path(const std::filesystem::path& cache) {
    std::filesystem::path out = cache;
    // catalog.json becomes catalog-facts.json in the same folder.
    out.replace_filename(text::to_path(text::path_text(cache.stem()) + "-facts.json"));
    return out;
}

// Takes the path of the catalog, not that of the facts, and derives the other itself. Exceptions
// end here as an empty result, so unreadable facts cannot cost the caller a good catalog.
std::optional<CatalogFacts> load_facts(const std::filesystem::path& cache,
                                       const FileSignature& files) {
    try {
        std::optional<std::string> text = read_cache_file(facts_path(cache));
        if (!text) return std::nullopt;
        return facts_from_json(*text, files);
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace quirelle::catalog
