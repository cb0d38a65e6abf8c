#pragma once
// Shared by the halves of installing (install.cpp, install_collect.cpp).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quirelle::install {

// A 64-bit FNV-1a of the bytes: tells a file that changed after it was reviewed.
std::uint64_t digest_of(std::string_view bytes);

// The whole file; nothing when it cannot be read or is larger than MAX_FONT_BYTES.
std::optional<std::string> read_bytes(const std::string& path);

// The bytes of member `index` of the zip archive, read again: nothing when the archive
// cannot be read, the member no longer carries that name, or it unpacks to more than
// `limit` bytes.
std::optional<std::string> read_member(const std::string& archive, std::uint64_t index,
                                       const std::string& name, std::uint64_t limit);

}  // namespace quirelle::install
