#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include "text.h"

namespace quirelle::text {

// ICU's full case folding with the default (not Turkic) mappings.
void fold_utf16(std::u16string_view in, std::u16string& out) {
    const std::size_t base = out.size();
    // Full folding makes at most three units of one.
    int32_t capacity = static_cast<int32_t>(in.size() * 3);
    for (int attempt = 0; attempt < 2; ++attempt) {
        out.resize(base + static_cast<std::size_t>(capacity));
        UErrorCode status = U_ZERO_ERROR;
        const int32_t len =
            u_strFoldCase(out.data() + base, capacity, in.data(), static_cast<int32_t>(in.size()),
                          U_FOLD_CASE_DEFAULT, &status);
        if (U_SUCCESS(status)) {
            out.resize(base + static_cast<std::size_t>(len));
            return;
        }
        if (status != U_BUFFER_OVERFLOW_ERROR) break;
        capacity = len;
    }
    out.resize(base);
    out.append(in);  // never seen: the text as it is rather than nothing
}

}  // namespace quirelle::text
