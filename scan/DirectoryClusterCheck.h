#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "format/ClusterMap.h"

// What one cluster's slots tell about its place in a directory, for linking it to others.
struct DirectoryClusterReading {
  bool isFirstCluster = false;       // starts with "." naming the cluster and ".."
  bool full = false;                 // no end-of-directory slot
  bool hasTrailingName = false;      // ends in long-name slots without their short entry
  uint8_t trailingChecksum = 0;
  bool hasLeadingChecksum = false;   // slot 0 gives the checksum of a name it belongs to
  uint8_t leadingChecksum = 0;
  bool leadingDeletedShort = false;  // slot 0 a deleted short entry
  bool leadingNameContinues = false; // slot 0 a live long-name slot that does not start a name
  uint32_t dotDot = 0;               // first clusters: the ".." entry's cluster
  uint32_t allocationEnd = 0;        // first cluster after the data of the last entry
  std::vector<uint32_t> subdirectories;  // first clusters of the subdirectories it names
};

// The test of whether a cluster read from free space is a cluster of a directory: a run
// of plausible slots (long names with their short entries, checksums matching, short
// names of bytes DOS allows, dates and sizes that pass the plausibility test), ended by
// an end-of-directory slot with nothing behind it or running on to the cluster's end.
class DirectoryClusterCheck {
 public:
  explicit DirectoryClusterCheck(const ClusterMap& clusters);

  // True when the bytes of cluster c are a run of plausible directory slots; reading gets
  // what they tell (its content is unspecified when the result is false).
  bool Classify(uint32_t c, std::span<const uint8_t> cluster, DirectoryClusterReading& reading) const;

 private:
  // The state of the walk over one cluster's slots.
  struct Walk;

  // Each takes one slot of its kind; false when the slot rules the cluster out.
  bool TakeLongNameSlot(Walk& walk, size_t slot, std::span<const uint8_t> entry) const;
  bool TakeShortEntry(Walk& walk, size_t slot, std::span<const uint8_t> entry) const;
  // "." and "..": only the first two slots of a directory's first cluster, "." naming it.
  bool TakeDotEntry(Walk& walk, size_t slot, std::span<const uint8_t> entry) const;
  // The short entry that ends a run of long-name slots must be the one they name.
  static bool EndsNameRun(const Walk& walk, size_t slot, std::span<const uint8_t> entry);
  // Where the entry's data ends and which subdirectory it names.
  void TakeExtent(Walk& walk, std::span<const uint8_t> entry) const;
  // The checks on the cluster as a whole, once every slot passed.
  static bool Finish(const Walk& walk);

  const ClusterMap& clusters_;
};
