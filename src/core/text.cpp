/*
 * Everything here that must know character bounds goes through decode, which steps over malformed
 * input one byte at a time. The trimming functions and is_blank ask space_at for the length of
 * each white-space character. Case folding splits text into ASCII runs, lowered in place, and
 * non-ASCII runs, which pass through UTF-16 and fold_utf16 and are encoded again by append_utf8.
 */
#include "text.h"

namespace quirelle::text {

// The caller must ensure i < s.size(), as the first byte is read unchecked.
Decoded decode(std::string_view s, std::size_t i) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    const unsigned char b0 = b(0);
    if (b0 < 0x80) return {b0, 1};
    std::size_t len;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        if (b0 == 0xE0) lo = 0xA0;  // overlong
        if (b0 == 0xED) hi = 0x9F;  // surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        if (b0 == 0xF0) lo = 0x90;  // overlong
        if (b0 == 0xF4) hi = 0x8F;  // beyond U+10FFFF
    } else {
        return {INVALID, 1};
    }
    // The length test comes first so that b(1) is not read past the end. The narrowed second-byte
    // range is enough to reject overlong forms, surrogates and values beyond the last code point.
    if (s.size() - i < len || b(1) < lo || b(1) > hi) return {INVALID, 1};
    // The mask keeps the payload bits of the lead byte: 0x1F for length 2, 0x0F for 3, 0x07 for 4.
    // For E2 82 AC the value goes 0x02, 0x82, 0x20AC.
    char32_t cp = b0 & (0x7F >> len);
    for (std::size_t k = 1; k < len; ++k) {
        if ((b(k) & 0xC0) != 0x80) return {INVALID, 1};
        cp = (cp << 6) | (b(k) & 0x3F);
    }
    return {cp, len};
}

// Picks the shortest form for the value, so decode accepts the result: U+00E9 becomes C3 A9.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// A malformed byte gives 0, so it counts as text and stops trimming.
std::size_t space_at(std::string_view s, std::size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) return is_space(c) ? 1 : 0;
    const Decoded d = decode(s, i);
    return d.cp != INVALID && is_space(d.cp) ? d.len : 0;
}

std::string_view trim_end(std::string_view s) {
    while (!s.empty()) {
        // Back to the lead byte of the last character; white space is at most 3 bytes long.
        std::size_t start = s.size() - 1;
        while (start > 0 && s.size() - start < 3 &&
               (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80)
            --start;
        const std::size_t n = space_at(s, start);
        // The space must reach exactly to the end. In the bytes 20 80 the walk back lands on the
        // space, but its length 1 falls short of 2, so the stray 80 and the space before it stay.
        if (n == 0 || start + n != s.size()) break;
        s.remove_suffix(n);
    }
    return s;
}

std::string_view trim(std::string_view s) {
    while (!s.empty()) {
        const std::size_t n = space_at(s, 0);
        if (n == 0) break;
        s.remove_prefix(n);
    }
    return trim_end(s);
}

bool is_blank(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = space_at(s, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

namespace {

// Folds the run of non-ASCII characters at s[i], appends it and returns where the run ends
// (i + 1 for a byte that is not UTF-8, which is kept as it is).
std::size_t append_folded_run(std::string_view s, std::size_t i, std::string& out) {
    // Plain locals: a thread_local string is freed at thread exit, which MinGW's emulated TLS
    // does after the storage is gone.
    std::u16string run, folded;
    std::size_t j = i;
    // The run ends at an ASCII byte, at a malformed byte or at the end of the text. Folding it
    // whole needs one fold_utf16 call rather than one for each character.
    while (j < s.size() && static_cast<unsigned char>(s[j]) >= 0x80) {
        const Decoded d = decode(s, j);
        if (d.cp == INVALID) break;
        if (d.cp < 0x10000) {
            run.push_back(static_cast<char16_t>(d.cp));
        } else {
            // Beyond U+FFFF, UTF-16 needs a surrogate pair: U+10400 becomes D801 DC00.
            run.push_back(static_cast<char16_t>(0xD800 + ((d.cp - 0x10000) >> 10)));
            run.push_back(static_cast<char16_t>(0xDC00 + ((d.cp - 0x10000) & 0x3FF)));
        }
        j += d.len;
    }
    // Empty only when s[i] itself is malformed. Moving on by one byte keeps the caller's loop
    // advancing.
    if (run.empty()) {
        out.push_back(s[i]);
        return i + 1;
    }
    folded.clear();
    fold_utf16(run, folded);
    for (std::size_t k = 0; k < folded.size(); ++k) {
        char32_t u = folded[k];
        if (u >= 0xD800 && u <= 0xDBFF && k + 1 < folded.size() && folded[k + 1] >= 0xDC00 &&
            folded[k + 1] <= 0xDFFF) {
            // Joins a surrogate pair again; the ++k consumes the low half, so the loop does not
            // meet it alone.
            u = 0x10000 + ((u - 0xD800) << 10) + (folded[++k] - 0xDC00);
        }
        append_utf8(out, u);
    }
    return j;
}

}  // namespace

void append_lower(std::string_view s, std::string& out) {
    const std::size_t n = s.size();
    std::size_t i = 0;
    while (i < n) {
        // ASCII, the bulk of font names and paths, is lowered here without a library call.
        std::size_t j = i;
        while (j < n && static_cast<unsigned char>(s[j]) < 0x80) ++j;
        if (j > i) {
            // out may already hold the caller's text, so lowering starts where this run was
            // appended.
            const std::size_t at = out.size();
            out.append(s.data() + i, j - i);
            for (std::size_t k = at; k < out.size(); ++k)
                if (out[k] >= 'A' && out[k] <= 'Z')
                    out[k] = static_cast<char>(out[k] + ('a' - 'A'));
            i = j;
        }
        // Here s[i] is at least 0x80, as append_folded_run requires.
        if (i < n) i = append_folded_run(s, i, out);
    }
}

std::string lower(std::string_view s) {
    std::string out;
    // Only a first guess at the size, since folding can change the byte length.
    out.reserve(s.size());
    append_lower(s, out);
    return out;
}

std::string lower_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    return out;
}

std::filesystem::path to_path(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string path_text(const std::filesystem::path& path) {
    const std::u8string s = path.u8string();
    return std::string(s.begin(), s.end());
}

}  // namespace quirelle::text
