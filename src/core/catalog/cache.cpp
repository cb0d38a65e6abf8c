#include "catalog/cache.h"

namespace quirelle::catalog {

std::vector<std::string> font_dirs() {
    return {};
}
std::vector<std::string> iter_font_files() {
    return {};
}
FileSignature file_signature(const std::vector<std::string>&) {
    return {};
}
std::optional<CatalogDocument> load_cached_catalog() {
    return std::nullopt;
}
void save_catalog(const CatalogDocument&) {}
std::string to_json(const CatalogDocument&) {
    return "{}";
}
std::string family_record_json(const FamilyRecord&) {
    return "{}";
}
std::string face_record_json(const FaceRecord&) {
    return "{}";
}
std::optional<CatalogDocument> catalog_from_json(std::string_view) {
    return std::nullopt;
}

}  // namespace quirelle::catalog
