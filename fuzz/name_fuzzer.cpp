// Fuzz target: the input is a directory buffer of 32-byte slots. Every name routine runs
// at every slot, and every name it gives, once put into a record, must be valid UTF-8 of
// at most 765 bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>

#include "scan/DeletedEntry.h"
#include "scan/LongName.h"
#include "scan/ShortName.h"

namespace {

// The last byte of the record's name array is kept for the terminating NUL.
constexpr size_t kMaxNameBytes = ENTRY_NAME_SIZE - 1;

[[noreturn]] void Fail(const char* what, const std::string& name) {
  std::fprintf(stderr, "name_fuzzer: %s (%zu bytes)\n", what, name.size());
  __builtin_trap();
}

// Strict UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::span<const uint8_t> text) {
  size_t i = 0;
  while (i < text.size()) {
    const uint8_t lead = text[i];
    size_t length = 0;
    uint32_t minimum = 0;
    uint32_t code = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2, minimum = 0x80, code = lead & 0x1Fu;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, minimum = 0x800, code = lead & 0x0Fu;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, minimum = 0x10000, code = lead & 0x07u;
    } else {
      return false;
    }
    // Since i is below text.size(), the subtraction cannot wrap; a sequence cut off by the end is
    // refused before its continuation bytes are read.
    if (text.size() - i < length) return false;
    for (size_t k = 1; k < length; ++k) {
      if ((text[i + k] & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits: E2 82 AC goes from 2 to 82h to 20ACh.
      code = (code << 6) | (text[i + k] & 0x3Fu);
    }
    // The minimum refuses overlong forms: C0 80 decodes to 0, below 80h. ED A0 80 gives D800h, a
    // surrogate.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

void CheckRecordName(const std::string& name) {
  DeletedEntry record = MakeTemplateRecord();
  SetEntryName(record, name.c_str());
  const size_t length = strnlen(record.name, ENTRY_NAME_SIZE);
  if (length > kMaxNameBytes) Fail("record name not terminated within 765 bytes", name);
  if (!IsValidUtf8({reinterpret_cast<const uint8_t*>(record.name), length})) Fail("record name is not UTF-8", name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> buffer(data, data == nullptr ? 0 : size);
  for (size_t offset = 0; offset < buffer.size(); offset += DIR_ENTRY_SIZE) {
    // The last slot may be partial: 40 bytes of input give a slot of 32 and one of 8.
    const std::span<const uint8_t> entry = buffer.subspan(offset, std::min(DIR_ENTRY_SIZE, buffer.size() - offset));
    CheckRecordName(FormatShortName(entry));
    // A partial slot goes through FormatShortName alone; the checksum below needs the whole name
    // field, and subspan does not check its bounds.
    if (entry.size() < DIR_ENTRY_SIZE) break;

    const FirstCharacterRestore restore = RestoreFirstCharacter(buffer, offset);
    CheckRecordName(restore.displayCharacter);
    CheckRecordName(RestoredShortName(buffer, offset, restore));

    std::string longName;
    if (AssembleLongName(buffer, offset, restore.checksum, longName) == 1) CheckRecordName(longName);
    // Emptied so that the second search, with the checksum of the name bytes as stored, cannot
    // pass on text from the first.
    longName.clear();
    const uint8_t ownChecksum = ShortNameChecksum(entry.subspan(DIR_NAME, DIR_NAME_LENGTH));
    if (AssembleLongName(buffer, offset, ownChecksum, longName) == 1) CheckRecordName(longName);

    std::string directoryName;
    if (AssembleDirectoryLongName(buffer, offset, directoryName)) {
      CheckRecordName(directoryName);
    } else if (!directoryName.empty()) {
      Fail("no directory long name, yet the name was filled", directoryName);
    }
    // The result is not checked; the call is there to run the routine on this slot.
    HasMatchingLongNameSlot(buffer, offset);
  }
  return 0;
}
