#include "rules/folded_keys.h"

#include "rules/filtering.h"

namespace quirelle::rules {

namespace {

unsigned char fold(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 'A' && u <= 'Z' ? static_cast<unsigned char>(u + ('a' - 'A')) : u;
}

}  // namespace

std::size_t FoldedHash::operator()(std::string_view key) const {
    std::size_t hash = 14695981039346656037ULL;  // FNV-1a
    for (const char c : key) {
        hash ^= fold(c);
        hash *= 1099511628211ULL;
    }
    return hash;
}

bool FoldedEqual::operator()(std::string_view a, std::string_view b) const {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i])) return false;
    return true;
}

std::string_view FoldedKeys::key(std::string_view name) {
    for (const char c : name)
        // A name beyond ASCII may lower to other letters (even to ASCII ones, as the Kelvin
        // sign does): it is keyed by its lowered form, in which ASCII folding changes nothing.
        if (static_cast<unsigned char>(c) >= 0x80) return lowered_.emplace_back(lower(name));
    return name;
}

}  // namespace quirelle::rules
