#include "cli/ScanRecords.h"

#include <algorithm>

ScanRecords::ScanRecords(const ScanTree& tree) : tree_(&tree) {}

ScanRecords::ScanRecords(const CDeletedEntryArray& entries) : entries_(&entries) {}

int32_t ScanRecords::End() const {
  if (tree_ != nullptr) return tree_->IndexEnd();
  return entries_ != nullptr ? entries_->GetSize() : 0;
}

int32_t ScanRecords::DepthAt(int32_t index) const {
  return tree_ != nullptr ? tree_->DepthAt(index) : (*entries_)[index].depth;
}

std::vector<int32_t> ScanRecords::OtherClaimants() const {
  if (tree_ != nullptr) return tree_->OtherClaimants();
  std::vector<int32_t> others;
  if (entries_ == nullptr) return others;
  for (int32_t i = 0; i < entries_->GetSize(); ++i) {
    const DeletedEntry& record = (*entries_)[i];
    if (record.conditionReason != CONDITION_REASON_NONE) others.push_back(record.otherClaimant);
  }
  std::sort(others.begin(), others.end());
  others.erase(std::unique(others.begin(), others.end()), others.end());
  return others;
}

void ScanRecords::ForEach(int32_t first, int32_t last, const ScanTree::RecordVisitor& visit) const {
  if (tree_ != nullptr) {
    tree_->ForEachRecordIn(first, last, visit);
    return;
  }
  if (entries_ == nullptr) return;
  // Clamps to the array: asking for [-1, 600) of 500 records visits 0 to 499.
  const int32_t end = std::min(last, entries_->GetSize());
  for (int32_t i = std::max(first, 0); i < end; ++i) visit(i, (*entries_)[i]);
}
