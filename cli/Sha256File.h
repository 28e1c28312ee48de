#pragma once

#include <cstdint>
#include <string>

// The SHA-256 of what a file holds, read through fd from offset 0 to its end, as 64
// lowercase hex digits; "" when it cannot be read. bytes gets the number of bytes hashed.
std::string Sha256OfFile(int fd, uint64_t& bytes);
