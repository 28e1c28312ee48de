/*
 * Reads, writes, hashes and lists host files with standard streams and std::filesystem. The stream
 * helpers test for errors once, at the end: a stream that failed to open or seek ignores the later
 * steps, so one check covers them all.
 */
#include "tests/support/HostFiles.h"

#include <fstream>
#include <stdexcept>

#include "fixtures/Fnv1aHash.h"

std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path) {
  std::error_code error;
  const uintmax_t size = std::filesystem::file_size(path, error);
  if (error) throw std::runtime_error("cannot read " + path.string() + ": " + error.message());
  return ReadFileRange(path, 0, static_cast<size_t>(size));
}

std::vector<uint8_t> ReadFileRange(const std::filesystem::path& path, uint64_t offset, size_t size) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes(size);
  in.seekg(static_cast<std::streamoff>(offset));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
  // A range that runs past the end of the file sets failbit, so the caller gets an exception and
  // not a buffer padded with zeros.
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return bytes;
}

void WriteFileBytes(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Flushing before the check brings out errors still hidden by buffering, which the destructor
  // would swallow.
  if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

void WriteFileAt(const std::filesystem::path& path, uint64_t offset, std::span<const uint8_t> bytes) {
  // Opening with in as well as out keeps the existing contents and fails for a missing file; out
  // alone would truncate it.
  std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
  out.seekp(static_cast<std::streamoff>(offset));
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) throw std::runtime_error("cannot write into " + path.string());
}

uint64_t FileHash(const std::filesystem::path& path) {
  const std::optional<uint64_t> hash = Fnv1a64OfFile(path.string());
  if (!hash) throw std::runtime_error("cannot hash " + path.string());
  return *hash;
}

std::set<std::string> Listing(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}
