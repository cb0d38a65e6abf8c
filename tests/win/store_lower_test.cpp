// The store's Unicode lower-casing as Windows does it (the invariant locale).

#include <gtest/gtest.h>

#include "store.h"

namespace quirelle::store {
namespace {

TEST(LowerUnicodeWindows, SameAsOnLinux) {
    EXPECT_EQ(_lower_unicode("ABC \u00c9\u0394\u0416 x"), "abc \u00e9\u03b4\u0436 x");
    EXPECT_EQ(_lower_unicode(""), "");
}

}  // namespace
}  // namespace quirelle::store
