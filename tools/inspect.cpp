// quirelle-inspect PATH... [--families] [--quiet] [--threads N]
// Reads the faces of the given font files and folders (walked, catalogued extensions only)
// and prints one FaceRecord per line as JSON, in the cache file's value forms. --families
// prints the grouped families instead; --quiet prints only "N files, M faces".
// No system families are consulted, so categories come from the files alone.

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "catalog/cache.h"
#include "catalog/scan.h"
#include "walk.h"

namespace fs = std::filesystem;
using namespace quirelle::catalog;

namespace {

void collect(const fs::path& arg, std::vector<std::string>& out) {
    std::error_code ec;
    if (!fs::is_directory(arg, ec)) {
        out.push_back(arg.string());
        return;
    }
    quirelle::walk::Options options;
    options.accept = quirelle::walk::has_font_extension;
    std::vector<std::string> found = quirelle::walk::files(arg.string(), options).files;
    std::sort(found.begin(), found.end());
    out.insert(out.end(), found.begin(), found.end());
}

constexpr const char* kUsage =
    "usage: quirelle-inspect [--families] [--quiet] [--threads N] PATH...\n";

// Bad arguments: say what is wrong, then how to call.
int usage_error(const std::string& message) {
    std::fprintf(stderr, "quirelle-inspect: %s\n%s", message.c_str(), kUsage);
    return 2;
}

// A whole number in decimal digits and nothing else; 0 means one thread per core.
std::optional<unsigned> thread_count(std::string_view text) {
    unsigned n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    bool families = false, quiet = false;
    unsigned threads = 0;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--families") {
            families = true;
        } else if (arg == "--quiet") {
            quiet = true;
        } else if (arg == "--threads") {
            if (i + 1 == argc) return usage_error("--threads needs a number");
            const std::string value = argv[++i];
            const std::optional<unsigned> n = thread_count(value);
            if (!n) return usage_error("--threads needs a whole number, not '" + value + "'");
            threads = *n;
        } else if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg.starts_with("--")) {
            return usage_error("unknown option " + arg);
        } else {
            collect(arg, files);
        }
    }
    if (files.empty()) return usage_error("no font files or folders given");

    try {
        std::vector<FaceRecord> faces = read_files(files, {}, {}, threads);
        if (quiet) {
            std::printf("%zu files, %zu faces\n", files.size(), faces.size());
            return 0;
        }
        std::string out;
        if (families) {
            for (const auto& family : group_families(faces))
                out += family_record_json(family) + "\n";
        } else {
            for (const auto& face : faces) out += face_record_json(face) + "\n";
        }
        std::fwrite(out.data(), 1, out.size(), stdout);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quirelle-inspect: %s\n", e.what());
        return 1;
    }
    return 0;
}
