#include "scan/ShortName.h"

#include "platform/CaseMapping.h"
#include "platform/CodePage.h"
#include "scan/DeletedEntry.h"

namespace {

constexpr uint8_t kNamePad = 0x20;
constexpr size_t kBaseLength = DIR_EXTENSION - DIR_NAME;

// Appends bytes [first, end) of the entry up to the first pad byte, each as CP437, whose
// printable ASCII is ASCII; lower-cased when lower is set.
void AppendField(std::string& text, std::span<const uint8_t> entry, size_t first, size_t end, bool lower) {
  for (size_t i = first; i < end && entry[i] != kNamePad; ++i) {
    const uint8_t byte = entry[i];
    if (byte > 0x20 && byte < 0x7F) {
      text += static_cast<char>(lower && byte >= 'A' && byte <= 'Z' ? byte - 'A' + 'a' : byte);
    } else if (lower) {
      text += SimpleLowerCaseUtf8(OemToCharA(byte));
    } else {
      text += OemToCharA(byte);
    }
  }
}

}  // namespace

std::string FormatShortName(std::span<const uint8_t> entry, ShortNameCase letterCase) {
  std::string name;
  if (entry.size() < DIR_ENTRY_SIZE) return name;
  const bool shown = letterCase == ShortNameCase::kAsShown;
  const uint8_t nameCase = entry[DIR_NAME_CASE];
  AppendField(name, entry, DIR_NAME, DIR_NAME + kBaseLength, shown && (nameCase & NAME_CASE_LOWER_BASE) != 0);
  if (entry[DIR_EXTENSION] != kNamePad) {
    name += '.';
    AppendField(name, entry, DIR_EXTENSION, DIR_NAME + DIR_NAME_LENGTH,
                shown && (nameCase & NAME_CASE_LOWER_EXTENSION) != 0);
  }
  return name;
}

bool ShortNameBaseShownLower(std::span<const uint8_t> entry) {
  return entry.size() >= DIR_ENTRY_SIZE && (entry[DIR_NAME_CASE] & NAME_CASE_LOWER_BASE) != 0;
}

uint8_t ShortNameChecksum(std::span<const uint8_t> name11) {
  uint8_t sum = 0;
  for (size_t i = 0; i < DIR_NAME_LENGTH && i < name11.size(); ++i) {
    sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + name11[i]);
  }
  return sum;
}
