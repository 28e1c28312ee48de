#include "cli/MissingAreaText.h"

#include <cstdint>

std::string MissingAreaText(const FatScannerCore& scanner) {
  const char* area = nullptr;
  switch (scanner.missingArea) {
    case AREA_MISSING_FAT: area = "The FAT"; break;
    case AREA_MISSING_ROOT_DIRECTORY: area = "The root directory"; break;
    default: return {};
  }
  const uint64_t first = scanner.missingFirstSector;
  const uint64_t last = first + scanner.missingSectors - 1;
  std::string text = std::string(area) + " (sector" + (last == first ? " " : "s ") + std::to_string(first);
  if (last != first) text += " to " + std::to_string(last);
  text += ")";
  if (last >= scanner.readableSectors) {
    text += " lies past the end of the image or device, which holds " + std::to_string(scanner.readableSectors) +
            " sector" + (scanner.readableSectors == 1 ? "" : "s") + " of the " + std::to_string(scanner.totalSectors) +
            " its boot sector declares.";
  } else {
    text += " could not be read.";
  }
  return text;
}
