#pragma once
// Internals of activation, exposed for the tests.

#include <string>
#include <vector>

#include "activation.h"

namespace quirelle::activation {

// Absolute and lexically normal, without a trailing separator; empty for a path that
// cannot be made absolute.
std::string absolute_path(const std::string& path);
// Valid UTF-8 without control characters: what a configuration file or a registry value
// can carry back unchanged.
bool usable_path(const std::string& path);
// The key paths are compared by: the path itself, lower-cased on Windows.
std::string path_key(const std::string& path);
// The path lies inside the folder (whole components; the folder itself does not count).
bool inside(const std::string& path, const std::string& folder);

// Linux configuration file.
struct ConfEntries {
    std::vector<std::string> folders;      // <dir> other than the link folder
    std::vector<std::string> deactivated;  // <rejectfont> files
    bool foreign = false;                  // it holds something this program does not write
};
// The file's text: folders, then the link folder, then the deactivated files.
std::string conf_text(const std::vector<std::string>& folders, const std::string& link_folder,
                      const std::vector<std::string>& deactivated);
// What the text says, as far as it has the form conf_text writes; everything else makes it
// foreign and is left out.
ConfEntries read_conf_text(const std::string& text, const std::string& link_folder);
// Text for an XML element's content or attribute.
std::string xml_escaped(const std::string& text);
// The file name of the link to an activated file: unique per path, readable.
std::string link_name(const std::string& path);

}  // namespace quirelle::activation
