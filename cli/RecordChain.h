#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The records a record path is made of, followed by depth alone: the current record's
// ancestor directories and the record itself, as RecordPaths joins them. Cheap enough to
// run over every record ahead of the writers, so that a range of records can start its path
// walk mid-way from the chain of the record before it.
class RecordChain {
 public:
  // Moves to the record at index (indices must come in increasing order) and returns how
  // many records of the previous chain stay in front of it (0 for the drive record and the
  // sentinels, which end the chain).
  size_t Visit(int32_t index, int32_t depth);
  // The record indices of the chain, the root's entry first, the current record last.
  const std::vector<int32_t>& Indices() const { return indices_; }

 private:
  std::vector<int32_t> indices_;  // indices_[d - 1]: the last record kept at level d
};
