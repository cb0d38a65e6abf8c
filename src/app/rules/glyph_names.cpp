#include "rules/glyph_names.h"

#include <algorithm>

#include "catalog/ranges.h"
#include "charnames.h"
#include "text.h"
#include "rules/filtering.h"

namespace quirelle::rules {

namespace {

bool is_name(std::string_view text) {
    // Only ASCII can be a name; anything else is decided without decoding twice.
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    return catalog::classify_glyph_query(std::u32string(text.begin(), text.end())) ==
           catalog::GlyphQueryForm::Name;
}

}  // namespace

GlyphSearch resolve_glyph_query(std::string_view text, const charnames::NameIndex* names) {
    GlyphSearch out;
    text = trim(text);
    if (text == GLYPH_HINT) return out;
    if (!names || names->size() == 0 || !is_name(text)) {
        out.cps = catalog::parse_glyph_query(text);
        return out;
    }
    out.name = std::string(text);
    const charnames::Matches m = names->find(text);
    if (m.codepoints.empty()) {
        out.unknown_name = true;
        out.cps = catalog::parse_glyph_query(text);
        return out;
    }
    // Until a name points at one character, the text searches as it always did: "ab" may
    // be letters pasted to look for as much as the start of a name.
    std::size_t first_offer = 0;
    if (m.exact || m.codepoints.size() == 1) {
        out.cps = {static_cast<uint32_t>(m.codepoints[0])};
        out.named = true;
        first_offer = 1;
    } else {
        out.cps = catalog::parse_glyph_query(text);
    }
    // Shorter names first: "arrow" offers the plain arrows before the combining marks and
    // modifier letters that come earlier in code point order.
    std::vector<char32_t> rest(m.codepoints.begin() + static_cast<std::ptrdiff_t>(first_offer),
                               m.codepoints.end());
    std::stable_sort(rest.begin(), rest.end(), [names](char32_t a, char32_t b) {
        return names->name_of(a).size() < names->name_of(b).size();
    });
    const std::size_t offered = std::min(rest.size(), PICK_SHOWN);
    out.offers.assign(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(offered));
    out.more = rest.size() - offered;
    out.more_uncounted = m.more;
    return out;
}

GlyphSearch resolve_glyph_query(std::string_view text) {
    // The names take a tenth of a second to read: only a name query pays for them.
    if (!charnames::names_available() || !is_name(trim(text)))
        return resolve_glyph_query(text, nullptr);
    return resolve_glyph_query(text, &charnames::system_names());
}

std::string glyph_search_hint(const GlyphSearch& s, std::size_t shown) {
    const std::string quoted = "“" + s.name + "”";
    if (s.unknown_name)
        return "No character is named " + quoted + "; looking for its letters instead.\n" +
               glyph_hint_text(s.cps, shown);
    std::string out = glyph_hint_text(s.cps, shown);
    if (s.offers.empty()) return out;
    if (s.named) return out + "\nOthers named " + quoted + ":";
    const std::size_t n = s.offers.size() + s.more;
    return out + "\nOr pick one of " + (s.more_uncounted ? "over " : "") + std::to_string(n) +
           " characters named " + quoted + ":";
}

std::string more_offers_text(const GlyphSearch& s) {
    if (s.more == 0 && !s.more_uncounted) return {};
    return "and " + std::string(s.more_uncounted ? "over " : "") + std::to_string(s.more) +
           " more; type more of the name.";
}

std::string offer_label(char32_t cp, const charnames::NameIndex& names) {
    std::string out = cp_display(cp);
    std::string_view name = names.name_of(cp);
    if (!name.empty()) {
        out += "  ";
        for (char c : name) out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return out;
}

}  // namespace quirelle::rules
