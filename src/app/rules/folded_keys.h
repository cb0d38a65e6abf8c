#pragma once
// Names looked up in their comparison form (text::lower) without a
// lowered copy of each: a library's tens of thousands of names are nearly all ASCII, and
// those are hashed and compared with their letters folded as they are read. Only the others
// are lowered, once each, into the keys' own store.

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace quirelle::rules {

// Hash and equality of keys made by FoldedKeys::key: ASCII letters compare without case.
struct FoldedHash {
    std::size_t operator()(std::string_view key) const;
};
struct FoldedEqual {
    bool operator()(std::string_view a, std::string_view b) const;
};

template <class Value>
using FoldedMap = std::unordered_map<std::string_view, Value, FoldedHash, FoldedEqual>;
using FoldedSet = std::unordered_set<std::string_view, FoldedHash, FoldedEqual>;

class FoldedKeys {
public:
    // The key of `name`: the name itself when it is ASCII, else its lowered form kept here.
    // Two names have equal keys (by FoldedEqual) exactly when their comparison forms are
    // equal. A key may view `name`, which must then outlive the map or set that holds it and
    // stay as it is.
    std::string_view key(std::string_view name);

private:
    std::deque<std::string> lowered_;
};

}  // namespace quirelle::rules
