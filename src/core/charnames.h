#pragma once
// Characters by their Unicode names: the glyph box's name form ("snowman", "greek small
// letter alpha"). The names come from the platform's Unicode data, never from a table of
// our own; the matching rules are platform-neutral.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quirelle::charnames {

inline constexpr std::size_t MATCH_LIMIT = 200;

struct Matches {
    // The character whose whole name is the query first, then code point order.
    std::vector<char32_t> codepoints;
    bool exact = false;  // codepoints[0] is that whole-name match
    bool more = false;   // more characters matched than the limit let through
};

// A searchable list of character names. Names are Unicode's: upper-case ASCII letters,
// digits, spaces and hyphens. A code point may have several (its name and its corrections).
class NameIndex {
public:
    // Any order; a code point listed twice with one name counts once.
    explicit NameIndex(std::vector<std::pair<char32_t, std::string>> names);

    // Code points whose name contains every word of the query as a whole word, letter case
    // ignored. Words are split at white space and hyphens, on both sides, so "pointing" finds
    // "LEFT-POINTING". A query with no words, or with a character no name can hold, finds
    // nothing.
    Matches find(std::string_view query, std::size_t limit = MATCH_LIMIT) const;

    // The first name listed for the code point; empty when it has none.
    std::string_view name_of(char32_t cp) const;
    std::size_t size() const { return cps_.size(); }

private:
    std::string_view entry(std::size_t i) const;

    std::string arena_;             // '\n', then every name followed by '\n', in code point order
    std::vector<uint32_t> starts_;  // where each name begins in arena_
    std::vector<char32_t> cps_;     // the code point of each name
};

// The platform's names, read once on first use (ICU's name data takes about a tenth of a
// second to walk; a search of the index then takes a millisecond or two). Safe to call
// first from any thread. Empty where the platform has no name data.
const NameIndex& system_names();

// Whether this build has character names at all (the window hides the name form if not).
bool names_available();

// Platform half: every (code point, name) pair the platform knows, names and name
// corrections both; empty when it has none.
std::vector<std::pair<char32_t, std::string>> load_system_names();

}  // namespace quirelle::charnames
