#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "scan/DeletedEntry.h"

// The growable array of records a scanner owns. Its order is the directory tree in
// pre-order; records are addressed by index, since insertions move the block.
class CDeletedEntryArray {
 public:
  CDeletedEntryArray() = default;
  virtual ~CDeletedEntryArray();
  CDeletedEntryArray(const CDeletedEntryArray&) = delete;
  CDeletedEntryArray& operator=(const CDeletedEntryArray&) = delete;

  // New size 0 frees the block. Otherwise records added at the end are zero-filled and
  // the block grows only when newSize exceeds the capacity. A step other than -1
  // replaces growBy. False when memory runs out (the array is then unchanged).
  [[nodiscard]] bool SetSize(int32_t newSize, int32_t growStep = -1);
  // Like SetSize, but records added at the end are left unwritten: for a caller that
  // writes every one of them whole at once. spare more records fit before the block must
  // grow again. False when memory runs out (the array is then unchanged).
  [[nodiscard]] bool SetSizeForOverwrite(int32_t newSize, int32_t spare = 0);
  // Inserts record at index (past the end: the gap is zero-filled). False when memory
  // runs out or index is negative.
  [[nodiscard]] bool InsertAt(int32_t index, const DeletedEntry& record);
  // Removes the record at index; records behind move down. The block is kept.
  void RemoveAt(int32_t index);

  // Element access, valid until the next insertion. index must be below GetSize().
  DeletedEntry& operator[](int32_t index);
  const DeletedEntry& operator[](int32_t index) const;

  int32_t GetSize() const { return size; }
  int32_t GetCapacity() const { return capacity; }
  std::span<const DeletedEntry> Records() const;

  // Size followed by the records as raw bytes, and back.
  virtual std::vector<uint8_t> Serialize() const;
  [[nodiscard]] virtual bool Deserialize(std::span<const uint8_t> bytes);

 private:
  // The block is malloc'ed, so that growing it can copy records as bytes.
  struct BlockFree {
    void operator()(DeletedEntry* block) const;
  };
  std::unique_ptr<DeletedEntry, BlockFree> data;
  int32_t size = 0;
  int32_t capacity = 0;
  int32_t growBy = 0;
};
