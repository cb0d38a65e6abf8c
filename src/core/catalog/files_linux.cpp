#include "catalog/cache.h"

namespace quirelle::catalog {

void _list_font_folder(const std::string&, std::vector<std::string>&) {}
std::string _dedupe_key(const std::string& path) {
    return path;
}
double _file_mtime(const std::string&) {
    return 0.0;
}

}  // namespace quirelle::catalog
