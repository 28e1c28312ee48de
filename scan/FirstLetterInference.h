#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "format/DirectoryEntry.h"

// The first letter of a deleted 8.3 name whose long name is gone, taken from the names
// beside it in its directory. Cameras write 8.3 names only (IMG_0217.JPG beside
// IMG_0216.JPG): where the directory's other names share the rest of the deleted one's
// pattern, the letter they agree on is the one the deletion overwrote. A pattern is the
// camera-folder rule's four-character prefix and four digits, or the same prefix and
// extension. Too few names, or names that disagree, give no letter.
class FirstLetterInference {
 public:
  // At least this many names must agree on the letter.
  static constexpr size_t kAgreeingNames = 2;

  // A name of the directory whose first letter is known: a live entry's, or a deleted
  // one's restored from its long-name slot. name11 is the 11 bytes of the 8.3 name.
  void AddNeighbour(std::span<const uint8_t> name11);
  bool Empty() const { return neighbours_.empty(); }
  // The OEM letter for the deleted name11 (its first byte lost), when the neighbours that
  // share its pattern agree on one.
  std::optional<uint8_t> LetterFor(std::span<const uint8_t> name11) const;

 private:
  std::vector<std::array<uint8_t, DIR_NAME_LENGTH>> neighbours_;
};
