#pragma once

#include <cstdint>
#include <span>

#include "content/ContentSource.h"

// A file already written, read through a descriptor the caller opened (read-only, and
// without following a link) and keeps open while the check runs.
class FileContentSource : public ContentSource {
 public:
  explicit FileContentSource(int descriptor);
  uint64_t Size() const override { return size_; }
  bool Read(uint64_t offset, std::span<uint8_t> buffer) override;

 private:
  int descriptor_;
  uint64_t size_ = 0;
};
