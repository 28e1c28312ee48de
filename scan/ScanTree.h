#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "format/DirectoryEntry.h"
#include "scan/DeletedEntry.h"
#include "scan/DeletedEntryArray.h"
#include "scan/RecordNames.h"

// What a directory scan found, as a tree of nodes whose children are contiguous. It
// becomes the record array in one layout, or is handed out one record at a time when the
// records are only to be written out: then no array of full records is ever held.
class ScanTree {
 public:
  // What a record holds beyond the template's constant fields: a found entry costs a
  // third of a full record.
  struct Found {
    RecordNames::Ref name;
    std::array<uint8_t, DIR_ENTRY_SIZE> rawEntry{};
    bool hasRawEntry = false;
    uint8_t attributes = 0;
    uint8_t condition = 0;
    uint32_t startCluster = 0;
    uint32_t startSector = 0;
    uint32_t fileSize = 0;
    int32_t depth = 0;
    int32_t kind = 0;
    int32_t holdsDeleted = 0;
    int32_t isEmpty = 0;
    int32_t inFixedRoot = 0;
    uint32_t dirStartSector = 0;
    uint32_t dirStartCluster = 0;
    int32_t inDeletedDir = 0;
  };
  struct Node {
    Found record;
    uint32_t firstChild = 0;
    uint32_t childCount = 0;
  };
  // Called with each record and the index it has in the record array.
  using RecordVisitor = std::function<void(int32_t index, const DeletedEntry& record)>;

  ScanTree() = default;
  // nodes[0] is the drive, names hold the nodes' names; lostFolders are nodes laid out
  // after the root's children.
  // drive is the drive record as the scan began with it, templateRecord the template as
  // the scan left it and lastDirectory "last D", present when rootLoaded.
  ScanTree(std::deque<Node> nodes, RecordNames names, std::vector<uint32_t> lostFolders, const DeletedEntry& drive,
           const DeletedEntry& templateRecord, const DeletedEntry& lastDirectory, bool rootLoaded);

  // The records between the drive record and "last D": the found ones not judged empty.
  int32_t RecordCount() const { return recordCount_; }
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
  DeletedEntry Materialize(const Found& found) const;
  // Calls emit with the node index of every record not judged empty, in pre-order.
  void Visit(const std::function<void(uint32_t node)>& emit) const;

  std::deque<Node> nodes_;
  RecordNames names_;
  std::vector<uint32_t> lostFolders_;
  DeletedEntry drive_{};
  DeletedEntry template_{};
  DeletedEntry lastDirectory_{};
  bool rootLoaded_ = false;
  int32_t recordCount_ = 0;
  // preOrder_[i - 1]: the node of the record at index i; 4 bytes a record, so that any
  // range can be handed out without walking the tree from its start.
  std::vector<uint32_t> preOrder_;
};
