#pragma once
// Which file the system itself uses for a face of a family, where several files offer it.

#include <optional>
#include <string>

#include "catalog/records.h"

namespace quirelle::system_font {

// The file the system draws `family` in the face's style with. Linux: fontconfig's best
// match for the family and style (nothing when it would substitute another family);
// Windows: the registry's file for the face's full name. Nothing when the system has none;
// never throws.
std::optional<std::string> file_for(const std::string& family, const catalog::FaceRef& face);

}  // namespace quirelle::system_font
