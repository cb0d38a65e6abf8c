#include "catalog/license.h"

namespace quirelle::catalog {

const std::array<LicensePattern, 7> LICENSE_PATTERNS = {};

LicenseMatch classify_license(std::string_view, std::string_view) {
    return {"none", ""};
}

}  // namespace quirelle::catalog
