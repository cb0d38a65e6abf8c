/*
 * Turns a font face's catalog facts, and the lists of copies and unreadable files, into the text
 * shown or copied for them. facts_rows gathers label and value pairs, calls the smaller formatters
 * for values that need wording, and drops a row whose value is empty. An empty string is therefore
 * how a formatter such as date_text says there is nothing to show. The functions share no state.
 */
#include "rules/facts_text.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>

namespace quirelle::rules {

std::string format_text(const catalog::FaceFacts& f) {
    std::string out = f.format.empty()            ? std::string("No outlines")
                      : f.format == "Bitmap only" ? f.format
                                                  : f.format + " outlines";
    if (f.variable) out += " · variable";
    // face_index counts from 0, so index 1 in a file of 4 reads "face 2 of 4"; a file with a
    // single face gets no such part.
    if (f.face_count > 1)
        out +=
            " · face " + std::to_string(f.face_index + 1) + " of " + std::to_string(f.face_count);
    return out;
}

std::string embedding_text(const std::optional<uint16_t>& fs_type) {
    return fs_type ? catalog::embedding_words(*fs_type) : std::string("Not declared");
}

std::string size_text(uint64_t bytes) {
    // Below 1024 the count is exact and only 1 takes the singular. From there on one decimal is
    // kept: 14541 / 1024 gives "14.2 KB".
    if (bytes < 1024) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    char buf[32];
    const double kb = double(bytes) / 1024.0;
    if (kb < 1024.0)
        std::snprintf(buf, sizeof buf, "%.1f KB", kb);
    else
        std::snprintf(buf, sizeof buf, "%.1f MB", kb / 1024.0);
    return buf;
}

std::string date_text(double seconds) {
    // NaN passes the first comparison, so isfinite has to catch it along with infinity before the
    // cast to time_t.
    if (seconds <= 0 || !std::isfinite(seconds)) return {};
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
#if defined(_WIN32)
    if (localtime_s(&local, &t) != 0) return {};
#else
    if (!localtime_r(&t, &local)) return {};
#endif
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &local);
    return buf;
}

std::pair<std::string, bool> first_lines(std::string_view text, int lines, std::size_t max_bytes) {
    std::string_view head = text;
    bool more = false;
    std::size_t at = 0;
    // Leaves `at` at the start of the first line to drop, or at the end of the text when it has no
    // more than `lines` lines.
    for (int i = 0; i < lines; ++i) {
        const std::size_t nl = text.find('\n', at);
        if (nl == std::string_view::npos) {
            at = text.size();
            break;
        }
        at = nl + 1;
    }
    if (at < text.size()) {
        head = text.substr(0, at);
        // Blank characters alone do not count as left out, so trailing empty lines never report
        // more text.
        more = text.find_first_not_of(" \t\r\n", at) != std::string_view::npos;
    }
    while (!head.empty() && (head.back() == '\n' || head.back() == '\r')) head.remove_suffix(1);
    if (head.size() > max_bytes) {
        // rfind looks at max_bytes and before it, so at most max_bytes bytes stay, plus the
        // ellipsis. With a limit of 240 and the last space at 236, 236 bytes stay; without a
        // usable space the cut falls at 240 and may then move back to the start of a character.
        std::size_t cut = head.rfind(' ', max_bytes);
        if (cut == std::string_view::npos || cut == 0) cut = max_bytes;
        // Never inside a UTF-8 sequence.
        while (cut > 0 && (static_cast<unsigned char>(head[cut]) & 0xC0) == 0x80) --cut;
        return {std::string(head.substr(0, cut)) + "…", true};
    }
    return {std::string(head), more};
}

std::vector<std::pair<std::string, std::string>> facts_rows(const catalog::FaceFacts& f,
                                                            std::string_view path) {
    std::vector<std::pair<std::string, std::string>> rows;
    auto add = [&rows](std::string label, std::string value) {
        if (!value.empty()) rows.emplace_back(std::move(label), std::move(value));
    };
    add("Full name", f.full_name);
    add("PostScript name", f.postscript_name);
    add("Version", f.version);
    add("Designer", f.designer);
    add("Designer URL", f.designer_url);
    std::string vendor = f.vendor_id;
    // The dot goes in only when both parts exist; with neither, the row is dropped.
    if (!f.manufacturer.empty()) vendor += (vendor.empty() ? "" : " · ") + f.manufacturer;
    add("Vendor", vendor);
    add("Vendor URL", f.vendor_url);
    add("Copyright", f.copyright);
    add("Trademark", f.trademark);
    add("Description", f.description);
    add("Licence", f.license);
    add("Licence URL", f.license_url);
    add("Embedding", embedding_text(f.fs_type));
    add("Format", format_text(f));
    add("File", std::string(path));
    add("Size", size_text(f.file_size));
    add("Modified", date_text(f.modified));
    return rows;
}

std::string copy_line(std::string_view version, std::string_view path, uint64_t size,
                      bool used_by_system) {
    std::string out = version.empty() ? std::string("No version") : std::string(version);
    // The u8string makes the path be read as UTF-8; a plain char string would be read in the
    // platform's narrow encoding, which on Windows need not be UTF-8.
    const std::filesystem::path p{std::u8string(path.begin(), path.end())};
    const std::u8string folder = p.parent_path().u8string();
    out += " · " + std::string(folder.begin(), folder.end());
    out += " · " + size_text(size);
    if (used_by_system) out += " · used by the system";
    return out;
}

std::string embedding_note(catalog::Embedding embedding) {
    if (embedding != catalog::Embedding::Restricted) return {};
    return "Embedding: " + std::string(catalog::embedding_name(embedding)) +
           " — a face of this family may not be embedded in documents or apps.";
}

std::string problems_summary(std::size_t count) {
    if (count == 0) return {};
    return std::to_string(count) + (count == 1 ? " file" : " files") + " could not be read";
}

std::string problems_text(const std::vector<catalog::FileProblem>& problems) {
    std::string out;
    for (const auto& p : problems)
        out.append(catalog::problem_words(p.reason)).append("\t").append(p.path).append("\n");
    return out;
}

}  // namespace quirelle::rules
