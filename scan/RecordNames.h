#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

// The names of a scan's found records, end to end in one block: a record holds where its
// name stands instead of a string of its own, so a scan of many records makes no heap block
// per name and frees them all at once.
class RecordNames {
 public:
  struct Ref {
    uint32_t offset = 0;
    uint32_t length = 0;
  };

  // Keeps a copy of name. Throws std::bad_alloc when memory runs out or the names no longer
  // fit 32-bit offsets, as any record that cannot be added ends the scan.
  Ref Add(std::string_view name);
  std::string_view View(Ref ref) const;
  // Drops every name, keeping the room they took.
  void Clear() { chars_.clear(); }

 private:
  std::vector<char> chars_;
};
