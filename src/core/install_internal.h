#pragma once
// Shared by the halves of installing (install.cpp, install_collect.cpp).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quirelle::install {

// A 64-bit FNV-1a of the bytes: tells a file that changed after it was reviewed.
std::uint64_t digest_of(std::string_view bytes);

// The whole file; nothing when it cannot be read.
std::optional<std::string> read_bytes(const std::string& path);

}  // namespace quirelle::install
