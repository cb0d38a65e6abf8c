#pragma once
// Internals shared by the registry's neutral half, its platform halves (registry_win.cpp,
// registry_linux.cpp), the system-family enumeration and the merge.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "registry.h"

namespace quirelle::registry {

// Platform half: every entry in lookup order (per-user entries first). Nothing when the
// platform has no registry or it could not be read; the caller then caches nothing.
std::optional<std::vector<FontEntry>> read_platform_entries();

// Replaces the cached entries with a reading made elsewhere and drops both indexes, so that
// a scan's rescue sees the same fonts as its family enumeration (Linux reads both from one
// fontconfig list).
void replace_entries(std::vector<FontEntry> entries);

// text::trim and text::lower: every key built here matches the scan's.
std::string_view trim_view(std::string_view text);
std::string lowered(std::string_view text);

}  // namespace quirelle::registry
