#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "format/DirectoryEntry.h"
#include "scan/DeletedEntry.h"
#include "scan/DeletedEntryArray.h"
#include "scan/RecordNames.h"
#include "scan/ScanTreeNodes.h"

// What a directory scan found, as a tree of nodes whose children are contiguous. It
// becomes the record array in one layout, or is handed out one record at a time when the
// records are only to be written out: then no array of full records is ever held.
class ScanTree {
 public:
  using Found = ScanTreeNodes::Found;
  using Node = ScanTreeNodes::Node;
  // The records' nodes in pre-order, each with its record's depth beside it (depths stop
  // well below 65536: deeper directories are not walked), so that the depths can be gone
  // through on their own.
  class PreOrder {
   public:
    void Push(uint32_t node, int32_t depth) {
      nodes_.push_back(node);
      depths_.push_back(static_cast<uint16_t>(depth));
    }
    // Takes back the records from count on.
    void Truncate(size_t count) {
      nodes_.resize(count);
      depths_.resize(count);
    }
    size_t Size() const { return nodes_.size(); }
    uint32_t NodeAt(size_t i) const { return nodes_[i]; }
    int32_t DepthAt(size_t i) const { return depths_[i]; }
    void Reserve(size_t count) {
      nodes_.reserve(count);
      depths_.reserve(count);
    }
    void ShrinkToFit() {
      nodes_.shrink_to_fit();
      depths_.shrink_to_fit();
    }

   private:
    std::vector<uint32_t> nodes_;
    std::vector<uint16_t> depths_;
  };
  // Called with each record and the index it has in the record array.
  using RecordVisitor = std::function<void(int32_t index, const DeletedEntry& record)>;

  ScanTree() = default;
  // nodes[0] is the drive; lostFolders are nodes laid out after the root's children.
  // drive is the drive record as the scan began with it, templateRecord the template as
  // the scan left it and lastDirectory "last D", present when rootLoaded.
  ScanTree(ScanTreeNodes nodes, std::vector<uint32_t> lostFolders, const DeletedEntry& drive,
           const DeletedEntry& templateRecord, const DeletedEntry& lastDirectory, bool rootLoaded);
  // The same with the records' nodes in pre-order as the scan that made the nodes took
  // them, so that they need not be gathered again.
  ScanTree(ScanTreeNodes nodes, std::vector<uint32_t> lostFolders, PreOrder preOrder,
           const DeletedEntry& drive, const DeletedEntry& templateRecord, const DeletedEntry& lastDirectory,
           bool rootLoaded);

  // The records between the drive record and "last D": the found ones not judged empty.
  int32_t RecordCount() const { return recordCount_; }
  // The found record that ForEachRecord hands out at index (1 to RecordCount()), for the
  // judgements made once the whole tree is known.
  Found& FoundAt(int32_t index) { return nodes_[preOrder_.NodeAt(static_cast<size_t>(index - 1))].record; }
  const Found& FoundAt(int32_t index) const {
    return nodes_[preOrder_.NodeAt(static_cast<size_t>(index - 1))].record;
  }
  // A record made "fair" by a favoured claimant of one of its clusters. Few records have
  // one, so they are kept beside the nodes rather than in each.
  struct SharedClusterLoss {
    int32_t index = 0;
    int32_t other = 0;
    uint32_t cluster = 0;
    uint8_t reason = CONDITION_REASON_NONE;
  };
  // Losses are added in ascending order of index, each index once.
  void AddSharedClusterLoss(const SharedClusterLoss& loss);
  // Room for this many losses, so that they are allocated once.
  void ReserveSharedClusterLosses(size_t count) { losses_.reserve(count); }
  // The indices of the records some record names as the claimant it shares a cluster with,
  // ascending, each once: so that a listing can name them without a pass of its own.
  const std::vector<int32_t>& OtherClaimants() const { return otherClaimants_; }
  // Fills entries with the drive record, the records in pre-order and "last D" (when the
  // root was loaded), with room for one more record. Throws std::bad_alloc when memory
  // runs out.
  void LayOut(CDeletedEntryArray& entries) const;
  // Hands out what LayOut would write, in the same order and with the same indices, one
  // record at a time.
  void ForEachRecord(const RecordVisitor& visit) const;

  // One past the last index ForEachRecord hands out.
  int32_t IndexEnd() const { return 1 + recordCount_ + (rootLoaded_ ? 1 : 0); }
  // The depth of the record ForEachRecord hands out at index (below IndexEnd()), without
  // building the record.
  int32_t DepthAt(int32_t index) const;
  // Hands out the records ForEachRecord would with indices in [first, last), the same
  // bytes with the same indices; indices outside [0, IndexEnd()) are left out. Safe to
  // call from several threads at once, so that ranges can be written out side by side.
  void ForEachRecordIn(int32_t first, int32_t last, const RecordVisitor& visit) const;

 private:
  DeletedEntry DriveRecord() const;
  // The record of node, which stands at index.
  DeletedEntry Materialize(uint32_t node, int32_t index) const;
  // Calls emit with every node whose record was not judged empty, in pre-order.
  void Visit(const std::function<void(uint32_t node)>& emit) const;

  ScanTreeNodes nodes_;
  std::vector<uint32_t> lostFolders_;
  DeletedEntry drive_{};
  DeletedEntry template_{};
  DeletedEntry lastDirectory_{};
  bool rootLoaded_ = false;
  int32_t recordCount_ = 0;
  // The record at index i is preOrder_'s element i - 1: 6 bytes a record, so that any
  // range of records can be handed out without walking the tree from its start.
  PreOrder preOrder_;
  std::vector<SharedClusterLoss> losses_;  // by index
  std::vector<int32_t> otherClaimants_;
};
