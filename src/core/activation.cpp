// Activation's platform-independent parts: paths, the state's queries, and the Linux
// configuration file's text (pure, so it is tested on its own).

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "activation_internal.h"
#include "text.h"

namespace quirelle::activation {

namespace fs = std::filesystem;

// Passes text through fs::path and back; an error from fs::absolute comes back as an empty string,
// which callers test for instead of catching.
std::string absolute_path(const std::string& path) {
    if (path.empty()) return {};
    std::error_code ec;
    fs::path p = fs::absolute(text::to_path(path), ec);
    if (ec) return {};
    // Folds "." and ".." by text alone, so "/f/x/../a" becomes "/f/a" without consulting the disk
    // and symbolic links keep their own names.
    p = p.lexically_normal();
    std::string out = text::path_text(p);
    // "/f/a/" becomes "/f/a", so one folder has one spelling in the lists. A lone "/" stays, and
    // so does "C:\", because "C:" would mean the current folder of that drive.
    while (out.size() > 1 && (out.back() == '/' || out.back() == '\\') &&
           !(out.size() == 3 && out[1] == ':'))
        out.pop_back();
    return out;
}

// Decodes the path one UTF-8 sequence at a time and stops at the first bad one; an empty path
// passes, so callers test for that separately.
bool usable_path(const std::string& path) {
    for (size_t i = 0; i < path.size();) {
        const auto c = static_cast<unsigned char>(path[i]);
        if (c < 0x20 || c == 0x7F) return false;
        if (c < 0x80) {
            ++i;
            continue;
        }
        // The lead byte gives the sequence length. Starting two-byte leads at 0xC2 turns away
        // stray continuation bytes and the overlong leads 0xC0 and 0xC1.
        size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
        if (len == 0 || c > 0xF4 || i + len > path.size()) return false;
        // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for two, three or four bytes.
        // C3 A9 starts with 3, then (3 << 6) | 0x29 gives U+00E9.
        char32_t cp = c & (0x3F >> (len - 1));
        for (size_t k = 1; k < len; ++k) {
            const auto cc = static_cast<unsigned char>(path[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates, beyond Unicode, and the C1 controls.
        if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF) || (cp >= 0x80 && cp < 0xA0))
            return false;
        i += len;
    }
    return true;
}

std::string path_key(const std::string& path) {
#ifdef _WIN32
    return text::lower(path);
#else
    return path;
#endif
}

bool inside(const std::string& path, const std::string& folder) {
    // Both sides are turned into keys first, so the lengths and the index below refer to the
    // compared text, not to the arguments.
    const std::string p = path_key(path);
    std::string f = path_key(folder);
    // The size test excludes the folder itself and also guarantees that p[f.size()] below exists.
    if (f.empty() || p.size() <= f.size() || p.compare(0, f.size(), f) != 0) return false;
    const char next = p[f.size()];
    const char last = f.back();
    // The prefix must end at a separator: "/fonts/ab" is not inside "/fonts/a", since the next
    // character is 'b'. A root such as "/" already ends in one, so its last character is tested as
    // well.
    return next == '/' || next == '\\' || last == '/' || last == '\\';
}

namespace {

// Only the letter-case rule of path_key is applied here; the caller makes the path absolute first.
bool listed(const std::vector<std::string>& list, const std::string& path) {
    const std::string key = path_key(path);
    return std::any_of(list.begin(), list.end(),
                       [&](const std::string& item) { return path_key(item) == key; });
}

}  // namespace

bool ActivationState::is_deactivated(const std::string& path) const {
    return listed(deactivated, absolute_path(path));
}

bool ActivationState::is_active(const std::string& path) const {
    const std::string p = absolute_path(path);
    // The order decides: a file activated singly is active whatever the other lists say, and a
    // deactivated one is inactive even inside an activated folder.
    if (listed(files, p)) return true;
    if (listed(deactivated, p)) return false;
    return std::any_of(folders.begin(), folders.end(),
                       [&](const std::string& folder) { return inside(p, folder); });
}

// ---- the Linux configuration file

std::string xml_escaped(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default: out += c;
        }
    }
    return out;
}

namespace {

// Undoes xml_escaped and numeric character references; nullopt-like empty flag on a
// reference it does not know.
bool xml_unescaped(const std::string& text, std::string& out) {
    // On failure, out may hold the part decoded so far, so callers use it only when the result is
    // true.
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        const size_t semi = text.find(';', i);
        if (semi == std::string::npos) return false;
        const std::string ref = text.substr(i + 1, semi - i - 1);
        if (ref == "amp") out += '&';
        else if (ref == "lt") out += '<';
        else if (ref == "gt") out += '>';
        else if (ref == "quot") out += '"';
        else if (ref == "apos") out += '\'';
        else if (ref.size() > 1 && ref[0] == '#') {
            const bool hex = ref[1] == 'x' || ref[1] == 'X';
            char32_t cp = 0;
            const std::string digits = ref.substr(hex ? 2 : 1);
            // Eight digits at most keep the sum within 32 bits, even for FFFFFFFF, so the range
            // check after the loop sees the true value.
            if (digits.empty() || digits.size() > 8) return false;
            for (const char d : digits) {
                int v = -1;
                if (d >= '0' && d <= '9') v = d - '0';
                else if (hex && d >= 'a' && d <= 'f') v = d - 'a' + 10;
                else if (hex && d >= 'A' && d <= 'F') v = d - 'A' + 10;
                if (v < 0) return false;
                cp = cp * (hex ? 16 : 10) + char32_t(v);
            }
            if (cp == 0 || cp > 0x10FFFF) return false;
            text::append_utf8(out, cp);
        } else {
            return false;
        }
        // Leaves i on the semicolon; the loop's own increment then steps past it.
        i = semi;
    }
    return true;
}

