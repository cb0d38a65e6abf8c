#pragma once
// Merge of the scanned file families with the system's families, and the registry rescue.

#include <map>
#include <string>
#include <vector>

#include "catalog/records.h"
#include "gdi.h"

namespace quirelle::catalog {

std::map<std::string, std::string> gdi_hints(const gdi::SystemFamilyMap& system);
std::vector<FamilyRecord> merge_with_gdi(std::vector<FamilyRecord> file_families,
                                          const gdi::SystemFamilyMap& system);
FamilyRecord family_from_gdi(const gdi::SystemFamily& system, const FamilyRecord* match);
FamilyRecord family_from_gdi(const gdi::SystemFamily& system, FamilyRecord&& match);
void fill_from_registry(std::vector<FamilyRecord>& families, const std::vector<FaceRecord>& faces);

}  // namespace quirelle::catalog
