#include "scan/DeletedEntry.h"

#include <charconv>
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

void SetEntryName(DeletedEntry& record, const char* text) { SetEntryName(record, std::string_view(text)); }

void SetEntryName(DeletedEntry& record, std::string_view name) {
  const size_t length = Utf8CutLength(name, ENTRY_NAME_SIZE - 1);
  std::memcpy(record.name, name.data(), length);
  std::memset(record.name + length, 0, ENTRY_NAME_SIZE - length);
}

void SetEntrySizeText(DeletedEntry& record, uint32_t value) {
  // Ten digits at most: they and the NUL fit the field.
  const auto [end, error] = std::to_chars(record.sizeText, record.sizeText + ENTRY_SIZE_TEXT_SIZE - 1, value);
  *(error == std::errc() ? end : record.sizeText) = '\0';
}
