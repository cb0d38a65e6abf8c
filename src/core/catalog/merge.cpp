// PLACEHOLDER (replaced by the real merge)
#include "catalog/merge.h"
namespace quirelle::catalog {
std::map<std::string, std::string> _gdi_hints(const gdi::SystemFamilyMap&) { return {}; }
std::vector<FamilyRecord> _merge_with_gdi(const std::vector<FamilyRecord>& file_families,
                                          const gdi::SystemFamilyMap&) {
    return file_families;
}
FamilyRecord _family_from_gdi(const gdi::SystemFamily& system, const FamilyRecord*) {
    FamilyRecord r;
    r.name = system.name;
    r.category = system.category;
    return r;
}
void _fill_from_registry(std::vector<FamilyRecord>&, const std::vector<FaceRecord>&) {}
}  // namespace quirelle::catalog
