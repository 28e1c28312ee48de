#pragma once

#include <cstdint>
#include <vector>

#include "scan/DeletedEntry.h"
#include "scan/DeletedEntryArray.h"
#include "scan/ScanTree.h"

// The records a scan left, by index: from the scan tree kept for output or from the record
// array. Any range of them can be handed out on its own and from several threads at once,
// so that the listing can be written in blocks side by side. Holds no records itself: the
// tree or array must outlive it.
class ScanRecords {
 public:
  ScanRecords() = default;  // no records
  explicit ScanRecords(const ScanTree& tree);
  explicit ScanRecords(const CDeletedEntryArray& entries);

  bool Empty() const { return tree_ == nullptr && entries_ == nullptr; }
  // One past the last index.
  int32_t End() const;
  // The depth of the record at index (below End()), without building the record.
  int32_t DepthAt(int32_t index) const;
  // The indices of the records that some record names as the claimant it shares a cluster
  // with, ascending, each once.
  std::vector<int32_t> OtherClaimants() const;
  // Hands the records with indices in [first, last) to visit, in index order.
  void ForEach(int32_t first, int32_t last, const ScanTree::RecordVisitor& visit) const;

 private:
  const ScanTree* tree_ = nullptr;
  const CDeletedEntryArray* entries_ = nullptr;
};
