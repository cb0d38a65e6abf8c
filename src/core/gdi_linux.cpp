// PLACEHOLDER (replaced by the fontconfig enumeration)
#include "gdi.h"
namespace quirelle::gdi {
SystemFamilyMap family_categories() { return {}; }
}
