/*
 * Keeps the records in one malloc'ed block, of which the first size records are in use and the
 * rest up to capacity is spare room with undefined content. Insertion grows through SetSize, which
 * zeroes what it adds; Deserialize also sizes the array through it before copying the bytes in.
 */
#include "scan/DeletedEntryArray.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "format/LittleEndian.h"

namespace {
constexpr int32_t kMinGrowStep = 4;
constexpr int32_t kMaxGrowStep = 1024;
}  // namespace

void CDeletedEntryArray::BlockFree::operator()(DeletedEntry* block) const { std::free(block); }

CDeletedEntryArray::~CDeletedEntryArray() = default;

bool CDeletedEntryArray::SetSize(int32_t newSize, int32_t growStep) {
  if (newSize < 0) return false;
  if (growStep != -1) growBy = growStep;
  if (newSize == 0) {
    data.reset();
    size = 0;
    capacity = 0;
    return true;
  }
  if (data == nullptr) {
    // The first block has exactly the requested room.
    auto* block = static_cast<DeletedEntry*>(std::calloc(static_cast<size_t>(newSize), sizeof(DeletedEntry)));
    if (block == nullptr) return false;
    data.reset(block);
    size = capacity = newSize;
    return true;
  }
  if (newSize <= capacity) {
    if (newSize > size) {
      // Spare room can still hold records left by RemoveAt or an earlier shrink, so it is cleared
      // as it comes back into use.
      std::memset(data.get() + size, 0, static_cast<size_t>(newSize - size) * sizeof(DeletedEntry));
    }
    size = newSize;
    return true;
  }
  // Without a growBy the step is an eighth of the size, within 4 to 1024: a full array of 100
  // asked for 101 gets room for 112.
  const int32_t step = growBy != 0 ? growBy : std::clamp(size / 8, kMinGrowStep, kMaxGrowStep);
  const int32_t newCapacity = std::max(newSize, capacity + step);
  auto* block = static_cast<DeletedEntry*>(std::malloc(static_cast<size_t>(newCapacity) * sizeof(DeletedEntry)));
  if (block == nullptr) return false;
  std::memcpy(block, data.get(), static_cast<size_t>(size) * sizeof(DeletedEntry));
  std::memset(block + size, 0, static_cast<size_t>(newSize - size) * sizeof(DeletedEntry));
  data.reset(block);
  size = newSize;
  capacity = newCapacity;
  return true;
}

bool CDeletedEntryArray::SetSizeForOverwrite(int32_t newSize, int32_t spare) {
  // The last test keeps newSize + spare within int32_t. Size 0 passes and, unlike in SetSize,
  // keeps the block.
  if (newSize < 0 || spare < 0 || newSize > INT32_MAX - spare) return false;
  if (newSize <= capacity) {
    size = newSize;
    return true;
  }
  const int32_t newCapacity = newSize + spare;
  auto* block = static_cast<DeletedEntry*>(std::malloc(static_cast<size_t>(newCapacity) * sizeof(DeletedEntry)));
  if (block == nullptr) return false;
  if (size > 0) std::memcpy(block, data.get(), static_cast<size_t>(size) * sizeof(DeletedEntry));
  data.reset(block);
  size = newSize;
  capacity = newCapacity;
  return true;
}

bool CDeletedEntryArray::InsertAt(int32_t index, const DeletedEntry& record) {
  if (index < 0) return false;
  if (index >= size) {
    // Size 3 and index 5 give size 6: records 3 and 4 stay zero, 5 is written below.
    if (!SetSize(index + 1)) return false;
  } else {
    const int32_t oldSize = size;
    if (!SetSize(oldSize + 1)) return false;
    // The ranges overlap, hence memmove: inserting at 2 of 5 shifts records 2 to 4 up to 3 to 5.
    std::memmove(data.get() + index + 1, data.get() + index,
                 static_cast<size_t>(oldSize - index) * sizeof(DeletedEntry));
  }
  data.get()[index] = record;
  return true;
}

void CDeletedEntryArray::RemoveAt(int32_t index) {
  if (index < 0 || index >= size) return;
  std::memmove(data.get() + index, data.get() + index + 1,
               static_cast<size_t>(size - index - 1) * sizeof(DeletedEntry));
  --size;
}

DeletedEntry& CDeletedEntryArray::operator[](int32_t index) { return data.get()[index]; }

const DeletedEntry& CDeletedEntryArray::operator[](int32_t index) const { return data.get()[index]; }

std::span<const DeletedEntry> CDeletedEntryArray::Records() const {
  return {data.get(), static_cast<size_t>(size)};
}

std::vector<uint8_t> CDeletedEntryArray::Serialize() const {
  std::vector<uint8_t> bytes(4 + static_cast<size_t>(size) * sizeof(DeletedEntry));
  const auto count = static_cast<uint32_t>(size);
  // The count goes low byte first on any host, while the records keep their memory layout.
  for (size_t i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(count >> (8 * i));
  if (size > 0) std::memcpy(bytes.data() + 4, data.get(), static_cast<size_t>(size) * sizeof(DeletedEntry));
  return bytes;
}

bool CDeletedEntryArray::Deserialize(std::span<const uint8_t> bytes) {
  const uint32_t count = le32(bytes, 0);
  // Dividing the byte count avoids a multiplication that could overflow. 756 bytes match a count
  // of 2 (752 / 376); leftover bytes are refused.
  if (bytes.size() < 4 || count > static_cast<uint32_t>(INT32_MAX) ||
      (bytes.size() - 4) / sizeof(DeletedEntry) != count ||
      (bytes.size() - 4) % sizeof(DeletedEntry) != 0) {
    return false;
  }
  // Refused input has left the array as it was; from here the old records are gone, so a failed
  // allocation leaves it empty. Freeing first also makes the new block exactly count records.
  if (!SetSize(0) || (count > 0 && !SetSize(static_cast<int32_t>(count)))) return false;
  if (count > 0) std::memcpy(data.get(), bytes.data() + 4, count * sizeof(DeletedEntry));
  return true;
}
