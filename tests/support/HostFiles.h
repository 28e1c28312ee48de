#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <span>
#include <string>
#include <vector>

// Host files as tests make and check them. Each throws std::runtime_error naming the file
// when it cannot be used, so that a test never goes on with bytes it did not get.

std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path);
std::vector<uint8_t> ReadFileRange(const std::filesystem::path& path, uint64_t offset, size_t size);
// Creates or replaces the file with exactly these bytes.
void WriteFileBytes(const std::filesystem::path& path, std::span<const uint8_t> bytes);
// Writes bytes at offset into an existing file, leaving the rest as it is.
void WriteFileAt(const std::filesystem::path& path, uint64_t offset, std::span<const uint8_t> bytes);
// FNV-1a 64 of the whole file: tells whether anything changed it.
uint64_t FileHash(const std::filesystem::path& path);
// The names directly in a directory.
std::set<std::string> Listing(const std::filesystem::path& dir);
