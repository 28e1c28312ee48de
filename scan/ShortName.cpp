#include "scan/ShortName.h"

#include "platform/CodePage.h"
#include "scan/DeletedEntry.h"

namespace {

constexpr uint8_t kNamePad = 0x20;
constexpr size_t kBaseLength = DIR_EXTENSION - DIR_NAME;

// Appends bytes [first, end) of the entry up to the first pad byte, each as CP437, whose
// printable ASCII is ASCII.
void AppendField(std::string& text, std::span<const uint8_t> entry, size_t first, size_t end) {
  for (size_t i = first; i < end && entry[i] != kNamePad; ++i) {
    if (entry[i] > 0x20 && entry[i] < 0x7F) {
      text += static_cast<char>(entry[i]);
    } else {
      text += OemToCharA(entry[i]);
    }
  }
}

}  // namespace

std::string FormatShortName(std::span<const uint8_t> entry) {
  std::string name;
  if (entry.size() < DIR_ENTRY_SIZE) return name;
  AppendField(name, entry, DIR_NAME, DIR_NAME + kBaseLength);
  if (entry[DIR_EXTENSION] != kNamePad) {
    name += '.';
    AppendField(name, entry, DIR_EXTENSION, DIR_NAME + DIR_NAME_LENGTH);
  }
  return name;
}

uint8_t ShortNameChecksum(std::span<const uint8_t> name11) {
  uint8_t sum = 0;
  for (size_t i = 0; i < DIR_NAME_LENGTH && i < name11.size(); ++i) {
    sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + name11[i]);
  }
  return sum;
}
