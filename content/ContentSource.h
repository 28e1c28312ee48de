#pragma once

#include <cstdint>
#include <span>

// Where the bytes of a file come from for a content check: a file already written, or a
// deleted file read from its volume the way recovery would gather it. The check reads the
// file front to back through this alone, so it never writes anything.
class ContentSource {
 public:
  virtual ~ContentSource() = default;
  // The file's length in bytes.
  virtual uint64_t Size() const = 0;
  // Fills buffer with the bytes from offset on; false when they cannot all be read.
  virtual bool Read(uint64_t offset, std::span<uint8_t> buffer) = 0;
};
