#pragma once
// Positional reads of a font file, the platform half of the font reader.

#include <cstddef>
#include <cstdint>
#include <string>

namespace quirelle::catalog::fontio {

struct File;

// Opens for reading (sharing with writers and deleters); nullptr when it cannot be opened.
File* open(const std::string& path, uint64_t& size);
// Reads exactly `length` bytes at `offset`; false on an error or a short read.
bool read_at(File* file, uint64_t offset, char* out, size_t length);
void close(File* file);

}  // namespace quirelle::catalog::fontio
