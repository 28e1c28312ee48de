#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "format/DirectoryEntry.h"
#include "scan/DeletedEntry.h"
#include "scan/RecordNames.h"

// The nodes of a scan tree, kept in the blocks the directory walks made them in (a walk's
// children are one block, with their names), so that taking a walk into the tree copies
// none of its records. Nodes are numbered in the order their blocks were added, which keeps
// every directory's children contiguous.
class ScanTreeNodes {
 public:
  // What a record holds beyond the template's constant fields: a found entry costs a
  // third of a full record.
  struct Found {
    RecordNames::Ref name;
    std::array<uint8_t, DIR_ENTRY_SIZE> rawEntry{};
    bool hasRawEntry = false;
    uint8_t attributes = 0;
    uint8_t condition = 0;
    uint8_t firstLetter = FIRST_LETTER_AS_FOUND;  // in what would be padding: nodes stay small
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

  // Adds the nodes of one block, whose records' names are in names; they take the next
  // numbers. Returns the first one's. Throws std::bad_alloc when memory runs out.
  uint32_t AddBlock(std::vector<Node> nodes, RecordNames names);

  // What an exFAT record holds beyond a FAT one, kept beside the nodes: a FAT scan sets
  // none, and its nodes carry no room for it.
  struct ExFatExtra {
    uint64_t dataLength = 0;
    uint64_t validDataLength = 0;
    uint32_t flags = 0;  // RECORD_EXFAT_* bits
  };
  void SetExFatExtra(uint32_t index, const ExFatExtra& extra) {
    if (exFatExtras_.size() <= index) exFatExtras_.resize(size_t{index} + 1);
    exFatExtras_[index] = extra;
  }
  ExFatExtra ExFatExtraOf(uint32_t index) const {
    return index < exFatExtras_.size() ? exFatExtras_[index] : ExFatExtra{};
  }

  Node& operator[](uint32_t index);
  const Node& operator[](uint32_t index) const;
  // The name of the node's record.
  std::string_view Name(uint32_t index) const;
  uint32_t size() const { return static_cast<uint32_t>(where_.size()); }
  bool empty() const { return where_.empty(); }

 private:
  struct Block {
    std::vector<Node> nodes;
    RecordNames names;
  };
  struct Place {
    uint32_t block = 0;
    uint32_t offset = 0;
  };

  // A block's nodes stay where they are when blocks are added: only the vectors move.
  std::vector<Block> blocks_;
  std::vector<Place> where_;
  std::vector<ExFatExtra> exFatExtras_;  // by node; empty on FAT
};
