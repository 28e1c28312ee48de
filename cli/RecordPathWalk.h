#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/RecordChain.h"
#include "scan/DeletedEntry.h"

// Record paths built as the records go by in array order. Only the path of the current
// record and its ancestors is held, so memory follows the depth of the tree, never the
// number of records: a deep tree with thousands of files prints in constant memory.
class RecordPathWalk {
 public:
  // Moves to the record at index (indices must come in increasing order) and returns its
  // path as RecordPaths gives it; "" for the drive record and the sentinels.
  const std::string& Visit(int32_t index, const DeletedEntry& record);
  const std::string& Path() const { return path_; }
  // The record indices of the current record's ancestor directories, the root's entries
  // first (the drive record not included), and the record itself last.
  const std::vector<int32_t>& Chain() const { return chain_.Indices(); }

 private:
  std::string path_;
  std::vector<size_t> ends_;  // ends_[d - 1]: length of path_ up to the record at level d
  RecordChain chain_;
};
