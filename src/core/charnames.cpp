#include "charnames.h"

#include <algorithm>
#include <optional>

#include "text.h"

namespace quirelle::charnames {
namespace {

bool is_separator(char c) {
    return c == ' ' || c == '-' || c == '\n';
}

// A query word found at `at` in the arena is a whole word when separators (or the arena's
// ends) stand on both sides; names are separated by '\n', so a word never spans two names.
bool whole_word_at(std::string_view arena, std::size_t at, std::size_t length) {
    return (at == 0 || is_separator(arena[at - 1])) &&
           (at + length == arena.size() || is_separator(arena[at + length]));
}

bool has_word(std::string_view name, std::string_view word) {
    for (std::size_t at = name.find(word); at != std::string_view::npos;
         at = name.find(word, at + 1)) {
        if (whole_word_at(name, at, word.size())) return true;
    }
    return false;
}

struct Query {
    std::vector<std::string> words;
    std::string whole;  // the query as a name would be written: upper case, single spaces
    bool searchable = false;
};

// Unicode names hold only A-Z, 0-9, space and hyphen: anything else in the query means no
// name can match.
Query parse(std::string_view text) {
    Query q;
    std::string word;
    auto end_word = [&] {
        if (!word.empty()) q.words.push_back(std::move(word));
        word.clear();
    };
    for (std::size_t i = 0; i < text.size();) {
        if (std::size_t n = text::space_at(text, i)) {
            end_word();
            if (!q.whole.empty() && q.whole.back() != ' ') q.whole += ' ';
            i += n;
            continue;
        }
        char c = text[i++];
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        if (c == '-') {
            end_word();
        } else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            word += c;
        } else {
            return {};
        }
        q.whole += c;
    }
    end_word();
    if (!q.whole.empty() && q.whole.back() == ' ') q.whole.pop_back();
    q.searchable = !q.words.empty();
    return q;
}

}  // namespace

NameIndex::NameIndex(std::vector<std::pair<char32_t, std::string>> names) {
    std::stable_sort(names.begin(), names.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    names.erase(std::unique(names.begin(), names.end()), names.end());
    std::size_t bytes = 0;
    for (const auto& [cp, name] : names) bytes += name.size() + 1;
    arena_.reserve(bytes + 1);
    arena_ += '\n';
    starts_.reserve(names.size());
    cps_.reserve(names.size());
    for (const auto& [cp, name] : names) {
        if (name.empty() || name.find('\n') != std::string::npos) continue;
        starts_.push_back(uint32_t(arena_.size()));
        cps_.push_back(cp);
        arena_ += name;
        arena_ += '\n';
    }
}

std::string_view NameIndex::entry(std::size_t i) const {
    std::size_t end = (i + 1 < starts_.size() ? starts_[i + 1] : arena_.size()) - 1;
    return std::string_view(arena_).substr(starts_[i], end - starts_[i]);
}

std::string_view NameIndex::name_of(char32_t cp) const {
    auto it = std::lower_bound(cps_.begin(), cps_.end(), cp);
    if (it == cps_.end() || *it != cp) return {};
    return entry(std::size_t(it - cps_.begin()));
}

Matches NameIndex::find(std::string_view text, std::size_t limit) const {
    Matches out;
    const Query q = parse(text);
    if (!q.searchable || limit == 0) return out;
    const std::string_view arena(arena_);
    auto entry_at = [&](std::size_t at) {
        return std::size_t(std::upper_bound(starts_.begin(), starts_.end(), uint32_t(at)) -
                           starts_.begin()) -
               1;
    };

    // The whole name, looked up on its own so that the walk below may stop at the limit.
    std::optional<char32_t> exact;
    const std::string key = q.whole + '\n';
    for (std::size_t at = arena.find(key); at != std::string_view::npos;
         at = arena.find(key, at + 1)) {
        if (arena[at - 1] == '\n') {
            exact = cps_[entry_at(at)];
            break;
        }
    }
    if (exact) out.codepoints.push_back(*exact);

    // Walk the arena for the longest word (the rarest, as a rule) and check the rest only
    // in the names where it stands as a whole word. Names are in code point order, so the
    // matches come out in that order, a character's second name right after its first.
    const std::string& anchor = *std::max_element(
        q.words.begin(), q.words.end(),
        [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
    std::size_t last_entry = std::size_t(-1);
    for (std::size_t at = arena.find(anchor); at != std::string_view::npos;
         at = arena.find(anchor, at + 1)) {
        if (!whole_word_at(arena, at, anchor.size())) continue;
        const std::size_t i = entry_at(at);
        if (i == last_entry) continue;
        last_entry = i;
        const char32_t cp = cps_[i];
        if (cp == exact || (!out.codepoints.empty() && out.codepoints.back() == cp)) continue;
        const std::string_view name = entry(i);
        if (!std::all_of(q.words.begin(), q.words.end(),
                         [&](const std::string& w) { return has_word(name, w); }))
            continue;
        if (out.codepoints.size() == limit) {
            out.more = true;
            break;
        }
        out.codepoints.push_back(cp);
    }
    out.exact = exact.has_value();
    return out;
}

const NameIndex& system_names() {
    static const NameIndex index(load_system_names());
    return index;
}

}  // namespace quirelle::charnames
