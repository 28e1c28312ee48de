#include "scan/DeletedEntry.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/CodePage.h"

namespace {
// Filler of the template's raw entry: 32 bytes of fixed text that no reader uses.
constexpr char kRawEntryFiller[DIR_ENTRY_SIZE + 1] = "-- no directory entry here. -- ";
}  // namespace

DeletedEntry MakeTemplateRecord() {
  DeletedEntry record{};
  record.startSector = TEMPLATE_START_SECTOR;
  record.fileSize = TEMPLATE_FILE_SIZE;
  std::memcpy(record.sizeText, TEMPLATE_SIZE_TEXT, std::strlen(TEMPLATE_SIZE_TEXT) + 1);
  record.kind = ENTRY_PLACEHOLDER;
  record.dirStartSector = TEMPLATE_DIR_START;
  record.dirStartCluster = TEMPLATE_DIR_START;
  std::memcpy(record.rawEntry, kRawEntryFiller, DIR_ENTRY_SIZE);
  return record;
}

void SetEntryName(DeletedEntry& record, const char* text) {
  const std::string name(text);
  const size_t length = Utf8CutLength(name, ENTRY_NAME_SIZE - 1);
  std::memcpy(record.name, name.data(), length);
  std::memset(record.name + length, 0, ENTRY_NAME_SIZE - length);
}

void SetEntrySizeText(DeletedEntry& record, uint32_t value) {
  std::snprintf(record.sizeText, ENTRY_SIZE_TEXT_SIZE, "%u", static_cast<unsigned>(value));
}
