// The cache reader on arbitrary bytes: it must never crash, and whatever it accepts must
// write back to a text that reads back to the same document.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "catalog/cache.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quirelle::catalog;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // The facts sidecar, under the key of no files: whatever it accepts writes back alike.
    if (const auto facts = facts_from_json(text, {})) {
        const auto back = facts_from_json(facts_to_json(*facts, {}), {});
        if (!back || *back != *facts) std::abort();
    }
    const auto doc = catalog_from_json(text);
    if (!doc) return 0;
    const std::string again = to_json(*doc);
    const auto back = catalog_from_json(again);
    if (!back) std::abort();
    // NaN cannot survive (JSON has none), and -0.0 == 0.0; compare the written forms.
    if (to_json(*back) != again) std::abort();
    return 0;
}
