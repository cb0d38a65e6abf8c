// System families from GDI: every face name EnumFontFamiliesExW reports, with the category
// its family bits give.

#include "gdi_win.h"

#include <stdexcept>
#include <string_view>

#include "registry_internal.h"
#include "text_win.h"

namespace quirelle::gdi {

std::string ff_category(unsigned pitch_and_family) {
    switch (pitch_and_family & 0xF0) {
        case FF_ROMAN:
            return "serif";
        case FF_SWISS:
            return "sans";
        case FF_MODERN:
            return "mono";
        case FF_SCRIPT:
            return "script";
        case FF_DECORATIVE:
            return "display";
        default:
            return "other";
    }
}

int CALLBACK enum_family_proc(const LOGFONTW* logfont, const TEXTMETRICW*, DWORD, LPARAM lparam) {
    auto& state = *reinterpret_cast<EnumState*>(lparam);
    // No exception may unwind through GDI's frames: stop the walk and let the caller throw.
    try {
        record_face(state, *logfont);
    } catch (...) {
        state.failed = true;
        return 0;
    }
    return 1;
}

void record_face(EnumState& state, const LOGFONTW& logfont) {
    // lfFaceName is LF_FACESIZE code units and need not be NUL-terminated when full.
    const wchar_t* raw = logfont.lfFaceName;
    size_t len = 0;
    while (len < LF_FACESIZE && raw[len] != L'\0') ++len;
    const std::string name(registry::trim_view(win::narrow(std::wstring_view(raw, len))));
    if (name.empty() || name.front() == '@') return;  // "@": the vertical-writing variant
    // Keys are lower-cased as the merge lower-cases file family names, so that they meet.
    std::string key = registry::lowered(name);
    if (key.ends_with("oem")) return;

    std::string category = ff_category(logfont.lfPitchAndFamily);
    auto found = state.position.find(key);
    if (found == state.position.end()) {
        state.position.emplace(key, state.families.size());
        state.families.emplace_back(std::move(key), SystemFamily{name, std::move(category)});
    } else {
        // The first report names the family; a later one only sharpens an "other" category.
        SystemFamily& known = state.families[found->second].second;
        if (known.category == "other" && category != "other") known.category = std::move(category);
    }
}

SystemFamilyMap family_categories() {
    HDC dc = GetDC(nullptr);
    if (dc == nullptr) throw std::runtime_error("GetDC failed: no screen device context");
    EnumState state;
    LOGFONTW query{};
    query.lfCharSet = DEFAULT_CHARSET;
    // The caller value carries the walk's state instead of 0: the callback is a plain
    // function. EnumFontFamiliesExW returns the callback's last value, so 0 means that the
    // callback stopped the walk or that the call itself failed.
    const int rc =
        EnumFontFamiliesExW(dc, &query, enum_family_proc, reinterpret_cast<LPARAM>(&state), 0);
    ReleaseDC(nullptr, dc);
    if (state.failed) throw std::runtime_error("font enumeration ran out of memory");
    if (rc == 0 && state.families.empty()) throw std::runtime_error("EnumFontFamiliesExW failed");
    return std::move(state.families);
}

std::optional<std::vector<std::string>> file_family_names() {
    return std::nullopt;
}

}  // namespace quirelle::gdi
