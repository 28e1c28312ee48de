#include "scan/LongName.h"

#include <array>
#include <optional>
#include <vector>

#include "platform/CaseMapping.h"
#include "platform/CodePage.h"
#include "format/LittleEndian.h"
#include "scan/DeletedEntry.h"
#include "scan/ShortName.h"

namespace {

constexpr size_t kFirstUnit = 1;
constexpr size_t kSecondUnit = 3;
constexpr char kUnknownFirstCharacter[] = "#";
constexpr char32_t kFirstSupplementary = 0x10000;
constexpr char32_t kHighSurrogateFirst = 0xD800;
constexpr char32_t kLowSurrogateFirst = 0xDC00;
constexpr unsigned kSurrogateBits = 10;
constexpr char kUnpairedSurrogate[] = "_";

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

// The units of a deleted entry's long name: at most LFN_MAX_NAME_UNITS of them, held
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
  std::array<uint16_t, LFN_MAX_NAME_UNITS> units_{};
  size_t count_ = 0;
};

// The character a slot's first units stand for: a surrogate pair as the one character
// beyond FFFFh it encodes.
char32_t FirstCharacterOf(uint16_t first, uint16_t second) {
  if (!IsHighSurrogate(first) || !IsLowSurrogate(second)) return first;
  return kFirstSupplementary + ((static_cast<char32_t>(first) - kHighSurrogateFirst) << kSurrogateBits) +
         (static_cast<char32_t>(second) - kLowSurrogateFirst);
}

}  // namespace

FirstCharacterRestore RestoreFirstCharacter(std::span<const uint8_t> dirBuffer, size_t offset) {
  FirstCharacterRestore restore{kUnknownFirstCharacter};
  const auto slot = SlotInFront(dirBuffer, offset, 1);
  if (!slot || !IsLongNameSlot(*slot)) return restore;

  // The short name holds the character upper-cased in the OEM code page: by Unicode's
  // simple mapping, so that "über.txt" finds its short name "ÜBER.TXT".
  const uint16_t first = le16(*slot, kFirstUnit);
  const char32_t upper = SimpleUpperCase(FirstCharacterOf(first, le16(*slot, kSecondUnit)));
  const uint8_t checksumCharacter = CharToOemA(upper);

  std::array<uint8_t, DIR_NAME_LENGTH> name{};
  const auto entry = dirBuffer.subspan(offset, DIR_ENTRY_SIZE);
  for (size_t i = 0; i < DIR_NAME_LENGTH; ++i) name[i] = entry[DIR_NAME + i];
  name[0] = checksumCharacter;
  restore.checksum = ShortNameChecksum(name);

  if (restore.checksum == le8(*slot, LFN_CHECKSUM)) {
    const bool unpaired = upper == first && (IsHighSurrogate(first) || IsLowSurrogate(first));
    restore.displayCharacter = unpaired ? kUnpairedSurrogate : Utf8Of(upper);
    restore.longNameFound = true;
    restore.oemCharacter = checksumCharacter;
  }
  return restore;
}

std::string RestoredShortName(std::span<const uint8_t> dirBuffer, size_t offset,
                              const FirstCharacterRestore& restore) {
  if (!EntryFits(dirBuffer, offset)) return restore.displayCharacter;
  const auto entry = dirBuffer.subspan(offset, DIR_ENTRY_SIZE);
  std::string name = FormatShortName(entry);
  // A base name shown in lower case shows its restored letter in lower case as well.
  const bool lower = restore.longNameFound && ShortNameBaseShownLower(entry);
  name.replace(0, Utf8SequenceLength(name, 0),
               lower ? SimpleLowerCaseUtf8(restore.displayCharacter) : restore.displayCharacter);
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