// fontconfig's <glob> knows no escape: '*' and '?' in it always match other characters
// ('[' is literal). A file whose path holds either is named by a pattern on its "file"
// property instead, which fontconfig compares whole (ignoring letter case).
bool glob_safe(const std::string& path) {
    return path.find_first_of("*?") == std::string::npos;
}

}  // namespace

// read_conf_text rebuilds this text and compares it byte for byte, so a change to spacing or order
// here makes files written earlier read as foreign.
std::string conf_text(const std::vector<std::string>& folders, const std::string& link_folder,
                      const std::vector<std::string>& deactivated) {
    std::string out =
        "<?xml version=\"1.0\"?>\n"
        "<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
        "<!-- Fonts activated and deactivated in Quirelle, which writes this file whole at\n"
        "     every change: change activation in Quirelle rather than here. -->\n"
        "<fontconfig>\n";
    for (const std::string& folder : folders) out += "  <dir>" + xml_escaped(folder) + "</dir>\n";
    // Written even when no file is activated, so a file without this entry differs from the
    // rebuilt text and counts as foreign.
    out += "  <dir>" + xml_escaped(link_folder) + "</dir>\n";
    // Without deactivated files the whole <selectfont> block is left out, not written empty.
    if (!deactivated.empty()) {
        out += "  <selectfont>\n    <rejectfont>\n";
        for (const std::string& file : deactivated) {
            if (glob_safe(file))
                out += "      <glob>" + xml_escaped(file) + "</glob>\n";
            else
                out += "      <pattern><patelt name=\"file\"><string>" + xml_escaped(file) +
                       "</string></patelt></pattern>\n";
        }
        out += "    </rejectfont>\n  </selectfont>\n";
    }
    out += "</fontconfig>\n";
    return out;
}

// A small tag scanner, not a general XML parser: it keeps a stack of open elements and takes a
// value when an end tag closes one of the known element paths.
ConfEntries read_conf_text(const std::string& text, const std::string& link_folder) {
    ConfEntries out;
    std::vector<std::string> open;  // element names, with their attributes
    std::string content;
    std::string value;
    // Only the first <dir> naming the link folder is taken as the program's own entry; a further
    // one is kept among the folders.
    bool link_seen = false;
    size_t i = 0;
    while (i < text.size()) {
        // xml_escaped leaves no '<' or '>' in a path, so in text from conf_text these characters
        // only delimit markup.
        const size_t lt = text.find('<', i);
        content.append(text, i, lt == std::string::npos ? std::string::npos : lt - i);
        if (lt == std::string::npos) break;
        size_t end = std::string::npos;
        if (text.compare(lt, 4, "<!--") == 0) {
            end = text.find("-->", lt + 4);
            // An unclosed comment sets i to npos, which ends the loop. A closed one leaves content
            // alone, so text on both sides of it joins into one value.
            i = end == std::string::npos ? end : end + 3;
            if (end == std::string::npos) out.foreign = true;
            continue;
        }
        end = text.find('>', lt);
        if (end == std::string::npos) {
            out.foreign = true;
            break;
        }
        std::string tag = text.substr(lt + 1, end - lt - 1);
        i = end + 1;
        if (tag.starts_with('?') || tag.starts_with('!')) continue;  // declaration, doctype
        if (tag.starts_with('/')) {
            const std::string name(text::trim(tag.substr(1)));
            // The stack holds attributes too, so the name is cut at the first space: "patelt
            // name="file"" is closed by "patelt". On a mismatch reading stops, and entries already
            // taken stay.
            if (open.empty() || open.back().substr(0, open.back().find(' ')) != name) {
                out.foreign = true;
                break;
            }
            // With fontconfig and dir open this gives "/fontconfig/dir". Attributes are part of
            // the path, so a <patelt> with another name does not match, nor does a <glob> outside
            // <rejectfont>.
            std::string where;
            for (const std::string& e : open) where += "/" + e;
            const bool dir = where == "/fontconfig/dir";
            const bool rejected =
                where == "/fontconfig/selectfont/rejectfont/glob" ||
                where == "/fontconfig/selectfont/rejectfont/pattern/patelt name=\"file\"/string";
            if ((dir || rejected) && xml_unescaped(content, value)) {
                if (!dir)
                    out.deactivated.push_back(value);
                else if (value == link_folder && !link_seen)
                    link_seen = true;
                else
                    out.folders.push_back(value);
            }
            open.pop_back();
            content.clear();
            continue;
        }
        // A self-closing element has no end tag to pop it, so it never goes on the stack.
        if (!tag.ends_with('/')) open.emplace_back(text::trim(tag));
        content.clear();
    }
    // Anything the program would not have written: elements, attributes, comments,
    // spacing or an order of its own. What was understood above is kept.
    if (!out.foreign) out.foreign = conf_text(out.folders, link_folder, out.deactivated) != text;
    return out;
}

// The result depends on the path alone, so activating a file again arrives at the same link name
// and apply_activation can clear a leftover there first.
std::string link_name(const std::string& path) {
    // FNV-1a of the whole path keeps two files of one name apart; the name stays readable.
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (const char c : path) {
        // The cast keeps bytes above 0x7F from being sign-extended where char is signed, which
        // would alter the upper bits of the hash.
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3ull;
    }
    // Sixteen zero-padded digits and the terminating null.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
    // Only the last component is used, so no separator enters the link name: "/a/Font.ttf" gives
    // the sixteen digits, then "-Font.ttf".
    std::string name = text::path_text(text::to_path(path).filename());
    return std::string(hex) + "-" + name;
}

}  // namespace quirelle::activation
