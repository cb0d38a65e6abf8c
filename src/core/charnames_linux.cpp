#include <unicode/uchar.h>

#include "charnames.h"

namespace quirelle::charnames {
namespace {

UBool add_name(void* context, UChar32 cp, UCharNameChoice, const char* name, int32_t length) {
    static_cast<std::vector<std::pair<char32_t, std::string>>*>(context)->emplace_back(
        char32_t(cp), std::string(name, std::size_t(length)));
    return true;
}

}  // namespace

bool names_available() {
    return true;
}

// ICU's names (algorithmic ones such as "CJK UNIFIED IDEOGRAPH-4E00" included) and its name
// corrections (U_CHAR_NAME_ALIAS: "LATIN CAPITAL LETTER GHA" for U+01A2), so that both the
// printed and the corrected name find a character. Control characters have neither.
std::vector<std::pair<char32_t, std::string>> load_system_names() {
    std::vector<std::pair<char32_t, std::string>> names;
    names.reserve(160000);
    for (UCharNameChoice choice : {U_UNICODE_CHAR_NAME, U_CHAR_NAME_ALIAS}) {
        UErrorCode status = U_ZERO_ERROR;
        u_enumCharNames(0, UCHAR_MAX_VALUE + 1, add_name, &names, choice, &status);
    }
    return names;
}

}  // namespace quirelle::charnames
