#pragma once
// What the detail card's facts say of a face, and how the copies of a style and the files
// that could not be read are written out: widget-free, table-tested.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalog/catalog_facts.h"
#include "catalog/facts.h"

namespace quirelle::rules {

// (label, value) rows in the card's order; rows whose value the face leaves empty are left
// out. The licence text is given whole: the card shows its first lines.
std::vector<std::pair<std::string, std::string>> facts_rows(const catalog::FaceFacts& facts,
                                                            std::string_view path);

// "TrueType outlines · variable · face 2 of 4".
std::string format_text(const catalog::FaceFacts& facts);
// "Preview & print, no subsetting"; "Not declared" without fsType.
std::string embedding_text(const std::optional<uint16_t>& fs_type);
// "812 bytes", "14.2 KB", "3.1 MB" (1 KB = 1024 bytes).
std::string size_text(uint64_t bytes);
// Local date and time of a file time in seconds, "2026-12-18 14:03"; "" for 0.
std::string date_text(double seconds);
// The first `lines` lines of a text, cut after at most `max_bytes` at a space (with "…"), and
// whether anything was left out: licences are often one long paragraph.
std::pair<std::string, bool> first_lines(std::string_view text, int lines,
                                         std::size_t max_bytes = 240);

// The facts' copies list: one line per face of a duplicated style, "Version 2.001 ·
// /usr/share/fonts/x · 120.4 KB · used by the system".
std::string copy_line(std::string_view version, std::string_view path, uint64_t size,
                      bool used_by_system);

// What the licence panel adds for a family's embedding class: a word for a restricted family
// ("" for the others, whose rights do not stand in the way).
std::string embedding_note(catalog::Embedding embedding);

// "3 files could not be read" (1: "1 file could not be read"); "" for none.
std::string problems_summary(std::size_t count);
// The Problems view as text to copy: one "reason\tpath" line per file.
std::string problems_text(const std::vector<catalog::FileProblem>& problems);

}  // namespace quirelle::rules
