#include "scan/LongName.h"

#include <array>
#include <optional>
#include <vector>

#include "platform/CodePage.h"
#include "format/LittleEndian.h"
#include "scan/DeletedEntry.h"
#include "scan/ShortName.h"

namespace {

constexpr size_t kFirstUnit = 1;
constexpr size_t kSecondUnit = 3;
constexpr char kUnknownFirstCharacter[] = "#";
constexpr uint16_t kLastLatin1 = 0xFF;

bool EntryFits(std::span<const uint8_t> dirBuffer, size_t offset) {
  return offset <= dirBuffer.size() && dirBuffer.size() - offset >= DIR_ENTRY_SIZE;
}

// The slot `count` places in front of the entry at offset. None when the entry does not
// lie wholly in the buffer or the slot would start before the buffer.
std::optional<std::span<const uint8_t>> SlotInFront(std::span<const uint8_t> dirBuffer,
                                                    size_t offset, size_t count) {
  if (!EntryFits(dirBuffer, offset) || count == 0 || offset / DIR_ENTRY_SIZE < count) {
    return std::nullopt;
  }
  return dirBuffer.subspan(offset - DIR_ENTRY_SIZE * count, DIR_ENTRY_SIZE);
}

bool IsLongNameSlot(std::span<const uint8_t> slot) {
  return le8(slot, DIR_ATTRIBUTES) == ATTR_LONG_NAME;
}

// Appends the slot's units up to its first 0 unit.
void AppendUnits(std::span<const uint8_t> slot, std::vector<uint16_t>& units) {
  for (const size_t unitOffset : LFN_UNIT_OFFSETS) {
    const uint16_t unit = le16(slot, unitOffset);
    if (unit == 0) return;
    units.push_back(unit);
  }
}

// The units of a deleted entry's long name: at most LFN_MAX_DELETED_SLOTS slots, held
// without a heap block since every deleted file's name passes through here.
class DeletedNameUnits {
 public:
  void Append(std::span<const uint8_t> slot) {
    for (const size_t unitOffset : LFN_UNIT_OFFSETS) {
      const uint16_t unit = le16(slot, unitOffset);
      if (unit == 0 || count_ == units_.size()) return;
      units_[count_++] = unit;
    }
  }
  std::span<const uint16_t> Units() const { return std::span<const uint16_t>(units_).first(count_); }

 private:
  std::array<uint16_t, LFN_MAX_DELETED_SLOTS * LFN_UNITS_PER_SLOT> units_{};
  size_t count_ = 0;
};

uint8_t UpperAscii(uint8_t byte) {
  return (byte >= 'a' && byte <= 'z') ? static_cast<uint8_t>(byte - 'a' + 'A') : byte;
}

uint16_t UpperAscii(uint16_t unit) {
  return unit <= kLastLatin1 ? UpperAscii(static_cast<uint8_t>(unit)) : unit;
}

}  // namespace

FirstCharacterRestore RestoreFirstCharacter(std::span<const uint8_t> dirBuffer, size_t offset) {
  FirstCharacterRestore restore{kUnknownFirstCharacter};
  const auto slot = SlotInFront(dirBuffer, offset, 1);
  if (!slot || !IsLongNameSlot(*slot)) return restore;

  const uint16_t first = UpperAscii(le16(*slot, kFirstUnit));
  // A character outside the BMP needs its low half, the slot's next unit.
  const uint16_t second = le16(*slot, kSecondUnit);
  const std::array<uint16_t, 2> pair{first, second};
  const std::span<const uint16_t> units =
      std::span<const uint16_t>(pair).first(IsHighSurrogate(first) && IsLowSurrogate(second) ? 2 : 1);
  const uint8_t checksumCharacter = UpperAscii(CharToOemA(first));

  std::array<uint8_t, DIR_NAME_LENGTH> name{};
  const auto entry = dirBuffer.subspan(offset, DIR_ENTRY_SIZE);
  for (size_t i = 0; i < DIR_NAME_LENGTH; ++i) name[i] = entry[DIR_NAME + i];
  name[0] = checksumCharacter;
  restore.checksum = ShortNameChecksum(name);

  if (restore.checksum == le8(*slot, LFN_CHECKSUM)) {
    restore.displayCharacter = WideCharToMultiByte(units);
    restore.longNameFound = true;
  }
  return restore;
}

std::string RestoredShortName(std::span<const uint8_t> dirBuffer, size_t offset,
                              const FirstCharacterRestore& restore) {
  if (!EntryFits(dirBuffer, offset)) return restore.displayCharacter;
  std::string name = FormatShortName(dirBuffer.subspan(offset, DIR_ENTRY_SIZE));
  name.replace(0, Utf8SequenceLength(name, 0), restore.displayCharacter);
  return name;
}

int AssembleLongName(std::span<const uint8_t> dirBuffer, size_t offset, uint8_t checksum,
                     std::string& dest) {
  DeletedNameUnits units;
  for (size_t n = 1; n <= static_cast<size_t>(LFN_MAX_DELETED_SLOTS); ++n) {
    const auto slot = SlotInFront(dirBuffer, offset, n);
    if (!slot || !IsLongNameSlot(*slot) || le8(*slot, LFN_CHECKSUM) != checksum) break;
    units.Append(*slot);
  }
  // Converted as a whole, so that a surrogate pair split across two slots stays one
  // character.
  WideCharToMultiByte(units.Units(), dest);
  return dest.empty() ? 0 : 1;
}

bool AssembleDirectoryLongName(std::span<const uint8_t> dirBuffer, size_t offset,
                               std::string& dest) {
  dest.clear();
  // The nearest slot must be a long-name slot; the loop then wants sequence 01h or 41h.
  auto slot = SlotInFront(dirBuffer, offset, 1);
  if (!slot || !IsLongNameSlot(*slot)) return false;

  std::vector<uint16_t> units;
  bool lastTaken = false;
  // Later slots are taken by their sequence number alone; the buffer bounds the count.
  for (size_t n = 1; slot && !lastTaken; slot = SlotInFront(dirBuffer, offset, ++n)) {
    const size_t sequence = le8(*slot, LFN_SEQUENCE);
    if (sequence != n && sequence != n + LFN_LAST_SLOT) break;
    lastTaken = sequence == n + LFN_LAST_SLOT;
    AppendUnits(*slot, units);
  }
  dest = WideCharToMultiByte(units);
  return !dest.empty();
}

bool HasMatchingLongNameSlot(std::span<const uint8_t> dirBuffer, size_t offset) {
  const auto slot = SlotInFront(dirBuffer, offset, 1);
  if (!slot || !IsLongNameSlot(*slot)) return false;
  return le8(*slot, LFN_CHECKSUM) ==
         ShortNameChecksum(dirBuffer.subspan(offset + DIR_NAME, DIR_NAME_LENGTH));
}
