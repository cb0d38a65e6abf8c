#include "registry.h"
#include "system_font.h"
#include "text.h"

namespace quirelle::system_font {

std::optional<std::string> file_for(const std::string&, const catalog::FaceRef& face) {
    try {
        // GDI picks a face by its full name, and the registry names each file by it.
        const auto names = registry::name_index();
        const auto it = names.find(text::lower(face.full_name));
        if (it == names.end()) return std::nullopt;
        return it->second.path;
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace quirelle::system_font
